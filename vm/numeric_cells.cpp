// Conversion by tag for cells whose tag is not the one an instruction expects.
#include "vm/numeric_cells.h"

#include <cstdint>

// A double truncated to a long; NaN and values outside the long range give the lowest
// long, as the processor's conversion does, without the undefined conversion.
int64_t long_of_double(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int32_t int_of_double(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t int_of_other(const vstack& cell) {
  switch (cell.type) {
    // An array or container cell reads as its index (a container without data as -1),
    // so a parameter or variable it is copied into refers to the same value.
    case TYPE_ARRAY:
    case TYPE_CONTAINER:
      return cell.ival;
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP:
      return static_cast<int32_t>(cell.lval);
    case TYPE_STRING:
      return std::atoi(cell.text.c_str());
    case TYPE_DOUBLE:
      return static_cast<int32_t>(long_of_double(cell.dval));
    default:
      return is_int32_kind(cell.type) ? cell.ival : 0;
  }
}

int64_t long_of_other(const vstack& cell) {
  switch (cell.type) {
    case TYPE_STRING:
      return std::atol(cell.text.c_str());
    case TYPE_DOUBLE:
      return long_of_double(cell.dval);
    default:
      if (is_int32_kind(cell.type)) return number_of_int<int64_t>(cell.ival);
      if (is_int64_kind(cell.type)) return cell.lval;
      return 1;
  }
}

double double_of_other(const vstack& cell) {
  switch (cell.type) {
    case TYPE_STRING:
      return std::strtod(cell.text.c_str(), nullptr);
    case TYPE_DOUBLE:
      return cell.dval;
    default:
      if (is_int32_kind(cell.type)) return number_of_int<double>(cell.ival);
      if (is_int64_kind(cell.type)) return static_cast<double>(cell.lval);
      return 1.0;
  }
}
