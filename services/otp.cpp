// One-time-password secrets and codes (see otp.h).
#include "services/otp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "services/encodings.h"

namespace zyl {
namespace {

constexpr std::int64_t kStepMicroseconds = 30'000'000;

// Whole 30-second steps since 1970 by the system clock.
std::uint64_t currentStep() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  return static_cast<std::uint64_t>(micros / kStepMicroseconds);
}

}  // namespace

std::string GenerateOTPsecret(int length) {
  if (length <= 0) throw std::invalid_argument("length must be > 0");
  // Secrets come from the cryptographic generator: a seeded general-purpose engine
  // would make them guessable.
  std::vector<unsigned char> random(static_cast<std::size_t>(length));
  if (RAND_bytes(random.data(), length) != 1) throw std::runtime_error("Failed to generate random data for OTP secret");
  return base32_encode(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
}

namespace {

// What a Base32 group of 8 characters may end with: the number of data characters
// in the last group is 2, 4, 5 or 7 (1, 2, 3 or 4 bytes), or the group is full.
bool is_whole_group_end(std::size_t data_in_last_group) {
  return data_in_last_group == 2 || data_in_last_group == 4 || data_in_last_group == 5 ||
         data_in_last_group == 7 || data_in_last_group == 8;
}

// A secret's offending byte for a message: the character itself when printable ASCII,
// else its byte value (a UTF-8 letter is reported by its first byte).
std::string shown_character(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0x0F];
}

// The key bytes of a Base32 secret, read as one-time-password tools read secrets shown
// to people: blanks (groups of four) are skipped and lower-case letters count as upper
// case. Any other character outside the alphabet, or "=" padding that no Base32 text
// can have, is refused, so a mistyped secret never silently gives the codes of a
// shorter key; so is a secret without key bytes, since every such secret would give
// the same codes. Missing padding is supplied: "GE" reads as "GE======".
// A secret longer than kMaxOTPKeyBytes is refused as soon as its letters pass that
// length, before anything is decoded.
std::string otp_key(std::string_view secret) {
  // Base32 characters that decode to at most kMaxOTPKeyBytes bytes (103 for 64).
  constexpr std::size_t kMaxCharacters = (kMaxOTPKeyBytes * 8 + 4) / 5;
  std::string text;
  text.reserve(std::min(secret.size(), kMaxCharacters + 8));
  std::size_t characters = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(secret[i]);
    if (c == ' ') continue;
    if (c != '=' && ++characters > kMaxCharacters)
      throw std::invalid_argument("Invalid OTP secret: longer than " + std::to_string(kMaxOTPKeyBytes) +
                                  " key bytes (" + std::to_string(kMaxCharacters) +
                                  " Base32 characters); HMAC-SHA-1 hashes a longer key down to 20 bytes, "
                                  "so no key needs more");
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    if (upper != '=' && base32_chars.find(upper) == std::string_view::npos)
      throw std::invalid_argument("Invalid OTP secret: " + shown_character(c) + " at position " +
                                  std::to_string(i + 1) + " is not a Base32 character");
    text += upper;
  }
  // Padding: "=" only at the end, filling the last group of 8 after 2, 4, 5 or 7
  // characters; the group is completed with "=" when the secret stops short of it.
  const std::size_t data = std::min(text.find('='), text.size());
  const std::size_t groups_end = (text.size() + 7) / 8 * 8;
  const bool padding_only = text.find_first_not_of('=', data) == std::string::npos;
  const std::size_t last_group_start = groups_end < 8 ? 0 : groups_end - 8;
  if (!text.empty() && (!padding_only || text.size() % 8 == 1 || text.size() % 8 == 3 || text.size() % 8 == 6 ||
                        data < last_group_start || !is_whole_group_end(data - last_group_start)))
    throw std::invalid_argument("Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text");
  std::string key = base32_decode(std::string_view(text).substr(0, data));
  if (key.empty()) throw std::invalid_argument("Invalid OTP secret: no key bytes");
  return key;
}

// The code of `key` at the moving factor `moving`.
std::string code_for_key(const std::string& key, std::uint64_t moving) {
  std::array<unsigned char, 8> message;
  for (int i = 7, shift = 0; i >= 0; --i, shift += 8) message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(moving >> shift);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int digest_length = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), digest.data(),
            &digest_length) ||
      digest_length != 20)
    throw std::runtime_error("HMAC generation failed");
  const unsigned index = digest[19] & 0x0F;
  const std::uint32_t number = (std::uint32_t{digest[index]} & 0x7F) << 24 | std::uint32_t{digest[index + 1]} << 16 |
                               std::uint32_t{digest[index + 2]} << 8 | std::uint32_t{digest[index + 3]};
  std::string code = std::to_string(number % 1'000'000);
  code.insert(0, 6 - code.size(), '0');
  return code;
}

}  // namespace

std::string GenerateOTPCode(std::string_view secret, std::int32_t step_offset, std::uint64_t counter) {
  const std::uint64_t moving =
      (counter != 0 ? counter : currentStep()) + static_cast<std::uint64_t>(static_cast<std::int64_t>(step_offset));
  return code_for_key(otp_key(secret), moving);
}

bool VerifyOTPCode(std::string_view secret, std::string_view code, std::int32_t window) {
  const std::string key = otp_key(secret);
  if (window > kMaxOTPWindow)
    throw std::invalid_argument("OTP window too large: " + std::to_string(window) + " (at most " +
                                std::to_string(kMaxOTPWindow) + " steps)");
  if (window < 0) return false;
  const std::uint64_t now = currentStep();
  for (std::int64_t offset = -static_cast<std::int64_t>(window); offset <= window; ++offset) {
    // The step is fixed once, so a change of step during the loop cannot skip one.
    const std::uint64_t step = now + static_cast<std::uint64_t>(offset);
    if (step == 0) continue;  // counter 0 would mean "now"
    if (code_for_key(key, step) == code) return true;
  }
  return false;
}

std::string sha1(std::string_view text) {
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest;
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr))
    throw std::runtime_error("SHA-1 digest failed");
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

}  // namespace zyl
