// Instructions of the modal dialogs: ALERT, CONFIRM and REQUEST.
//
// The texts come from the operand stack (message deepest); the dialogs themselves and
// their defaults are platform/dialog_instructions.h's. CONFIRM and REQUEST leave the
// answer in the message's slot; ALERT leaves nothing.
#pragma once

class ZYL_Runtime;

struct DialogHandlers {
  using R = ZYL_Runtime;

  // ops_dialogs.cpp
  static void op_ALERT(R&, int);
  static void op_CONFIRM(R&, int);
  static void op_REQUEST(R&, int);
};
