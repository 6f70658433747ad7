// Integer and floating arithmetic, CONC, MOD/ABS/FLOOR/ROUND/FACT, the mathematical
// functions and MIN/MAX.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "library/date_time.h"
#include "library/text_functions.h"
#include "vm/arithmetic_forms.h"
#include "vm/instruction_handlers.h"
#include "vm/instruction_kernels.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/text_reads.h"

using H = InstructionHandlers;
using M = mnemoinic;

namespace {

using arithmetic_forms::ArithmeticForm;

// second := second <op> top by the form (arithmetic_forms::apply_form); top popped. A
// date or timestamp operand keeps the result within the calendar's range.
template <M kOpcode>
void arithmetic(ZYL_Runtime& rt) {
  // The opcode is a template argument, so its form is worked out at compile time and each handler
  // runs without decoding operand types.
  static constexpr ArithmeticForm kForm = arithmetic_forms::form_of(static_cast<int>(kOpcode));
  rt.__stackcheck(2, rt.pc);
  vstack& left = rt.second();
  const vstack& right = rt.top();
  // One calendar operand on either side is enough to select the checked form, whose false return
  // becomes the error. The throw comes before the pop, so the stack depth is still that of the two
  // operands.
  if (tag_in(left.type, kCalendarKinds) || tag_in(right.type, kCalendarKinds)) {
    if (!arithmetic_forms::apply_form<true>(kForm, left, right)) throw std::runtime_error("Date out of range");
  } else {
    arithmetic_forms::apply_form(kForm, left, right);
  }
  // The pop has to come last, since `right` refers to the top cell. The result already sits in the
  // second cell, which now becomes the top.
  rt.pop(1);
}

// second := second / top, a double (arithmetic_forms::quotient); top popped.
template <M kOpcode>
void divide(ZYL_Runtime& rt) {
  static constexpr ArithmeticForm kForm = arithmetic_forms::division_form(static_cast<int>(kOpcode));
  rt.__stackcheck(2, rt.pc);
  // The quotient is held in a local because both cells are needed to compute it. After the pop,
  // rt.top() is the former dividend, which is overwritten with the double.
  const double value = arithmetic_forms::quotient(kForm, rt.second(), rt.top());
  rt.pop(1);
  set_double(rt.top(), value);
}

}  // namespace

// One use defines nine handlers, one for each pair of the suffixes I, L and F. ADD with _IL, for
// example, gives op_ADD_IL, which runs arithmetic<M::ADD_IL>. Each name must exist both as a
// member of H and as an enumerator of M.
#define ZYL_ARITHMETIC_FORMS(NAME)                                          \
  void H::op_##NAME##_II(R& rt, int) { arithmetic<M::NAME##_II>(rt); }     \
  void H::op_##NAME##_IL(R& rt, int) { arithmetic<M::NAME##_IL>(rt); }     \
  void H::op_##NAME##_IF(R& rt, int) { arithmetic<M::NAME##_IF>(rt); }     \
  void H::op_##NAME##_LI(R& rt, int) { arithmetic<M::NAME##_LI>(rt); }     \
  void H::op_##NAME##_LL(R& rt, int) { arithmetic<M::NAME##_LL>(rt); }     \
  void H::op_##NAME##_LF(R& rt, int) { arithmetic<M::NAME##_LF>(rt); }     \
  void H::op_##NAME##_FI(R& rt, int) { arithmetic<M::NAME##_FI>(rt); }     \
  void H::op_##NAME##_FL(R& rt, int) { arithmetic<M::NAME##_FL>(rt); }     \
  void H::op_##NAME##_FF(R& rt, int) { arithmetic<M::NAME##_FF>(rt); }
ZYL_ARITHMETIC_FORMS(ADD)
ZYL_ARITHMETIC_FORMS(SUB)
ZYL_ARITHMETIC_FORMS(MUL)
#undef ZYL_ARITHMETIC_FORMS

