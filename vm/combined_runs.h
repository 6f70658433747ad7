// The interpreter loop's registers and the plain steps and combined runs its fast paths
// take (the shapes are found by vm/dispatch_entries.cpp; whole loops are
// vm/loop_plans.h's). Internal to vm/interpreter_loop.cpp.
//
// A step runs the instruction at pc when its values are plain (numeric cells of the
// expected kinds, indexes in range, a slot free above the stack top), advances pc and
// returns true; otherwise it changes nothing and returns false, and the instruction's
// handler runs it. A combined run first tries the direct form, which reads its operands
// where they are and writes only what the run leaves behind (cells above the stack top
// are leftovers that nothing reads); then the same run step by step. It returns false
// when a step cannot run: pc is then at that step's instruction, which runs alone.
#pragma once

#include <cstdint>
#include <vector>

#include "core/instruction_set.h"
#include "vm/arithmetic_forms.h"
#include "vm/instruction_kernels.h"
#include "vm/numeric_cells.h"
#include "vm/runtime_state.h"
#include "vm/vstack.h"

// A view of the locals or the operand stack: the interpreter loop keeps these between
// handlers (only handlers resize the vectors), the handlers make them on the spot.
struct CellSpan {
  vstack* data;
  int32_t count;
};
inline CellSpan span_of(std::vector<vstack>& cells) {
  return {cells.data(), static_cast<int32_t>(cells.size())};
}

// 0 <= index < count, in one unsigned compare (a count is never negative).
[[gnu::always_inline]] inline bool within(int32_t index, int32_t count) {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(count);
}

