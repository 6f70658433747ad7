// Host text objects.
#include "fmx/text.h"

#include <utf8cpp/utf8.h>

#include <algorithm>
#include <cstring>

namespace fmx {

// Converts text between UTF-8 bytes and UTF-16 units, and edits or reads ranges of it. Text stores
// only UTF-16, so byte input passes through utf8_to_utf16 and byte output through utf16_to_utf8.
// Members that stand for host work run host_call before they touch units_ or a buffer, so a
// planned fault leaves both unchanged. Positions and lengths count UTF-16 units, not bytes or
// characters.
bool QuadChar::from_text(std::string_view text, QuadChar& out) {
  if (text.size() != 4) {
    out = QuadChar();
    return false;
  }
  out = QuadChar(text[0], text[1], text[2], text[3]);
  return true;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  // The unchecked converter does no validation, so it may only see input that passed this test or
  // was repaired below.
  if (utf8::is_valid(bytes.begin(), bytes.end())) {
    utf8::unchecked::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(units));
    return units;
  }
  std::string repaired;
  utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(repaired));
  utf8::unchecked::utf8to16(repaired.begin(), repaired.end(), std::back_inserter(units));
  return units;
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      // Steps over the low half, which would otherwise come out again as U+FFFD.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8::unchecked::append(cp, std::back_inserter(bytes));
  }
  return bytes;
}

void Text::assign(const char* bytes, Encoding encoding) {
  // strlen must not see null; a null pointer ends up as an empty text.
  assign_with_length(bytes, bytes ? std::strlen(bytes) : 0, encoding);
}

void Text::assign_with_length(const char* bytes, std::size_t length, Encoding) {
  host_call(HostCall::kTextWrite);
  units_ = bytes ? utf8_to_utf16(std::string_view(bytes, length)) : std::u16string();
}

void Text::assign_utf16(std::u16string_view units) {
  host_call(HostCall::kTextWrite);
  units_.assign(units.begin(), units.end());
}

void Text::set_text(const Text& other) {
  host_call(HostCall::kTextWrite);
  units_ = other.units_;
}

Text Text::host_made(std::string_view utf8) {
  Text text;
  text.units_ = utf8_to_utf16(utf8);
  return text;
}

std::uint32_t Text::size() const { return static_cast<std::uint32_t>(units_.size()); }

std::size_t Text::get_bytes(char* buffer, std::size_t buffer_size, std::uint32_t position, std::uint32_t length,
                            Encoding) const {
  host_call(HostCall::kTextRead);
  // Also keeps the subtraction below from wrapping around.
  if (!buffer || position >= units_.size())
    return 0;
  const std::size_t count = std::min<std::size_t>(length, units_.size() - position);
  // Only the selected units are converted, so a range that cuts a surrogate pair yields U+FFFD for
  // the half.
  const std::string bytes = utf16_to_utf8(std::u16string_view(units_).substr(position, count));
  const std::size_t copied = std::min(bytes.size(), buffer_size);
  std::memcpy(buffer, bytes.data(), copied);
  return copied;
}

void Text::get_unicode(char16_t* buffer, std::uint32_t position, std::uint32_t length,
                       std::size_t buffer_size) const {
  host_call(HostCall::kTextRead);
  if (!buffer || position >= units_.size())
    return;
  // The smallest limit wins: 5 units, position 3, length 10 and room for 8 copy 2 units.
  const std::size_t count = std::min({static_cast<std::size_t>(length), units_.size() - position, buffer_size});
  std::copy_n(units_.begin() + position, count, buffer);
}

std::uint32_t Text::find(std::u16string_view what, std::uint32_t position) const {
  host_call(HostCall::kTextRead);
  const std::size_t at = units_.find(what, position);
  // A start beyond the end also gives npos, hence kNotFound.
  return at == std::u16string::npos ? kNotFound : static_cast<std::uint32_t>(at);
}

void Text::delete_text(std::uint32_t position, std::uint32_t length) {
  host_call(HostCall::kTextWrite);
  if (position >= units_.size())
    return;
  // The default length kNotFound is clamped here, so it removes everything from position on: 10
  // units, position 4, removes 6.
  units_.erase(position, std::min<std::size_t>(length, units_.size() - position));
}

std::string Text::utf8() const { return utf16_to_utf8(units_); }

} // namespace fmx
