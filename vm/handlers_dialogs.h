// Instructions of the modal dialogs and panels: ALERT, CONFIRM, REQUEST,
// SELECTFILEFOLDER and SAVE_FILE_DIA.
//
// The texts come from the operand stack (message or title deepest); the dialogs
// themselves and their defaults are platform/dialog_instructions.h's and
// platform/dialogs.h's. CONFIRM, REQUEST and the panels leave the answer in the deepest
// argument's slot; ALERT leaves nothing.
#pragma once

class ZYL_Runtime;

struct DialogHandlers {
  using R = ZYL_Runtime;

  // ops_dialogs.cpp
  static void op_ALERT(R&, int);
  static void op_CONFIRM(R&, int);
  static void op_REQUEST(R&, int);
  static void op_SELECTFILEFOLDER(R&, int);
  static void op_SAVE_FILE_DIA(R&, int);
};