void H::op_DIV_II(R& rt, int) { divide<M::DIV_II>(rt); }
void H::op_DIV_IL(R& rt, int) { divide<M::DIV_IL>(rt); }
void H::op_DIV_IF(R& rt, int) { divide<M::DIV_IF>(rt); }
void H::op_DIV_LI(R& rt, int) { divide<M::DIV_LI>(rt); }
void H::op_DIV_LL(R& rt, int) { divide<M::DIV_LL>(rt); }
void H::op_DIV_LF(R& rt, int) { divide<M::DIV_LF>(rt); }
void H::op_DIV_FI(R& rt, int) { divide<M::DIV_FI>(rt); }
void H::op_DIV_FL(R& rt, int) { divide<M::DIV_FL>(rt); }
void H::op_DIV_FF(R& rt, int) { divide<M::DIV_FF>(rt); }

// second's text := second's text + top's text; the tag is not rewritten. A result
// beyond the longest text is refused before it is made.
void H::op_CONC(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  vstack& right = rt.top();
  vstack& left = rt.second();
  // A text operand is joined straight from its cell, without the temporary string the other branch
  // builds. The size check runs only when join_text returns false.
  if (right.type == TYPE_STRING) {
    if (!join_text(left.text, right.text)) zyl::check_text_size(uint64_t{left.text.size()} + right.text.size());
  } else {
    const std::string text = rt.getstringfromstack(rt.sp);
    zyl::check_text_size(uint64_t{left.text.size()} + text.size());
    left.text += text;
  }
  rt.pop(1);
}

namespace {

// Changes the top cell in place and pops nothing, as the constant comes from the instruction.
void add_constant(ZYL_Runtime& rt, int32_t c) {
  rt.__stackcheck(1, rt.pc);
  add_constant_to(rt.top(), c);
}

}  // namespace

void H::op_ADDC(R& rt, int) { add_constant(rt, rt.operand(1)); }
// Subtraction is addition of the negated operand: SUBC 5 adds -5.
void H::op_SUBC(R& rt, int) { add_constant(rt, -static_cast<int32_t>(rt.operand(1))); }

// Remainder with the sign of the dividend (kernels::modulo); a zero divisor, or the
// lowest value by -1, is an error instead of a processor trap. Other values stay.
void H::op_MOD(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  // The divisor is read as a 32-bit int, while the dividend is reduced in its own cell: -7 by 3
  // leaves -1.
  const int32_t divisor = rt.getintfromstack(rt.sp);
  const kernels::ModuloFault fault = kernels::modulo(rt.second(), divisor);
  if (fault == kernels::ModuloFault::kByZero) throw std::runtime_error("Division by zero in modulo");
  if (fault == kernels::ModuloFault::kOverflow) throw std::runtime_error("Integer overflow in modulo");
  rt.pop(1);
}

void H::op_ABS(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  vstack& cell = rt.top();
  // The lowest int32 and int64 values have no positive counterpart, and negating them would
  // overflow, so they stay negative. Cells of other types, apart from doubles, pass through
  // unchanged.
  if (cell.type == TYPE_INT && cell.ival < 0 && cell.ival != std::numeric_limits<int32_t>::min())
    cell.ival = -cell.ival;
  else if (cell.type == TYPE_LONG && cell.lval < 0 && cell.lval != std::numeric_limits<int64_t>::min())
    cell.lval = -cell.lval;
  else if (cell.type == TYPE_DOUBLE)
    cell.dval = std::fabs(cell.dval);
}

void H::op_FLOOR(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  // The result remains a double and rounds towards minus infinity: -2.5 becomes -3.0.
  if (rt.top().type == TYPE_DOUBLE) rt.top().dval = std::floor(rt.top().dval);
}

