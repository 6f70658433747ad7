// Calls of small leaf functions computed without a frame: a function whose parameters
// are all plain numbers and whose body, right after taking them, is straight number
// arithmetic on its parameters and int constants ending in RETURN 1 (box(w, h, d) =
// w * h + d), or an int leaf: a function of int parameters and int locals whose body
// computes with ints, stores into its parameters and locals and branches forward (its
// ifs) before its RETURN 1 (a sum clamped between two bounds). The shape is found
// once, when a package's dispatch entries are made (kEntryLeafCall, kEntryIntLeafCall);
// the interpreter loop's step then reads the arguments, computes the body on scratch
// cells with the kernels the loop's own steps use, and puts the value where the return
// would. Whenever the call could go any other way (the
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
// Most locals and most instructions of an int leaf's body.
inline constexpr int kMostLocals = 8;
inline constexpr int kMostIntLeafInstructions = 48;

inline constexpr int16_t kCallWord = codeWord(mnemoinic::CALL, 2);
inline constexpr int16_t kLoadLocalWord = codeWord(mnemoinic::LDVARL, 1);
inline constexpr int16_t kSkipOneWord = codeWord(mnemoinic::SKP_One, 0);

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

// True when the local CALL at `pc` (as for is_leaf_call) calls an int leaf: one to
// kMostParameters int parameters, up to kMostLocals int locals declared right after
// them (DECL n, int and STOZL n), and a body of at most kMostIntLeafInstructions of
// LDVARL and STOREL of a parameter or local, LDINT c, ADD_II, SUB_II, MUL_II, CMP_cc
// right before a SKP_One or SKP_Zero, those skips, and JMP forward, each jump or skip
// landing on an instruction of the body, every instruction reached with one number of
// values whichever way, ending in a RETURN 1 that none of them passes.
bool is_int_leaf_call(const int16_t* code, int32_t size, int32_t pc);

// True when a leaf call carries out `opcode` without its handler: the CALL, the callee's
// ENTER, DECL, LDPARX and STOZL it passes over, and the instructions of a leaf's body.
bool leaf_call_reads(int opcode);

// For a run at `pc` of loads (LDVARL n, LDINT c) that ends at a CALL: the CALL's
// position and the number of loads; -1 when the run ends elsewhere.
int32_t call_after_loads(const int16_t* code, int32_t size, int32_t pc, int32_t& loads);

// A leaf call's arguments and where its value goes, for the leaf call at r.pc or, with
// LOADS, the loads at r.pc that push its last arguments and the call after them: false
// (nothing changed) when the call must run as a call (the depth limit, a TRY record of
// the callee's frame index that its return would drop, a document where the value
// goes). The values of the body need no cells: the stack, the locals and the frames a
// call would add to when they are short change nothing else.
struct LeafCall {
  int32_t call_pc;         // the CALL
  int32_t arg_count;
  int32_t first_argument;  // where the arguments begin on the stack, and the value goes
  vstack* arguments[kMostParameters];
};
template <bool LOADS>
[[gnu::always_inline]] inline bool leaf_call_of(ZYL_Runtime& rt, combined_runs::LoopRegisters& r, Cells& cells,
                                                LeafCall& call) {
  int32_t call_pc = r.pc;
  if constexpr (LOADS) {
    while (r.code[call_pc] != kCallWord) call_pc += 2;  // past LDVARL n and LDINT c
  }
  const int32_t loaded = (call_pc - r.pc) >> 1;
  const int32_t arg_count = r.code[call_pc + 2];
  const int32_t stacked = arg_count - loaded;  // arguments already on the stack
  const int32_t first_argument = r.sp - stacked + 1;
  if (!within_call_depth(rt.fp, r.call_depth_limit) || !within(first_argument, r.cell_count) ||
      (rt.try_depth >= 0 && rt.trycatch[static_cast<size_t>(rt.try_depth)].frame_index > rt.fp))
    return false;
  const vstack& to = r.cells[first_argument];
  if (to.xml_holder || to.json_holder) return false;
  call.call_pc = call_pc;
  call.arg_count = arg_count;
  call.first_argument = first_argument;
  // The arguments: those on the stack, then those the loads would push.
  for (int32_t i = 0; i < stacked; ++i) call.arguments[i] = &r.cells[first_argument + i];
  if constexpr (LOADS) {
    for (int32_t i = 0; i < loaded; ++i) {
      const int16_t* const load = r.code + r.pc + 2 * i;
      if (load[0] == kLoadLocalWord) {
        call.arguments[stacked + i] = r.local(load[1]);
        if (call.arguments[stacked + i] == nullptr) return false;
      } else {
        vstack& constant = cells.constants[i];
        constant.type = TYPE_INT;
        constant.ival = load[1];
        call.arguments[stacked + i] = &constant;
      }
    }
  }
  return true;
}

