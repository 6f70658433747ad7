// The arithmetic forms (ADD, SUB, MUL and DIV by operand kinds) and the orders a
// comparison accepts, read from opcodes, and the one computation of each arithmetic
// form that the handlers and every faster layer share. Internal to vm/.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/instruction_set.h"
#include "library/date_time.h"
#include "vm/dispatch.h"
#include "vm/numeric_cells.h"

namespace arithmetic_forms {

using M = mnemoinic;

constexpr int op(M m) { return static_cast<int>(m); }

// The orders a comparison accepts, as bits 1 << Order; indexed from SKP_GE or CMP_GE
// (GE, LE, EQ, NEQ, GEQ, LEQ): the meaning of each comparison for every layer, the
// handlers included (an incomparable pair is accepted by none).
constexpr uint8_t order_bit(Order o) { return static_cast<uint8_t>(1u << static_cast<unsigned>(o)); }
constexpr uint8_t kAcceptedOrders[6] = {
    order_bit(Order::kGreater),
    order_bit(Order::kLess),
    order_bit(Order::kEqual),
    static_cast<uint8_t>(order_bit(Order::kLess) | order_bit(Order::kGreater) | order_bit(Order::kUnordered)),
    static_cast<uint8_t>(order_bit(Order::kGreater) | order_bit(Order::kEqual)),
    static_cast<uint8_t>(order_bit(Order::kLess) | order_bit(Order::kEqual)),
};

// The fast paths index tables by these opcode orders.
static_assert(op(M::SKP_LE) == op(M::SKP_GE) + 1 && op(M::SKP_EQ) == op(M::SKP_GE) + 2 &&
              op(M::SKP_NEQ) == op(M::SKP_GE) + 3 && op(M::SKP_GEQ) == op(M::SKP_GE) + 4 &&
              op(M::SKP_LEQ) == op(M::SKP_GE) + 5, "SKP_GE .. SKP_LEQ in the order of kAcceptedOrders");
static_assert(op(M::CMP_LE) == op(M::CMP_GE) + 1 && op(M::CMP_EQ) == op(M::CMP_GE) + 2 &&
              op(M::CMP_NEQ) == op(M::CMP_GE) + 3 && op(M::CMP_GEQ) == op(M::CMP_GE) + 4 &&
              op(M::CMP_LEQ) == op(M::CMP_GE) + 5, "CMP_GE .. CMP_LEQ in the order of kAcceptedOrders");
static_assert(op(M::SKP_LEQ) < op(M::SKP_Zero) && op(M::SKP_One) == op(M::SKP_Zero) + 1 &&
              op(M::SKP_One) < op(M::CMP_GE), "a head's test: SKP_cc below the truth skips, CMP_cc above");
static_assert(op(M::ADD_FF) == op(M::ADD_II) + 8 && op(M::SUB_FF) == op(M::SUB_II) + 8 &&
              op(M::MUL_II) == op(M::SUB_FF) + 1 && op(M::MUL_FF) == op(M::MUL_II) + 8 &&
              op(M::ADD_FF) < op(M::SUB_II) && op(M::DIV_FF) == op(M::DIV_II) + 8,
              "arithmetic forms: nine per operation, II IL IF LI LL LF FI FL FF");

// AND, OR or XOR (`opcode`) of two truths: the meaning of the logic instructions, which
// the handlers (truths of numbers and texts), the interpreter loop's step and the loop
// plans' step (truths of numbers, numeric_truth) share.
[[gnu::always_inline]] inline bool logic_of_truths(int opcode, bool left, bool right) {
  if (opcode == op(M::AND)) return left && right;
  if (opcode == op(M::OR)) return left || right;
  return left != right;  // XOR
}

// The operations of the forms.
inline constexpr int kAdd = 0;
inline constexpr int kSubtract = 1;
inline constexpr int kMultiply = 2;

// An ADD, SUB or MUL form read from its opcode: the operation (kAdd, kSubtract,
// kMultiply) and the operand kinds (0 int, 1 long, 2 double).
struct ArithmeticForm {
  int operation;
  int left;
  int right;
};

constexpr ArithmeticForm form_of(int opcode) {
  if (opcode <= static_cast<int>(M::ADD_FF)) {
    const int i = opcode - static_cast<int>(M::ADD_II);
    return {0, i / 3, i % 3};
  }
  const int i = opcode - static_cast<int>(M::SUB_II);
  return {i / 9 + 1, (i % 9) / 3, i % 3};
}

// The forms by opcode (only the ADD, SUB and MUL rows are read).
constexpr auto kArithmeticForms = [] {
  std::array<ArithmeticForm, kDispatchTableSize> forms{};
  for (int opcode = static_cast<int>(M::ADD_II); opcode <= static_cast<int>(M::ADD_FF); ++opcode)
    forms[static_cast<size_t>(opcode)] = form_of(opcode);
  for (int opcode = static_cast<int>(M::SUB_II); opcode <= static_cast<int>(M::MUL_FF); ++opcode)
    forms[static_cast<size_t>(opcode)] = form_of(opcode);
  return forms;
}();

inline const ArithmeticForm& arithmetic_form(int opcode) { return kArithmeticForms[static_cast<size_t>(opcode)]; }

// The forms of DIV (DIV_II … DIV_FF, in the same order): the operand kinds; the
// operation is not used.
constexpr ArithmeticForm division_form(int opcode) {
  const int i = opcode - static_cast<int>(M::DIV_II);
  return {0, i / 3, i % 3};
}

// ---- The meanings of the arithmetic instructions: every layer (the handlers, the
// interpreter loop's fast paths and combined runs, leaf calls and the steps of loop
// plans) computes ADD, SUB, MUL and DIV through these, a form read from its opcode or
// given as a constant.

// An operand read as the form's kind for it (0 int, 1 long, 2 double) and widened to T.
template <class T>
[[gnu::always_inline]] inline T read_kind(const vstack& cell, int kind) {
  if (kind == 0) return static_cast<T>(int_of(cell));
  if (kind == 1) return static_cast<T>(long_of(cell));
  return static_cast<T>(double_of(cell));
}

// The operation in T: whole numbers wrap in two's complement.
template <class T>
[[gnu::always_inline]] inline T combine(int operation, T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    if (operation == kAdd) return wrap_add(a, b);
    if (operation == kSubtract) return wrap_sub(a, b);
    return wrap_mul(a, b);
  } else {
    if (operation == kAdd) return a + b;
    if (operation == kSubtract) return a - b;
    return a * b;
  }
}