namespace combined_runs {

using namespace arithmetic_forms;

inline constexpr int16_t kJumpWord = codeWord(M::JMP, 1);
inline constexpr int16_t kLoadLocalWord = codeWord(M::LDVARL, 1);
inline constexpr int16_t kLoadIntWord = codeWord(M::LDINT, 1);

// Scratch cells of the direct forms: the constants of LDINT operands and the inner
// result of an accumulating run.
struct Scratch {
  vstack a;
  vstack b;
  vstack c;
  vstack inner;
};

// The orders accepted by a head's test as the truth of left <cc> right, for ints.
[[gnu::always_inline]] inline bool int_test(int accepted, int32_t left, int32_t right) {
  return accepts(accepted, number_order<int32_t, false>(left, right));
}

// ADD_II, SUB_II or MUL_II on two ints, as the form computes it; false for any other
// form.
[[gnu::always_inline]] inline bool int_arithmetic(int opcode, int32_t left, int32_t right, int32_t& result) {
  int operation = kAdd;
  if (opcode == op(M::ADD_II))
    operation = form_of(op(M::ADD_II)).operation;
  else if (opcode == op(M::SUB_II))
    operation = form_of(op(M::SUB_II)).operation;
  else if (opcode == op(M::MUL_II))
    operation = form_of(op(M::MUL_II)).operation;
  else
    return false;
  result = combine<int32_t>(operation, left, right);
  return true;
}

// AND, OR or XOR (`opcode`) of two numeric cells: the bool of their truths
// (logic_of_truths) into `second`; false (nothing done) when either is not a number.
// Out of the interpreter loop, which keeps only the call.
[[gnu::noinline]] inline bool logic_into(int opcode, vstack& second, const vstack& top) {
  if (!is_numeric_kind(second.type) || !is_numeric_kind(top.type)) return false;
  const bool result = logic_of_truths(opcode, numeric_truth(second), numeric_truth(top));
  retag(second, TYPE_BOOL);
  second.ival = result ? 1 : 0;
  ++vm_counters.logic_steps;
  return true;
}

// An int, long or double cell read as an operand of kind `kind` (0 int, 1 long, 2
// double) of a form whose result is a T, as read_kind reads it; false for a cell that
// read_kind would convert otherwise (a long or double for an int, a double for a long)
// and for any other tag.
template <class T>
[[gnu::always_inline]] inline bool exact_operand(const vstack& cell, int kind, T& value) {
  if (cell.type == TYPE_INT) {
    value = static_cast<T>(cell.ival);
    return true;
  }
  if (cell.type == TYPE_LONG && kind >= 1) {
    value = static_cast<T>(cell.lval);
    return true;
  }
  if (cell.type != TYPE_DOUBLE || kind != 2) return false;
  value = static_cast<T>(cell.dval);
  return true;
}

// LOAD LOAD ARITH at `at` (each load a LDVARL of `locals` or a LDINT) whose form gives a
// long or a double: the loads read as the form's operands in that type and computed by
// its combine (as form_value computes them) into `slot`, a free cell above the stack
// top. False (nothing written) for an int result and for operands read_kind would
// convert otherwise. Out of the interpreter loop, which keeps only the call.
[[gnu::noinline]] inline bool wide_loads_into(const int16_t* at, const vstack* locals, int32_t local_count,
                                              const std::vector<vstack>* numbers, vstack& slot) {
  const ArithmeticForm& form = arithmetic_form(opcodeOf(at[4]));
  const auto read = [&](const int16_t* load, int kind, auto& value) {
    const int16_t operand = load[1];
    if (load[0] == codeWord(M::LDINT, 1)) {
      value = static_cast<std::remove_reference_t<decltype(value)>>(operand);
      return true;
    }
    if (load[0] == codeWord(M::LDNUM, 1))  // a pool number once LDNUM has parsed it
      return numbers != nullptr && within(operand, static_cast<int32_t>(numbers->size())) &&
             exact_operand((*numbers)[static_cast<size_t>(operand)], kind, value);
    return load[0] == codeWord(M::LDVARL, 1) && within(operand, local_count) &&
           exact_operand(locals[operand], kind, value);
  };
  if (int64_t x, y; result_kind(form) == 1 && read(at, form.left, x) && read(at + 2, form.right, y)) {
    push_number_value(slot, combine<int64_t>(form.operation, x, y));
    ++vm_counters.wide_expressions;
    return true;
  }
  if (double x, y; result_kind(form) == 2 && read(at, form.left, x) && read(at + 2, form.right, y)) {
    push_number_value(slot, combine<double>(form.operation, x, y));
    ++vm_counters.wide_expressions;
    return true;
  }
  return false;
}

struct LoopRegisters {
  int32_t pc = 0;
  int32_t sp = 0;
  const int16_t* code = nullptr;
  int32_t code_size = 0;
  vstack* cells = nullptr;  // operand stack
  int32_t cell_count = 0;
  vstack* frame_locals = nullptr;  // locals of the current frame (slot 0 = parameter 0)
  int32_t frame_local_count = 0;   // slots from the frame's first to the vector's end
  std::vector<vstack>* numbers = nullptr;  // the current package's parsed number pool
  CellSpan all_locals{nullptr, 0};  // the locals of every frame
  int32_t frame_count = 0;          // frames that exist (only ENTER's handler adds one)
  int32_t call_depth_limit = 0;     // a call at this depth goes to the handler, which raises
  int32_t call_limit = 0;           // a call's new frame index must stay below it: frames, depth limit

  // The operand count of the instruction at pc.
  [[gnu::always_inline]] int operands() const { return operandCountOf(code[pc]); }
  // The current frame's locals, from the frame's first local slot.
  [[gnu::always_inline]] void view_frame(int32_t base) {
    const int32_t local_count = all_locals.count;
    const bool inside = base >= 0 && base <= local_count;
    frame_locals = all_locals.data + (inside ? base : local_count);
    frame_local_count = inside ? local_count - base : 0;
  }

  // A slot above the top that a numeric push may overwrite without other work.
  [[gnu::always_inline]] vstack* free_slot() const {
    if (!within(sp + 1, cell_count)) return nullptr;
    vstack* slot = cells + sp + 1;
    return (slot->xml_holder || slot->json_holder) ? nullptr : slot;
  }
  // Local `index` of the frame; null outside it.
  [[gnu::always_inline]] vstack* local(int16_t index) const {
    return within(index, frame_local_count) ? frame_locals + index : nullptr;
  }

