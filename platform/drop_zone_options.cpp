// Readers of a drop zone's coordinate and option texts, and the trace they write to the console.
#include "platform/drop_zone_options.h"

#include "platform/color_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace {

using nlohmann::json;

// Reads the two texts that describe a drop zone and writes the options back as a trace.
// parseCoords turns four numbers into an origin and a size. parseOptions parses JSON and lets
// apply_keys walk the table in option_fields, where each key names the DropZoneOptions member it
// sets and so selects the converter. A converter that cannot read its value throws
// UnreadableOption, which ends the walk but keeps what was set before. DropZoneOptionKeys lists
// the same table with the defaults.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  return text;
}

// One decimal number at the start of `text` after white space (an optional sign, the
// C locale's notation whatever the process locale); advances past it. Empty when the
// text does not start with a number.
std::optional<double> read_number(std::string_view& text) {
  text = skip_blanks(text);
  // std::from_chars accepts a minus sign but no plus, so the plus is removed by hand: "+5" reads
  // as 5.
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also understands "nan" and "inf". The first is refused here; an infinite value
  // passes, to be clamped by clamped_opacity or refused by parseCoords.
  if (error != std::errc() || std::isnan(value))
    return std::nullopt;
  // Only the characters used are removed, so the next call goes on right behind the number.
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string_view trim(std::string_view text, std::string_view blanks) {
  // The result is a view into the caller's characters, so these must outlive it.
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The comma belongs only to the skipped set, which is how getStringList passes over separators and
// empty pieces in a single step.
constexpr std::string_view kPieceSkip = ", \t\n\v\f\r";
constexpr std::string_view kPieceTrim = " \t\n\r";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

struct FlexibleWord {
  std::string_view word;
  bool value;
};
// The words are in lower case because asBoolFlexible lowers its input before comparing; an entry
// with a capital would never match.
constexpr std::array<FlexibleWord, 13> kFlexibleWords = {{
    {"t", true}, {"yes", true}, {"true", true}, {"y", true}, {"on", true}, {"1", true}, {"", false},
    {"false", false}, {"f", false}, {"no", false}, {"n", false}, {"off", false}, {"0", false},
}};

// The reading of one key failed: the options keep what was applied before it.
struct UnreadableOption {};

double clamped_opacity(const json& value) {
  std::optional<double> number;
  if (value.is_string()) {
    // A text is read by its leading number and the rest is ignored: "0.5 or so" gives 0.5.
    std::string_view text = value.get_ref<const std::string&>();
    number = read_number(text);
  } else if (value.is_number()) {
    number = value.get<double>();
  }
  if (!number || std::isnan(*number))
    throw UnreadableOption{};
  // Out-of-range numbers are pulled to the nearest limit and not refused: 1.7 becomes 1 and -2
  // becomes 0. Values that are neither number nor text have already thrown.
  return std::clamp(*number, 0.0, 1.0);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // Other characters count as 0 and are not reported, so checking the digits is up to the caller.
  return 0;
}

// Needs two characters. "80" gives (8 * 16 + 0) / 255, about 0.502.
double color_byte(std::string_view pair) { return (hex_value(pair[0]) * 16 + hex_value(pair[1])) / 255.0; }

// The colour of a colour text; the previous colour for a text of another length.
RGBAColor color_from_text(const std::string& text, const RGBAColor& previous) {
  std::string digits;
  try {
    digits = NormalizeColor(text);
  } catch (const std::invalid_argument&) {
    // Translated so that parseOptions has one exception to catch for any value that cannot be
    // read.
    throw UnreadableOption{};
  }
  std::string_view hex = digits;
  if (!hex.empty() && hex.front() == '#')
    hex.remove_prefix(1);
  // With eight digits the alpha pair comes first: 80FF0000 is red 1, green 0 and blue 0 at alpha
  // 128 / 255. Six digits are fully opaque.
  if (hex.size() == 8)
    return {color_byte(hex.substr(2, 2)), color_byte(hex.substr(4, 2)), color_byte(hex.substr(6, 2)),
            color_byte(hex.substr(0, 2))};
  if (hex.size() == 6)
    return {color_byte(hex.substr(0, 2)), color_byte(hex.substr(2, 2)), color_byte(hex.substr(4, 2)), 1.0};
  return previous;
}

std::vector<std::string> extension_list(const json& value) {
  std::vector<std::string> extensions;
  for (std::string extension : getStringList(value)) {
    extension = ascii_lower(std::move(extension));
    // Only one leading dot is removed: ".PNG" becomes "png", and a lone "." is left empty and
    // dropped. Duplicates stay here; view_extensions removes them for the view.
    if (!extension.empty() && extension.front() == '.')
      extension.erase(0, 1);
    if (!extension.empty())
      extensions.push_back(std::move(extension));
  }
  return extensions;
}

// The option keys in the order they are applied, each with the field it sets.
struct OptionField {
  DropZoneOptionKey key;
  // In each entry of the table one of these four member pointers is set and the others are null;
  // that pointer tells apply_keys and DropZoneOptionKeys how to treat the key.
  std::vector<std::string> DropZoneOptions::*list = nullptr;
  bool DropZoneOptions::*flag = nullptr;
  double DropZoneOptions::*opacity = nullptr;
  RGBAColor DropZoneOptions::*color = nullptr;
};

const std::array<OptionField, 10>& option_fields() {
  // Built once, on the first call. The order matters because reading stops at the first unreadable
  // value: an unreadable "opacity" leaves "highlight" and "border" applied but "dragOpacity",
  // "debug" and "highlightColor" at their defaults.
  static const std::array<OptionField, 10> fields = {{
      {{"accept", "list of texts", "kept and shown in the trace; no other effect"},
       &DropZoneOptions::acceptUTIs},
      {{"extensions", "list of texts",
        "file extensions accepted (any case, with or without the dot); none accepts every file"},
       &DropZoneOptions::extensions},
      {{"allowDirectories", "flag", "kept and shown in the trace; no other effect"}, nullptr, &DropZoneOptions::allowDirectories},
      {{"copyOnDrop", "flag", "kept and shown in the trace; no other effect"}, nullptr, &DropZoneOptions::copyOnDrop},
      {{"highlight", "flag", "fill the zone with the highlight colour"}, nullptr, &DropZoneOptions::highlight},
      {{"border", "flag", "draw a rounded border in the highlight colour"}, nullptr, &DropZoneOptions::border},
      {{"opacity", "number 0 to 1", "opacity of the fill while no acceptable drag is over the zone"},
       nullptr, nullptr, &DropZoneOptions::opacity},
      {{"dragOpacity", "number 0 to 1", "opacity of the fill while an acceptable drag is over the zone"},
       nullptr, nullptr, &DropZoneOptions::dragOpacity},
      {{"debug", "flag", "kept and shown in the trace; no other effect"}, nullptr, &DropZoneOptions::debug},
      {{"highlightColor", "colour text", "colour of the fill and the border: #RRGGBB or #AARRGGBB"},
       nullptr, nullptr, nullptr, &DropZoneOptions::highlightColor},
  }};
  return fields;
}

// Applies the keys in their fixed order; throws UnreadableOption at the first value
// that cannot be converted.
void apply_keys(const json& object, DropZoneOptions& options) {
  // The table sets the order, not the JSON text, so the result does not depend on how the keys
  // were written.
  for (const OptionField& field : option_fields()) {
    const auto it = object.find(field.key.key);
    if (it == object.end())
      continue;
    // This member is tested ahead of the general list case because its entries also need lower
    // case and no leading dot. Further down, a highlightColor that is not a string is skipped
    // without ending the walk, unlike a colour text that cannot be read.
    if (field.list == &DropZoneOptions::extensions)
      options.extensions = extension_list(*it);
    else if (field.list)
      options.*field.list = getStringList(*it);
    else if (field.flag)
      options.*field.flag = asBoolFlexible(*it, options.*field.flag);
    else if (field.opacity)
      options.*field.opacity = clamped_opacity(*it);
    else if (field.color && it->is_string())
      options.*field.color = color_from_text(it->get_ref<const std::string&>(), options.*field.color);
  }
}

std::string color_text(const RGBAColor& color) {
  char text[16];
  // Rounds to the nearest byte, the reverse of color_byte: 0.502 * 255 is about 128, printed as
  // 80. Alpha is not part of the text.
  const auto byte = [](double part) { return static_cast<unsigned>(std::lround(part * 255.0)); };
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
  return text;
}

void write_list(std::ostream& out, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    out << (i ? "," : "") << items[i];
}

} // namespace

std::vector<DropZoneOption> DropZoneOptionKeys() {
  // The fallbacks are read from a default-constructed object, so the list follows any change of
  // the defaults by itself.
  const DropZoneOptions defaults;
  std::vector<DropZoneOption> keys;
  for (const OptionField& field : option_fields()) {
    std::string fallback;
    if (field.list)
      fallback = (defaults.*field.list).empty() ? "none" : "?";
    else if (field.flag)
      fallback = defaults.*field.flag ? "true" : "false";
    else if (field.opacity)
      fallback = std::to_string(defaults.*field.opacity).substr(0, 4);
    else if (field.color)
      fallback = color_text(defaults.*field.color);
    keys.push_back({field.key, fallback});
  }
  return keys;
}

bool parseCoords(const char* text, double& x, double& y, double& w, double& h) {
  if (!text)
    return false;
  std::string_view rest = text;
  std::array<double, 4> numbers{};
  for (double& number : numbers) {
    const std::optional<double> read = read_number(rest);
    // Numbers are separated by white space alone: in "10,20,310,60" the second read meets a comma
    // and fails. Text after the fourth number is ignored.
    if (!read || !std::isfinite(*read))
      return false;
    number = *read;
  }
  // The outputs are written only once all four numbers are read, but before the size is checked,
  // so a false result can still have changed them.
  x = numbers[0];
  y = numbers[1];
  // The last two numbers are the opposite corner, not a size: "10 20 310 60" gives w = 300 and h =
  // 40. A corner left of or above the first is refused; a size of 0 passes.
  w = numbers[2] - numbers[0];
  h = numbers[3] - numbers[1];
  return w >= 0 && h >= 0;
}

DropZoneOptions parseOptions(const char* text) {
  DropZoneOptions options;
  if (!text || !*text)
    return options;
  // The last argument turns exceptions off: malformed text comes back as a discarded value, and
  // the defaults are returned.
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    return options;
  try {
    apply_keys(value, options);
  } catch (const UnreadableOption&) {
    // The keys read so far stay applied.
  }
  return options;
}

std::vector<std::string> getStringList(const json& value) {
  std::vector<std::string> list;
  if (value.is_array()) {
    // Array elements are taken as they are, neither trimmed nor split at commas; those that are
    // not strings are skipped.
    for (const json& element : value)
      if (element.is_string())
        list.push_back(element.get<std::string>());
    return list;
  }
  if (!value.is_string())
    return list;
  std::string_view text = value.get_ref<const std::string&>();
  // Each round skips separators, then cuts one piece at the next comma: " a, b ,,c" gives "a", "b"
  // and "c". Blanks within a piece stay.
  while (true) {
    const auto start = text.find_first_not_of(kPieceSkip);
    if (start == std::string_view::npos)
      break;
    text.remove_prefix(start);
    const auto comma = text.find(',');
    const std::string_view piece = trim(text.substr(0, comma), kPieceTrim);
    if (!piece.empty())
      list.emplace_back(piece);
    if (comma == std::string_view::npos)
      break;
    // The comma itself stays at the front; the skip at the top of the loop removes it, so the text
    // shrinks on every round and the loop ends.
    text.remove_prefix(comma);
  }
  return list;
}

bool asBoolFlexible(const json& value, bool default_value) {
  if (value.is_boolean())
    return value.get<bool>();
  // Any number other than 0 is true, including 0.5 and -1.
  if (value.is_number())
    return value.get<double>() != 0.0;
  if (!value.is_string())
    return default_value;
  // Trimmed and lowered first, so " YES " matches "yes". An unknown word such as "maybe" yields
  // the default; apply_keys passes the current value for it, so the option stays as it was.
  const std::string word = ascii_lower(std::string(trim(value.get_ref<const std::string&>(), kWhiteSpace)));
  for (const FlexibleWord& flexible : kFlexibleWords)
    if (word == flexible.word)
      return flexible.value;
  return default_value;
}

std::ostream& operator<<(std::ostream& out, const DropZoneOptions& options) {
  // The labels differ from the option keys in places, such as allowDirs for allowDirectories, and
  // highlightColor is not written. The flags print as words because of boolalpha, which is
  // switched off again at the end.
  out << std::boolalpha << "opt{highlight=" << options.highlight << ", border=" << options.border
      << ", copyOnDrop=" << options.copyOnDrop << ", allowDirs=" << options.allowDirectories
      << ", opacity=" << options.opacity << ", dragOpacity=" << options.dragOpacity << ", extensions=[";
  write_list(out, options.extensions);
  out << "], acceptUTIs=[";
  write_list(out, options.acceptUTIs);
  out << "], debug=" << options.debug << "}" << std::noboolalpha;
  return out;
}
