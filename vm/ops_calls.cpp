// Jumps, calls, frames and returns.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/consolle.h"
#include "packages/package_state.h"
#include "vm/frame_steps.h"
#include "vm/instruction_handlers.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = InstructionHandlers;

void H::op_JMP(R& rt, int) {
  rt.pc = rt.operand(1);
  rt.loop.jumped = true;
}

void H::op_JMPR(R& rt, int) {
  rt.pc += rt.operand(1);
  rt.loop.jumped = true;
}

namespace {

// The function a link of the current package names; a bad link index, package or
// function raises an error instead of reading outside the tables.
const label& linked_function(ZYL_Runtime& rt, int link_index, package*& target) {
  const auto& links = rt.package->extrefs;
  if (link_index < 0 || link_index >= static_cast<int>(links.size()))
    throw std::runtime_error("Invalid link in CALL: link index " + std::to_string(link_index) +
                             " pc: " + std::to_string(rt.pc));
  const linktable& link = links[static_cast<size_t>(link_index)];
  if (link.package_index < 0 || link.package_index >= static_cast<int32_t>(pack.size()))
    throw std::runtime_error("Invalid link in CALL: package " + link.package_name +
                             " is not installed, function " + link.function_name);
  target = &pack[static_cast<size_t>(link.package_index)];
  if (link.label_index < 0 || link.label_index >= static_cast<int32_t>(target->labels.size()))
    throw std::runtime_error("Invalid link in CALL: function " + link.function_name +
                             " not found in package " + link.package_name);
  return target->labels[static_cast<size_t>(link.label_index)];
}

// The call's own errors: a new frame beyond the depth limit raises before the call
// changes anything, so that a CATCH of the caller finds its own package and frame.
[[noreturn]] void raise_call_depth() {
  throw std::runtime_error("Call depth limit exceeded: " + std::to_string(max_call_depth) + " frames");
}

}  // namespace

// Local form: CALL entry, argc. Linked form: CALL 0, link, argc.
void H::op_CALL(R& rt, int operand_count) {
  if (!within_call_depth(rt.fp, max_call_depth)) raise_call_depth();
  const int entry = rt.operand(1);
  const int32_t return_pc = rt.pc + 1 + operand_count;
  if (entry != 0) {
    note_call(rt, {return_pc, rt.operand(2), rt.package});
    rt.pc = entry;
    rt.loop.jumped = true;
    return;
  }
  if (operand_count < 3)
    throw std::runtime_error("Invalid link in CALL: missing operands pc: " + std::to_string(rt.pc));
  package* target = nullptr;
  const label& callee = linked_function(rt, rt.operand(2), target);
  note_call(rt, {return_pc, rt.operand(3), rt.package});
  rt.set_current_package(target);
  rt.pc = callee.entry_pc;
  rt.loop.jumped = true;
}

void H::op_ENTER(R& rt, int) {
  if (!within_call_depth(rt.fp, max_call_depth)) raise_call_depth();  // before its operands are read
  const CallSite site = noted_call(rt);
  const int32_t name_index = rt.operand(1);
  const int32_t param_count = rt.operand(2);
  // The first call this deep makes its frame record here.
  if (call_fault(rt, max_call_depth, static_cast<int32_t>(rt.frames.size())) == CallFault::kNoFrame)
    rt.frames.resize(static_cast<size_t>(std::max(rt.fp, -1)) + 2);
  if (open_call_frame(rt, max_call_depth, static_cast<int32_t>(rt.frames.size()), rt.sp, site, name_index,
                      param_count) == nullptr)
    raise_call_depth();
}

namespace {

// An array or a container handed to a parameter of another type, or another value to
// an array or container parameter, has no meaning there: the compiler refuses such a
// call, and code from a compiler that did not raises this error when it runs.
bool is_unconverted_argument(var_types declared, var_types passed) {
  return passed != declared && passed != TYPE_UNDEFINED && (is_unconverted_type(declared) || is_unconverted_type(passed));
}

[[noreturn, gnu::noinline, gnu::cold]] void raise_unconverted_argument(const ZYL_Runtime& rt, int i, var_types declared,
                                                                       var_types passed) {
  throw std::runtime_error("Wrong type of argument " + std::to_string(i + 1) + " for " + rt.getCurrentFunctionName() +
                           ": the parameter is " + stringFromType(declared) + ", the argument is " +
                           stringFromType(passed));
}

}  // namespace

