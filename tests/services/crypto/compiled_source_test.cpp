// Encoding, one-time-password, digest and cipher built-ins written in ZYL source,
// compiled, installed and run: the compiler's argument layout meets the handlers.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "services/encodings.h"
#include "services/otp.h"
#include "tests/services/crypto/compiled_global_fixture.h"
#include "tests/services/crypto/reference_tools.h"
#include "vm/dispatch.h"

namespace {

using CompiledCrypto = CompiledGlobalTest;

TEST_F(CompiledCrypto, Base64AndBase32) {
  const std::string long_text(60, 'x');
  struct Case {
    std::string expression;
    std::string result;
  } cases[] = {
      {"base64_encode(\"abc\")", "text:YWJj"},
      {"base64_encode(\"ab\")", "text:YWI="},
      {"base64_encode(\"" + long_text + "\")", "text:" + zyl::base64_encode(long_text)},
      {"base64_encode(\"" + long_text + "\", 1)", "text:" + zyl::base64_encode_NoNewlines(long_text)},
      {"base64_encode(\"?" "?>?\", 3)", "text:Pz8-Pw"},
      {"base32_encode(\"12345\")", "text:GEZDGNBV"},
      {"base32_encode(\"a\")", "text:ME======"},
      {"base32_decode(\"GEZDGNBVGY======\")", "text:123456"},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate("string", c.expression), c.result) << c.expression;
  EXPECT_EQ(error_of("string", "base64_encode(\"abc\", 4)"), "Invalid option in 'Base64_Encode' function");
}

TEST_F(CompiledCrypto, Base64Decode) {
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      {"YWJj", "text:abc"}, {"YWI=", "text:ab"}, {"YQ==", "text:a"},   {"YQ", "text:a"},
      {"Y W\tJj", "text:abc"}, {"", "text:"},     {"==", "text:"},       {"=", "text:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(evaluate("string", "base64_decode(\"" + c.text + "\")"), c.result) << c.text;
  // An "=" inside the text, and one followed by white space, are outside the alphabet.
  for (const char* bad : {"YW=I", "YWI= ", "YW*I", "==="})
    EXPECT_EQ(error_of("string", std::string("base64_decode(\"") + bad + "\")"),
              "attempt to decode a value not in base64 char set")
        << bad;
}

TEST_F(CompiledCrypto, OneTimePasswords) {
  const std::string rfc_secret = "\"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\"";
  EXPECT_EQ(evaluate("string", "get_otp_code(" + rfc_secret + ", 0, 1)"), "text:287082");
  EXPECT_EQ(evaluate("string", "get_otp_code(" + rfc_secret + ", -1, 3)"), "text:359152");
  EXPECT_EQ(evaluate("int", "length(generate_otp_secret())"), "int:32");
  // A code made now verifies now (twice in case a step boundary falls in between).
  const std::string check = "check_otp_code(" + rfc_secret + ", get_otp_code(" + rfc_secret + "), 1)";
  EXPECT_EQ(evaluate("bool", check), "bool:1");
  EXPECT_EQ(evaluate("bool", "check_otp_code(" + rfc_secret + ", get_otp_code(" + rfc_secret + ", -3), 1)"),
            "bool:0");
  EXPECT_EQ(evaluate("bool", "check_otp_code(" + rfc_secret + ", get_otp_code(" + rfc_secret + "), -1)"), "bool:0");
}

TEST_F(CompiledCrypto, OneTimePasswordsRefuseBadSecretsAndWideWindows) {
  // A secret without key bytes would give every user the same codes, and a mistyped one
  // the codes of a shorter key.
  const struct {
    const char* secret;
    const char* message;
  } refused[] = {
      {"\"\"", "Invalid OTP secret: no key bytes"},
      {"\"!!!!\"", "Invalid OTP secret: '!' at position 1 is not a Base32 character"},
      {"\"JBSW Y3DP 1HPK 3PXP\"", "Invalid OTP secret: '1' at position 11 is not a Base32 character"},
      {"\"=\"", "Invalid OTP secret: its length or \"=\" padding is not that of a Base32 text"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(error_of("string", std::string("get_otp_code(") + r.secret + ")"), r.message) << r.secret;
    EXPECT_EQ(error_of("bool", std::string("check_otp_code(") + r.secret + ", \"328482\", 1)"), r.message)
        << r.secret;
  }
  const std::string rfc_secret = "\"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\"";
  EXPECT_EQ(error_of("bool", "check_otp_code(" + rfc_secret + ", \"123456\", 1001)"),
            "OTP window too large: 1001 (at most 1000 steps)");
  EXPECT_EQ(evaluate("bool", "check_otp_code(" + rfc_secret + ", get_otp_code(" + rfc_secret + ", -1000), 1000)"),
            "bool:1");
}

TEST_F(CompiledCrypto, OtpCodeMatchesOathtool) {
  REQUIRE_TOOL("oathtool");
  const std::string secret = zyl::GenerateOTPsecret(20);
  const auto expected = reference::run("oathtool --hotp -b " + secret + " -c 30000");
  ASSERT_TRUE(expected);
  EXPECT_EQ(evaluate("string", "get_otp_code(\"" + secret + "\", 0, 30000)") + "\n", "text:" + *expected);
  // A secret shown in groups of four, in lower case: the same key.
  const auto grouped = reference::run("oathtool --hotp -b 'jbsw y3dp ehpk 3pxp' -c 12345");
  ASSERT_TRUE(grouped);
  EXPECT_EQ(evaluate("string", "get_otp_code(\"jbsw y3dp ehpk 3pxp\", 0, 12345)") + "\n", "text:" + *grouped);
  EXPECT_EQ(evaluate("bool", "check_otp_code(\"JBSW Y3DP EHPK 3PXP\", get_otp_code(\"JBSWY3DPEHPK3PXP\"), 1)"),
            "bool:1");
}

// Lower-case letters read as their upper-case forms, every letter of the alphabet
// included ("z" of the RFC secret, and the rest in one secret).
TEST_F(CompiledCrypto, LowerCaseSecretsGiveTheUpperCaseCodes) {
  REQUIRE_TOOL("oathtool");
  for (const char* upper : {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"}) {
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* counter : {"1", "59", "30000"}) {
      const auto expected = reference::run(std::string("oathtool --hotp -b ") + upper + " -c " + counter);
      ASSERT_TRUE(expected);
      EXPECT_EQ(evaluate("string", "get_otp_code(\"" + lower + "\", 0, " + counter + ")") + "\n", "text:" + *expected)
          << lower << " " << counter;
    }
    EXPECT_EQ(evaluate("bool", "check_otp_code(\"" + lower + "\", get_otp_code(\"" + upper + "\"), 1)"), "bool:1")
        << lower;
  }
}

// A secret holds at most 64 key bytes (103 letters), the block of HMAC-SHA-1: a longer
// key would be hashed down to 20 bytes first, and an unbounded one makes every code of
// a verification window hash it again.
TEST_F(CompiledCrypto, SecretsLongerThanAnyKeyAreRefused) {
  REQUIRE_TOOL("oathtool");
  const std::string longest = zyl::base32_encode(reference::bytes(64, 9));  // 103 letters and "="
  const auto expected = reference::run("oathtool --hotp -b " + longest + " -c 9");
  ASSERT_TRUE(expected);
  EXPECT_EQ(evaluate("string", "get_otp_code(\"" + longest + "\", 0, 9)") + "\n", "text:" + *expected);
  const std::string message =
      "Invalid OTP secret: longer than 64 key bytes (103 Base32 characters); HMAC-SHA-1 hashes a longer key "
      "down to 20 bytes, so no key needs more";
  const std::string too_long = zyl::base32_encode(reference::bytes(65, 9));  // 104 letters
  EXPECT_EQ(error_of("string", "get_otp_code(\"" + too_long + "\", 0, 9)"), message);
  EXPECT_EQ(error_of("string", "get_otp_code(\"" + longest.substr(0, 103) + " A\", 0, 9)"), message);
  // A long secret is refused before any code is made, in the widest window too.
  const std::string source =
      "package t;\nfunction f()\n string f;\n string s = \"GEZDGNBV\";\n int i;\n"
      " for (i = 1, 17)\n  s = s + s;\n endfor\n return string(length(s)) + string(check_otp_code(s, \"123456\", 1000));\nend\n";
  FunctionInfo fi = compile_function(source, "f");
  ASSERT_GE(fi.package_index, 0);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  EXPECT_EQ(error_text(runtime.execute_Function(fi)).value_or("no error"), message);
}

TEST_F(CompiledCrypto, DigestsAndHmacs) {
  EXPECT_EQ(evaluate("string", "create_hash(2, \"abc\", 1)"),
            "text:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(evaluate("string", "create_hash(md5, \"\", base64enc)"), "text:1B2M2Y8AsgTpgAmY7PhCfg==");
  // The key comes before the data (RFC 4231 test case 2).
  EXPECT_EQ(evaluate("string", "create_hmac(sha256, \"Jefe\", \"what do ya want for nothing?\", hexenc)"),
            "text:5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(error_of("string", "create_hash(7, \"abc\", 1)"), "Unknown hash method: 7");
  EXPECT_EQ(error_of("string", "create_key(\"x\", 1)"), "GENHASH option not supported: 2");
  EXPECT_EQ(error_of("string", "create_iv(\"x\", 1)"), "GENHASH option not supported: 3");
}

TEST_F(CompiledCrypto, EncryptDecryptRoundTrip) {
  for (const char* method : {"aes128cbc", "aes192cbc", "aes256cbc"}) {
    for (const char* encoding : {"base64enc", "hexenc", "binary"}) {
      const std::string m = method, e = encoding;
      EXPECT_EQ(evaluate("string", "decrypt(" + m + ", \"key\", encrypt(" + m + ", \"key\", \"plain text\", " + e +
                                       "), " + e + ")"),
                "text:plain text")
          << method << " " << encoding;
    }
  }
  EXPECT_EQ(evaluate("int", "length(encrypt(aes256cbc, \"key\", \"0123456789\", hexenc))"), "int:64");
  EXPECT_EQ(error_of("string", "decrypt(aes256cbc, \"key\", \"00FF\", hexenc)"),
            "Encrypted data is shorter than its 16-byte IV");
  EXPECT_EQ(error_of("string", "encrypt(5, \"k\", \"x\", 1)"), "Invalid encryption method");
}

// Hex cipher text is the IV and the padded blocks, two digits a byte: 134217696 plain
// bytes make exactly 256 MB of it, one block more is refused before the text is made.
TEST_F(CompiledCrypto, HexCipherTextStopsAt256Megabytes) {
  EXPECT_EQ(evaluate("int", "length(encrypt(aes128cbc, \"k\", \"a\" * 134217696, hexenc))"), "int:268435456");
  EXPECT_EQ(error_of("string", "encrypt(aes128cbc, \"k\", \"a\" * 134217712, hexenc)"),
            "Text result too long: 268435488 bytes (limit 268435456)");
}

TEST_F(CompiledCrypto, EveryInstructionOfTheFamilyHasAHandler) {
  for (int opcode : {202, 203, 204, 205, 209, 210, 211, 212, 213, 214}) EXPECT_TRUE(has_handler(opcode)) << opcode;
}

}  // namespace
