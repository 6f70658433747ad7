// Base64 and base32 encoders and decoders (see encodings.h).
#include "services/encodings.h"

#include <array>

namespace zyl {
namespace {

constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Value of each byte in the standard alphabet: 0..63, kSpace for white space, kPad for
// "=", kBad for anything else.
constexpr std::int8_t kBad = -1;
constexpr std::int8_t kSpace = -2;
constexpr std::int8_t kPad = -3;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = kBad;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kBase64Chars[i])] = static_cast<std::int8_t>(i);
  for (unsigned char space : {' ', '\t', '\n', '\r', '\f', '\v'}) table[space] = kSpace;
  table['='] = kPad;
  return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

// Standard base64 of the bytes without padding or breaks, appended to `out`.
void encodeGroups(const unsigned char* bytes, std::size_t length, std::string& out) {
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kBase64Chars[(group >> 18) & 63];
    out += kBase64Chars[(group >> 12) & 63];
    out += kBase64Chars[(group >> 6) & 63];
    out += kBase64Chars[group & 63];
  }
  const std::size_t rest = length - i;
  if (rest == 0) return;
  std::uint32_t group = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
  out += kBase64Chars[(group >> 18) & 63];
  out += kBase64Chars[(group >> 12) & 63];
  if (rest == 2) out += kBase64Chars[(group >> 6) & 63];
}

std::size_t paddingFor(std::size_t length) { return (3 - length % 3) % 3; }

// Encoded characters of `length` bytes, a line feed after every `width` characters
// when more follow (width 0: one line), then the padding.
std::string encode(const unsigned char* bytes, std::size_t length, std::size_t width) {
  std::string plain;
  plain.reserve((length + 2) / 3 * 4);
  encodeGroups(bytes, length, plain);
  std::string out;
  if (width == 0 || plain.size() <= width) {
    out = std::move(plain);
  } else {
    out.reserve(plain.size() + plain.size() / width + 2);
    for (std::size_t at = 0; at < plain.size(); at += width) {
      if (at != 0) out += '\n';
      out.append(plain, at, width);
    }
  }
  out.append(paddingFor(length), '=');
  return out;
}

const unsigned char* asBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Decodes the characters of `text` (white space skipped, "=" as zero bits) into `out`;
// throws Base64DecodeError for any other character.
template <class Out>
void decodeInto(std::string_view text, Out& out) {
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kSpace) continue;
    if (value == kBad) throw Base64DecodeError(c);
    bits = (bits << 6) | static_cast<std::uint32_t>(value == kPad ? 0 : value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<typename Out::value_type>((bits >> count) & 0xFF));
    }
  }
}

// The text without trailing white space and at most two "=" before it. Trailing white
// space must not hide the padding, or "QQ==\n" would decode "==" as zero bits.
std::string_view dropTrailingPadding(std::string_view text) {
  while (!text.empty() && kDecodeTable[static_cast<unsigned char>(text.back())] == kSpace) text.remove_suffix(1);
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.remove_suffix(1);
  return text;
}

std::string hex(std::string_view bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace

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
  if (length == 0) return {};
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
  text = dropTrailingPadding(text);
  out.reserve(text.size() / 4 * 3 + 3);
  decodeInto(text, out);
  return out;
}

std::string base64_decode2(std::string_view text) { return base64_decode1(text); }

std::vector<unsigned char> Base64_Decode(std::string&& text, std::int16_t* error_number) {
  constexpr std::string_view kTrimmed = " \t\f\v\n\r";
  const std::size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(kTrimmed) - first + 1);
  const std::size_t last = text.find_last_not_of('=');
  text.resize(last == std::string::npos ? 0 : last + 1);
  for (char& c : text) {
    if (c == ',') c = '=';
    else if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3 + 3);
  try {
    decodeInto(text, out);
  } catch (const Base64DecodeError&) {
    if (error_number) *error_number = Base64DecodeError::error_number();
    return {};
  }
  return out;
}

std::vector<unsigned char> Base64_Decode(const std::string& text, std::int16_t* error_number) {
  return Base64_Decode(std::string(text), error_number);
}

std::string base32_encode(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve((text.size() + 4) / 5 * 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const unsigned char byte : text) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += base32_chars[(buffer >> bits) & 31];
    }
  }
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
