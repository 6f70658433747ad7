// Host text objects: fmx::Text (UTF-16 text as the host keeps it), fmx::QuadChar (a
// four-character code) and fmx::Locale.
//
// Plain value types. Every operation that the host performs passes through host_call,
// so a test can make it fail (fmx/host_link.h).
#pragma once

#include "fmx/host_call.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fmx {

// A four-character code: the plug-in id, and the stream types of container data.
class QuadChar {
 public:
  constexpr QuadChar() = default;
  constexpr QuadChar(char a, char b, char c, char d) : chars_{a, b, c, d} {}
  // From a text of exactly four bytes; false (and "    ") otherwise.
  static bool from_text(std::string_view text, QuadChar& out);

  std::string text() const { return std::string(chars_.data(), chars_.size()); }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  friend constexpr bool operator==(const QuadChar&, const QuadChar&) = default;

 private:
  std::array<char, 4> chars_{' ', ' ', ' ', ' '};
};

// Encodings a text can be read or written in.
enum class Encoding : std::uint8_t {
  kNative = 0, // the host's native encoding; UTF-8 on this platform
  kUTF8 = 1,
};

// Text as the host keeps it: a sequence of UTF-16 units.
class Text {
 public:
  Text() = default;

  // Sets the text from bytes up to the first zero byte. Invalid UTF-8 sequences become
  // U+FFFD; the host does not refuse them. For constants: text that may hold a zero
  // byte goes through assign_with_length.
  void assign(const char* bytes, Encoding encoding = Encoding::kUTF8);
  // The same for exactly `length` bytes (zero bytes included).
  void assign_with_length(const char* bytes, std::size_t length, Encoding encoding = Encoding::kUTF8);
  void assign_utf16(std::u16string_view units);
  void set_text(const Text& other);
  // A text the host makes for its own answers: not a call from the plug-in, so it never
  // fails.
  static Text host_made(std::string_view utf8);

  // Length in UTF-16 units.
  std::uint32_t size() const;
  // Copies units [position, position + length) as bytes of `encoding` into buffer
  // (capacity `buffer_size`, never overrun; no terminating zero is added) and answers
  // the number of bytes copied, so that zero bytes of the text are read like any other.
  // Three bytes a unit always suffice for UTF-8.
  std::size_t get_bytes(char* buffer, std::size_t buffer_size, std::uint32_t position, std::uint32_t length,
                 Encoding encoding = Encoding::kUTF8) const;
  // Copies units [position, position + length) into buffer (capacity `buffer_size`).
  void get_unicode(char16_t* buffer, std::uint32_t position, std::uint32_t length,
                   std::size_t buffer_size) const;
  // Position of the first `what` at or after `position`; kNotFound when absent.
  std::uint32_t find(std::u16string_view what, std::uint32_t position = 0) const;
  // Removes `length` units from `position` (clamped to the text).
  void delete_text(std::uint32_t position, std::uint32_t length = kNotFound);

  static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

  // The whole text as UTF-8; for the host's own use and for tests.
  std::string utf8() const;
  const std::u16string& units() const { return units_; }
  friend bool operator==(const Text&, const Text&) = default;

 private:
  std::u16string units_;
};

// A host locale for text results. Kind 1 is the locale of the current file.
class Locale {
 public:
  explicit Locale(int kind = kCurrent) : kind_(kind) {}
  int kind() const { return kind_; }
  static constexpr int kCurrent = 1;

 private:
  int kind_;
};

// UTF-8 to UTF-16 and back without host calls; invalid UTF-8 becomes U+FFFD, unpaired
// surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);
std::string utf16_to_utf8(std::u16string_view units);

} // namespace fmx