// The kind of a form's result: the wider of its operands' kinds.
[[gnu::always_inline]] constexpr int result_kind(const ArithmeticForm& form) {
  return form.left > form.right ? form.left : form.right;
}

// The value of ADD, SUB or MUL of the form on left and right, in the result kind's type T.
template <class T>
[[gnu::always_inline]] inline T form_value(const ArithmeticForm& form, const vstack& left, const vstack& right) {
  return combine<T>(form.operation, read_kind<T>(left, form.left), read_kind<T>(right, form.right));
}

// left := left <op> right, the result in the result kind's type. With kCalendar (an
// operand is a date or timestamp) a result outside the calendar's range is not written
// and false is returned: the instruction raises "Date out of range".
template <bool kCalendar = false>
[[gnu::always_inline]] inline bool apply_form(const ArithmeticForm& form, vstack& left, const vstack& right) {
  const auto put = [&](auto value) {
    if (kCalendar && !zyl::within_date_range(value)) return false;
    set_number(left, value);
    return true;
  };
  const int kind = result_kind(form);
  if (kind == 0) return put(form_value<int32_t>(form, left, right));
  if (kind == 1) return put(form_value<int64_t>(form, left, right));
  return put(form_value<double>(form, left, right));
}

// DIV of the form (division_form) on left and right: both read as their kinds, the
// quotient a double.
[[gnu::always_inline]] inline double quotient(const ArithmeticForm& form, const vstack& left, const vstack& right) {
  return read_kind<double>(left, form.left) / read_kind<double>(right, form.right);
}

// target := left <op> right, both operands read before the target is written. With
// `retype` the target takes the result's type (push_number_value: a result pushed into a
// free slot, which holds no document); without, only a target that already has that
// type is written, as a STOREL stores it without conversion (store_number_value). False
// when nothing was written.
[[gnu::always_inline]] inline bool compute_into(const ArithmeticForm& form, const vstack& left,
                                                const vstack& right, vstack& target, bool retype) {
  const int kind = result_kind(form);
  if (kind == 0) {
    if (!retype && target.type != TYPE_INT) return false;
    const int32_t value = form_value<int32_t>(form, left, right);
    if (retype) push_number_value(target, value);
    else store_number_value(target, value);
  } else if (kind == 1) {
    if (!retype && target.type != TYPE_LONG) return false;
    const int64_t value = form_value<int64_t>(form, left, right);
    if (retype) push_number_value(target, value);
    else store_number_value(target, value);
  } else {
    if (!retype && target.type != TYPE_DOUBLE) return false;
    const double value = form_value<double>(form, left, right);
    if (retype) push_number_value(target, value);
    else store_number_value(target, value);
  }
  return true;
}

}  // namespace arithmetic_forms
