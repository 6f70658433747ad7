// The plain steps of entering and leaving a function, shared by the instruction
// handlers (ENTER, DECL, LDPARX, RETURN) and the interpreter loop's fast paths, so that
// both give a frame exactly the same contents, and the loop's steps of calls and
// returns built on them. Internal to vm/.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instruction_set.h"
#include "vm/combined_runs.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

// ENTER's work: frame fp + 1 (which must exist) for a call whose last argument is at
// `sp`; fp moves to it and the frame's locals start above the caller's.
[[gnu::always_inline]] inline call_stack& open_frame(ZYL_Runtime& rt, int32_t sp, int32_t return_pc, int32_t arg_count,
                              ::package* caller, int32_t name_index, int32_t param_count) {
  ++rt.fp;
  call_stack& frame = rt.frames[static_cast<size_t>(rt.fp)];
  frame.return_pc = return_pc;
  frame.args_base = sp - arg_count + 1;
  frame.sp_at_entry = sp;
  frame.locals_base = rt.locals_top + 1;
  frame.locals_top = frame.locals_base - 1;
  rt.loop.locals_base = frame.locals_base;
  frame.name_index = name_index;
  frame.param_count = param_count;
  frame.arg_count = arg_count;
  frame.caller_package = caller;
  return frame;
}

// DECL n, t for a number type or text into a local slot that exists and holds no
// document: the assignment of an empty cell of the type, which sets the field of the
// type's class and leaves the others. False (nothing done) for anything else, which the
// handler's general form declares.
[[gnu::always_inline]] inline bool declare_plain_local(ZYL_Runtime& rt, call_stack& frame, int n, var_types t,
                                                       CellSpan locals) {
  const int32_t slot_index = rt.locals_top + 1;
  if (!(is_numeric_kind(t) || t == TYPE_STRING) || frame.locals_base + n != slot_index || slot_index < 0 ||
      slot_index >= locals.count)
    return false;
  vstack& local = locals.data[slot_index];
  if (local.xml_holder || local.json_holder) return false;
  local.type = t;
  if (t == TYPE_DOUBLE) {
    local.dval = 0.0;
  } else if (t == TYPE_STRING) {
    if (local.text.buffer_id() != nullptr) local.text.clear();
  } else {
    local.ival = 0;
    local.lval = 0;
  }
  rt.locals_top = slot_index;
  frame.locals_top = slot_index;
  return true;
}

// The fields of a number local without document as STOZL's general form leaves them.
[[gnu::always_inline]] inline void zero_number_fields(vstack& local) {
  local.ival = 0;
  local.lval = 0;
  local.dval = 0.0;
  if (local.text.buffer_id() != nullptr) local.text.clear();
}

// STOZL n on a local of a number type that holds no document: the empty value of its
// type. False (nothing done) for anything else.
[[gnu::always_inline]] inline bool clear_number_local(vstack& local) {
  if (!is_numeric_kind(local.type) || local.xml_holder || local.json_holder) return false;
  zero_number_fields(local);
  return true;
}

// LDPARX i when the argument is a number of the local's class (int, long or double),
// read as the handler's conversion would read it; false (nothing done) otherwise.
[[gnu::always_inline]] inline bool load_number_parameter(const call_stack& frame, int i, CellSpan locals, CellSpan stack) {
  const int32_t target_index = frame.locals_base + i;
  const int32_t source = frame.args_base + i;
  if (frame.arg_count <= i || i < 0 || target_index < 0 || target_index >= locals.count || source < 0 ||
      source >= stack.count)
    return false;
  vstack& target = locals.data[target_index];
  const vstack& argument = stack.data[source];
  if (is_int32_kind(target.type) && is_int32_kind(argument.type))
    target.ival = argument.ival;
  else if (is_int64_kind(target.type) && is_int64_kind(argument.type))
    target.lval = argument.lval;
  else if (target.type == TYPE_DOUBLE && argument.type == TYPE_DOUBLE)
    target.dval = argument.dval;
  else
    return false;
  return true;
}

// A text argument handed to its text parameter: the argument's text moves into the
// local (whose old buffer the argument cell keeps, emptied), so that a text passed to a
// function is copied once, when the caller pushes it. The argument cell stays on the
// stack; a function's code reads each argument once, through its LDPARX.
[[gnu::always_inline]] inline void move_text_argument(vstack& local, vstack& argument) {
  local.text.swap(argument.text);
  argument.text.clear();
}

