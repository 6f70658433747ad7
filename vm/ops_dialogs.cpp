// ALERT, CONFIRM, REQUEST and the open and save panels: the stack work around the
// dialog instructions.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_instructions.h"
#include "platform/dialogs.h"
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

// The argument count of a panel instruction (its first operand word), checked before
// anything is read from the stack: std::invalid_argument for a count outside 1 to `most`.
int panel_argument_count(ZYL_Runtime& rt, int most, const char* instruction) {
  const int n = rt.operand(1);
  if (n < 1 || n > most)
    throw std::invalid_argument(std::string(instruction) + ": argument count " + std::to_string(n) +
                                " outside 1 to " + std::to_string(most));
  return n;
}

// The argument at `index`, or "" when fewer were given.
std::string argument_or_empty(std::vector<std::string>& texts, size_t index) {
  return index < texts.size() ? std::move(texts[index]) : std::string();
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

// select_file / select_directory: prompt [, start folder]; the second operand word is 1
// for files, 0 for folders. The chosen path, or "" when cancelled, replaces the prompt.
void H::op_SELECTFILEFOLDER(R& rt, int) {
  const int n = panel_argument_count(rt, 2, "SELECTFILEFOLDER");
  const bool files = rt.operand(2) != 0;
  std::vector<std::string> texts = argument_texts(rt, n);
  std::string start_folder = argument_or_empty(texts, 1);
  rt.set_result_text(n, SelectFileOrFolder(std::move(texts[0]), std::move(start_folder), files, false));
}

// save_file_dialogue: title [, proposed name [, start folder]], in the order the compiler
// pushes them. The chosen path, or "" when cancelled, replaces the title.
void H::op_SAVE_FILE_DIA(R& rt, int) {
  const int n = panel_argument_count(rt, 3, "SAVE_FILE_DIA");
  std::vector<std::string> texts = argument_texts(rt, n);
  std::string proposed_name = argument_or_empty(texts, 1);
  std::string start_folder = argument_or_empty(texts, 2);
  rt.set_result_text(n, SaveFileDialog(std::move(texts[0]), std::move(proposed_name), std::move(start_folder)));
}