  // The value a LDVARL, LDINT or LDNUM at `at` would push, when it is a number; the
  // constant of a LDINT is written into `constant`.
  [[gnu::always_inline]] const vstack* operand_value(int32_t at, vstack& constant) const {
    const int opcode = opcodeOf(code[at]);
    const vstack* value = nullptr;
    if (opcode == op(M::LDVARL)) {
      value = local(code[at + 1]);
    } else if (opcode == op(M::LDINT)) {
      constant.type = TYPE_INT;
      constant.ival = code[at + 1];
      return &constant;
    } else {
      const int16_t index = code[at + 1];
      if (numbers == nullptr || index < 0 || index >= static_cast<int32_t>(numbers->size())) return nullptr;
      value = &(*numbers)[static_cast<size_t>(index)];
      if (value->type == TYPE_UNDEFINED) return nullptr;  // not parsed yet: LDNUM's handler parses it
    }
    return (value != nullptr && is_numeric_kind(value->type)) ? value : nullptr;
  }
  // An operand as above for an arithmetic form: dates and timestamps are left to the
  // handler, which keeps their results within range.
  [[gnu::always_inline]] const vstack* arithmetic_operand(int32_t at, vstack& constant) const {
    const vstack* value = operand_value(at, constant);
    return value != nullptr && is_plain_number_kind(value->type) ? value : nullptr;
  }
  // The int a LDVARL of an int local or a LDINT at `at` pushes, as operand_value reads
  // it; false for any other load or value (bools and empty cells take the general form).
  [[gnu::always_inline]] bool int_operand(int32_t at, int32_t& value) const {
    const int16_t word = code[at];
    const int16_t operand = code[at + 1];
    if (word == kLoadIntWord) {
      value = operand;
      return true;
    }
    if (word != kLoadLocalWord || !within(operand, frame_local_count) || frame_locals[operand].type != TYPE_INT)
      return false;
    value = frame_locals[operand].ival;
    return true;
  }
  // The two loads at `at` and `at + 2` as ints.
  [[gnu::always_inline]] bool int_operands(int32_t at, int32_t& left, int32_t& right) const {
    return int_operand(at, left) && int_operand(at + 2, right);
  }

  // The right operand of a run whose shape (kEntryCondSkipConverted,
  // kEntryCondTestConverted) has LDINT c, I2L|I2F at `at`: the constant as that
  // conversion's kernel makes it, in `constant`.
  [[gnu::always_inline]] const vstack* converted_constant(int32_t at, vstack& constant) const {
    constant.type = TYPE_INT;
    constant.ival = code[at + 1];
    if (opcodeOf(code[at + 2]) == op(M::I2L))
      convert_to_long(constant);
    else
      convert_to_double(constant);
    return &constant;
  }
  // The right operand's load of a run's step-by-step form: one load (EXTRA 0), or the
  // LDINT and its conversion (EXTRA 1).
  template <int EXTRA>
  [[gnu::always_inline]] bool load_right() {
    if constexpr (EXTRA == 0) {
      return load_any();
    } else {
      if (!load_int()) return false;
      convert_to_long_or_double(cells[sp], opcodeOf(code[pc]) == op(M::I2L));
      pc += 1;
      return true;
    }
  }
  static void convert_to_long_or_double(vstack& cell, bool to_long) {
    if (to_long)
      convert_to_long(cell);
    else
      convert_to_double(cell);
  }

