// Comparisons, conditional skips and logic.
#include <cmath>

#include "vm/arithmetic_forms.h"
#include "vm/instruction_handlers.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/text_reads.h"

using H = InstructionHandlers;
using arithmetic_forms::logic_of_truths;
using arithmetic_forms::op;
using M = mnemoinic;

namespace {

// Compares second with top. The kind of comparison follows top's tag; two numeric
// cells of different kinds compare by their numeric values. A text and a number (which
// the compiler never compares: it converts one of them first) are unequal and have no
// order, whatever fields the number's cell or the text's cell hold besides their value.
Order compare(ZYL_Runtime& rt, const vstack& second, const vstack& top) {
  const bool text_on_top = top.type == TYPE_STRING;
  if (text_on_top != (second.type == TYPE_STRING) && (is_numeric_kind(second.type) || is_numeric_kind(top.type)))
    return Order::kUnordered;
  if (text_on_top) return order_of_texts(rt.compare_texts(second.text, top.text));
  if (!is_numeric_kind(top.type)) return Order::kIncomparable;
  return numeric_order(second, top);
}

// Truth of a cell: a non-zero number (numeric_truth) or a non-empty text; types 9 and
// above are never true.
bool stack2bool(const vstack& cell) {
  if (is_numeric_kind(cell.type)) return numeric_truth(cell);
  if (cell.type == TYPE_STRING) return !cell.text.empty();
  return false;
}

// The opposite of stack2bool, except that types 9 and above are never zero either.
bool CheckIfTopStackIsZero(const vstack& cell) {
  if (is_numeric_kind(cell.type)) return !numeric_truth(cell);
  if (cell.type == TYPE_STRING) return cell.text.empty();
  return false;
}

void set_bool(vstack& cell, bool value) {
  cell.setType(TYPE_BOOL);
  cell.ival = value ? 1 : 0;
}

// The comparison at `index` of kAcceptedOrders (GE, LE, EQ, NEQ, GEQ, LEQ) of second
// with top.
template <int kIndex>
bool compare_test(ZYL_Runtime& rt) {
  return accepts(arithmetic_forms::kAcceptedOrders[kIndex], compare(rt, rt.second(), rt.top()));
}

template <int kIndex>
void compare_to_bool(ZYL_Runtime& rt) {
  rt.__stackcheck(2, rt.pc);
  const bool result = compare_test<kIndex>(rt);
  rt.pop(1);
  set_bool(rt.top(), result);
}

template <int kIndex>
void compare_and_skip(ZYL_Runtime& rt, int operand_count) {
  rt.__stackcheck(2, rt.pc);
  const bool result = compare_test<kIndex>(rt);
  rt.pop(2);
  if (result) rt.skip_next_instruction(operand_count);
}

// AND, OR or XOR (`opcode`) of the truths of second and top (logic_of_truths), a bool
// in second's place.
void logic(ZYL_Runtime& rt, int opcode) {
  rt.__stackcheck(2, rt.pc);
  const bool result = logic_of_truths(opcode, stack2bool(rt.second()), stack2bool(rt.top()));
  rt.pop(1);
  set_bool(rt.top(), result);
}

}  // namespace

void H::op_CMP_GE(R& rt, int) { compare_to_bool<0>(rt); }
void H::op_CMP_LE(R& rt, int) { compare_to_bool<1>(rt); }
void H::op_CMP_EQ(R& rt, int) { compare_to_bool<2>(rt); }
void H::op_CMP_NEQ(R& rt, int) { compare_to_bool<3>(rt); }
void H::op_CMP_GEQ(R& rt, int) { compare_to_bool<4>(rt); }
void H::op_CMP_LEQ(R& rt, int) { compare_to_bool<5>(rt); }

void H::op_SKP_GE(R& rt, int count) { compare_and_skip<0>(rt, count); }
void H::op_SKP_LE(R& rt, int count) { compare_and_skip<1>(rt, count); }
void H::op_SKP_EQ(R& rt, int count) { compare_and_skip<2>(rt, count); }
void H::op_SKP_NEQ(R& rt, int count) { compare_and_skip<3>(rt, count); }
void H::op_SKP_GEQ(R& rt, int count) { compare_and_skip<4>(rt, count); }
void H::op_SKP_LEQ(R& rt, int count) { compare_and_skip<5>(rt, count); }

void H::op_SKP_Zero(R& rt, int count) {
  rt.__stackcheck(1, rt.pc);
  const bool skip = CheckIfTopStackIsZero(rt.top());
  rt.pop(1);
  if (skip) rt.skip_next_instruction(count);
}

void H::op_SKP_One(R& rt, int count) {
  rt.__stackcheck(1, rt.pc);
  const bool skip = stack2bool(rt.top());
  rt.pop(1);
  if (skip) rt.skip_next_instruction(count);
}

void H::op_AND(R& rt, int) { logic(rt, op(M::AND)); }
void H::op_OR(R& rt, int) { logic(rt, op(M::OR)); }
void H::op_XOR(R& rt, int) { logic(rt, op(M::XOR)); }

void H::op_X2BOOL(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_bool(rt.top(), stack2bool(rt.top()));
}

void H::op_INVERSE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_bool(rt.top(), rt.top().ival == 0);
}

