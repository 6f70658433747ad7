// Calls of small leaf functions computed without a frame: a function whose parameters
// are all plain numbers and whose body, right after taking them, is straight number
// arithmetic on its parameters and int constants ending in RETURN 1 (box(w, h, d) =
// w * h + d), or a number leaf: a function of int, long or double parameters and locals
// all of one type T whose body computes in T, stores into its parameters and locals and
// branches forward (its ifs) before its RETURN 1 (a sum clamped between two bounds).
// The shape is found once, when a package's dispatch entries are made (kEntryLeafCall;
// kEntryIntLeafCall, kEntryLongLeafCall, kEntryDoubleLeafCall; kEntryTextLeafCall for an
// int leaf whose texts are only moved and returned); the interpreter loop's
// step then reads the arguments, computes the body on scratch values with the kernels
// the handlers and the loop's own steps use, and puts the value where the return would.
// Whenever the call could go any other way (the depth limit, an argument that is not a
// number, a TRY record the return would drop, a document where the value goes) the
// step does nothing and the call runs as a call.
// Internal to vm/.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/combined_runs.h"
#include "vm/frame_steps.h"
#include "vm/package_globals.h"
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
inline constexpr int16_t kSkipOneWord = codeWord(mnemoinic::SKP_One, 0);

// ---- A number leaf's body translated for its calls: the values its stack would hold
// are named by registers instead (the parameters and locals, one register per depth of
// the stack, the int constants), so that a load is no step of its own and a compare
// with the skip and jump after it is one step with two ways on.
inline constexpr int kFirstTemporary = kMostParameters + kMostLocals;  // the value at depth d: kFirstTemporary + d
inline constexpr int kFirstConstant = kFirstTemporary + kMostValues;
inline constexpr int kMostConstants = 16;
inline constexpr int kRegisters = kFirstConstant + kMostConstants;
inline constexpr int kMostSteps = 96;

enum class StepKind : uint8_t {
  kAdd,        // target := a + b (combine)
  kSubtract,   // target := a - b
  kMultiply,   // target := a * b
  kCompare,    // the truth of a <cc> b (number_order, accepts `orders`) picks `yes` or `no`
  kTruth,      // the truth of a (numeric_truth: not 0) picks `yes` or `no`
  kMove,       // target := a
  kJump,       // on at `yes`
  kZero,       // target := 0 (a local as DECL and STOZL leave it)
  kReturn,     // the value a, of the leaf's type
  kReturnInt,  // the value a, an int constant returned as it was loaded
  // Of a text leaf, whose text registers refer to texts (an argument's, or the empty one):
  kMoveText,   // target := a (the same text)
  kEmptyText,  // target := the empty text (a text local as DECL and STOZL leave it)
  kReturnText, // the text a
};
struct LeafStep {
  StepKind kind;
  uint8_t orders;  // kCompare: the orders that make it true (kAcceptedOrders)
  uint8_t a;
  uint8_t b;
  uint8_t target;
  uint8_t yes;  // kCompare, kTruth: the step when true; kJump: the next step
  uint8_t no;   // kCompare, kTruth: the step when false
};

// A number leaf's body as steps over registers, made once for its callee (`callee`: its
// ENTER in the code) while the installed packages stay as they were (`made_at`).
struct TranslatedLeaf {
  const int16_t* callee = nullptr;
  uint64_t made_at = 0;
  bool usable = false;  // false when the body does not translate (it then runs as a call)
  uint8_t parameters = 0;
  uint8_t locals = 0;
  uint8_t constant_count = 0;
  uint16_t text_slots = 0;  // the parameters and locals that hold texts (bit n for slot n)
  int16_t constants[kMostConstants] = {};
  LeafStep steps[kMostSteps] = {};
};

// The translation of the number leaf whose ENTER is at `entry` (number_leaf_kind found
// its shape): false when it needs more steps or constants than a TranslatedLeaf holds.
bool translate_number_leaf(const int16_t* code, int32_t size, int32_t entry, TranslatedLeaf& leaf);