// The classes of values a parameter takes without conversion: a tag's class is the
// field its value is in (ival, lval, dval or text); tags of no class never pass plain.
enum class ValueClass : uint8_t { kNone, kInt32, kInt64, kDouble, kText };
inline constexpr ValueClass kClassOfTag[16] = {
    ValueClass::kInt32,  ValueClass::kInt32, ValueClass::kInt64,  ValueClass::kText,    // undefined int long string
    ValueClass::kInt32,  ValueClass::kDouble, ValueClass::kInt64, ValueClass::kInt64,   // bool double date time
    ValueClass::kInt64,  ValueClass::kNone,  ValueClass::kNone,   ValueClass::kNone,    // timestamp array xml json
    ValueClass::kNone,   ValueClass::kNone,  ValueClass::kNone,   ValueClass::kNone};   // refs, container, others
[[gnu::always_inline]] inline ValueClass class_of_tag(var_types t) {
  const auto tag = static_cast<uint32_t>(t);
  return tag < 16 ? kClassOfTag[tag] : ValueClass::kNone;
}

// DECL i, t followed by LDPARX i, where t is a number type or text (a class other
// than kNone), on an argument of t's class and a local that holds no document: the
// declaration's empty value, then the argument in the field of the class (a text
// moves). False (nothing done) for anything else, which the handlers convert or raise.
[[gnu::always_inline]] inline bool take_plain_parameter(var_types t, vstack& local, vstack& argument) {
  if (local.xml_holder || local.json_holder) return false;
  if (t == TYPE_INT && argument.type == TYPE_INT) {  // the most common pair, told in one compare
    local.ival = argument.ival;
    local.lval = 0;
    local.type = t;
    return true;
  }
  const ValueClass kind = kClassOfTag[t & 15];
  if (class_of_tag(argument.type) != kind) return false;
  switch (kind) {
    case ValueClass::kDouble:
      local.dval = argument.dval;
      break;
    case ValueClass::kText:
      move_text_argument(local, argument);
      break;
    case ValueClass::kInt64:
      local.ival = 0;
      local.lval = argument.lval;
      break;
    default:
      local.ival = argument.ival;
      local.lval = 0;
      break;
  }
  local.type = t;
  return true;
}

// The last steps of RETURN once the frame's values are dealt with: TRY records of the
// frame dropped, pc at the caller's instruction, the frame's locals and the frame
// itself gone. The caller's package is the caller's business.
[[gnu::always_inline]] inline void close_frame(ZYL_Runtime& rt, const call_stack& frame) {
  const int32_t f = rt.fp;
  while (rt.try_depth >= 0 && rt.trycatch[static_cast<size_t>(rt.try_depth)].frame_index >= f) --rt.try_depth;
  rt.pc = frame.return_pc;
  rt.locals_top = frame.locals_base - 1;
  rt.fp = f - 1;
  rt.loop.locals_base = rt.frames[static_cast<size_t>(rt.fp)].locals_base;
}

// A returned number (numeric tag) in the caller's cell, which holds no document: its
// tag and the field of its class.
[[gnu::always_inline]] inline void put_returned_number(vstack& to, const vstack& value) {
  to.type = value.type;
  if (value.type == TYPE_DOUBLE) {
    to.dval = value.dval;
  } else {
    to.ival = value.ival;
    to.lval = value.lval;
  }
}

// A returned number or text in the caller's cell, which holds no document. A text
// moves: the value's cell, which nothing reads once its frame is gone, takes the old
// text of the caller's cell.
[[gnu::always_inline]] inline void put_returned_value(vstack& to, vstack& value) {
  if (value.type == TYPE_STRING) {
    to.type = TYPE_STRING;
    to.text.swap(value.text);
    ++vm_counters.texts_returned;
  } else {
    put_returned_number(to, value);
  }
}

// ---- The interpreter loop's steps (vm/combined_runs.h): each runs the plain case and
// returns true, or changes nothing and returns false.

inline constexpr int16_t kEnterWord = codeWord(mnemoinic::ENTER, 2);

// CALL of a local function within the depth limit (a linked call changes the package
// and is the handler's, as is a call beyond the limit). When the callee starts with its
// ENTER, the frame is opened here and the callee goes on after it.
[[gnu::always_inline]] inline bool call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const int32_t entry = r.code[r.pc + 1];
  if (r.operands() < 2 || entry <= 0 || rt.fp + 1 >= r.call_depth_limit) return false;
  const int32_t return_pc = r.pc + 1 + r.operands();
  const int32_t arg_count = r.code[r.pc + 2];
  if (entry + 2 >= r.code_size || r.code[entry] != kEnterWord || rt.fp < -1 || rt.fp + 1 >= r.frame_count) {
    rt.loop.pending_return_pc = return_pc;
    rt.loop.pending_caller = rt.package;
    rt.loop.pending_arg_count = arg_count;
    r.pc = entry;
    return true;
  }
  const call_stack& frame =
      open_frame(rt, r.sp, return_pc, arg_count, rt.package, r.code[entry + 1], r.code[entry + 2]);
  r.pc = entry + 3;
  r.view_frame(frame.locals_base);
  return true;
}

