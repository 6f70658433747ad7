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
  // The index is the counter. Entry 0 holds its place but is not compared, because a counter of 0
  // makes GenerateOTPCode use the clock; the loop therefore starts at 1.
  const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                            "254676", "287922", "162583", "399871", "520489"};
  for (std::uint64_t counter = 1; counter < 10; ++counter)
    EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, 0, counter), expected[counter]) << counter;
  // The offset is added to the counter.
  EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, -1, 3), expected[2]);
  // Counter 4 and offset 5 address the entry for counter 9.
  EXPECT_EQ(zyl::GenerateOTPCode(kRfcSecret, 5, 4), expected[9]);
}

TEST(Otp, CountersAgreeWithOathtool) {
  REQUIRE_TOOL("oathtool");
  // 20 bytes are 160 bits, exactly 32 base32 characters, so the secret needs no padding and no
  // quoting in the shell.
  const std::string secret = zyl::base32_encode(reference::bytes(20, 77));
  // 4294967296 is 2 to the power 32, so its low 32 bits are all zero: a counter cut to 32 bits
  // would give the code of counter 0.
  for (std::uint64_t counter : {1ull, 2ull, 1000ull, 56666666ull, 4294967296ull}) {
    const auto reference_code =
        reference::run("oathtool --hotp -b " + secret + " -c " + std::to_string(counter));
    ASSERT_TRUE(reference_code);
    EXPECT_EQ(zyl::GenerateOTPCode(secret, 0, counter), trimmed(*reference_code)) << counter;
  }
}

// The clock cannot be held still, so our codes are taken before and after those of oathtool, and
// either one may match.
TEST(Otp, CounterZeroUsesTheClock) {
  REQUIRE_TOOL("oathtool");
  const std::string before = zyl::GenerateOTPCode(kRfcSecret, 0, 0);
  const auto now = reference::run(std::string("oathtool --totp -b ") + kRfcSecret);
  const auto previous = reference::run(std::string("oathtool --totp -b ") + kRfcSecret + " -N '30 seconds ago'");
  const std::string after = zyl::GenerateOTPCode(kRfcSecret, 0, 0);
  // Offset -1 asks for the step before the current one. If a step ends after oathtool ran, that is
  // the step oathtool called now, which is why the last check accepts both of its codes.
  const std::string after_previous = zyl::GenerateOTPCode(kRfcSecret, -1, 0);
  ASSERT_TRUE(now && previous);
  // A step boundary may fall between the calls.
  EXPECT_TRUE(trimmed(*now) == before || trimmed(*now) == after);
  EXPECT_TRUE(trimmed(*previous) == after_previous || trimmed(*now) == after_previous);
}

TEST(Otp, VerificationWindow) {
  const std::string secret = zyl::GenerateOTPsecret(20);
  std::string code = zyl::GenerateOTPCode(secret, 0, 0);
  // A window of 0 accepts the current step alone, so a step change between making and checking the
  // code would refuse a good code.
  bool verified = zyl::VerifyOTPCode(secret, code, 0);
  if (!verified) {  // the step changed in between: try once more
    code = zyl::GenerateOTPCode(secret, 0, 0);
    verified = zyl::VerifyOTPCode(secret, code, 0);
  }
  EXPECT_TRUE(verified);
  // A negative window refuses even the code of the current step.
  EXPECT_FALSE(zyl::VerifyOTPCode(secret, code, -1));
  // The code is two steps old and the window is three. The spare step keeps the result true if the
  // clock moves on between the two calls.
  EXPECT_TRUE(zyl::VerifyOTPCode(secret, zyl::GenerateOTPCode(secret, -2, 0), 3));
  // A code of the wrong length is answered with false, not with an exception.
  EXPECT_FALSE(zyl::VerifyOTPCode(secret, "12345", 1));
}

TEST(Otp, SecretsAreRandomBase32WithoutPadding) {
  const std::string first = zyl::GenerateOTPsecret(20);
  const std::string second = zyl::GenerateOTPsecret(20);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of(std::string(zyl::base32_chars)), std::string::npos);
  // Two secrets of 160 random bits are practically never equal, so a match would mean that the
  // generator repeats itself.
  EXPECT_NE(first, second);
  EXPECT_EQ(zyl::base32_decode(first).size(), 20u);
  // Even a length of 1 gives a whole group of eight characters.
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

// Secrets as people copy them read as oathtool reads them: blanks skipped, lower case
// as upper case, missing padding supplied; anything else is refused, never shortened.
TEST(Otp, SecretsReadAsOathtoolReadsThem) {
  REQUIRE_TOOL("oathtool");
  // "GE==" and "GEZDG==" are accepted with less than full padding. "GF" has left-over bits that
  // are not zero: its ten bits are 00110001 and 01, and the last two are dropped, so it gives the
  // same key byte as "GE".
  for (const char* secret : {"JBFHX9CSUMMI2IFV", "JBSW Y3DP EHPK 3PXP", "jbsw y3dp ehpk 3pxp", " JBSWY3DPEHPK3PX ",
                             "JBSWY3DPEHPK3PX=", "GE", "GE==", "GEZDG===", "GEZDG==", "GEZDGNB=", "GF"}) {
    // Some of the secrets contain blanks and must reach oathtool as one argument, hence the
    // quoting.
    const auto reference_code = reference::run("oathtool --hotp -b " + reference::shell_quoted(secret) + " -c 7");
    ASSERT_TRUE(reference_code) << secret;
    EXPECT_EQ(zyl::GenerateOTPCode(secret, 0, 7), trimmed(*reference_code)) << secret;
  }
  struct Refused {
    const char* secret;
    // The full text is compared. Positions count from 1, so the "1" after eight good letters is at
    // 9. A tab or a byte above 0x7F is shown as a hex number, and for a UTF-8 character that is
    // its first byte.
    const char* message;
  } refused[] = {
      {"GEZDGNBV1GY3T", "Invalid OTP secret: '1' at position 9 is not a Base32 character"},
      {"JBSW-Y3DP", "Invalid OTP secret: '-' at position 5 is not a Base32 character"},
      {"JBSW\tY3DP", "Invalid OTP secret: byte 0x09 at position 5 is not a Base32 character"},
      {"JBSW\xC3\x84Y3DP", "Invalid OTP secret: byte 0xC3 at position 5 is not a Base32 character"},
      {"JBSW=Y3DPEHPK3PXP", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
      {"JBFHX9CSUMMI2IFV====", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
      {"GE=", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
      {"GEZDGN==", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
      {"G", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
      {"", "Invalid OTP secret: no key bytes"},
      {"   ", "Invalid OTP secret: no key bytes"},
  };
  for (const Refused& r : refused) {
    try {
      zyl::GenerateOTPCode(r.secret, 0, 1);
      // ADD_FAILURE notes the failure and goes on, where FAIL would leave the test and skip the
      // remaining rows.
      ADD_FAILURE() << r.secret;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), r.message) << r.secret;
    }
    // oathtool refuses these too (it takes the empty secret for an empty key).
    if (*r.secret != '\0' && std::string(r.secret) != "   ") {
      // A refusal by oathtool is a failed command, for which run answers an empty optional, and
      // that counts as false here.
      EXPECT_FALSE(reference::run("oathtool --hotp -b " + reference::shell_quoted(r.secret) + " -c 1 2>/dev/null"))
          << r.secret;
    }
  }
}

TEST(Sha1, LowerCaseHex) {
  // The digest comes as lower-case hex, and empty text is hashed like any other input.
  EXPECT_EQ(zyl::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(zyl::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
