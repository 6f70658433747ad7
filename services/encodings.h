// Text encodings of the integration services: the base64 family (72-column lines, one
// line, the URL alphabet, a 64-column form with a final line feed, strict and tolerant
// decoders) and RFC 4648 base32. Texts carry arbitrary bytes; encoders read them as
// bytes and decoders return bytes.
//
// Standard base64 uses "+" and "/" with "=" padding; the URL form uses "-" and "_".
// "Padding by input length" is (3 - n mod 3) mod 3 "=" for n input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

// Raised by the strict decoders for a character outside the base64 alphabet (white
// space and "=" are accepted); error_number() is 1, the code the tolerant decoder
// reports for it.
class Base64DecodeError : public std::invalid_argument {
 public:
  explicit Base64DecodeError(char bad);
  static constexpr std::int16_t error_number() { return 1; }
};

// Standard base64 with a line feed after every 72 characters when more follow (none at
// the end), padded. base64_encode_newlines is the same encoder (the cipher functions'
// name for it).
std::string base64_encode(std::string_view text);
std::string base64_encode_newlines(std::string_view text);

// Standard base64 in one line, padded.
std::string base64_encode_NoNewlines(std::string_view text);
std::string base64_encode_NoNewlines(const std::vector<unsigned char>& bytes);

// Standard base64 as a stream filter writes it: without the flag, 64-character lines,
// each ending with a line feed (the last one too); with the flag, one line. Empty input
// gives an empty text.
std::string base64_encode_len(const unsigned char* bytes, std::size_t length, bool no_newlines);

// 72-character lines, padded; with `url` every "+" becomes "-" and every "/" becomes
// "_" (the padding is kept).
std::string Base64_Encode(const std::vector<unsigned char>& bytes, bool url);
std::string Base64_Encode(const std::vector<char>& bytes, bool url);

// "+" -> "-", "/" -> "_", and the text cut at its first "=" (line breaks are kept).
std::string base64_to_base64url(std::string_view text);

// The base64_encode built-in: option 0 72-column lines, 1 one line, 2 URL form with
// 72-column lines and no padding, 3 URL form in one line without padding. Any other
// option: std::runtime_error "Invalid option in 'Base64_Encode' function".
std::string Base64_runtime_encode(std::string_view text, int option);

// Strict standard decoding: an empty text, "=" or "==" give an empty result; at most
// two trailing "=" are dropped (trailing white space does not hide them); white space anywhere is skipped; an "=" left inside
// counts as six zero bits; left-over bits at the end are dropped. Any other character
// raises Base64DecodeError. The two names are one decoder.
std::string base64_decode1(std::string_view text);
std::string base64_decode2(std::string_view text);

// Tolerant decoding of parameter blocks: trims white space from both ends and every
// "=" from the right, reads "," as "=", "-" as "+" and "_" as "/", then decodes as
// above. On an invalid character the result is empty and *error_number (when given)
// receives the decoder's error number (1); on success it is left alone. Never throws
// for bad input; the plug-in functions store the number as their last error.
std::vector<unsigned char> Base64_Decode(std::string&& text, std::int16_t* error_number = nullptr);
std::vector<unsigned char> Base64_Decode(const std::string& text, std::int16_t* error_number = nullptr);

// The RFC 4648 base32 alphabet.
inline constexpr std::string_view base32_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// RFC 4648 base32, padded with "=" to a multiple of 8 characters; empty input gives "".
std::string base32_encode(std::string_view text);
// Base32 to bytes: "=" is skipped wherever it stands; the first character outside the
// upper-case alphabet ends the decoding (what was decoded so far is the result); bits
// left at the end are dropped. Never fails.
std::string base32_decode(std::string_view text);

// Hexadecimal of the bytes, two digits per byte.
std::string hex_lower(std::string_view bytes);
std::string hex_upper(std::string_view bytes);

}  // namespace zyl