// second := second rounded half away from zero to d decimals (d: top's 32-bit field).
void H::op_ROUND(R& rt, int) {
  rt.__stackcheck(2, rt.pc);
  const int32_t digits = rt.top().ival;
  vstack& cell = rt.second();
  // With 2 digits, 3.14159 scales to 314.159, rounds to 314 and gives 3.14. Negative digits round
  // left of the point: 1234 with -2 gives 1200. A cell that is not a double keeps its value, but
  // the digit count is still popped.
  if (cell.type == TYPE_DOUBLE) {
    const double scale = std::pow(10.0, digits);
    cell.dval = std::round(cell.dval * scale) / scale;
  }
  rt.pop(1);
}

void H::op_FACT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const int32_t n = rt.getintfromstack(rt.sp);
  // Any n below 2, negatives included, gives 1. Results are exact up to 20! and wrap from 21! on.
  // The product reaches 0 at k = 66, which also keeps ++k from overflowing when n is the largest
  // int32.
  int64_t product = 1;
  // Once the wrapped product is 0 it stays 0, so large n end early.
  for (int32_t k = 2; k <= n && product != 0; ++k) product = wrap_mul<int64_t>(product, k);
  set_long(rt.top(), product);
}

namespace {

template <double (*Function)(double)>
void math1(ZYL_Runtime& rt) {
  rt.__stackcheck(1, rt.pc);
  // The result replaces the argument as a double. Domain errors raise nothing here: the square
  // root of -1 stores a NaN.
  set_double(rt.top(), Function(rt.getfloatfromstack(rt.sp)));
}

template <double (*Function)(double, double)>
void math2(ZYL_Runtime& rt) {
  rt.__stackcheck(2, rt.pc);
  // Both operands are read before the pop, and the lower cell is the first argument: 2 below 3
  // gives 8 for op_XupY.
  const double right = rt.getfloatfromstack(rt.sp);
  const double left = rt.getfloatfromstack(rt.sp - 1);
  rt.pop(1);
  set_double(rt.top(), Function(left, right));
}

// The std functions are overloaded, so these wrappers give each one a single double signature that
// can serve as a template argument.
double c_sin(double x) { return std::sin(x); }
double c_cos(double x) { return std::cos(x); }
double c_tan(double x) { return std::tan(x); }
double c_asin(double x) { return std::asin(x); }
double c_acos(double x) { return std::acos(x); }
double c_atan(double x) { return std::atan(x); }
double c_sqrt(double x) { return std::sqrt(x); }
double c_log(double x) { return std::log(x); }
double c_log10(double x) { return std::log10(x); }
double c_pow(double x, double y) { return std::pow(x, y); }
// The lower stack cell is y and the top is x.
double c_atan2(double y, double x) { return std::atan2(y, x); }

}  // namespace

// Angles are in radians, both as arguments here and as results of the inverse functions.
void H::op_SIN(R& rt, int) { math1<c_sin>(rt); }
void H::op_COS(R& rt, int) { math1<c_cos>(rt); }
void H::op_TAN(R& rt, int) { math1<c_tan>(rt); }
void H::op_aSin(R& rt, int) { math1<c_asin>(rt); }
void H::op_aCos(R& rt, int) { math1<c_acos>(rt); }
void H::op_aTan(R& rt, int) { math1<c_atan>(rt); }
void H::op_SQRT(R& rt, int) { math1<c_sqrt>(rt); }
void H::op_LN(R& rt, int) { math1<c_log>(rt); }
// Base ten, unlike the natural logarithm of op_LN: 100 gives 2.
void H::op_LOG(R& rt, int) { math1<c_log10>(rt); }
void H::op_XupY(R& rt, int) { math2<c_pow>(rt); }
void H::op_ATAN2(R& rt, int) { math2<c_atan2>(rt); }

void H::op_XupP(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  // The exponent is the instruction's operand, so one cell is enough and nothing is popped: 2.0
  // with operand 3 becomes 8.0.
  set_double(rt.top(), std::pow(rt.getfloatfromstack(rt.sp), rt.operand(1)));
}