  // ---- Steps.
  // JMP to its operand.
  [[gnu::always_inline]] bool jump() {
    if (operands() != 1) return false;
    pc = code[pc + 1];
    return true;
  }
  [[gnu::always_inline]] bool load_local() {
    const vstack* value = local(code[pc + 1]);
    vstack* slot = free_slot();
    // Texts are load_text_step's.
    if (value == nullptr || slot == nullptr || (!tag_in(value->type, kWholeLoadKinds) && value->type != TYPE_DOUBLE))
      return false;
    load_variable<false>(*value, *slot);
    ++sp;
    pc += 2;
    return true;
  }
  [[gnu::always_inline]] bool load_int() {
    vstack* slot = free_slot();
    if (slot == nullptr) return false;
    slot->type = TYPE_INT;
    slot->ival = code[pc + 1];
    ++sp;
    pc += 2;
    return true;
  }
  [[gnu::always_inline]] bool load_number() {
    if (numbers == nullptr) return false;
    const int16_t index = code[pc + 1];
    if (index < 0 || index >= static_cast<int32_t>(numbers->size())) return false;
    const vstack& cached = (*numbers)[static_cast<size_t>(index)];
    vstack* slot = free_slot();
    if (cached.type == TYPE_UNDEFINED || slot == nullptr) return false;
    push_pool_number(cached, *slot);
    ++sp;
    pc += 2;
    return true;
  }
  // LDVARL, LDINT or LDNUM with one operand word (as the dispatch entries guarantee).
  [[gnu::always_inline]] bool load_any() {
    const int opcode = opcodeOf(code[pc]);
    if (opcode == op(M::LDVARL)) return load_local();
    if (opcode == op(M::LDINT)) return load_int();
    return load_number();
  }
  [[gnu::always_inline]] bool store_local() {
    if (!within(sp, cell_count)) return false;
    vstack* target = local(code[pc + 1]);
    const vstack& value = cells[sp];
    // Texts are store_text_step's.
    if (target == nullptr || !store_own_number(*target, value)) return false;
    --sp;
    pc += 1 + operandCountOf(code[pc]);
    return true;
  }
  // Any ADD, SUB or MUL form without operand words.
  [[gnu::always_inline]] bool arithmetic() {
    if (sp < 1 || sp >= cell_count) return false;
    vstack& left = cells[sp - 1];
    const vstack& right = cells[sp];
    if (!is_plain_number_kind(left.type) || !is_plain_number_kind(right.type)) return false;
    apply_form(arithmetic_form(opcodeOf(code[pc])), left, right);
    --sp;
    pc += 1;
    return true;
  }
  // The ADD, SUB or MUL form OPCODE, known when the code is compiled.
  template <int OPCODE>
  [[gnu::always_inline]] bool arithmetic_of() {
    if (sp < 1 || sp >= cell_count) return false;
    vstack& left = cells[sp - 1];
    const vstack& right = cells[sp];
    if (!is_plain_number_kind(left.type) || !is_plain_number_kind(right.type)) return false;
    static constexpr ArithmeticForm kForm = form_of(OPCODE);
    apply_form(kForm, left, right);
    --sp;
    pc += 1 + operands();
    return true;
  }
  // ADDC or SUBC on the top.
  [[gnu::always_inline]] bool add_constant() {
    if (operands() < 1 || !within(sp, cell_count)) return false;
    const int32_t c = code[pc + 1];
    add_constant_to(cells[sp], opcodeOf(code[pc]) == op(M::ADDC) ? c : -c);
    pc += 1 + operands();
    return true;
  }
  // LDVARL n, ADDC|SUBC c, STOREL n on an int, long or double local: the local changed
  // where it is, as the three instructions change it (kEntryStepLocal). A jump right
  // after it is followed.
  [[gnu::always_inline]] bool step_local() {
    vstack* target = local(code[pc + 1]);
    if (target == nullptr || free_slot() == nullptr) return false;
    const var_types t = target->type;
    if (t != TYPE_INT && t != TYPE_LONG && t != TYPE_DOUBLE) return false;
    const int32_t c = code[pc + 3];
    add_constant_to(*target, opcodeOf(code[pc + 2]) == op(M::ADDC) ? c : -c);
    pc += 6;
    if (pc + 1 < code_size && code[pc] == kJumpWord) pc = code[pc + 1];
    return true;
  }
  // The two top cells compared; -1 when they are not both numbers.
  [[gnu::always_inline]] int compare_top(int accepted) const {
    if (sp < 1 || sp >= cell_count) return -1;
    const vstack& second = cells[sp - 1];
    const vstack& top = cells[sp];
    if (!is_numeric_kind(second.type) || !is_numeric_kind(top.type)) return -1;
    return accepts(accepted, numeric_order(second, top)) ? 1 : 0;
  }
  // Pops `popped` cells and passes over the next instruction when `skip`.
  [[gnu::always_inline]] bool skip_if(bool skip, int popped, int own_operands) {
    const int32_t next = pc + 1 + own_operands;
    if (skip && next >= code_size) return false;
    sp -= popped;
    pc = skip ? next + 1 + operandCountOf(code[next]) : next;
    return true;
  }
  // SKP_GE … SKP_LEQ.
  [[gnu::always_inline]] bool skip_compare(int own_operands) {
    const int result = compare_top(kAcceptedOrders[opcodeOf(code[pc]) - op(M::SKP_GE)]);
    return result >= 0 && skip_if(result != 0, 2, own_operands);
  }
  // CMP_GE … CMP_LEQ.
  [[gnu::always_inline]] bool compare_to_bool() {
    const int result = compare_top(kAcceptedOrders[opcodeOf(code[pc]) - op(M::CMP_GE)]);
    if (result < 0) return false;
    vstack& second = cells[sp - 1];
    retag(second, TYPE_BOOL);
    second.ival = result;
    --sp;
    pc += 1;
    return true;
  }
  // AND, OR and XOR of two numeric top cells: the bool of their truths in the lower one
  // (logic_into; two ints or bools, the truths of comparisons, here).
  [[gnu::always_inline]] bool logic() {
    if (sp < 1 || sp >= cell_count) return false;
    vstack& second = cells[sp - 1];
    const vstack& top = cells[sp];
    if (is_int32_kind(second.type) && is_int32_kind(top.type)) {
      const bool result = logic_of_truths(opcodeOf(code[pc]), numeric_truth(second), numeric_truth(top));
      retag(second, TYPE_BOOL);
      second.ival = result ? 1 : 0;
      ++vm_counters.logic_steps;
    } else if (!logic_into(opcodeOf(code[pc]), second, top)) {
      return false;
    }
    --sp;
    pc += 1 + operands();
    return true;
  }
  // SKP_One and SKP_Zero on a numeric top.
  [[gnu::always_inline]] bool skip_truth(int own_operands) {
    if (!within(sp, cell_count) || !is_numeric_kind(cells[sp].type)) return false;
    const bool truth = numeric_truth(cells[sp]);
    return skip_if(opcodeOf(code[pc]) == op(M::SKP_One) ? truth : !truth, 1, own_operands);
  }

