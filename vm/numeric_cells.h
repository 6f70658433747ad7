// Small helpers shared by the instruction families: reading a cell as a number by
// its actual tag and writing numeric results in place. Internal to vm/.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "vm/vstack.h"

inline bool is_int32_kind(var_types t) { return t == TYPE_UNDEFINED || t == TYPE_INT || t == TYPE_BOOL; }
inline bool is_int64_kind(var_types t) {
  return t == TYPE_LONG || t == TYPE_DATE || t == TYPE_TIME || t == TYPE_TIMESTAMP;
}

// Slow paths for a cell whose tag is not the expected one (conversion by tag).
int32_t int_of_other(const vstack& cell);
int64_t long_of_other(const vstack& cell);
double double_of_other(const vstack& cell);

// The cell read as an int, a long or a double by its tag, as the stack accessors do.
inline int32_t int_of(const vstack& cell) {
  return is_int32_kind(cell.type) ? cell.ival : int_of_other(cell);
}
inline int64_t long_of(const vstack& cell) {
  if (is_int64_kind(cell.type)) return cell.lval;
  return is_int32_kind(cell.type) ? cell.ival : long_of_other(cell);
}
inline double double_of(const vstack& cell) {
  return cell.type == TYPE_DOUBLE ? cell.dval : double_of_other(cell);
}

// Writes a result of the given type into a cell in place.
inline void retag(vstack& cell, var_types t) {
  if (cell.type != t) cell.setType(t);
}
inline void set_int(vstack& cell, int32_t value) {
  retag(cell, TYPE_INT);
  cell.ival = value;
}
inline void set_long(vstack& cell, int64_t value) {
  retag(cell, TYPE_LONG);
  cell.lval = value;
}
inline void set_double(vstack& cell, double value) {
  retag(cell, TYPE_DOUBLE);
  cell.dval = value;
}
inline void set_text(vstack& cell, std::string value) {
  retag(cell, TYPE_STRING);
  cell.text = std::move(value);
}
