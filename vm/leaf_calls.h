// Calls of small leaf functions computed without a frame: a function whose parameters
// are all plain numbers and whose body, right after taking them, is straight number
// arithmetic on its parameters and int constants ending in RETURN 1 (box(w, h, d) =
// w * h + d), or a number leaf: a function of int, long or double parameters and locals
// all of one type T whose body computes in T, stores into its parameters and locals and
// branches forward (its ifs) before its RETURN 1 (a sum clamped between two bounds).
// The shape is found once, when a package's dispatch entries are made (kEntryLeafCall;
// kEntryIntLeafCall, kEntryLongLeafCall, kEntryDoubleLeafCall); the interpreter loop's
// step then reads the arguments, computes the body on scratch values with the kernels
// the handlers and the loop's own steps use, and puts the value where the return would.
// Whenever the call could go any other way (the depth limit, an argument to convert
// that is not a number, a TRY record the return would drop, a document where the value
// goes) the step does nothing and the call runs as a call.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <type_traits>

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
// Most locals and most instructions of a number leaf's body.
inline constexpr int kMostLocals = 8;
inline constexpr int kMostNumberLeafInstructions = 48;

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

// The kind of number leaf the local CALL at `pc` (as for is_leaf_call) calls, as the
// arithmetic forms number kinds (0 int, 1 long, 2 double), or -1 for none. A number
// leaf over T (int, long or double): one to kMostParameters parameters declared T, up to
// kMostLocals locals declared T right after them (DECL n, t and STOZL n), and a body of
// at most kMostNumberLeafInstructions of LDVARL and STOREL of a parameter or local, LDINT c,
// I2L or I2F of such a constant (of a long or double leaf), the ADD, SUB and MUL forms
// whose operands are of the kinds their values have (T's, or int for a constant) and
// whose result is T's, CMP_cc right before a SKP_One or SKP_Zero, those skips, and JMP
// forward, each jump or skip landing on an instruction of the body, every instruction
// reached with the same values whichever way, ending in a RETURN 1 that none of them
// passes; a RETURN 1 of a constant (an int) right after its LDINT.
int number_leaf_kind(const int16_t* code, int32_t size, int32_t pc);

// True when a leaf call carries out `opcode` without its handler: the CALL, the callee's
// ENTER, DECL, LDPARX and STOZL it passes over, and the instructions of a leaf's body.
bool leaf_call_reads(int opcode);

// For a run at `pc` of loads (LDVARL n, LDINT c, LDNUM k) that ends at a CALL: the CALL's
// position and the number of loads; -1 when the run ends elsewhere.
int32_t call_after_loads(const int16_t* code, int32_t size, int32_t pc, int32_t& loads);

