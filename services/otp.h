// One-time passwords: base32 secrets and RFC 6238 time-based codes (HMAC-SHA-1, a
// 30-second step from the Unix epoch, six digits), plus a SHA-1 hex helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zyl {

// `length` random bytes from OpenSSL's cryptographic generator as base32 text (20
// bytes give 32 characters and no padding). A length of 0 or less raises
// std::invalid_argument "length must be > 0"; a generator failure std::runtime_error.
std::string GenerateOTPsecret(int length);

// The widest verification window, in steps on either side of now.
inline constexpr std::int32_t kMaxOTPWindow = 1000;

// The longest key a secret may hold, in bytes: the block of HMAC-SHA-1. HMAC first
// hashes a longer key to 20 bytes, so more key bytes add no strength (RFC 6238's
// longest test key, for HMAC-SHA-512, is 64 bytes too); a bound keeps the cost of a
// code and of a verification window independent of what a script passes as secret.
inline constexpr std::size_t kMaxOTPKeyBytes = 64;

// The six-digit code of the base32 `secret` for the moving factor `counter` (0: the
// current time in whole 30-second steps) plus `step_offset`. Blanks in the secret are
// skipped and lower-case letters read as upper case; missing "=" padding is supplied.
// Any other character outside the alphabet, padding no Base32 text can have, a secret
// without key bytes or one of more than kMaxOTPKeyBytes key bytes (103 characters)
// raises std::invalid_argument "Invalid OTP secret: " and what is wrong.
std::string GenerateOTPCode(std::string_view secret, std::int32_t step_offset, std::uint64_t counter);

// True when `code` equals the code of `secret` at the current time for some step
// offset from -window to +window; a negative window matches nothing. The secret is
// checked as for GenerateOTPCode; a window above kMaxOTPWindow raises
// std::invalid_argument "OTP window too large: " + window + " (at most 1000 steps)".
bool VerifyOTPCode(std::string_view secret, std::string_view code, std::int32_t window);

// SHA-1 of the text as 40 lower-case hexadecimal digits.
std::string sha1(std::string_view text);

}  // namespace zyl
