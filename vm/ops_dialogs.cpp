// ALERT, CONFIRM and REQUEST: the stack work around the dialog instructions.
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_instructions.h"
#include "vm/handlers_dialogs.h"
#include "vm/runtime.h"

using H = DialogHandlers;

namespace {

// The texts of the n top cells, deepest (the message) first. A count the instruction
// does not accept is left to the dialog instruction, which rejects it.
std::vector<std::string> argument_texts(ZYL_Runtime& rt, int n) {
  std::vector<std::string> texts;
  if (n <= 0) return texts;
  rt.__stackcheck(n, rt.pc);
  texts.reserve(static_cast<size_t>(n));
  for (int i = rt.sp - n + 1; i <= rt.sp; ++i) texts.push_back(rt.getstringfromstack(i));
  return texts;
}

}  // namespace

void H::op_ALERT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  alert_instruction(rt.getstringfromstack(rt.sp));
  rt.pop(1);
}

void H::op_CONFIRM(R& rt, int) {
  const int n = rt.operand(1);
  const bool answer = confirm_instruction(argument_texts(rt, n));  // n outside 1..3 throws
  rt.set_result_bool(n, answer);
}

void H::op_REQUEST(R& rt, int) {
  const int n = rt.operand(1);
  std::string answer = request_instruction(argument_texts(rt, n));  // n outside 1..4 throws
  rt.set_result_text(n, std::move(answer));
}
