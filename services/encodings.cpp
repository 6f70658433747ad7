// Base64 and base32 encoders and decoders (see encodings.h).
#include "services/encodings.h"

#include "core/text_limit.h"
#include "packages/base64.h"

namespace zyl {
namespace {

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// The strict decoders: trailing white space does not hide the closing "=" (or "QQ==\n"
// would decode "==" as zero bits), and an "=" left inside counts as six zero bits.
constexpr Base64DecodeRules kStrictRules{.drop_padding = true,
                                         .padding_before_trailing_space = true,
                                         .inner_padding_as_zero_bits = true};
// The tolerant decoder has already cut every "=" from the end of its text.
constexpr Base64DecodeRules kTolerantRules{.drop_padding = false,
                                           .padding_before_trailing_space = false,
                                           .inner_padding_as_zero_bits = true};

// Encoded characters of `length` bytes, a line feed after every `width` characters
// when more follow (width 0: one line), then the padding.
std::string encode(const unsigned char* bytes, std::size_t length, std::size_t width) {
  std::string out;
  // The `true` asks for padding, so each encoder here starts from padded text; the forms without
  // padding lose it later, in base64_to_base64url.
  base64_encode_append(bytes, length, width, true, out);
  return out;
}

const unsigned char* asBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Decodes `text` by `rules` into `out` (a byte container); throws Base64DecodeError for
// a character outside the alphabet.
template <class Out>
void decodeInto(std::string_view text, const Base64DecodeRules& rules, Out& out) {
  // The buffer gets its upper-bound size first because the decoder writes straight into it; the
  // second resize cuts it to the bytes really produced.
  out.resize(base64_decoded_capacity(text.size()));
  const Base64Decoded decoded = base64_decode_to(text, rules, reinterpret_cast<char*>(out.data()));
  // `bad_at` is an index into `text`, with npos meaning that no character was refused. On a throw
  // `out` still has its full capacity size, so callers must discard it.
  if (decoded.bad_at != std::string_view::npos) throw Base64DecodeError(text[decoded.bad_at]);
  out.resize(decoded.size);
}

std::string hex(std::string_view bytes, const char* digits) {
  std::string out;
  // Doubling in 64 bits keeps the size from wrapping where std::size_t is narrower, and the check
  // runs before any memory is reserved.
  zyl::check_text_size(uint64_t{bytes.size()} * 2);
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would give a negative index into `digits`. Byte
  // 0xAF gives indexes 10 and 15.
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace

// The offending byte is reported as a number from 0 to 255, so a control or non-ASCII byte cannot
// garble the message.
Base64DecodeError::Base64DecodeError(char bad)
    : std::invalid_argument("Invalid base64 character: byte " +
                            std::to_string(static_cast<unsigned char>(bad))) {}

std::string base64_encode(std::string_view text) { return encode(asBytes(text), text.size(), 72); }

std::string base64_encode_newlines(std::string_view text) { return base64_encode(text); }

std::string base64_encode_NoNewlines(std::string_view text) { return encode(asBytes(text), text.size(), 0); }

std::string base64_encode_NoNewlines(const std::vector<unsigned char>& bytes) {
  return encode(bytes.data(), bytes.size(), 0);
}

std::string base64_encode_len(const unsigned char* bytes, std::size_t length, bool no_newlines) {
  if (no_newlines) return encode(bytes, length, 0);
  // Without this return, empty input would come out as a lone line feed.
  if (length == 0) return {};
  // The encoder puts no line feed after the last line, even a full one, so the one added below is
  // never doubled: 48 bytes give 64 characters and one line feed.
  std::string out = encode(bytes, length, 64);
  out += '\n';
  return out;
}

std::string Base64_Encode(const std::vector<unsigned char>& bytes, bool url) {
  std::string out = encode(bytes.data(), bytes.size(), 72);
  if (url) {
    for (char& c : out) {
      if (c == '+') c = '-';
      else if (c == '/') c = '_';
    }
  }
  return out;
}

std::string Base64_Encode(const std::vector<char>& bytes, bool url) {
  return Base64_Encode(std::vector<unsigned char>(bytes.begin(), bytes.end()), url);
}

std::string base64_to_base64url(std::string_view text) {
  const std::size_t pad = text.find('=');
  // Without "=" `pad` is npos and the whole text is taken. Padding stands at the end of encoded
  // text, so the cut loses no data: "QQ==" becomes "QQ".
  std::string out(text.substr(0, pad));
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::string Base64_runtime_encode(std::string_view text, int option) {
  switch (option) {
    case 0: return base64_encode(text);
    case 1: return base64_encode_NoNewlines(text);
    case 2: return base64_to_base64url(base64_encode(text));
    case 3: return base64_to_base64url(base64_encode_NoNewlines(text));
    default: throw std::runtime_error("Invalid option in 'Base64_Encode' function");
  }
}

std::string base64_decode1(std::string_view text) {
  std::string out;
  decodeInto(text, kStrictRules, out);
  return out;
}

std::string base64_decode2(std::string_view text) { return base64_decode1(text); }

// This overload trims and rewrites the caller's string in place.
std::vector<unsigned char> Base64_Decode(std::string&& text, std::int16_t* error_number) {
  constexpr std::string_view kTrimmed = " \t\f\v\n\r";
  const std::size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string::npos) return {};
  // White space must go before the "=" signs: in "QQ==\n" the line feed would otherwise hide them
  // from the next step.
  text = text.substr(first, text.find_last_not_of(kTrimmed) - first + 1);
  const std::size_t last = text.find_last_not_of('=');
  text.resize(last == std::string::npos ? 0 : last + 1);
  // Commas are translated after the cut, so a trailing "," is not stripped as padding but reaches
  // the decoder as "=", six zero bits.
  for (char& c : text) {
    if (c == ',') c = '=';
    else if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  std::vector<unsigned char> out;
  try {
    decodeInto(text, kTolerantRules, out);
  } catch (const Base64DecodeError&) {
    if (error_number) *error_number = Base64DecodeError::error_number();
    return {};
  }
  return out;
}

std::vector<unsigned char> Base64_Decode(const std::string& text, std::int16_t* error_number) {
  // The temporary copy selects the rvalue overload; passing `text` itself would call this function
  // again without end.
  return Base64_Decode(std::string(text), error_number);
}

std::string base32_encode(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  zyl::check_text_size((uint64_t{text.size()} + 4) / 5 * 8);
  out.reserve((text.size() + 4) / 5 * 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const unsigned char byte : text) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // Fewer than 5 bits wait between bytes, so at most 12 are pending and older bits shifted out
    // of `buffer` are already written.
    while (bits >= 5) {
      bits -= 5;
      out += base32_chars[(buffer >> bits) & 31];
    }
  }
  // The last bits are filled with zeros on the right: "f" (0x66) gives 12, "M", then the remaining
  // 110 becomes 11000, 24, "Y", and padding makes "MY======".
  if (bits > 0) out += base32_chars[(buffer << (5 - bits)) & 31];
  while (out.size() % 8 != 0) out += '=';
  return out;
}

std::string base32_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') continue;
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= '2' && c <= '7') value = c - '2' + 26;
    else break;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    // "MY" gives 12 * 32 + 24 = 408 with 10 bits pending; 408 >> 2 is 102, "f", and the 2 bits
    // left over are never written.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string hex_lower(std::string_view bytes) { return hex(bytes, kHexLower); }
std::string hex_upper(std::string_view bytes) { return hex(bytes, kHexUpper); }

}  // namespace zyl
