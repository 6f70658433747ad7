// Comparisons, conditional skips and logic.
#include <cmath>

#include "vm/instruction_handlers.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"

using H = InstructionHandlers;

namespace {

enum class Order { kLess, kEqual, kGreater, kUnordered, kIncomparable };

bool is_numeric_kind(var_types t) { return is_int32_kind(t) || is_int64_kind(t) || t == TYPE_DOUBLE; }

// The numeric value of a cell as a double; a non-numeric cell gives its double field.
double numeric_double(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival;
  if (is_int64_kind(cell.type)) return static_cast<double>(cell.lval);
  return cell.dval;
}

template <class T>
Order order_of(T left, T right) {
  if (left < right) return Order::kLess;
  if (right < left) return Order::kGreater;
  return Order::kEqual;
}

// Compares second with top. The kind of comparison follows top's tag; two numeric
// cells of different kinds compare by their numeric values.
Order compare(ZYL_Runtime& rt, const vstack& second, const vstack& top) {
  if (top.type == TYPE_STRING) {
    const int c = rt.compare_texts(second.text, top.text);
    return c < 0 ? Order::kLess : (c > 0 ? Order::kGreater : Order::kEqual);
  }
  if (!is_numeric_kind(top.type)) return Order::kIncomparable;
  if (top.type == TYPE_DOUBLE || second.type == TYPE_DOUBLE) {
    const double left = numeric_double(second);
    const double right = numeric_double(top);
    if (std::isnan(left) || std::isnan(right)) return Order::kUnordered;
    return order_of(left, right);
  }
  const int64_t right = is_int32_kind(top.type) ? top.ival : top.lval;
  int64_t left = 0;
  if (is_int32_kind(second.type))
    left = second.ival;
  else if (is_int64_kind(second.type))
    left = second.lval;
  else
    left = is_int32_kind(top.type) ? second.ival : second.lval;
  return order_of(left, right);
}

bool greater(Order o) { return o == Order::kGreater; }
bool less(Order o) { return o == Order::kLess; }
bool equal(Order o) { return o == Order::kEqual; }
bool not_equal(Order o) { return o == Order::kLess || o == Order::kGreater || o == Order::kUnordered; }
bool greater_or_equal(Order o) { return o == Order::kGreater || o == Order::kEqual; }
bool less_or_equal(Order o) { return o == Order::kLess || o == Order::kEqual; }

// Truth of a cell: a non-zero number or a non-empty text; types 9 and above are never true.
bool stack2bool(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival != 0;
  if (is_int64_kind(cell.type)) return cell.lval != 0;
  if (cell.type == TYPE_DOUBLE) return cell.dval != 0.0;
  if (cell.type == TYPE_STRING) return !cell.text.empty();
  return false;
}

// The opposite of stack2bool, except that types 9 and above are never zero either.
bool CheckIfTopStackIsZero(const vstack& cell) {
  if (is_int32_kind(cell.type)) return cell.ival == 0;
  if (is_int64_kind(cell.type)) return cell.lval == 0;
  if (cell.type == TYPE_DOUBLE) return cell.dval == 0.0;
  if (cell.type == TYPE_STRING) return cell.text.empty();
  return false;
}

void set_bool(vstack& cell, bool value) {
  cell.setType(TYPE_BOOL);
  cell.ival = value ? 1 : 0;
}

template <bool (*Test)(Order)>
void compare_to_bool(ZYL_Runtime& rt) {
  rt.__stackcheck(2, rt.pc);
  const bool result = Test(compare(rt, rt.second(), rt.top()));
  rt.pop(1);
  set_bool(rt.top(), result);
}

template <bool (*Test)(Order)>
void compare_and_skip(ZYL_Runtime& rt, int operand_count) {
  rt.__stackcheck(2, rt.pc);
  const bool result = Test(compare(rt, rt.second(), rt.top()));
  rt.pop(2);
  if (result) rt.skip_next_instruction(operand_count);
}

}  // namespace

void H::op_CMP_GE(R& rt, int) { compare_to_bool<greater>(rt); }
void H::op_CMP_LE(R& rt, int) { compare_to_bool<less>(rt); }
void H::op_CMP_EQ(R& rt, int) { compare_to_bool<equal>(rt); }
void H::op_CMP_NEQ(R& rt, int) { compare_to_bool<not_equal>(rt); }
void H::op_CMP_GEQ(R& rt, int) { compare_to_bool<greater_or_equal>(rt); }
void H::op_CMP_LEQ(R& rt, int) { compare_to_bool<less_or_equal>(rt); }

void H::op_SKP_GE(R& rt, int count) { compare_and_skip<greater>(rt, count); }
void H::op_SKP_LE(R& rt, int count) { compare_and_skip<less>(rt, count); }
void H::op_SKP_EQ(R& rt, int count) { compare_and_skip<equal>(rt, count); }
void H::op_SKP_NEQ(R& rt, int count) { compare_and_skip<not_equal>(rt, count); }
void H::op_SKP_GEQ(R& rt, int count) { compare_and_skip<greater_or_equal>(rt, count); }
void H::op_SKP_LEQ(R& rt, int count) { compare_and_skip<less_or_equal>(rt, count); }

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

void H::op_AND(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const bool result = stack2bool(rt.top()) && stack2bool(rt.second());
  rt.pop(1);
  set_bool(rt.top(), result);
}

void H::op_OR(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const bool result = stack2bool(rt.top()) || stack2bool(rt.second());
  rt.pop(1);
  set_bool(rt.top(), result);
}

void H::op_XOR(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const bool result = stack2bool(rt.top()) != stack2bool(rt.second());
  rt.pop(1);
  set_bool(rt.top(), result);
}

void H::op_X2BOOL(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_bool(rt.top(), stack2bool(rt.top()));
}

void H::op_INVERSE(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  set_bool(rt.top(), rt.top().ival == 0);
}

int ZYL_Runtime::compare_texts(const std::string& left, const std::string& right) {
  return zyl::utf8CompareOptimized(left, right, text_locale);
}
