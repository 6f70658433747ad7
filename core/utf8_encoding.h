// Writing a code point as UTF-8, shared by the text built-ins and the XML readers.
#pragma once

#include <cstdint>
#include <string>

namespace zyl {

// Appends the UTF-8 form of `code`: one byte below 0x80, two below 0x800, three below
// 0x10000, four below 0x200000. Larger codes, which four bytes cannot hold, append
// nothing. Surrogates and codes above 0x10FFFF are not refused: a caller that needs
// valid Unicode checks first.
inline void append_utf8(std::string& out, uint64_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x200000) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace zyl