  // ---- Combined runs.

  // LOAD LOAD SKP_cc JMP: the JMP is at +5, its target at +6, the word after it at +7.
  // With EXTRA 1 the right load is LDINT c, I2L|I2F (kEntryCondSkipConverted), each
  // position after it one word further.
  template <int EXTRA = 0>
  [[gnu::always_inline]] bool cond_skip(Scratch& scratch) {
    if (int32_t x, y; EXTRA == 0 && int_operands(pc, x, y)) {
      pc = int_test(kAcceptedOrders[opcodeOf(code[pc + 4]) - op(M::SKP_GE)], x, y) ? pc + 7 : code[pc + 6];
      return true;
    }
    const vstack* a = operand_value(pc, scratch.a);
    const vstack* b = EXTRA == 0 ? operand_value(pc + 2, scratch.b) : converted_constant(pc + 2, scratch.b);
    if (a != nullptr && b != nullptr) {
      const int accepted = kAcceptedOrders[opcodeOf(code[pc + 4 + EXTRA]) - op(M::SKP_GE)];
      pc = accepts(accepted, numeric_order(*a, *b)) ? pc + 7 + EXTRA : code[pc + 6 + EXTRA];
      if (EXTRA != 0) ++vm_counters.constants_converted;
      return true;
    }
    const int32_t jmp_at = pc + 5 + EXTRA;
    if (!load_any() || !load_right<EXTRA>() || !skip_compare(0)) return false;
    if (pc == jmp_at) pc = code[jmp_at + 1];
    return true;
  }

  // LOAD LOAD LOAD ARITH SKP_cc JMP: the first load tested against the other two
  // computed (j <= n - i); the JMP is at +8, its target at +9, the word after it at +10.
  [[gnu::always_inline]] bool cond_skip_expr() {
    if (int32_t x, y, z, w; int_operand(pc, x) && int_operands(pc + 2, y, z) &&
                            int_arithmetic(opcodeOf(code[pc + 6]), y, z, w)) {
      pc = int_test(kAcceptedOrders[opcodeOf(code[pc + 7]) - op(M::SKP_GE)], x, w) ? pc + 10 : code[pc + 9];
      ++vm_counters.expression_tests;
      return true;
    }
    const int32_t jmp_at = pc + 8;
    if (!load_any() || !load_any() || !load_any() || !arithmetic() || !skip_compare(0)) return false;
    if (pc == jmp_at) pc = code[jmp_at + 1];
    ++vm_counters.expression_tests;
    return true;
  }

