// libFuzzer entry for one-time-password secrets: the first byte chooses the counter,
// the rest is the secret text, read by the secret decoder and turned into codes. Errors
// the script would see (std::exception) are answers, not findings; a crash, a sanitizer
// report, a hang or runaway memory is a finding, and so is a code that is not six
// digits, a secret that gives other codes in lower case or in groups of four, or
// base32 that does not decode to the bytes it encodes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "services/encodings.h"
#include "services/otp.h"

namespace {

bool six_digits(const std::string& code) {
  if (code.size() != 6) return false;
  for (const char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// The secret as a person may copy it: lower case, a blank after every four characters.
std::string as_copied(const std::string& secret) {
  std::string copied;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    if (i > 0 && i % 4 == 0) copied += ' ';
    copied += static_cast<char>(std::tolower(static_cast<unsigned char>(secret[i])));
  }
  return copied;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint64_t counter = data[0];  // 0: the clock
  const std::string secret(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The encoder and decoder agree on any bytes.
  const std::string encoded = zyl::base32_encode(secret);
  if (zyl::base32_decode(encoded) != secret) __builtin_trap();

  // The secret as text: a code, or a refusal.
  try {
    const std::string code = zyl::GenerateOTPCode(secret, 0, counter);
    if (!six_digits(code)) __builtin_trap();
    if (counter != 0 && zyl::GenerateOTPCode(as_copied(secret), 0, counter) != code) __builtin_trap();
    zyl::VerifyOTPCode(secret, code, static_cast<std::int32_t>(counter % 4));
  } catch (const std::exception&) {
  }

  // The bytes as a key: accepted up to the longest key, the same codes however copied.
  try {
    const std::string code = zyl::GenerateOTPCode(encoded, -1, counter + 1);
    if (secret.empty() || secret.size() > zyl::kMaxOTPKeyBytes || !six_digits(code)) __builtin_trap();
    if (zyl::GenerateOTPCode(as_copied(encoded), -2, counter + 2) != code) __builtin_trap();
  } catch (const std::exception&) {
    if (!secret.empty() && secret.size() <= zyl::kMaxOTPKeyBytes) __builtin_trap();
  }
  return 0;
}
