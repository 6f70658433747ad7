// The plain steps of entering and leaving a function, shared by the instruction
// handlers (ENTER, DECL, LDPARX, RETURN) and the interpreter loop's fast paths, so that
// both give a frame exactly the same contents. Internal to vm/.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/numeric_cells.h"
#include "vm/runtime.h"

// A view of the locals or the operand stack: the interpreter loop keeps these between
// handlers (only handlers resize the vectors), the handlers make them on the spot.
struct CellSpan {
  vstack* data;
  int32_t count;
};
inline CellSpan span_of(std::vector<vstack>& cells) {
  return {cells.data(), static_cast<int32_t>(cells.size())};
}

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

// DECL n, t for a number type into a local slot that exists and holds no document: the
// assignment of an empty cell of the type. False (nothing done) for anything else,
// which the handler's general form declares.
[[gnu::always_inline]] inline bool declare_number_local(ZYL_Runtime& rt, call_stack& frame, int n, var_types t, CellSpan locals) {
  const int32_t slot_index = rt.locals_top + 1;
  if (!is_numeric_kind(t) || frame.locals_base + n != slot_index || slot_index < 0 || slot_index >= locals.count)
    return false;
  vstack& local = locals.data[slot_index];
  if (local.xml_holder || local.json_holder) return false;
  local.type = t;
  if (t == TYPE_DOUBLE) {
    local.dval = 0.0;
  } else {
    local.ival = 0;
    local.lval = 0;
  }
  rt.locals_top = slot_index;
  frame.locals_top = slot_index;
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

// DECL i, t followed by LDPARX i for a number parameter: true when the pair needs no
// handler, i.e. the local holds no document and the argument is a number of the
// declared type's class (int, long or double).
[[gnu::always_inline]] inline bool number_parameter_fits(var_types t, const vstack& local, const vstack& argument) {
  if (local.xml_holder || local.json_holder) return false;
  return (is_int32_kind(t) && is_int32_kind(argument.type)) || (is_int64_kind(t) && is_int64_kind(argument.type)) ||
         (t == TYPE_DOUBLE && argument.type == TYPE_DOUBLE);
}

// A text argument handed to its text parameter: the argument's text moves into the
// local (whose old buffer the argument cell keeps, emptied), so that a text passed to a
// function is copied once, when the caller pushes it. The argument cell stays on the
// stack; a function's code reads each argument once, through its LDPARX.
[[gnu::always_inline]] inline void move_text_argument(vstack& local, vstack& argument) {
  local.text.swap(argument.text);
  argument.text.clear();
}

// The pair's effect on a local number_parameter_fits accepted: the declaration's empty
// value, then the argument in the field of the type's class.
[[gnu::always_inline]] inline void write_number_parameter(var_types t, vstack& local, const vstack& argument) {
  if (t == TYPE_DOUBLE) {
    local.dval = argument.dval;
  } else if (is_int64_kind(t)) {
    local.ival = 0;
    local.lval = argument.lval;
  } else {
    local.ival = argument.ival;
    local.lval = 0;
  }
  local.type = t;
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
