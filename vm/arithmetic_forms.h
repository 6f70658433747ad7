// The arithmetic and comparison forms as the interpreter loop's fast paths and the loop
// plans compute them: each gives exactly what the instruction's handler gives for
// plain numbers. Internal to vm/.
#pragma once

#include <array>
#include <cstdint>

#include "core/instruction_set.h"
#include "vm/dispatch.h"
#include "vm/numeric_cells.h"

namespace arithmetic_forms {

using M = mnemoinic;

constexpr int op(M m) { return static_cast<int>(m); }

// The orders a comparison accepts, as bits 1 << Order; indexed from SKP_GE or CMP_GE
// (GE, LE, EQ, NEQ, GEQ, LEQ), matching the order_* tests of the handlers.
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
              op(M::ADD_FF) < op(M::SUB_II), "arithmetic forms: nine per operation, II IL IF LI LL LF FI FL FF");

// An ADD, SUB or MUL form read from its opcode: the operation (0 add, 1 subtract,
// 2 multiply) and the operand kinds (0 int, 1 long, 2 double).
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

template <class T>
[[gnu::always_inline]] inline T read_kind(const vstack& cell, int kind) {
  if (kind == 0) return static_cast<T>(int_of(cell));
  if (kind == 1) return static_cast<T>(long_of(cell));
  return static_cast<T>(double_of(cell));
}

template <class T>
[[gnu::always_inline]] inline T combine(int operation, T a, T b) {
  if (operation == 0) return AddOp::apply<T>(a, b);
  if (operation == 1) return SubOp::apply<T>(a, b);
  return MulOp::apply<T>(a, b);
}

// left := left <op> right, exactly as the form's handler computes it.
[[gnu::always_inline]] inline void apply_form(const ArithmeticForm& form, vstack& left, const vstack& right) {
  const int kind = form.left > form.right ? form.left : form.right;
  if (kind == 0) {
    set_number(left, combine<int32_t>(form.operation, read_kind<int32_t>(left, form.left),
                                      read_kind<int32_t>(right, form.right)));
  } else if (kind == 1) {
    set_number(left, combine<int64_t>(form.operation, read_kind<int64_t>(left, form.left),
                                      read_kind<int64_t>(right, form.right)));
  } else {
    set_number(left, combine<double>(form.operation, read_kind<double>(left, form.left),
                                     read_kind<double>(right, form.right)));
  }
}

// target := left <op> right, both operands read before the target is written. With
// `retype` the target takes the result's type (a result pushed into a free slot, which
// holds no document); without, only a target that already has that type is written, as
// a STOREL stores it without conversion. False when nothing was written.
[[gnu::always_inline]] inline bool compute_into(const ArithmeticForm& form, const vstack& left,
                                                const vstack& right, vstack& target, bool retype) {
  const int kind = form.left > form.right ? form.left : form.right;
  if (kind == 0) {
    if (!retype && target.type != TYPE_INT) return false;
    const int32_t value = combine<int32_t>(form.operation, read_kind<int32_t>(left, form.left),
                                           read_kind<int32_t>(right, form.right));
    target.type = TYPE_INT;
    target.ival = value;
  } else if (kind == 1) {
    if (!retype && target.type != TYPE_LONG) return false;
    const int64_t value = combine<int64_t>(form.operation, read_kind<int64_t>(left, form.left),
                                           read_kind<int64_t>(right, form.right));
    target.type = TYPE_LONG;
    target.lval = value;
  } else {
    if (!retype && target.type != TYPE_DOUBLE) return false;
    const double value = combine<double>(form.operation, read_kind<double>(left, form.left),
                                         read_kind<double>(right, form.right));
    target.type = TYPE_DOUBLE;
    target.dval = value;
  }
  return true;
}

}  // namespace arithmetic_forms