// A leaf call's arguments and where its value goes, for the leaf call at r.pc or, with
// LOADS, the loads at r.pc that push its last arguments and the call after them: false
// (nothing changed) when the call must run as a call (the depth limit, a TRY record of
// the callee's frame index that its return would drop, a document where the value
// goes). The values of the body need no cells: the stack, the locals and the frames a
// call would add to when they are short change nothing else. leaf_call_site: the same
// without the arguments.
struct LeafCall {
  int32_t call_pc;         // the CALL
  int32_t arg_count;
  int32_t first_argument;  // where the arguments begin on the stack, and the value goes
  const vstack* arguments[kMostParameters];
};
template <bool LOADS>
[[gnu::always_inline]] inline bool leaf_call_site(ZYL_Runtime& rt, const combined_runs::LoopRegisters& r,
                                                  LeafCall& call) {
  int32_t call_pc = r.pc;
  if constexpr (LOADS) {
    while (r.code[call_pc] != kCallWord) call_pc += 2;  // past the loads (LDVARL n, LDINT c, LDNUM k)
  }
  const int32_t loaded = (call_pc - r.pc) >> 1;
  const int32_t arg_count = r.code[call_pc + 2];
  const int32_t first_argument = r.sp - (arg_count - loaded) + 1;
  if (!within_call_depth(rt.fp, r.call_depth_limit) || !within(first_argument, r.cell_count) ||
      (rt.try_depth >= 0 && rt.trycatch[static_cast<size_t>(rt.try_depth)].frame_index > rt.fp))
    return false;
  const vstack& to = r.cells[first_argument];
  if (to.xml_holder || to.json_holder) return false;
  call.call_pc = call_pc;
  call.arg_count = arg_count;
  call.first_argument = first_argument;
  return true;
}
template <bool LOADS>
[[gnu::always_inline]] inline bool leaf_call_of(ZYL_Runtime& rt, combined_runs::LoopRegisters& r, Cells& cells,
                                                LeafCall& call) {
  if (!leaf_call_site<LOADS>(rt, r, call)) return false;
  const int32_t loaded = (call.call_pc - r.pc) >> 1;
  const int32_t stacked = call.arg_count - loaded;  // arguments already on the stack
  // The arguments: those on the stack, then those the loads would push.
  for (int32_t i = 0; i < stacked; ++i) call.arguments[i] = &r.cells[call.first_argument + i];
  if constexpr (LOADS) {
    for (int32_t i = 0; i < loaded; ++i) {
      call.arguments[stacked + i] = r.operand_value(r.pc + 2 * i, cells.constants[i]);
      if (call.arguments[stacked + i] == nullptr) return false;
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
  const vstack* const* const arguments = call.arguments;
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

// An int constant (LDINT c) in a number leaf over T, held as T: the value I2L and I2F
// give it (long_of, double_of of its int cell) and an arithmetic form reads it as
// (read_kind of an int operand), exact for every int.
template <class T>
[[gnu::always_inline]] inline T constant_as(int16_t c) {
  return static_cast<T>(c);
}

// The body of a number leaf over T (number_leaf_kind) at `at` on its parameters and
// locals `slots`, every value held as T, each instruction by the kernels the handlers
// and the loop's steps use: combine for the ADD, SUB and MUL forms, number_order and
// accepts for a compare (its truth goes to the SKP_One or SKP_Zero right after it), a
// truth as numeric_truth reads it. I2L and I2F of an int constant, which is held as T
// already, leave it. The RETURN 1 the body ends at, its value in `result`; null when it
// would hold more values than it has room for or take one it does not hold, which
// number_leaf_kind rules out.
template <class T>
[[gnu::always_inline]] inline const int16_t* run_number_leaf_body(const int16_t* code, const int16_t* at, T* slots,
                                                                  T& result) {
  using namespace arithmetic_forms;
  T values[kMostValues];
  T* top = values - 1;
  T* const full = values + kMostValues - 1;
  for (;;) {
    const int opcode = opcodeOf(*at);
    if (opcode == op(M::LDVARL) || opcode == op(M::LDINT)) {
      if (top == full) return nullptr;
      *++top = opcode == op(M::LDINT) ? constant_as<T>(at[1]) : slots[at[1]];
      at += 2;
    } else if (opcode == op(M::STOREL)) {
      if (top < values) return nullptr;
      slots[at[1]] = *top--;
      at += 2;
    } else if (opcode == op(M::JMP)) {
      at = code + at[1];
    } else if (opcode == op(M::RETURN)) {
      if (top != values) return nullptr;
      result = *top;
      return at;
    } else if (top < values) {
      return nullptr;
    } else if (opcode == op(M::I2L) || opcode == op(M::I2F)) {
      at += 1;
    } else if (opcode == op(M::SKP_One) || opcode == op(M::SKP_Zero)) {
      const bool skip = (*top-- != T(0)) == (opcode == op(M::SKP_One));
      at += 1 + (skip ? 1 + operandCountOf(at[1]) : 0);
    } else if (top == values) {
      return nullptr;
    } else if (opcode >= op(M::CMP_GE) && opcode <= op(M::CMP_LEQ)) {
      const bool truth = accepts(kAcceptedOrders[opcode - op(M::CMP_GE)], number_order(top[-1], top[0]));
      top -= 2;
      const bool skip = truth == (at[1] == kSkipOneWord);
      at += 2 + (skip ? 1 + operandCountOf(at[2]) : 0);
    } else {  // an ADD, SUB or MUL form of T's kind
      top[-1] = combine<T>(arithmetic_form(opcode).operation, top[-1], top[0]);
      --top;
      at += 1;
    }
  }
}

// The value a number leaf over T returns at `ret`: T's, or an int for an int constant
// returned as it was loaded (LDINT c right before the RETURN 1, which number_leaf_kind
// allows only there), as the RETURN would leave it.
template <class T>
[[gnu::always_inline]] inline void returned_number(const int16_t* ret, T result, vstack& value) {
  if constexpr (std::is_same_v<T, int32_t>) {
    value.type = TYPE_INT;
    value.ival = result;
    value.lval = 0;
  } else if (ret[-2] == combined_runs::kLoadIntWord) {
    value.type = TYPE_INT;
    value.ival = static_cast<int32_t>(result);
    value.lval = 0;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    value.type = TYPE_LONG;
    value.lval = result;
  } else {
    value.type = TYPE_DOUBLE;
    value.dval = result;
  }
}

// The call of a number leaf over T (kEntryIntLeafCall, kEntryLongLeafCall,
// kEntryDoubleLeafCall), or with LOADS the loads before it (the OfLoads entries): its
// parameters take their arguments as DECL and LDPARX take a number (number_of: int_of,
// long_of or double_of), its locals start at 0 as DECL and STOZL leave them, and its
// body runs on them; false (nothing changed) when an argument is not a number or the
// call must run as a call.
template <class T, bool LOADS>
[[gnu::always_inline]] inline bool number_leaf_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r,
                                                         Cells& cells) {
  LeafCall call;
  if (!leaf_call_site<LOADS>(rt, r, call)) return false;
  T slots[kMostParameters + kMostLocals];
  const int32_t loaded = (call.call_pc - r.pc) >> 1;
  const int32_t stacked = call.arg_count - loaded;  // arguments already on the stack
  for (int32_t i = 0; i < stacked; ++i) {
    const vstack& argument = r.cells[call.first_argument + i];
    if (!is_numeric_kind(argument.type)) return false;
    slots[i] = number_of<T>(argument);
  }
  if constexpr (LOADS) {  // the arguments the loads would push: an int constant, a local's or pool number
    for (int32_t i = 0; i < loaded; ++i) {
      const int16_t* const load = r.code + r.pc + 2 * i;
      if (load[0] == combined_runs::kLoadIntWord) {
        slots[stacked + i] = constant_as<T>(load[1]);
      } else {
        const vstack* const argument = r.operand_value(r.pc + 2 * i, cells.constants[i]);
        if (argument == nullptr) return false;
        slots[stacked + i] = number_of<T>(*argument);
      }
    }
  }
  const int16_t* at = r.code + r.code[call.call_pc + 1] + 3 + 5 * call.arg_count;  // past the parameters' pairs
  for (T* local = slots + call.arg_count; *at == kDeclareWord; at += 5) *local++ = T(0);
  T result;
  const int16_t* const ret = run_number_leaf_body<T>(r.code, at, slots, result);
  if (ret == nullptr) return false;
  vstack& value = cells.values[0];
  returned_number<T>(ret, result, value);
  finish_leaf_call(r, call, value);
  return true;
}

}  // namespace leaf_calls
