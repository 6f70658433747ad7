// One-time-password secrets and codes, checked against RFC 4226 and oathtool.
#include "services/otp.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <chrono>

#include "services/encodings.h"
#include "tests/services/crypto/reference_tools.h"

namespace {

// Base32 of the RFC 4226 test key "12345678901234567890".
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Otp, Rfc4226CountersAndOffsets) {
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  for (std::uint64_t counter = 1; counter < 10; ++counter)
    EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, 0, counter), expected[counter]) << counter;
  // The offset is added to the counter.
  EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, -1, 3), expected[2]);
  EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, 5, 4), expected[9]);
}

TEST(Otp, CountersAgreeWithOathtool) {
  REQUIRE_TOOL("oathtool");
  const std::string secret = zyl::base32_encode(reference::bytes(20, 77));
  for (std::uint64_t counter : {1ull, 2ull, 1000ull, 56666666ull, 4294967296ull}) {
    const auto reference_code =
        reference::run("oathtool --hotp -b " + secret + " -c " + std::to_string(counter));
    ASSERT_TRUE(reference_code);
    EXPECT_EQ(zyl::GenerateOTPCode(secret, 0, counter), trimmed(*reference_code)) << counter;
  }
}

TEST(Otp, CounterZeroUsesTheClock) {
  REQUIRE_TOOL("oathtool");
  const std::string before = zyl::GenerateOTPCode(kRfcSecret, 0, 0);
  const auto now = reference::run(std::string("oathtool --totp -b ") + kRfcSecret);
  const auto previous = reference::run(std::string("oathtool --totp -b ") + kRfcSecret + " -N '30 seconds ago'");
  const std::string after = zyl::GenerateOTPCode(kRfcSecret, 0, 0);
  const std::string after_previous = zyl::GenerateOTPCode(kRfcSecret, -1, 0);
  ASSERT_TRUE(now && previous);
  // A step boundary may fall between the calls.
  EXPECT_TRUE(trimmed(*now) == before || trimmed(*now) == after);
  EXPECT_TRUE(trimmed(*previous) == after_previous || trimmed(*now) == after_previous);
}

TEST(Otp, VerificationWindow) {
  const std::string secret = zyl::GenerateOTPsecret(20);
  std::string code = zyl::GenerateOTPCode(secret, 0, 0);
  bool verified = zyl::VerifyOTPCode(secret, code, 0);
  if (!verified) {  // the step changed in between: try once more
    code = zyl::GenerateOTPCode(secret, 0, 0);
    verified = zyl::VerifyOTPCode(secret, code, 0);
  }
  EXPECT_TRUE(verified);
  EXPECT_FALSE(zyl::VerifyOTPCode(secret, code, -1));
  EXPECT_TRUE(zyl::VerifyOTPCode(secret, zyl::GenerateOTPCode(secret, -2, 0), 3));
  EXPECT_FALSE(zyl::VerifyOTPCode(secret, "12345", 1));
}

TEST(Otp, SecretsAreRandomBase32WithoutPadding) {
  const std::string first = zyl::GenerateOTPsecret(20);
  const std::string second = zyl::GenerateOTPsecret(20);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of(std::string(zyl::base32_chars)), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_EQ(zyl::base32_decode(first).size(), 20u);
  EXPECT_EQ(zyl::GenerateOTPsecret(1).size(), 8u);
  for (int bad : {0, -5}) {
    try {
      zyl::GenerateOTPsecret(bad);
      FAIL();
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "length must be > 0");
    }
  }
}

TEST(Otp, ForeignCharactersShortenTheKey) {
  // "1" ends the decoding: the key is what came before it.
  EXPECT_EQ(zyl::GenerateOTPCode("GEZDGNBV1GY3T", 0, 7), zyl::GenerateOTPCode("GEZDGNBV", 0, 7));
  // Lower case is foreign from the first character on: no key at all.
  EXPECT_THROW(zyl::GenerateOTPCode("lower", 0, 1), std::invalid_argument);
}

TEST(Sha1, LowerCaseHex) {
  EXPECT_EQ(zyl::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(zyl::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
