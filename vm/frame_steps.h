// The plain steps of entering and leaving a function, shared by the instruction
// handlers (CALL, ENTER, DECL, LDPARX, RETURN) and the interpreter loop's fast paths, so
// that both give a frame exactly the same contents, and the loop's steps of calls and
// returns built on them. A call is set up by three kernels, in the handlers and in every
// call step alike: within_call_depth and note_call (CALL: the depth limit, the call's
// site), open_call_frame (ENTER: the callee's frame) and declare_plain_cell and
// take_parameter (DECL and LDPARX: a parameter declared and its argument taken or
// converted from another number class). None
// throws; a handler raises the error a kernel's fault names.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instruction_set.h"
#include "vm/combined_runs.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

// Why a call was not set up: nothing changed, and the handler raises (kTooDeep: "Call
// depth limit exceeded") or, for kNoFrame, adds the frame record and sets it up again.
enum class CallFault : uint8_t { kNone, kTooDeep, kNoFrame };

// What a CALL hands its callee's ENTER: where the caller goes on, how many arguments it
// pushed, and the package current at the call.
struct CallSite {
  int32_t return_pc;
  int32_t arg_count;
  ::package* caller;
};

// The depth rule of every call: the new frame's index must stay below `depth_limit`
// (max_call_depth, which a run of the loop reads once). A call beyond it changes
// nothing, so that a CATCH of the caller finds its own package and frame.
[[gnu::always_inline]] inline bool within_call_depth(int32_t fp, int32_t depth_limit) {
  return fp + 1 < depth_limit;
}

// CALL's set-up once the call is within the depth limit: the call's site noted for the
// callee's ENTER (the caller then jumps to the callee).
[[gnu::always_inline]] inline void note_call(ZYL_Runtime& rt, const CallSite& site) {
  rt.loop.pending_return_pc = site.return_pc;
  rt.loop.pending_arg_count = site.arg_count;
  rt.loop.pending_caller = site.caller;
}

// The call site a CALL noted.
[[gnu::always_inline]] inline CallSite noted_call(const ZYL_Runtime& rt) {
  return {rt.loop.pending_return_pc, rt.loop.pending_arg_count, rt.loop.pending_caller};
}

// Why frame fp + 1 cannot be opened for a call (`frames_made` frame records exist).
[[gnu::always_inline]] inline CallFault call_fault(const ZYL_Runtime& rt, int32_t depth_limit, int32_t frames_made) {
  if (!within_call_depth(rt.fp, depth_limit)) return CallFault::kTooDeep;
  return within(rt.fp + 1, frames_made) ? CallFault::kNone : CallFault::kNoFrame;
}

// ENTER's set-up: frame fp + 1 opened for the call at `site` whose last argument is at
// `sp`; fp moves to it and the frame's locals start above the caller's. Null, with
// nothing changed, when call_fault names a fault.
[[gnu::always_inline]] inline call_stack* open_call_frame(ZYL_Runtime& rt, int32_t depth_limit, int32_t frames_made,
                                                          int32_t sp, const CallSite& site, int32_t name_index,
                                                          int32_t param_count) {
  if (call_fault(rt, depth_limit, frames_made) != CallFault::kNone) return nullptr;
  const int32_t next = ++rt.fp;
  call_stack& frame = rt.frames[static_cast<size_t>(next)];
  frame.return_pc = site.return_pc;
  frame.args_base = sp - site.arg_count + 1;
  frame.sp_at_entry = sp;
  frame.locals_base = rt.locals_top + 1;
  frame.locals_top = frame.locals_base - 1;
  rt.loop.locals_base = frame.locals_base;
  frame.name_index = name_index;
  frame.param_count = param_count;
  frame.arg_count = site.arg_count;
  frame.caller_package = site.caller;
  return &frame;
}

// DECL's meaning for a number type or text on a cell that holds no document: the
// assignment of an empty cell of the type, which sets the field of the type's class and
// leaves the others. False (nothing done) for anything else, which the handler's
// general form declares.
[[gnu::always_inline]] inline bool declare_plain_cell(vstack& local, var_types t) {
  if (!(is_numeric_kind(t) || t == TYPE_STRING) || local.xml_holder || local.json_holder) return false;
  local.type = t;
  if (t == TYPE_DOUBLE) {
    local.dval = 0.0;
  } else if (t == TYPE_STRING) {
    if (local.text.buffer_id() != nullptr) local.text.clear();
  } else {
    local.ival = 0;
    local.lval = 0;
  }
  return true;
}

