// Number text classification and conversion (see zyl_numbers.h).
#include "core/zyl_numbers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The largest magnitude whose tenfold still fits in 64 unsigned bits.
constexpr std::uint64_t kMaxMagnitudeBeforeTimesTen = 1844674407370955161ULL;
constexpr std::uint64_t kTwoToThe63 = 9223372036854775808ULL;
constexpr double kTwoToThe63AsDouble = 9223372036854775808.0;

std::string_view trimWhiteSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// A NUL-terminated copy of a text for the C conversion routines; short texts stay
// in the small-string buffer, so the usual number allocates nothing.
std::string terminated(std::string_view text) { return std::string(text); }

// The C locale, so that "." is the decimal point whatever the process locale is.
// Created once and kept for the life of the process (it is immutable).
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// The whole text as strtoll reads it in base 10, without overflow.
bool readWholeLongLong(std::string_view text, long long& value) {
  if (text.empty())
    return false;
  const std::string copy = terminated(text);
  char* end = nullptr;
  errno = 0;
  const long long parsed = strtoll_l(copy.c_str(), &end, 10, cLocale());
  if (end == copy.c_str() || *end != '\0' || errno == ERANGE)
    return false;
  value = parsed;
  return true;
}

// The whole text as strtod reads it, without overflow. An underflow is no failure:
// strtod flags a value that only fits as a subnormal ("1e-310") or rounds to zero
// ("1e-400") with a range error too, yet its result is a finite number.
bool readWholeDouble(std::string_view text, double& value) {
  if (text.empty())
    return false;
  const std::string copy = terminated(text);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod_l(copy.c_str(), &end, cLocale());
  if (end == copy.c_str() || *end != '\0')
    return false;
  if (errno == ERANGE && std::isinf(parsed))
    return false;
  value = parsed;
  return true;
}

// Mantissa "e" exponent with integer parts and a non-negative exponent, computed
// exactly in 64 bits.
bool readIntegerWithExponent(std::string_view text, std::size_t exponent_at, std::int64_t& result) {
  long long mantissa = 0;
  long long exponent = 0;
  if (!readWholeLongLong(text.substr(exponent_at + 1), exponent) || exponent < 0)
    return false;
  if (!readWholeLongLong(text.substr(0, exponent_at), mantissa))
    return false;
  if (mantissa == 0) {
    result = 0;
    return true;
  }
  std::uint64_t magnitude = mantissa < 0 ? 0 - static_cast<std::uint64_t>(mantissa)
                                         : static_cast<std::uint64_t>(mantissa);
  for (long long step = 0; step < exponent; ++step) {
    if (magnitude > kMaxMagnitudeBeforeTimesTen)
      return false;
    magnitude *= 10;
  }
  if (mantissa < 0) {
    if (magnitude > kTwoToThe63)
      return false;
    result = static_cast<std::int64_t>(0 - magnitude);
    return true;
  }
  if (magnitude >= kTwoToThe63)
    return false;
  result = static_cast<std::int64_t>(magnitude);
  return true;
}

} // namespace

var_types GuessNumberType(std::string_view text) {
  text = trimWhiteSpace(text);
  if (text.empty())
    return TYPE_LONG;
  if (text.find('.') != std::string_view::npos)
    return TYPE_DOUBLE;
  const std::size_t exponent_at = text.find_first_of("eE");
  if (exponent_at == std::string_view::npos)
    return TYPE_LONG;
  if (exponent_at + 1 == text.size() || text[exponent_at + 1] == '-')
    return TYPE_DOUBLE;
  return TYPE_LONG;
}

var_types GuessNumberType(std::int64_t value) {
  return value >= -32768 && value <= 32767 ? TYPE_INT : TYPE_LONG;
}

namespace {

// A sign and at most 18 digits, the form most number texts have, read without the C
// routines (such a value always fits); false for any other text.
bool readShortDecimal(std::string_view text, std::int64_t& result) {
  std::size_t at = 0;
  const bool negative = text[0] == '-';
  if (negative || text[0] == '+')
    at = 1;
  const std::size_t digits = text.size() - at;
  if (digits == 0 || digits > 18)
    return false;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned{'0'};
    if (digit > 9)
      return false;
    value = value * 10 + static_cast<std::int64_t>(digit);
  }
  result = negative ? -value : value;
  return true;
}

} // namespace

bool A2I_long(std::string_view text, std::int64_t& result) {
  text = trimWhiteSpace(text);
  if (text.empty())
    return false;
  if (readShortDecimal(text, result))
    return true;
  const bool has_point = text.find('.') != std::string_view::npos;
  const std::size_t exponent_at = text.find_first_of("eE");
  if (!has_point && exponent_at == std::string_view::npos) {
    long long value = 0;
    if (!readWholeLongLong(text, value))
      return false;
    result = value;
    return true;
  }
  if (!has_point && readIntegerWithExponent(text, exponent_at, result))
    return true;
  double value = 0;
  if (!readWholeDouble(text, value) || !std::isfinite(value))
    return false;
  if (value < -kTwoToThe63AsDouble || value >= kTwoToThe63AsDouble)
    return false;
  result = static_cast<std::int64_t>(value); // truncates toward zero
  return true;
}

bool A2F_Float(std::string_view text, double& result) {
  return readWholeDouble(trimWhiteSpace(text), result);
}

bool is_number_text(std::string_view text) {
  std::int64_t whole = 0;
  if (A2I_long(text, whole))
    return true;
  double value = 0;
  return A2F_Float(text, value) && std::isfinite(value);
}