inline constexpr int16_t kDeclareWord = codeWord(mnemoinic::DECL, 2);
inline constexpr int16_t kClearLocalWord = codeWord(mnemoinic::STOZL, 1);

// The local declarations at `at` that follow a callee's parameters, DECL n, t and
// STOZL n of a number type, each done as its two instructions do it; the first that is
// anything else is left to run. Gives the position after the last one done.
[[gnu::always_inline]] inline const int16_t* declare_number_locals(ZYL_Runtime& rt, call_stack& frame,
                                                                   const int16_t* at, const int16_t* end,
                                                                   CellSpan locals) {
  const int16_t* const first = at;
  int32_t slot = rt.locals_top + 1;  // each declaration takes the next slot, as DECL checks
  while (end - at > 5 && at[0] == kDeclareWord && at[3] == kClearLocalWord && at[4] == at[1]) {
    const auto t = static_cast<var_types>(at[2]);
    if (!is_numeric_kind(t) || frame.locals_base + at[1] != slot || !within(slot, locals.count)) break;
    vstack& local = locals.data[slot];
    if (local.xml_holder || local.json_holder) break;
    // DECL's empty value of the type, then STOZL's: every number field 0, no text.
    local.type = t;
    zero_number_fields(local);
    ++slot;
    at += 5;
  }
  if (at != first) {
    rt.locals_top = slot - 1;
    frame.locals_top = slot - 1;
    vm_counters.locals_declared_by_calls += static_cast<uint64_t>(at - first) / 5;
  }
  return at;
}

// A call whose callee takes every argument as a number or text parameter right after
// its ENTER (the shape was checked when the entries were made): the frame is opened and the
// arguments that fit their parameters taken here; the callee goes on at the first pair
// that does not (its handlers convert or raise). False when no frame can be opened here.
// ARGS is the call's argument count when the entry tells it (the loop over the
// parameters then unrolls), 0 when it is read from the CALL.
template <int ARGS = 0>
[[gnu::always_inline]] inline bool plain_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const int32_t arg_count = ARGS > 0 ? ARGS : r.code[r.pc + 2];
  const int32_t first_local = rt.locals_top + 1;
  const int32_t first_argument = r.sp - arg_count + 1;
  // The new frame below the limit, the arguments inside the stack (sp below its size)
  // and the parameters' slots inside the locals.
  if (!within(rt.fp + 1, r.call_limit) || !within(first_argument, r.cell_count - arg_count + 1) ||
      !within(first_local, r.all_locals.count - arg_count + 1))
    return false;
  const int32_t entry = r.code[r.pc + 1];
  call_stack& frame = open_frame(rt, r.sp, r.pc + 3, arg_count, rt.package, r.code[entry + 1], r.code[entry + 2]);
  const int16_t* pair = r.code + entry + 3;  // DECL i, t and LDPARX i: five words each
  vstack* const parameters = r.all_locals.data + first_local;
  vstack* const arguments = r.cells + first_argument;
  int32_t taken = 0;
  // Ints for int parameters, the most common pair, in a loop of their own.
  for (; taken < arg_count; ++taken, pair += 5) {
    vstack& parameter = parameters[taken];
    const vstack& argument = arguments[taken];
    if (pair[2] != TYPE_INT || argument.type != TYPE_INT || parameter.xml_holder || parameter.json_holder) break;
    parameter.ival = argument.ival;
    parameter.lval = 0;
    parameter.type = TYPE_INT;
  }
  for (; taken < arg_count; ++taken, pair += 5) {
    const auto type = static_cast<var_types>(pair[2]);  // a number type or text (checked with the entries)
    if (!take_plain_parameter(type, parameters[taken], arguments[taken])) break;
  }
  rt.locals_top = first_local + taken - 1;
  frame.locals_top = rt.locals_top;
  if (taken == arg_count) pair = declare_number_locals(rt, frame, pair, r.code + r.code_size, r.all_locals);
  r.pc = static_cast<int32_t>(pair - r.code);
  r.frame_locals = parameters;
  r.frame_local_count = r.all_locals.count - first_local;
  return true;
}