  // LOAD LOAD CMP_cc SKP_One|SKP_Zero JMP: the JMP is at +6, its target at +7. With
  // EXTRA 1 the right load is LDINT c, I2L|I2F (kEntryCondTestConverted), each position
  // after it one word further.
  template <int EXTRA = 0>
  [[gnu::always_inline]] bool cond_test(Scratch& scratch) {
    if (int32_t x, y; EXTRA == 0 && int_operands(pc, x, y)) {
      const bool result = int_test(kAcceptedOrders[opcodeOf(code[pc + 4]) - op(M::CMP_GE)], x, y);
      pc = result == (opcodeOf(code[pc + 5]) == op(M::SKP_One)) ? pc + 8 : code[pc + 7];
      return true;
    }
    const vstack* a = operand_value(pc, scratch.a);
    const vstack* b = EXTRA == 0 ? operand_value(pc + 2, scratch.b) : converted_constant(pc + 2, scratch.b);
    if (a != nullptr && b != nullptr) {
      const int accepted = kAcceptedOrders[opcodeOf(code[pc + 4 + EXTRA]) - op(M::CMP_GE)];
      const bool result = accepts(accepted, numeric_order(*a, *b));
      const bool skip = opcodeOf(code[pc + 5 + EXTRA]) == op(M::SKP_One) ? result : !result;
      pc = skip ? pc + 8 + EXTRA : code[pc + 7 + EXTRA];
      if (EXTRA != 0) ++vm_counters.constants_converted;
      return true;
    }
    const int32_t jmp_at = pc + 6 + EXTRA;
    if (!load_any() || !load_right<EXTRA>() || !compare_to_bool() || !skip_truth(0)) return false;
    if (pc == jmp_at) pc = code[jmp_at + 1];
    return true;
  }

  // LOAD LOAD CMP_cc: the truth of the compare pushed as a bool, in one go for two ints,
  // else step by step.
  [[gnu::always_inline]] bool compare_loads() {
    vstack* slot = free_slot();
    if (int32_t x, y; slot != nullptr && int_operands(pc, x, y)) {
      slot->type = TYPE_BOOL;
      slot->ival = int_test(kAcceptedOrders[opcodeOf(code[pc + 4]) - op(M::CMP_GE)], x, y) ? 1 : 0;
      ++vm_counters.compared_loads;
      ++sp;
      pc += 5;
      return true;
    }
    return load_any() && load_any() && compare_to_bool();
  }

  // LOAD LOAD ARITH: the result is pushed.
  [[gnu::always_inline]] bool expr(Scratch& scratch) {
    vstack* slot = free_slot();
    if (int32_t x, y, z; slot != nullptr && int_operands(pc, x, y) && int_arithmetic(opcodeOf(code[pc + 4]), x, y, z)) {
      push_number_value(*slot, z);
      ++sp;
      pc += 5;
      return true;
    }
    // A long or double result of a local and a constant or two locals (out of the loop).
    if (slot != nullptr && wide_loads_into(code + pc, frame_locals, frame_local_count, numbers, *slot)) {
      ++sp;
      pc += 5;
      return true;
    }
    const vstack* a = arithmetic_operand(pc, scratch.a);
    const vstack* b = arithmetic_operand(pc + 2, scratch.b);
    if (a != nullptr && b != nullptr && slot != nullptr) {
      compute_into(arithmetic_form(opcodeOf(code[pc + 4])), *a, *b, *slot, true);
      ++sp;
      pc += 5;
      return true;
    }
    return load_any() && load_any() && arithmetic();
  }

  // LDVARL n, LDINT c, MOD when local n is an int: the remainder pushed, unless c is 0
  // or the quotient overflows (the handler's errors).
  [[gnu::always_inline]] bool mod_local_int() {
    const int16_t index = code[pc + 1];
    const int32_t divisor = code[pc + 3];
    vstack* slot = free_slot();
    if (slot == nullptr || !within(index, frame_local_count) || frame_locals[index].type != TYPE_INT ||
        kernels::modulo(frame_locals[index].ival, divisor, slot->ival) != kernels::ModuloFault::kNone)
      return false;
    slot->type = TYPE_INT;
    ++sp;
    pc += 5;
    return true;
  }