// DECL n, t as above into the frame's next local slot, which exists.
[[gnu::always_inline]] inline bool declare_plain_local(ZYL_Runtime& rt, call_stack& frame, int n, var_types t,
                                                       CellSpan locals) {
  const int32_t slot_index = rt.locals_top + 1;
  if (frame.locals_base + n != slot_index || !within(slot_index, locals.count) ||
      !declare_plain_cell(locals.data[slot_index], t))
    return false;
  rt.locals_top = slot_index;
  frame.locals_top = slot_index;
  return true;
}

// DECL's general form, and DECLP's: the empty value of `type` (a container's number -1,
// an array's slot `array_slot`) becomes the next local of `frame`, the current frame,
// which must be slot base + n ("Local variable index not equal to variable index").
void declare_local(ZYL_Runtime& rt, call_stack& frame, int n, var_types type, int32_t array_slot);

// The fields of a number or text local without document as STOZL's general form
// leaves them.
[[gnu::always_inline]] inline void zero_number_fields(vstack& local) {
  local.ival = 0;
  local.lval = 0;
  local.dval = 0.0;
  if (local.text.buffer_id() != nullptr) local.text.clear();
}

// STOZL n on a local of a number type or a text that holds no document: the empty
// value of its type. False (nothing done) for anything else.
[[gnu::always_inline]] inline bool clear_plain_local(vstack& local) {
  if (!(is_numeric_kind(local.type) || local.type == TYPE_STRING) || local.xml_holder || local.json_holder)
    return false;
  zero_number_fields(local);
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

// True when a parameter declared `declared` takes `argument` as it is: a number or text
// of the declared type's class.
[[gnu::always_inline]] inline bool takes_plainly(var_types declared, const vstack& argument) {
  const ValueClass kind = class_of_tag(declared);
  return kind != ValueClass::kNone && class_of_tag(argument.type) == kind;
}

// LDPARX's work for an argument of the local's class K: the argument in the local's
// field of that class (a text moves).
template <ValueClass K>
[[gnu::always_inline]] inline void take_argument_of_class(vstack& local, vstack& argument) {
  if constexpr (K == ValueClass::kInt32)
    local.ival = argument.ival;
  else if constexpr (K == ValueClass::kInt64)
    local.lval = argument.lval;
  else if constexpr (K == ValueClass::kDouble)
    local.dval = argument.dval;
  else
    move_text_argument(local, argument);
}

// LDPARX's work for an argument the caller passed to a local declared `declared` (the
// local's type), when that type takes it plainly (takes_plainly):
// take_argument_of_class. False (nothing done) otherwise.
[[gnu::always_inline]] inline bool take_plain_argument(var_types declared, vstack& local, vstack& argument) {
  if (!takes_plainly(declared, argument)) return false;
  switch (class_of_tag(declared)) {
    case ValueClass::kInt32:
      take_argument_of_class<ValueClass::kInt32>(local, argument);
      break;
    case ValueClass::kInt64:
      take_argument_of_class<ValueClass::kInt64>(local, argument);
      break;
    case ValueClass::kDouble:
      take_argument_of_class<ValueClass::kDouble>(local, argument);
      break;
    default:
      take_argument_of_class<ValueClass::kText>(local, argument);
      break;
  }
  return true;
}

// LDPARX's conversion of a number argument (any number tag) for a local declared with a
// number type: the argument read by its tag as the declared type's field reads it,
// int_of, long_of or double_of (a double cut toward zero for an int or a long, a long cut
// to its low 32 bits for an int). False (nothing done) for an argument or a local of
// another kind: a text, an array, a document, which the handler's general form takes.
[[gnu::always_inline]] inline bool take_number_argument(var_types declared, vstack& local, const vstack& argument) {
  if (!is_numeric_kind(argument.type)) return false;
  switch (class_of_tag(declared)) {
    case ValueClass::kInt32:
      local.ival = int_of(argument);
      return true;
    case ValueClass::kInt64:
      local.lval = long_of(argument);
      return true;
    case ValueClass::kDouble:
      local.dval = double_of(argument);
      return true;
    default:
      return false;
  }
}

// LDPARX's meaning for a number or text argument of a number or text local:
// take_plain_argument, else take_number_argument. False (nothing done) otherwise: a
// number for a text or a text for a number, an array or a document, which the handler's
// general form takes.
[[gnu::always_inline]] inline bool take_parameter(var_types declared, vstack& local, vstack& argument) {
  return take_plain_argument(declared, local, argument) || take_number_argument(declared, local, argument);
}

// LDPARX i's cells in the frame: the local and the argument, when the caller passed
// argument i and both cells exist; false otherwise (the handler's).
[[gnu::always_inline]] inline bool parameter_cells(const call_stack& frame, int i, CellSpan locals, CellSpan stack,
                                                   vstack*& local, vstack*& argument) {
  const int32_t target_index = frame.locals_base + i;
  const int32_t source = frame.args_base + i;
  if (frame.arg_count <= i || i < 0 || !within(target_index, locals.count) || !within(source, stack.count))
    return false;
  local = locals.data + target_index;
  argument = stack.data + source;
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

// A returned number (numeric tag) in the caller's cell, which holds no document: the
// number copied (copy_number).
[[gnu::always_inline]] inline void put_returned_number(vstack& to, const vstack& value) { copy_number(to, value); }

// ---- RETURN's meaning, for its handler (ZYL_Runtime::returnFunction) and the return
// steps below.

// RETURN 1's value, a number or a text, put into the caller's cell `to`, where the first
// argument was: a text moves (the value's cell, which nothing reads once its frame is
// gone, takes the old text of `to`), a number is put as put_returned_number puts it
// where `to` holds no document.
[[gnu::always_inline]] inline void put_returned_value(vstack& to, vstack& value) {
  if (value.type == TYPE_STRING) {
    to.setType(TYPE_STRING);
    to.text.swap(value.text);
  } else {
    put_returned_number(to, value);
  }
}

// Whether put_returned_value puts `value` into `to`: a text, or a number where `to` holds
// no document. Any other value the handler copies whole.
[[gnu::always_inline]] inline bool puts_returned_value(const vstack& to, const vstack& value) {
  return value.type == TYPE_STRING || (is_numeric_kind(value.type) && !to.xml_holder && !to.json_holder);
}

// The stack's top after RETURN of `values` values (0, 1 or more) from a frame of
// `params` parameters whose stack ends at `top`: the values take the arguments' places.
[[gnu::always_inline]] inline int32_t top_after_return(int32_t top, int32_t values, int32_t params) {
  return top - params - (values > 1 ? values - 1 : 0);
}

// The top a frame's return leaves when its code left the stack as the frame found it:
// its entry's top less the arguments, plus the values.
[[gnu::always_inline]] inline int32_t balanced_top(const call_stack& frame, int32_t values, int32_t params) {
  return frame.sp_at_entry - params + values;
}

// Whether the frame's code left the stack as the frame found it: the top after its
// return (top_after_return) is balanced_top.
[[gnu::always_inline]] inline bool return_balanced(const call_stack& frame, int32_t top_after, int32_t values,
                                                   int32_t params) {
  return top_after == balanced_top(frame, values, params);
}

// ---- The interpreter loop's steps (vm/combined_runs.h): each runs the plain case and
// returns true, or changes nothing and returns false.

inline constexpr int16_t kEnterWord = codeWord(mnemoinic::ENTER, 2);

// CALL of a local function within the depth limit (a linked call changes the package
// and is the handler's, as is a call beyond the limit). When the callee starts with its
// ENTER, the frame is opened here and the callee goes on after it.
[[gnu::always_inline]] inline bool call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const int32_t entry = r.code[r.pc + 1];
  if (r.operands() < 2 || entry <= 0 || !within_call_depth(rt.fp, r.call_depth_limit)) return false;
  const CallSite site{r.pc + 1 + r.operands(), r.code[r.pc + 2], rt.package};
  if (entry + 2 < r.code_size && r.code[entry] == kEnterWord) {
    if (const call_stack* frame =
            open_call_frame(rt, r.call_depth_limit, r.frame_count, r.sp, site, r.code[entry + 1], r.code[entry + 2])) {
      r.pc = entry + 3;
      r.view_frame(frame->locals_base);
      return true;
    }
  }
  note_call(rt, site);  // the callee's ENTER opens the frame (its handler adds a record)
  r.pc = entry;
  return true;
}

inline constexpr int16_t kDeclareWord = codeWord(mnemoinic::DECL, 2);
inline constexpr int16_t kClearLocalWord = codeWord(mnemoinic::STOZL, 1);

// The local declarations at `at` that follow a callee's `params` parameters, DECL n, t
// and STOZL n of a number type or text, each done by the two instructions' kernels (the
// declared cell's fields all zero, its text empty); the first that is anything else is
// left to run. `cells` are the frame's slots from the first after the parameters, `room`
// how many of them exist. Gives the position after the last one done and the number done.
[[gnu::always_inline]] inline const int16_t* declare_plain_locals(const int16_t* at, const int16_t* end,
                                                                  vstack* cells, int32_t params, int32_t room,
                                                                  int32_t& done) {
  int32_t k = 0;
  for (; k < room && end - at > 5; ++k, at += 5) {
    const int16_t n = at[1];
    const auto t = static_cast<var_types>(at[2]);
    vstack& cell = cells[k];
    // DECL n, t then STOZL n, n the next slot (as DECL checks), t a number type or text
    // and the cell without document (declare_plain_cell declines the rest).
    if (at[0] != kDeclareWord || at[3] != kClearLocalWord || at[4] != n || n != params + k ||
        !declare_plain_cell(cell, t))
      break;
    zero_number_fields(cell);  // STOZL's work on a number or text local without document
  }
  done = k;
  return at;
}

// The DECL i, t and LDPARX i pairs at `at` for parameters `declared` up to `count`, by
// their kernels (a number argument of another class converted by take_number_argument),
// until one is left to its handler: gives the position of that instruction (a LDPARX
// whose DECL was done, or a DECL) or after the last pair, and the parameters declared.
// Kept out of the interpreter loop, which inlines the pairs of ints.
[[gnu::noinline]] inline const int16_t* take_parameters(const int16_t* at, vstack* parameters, vstack* arguments,
                                                        int32_t count, int32_t& declared) {
  int32_t done = declared;
  uint64_t converted = 0;
  for (; done < count; at += 5) {
    const auto type = static_cast<var_types>(at[2]);
    vstack& parameter = parameters[done];
    vstack& argument = arguments[done];
    if (!declare_plain_cell(parameter, type)) break;
    ++done;
    if (take_plain_argument(type, parameter, argument)) continue;
    if (!take_number_argument(type, parameter, argument)) {  // the type just declared
      at += 3;  // at the LDPARX
      break;
    }
    ++converted;
  }
  vm_counters.parameters_converted += converted;
  declared = done;
  return at;
}

// A call whose callee takes every argument as a number or text parameter right after
// its ENTER (the shape was checked when the entries were made): the frame is opened and
// each DECL i, t and LDPARX i pair done here (a number of another class converted as
// LDPARX converts it), then the number and text locals declared
// right after them (DECL n, t and STOZL n), by the kernels of CALL, ENTER, DECL, LDPARX
// and STOZL; the callee goes on at the first instruction that is not plain (its
// handler converts a text or a number for a text, takes a document, or raises). False when no frame can be opened here.
// ARGS is the call's argument count when the entry tells it (the loop over the
// parameters then unrolls), 0 when it is read from the CALL.
template <int ARGS = 0>
[[gnu::always_inline]] inline bool plain_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const int32_t arg_count = ARGS > 0 ? ARGS : r.code[r.pc + 2];
  const int32_t first_local = rt.locals_top + 1;
  const int32_t first_argument = r.sp - arg_count + 1;
  // The arguments inside the stack (sp below its size) and the parameters' slots inside
  // the locals.
  if (!within(first_argument, r.cell_count - arg_count + 1) || !within(first_local, r.all_locals.count - arg_count + 1))
    return false;
  const int32_t entry = r.code[r.pc + 1];
  call_stack* const frame = open_call_frame(rt, r.call_depth_limit, r.frame_count, r.sp,
                                            {r.pc + 3, arg_count, rt.package}, r.code[entry + 1], r.code[entry + 2]);
  if (frame == nullptr) return false;
  const int16_t* at = r.code + entry + 3;  // DECL i, t and LDPARX i: five words each
  const int16_t* const after_pairs = at + 5 * arg_count;
  vstack* const parameters = r.all_locals.data + first_local;
  vstack* const arguments = r.cells + first_argument;
  int32_t declared = 0;
  // Ints for int parameters, the most common pair, in a loop of their own; then ints and
  // texts for text parameters, then longs and doubles of their parameter's own type
  // (take_argument_of_class) and numbers for a number parameter of another type
  // (take_number_argument) here, the others (a bool or date of its own type, a number for
  // a text, a text for a number, a document) by take_parameters.
  for (; declared < arg_count; ++declared, at += 5) {
    vstack& parameter = parameters[declared];
    vstack& argument = arguments[declared];
    if (at[2] != TYPE_INT || argument.type != TYPE_INT || !declare_plain_cell(parameter, TYPE_INT)) break;
    take_argument_of_class<ValueClass::kInt32>(parameter, argument);  // an int takes an int plainly
  }
  for (; declared < arg_count; ++declared, at += 5) {
    vstack& parameter = parameters[declared];
    vstack& argument = arguments[declared];
    if (at[2] == TYPE_INT && argument.type == TYPE_INT && declare_plain_cell(parameter, TYPE_INT)) {
      take_argument_of_class<ValueClass::kInt32>(parameter, argument);  // an int takes an int plainly
    } else if (at[2] == TYPE_STRING && argument.type == TYPE_STRING && declare_plain_cell(parameter, TYPE_STRING)) {
      take_argument_of_class<ValueClass::kText>(parameter, argument);  // a text takes a text plainly
    } else {
      break;
    }
  }
  if (declared < arg_count) {
    uint64_t converted = 0;
    for (; declared < arg_count; ++declared, at += 5) {
      vstack& parameter = parameters[declared];
      vstack& argument = arguments[declared];
      const auto type = static_cast<var_types>(at[2]);
      if (type == TYPE_LONG && argument.type == TYPE_LONG && declare_plain_cell(parameter, TYPE_LONG)) {
        take_argument_of_class<ValueClass::kInt64>(parameter, argument);
      } else if (type == TYPE_DOUBLE && argument.type == TYPE_DOUBLE && declare_plain_cell(parameter, TYPE_DOUBLE)) {
        take_argument_of_class<ValueClass::kDouble>(parameter, argument);
      } else if (type == TYPE_INT && argument.type == TYPE_INT && declare_plain_cell(parameter, TYPE_INT)) {
        take_argument_of_class<ValueClass::kInt32>(parameter, argument);
      } else if (class_of_tag(type) != class_of_tag(argument.type) && is_numeric_kind(type) &&
                 is_numeric_kind(argument.type) && declare_plain_cell(parameter, type)) {
        take_number_argument(type, parameter, argument);  // succeeds for two numbers
        ++converted;
      } else {
        break;
      }
    }
    if (converted != 0) vm_counters.parameters_converted += converted;
    if (declared < arg_count) at = take_parameters(at, parameters, arguments, arg_count, declared);
  }
  if (at == after_pairs && r.code + r.code_size - at > 5 && *at == kDeclareWord) {  // locals follow
    int32_t locals = 0;
    at = declare_plain_locals(at, r.code + r.code_size, parameters + arg_count, arg_count,
                              r.all_locals.count - first_local - arg_count, locals);
    declared += locals;
    vm_counters.locals_declared_by_calls += static_cast<uint64_t>(locals);
  }
  rt.locals_top = first_local + declared - 1;
  frame->locals_top = rt.locals_top;
  r.pc = static_cast<int32_t>(at - r.code);
  r.frame_locals = parameters;
  r.frame_local_count = r.all_locals.count - first_local;
  return true;
}

