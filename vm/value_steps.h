// The interpreter loop's steps for the value instructions that ADD, SUB and MUL's fast
// paths leave to the handlers: MOD of ints and longs, day arithmetic on dates (ADDD,
// DATED), the stack moves POP and PUSH and the conversions between numbers. Each runs the plain case, advances pc and
// returns true; otherwise (another kind of value, or a case in which the handler
// raises an error) it changes nothing and returns false, and the handler runs the
// instruction and gives its result or its error. Internal to vm/interpreter_loop.cpp.
#pragma once

#include <cstdint>

#include "library/date_time.h"
#include "vm/combined_runs.h"
#include "vm/instruction_kernels.h"
#include "vm/numeric_cells.h"

namespace value_steps {

using combined_runs::LoopRegisters;

// MOD: an int or long second := second modulo the int top (kernels::modulo), unless
// the instruction raises ("Division by zero in modulo", "Integer overflow in modulo" are
// the handler's); other values are the handler's (a double's remainder is computed out
// of line).
[[gnu::always_inline]] inline bool modulo(LoopRegisters& r) {
  if (r.sp < 1 || r.sp >= r.cell_count) return false;
  const vstack& top = r.cells[r.sp];
  vstack& second = r.cells[r.sp - 1];
  if (!is_int32_kind(top.type) || (second.type != TYPE_INT && second.type != TYPE_LONG) ||
      kernels::modulo(second, top.ival) != kernels::ModuloFault::kNone)
    return false;
  --r.sp;
  r.pc += 1 + (r.code[r.pc] & 3);
  return true;
}

// ADDD: a date, time or timestamp moved by an int or long count of days, when the value
// and its result lie within the calendar's range (outside it the handler raises "Date
// out of range"); the value keeps its type.
[[gnu::always_inline]] inline bool add_days_step(LoopRegisters& r) {
  if (r.sp < 1 || r.sp >= r.cell_count) return false;
  const vstack& count = r.cells[r.sp];
  vstack& value = r.cells[r.sp - 1];
  if (!kernels::moves_by_days(value.type) || !kernels::add_days(value, count, value.lval)) return false;
  --r.sp;
  r.pc += 1 + (r.code[r.pc] & 3);
  return true;
}

// DATED: the day number (a long) of a date, time, timestamp or long on top.
[[gnu::always_inline]] inline bool day_number(LoopRegisters& r) {
  if (r.sp < 0 || r.sp >= r.cell_count) return false;
  vstack& top = r.cells[r.sp];
  if (!is_int64_kind(top.type)) return false;
  top.lval = zyl::day_number(top.lval);
  top.type = TYPE_LONG;
  r.pc += 1 + (r.code[r.pc] & 3);
  return true;
}

// POP 1, DATED, PUSH 1, DATED, SUB_LL, the compiler's date minus date: the second's day
// number minus the top's as a long (kernels::days_between), for two values of the 64-bit
// kinds.
[[gnu::always_inline]] inline bool date_difference(LoopRegisters& r) {
  if (r.sp < 1 || r.sp >= r.cell_count) return false;
  vstack& second = r.cells[r.sp - 1];
  const vstack& top = r.cells[r.sp];
  if (!is_int64_kind(second.type) || !is_int64_kind(top.type)) return false;
  second.lval = kernels::days_between(second.lval, top.lval);
  second.type = TYPE_LONG;
  --r.sp;
  r.pc += 7;
  return true;
}

// POP n: n cells removed, when there are that many (n >= 0).
[[gnu::always_inline]] inline bool pop(LoopRegisters& r) {
  if ((r.code[r.pc] & 3) < 1) return false;
  const int32_t n = r.code[r.pc + 1];
  if (n < 0 || r.sp + 1 < n) return false;
  r.sp -= n;
  r.pc += 1 + (r.code[r.pc] & 3);
  return true;
}

// PUSH n: the stack top moves up by n over cells already there (n >= 0).
[[gnu::always_inline]] inline bool push(LoopRegisters& r) {
  if ((r.code[r.pc] & 3) < 1) return false;
  const int32_t n = r.code[r.pc + 1];
  if (n < 0 || r.sp < -1 || r.sp + n >= r.cell_count) return false;
  r.sp += n;
  r.pc += 1 + (r.code[r.pc] & 3);
  return true;
}

// A conversion between numbers (I2L, I2F, L2F, L2I, F2I, F2L) of the number on top, in
// place by its kernel in vm/numeric_cells.h; a text or a document is the handler's.
template <void (*CONVERT)(vstack&)>
[[gnu::always_inline]] inline bool convert(LoopRegisters& r) {
  if (r.sp < 0 || r.sp >= r.cell_count) return false;
  vstack& top = r.cells[r.sp];
  if (!tag_in(top.type, kNumericKinds)) return false;
  CONVERT(top);
  r.pc += 1 + (r.code[r.pc] & 3);
  ++vm_counters.numbers_converted;
  return true;
}

}  // namespace value_steps
