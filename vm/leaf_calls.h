// Calls of small leaf functions computed without a frame: a function whose parameters
// are all plain numbers and whose body, right after taking them, is straight number
// arithmetic on its parameters and int constants ending in RETURN 1 (box(w, h, d) =
// w * h + d). The shape is found once, when a package's dispatch entries are made
// (kEntryLeafCall); the interpreter loop's step then reads the arguments, computes the
// body on scratch cells with the arithmetic forms the loop's own steps use, and puts
// the value where the return would. Whenever the call could go any other way (the
// depth limit, an argument to convert, a TRY record the return would drop, a document
// where the value goes) the step does nothing and the call runs as a call.
// Internal to vm/.
#pragma once

#include <cstdint>

#include "vm/combined_runs.h"
#include "vm/frame_steps.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

namespace leaf_calls {

// Most values a leaf body holds on the stack at once, most instructions in it, and
// most parameters of a leaf.
inline constexpr int kMostValues = 8;
inline constexpr int kMostInstructions = 16;
inline constexpr int kMostParameters = 8;

inline constexpr int16_t kCallWord = codeWord(mnemoinic::CALL, 2);
inline constexpr int16_t kLoadLocalWord = codeWord(mnemoinic::LDVARL, 1);

// The scratch cells of a leaf call (one set per run of the loop): the body's values and
// the int constants loaded as arguments.
struct Cells {
  vstack values[kMostValues];
  vstack constants[kMostParameters];
};

// True when the local CALL at `pc` (CALL entry, argc, its callee already known to take
// every argument through a DECL i, t and LDPARX i pair right after its ENTER) calls a
// leaf function: one to kMostParameters arguments, as many declared parameters, each of
// a plain number type (int, long, double, bool, time), and a body of LDVARL of a
// parameter, LDINT c and the ADD, SUB and MUL forms that ends in RETURN 1 with one value.
bool is_leaf_call(const int16_t* code, int32_t size, int32_t pc);

// True when a leaf call carries out `opcode` without its handler: the CALL, the callee's
// ENTER, DECL and LDPARX it passes over, and the instructions of a leaf's body.
bool leaf_call_reads(int opcode);

// For a run at `pc` of loads (LDVARL n, LDINT c) that ends at a CALL: the CALL's
// position and the number of loads; -1 when the run ends elsewhere.
int32_t call_after_loads(const int16_t* code, int32_t size, int32_t pc, int32_t& loads);

// The leaf call at r.pc (kEntryLeafCall), or with LOADS the loads at r.pc that push the
// last arguments and the leaf call after them (kEntryLeafCallOfLoads): the value is
// where the return would leave it (the first argument's cell) and the caller goes on;
// false (nothing changed) when the loads and the call must run as they are.
template <bool LOADS>
[[gnu::always_inline]] inline bool leaf_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r, Cells& cells) {
  using namespace arithmetic_forms;
  int32_t call_pc = r.pc;
  if constexpr (LOADS) {
    while (r.code[call_pc] != kCallWord) call_pc += 2;  // past LDVARL n and LDINT c
  }
  const int32_t loaded = (call_pc - r.pc) >> 1;
  const int32_t arg_count = r.code[call_pc + 2];
  const int32_t stacked = arg_count - loaded;  // arguments already on the stack
  const int32_t first_argument = r.sp - stacked + 1;
  // The call's own limit, and no TRY record of the callee's frame index that its return
  // would drop. The values of the body need no cells: the stack, the locals and the
  // frames a call would add to when they are short change nothing else.
  if (!within_call_depth(rt.fp, r.call_depth_limit) || !within(first_argument, r.cell_count) ||
      (rt.try_depth >= 0 && rt.trycatch[static_cast<size_t>(rt.try_depth)].frame_index > rt.fp))
    return false;
  vstack& to = r.cells[first_argument];  // where the value goes
  if (to.xml_holder || to.json_holder) return false;
  // The arguments: those on the stack, then those the loads would push.
  const vstack* arguments[kMostParameters];
  for (int32_t i = 0; i < stacked; ++i) arguments[i] = &r.cells[first_argument + i];
  if constexpr (LOADS) {
    for (int32_t i = 0; i < loaded; ++i) {
      const int16_t* const load = r.code + r.pc + 2 * i;
      if (load[0] == kLoadLocalWord) {
        arguments[stacked + i] = r.local(load[1]);
        if (arguments[stacked + i] == nullptr) return false;
      } else {
        vstack& constant = cells.constants[i];
        constant.type = TYPE_INT;
        constant.ival = load[1];
        arguments[stacked + i] = &constant;
      }
    }
  }
  // Each argument of its parameter's class; the declared types are kept for the body's
  // loads of the parameters.
  const int16_t* const pairs = r.code + r.code[call_pc + 1] + 3;  // DECL i, t and LDPARX i: five words each
  var_types types[kMostParameters];
  for (int32_t i = 0; i < arg_count; ++i) {
    types[i] = static_cast<var_types>(pairs[5 * i + 2]);
    if (!takes_plainly(types[i], *arguments[i])) return false;
  }
  vstack* top = cells.values - 1;
  for (const int16_t* at = pairs + 5 * arg_count;;) {
    const int opcode = opcodeOf(*at);
    if (opcode == op(M::LDVARL)) {
      // The parameter as its local holds it: the declared type, the argument's value.
      const int16_t i = at[1];
      const vstack& argument = *arguments[i];
      ++top;
      top->type = types[i];
      top->ival = argument.ival;
      top->lval = argument.lval;
      top->dval = argument.dval;
      at += 2;
    } else if (opcode == op(M::LDINT)) {
      ++top;
      top->type = TYPE_INT;
      top->ival = at[1];
      at += 2;
    } else if (opcode == op(M::RETURN)) {
      break;
    } else {
      compute_into(arithmetic_form(opcode), top[-1], top[0], top[-1], true);
      --top;
      at += 1;
    }
  }
  put_returned_number(to, *top);
  r.sp = first_argument;
  r.pc = call_pc + 3;
  ++vm_counters.leaf_calls;
  return true;
}

}  // namespace leaf_calls
