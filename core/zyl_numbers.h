// Number texts: which value type a text stands for, and its conversion to a 64-bit
// integer or a double.
//
// Shared by the operand compiler (literals) and the virtual machine (texts read as
// numbers at run time), so both sides classify a text alike. Stateless and safe
// from any thread. The conversions ignore the process locale: the decimal point is
// always ".". They never throw; a failed conversion returns false and leaves the
// output untouched. All of them first drop white space (isspace) at both ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/value_types.h"

// TYPE_DOUBLE when the text holds "." or ends in / has a negative exponent ("1e",
// "1E-5"), TYPE_LONG otherwise ("42", "1e5", "abc", ""). Does not check the syntax.
var_types GuessNumberType(std::string_view text);

// TYPE_INT when the value fits one 16-bit operand word (-32768..32767), else TYPE_LONG.
var_types GuessNumberType(std::int64_t value);

// A base-10 integer with optional sign ("-7"), an integer with a non-negative
// integer exponent ("-2e2"), or any other number text that strtod reads, truncated
// toward zero and within [-2^63, 2^63) ("1.9" gives 1).
bool A2I_long(std::string_view text, std::int64_t& result);

// The whole text read as strtod reads it ("inf" and hexadecimal forms included);
// fails on trailing bytes and on overflow ("1e400"). A value below the smallest
// normal double reads as the subnormal or zero strtod gives ("1e-310", "1e-400").
bool A2F_Float(std::string_view text, double& result);

// Whether a number literal's text reads as a finite number, as A2I_long or A2F_Float
// read it: false for "", "x", "1.2.3", "1e", "inf", "nan" and texts beyond the double
// range ("1e400", "1e-400"), which the number pool never holds.
bool is_number_text(std::string_view text);