// The value of a leaf call where the return would leave it, and the caller goes on.
[[gnu::always_inline]] inline void finish_leaf_call(combined_runs::LoopRegisters& r, const LeafCall& call,
                                                    const vstack& value) {
  put_returned_number(r.cells[call.first_argument], value);
  r.sp = call.first_argument;
  r.pc = call.call_pc + 3;
  ++vm_counters.leaf_calls;
}

// The leaf call at r.pc (kEntryLeafCall), or with LOADS the loads at r.pc that push the
// last arguments and the leaf call after them (kEntryLeafCallOfLoads): the value is
// where the return would leave it (the first argument's cell) and the caller goes on;
// false (nothing changed) when the loads and the call must run as they are.
template <bool LOADS>
[[gnu::always_inline]] inline bool leaf_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r, Cells& cells) {
  using namespace arithmetic_forms;
  LeafCall call;
  if (!leaf_call_of<LOADS>(rt, r, cells, call)) return false;
  const int32_t arg_count = call.arg_count;
  vstack* const* const arguments = call.arguments;
  // Each argument of its parameter's class; the declared types are kept for the body's
  // loads of the parameters.
  const int16_t* const pairs = r.code + r.code[call.call_pc + 1] + 3;  // DECL i, t and LDPARX i: five words each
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
  finish_leaf_call(r, call, *top);
  return true;
}

// The body of an int leaf (is_int_leaf_call) at `at` on its parameters and locals
// `slots`, each instruction by the int kernels the loop's combined runs use
// (int_arithmetic, int_test; a truth is 1 or 0 as SKP_One and SKP_Zero read it). False
// when it would hold more values than it has room for or take one it does not hold,
// which is_int_leaf_call rules out.
[[gnu::always_inline]] inline bool run_int_leaf_body(const int16_t* code, const int16_t* at, int32_t* slots,
                                                     int32_t& result) {
  using namespace arithmetic_forms;
  int32_t values[kMostValues];
  int32_t* top = values - 1;
  int32_t* const full = values + kMostValues - 1;
  for (;;) {
    const int opcode = opcodeOf(*at);
    if (opcode == op(M::LDVARL) || opcode == op(M::LDINT)) {
      if (top == full) return false;
      *++top = opcode == op(M::LDINT) ? at[1] : slots[at[1]];
      at += 2;
    } else if (opcode == op(M::STOREL)) {
      if (top < values) return false;
      slots[at[1]] = *top--;
      at += 2;
    } else if (opcode == op(M::JMP)) {
      at = code + at[1];
    } else if (opcode == op(M::RETURN)) {
      if (top != values) return false;
      result = *top;
      return true;
    } else if (top < values) {
      return false;
    } else if (opcode == op(M::SKP_One) || opcode == op(M::SKP_Zero)) {
      const bool skip = (*top-- != 0) == (opcode == op(M::SKP_One));
      at += 1 + (skip ? 1 + operandCountOf(at[1]) : 0);
    } else if (top == values) {
      return false;
    } else if (opcode >= op(M::CMP_GE) && opcode <= op(M::CMP_LEQ)) {
      // Its truth goes to the SKP_One or SKP_Zero right after it.
      const bool truth = combined_runs::int_test(kAcceptedOrders[opcode - op(M::CMP_GE)], top[-1], top[0]);
      top -= 2;
      const bool skip = truth == (at[1] == kSkipOneWord);
      at += 2 + (skip ? 1 + operandCountOf(at[2]) : 0);
    } else {  // ADD_II, SUB_II or MUL_II
      combined_runs::int_arithmetic(opcode, top[-1], top[0], top[-1]);
      --top;
      at += 1;
    }
  }
}

// The call of an int leaf (kEntryIntLeafCall), or with LOADS the loads before it
// (kEntryIntLeafCallOfLoads): its parameters take their ints as DECL and LDPARX take
// them, its locals start at 0 as DECL and STOZL leave them, and its body runs on them;
// false (nothing changed) when an argument is not an int of the parameters' class or
// the call must run as a call.
template <bool LOADS>
[[gnu::always_inline]] inline bool int_leaf_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r,
                                                      Cells& cells) {
  LeafCall call;
  if (!leaf_call_of<LOADS>(rt, r, cells, call)) return false;
  int32_t slots[kMostParameters + kMostLocals];
  for (int32_t i = 0; i < call.arg_count; ++i) {
    if (!takes_plainly(TYPE_INT, *call.arguments[i])) return false;
    slots[i] = call.arguments[i]->ival;
  }
  const int16_t* at = r.code + r.code[call.call_pc + 1] + 3 + 5 * call.arg_count;  // past the parameters' pairs
  for (int32_t* local = slots + call.arg_count; *at == kDeclareWord; at += 5) *local++ = 0;
  vstack& value = cells.values[0];
  value.type = TYPE_INT;
  value.lval = 0;
  if (!run_int_leaf_body(r.code, at, slots, value.ival)) return false;
  finish_leaf_call(r, call, value);
  return true;
}

}  // namespace leaf_calls
