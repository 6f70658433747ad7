// The meanings of the instructions that more than one layer of the interpreter computes
// (the handler, the interpreter loop's fast paths and combined runs, and the steps of
// loop plans), each in one function that never throws and tells whether the
// instruction raises: the handler adds only the throw, the other layers leave such a
// case to the handler. Arithmetic by type (ADD, SUB, MUL, DIV) is arithmetic_forms.h's
// (apply_form, form_value, quotient), ADDC and SUBC add_constant_to, conversions and
// compares numeric_cells.h's (long_of, double_truncated_to_int …, numeric_order,
// numeric_truth), element loads and stores array_elements.h's (element_position,
// store_position, store_fits, load_number_element, field_from_slot, number_for_element,
// store_number_element, store_typed_number), day arithmetic and the date of a day number
// zyl::move_by_days and the range of dates zyl::within_date_range (library/date_time.h).
// Internal to vm/.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "library/date_time.h"
#include "vm/vstack.h"

namespace kernels {

// Why MOD raises, if it does: "Division by zero in modulo", "Integer overflow in modulo".
enum class ModuloFault : uint8_t { kNone, kByZero, kOverflow };

// MOD of an int or a long by an int divisor: the remainder with the sign of `value`
// into `result`; a fault (nothing written) for a divisor of 0, or of -1 with the lowest
// value, whose quotient does not fit. `remainder` is the remainder alone, for a divisor
// that modulo_never_faults.
template <class Whole>
[[gnu::always_inline]] inline Whole remainder(Whole value, int32_t divisor) {
  return value % divisor;  // only where modulo finds no fault
}
template <class Whole>
[[gnu::always_inline]] inline ModuloFault modulo(Whole value, int32_t divisor, Whole& result) {
  if (divisor == 0) return ModuloFault::kByZero;
  if (divisor == -1 && value == std::numeric_limits<Whole>::min()) return ModuloFault::kOverflow;
  result = remainder(value, divisor);
  return ModuloFault::kNone;
}

// True when MOD of every int or long by `divisor` is without fault: so for the lowest
// value, the one case beyond a zero divisor. A step with such a constant divisor needs
// no check of its own.
[[gnu::always_inline]] inline bool modulo_never_faults(int32_t divisor) {
  int64_t remainder = 0;
  return modulo(std::numeric_limits<int64_t>::min(), divisor, remainder) == ModuloFault::kNone;
}

// MOD of a double: the remainder of its whole part plus its fraction; a fault for a
// divisor of 0 or a whole part beyond the longs.
[[gnu::noinline]] inline ModuloFault modulo(double value, int32_t divisor, double& result) {
  if (divisor == 0) return ModuloFault::kByZero;
  const double whole = std::trunc(value);
  if (!(std::fabs(whole) < 9.2e18)) return ModuloFault::kOverflow;
  result = (value - whole) + static_cast<double>(static_cast<int64_t>(whole) % divisor);
  return ModuloFault::kNone;
}

// MOD of a cell by an int divisor in place, as the instruction takes it: an int, long
// or double cell gets its remainder; any other value stays as it is.
[[gnu::always_inline]] inline ModuloFault modulo(vstack& cell, int32_t divisor) {
  if (cell.type == TYPE_INT) return modulo(cell.ival, divisor, cell.ival);
  if (cell.type == TYPE_LONG) return modulo(cell.lval, divisor, cell.lval);
  if (cell.type == TYPE_DOUBLE) return modulo(cell.dval, divisor, cell.dval);
  return ModuloFault::kNone;
}

// ADDD's count of days when it is a whole number as it stands: an int's or a long's
// value. Any other cell is read as a long by the handler alone.
[[gnu::always_inline]] inline bool day_count_of(const vstack& cell, int64_t& days) {
  if (cell.type == TYPE_INT) days = cell.ival;
  else if (cell.type == TYPE_LONG) days = cell.lval;
  else return false;
  return true;
}

// ADDD of the date, time or timestamp `value` (moves_by_days) by the count of days in
// `count` (day_count_of) into `moved`: false, nothing written, for a count of another
// type or where the result leaves the calendar's range (zyl::move_by_days), which the
// handler reads, or raises.
[[gnu::always_inline]] inline bool add_days(const vstack& value, const vstack& count, int64_t& moved) {
  int64_t days = 0;
  return day_count_of(count, days) && zyl::move_by_days(value.lval, days, moved);
}

// Whether ADDD moves a value of type `t` keeping its type (a date, time or timestamp);
// any other value becomes a date, which only the handler does.
[[gnu::always_inline]] inline bool moves_by_days(var_types t) {
  return t == TYPE_DATE || t == TYPE_TIME || t == TYPE_TIMESTAMP;
}

// Date minus date as the compiler writes it (DATED of each, then SUB_LL): the day number
// of `later` less that of `earlier` (zyl::day_number), wrapping as SUB_LL wraps.
[[gnu::always_inline]] inline int64_t days_between(int64_t later, int64_t earlier) {
  return static_cast<int64_t>(static_cast<uint64_t>(zyl::day_number(later)) -
                              static_cast<uint64_t>(zyl::day_number(earlier)));
}

}  // namespace kernels
