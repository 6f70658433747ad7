// FORMAT: C-style conversions applied to the language's values.
#include "library/text_format.h"

#include "library/text_functions.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zyl {

namespace {

// Widths and precisions above this are refused: they only ask for huge blank runs.
constexpr int64_t kMaxWidth = 100000;

constexpr std::string_view kFlags = "-+ #0'";
constexpr std::string_view kLengthModifiers = "hljztLq";
constexpr std::string_view kIntegerConversions = "diouxXc";
constexpr std::string_view kFloatingConversions = "fFeEgGaA";

bool is_one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// One conversion: "%" flags [width] [.precision] [length] conversion.
struct Conversion {
  std::string flags;
  std::optional<int64_t> width;
  std::optional<int64_t> precision;
  char letter = 0;
  std::size_t end = 0;  // offset just past the conversion letter
};

[[noreturn]] void invalid_format(std::string_view format) {
  throw std::runtime_error("Invalid format string: " + std::string(format));
}

// Reads a decimal number at `pos`, advancing it; nullopt when there is no digit.
std::optional<int64_t> read_number(std::string_view format, std::size_t& pos) {
  if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return std::nullopt;
  int64_t value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    value = value * 10 + (format[pos] - '0');
    if (value > kMaxWidth) return kMaxWidth + 1;
    ++pos;
  }
  return value;
}

// Parses the conversion whose "%" is at `start`; nullopt when it is malformed.
std::optional<Conversion> parse_conversion(std::string_view format, std::size_t start) {
  Conversion conversion;
  std::size_t pos = start + 1;
  while (pos < format.size() && is_one_of(format[pos], kFlags)) conversion.flags += format[pos++];
  conversion.width = read_number(format, pos);
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    conversion.precision = read_number(format, pos).value_or(0);
  }
  if (conversion.width.value_or(0) > kMaxWidth || conversion.precision.value_or(0) > kMaxWidth) {
    return std::nullopt;
  }
  while (pos < format.size() && is_one_of(format[pos], kLengthModifiers)) ++pos;
  if (pos >= format.size()) return std::nullopt;
  conversion.letter = format[pos];
  conversion.end = pos + 1;
  return conversion;
}

// The conversion rebuilt for snprintf with the given length modifier.
std::string printf_spec(const Conversion& conversion, std::string_view length) {
  std::string spec(1, '%');
  spec += conversion.flags;
  if (conversion.width) spec += std::to_string(*conversion.width);
  if (conversion.precision) {
    spec += '.';
    spec += std::to_string(*conversion.precision);
  }
  spec += length;
  spec += conversion.letter;
  return spec;
}

template <class T>
void append_printf(std::string& out, const std::string& spec, T value) {
  const int needed = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (needed <= 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
  std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
  out.append(buffer.data(), static_cast<std::size_t>(needed));
}

// A text value: cut to the precision and to the width, padded to the width, counted in
// characters.
void append_text(std::string& out, const Conversion& conversion, std::string_view text) {
  std::string cut(text);
  if (conversion.precision) cut = utf8_substr(cut, 0, *conversion.precision);
  if (conversion.width) cut = utf8_substr(cut, 0, *conversion.width);
  const auto length = static_cast<int64_t>(utf8_length(cut));
  const std::size_t padding =
      conversion.width && *conversion.width > length ? *conversion.width - length : 0;
  const bool left = conversion.flags.find('-') != std::string::npos;
  if (!left) out.append(padding, ' ');
  out.append(cut);
  if (left) out.append(padding, ' ');
}

// Formats one value with its conversion; throws when they do not fit together.
void append_value(std::string& out, std::string_view format, const Conversion& conversion,
                  const FormatValue& value) {
  const char letter = conversion.letter;
  const bool integer = is_one_of(letter, kIntegerConversions);
  const bool floating = is_one_of(letter, kFloatingConversions);
  switch (value.kind) {
    case FormatValue::Kind::Text:
      if (letter != 's' || conversion.flags.find_first_not_of('-') != std::string::npos) {
        invalid_format(format);
      }
      // Past a bare "%s", a text conversion is "%", an optional "-" and a width: one
      // without the width fails as the standard integer conversion does ("%.2s", "%-s").
      if (!conversion.width && (!conversion.flags.empty() || conversion.precision)) {
        throw std::invalid_argument("stoi");
      }
      return append_text(out, conversion, value.text);
    case FormatValue::Kind::Int:
    case FormatValue::Kind::Long:
      if (floating) return append_printf(out, printf_spec(conversion, ""), static_cast<double>(value.integer));
      if (!integer) invalid_format(format);
      if (value.kind == FormatValue::Kind::Int || letter == 'c') {
        return append_printf(out, printf_spec(conversion, ""), static_cast<int>(value.integer));
      }
      return append_printf(out, printf_spec(conversion, "ll"), static_cast<long long>(value.integer));
    case FormatValue::Kind::Double:
      if (!floating) invalid_format(format);
      return append_printf(out, printf_spec(conversion, ""), value.number);
    case FormatValue::Kind::Other:
      return;
  }
}

// Whether the "%" at `pos` starts a conversion (it does not follow a backslash).
bool starts_conversion(std::string_view format, std::size_t pos) {
  return format[pos] == '%' && (pos == 0 || format[pos - 1] != '\\');
}

}  // namespace

std::string format_values(std::string_view format, std::span<const FormatValue> values) {
  std::string out;
  out.reserve(format.size());
  std::size_t next_value = 0;
  std::size_t pos = 0;
  while (pos < format.size()) {
    if (!starts_conversion(format, pos)) {
      out += format[pos++];
      continue;
    }
    if (pos + 1 < format.size() && format[pos + 1] == '%') {
      out += '%';
      pos += 2;
      continue;
    }
    if (next_value == values.size()) {
      out += format[pos++];
      continue;
    }
    const std::optional<Conversion> conversion = parse_conversion(format, pos);
    if (!conversion || is_one_of(conversion->letter, "n*p")) invalid_format(format);
    const FormatValue& value = values[next_value++];
    if (value.kind == FormatValue::Kind::Other) {
      out.append(format.substr(pos, conversion->end - pos));
    } else {
      append_value(out, format, *conversion, value);
    }
    check_text_size(out.size());
    pos = conversion->end;
  }
  return out;
}

}  // namespace zyl
