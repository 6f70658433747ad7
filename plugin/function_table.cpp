// The plug-in's function table and its registration.
#include "plugin/function_table.h"

#include "plugin/bundle_strings.h"
#include "plugin/compile_functions.h"
#include "plugin/drop_zone_functions.h"
#include "plugin/plugin_functions.h"
#include "plugin/run_functions.h"
#include "plugin/translation_functions.h"

#include <exception>
#include <vector>

namespace {

constexpr unsigned long kPrototypeStringBase = 100;
constexpr std::int16_t kNoLimit = -1;

} // namespace

const std::array<ExternalFunctionRow, 34> ExternalFunctionTable = {{
    {1, ZYL_NotAvailableInThisBuild, 0, 1, kFlagsAnywhere},   // kvRX_Version
    {2, ZYL_NotAvailableInThisBuild, 4, 4, kFlagsAnywhere},   // kvRX_Auth
    {3, ZYL_NotAvailableInThisBuild, 2, 4, kFlagsAnywhere},   // kvRX_GetDocument
    {4, ZYL_NotAvailableInThisBuild, 2, 4, kFlagsAnywhere},   // kvRX_SaveDocument
    {5, ZYL_NotAvailableInThisBuild, 1, 3, kFlagsAnywhere},   // kvRX_EncryptParBlock_2Base64
    {6, ZYL_NotAvailableInThisBuild, 2, 3, kFlagsAnywhere},   // kvRX_DecryptBase64_2ParBlock
    {7, ZYL_NotAvailableInThisBuild, 1, 2, kFlagsAnywhere},   // kvRX_AuthBase64Encrypted
    {8, ZYL_NotAvailableInThisBuild, 1, 2, kFlagsAnywhere},   // kvRX_SetDocumentEncryptionKey
    {9, ZYL_NotAvailableInThisBuild, 1, 2, kFlagsAnywhere},   // kvRX_GetPHPSampleEncryptDecryptCode
    {10, ZYL_NotAvailableInThisBuild, 1, 1, kFlagsAnywhere},  // kvRX_SHA512_digestHex
    {11, ZYL_NotAvailableInThisBuild, 0, 4, kFlagsAnywhere},  // kvRX_AMQP_Initialize
    {12, ZYL_NotAvailableInThisBuild, 2, 6, kFlagsAnywhere},  // kvRX_AMQP_Send
    {13, ZYL_NotAvailableInThisBuild, 1, 4, kFlagsAnywhere},  // kvRX_AMQP_Listen
    {14, ZYL_NotAvailableInThisBuild, 0, 0, kFlagsAnywhere},  // kvRX_AMQP_Close
    {15, ZYL_NotAvailableInThisBuild, 1, 1, kFlagsAnywhere},  // kvRX_Text2Hex
    {16, ZYL_NotAvailableInThisBuild, 1, 1, kFlagsAnywhere},  // kvRX_Text2HexInv
    {17, ZYL_CompileText, 1, 2, kFlagsAnywhere},
    {18, ZYL_CompileFile, 1, 2, kFlagsAnywhere},
    {19, ZYL_Install_base64Text, 1, 1, kFlagsAnywhere},
    {20, ZYL_InstallFile, 1, 1, kFlagsAnywhere},
    {21, ZYL_run, 1, kNoLimit, kFlagsAnywhere},
    {22, ZYL_GetAllPrototypes, 0, 0, kFlagsAnywhere},
    {23, ZYL_GetConsolleOutput, 0, 0, kFlagsAnywhere},
    {24, ZYL_StartDurationTimer, 0, 0, kFlagsAnywhere},
    {25, ZYL_GetDuration_uSec, 0, 0, kFlagsAnywhere},
    {27, ZYL_ClearPackages, 0, 0, kFlagsAnywhere},
    {28, ZYL_T, 1, kNoLimit, kFlagsAnywhere},
    {29, ZYL_TN, 3, kNoLimit, kFlagsAnywhere},
    {30, ZYL_Load_TranslationPO, 1, kNoLimit, kFlagsAnywhere},
    {31, ZYL_Clear_Translation, 0, 0, kFlagsAnywhere},
    {32, ZYL_UpdatePOT, 1, 1, kFlagsAnywhere},
    {33, ZYL_DefineDragAndDrop, 2, 3, kFlagsClientOnly},
    {34, ZYL_UpdateDragAndDrop, 1, 2, kFlagsClientOnly},
    {35, ZYL_RemoveDragAndDrop, 1, 1, kFlagsClientOnly},
}};

fmx::errcode RegisterExternalFunction(std::int16_t id, std::int16_t min_args, std::int16_t max_args,
                                      std::uint32_t flags, fmx::ExtPluginType function) {
  fmx::Text name;
  fmx::Text prototype;
  const auto string_id = kPrototypeStringBase + static_cast<unsigned long>(id);
  Do_GetString(string_id, name, true);
  Do_GetString(string_id, prototype, false);
  return fmx::ExprEnv::RegisterExternalFunction(kPluginId, id, name, prototype, min_args, max_args, flags, function);
}

fmx::errcode UnRegisterExternalFunction(std::int16_t id) { return fmx::ExprEnv::UnRegisterExternalFunction(kPluginId, id); }

namespace {

// True when the row was registered; a host failure counts as a refusal.
bool register_row(const ExternalFunctionRow& row) {
  try {
    return RegisterExternalFunction(row.id, row.min_args, row.max_args, row.flags, row.function) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

void unregister_quietly(std::int16_t id) {
  try {
    UnRegisterExternalFunction(id);
  } catch (const std::exception&) {
    // A failing host cannot be helped here; the remaining ids are still withdrawn.
  }
}

} // namespace

bool RegisterExternalFunctions() {
  std::vector<std::int16_t> registered;
  registered.reserve(ExternalFunctionTable.size());
  for (const ExternalFunctionRow& row : ExternalFunctionTable) {
    if (!register_row(row)) {
      for (auto id = registered.rbegin(); id != registered.rend(); ++id)
        unregister_quietly(*id);
      return false;
    }
    registered.push_back(row.id);
  }
  return true;
}

void UnRegisterExternalFunctions() {
  for (std::int16_t id = kHighestFunctionId; id >= 1; --id)
    unregister_quietly(id);
}