// ENTER of a callee a CALL went to (the site it noted).
[[gnu::always_inline]] inline bool enter_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  const call_stack* frame = nullptr;
  if (r.operands() < 2 || (frame = open_call_frame(rt, r.call_depth_limit, r.frame_count, r.sp, noted_call(rt),
                                                   r.code[r.pc + 1], r.code[r.pc + 2])) == nullptr)
    return false;
  r.pc += 1 + r.operands();
  r.view_frame(frame->locals_base);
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

// STOZL n of a number or text local.
[[gnu::always_inline]] inline bool clear_local_step(combined_runs::LoopRegisters& r) {
  vstack* const local = r.local(r.code[r.pc + 1]);
  if (r.operands() != 1 || local == nullptr || !clear_plain_local(*local)) return false;
  r.pc += 2;
  return true;
}

// take_number_argument for the LDPARX step, counted; kept out of the interpreter loop.
[[gnu::noinline]] inline bool convert_parameter(var_types declared, vstack& local, const vstack& argument) {
  if (!take_number_argument(declared, local, argument)) return false;
  ++vm_counters.parameters_converted;
  return true;
}

// LDPARX i of a number or text parameter (a number argument of another class converted).
[[gnu::always_inline]] inline bool parameter_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r) {
  vstack* local = nullptr;
  vstack* argument = nullptr;
  if (r.operands() != 1 || !within(rt.fp, r.frame_count) ||
      !parameter_cells(rt.frames[static_cast<size_t>(rt.fp)], r.code[r.pc + 1], r.all_locals, {r.cells, r.cell_count},
                       local, argument))
    return false;
  if (!take_plain_argument(local->type, *local, *argument) && !convert_parameter(local->type, *local, *argument))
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
  const int32_t values = returned != nullptr ? 1 : 0;
  const int32_t new_sp = top_after_return(value_sp, values, params);
  if (!return_balanced(frame, new_sp, values, params)) return false;
  if (returned != nullptr) {
    // new_sp is where the first argument was (or the value's own slot).
    if (new_sp < 0 || !(is_numeric_kind(returned->type) || returned->type == TYPE_STRING)) return false;
    vstack& to = r.cells[new_sp];
    if (&to != returned) {
      if (to.xml_holder || to.json_holder) return false;
      if (returned->type == TYPE_STRING) ++vm_counters.texts_returned;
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
