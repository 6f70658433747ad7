// THROW, TRY/CATCH/TRYAGAIN/ENDTRY, LASTERROR and the routing of errors to a CATCH.
#include <string>

#include "core/zero_bytes.h"
#include "vm/instruction_handlers.h"
#include "vm/runtime.h"

using H = InstructionHandlers;

void H::op_THROW(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  // The thrown value is read as text whatever its type, so a number shows its digits;
  // its zero bytes are shown as "\0", since the message is read up to its first one.
  throw std::runtime_error("Thrown in: " + rt.getCurrentFunctionName() + ":" +
                           zyl::show_zero_bytes(rt.getstringfromstack(rt.sp)) + "\n");
}

void H::op_TRY(R& rt, int) {
  ++rt.try_depth;
  if (rt.try_depth == static_cast<int32_t>(rt.trycatch.size())) rt.trycatch.emplace_back();
  trycatchtype& record = rt.trycatch[static_cast<size_t>(rt.try_depth)];
  record.frame_index = rt.fp;
  record.retry_pc = rt.pc + 3;
  record.catch_pc = rt.operand(1);
  record.end_pc = rt.operand(2);
  record.last_error.clear();
  record.retry_count = 0;
  record.max_retries = 3;
  record.in_catch = false;
  record.sp_at_try = rt.sp;
}

void H::op_CATCH(R& rt, int) {
  if (rt.try_depth < 0) return;
  rt.trycatch[static_cast<size_t>(rt.try_depth)].in_catch = true;
}

void H::op_ENDTRY(R& rt, int) {
  if (rt.try_depth >= 0) --rt.try_depth;
}

// Runs the TRY body again while the retry count is below the limit.
void H::op_TRYAGAIN(R& rt, int) {
  if (rt.try_depth < 0) return;
  trycatchtype& record = rt.trycatch[static_cast<size_t>(rt.try_depth)];
  const int32_t runs_so_far = record.retry_count++;
  if (rt.operand(1) != 0) {
    rt.__stackcheck(1, rt.pc);
    record.max_retries = rt.getintfromstack(rt.sp);
    rt.pop(1);
  }
  if (runs_so_far >= record.max_retries) return;
  rt.pc = record.retry_pc;
  rt.loop.jumped = true;
  record.in_catch = false;
}

void H::op_LASTERROR(R& rt, int) {
  if (rt.try_depth < 0) {
    rt.push_text("LAST_ERROR used outside catch block\n");
    return;
  }
  rt.push_text(rt.trycatch[static_cast<size_t>(rt.try_depth)].last_error);
}

bool ZYL_Runtime::HandleUserExceptions(std::string message) {
  if (try_depth < 0) return false;
  int i = try_depth;
  while (trycatch[static_cast<size_t>(i)].in_catch) {
    try_depth = i - 1;
    if (i == 0) return false;
    --i;
  }
  trycatchtype& record = trycatch[static_cast<size_t>(i)];
  const int target = record.frame_index;
  if (target < 0 || target >= static_cast<int>(frames.size())) return false;
  record.last_error = std::move(message);
  pc = record.catch_pc;
  if (target < fp) {
    ::package* owner = frames[static_cast<size_t>(target) + 1].caller_package;
    if (owner != nullptr && owner != package) set_current_package(owner);
  }
  fp = target;
  loop.locals_base = frames[static_cast<size_t>(target)].locals_base;
  const call_stack& frame = frames[static_cast<size_t>(target)];
  // The stack goes back to its depth at TRY, so values the function keeps there (the
  // step of an enclosing loop) survive the error.
  sp = record.sp_at_try;
  locals_top = frame.locals_top;
  loop.jumped = false;
  return true;
}
