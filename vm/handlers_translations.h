// Instructions of the translations family. Translations: ZYL_TR, ZYL_TRN, ZYL_CLEARTRANS, ZYL_UPDATEPOT and ZYL_LOADPO.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_translations.cpp.
//
// They work on the process-wide catalogue of services/translations.h. The operand is
// the argument count n (ZYL_CLEARTRANS has none); the arguments are the top n cells,
// the first deepest, and the text result replaces them.
#pragma once

class ZYL_Runtime;

struct TranslationHandlers {
  using R = ZYL_Runtime;

  // ops_translations.cpp
  static void op_ZYL_TR(R&, int);
  static void op_ZYL_TRN(R&, int);
  static void op_ZYL_CLEARTRANS(R&, int);
  static void op_ZYL_UPDATEPOT(R&, int);
  static void op_ZYL_LOADPO(R&, int);
};
