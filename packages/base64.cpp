// Base64 encoding and decoding of package bodies.
#include "packages/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kWhiteSpace = -2;
constexpr std::int8_t kInvalid = -1;

// Value of each byte: 0..63 for the alphabet, kWhiteSpace for skipped characters.
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = kWhiteSpace;
  return table;
}
constexpr std::array<std::int8_t, 256> kDecodeTable = make_decode_table();

}  // namespace

std::string base64_decode(std::string_view text) {
  if (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kWhiteSpace) continue;
    if (value == kInvalid) throw Base64DecodeError();
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  return bytes;
}

bool is_base64_text(std::string_view text) {
  for (char c : text)
    if (c != '=' && kDecodeTable[static_cast<unsigned char>(c)] == kInvalid) return false;
  return true;
}

std::string base64_encode_unpadded(std::string_view bytes, std::size_t line_length) {
  std::string text;
  std::size_t characters = (bytes.size() * 8 + 5) / 6;
  text.reserve(characters + (line_length ? characters / line_length : 0));
  std::size_t written = 0;
  auto put = [&](std::uint32_t value) {
    if (line_length && written > 0 && written % line_length == 0) text.push_back('\n');
    text.push_back(kAlphabet[value & 0x3F]);
    ++written;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                          (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                          std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    put(group >> 18);
    put(group >> 12);
    put(group >> 6);
    put(group);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return text;
  std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
  if (rest == 2) group |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
  put(group >> 18);
  put(group >> 12);
  if (rest == 2) put(group >> 6);
  return text;
}