// The kind of leaf the local CALL at `pc` (as for is_leaf_call) calls when it is a text
// leaf: a number leaf over int (number_leaf_kind) whose parameters and locals may also be
// texts, each text only loaded, stored into a text parameter or local, and returned;
// anything else done with a text (a join, a compare, its length, a call) keeps the
// call framed.
bool is_text_leaf_call(const int16_t* code, int32_t size, int32_t pc);

// The scratch cells of a leaf call (one set per run of the loop): the body's values, the
// int constants loaded as arguments, arguments converted, and the number leaves
// translated last.
struct Cells {
  vstack values[kMostValues];
  vstack constants[kMostParameters];
  vstack converted[kMostParameters];  // arguments of a straight leaf converted for their parameters
  TranslatedLeaf leaves[4];
  // The registers of a translated number leaf's call, kept beside the steps: the two
  // within one page, whose loads and stores then never seem to overlap to the processor
  // (which compares the low bits of their addresses first).
  union {
    int32_t ints[kRegisters];
    int64_t longs[kRegisters];
    double doubles[kRegisters];
  } registers;
  // A text leaf's text registers: each refers to the text it holds.
  SharedText* texts[kRegisters];
  SharedText empty_text;

  template <class T>
  [[gnu::always_inline]] T* registers_of() {
    if constexpr (std::is_same_v<T, int32_t>) return registers.ints;
    else if constexpr (std::is_same_v<T, int64_t>) return registers.longs;
    else return registers.doubles;
  }

  // The translation of the number leaf whose ENTER is at `entry`; null when it does not
  // translate.
  [[gnu::always_inline]] const TranslatedLeaf* translated(const int16_t* code, int32_t size, int32_t entry) {
    const int16_t* const callee = code + entry;
    TranslatedLeaf& leaf = leaves[(reinterpret_cast<uintptr_t>(callee) >> 1) % 4];
    if (leaf.callee != callee || leaf.made_at != installed_package_count) {
      leaf.callee = callee;
      leaf.made_at = installed_package_count;
      leaf.usable = translate_number_leaf(code, size, entry, leaf);
    }
    return leaf.usable ? &leaf : nullptr;
  }
};

static_assert(sizeof(Cells::leaves) + sizeof(Cells::registers) <= 4096, "the steps and registers within a page");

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
  const vstack** const arguments = call.arguments;
  // Each argument of its parameter's class, or a number converted as LDPARX converts it
  // (take_number_argument) into a cell of the parameter's type; the declared types are
  // kept for the body's loads of the parameters.
  const int16_t* const pairs = r.code + r.code[call.call_pc + 1] + 3;  // DECL i, t and LDPARX i: five words each
  var_types types[kMostParameters];
  for (int32_t i = 0; i < arg_count; ++i) {
    types[i] = static_cast<var_types>(pairs[5 * i + 2]);
    if (takes_plainly(types[i], *arguments[i])) continue;
    vstack& converted = cells.converted[i];
    if (!take_number_argument(types[i], converted, *arguments[i])) return false;
    arguments[i] = &converted;
  }
  // The body's values: `next` is the cell past the top (the body pushes before it
  // computes, and ends with one value).
  vstack* next = cells.values;
  for (const int16_t* at = pairs + 5 * arg_count;;) {
    const int opcode = opcodeOf(*at);
    if (opcode == op(M::LDVARL)) {
      // The parameter as its local holds it: the declared type, the argument's value.
      const int16_t i = at[1];
      const vstack& argument = *arguments[i];
      next->type = types[i];
      copy_number_fields(*next, argument);
      ++next;
      at += 2;
    } else if (opcode == op(M::LDINT)) {
      next->type = TYPE_INT;
      next->ival = at[1];
      ++next;
      at += 2;
    } else if (opcode == op(M::RETURN)) {
      break;
    } else {
      compute_into(arithmetic_form(opcode), next[-2], next[-1], next[-2], true);
      --next;
      at += 1;
    }
  }
  finish_leaf_call(r, call, next[-1]);
  return true;
}

