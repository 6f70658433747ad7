// The plug-in's FileMaker functions as the host must see them, written out literally.
#pragma once

#include <cstdint>
#include <vector>

// The expected registrations, one row per function, for the registration test to compare with what
// the simulated host recorded. That test looks each row up by id and checks the remaining fields,
// and it also walks the rows in sequence to build an expected registration log. Rows must
// therefore stand in the order in which the plug-in registers them. The ids ascend but skip 26.
struct ExpectedFunction {
  std::int16_t id;
  const char* name;
  std::int16_t min_args;
  // Negative means no upper bound: ZYL_TN has 3 and -1, so it takes three arguments or more.
  std::int16_t max_args;
  std::uint32_t flags;
};

inline const std::vector<ExpectedFunction>& expected_functions() {
  // Built on the first call and kept until the program ends, so references into the list stay
  // valid between calls.
  static const std::vector<ExpectedFunction> functions = {
      {1, "kvRX_Version", 0, 1, 0xFF01},
      {2, "kvRX_Auth", 4, 4, 0xFF01},
      {3, "kvRX_GetDocument", 2, 4, 0xFF01},
      {4, "kvRX_SaveDocument", 2, 4, 0xFF01},
      {5, "kvRX_EncryptParBlock_2Base64", 1, 3, 0xFF01},
      {6, "kvRX_DecryptBase64_2ParBlock", 2, 3, 0xFF01},
      {7, "kvRX_AuthBase64Encrypted", 1, 2, 0xFF01},
      {8, "kvRX_SetDocumentEncryptionKey", 1, 2, 0xFF01},
      {9, "kvRX_GetPHPSampleEncryptDecryptCode", 1, 2, 0xFF01},
      {10, "kvRX_SHA512_digestHex", 1, 1, 0xFF01},
      {11, "kvRX_AMQP_Initialize", 0, 4, 0xFF01},
      {12, "kvRX_AMQP_Send", 2, 6, 0xFF01},
      {13, "kvRX_AMQP_Listen", 1, 4, 0xFF01},
      {14, "kvRX_AMQP_Close", 0, 0, 0xFF01},
      {15, "kvRX_Text2Hex", 1, 1, 0xFF01},
      {16, "kvRX_Text2HexInv", 1, 1, 0xFF01},
      {17, "ZYL_CompileText", 1, 2, 0xFF01},
      {18, "ZYL_CompileFile", 1, 2, 0xFF01},
      {19, "ZYL_Install_base64Text", 1, 1, 0xFF01},
      {20, "ZYL_InstallFile", 1, 1, 0xFF01},
      {21, "ZYL_run", 1, -1, 0xFF01},
      {22, "ZYL_GetAllPrototypes", 0, 0, 0xFF01},
      {23, "ZYL_GetConsolleOutput", 0, 0, 0xFF01},
      {24, "ZYL_StartDurationTimer", 0, 0, 0xFF01},
      {25, "ZYL_GetDuration_uSec", 0, 0, 0xFF01},
      {27, "ZYL_ClearPackages", 0, 0, 0xFF01},
      {28, "ZYL_T", 1, -1, 0xFF01},
      {29, "ZYL_TN", 3, -1, 0xFF01},
      {30, "ZYL_Load_TranslationPO", 1, -1, 0xFF01},
      {31, "ZYL_Clear_Translation", 0, 0, 0xFF01},
      {32, "ZYL_UpdatePOT", 1, 1, 0xFF01},
      {33, "ZYL_DefineDragAndDrop", 2, 3, 0xFF00},
      {34, "ZYL_UpdateDragAndDrop", 1, 2, 0xFF00},
      {35, "ZYL_RemoveDragAndDrop", 1, 1, 0xFF00},
  };
  return functions;
}