// ENTER of a callee a CALL went to (loop.pending_*).
[[gnu::always_inline]] inline bool enter_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  if (r.operands() < 2 || rt.fp + 1 >= r.frame_count || rt.fp < -1) return false;
  const call_stack& frame = open_frame(rt, r.sp, rt.loop.pending_return_pc, rt.loop.pending_arg_count,
                                       rt.loop.pending_caller, r.code[r.pc + 1], r.code[r.pc + 2]);
  r.pc += 1 + r.operands();
  r.view_frame(frame.locals_base);
  return true;
}

// DECL n, t of a number or text local.
[[gnu::always_inline]] inline bool declare_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  if (r.operands() != 2 || rt.fp < 0 || rt.fp >= r.frame_count ||
      !declare_plain_local(rt, rt.frames[static_cast<size_t>(rt.fp)], r.code[r.pc + 1],
                           static_cast<var_types>(r.code[r.pc + 2]), r.all_locals))
    return false;
  if (r.code[r.pc + 2] == TYPE_STRING) ++vm_counters.text_locals_declared;
  r.pc += 3;
  return true;
}

// STOZL n of a number local.
[[gnu::always_inline]] inline bool clear_local_step(combined_runs::LoopRegisters& r) {
  vstack* const local = r.local(r.code[r.pc + 1]);
  if (r.operands() != 1 || local == nullptr || !clear_number_local(*local)) return false;
  r.pc += 2;
  return true;
}

// LDPARX i of a number parameter.
[[gnu::always_inline]] inline bool parameter_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  if (r.operands() != 1 || rt.fp < 0 || rt.fp >= r.frame_count ||
      !load_number_parameter(rt.frames[static_cast<size_t>(rt.fp)], r.code[r.pc + 1], r.all_locals,
                             {r.cells, r.cell_count}))
    return false;
  r.pc += 2;
  return true;
}

// A return into a caller of the same package with one number or text (or nothing) as
// its value, from a frame without arrays of its own and without a stack imbalance;
// everything else (the outermost frame included) is returnFunction's. `returned` is the
// value (on the stack or in a local of the frame), `value_sp` where it is (or would be)
// on the stack.
[[gnu::always_inline]] inline bool return_to_caller(ZYL_Runtime& rt, combined_runs::LoopRegisters& r,
                                                    vstack* returned, int32_t value_sp) {
  if (rt.fp <= 0 || rt.fp >= r.frame_count) return false;
  const call_stack& frame = rt.frames[static_cast<size_t>(rt.fp)];
  const int32_t params = frame.param_count;
  if ((frame.caller_package != rt.package && frame.caller_package != nullptr) || (params | frame.locals_base) < 0 ||
      rt.locals_top >= r.all_locals.count)
    return false;
  for (int32_t slot = frame.locals_base + params; slot <= rt.locals_top; ++slot)
    if (r.all_locals.data[slot].type == TYPE_ARRAY) return false;
  const int32_t new_sp = value_sp - params;
  if (returned == nullptr) {
    if (value_sp != frame.sp_at_entry) return false;
  } else {
    // new_sp is where the first argument was (or the value's own slot).
    if (value_sp != frame.sp_at_entry + 1 || new_sp < 0 ||
        !(is_numeric_kind(returned->type) || returned->type == TYPE_STRING))
      return false;
    vstack& to = r.cells[new_sp];
    if (&to != returned) {
      if (to.xml_holder || to.json_holder) return false;
      put_returned_value(to, *returned);
    }
  }
  r.sp = new_sp;
  close_frame(rt, frame);
  r.pc = rt.pc;
  r.view_frame(rt.loop.locals_base);
  return true;
}

// RETURN (or RETURN 0) gives nothing back, RETURN 1 the top.
[[gnu::always_inline]] inline bool return_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  vstack* returned = nullptr;
  if (r.operands() != 0 && r.code[r.pc + 1] > 0) {
    if (r.code[r.pc + 1] != 1 || !within(r.sp, r.cell_count)) return false;
    returned = &r.cells[r.sp];
  }
  return return_to_caller(rt, r, returned, r.sp);
}

// LDVARL n then RETURN 1: the local is given back without being pushed first.
[[gnu::always_inline]] inline bool return_local_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  vstack* returned = r.local(r.code[r.pc + 1]);
  const int32_t value_sp = r.sp + 1;
  return returned != nullptr && value_sp < r.cell_count && return_to_caller(rt, r, returned, value_sp);
}