// A translated number leaf's steps run on `registers` of T (its parameters and locals
// first, its constants at kFirstConstant), by the kernels the handlers and the loop's
// steps use: combine for the ADD, SUB and MUL forms, number_order and accepts for a
// compare, a truth as numeric_truth reads it. The RETURN step it ends at, the value in
// `result`. Every way on goes to a later step (translate_number_leaf makes them so).
// With TEXTS, a text leaf's text registers are `texts` (the empty text `empty`); its
// kReturnText step leaves `result` as it was.
template <class T, bool TEXTS = false>
[[gnu::always_inline]] inline const LeafStep* run_translated_leaf(const TranslatedLeaf& leaf, T* registers,
                                                                 T& result, SharedText** texts = nullptr,
                                                                 SharedText* empty = nullptr) {
  using namespace arithmetic_forms;
  const LeafStep* const steps = leaf.steps;
  for (const LeafStep* step = steps;;) {
    const StepKind kind = step->kind;
    if (kind == StepKind::kCompare) {
      const bool truth = accepts(step->orders, number_order(registers[step->a], registers[step->b]));
      step = steps + (truth ? step->yes : step->no);
    } else if (kind == StepKind::kAdd) {
      registers[step->target] = combine<T>(kAdd, registers[step->a], registers[step->b]);
      ++step;
    } else if (kind == StepKind::kMove) {
      registers[step->target] = registers[step->a];
      ++step;
    } else if (kind == StepKind::kJump) {
      step = steps + step->yes;
    } else if (kind == StepKind::kZero) {
      registers[step->target] = T(0);
      ++step;
    } else if (kind == StepKind::kSubtract) {
      registers[step->target] = combine<T>(kSubtract, registers[step->a], registers[step->b]);
      ++step;
    } else if (kind == StepKind::kMultiply) {
      registers[step->target] = combine<T>(kMultiply, registers[step->a], registers[step->b]);
      ++step;
    } else if (kind == StepKind::kTruth) {
      step = steps + (registers[step->a] != T(0) ? step->yes : step->no);
    } else {  // kReturn, kReturnInt; and kMoveText, kEmptyText, kReturnText of a text leaf
      if constexpr (TEXTS) {
        if (kind == StepKind::kMoveText) {
          texts[step->target] = texts[step->a];
          ++step;
          continue;
        }
        if (kind == StepKind::kEmptyText) {
          texts[step->target] = empty;
          ++step;
          continue;
        }
        if (kind == StepKind::kReturnText) return step;
      }
      result = registers[step->a];
      return step;
    }
  }
}

