// Base64 encoding and decoding of package bodies, and the core the services build on.
#include "packages/base64.h"

#include "core/text_limit.h"

#include <array>
#include <cstdint>

namespace {

// Turns bytes into base64 text and back, with one alphabet string serving both directions:
// encoding indexes it by six-bit value, and decoding uses a 256-entry table built from it at
// compile time. Decoding first trims closing padding as the rules ask, then gathers six bits per
// character and emits a byte whenever eight are ready. The core loop reports a bad character by
// its offset, and the string wrapper turns that into an exception.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kWhiteSpace = -2;
constexpr std::int8_t kPadding = -3;

// Value of each byte: 0..63 for the alphabet, kWhiteSpace for skipped characters,
// kPadding for "=".
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = kWhiteSpace;
  table['='] = kPadding;
  return table;
}
constexpr std::array<std::int8_t, 256> kDecodeTable = make_decode_table();

// The cast keeps the index within 0..255 where char is signed; a byte such as 0xE9 would otherwise
// give a negative index.
std::int8_t value_of(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

// The text without its closing "=" (at most two), found as the rules say.
std::string_view without_padding(std::string_view text, const Base64DecodeRules& rules) {
  if (!rules.drop_padding) return text;
  if (rules.padding_before_trailing_space)
    while (!text.empty() && value_of(text.back()) == kWhiteSpace) text.remove_suffix(1);
  // With the default rules "QQ==\n" keeps its padding, because the last character is the line
  // feed, and decoding then stops at the first "=".
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.remove_suffix(1);
  return text;
}

}  // namespace

Base64Decoded base64_decode_to(std::string_view text, const Base64DecodeRules& rules, char* out) {
  text = without_padding(text, rules);
  Base64Decoded result;
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::int8_t value = value_of(text[at]);
    if (value == kWhiteSpace) continue;
    if (value == kPadding && rules.inner_padding_as_zero_bits) value = 0;
    if (value < 0) {
      result.bad_at = at;
      return result;
    }
    // Bits already emitted stay in the upper part and are shifted out harmlessly; only the low
    // bit_count bits still matter, at most 6 between characters.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out[result.size++] = static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  return result;
}

std::string base64_decode(std::string_view text) {
  std::string bytes(base64_decoded_capacity(text.size()), '\0');
  const Base64Decoded decoded = base64_decode_to(text, Base64DecodeRules{}, bytes.data());
  if (decoded.bad_at != std::string_view::npos) throw Base64DecodeError();
  bytes.resize(decoded.size);
  return bytes;
}

bool is_base64_text(std::string_view text) {
  // True does not promise that base64_decode succeeds: "Q=Q=" passes here but throws there because
  // of its inner "=".
  for (char c : text)
    if (value_of(c) == kInvalid) return false;
  return true;
}

void base64_encode_append(const unsigned char* bytes, std::size_t length, std::size_t line_length,
                          bool padded, std::string& out) {
  // Rounds up to whole characters: 4 bytes are 32 bits, so 6 characters, and with padding 2 more;
  // at line_length 4 there is (6 - 1) / 4 = 1 break.
  const std::size_t characters = (length * 8 + 5) / 6;
  const std::size_t breaks = line_length && characters ? (characters - 1) / line_length : 0;
  const std::size_t padding = padded && length % 3 ? 3 - length % 3 : 0;
  zyl::check_text_size(uint64_t{out.size()} + characters + breaks + padding);
  out.reserve(out.size() + characters + (line_length ? characters / line_length : 0) + 2);
  std::size_t written = 0;
  auto put = [&](std::uint32_t value) {
    // Breaking before the next character, not after the last, leaves no trailing line feed.
    if (line_length && written > 0 && written % line_length == 0) out.push_back('\n');
    out.push_back(kAlphabet[value & 0x3F]);
    ++written;
  };
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    put(group >> 18);
    put(group >> 12);
    put(group >> 6);
    put(group);
  }
  const std::size_t rest = length - i;
  if (rest == 0) return;
  // Missing bytes count as zero bits: the single byte 0x41 gives 16 and 16, "QQ".
  std::uint32_t group = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
  put(group >> 18);
  put(group >> 12);
  if (rest == 2) put(group >> 6);
  if (padded) out.append(3 - rest, '=');
}

std::string base64_encode_unpadded(std::string_view bytes, std::size_t line_length) {
  std::string text;
  base64_encode_append(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), line_length, false,
                       text);
  return text;
}
