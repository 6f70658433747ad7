// The plug-in's function table and its registration.
#include "plugin/function_table.h"

#include "docservice/kvrx_functions.h"
#include "plugin/bundle_strings.h"
#include "plugin/compile_functions.h"
#include "plugin/drop_zone_functions.h"
#include "plugin/plugin_functions.h"
#include "plugin/run_functions.h"
#include "plugin/translation_functions.h"
#include "plugin_base/host_helpers.h"

#include <exception>
#include <string>
#include <vector>

namespace {

// Ties each function id to its callback, argument limits and flags, and registers the whole set
// with the host or none of it. Names and prototypes are not in the table: they are read from the
// string table at a number derived from the id. A refused row makes the registration withdraw what
// it had already added, while the shutdown path walks the id range instead of the table and so
// needs no record of what was registered.
constexpr unsigned long kPrototypeStringBase = 100;
constexpr std::int16_t kNoLimit = -1;

// The bundle's string `id` as UTF-8, for kvRX_Version.
std::string bundle_string_utf8(unsigned id) {
  fmx::Text text;
  // With false the whole string is wanted, not just the part before the first "(".
  Do_GetString(id, text, false);
  return TextAsUTF8String(text);
}

fmx::errcode kvRX_Version(std::int16_t, const fmx::ExprEnv&, const fmx::DataVect& args, fmx::Data& result) {
  return kvRX_VersionWith(bundle_string_utf8, args, result);
}

} // namespace

// The array size is written out and must follow the rows: a row too many does not compile, and a
// row too few leaves a zeroed last entry, id 0 with a null callback, that registration would still
// hand to the host. Each id also selects the prototype string, so renumbering a row means moving
// its string too.
const std::array<ExternalFunctionRow, 34> ExternalFunctionTable = {{
    {1, kvRX_Version, 0, 1, kFlagsAnywhere},
    {2, kvRX_Auth, 4, 4, kFlagsAnywhere},
    {3, kvRX_GetDocument, 2, 4, kFlagsAnywhere},
    {4, kvRX_SaveDocument, 2, 4, kFlagsAnywhere},
    {5, kvRX_EncryptParBlock_2Base64, 1, 3, kFlagsAnywhere},
    {6, kvRX_DecryptBase64_2ParBlock, 2, 3, kFlagsAnywhere},
    {7, kvRX_AuthBase64Encrypted, 1, 2, kFlagsAnywhere},
    {8, kvRX_SetDocumentEncryptionKey, 1, 2, kFlagsAnywhere},
    {9, kvRX_GetPHPSampleEncryptDecryptCode, 1, 2, kFlagsAnywhere},
    {10, kvRX_SHA512_digestHex, 1, 1, kFlagsAnywhere},
    {11, kvRX_AMQP_Initialize, 0, 4, kFlagsAnywhere},
    {12, kvRX_AMQP_Send, 2, 6, kFlagsAnywhere},
    {13, kvRX_AMQP_Listen, 1, 4, kFlagsAnywhere},
    {14, kvRX_AMQP_Close, 0, 0, kFlagsAnywhere},
    {15, kvRX_Text2Hex, 1, 1, kFlagsAnywhere},
    {16, kvRX_Text2HexInv, 1, 1, kFlagsAnywhere},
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
  // Id 21, for example, reads string 121.
  const auto string_id = kPrototypeStringBase + static_cast<unsigned long>(id);
  // Both reads use the same string: true cuts the name out of it, false takes it whole as the
  // prototype.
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
  // Reserved up front so that noting an id cannot fail for lack of memory after the host has
  // already accepted the row.
  registered.reserve(ExternalFunctionTable.size());
  for (const ExternalFunctionRow& row : ExternalFunctionTable) {
    if (!register_row(row)) {
      // Only accepted ids are in the list, so the refused row itself is not withdrawn: if id 3 is
      // refused, 2 and then 1 go.
      for (auto id = registered.rbegin(); id != registered.rend(); ++id)
        unregister_quietly(*id);
      return false;
    }
    registered.push_back(row.id);
  }
  return true;
}

void UnRegisterExternalFunctions() {
  // The walk also covers the unused id 26 and ids that were never registered; their answers are
  // ignored. An id above kHighestFunctionId would be left registered, so that constant must grow
  // with the table.
  for (std::int16_t id = kHighestFunctionId; id >= 1; --id)
    unregister_quietly(id);
}