// Copies argument i into local locals_base + i, converted by the local's type; a text
// argument of a text parameter moves into it. A number or text local given a number or
// text argument takes it by take_parameter, the meaning the loop's steps share (a
// number of another class converted); the rest (a number for a text, a text for a
// number, dates read from texts, documents, arrays, a missing argument) is done here.
void H::op_LDPARX(R& rt, int) {
  ZYL_Runtime::__arrcheck(rt.frames, rt.fp, rt.pc);
  const call_stack& frame = rt.frames[static_cast<size_t>(rt.fp)];
  const int i = rt.operand(1);
  vstack* local = nullptr;
  vstack* passed = nullptr;
  if (parameter_cells(frame, i, span_of(rt.locals), span_of(rt.stack), local, passed) && take_parameter(local->type, *local, *passed))
    return;
  const int target_index = frame.locals_base + i;
  ZYL_Runtime::__arrcheck(rt.locals, target_index, rt.pc);
  vstack& target = rt.locals[static_cast<size_t>(target_index)];
  // A parameter the caller did not pass is empty; its stack slot is never read.
  if (frame.arg_count <= i) {
    target.ival = target.type == TYPE_CONTAINER ? -1 : 0;  // a container without data
    target.lval = 0;
    target.dval = 0.0;
    target.text.clear();
    return;
  }
  const int source = frame.args_base + i;
  ZYL_Runtime::__arrcheck(rt.stack, source, rt.pc);
  const var_types passed_type = rt.stack[static_cast<size_t>(source)].type;
  if (is_unconverted_argument(target.type, passed_type)) raise_unconverted_argument(rt, i, target.type, passed_type);
  if (rt.copy_scalar_from_stack(source, target)) return;
  switch (target.type) {
    case TYPE_XML:
    case TYPE_JSON:
    case TYPE_JSONREF:
    case TYPE_XMLREF:
      target = rt.stack[static_cast<size_t>(source)];
      return;
    default:  // an array parameter takes the array's slot
      target.ival = rt.getintfromstack(source);
      return;
  }
}

void H::op_RETURN(R& rt, int operand_count) {
  rt.loop.ended = rt.returnFunction(rt.loop.jumped, operand_count);
}

namespace {

// Frees the arrays of the returning frame's own locals; the returned one is handed
// over as temporary. Parameters refer to the caller's arrays and are kept.
void release_frame_arrays(ZYL_Runtime& rt, const call_stack& frame, int returned_array) {
  for (int slot = frame.locals_base + frame.param_count; slot <= rt.locals_top; ++slot) {
    if (slot < 0 || slot >= static_cast<int>(rt.locals.size())) continue;
    const vstack& local = rt.locals[static_cast<size_t>(slot)];
    if (local.type != TYPE_ARRAY) continue;
    if (local.ival < 0 || local.ival >= static_cast<int32_t>(rt.user_arrays.size())) continue;
    arrdefs& array = rt.user_arrays[static_cast<size_t>(local.ival)];
    if (local.ival == returned_array)
      array.temporary = true;
    else
      array.release();
  }
}

}  // namespace

bool ZYL_Runtime::returnFunction(bool& jumped, int operand_count) {
  const int f = fp;
  if (f <= 0) return true;
  const call_stack& frame = frames[static_cast<size_t>(f)];
  const int return_pc_here = pc;
  const int n = operand_count > 0 ? std::max<int>(operand(1), 0) : 0;
  const int params = std::max<int>(frame.param_count, 0);
  int returned_array = -1;
  if (n > 0) {
    const int old_top = sp;
    const int new_top = top_after_return(old_top, n, params);
    __arrcheck(stack, old_top, pc);
    __arrcheck(stack, new_top, pc);
    if (new_top != old_top) {
      vstack& to = stack[static_cast<size_t>(new_top)];
      vstack& from = stack[static_cast<size_t>(old_top)];
      if (puts_returned_value(to, from))
        put_returned_value(to, from);
      else
        to = from;
    }
    sp = new_top;
    if (stack[static_cast<size_t>(sp)].type == TYPE_ARRAY) returned_array = stack[static_cast<size_t>(sp)].ival;
  } else {
    sp = top_after_return(sp, 0, params);
  }
  if (!return_balanced(frame, sp, n, params))
    consolle << "\nWarning, stack at return did not comply with return value count: " << n << "/"
             << balanced_top(frame, n, params) << "\nPC: " << return_pc_here << " SP: " << sp << "\n";
  release_frame_arrays(*this, frame, returned_array);
  if (frame.caller_package != nullptr && frame.caller_package != package)
    set_current_package(frame.caller_package);
  close_frame(*this, frame);
  jumped = true;
  return false;
}
