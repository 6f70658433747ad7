// The plug-in's string table.
#include "plugin/bundle_strings.h"

#include "fmx/extern_call.h"
#include "plugin_base/plugin_state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace {

// Parses the embedded string resource once into a map from number to UTF-16 text and answers
// lookups by copying into caller buffers. The parser walks the text with one shared position that
// each helper advances, and resumes after the next semicolon whether or not an entry was good. The
// reading functions all end in the same bounded lookup, which copies a text whole or not at all.
constexpr std::string_view kKeyPrefix = "String";
constexpr long kGetStringBufferUnits = 1024;

// Reads a quoted text at `pos` (just after its opening quote); false when unterminated.
bool read_quoted(std::string_view text, std::size_t& pos, std::string& out) {
  static constexpr std::array<std::pair<char, char>, 4> kEscapes = {{{'"', '"'}, {'\\', '\\'}, {'n', '\n'}, {'t', '\t'}}};
  out.clear();
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"')
      return true;
    if (c == '\\' && pos < text.size()) {
      const char next = text[pos++];
      const auto* escape = std::find_if(kEscapes.begin(), kEscapes.end(), [&](const auto& e) { return e.first == next; });
      // An escape outside the table yields the character itself, so \q gives q.
      out += escape != kEscapes.end() ? escape->second : next;
      continue;
    }
    out += c;
  }
  return false;
}

void skip_blanks_and_comments(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[pos]))) {
      ++pos;
    } else if (text.substr(pos, 2) == "/*") {
      const std::size_t end = text.find("*/", pos + 2);
      // An unterminated block comment swallows the rest of the text, which ends the parse.
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else if (text.substr(pos, 2) == "//") {
      const std::size_t end = text.find('\n', pos);
      pos = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      return;
    }
  }
}

// The number of a key "StringN"; false for any other key.
bool key_number(const std::string& key, unsigned long& number) {
  // Requires at least one character after the prefix; a bare "String" would otherwise pass the
  // digit test, which is true for an empty text.
  if (key.size() <= kKeyPrefix.size() || key.compare(0, kKeyPrefix.size(), kKeyPrefix) != 0)
    return false;
  const std::string digits = key.substr(kKeyPrefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  number = std::strtoul(digits.c_str(), nullptr, 10);
  return true;
}

} // namespace

BundleStrings parse_bundle_strings(std::string_view resource) {
  BundleStrings table;
  std::size_t pos = 0;
  std::string key;
  std::string value;
  for (;;) {
    skip_blanks_and_comments(resource, pos);
    if (pos >= resource.size())
      break;
    // The steps run left to right and stop at the first failure, leaving `pos` where it got to.
    // Each bounds test stands before the character it protects.
    const bool entry = resource[pos] == '"' && read_quoted(resource, ++pos, key) &&
                       (skip_blanks_and_comments(resource, pos), pos < resource.size() && resource[pos] == '=') &&
                       (++pos, skip_blanks_and_comments(resource, pos), pos < resource.size() && resource[pos] == '"') &&
                       read_quoted(resource, ++pos, value);
    unsigned long number = 0;
    // Leading zeros don't matter, and a later entry with the same number replaces the earlier one:
    // "String007" overwrites "String7".
    if (entry && key_number(key, number))
      table[number] = fmx::utf8_to_utf16(value);
    // Searching from `pos`, past the closing quote of a good entry, keeps a semicolon inside its
    // value from ending it early.
    const std::size_t end = resource.find(';', pos);
    pos = end == std::string_view::npos ? resource.size() : end + 1;
  }
  return table;
}

const BundleStrings& embedded_bundle_strings() {
  static const BundleStrings table = parse_bundle_strings(kEmbeddedBundleStrings); // parsed once; never changes
  return table;
}

long load_bundle_string(const BundleStrings& table, unsigned long id, char16_t* buffer, long count) {
  if (!buffer || count < 2)
    return 0;
  const auto found = table.find(id);
  // With a count of 1024 the longest text copied has 1022 units; one of 1023 is refused, not cut.
  if (found == table.end() || static_cast<long>(found->second.size()) >= count - 1)
    return 0;
  std::copy(found->second.begin(), found->second.end(), buffer);
  buffer[found->second.size()] = u'\0';
  return static_cast<long>(found->second.size());
}

const char* GetPluginBundle() { return gFMX_ExternCallPtr ? gFMX_ExternCallPtr->bundle : nullptr; }

void ReadString(char16_t* buffer, unsigned size, unsigned id) {
  if (!buffer || size == 0)
    return;
  // The lookup leaves the buffer untouched on failure, so clearing it first makes a missing or
  // oversized string read as empty.
  buffer[0] = u'\0';
  load_bundle_string(embedded_bundle_strings(), id, buffer, static_cast<long>(size));
}

long Sub_OSXLoadString(unsigned long id, char16_t* buffer, long count) {
  return load_bundle_string(embedded_bundle_strings(), id, buffer, count);
}

void Do_GetString(unsigned long id, fmx::Text& text, bool cut) {
  // Zero-filled, so a failed lookup assigns an empty text and the returned length can be ignored.
  std::array<char16_t, kGetStringBufferUnits> buffer{};
  Sub_OSXLoadString(id, buffer.data(), kGetStringBufferUnits);
  text.assign_utf16(std::u16string_view(buffer.data()));
  if (!cut)
    return;
  const std::uint32_t bracket = text.find(u"(");
  // Reduces a prototype such as "Sum(a; b)" to "Sum"; a text without a bracket stays whole.
  if (bracket != fmx::Text::kNotFound)
    text.delete_text(bracket);
}