// The value a number leaf over T returns where the RETURN would leave it (`to`, which
// holds no document), as put_returned_number leaves a number of its type: T's, or an
// int for an int constant returned as it was loaded (`as_int`).
template <class T>
[[gnu::always_inline]] inline void put_returned(vstack& to, T result, bool as_int) {
  if (std::is_same_v<T, int32_t> || as_int) {
    to.type = TYPE_INT;
    to.ival = static_cast<int32_t>(result);
    to.lval = 0;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    to.type = TYPE_LONG;
    to.lval = result;
  } else {
    to.type = TYPE_DOUBLE;
    to.dval = result;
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
  const TranslatedLeaf* const leaf = cells.translated(r.code, r.code_size, r.code[call.call_pc + 1]);
  if (leaf == nullptr) return false;
  T* const registers = cells.registers_of<T>();
  const int32_t loaded = (call.call_pc - r.pc) >> 1;
  const int32_t stacked = call.arg_count - loaded;  // arguments already on the stack
  for (int32_t i = 0; i < stacked; ++i) {
    const vstack& argument = r.cells[call.first_argument + i];
    if (!is_numeric_kind(argument.type)) return false;
    registers[i] = number_of<T>(argument);
  }
  if constexpr (LOADS) {  // the arguments the loads would push: an int constant, a local's or pool number
    for (int32_t i = 0; i < loaded; ++i) {
      const int16_t* const load = r.code + r.pc + 2 * i;
      if (load[0] == combined_runs::kLoadIntWord) {
        registers[stacked + i] = number_of_int<T>(load[1]);
      } else {
        const vstack* const argument = r.operand_value(r.pc + 2 * i, cells.constants[i]);
        if (argument == nullptr) return false;
        registers[stacked + i] = number_of<T>(*argument);
      }
    }
  }
  for (int32_t i = 0; i < leaf->constant_count; ++i) registers[kFirstConstant + i] = number_of_int<T>(leaf->constants[i]);
  T result;
  const LeafStep* const returned = run_translated_leaf<T>(*leaf, registers, result);
  put_returned<T>(r.cells[call.first_argument], result, returned->kind == StepKind::kReturnInt);
  r.sp = call.first_argument;
  r.pc = call.call_pc + 3;
  ++vm_counters.leaf_calls;
  return true;
}

// The call of a text leaf (kEntryTextLeafCall): its int parameters take their
// arguments as DECL and LDPARX take a number (int_of), its text parameters a text as
// LDPARX takes it (the argument's text, whose cell is left empty as move_text_argument
// leaves it), its locals start at 0 or empty, and its body runs on them; a text returned
// is the argument's it comes from (sharing its buffer with whatever the caller passed),
// as a return gives a text back.
// False (nothing changed) when an argument is not of its parameter's class (a number
// for a text, a text for an int: the call converts it or raises) or the call must run
// as a call.
[[gnu::always_inline]] inline bool text_leaf_call_step(ZYL_Runtime& rt, combined_runs::LoopRegisters& r,
                                                       Cells& cells) {
  LeafCall call;
  if (!leaf_call_site<false>(rt, r, call)) return false;
  const TranslatedLeaf* const leaf = cells.translated(r.code, r.code_size, r.code[call.call_pc + 1]);
  if (leaf == nullptr) return false;
  int32_t* const registers = cells.registers_of<int32_t>();
  SharedText** const texts = cells.texts;
  vstack* const arguments = r.cells + call.first_argument;
  for (int32_t i = 0; i < call.arg_count; ++i) {
    vstack& argument = arguments[i];
    if (((leaf->text_slots >> i) & 1u) != 0) {
      if (argument.type != TYPE_STRING) return false;
      texts[i] = &argument.text;
    } else {
      if (!is_numeric_kind(argument.type)) return false;
      registers[i] = number_of<int32_t>(argument);
    }
  }
  for (int32_t i = 0; i < leaf->constant_count; ++i) registers[kFirstConstant + i] = leaf->constants[i];
  int32_t result = 0;
  const LeafStep* const returned =
      run_translated_leaf<int32_t, true>(*leaf, registers, result, texts, &cells.empty_text);
  vstack& to = arguments[0];
  if (returned->kind == StepKind::kReturnText) {
    // The text moves out of the argument's cell it is in (which the call would have left
    // empty), or out of the empty text (which stays empty).
    SharedText* const text = texts[returned->a];
    if (text != &to.text) to.text = std::move(*text);
    to.type = TYPE_STRING;
    ++vm_counters.texts_returned;
  } else {
    put_returned<int32_t>(to, result, false);
    if ((leaf->text_slots & 1u) != 0) to.text.clear();
  }
  for (int32_t i = 1; i < call.arg_count; ++i)
    if (((leaf->text_slots >> i) & 1u) != 0) arguments[i].text.clear();
  r.sp = call.first_argument;
  r.pc = call.call_pc + 3;
  ++vm_counters.leaf_calls;
  ++vm_counters.text_leaf_calls;
  return true;
}

}  // namespace leaf_calls
