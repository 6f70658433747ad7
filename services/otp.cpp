// One-time-password secrets and codes (see otp.h).
#include "services/otp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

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

// The key bytes of a base32 secret; a secret that gives none is refused.
std::string otp_key(std::string_view secret) {
  std::string key = base32_decode(secret);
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
