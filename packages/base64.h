// Base64 text of package bodies, and the decoder shared with the virtual machine.
//
// The package writer encodes with the standard alphabet, leaves out the closing "="
// characters and breaks the text into lines of 72 characters. `base64_decode` accepts
// that form and the padded form: it drops up to two trailing "=", skips white space
// anywhere and fails on any other character outside the alphabet.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// Thrown by `base64_decode` for a character outside the alphabet and white space.
class Base64DecodeError : public std::runtime_error {
 public:
  Base64DecodeError() : std::runtime_error("attempt to decode a value not in base64 char set") {}
};

// Characters per line of the package text's base64 block.
inline constexpr std::size_t kBase64LineLength = 72;

// Decodes base64 text to bytes: floor(6 * characters / 8) bytes, the last partial group
// filled with zero bits. Throws Base64DecodeError.
std::string base64_decode(std::string_view text);

// True when every character is of the alphabet, white space or "=".
bool is_base64_text(std::string_view text);

// Encodes bytes with the standard alphabet and no "=" padding; with line_length > 0 an
// LF follows every line_length characters except after the last character.
std::string base64_encode_unpadded(std::string_view bytes, std::size_t line_length = 0);
