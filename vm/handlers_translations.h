// Instructions of the translations family. Translations: ZYL_TR, ZYL_TRN, ZYL_CLEARTRANS, ZYL_UPDATEPOT and ZYL_LOADPO.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_translations.cpp.
#pragma once

class ZYL_Runtime;

struct TranslationHandlers {
  using R = ZYL_Runtime;
};