  // LOAD LOAD ARITH STOREL: the local of the STOREL (at +6) gets the result when it
  // already has the result's type.
  [[gnu::always_inline]] bool expr_store(Scratch& scratch) {
    vstack* target = local(code[pc + 6]);
    if (int32_t x, y, z; target != nullptr && target->type == TYPE_INT && int_operands(pc, x, y) &&
                         int_arithmetic(opcodeOf(code[pc + 4]), x, y, z)) {
      store_number_value(*target, z);
      pc += 7;
      return true;
    }
    const vstack* a = arithmetic_operand(pc, scratch.a);
    const vstack* b = arithmetic_operand(pc + 2, scratch.b);
    if (a != nullptr && b != nullptr && target != nullptr &&
        compute_into(arithmetic_form(opcodeOf(code[pc + 4])), *a, *b, *target, false)) {
      pc += 7;
      return true;
    }
    return load_any() && load_any() && arithmetic() && store_local();
  }

  // LOAD (LOAD LOAD ARITH) ARITH STOREL: x = a op (b op c), as in sum += i * 0.5.
  [[gnu::always_inline]] bool accumulate(Scratch& scratch) {
    const vstack* a = arithmetic_operand(pc, scratch.a);
    const vstack* b = arithmetic_operand(pc + 2, scratch.b);
    const vstack* c = arithmetic_operand(pc + 4, scratch.c);
    vstack* target = local(code[pc + 9]);
    if (a != nullptr && b != nullptr && c != nullptr && target != nullptr) {
      compute_into(arithmetic_form(opcodeOf(code[pc + 6])), *b, *c, scratch.inner, true);
      if (compute_into(arithmetic_form(opcodeOf(code[pc + 7])), *a, scratch.inner, *target, false)) {
        pc += 10;
        return true;
      }
    }
    return load_any() && load_any() && load_any() && arithmetic() && arithmetic() && store_local();
  }

  // ARITH STOREL on the two top cells (x += f(y) after its call): the local of the
  // STOREL (at +2) gets the result when it already has the result's type.
  [[gnu::always_inline]] bool arithmetic_store() {
    if (sp < 1 || sp >= cell_count) return false;
    const vstack& left = cells[sp - 1];
    const vstack& right = cells[sp];
    vstack* target = local(code[pc + 2]);
    if (target == nullptr) return false;
    const ArithmeticForm& form = arithmetic_form(opcodeOf(code[pc]));
    if (int64_t x, y; target->type == TYPE_LONG && (form.left | form.right) == 1 &&
                      whole_operand(left, form.left, x) && whole_operand(right, form.right, y)) {
      store_number_value(*target, combine<int64_t>(form.operation, x, y));  // a long form into a long local
    } else if (!is_plain_number_kind(left.type) || !is_plain_number_kind(right.type) ||
               !compute_into(form, left, right, *target, false)) {
      return false;
    }
    sp -= 2;
    pc += 3;
    return true;
  }
  // An int or long cell read as an operand of kind 0 (int: an int cell only) or 1 (long),
  // as read_kind reads it.
  [[gnu::always_inline]] static bool whole_operand(const vstack& cell, int kind, int64_t& value) {
    if (cell.type == TYPE_INT) {
      value = cell.ival;
      return true;
    }
    if (cell.type != TYPE_LONG || kind != 1) return false;
    value = cell.lval;
    return true;
  }

  // LOAD ARITH STOREL with the left operand on the stack (a for step: i = step + i),
  // often followed by the loop's JMP back, taken here too.
  [[gnu::always_inline]] bool update(Scratch& scratch) {
    vstack* target = local(code[pc + 4]);
    if (int32_t y, z; target != nullptr && target->type == TYPE_INT && within(sp, cell_count) &&
                      cells[sp].type == TYPE_INT && int_operand(pc, y) &&
                      int_arithmetic(opcodeOf(code[pc + 2]), cells[sp].ival, y, z)) {
      store_number_value(*target, z);
      --sp;
      pc += 5;
    } else if (const vstack* b = arithmetic_operand(pc, scratch.b);
               b != nullptr && target != nullptr && within(sp, cell_count) &&
               is_plain_number_kind(cells[sp].type) &&
               compute_into(arithmetic_form(opcodeOf(code[pc + 2])), cells[sp], *b, *target, false)) {
      --sp;
      pc += 5;
    } else if (!load_any() || !arithmetic() || !store_local()) {
      return false;
    }
    if (pc + 1 < code_size && code[pc] == kJumpWord) pc = code[pc + 1];
    return true;
  }
};

}  // namespace combined_runs
