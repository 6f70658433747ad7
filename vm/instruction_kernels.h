// The meanings of the instructions that more than one layer of the interpreter computes
// (the handler, the interpreter loop's fast paths and combined runs, and the steps of
// loop plans), each in one function that never throws and tells whether the
// instruction raises: the handler adds only the throw, the other layers leave such a
// case to the handler. Arithmetic by type is arithmetic_forms.h's, conversions and
// compares numeric_cells.h's, element loads and stores array_elements.h's, and day
// arithmetic zyl::move_by_days (library/date_time.h). Internal to vm/.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kernels {

// Why MOD raises, if it does: "Division by zero in modulo", "Integer overflow in modulo".
enum class ModuloFault : uint8_t { kNone, kByZero, kOverflow };

// MOD of an int or a long by an int divisor: the remainder with the sign of `value`
// into `result`; a fault (nothing written) for a divisor of 0, or of -1 with the lowest
// value, whose quotient does not fit.
template <class Whole>
[[gnu::always_inline]] inline ModuloFault modulo(Whole value, int32_t divisor, Whole& result) {
  if (divisor == 0) return ModuloFault::kByZero;
  if (divisor == -1 && value == std::numeric_limits<Whole>::min()) return ModuloFault::kOverflow;
  result = value % divisor;
  return ModuloFault::kNone;
}

// MOD of a double: the remainder of its whole part plus its fraction; a fault for a
// divisor of 0 or a whole part beyond the longs.
inline ModuloFault modulo(double value, int32_t divisor, double& result) {
  if (divisor == 0) return ModuloFault::kByZero;
  const double whole = std::trunc(value);
  if (!(std::fabs(whole) < 9.2e18)) return ModuloFault::kOverflow;
  result = (value - whole) + static_cast<double>(static_cast<int64_t>(whole) % divisor);
  return ModuloFault::kNone;
}

}  // namespace kernels
