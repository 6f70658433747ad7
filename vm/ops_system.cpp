// EXECSYS: shell commands.
#include <string>

#include "library/system_command.h"
#include "vm/handlers_files.h"
#include "vm/runtime.h"

using H = FileHandlers;

// EXECSYS n: command [, folder [, shell]] -> the commands' output. The command is the
// deepest of the n cells; an empty shell means the default one.
void H::op_EXECSYS(R& rt, int operand_count) {
  const int n = operand_count >= 1 && rt.operand(1) > 1 ? rt.operand(1) : 1;
  rt.__stackcheck(n, rt.pc);
  const int first = rt.sp - n + 1;
  const std::string command = rt.getstringfromstack(first);
  const std::string folder = n >= 2 ? rt.getstringfromstack(first + 1) : std::string();
  const std::string shell = n >= 3 ? rt.getstringfromstack(first + 2) : std::string(zyl::kDefaultShell);
  rt.set_result_text(n, zyl::executeMultiLineCommand(command, folder, shell));
}
