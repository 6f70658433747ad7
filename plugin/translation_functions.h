// The translation functions FileMaker calls: ZYL_T (id 28), ZYL_TN (29),
// ZYL_Load_TranslationPO (30), ZYL_Clear_Translation (31) and ZYL_UpdatePOT (32).
//
// They share the process-wide catalogue of services/translations.h with the language's
// _() and _n(). Usage errors and failures are result texts; the error code is 0 unless
// the host fails (or a translation is not valid UTF-8: 10100).
#pragma once

#include "plugin/plugin_functions.h"

PluginFunction ZYL_T;
PluginFunction ZYL_TN;
PluginFunction ZYL_Load_TranslationPO;
PluginFunction ZYL_Clear_Translation;
PluginFunction ZYL_UpdatePOT;
