// Base64 core: the standard alphabet, group encoding with optional line breaks and
// padding, and the strict decoding loop. The package text and the integration services'
// base64 family are both built on it.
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

// Appends the standard base64 of `length` bytes to `out`: an LF after every line_length
// characters when more follow (line_length 0: one line); with `padded`, then the
// (3 - length mod 3) mod 3 closing "=" (never followed by a line break).
void base64_encode_append(const unsigned char* bytes, std::size_t length, std::size_t line_length,
                          bool padded, std::string& out);

// Where the strict decoders of the package text and of the services differ.
struct Base64DecodeRules {
  // Drop at most two closing "=" before decoding.
  bool drop_padding = true;
  // Skip trailing white space before looking for the closing "=" (so "QQ==\n" reads as
  // padded); otherwise only "=" at the very end are padding.
  bool padding_before_trailing_space = false;
  // An "=" left inside counts as six zero bits; otherwise it is outside the alphabet.
  bool inner_padding_as_zero_bits = false;
};

// Outcome of base64_decode_to: bytes written, and the offset in the text of the first
// character outside the alphabet (npos when there is none; decoding stops there).
struct Base64Decoded {
  std::size_t size = 0;
  std::size_t bad_at = std::string_view::npos;
};

// Room base64_decode_to needs for a text of `characters` characters.
constexpr std::size_t base64_decoded_capacity(std::size_t characters) { return characters / 4 * 3 + 3; }

// The strict decoding loop: white space anywhere is skipped, every six bits of the
// alphabet (and of "=" as the rules allow) add up to bytes, bits left at the end are
// dropped. `out` holds base64_decoded_capacity(text.size()) bytes.
Base64Decoded base64_decode_to(std::string_view text, const Base64DecodeRules& rules, char* out);
