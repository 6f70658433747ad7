// The zero-byte check of texts handed to the system (see zero_bytes.h).
#include "core/zero_bytes.h"

#include <cstddef>
#include <stdexcept>

namespace zyl {

namespace {

// The longest part of a text a zero-byte message quotes.
constexpr std::size_t kQuotedBytes = 200;

bool utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string show_zero_bytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

void check_no_zero_byte(std::string_view text, std::string_view what, bool quoted) {
  if (text.find('\0') == std::string_view::npos) return;
  std::string message(what);
  message += " holds a zero byte";
  if (quoted) {
    std::size_t cut = text.size();
    if (cut > kQuotedBytes) {
      cut = kQuotedBytes;
      while (cut > 0 && utf8_continuation(text[cut])) --cut;
    }
    message += ": ";
    message += show_zero_bytes(text.substr(0, cut));
    if (cut < text.size()) message += "...";
  }
  throw std::invalid_argument(message);
}

}  // namespace zyl
