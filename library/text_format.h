// FORMAT: C-style conversions applied to the language's values.
//
// The format is read left to right; each "%" that does not follow a backslash starts a
// conversion, "%%" gives one "%", and the text between conversions is copied. Each
// conversion takes the next value. Every conversion is checked against its value before
// anything is formatted: text takes "%s" (an optional "-", a width and a precision, all
// counted in characters, and the text is cut to the width so that columns line up; a
// "-" or a precision needs the width, else std::invalid_argument "stoi", the standard
// integer conversion's error);
// int and long take the integer conversions d i o u x X c and the floating conversions
// f F e E g G a A; double takes the floating conversions. Length modifiers are accepted
// and ignored (the value's own width is used). "%n", "%p", "*", unknown conversions and a
// conversion that does not fit its value throw std::runtime_error
// ("Invalid format string: " + format). When the values run out, the rest of the format is
// copied as it stands; a value of any other type copies its conversion unchanged.
// Output length is not limited.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zyl {

// One value handed to FORMAT, as the virtual machine reads it from its cell.
struct FormatValue {
  enum class Kind { Int, Long, Double, Text, Other };
  Kind kind = Kind::Other;
  int64_t integer = 0;    // Int (32-bit range) and Long
  double number = 0.0;    // Double
  std::string_view text;  // Text

  static FormatValue of_int(int32_t value) { return {Kind::Int, value, 0.0, {}}; }
  static FormatValue of_long(int64_t value) { return {Kind::Long, value, 0.0, {}}; }
  static FormatValue of_double(double value) { return {Kind::Double, 0, value, {}}; }
  static FormatValue of_text(std::string_view value) { return {Kind::Text, 0, 0.0, value}; }
  static FormatValue other() { return {}; }
};

// The formatted text of FORMAT.
std::string format_values(std::string_view format, std::span<const FormatValue> values);

}  // namespace zyl
