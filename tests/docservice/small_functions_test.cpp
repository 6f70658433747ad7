// Version texts, PHP key and samples, SHA-512 against the openssl command, hex forms.
#include "docservice/parameter_blocks.h"
#include "docservice/small_functions.h"
#include "tests/docservice/docservice_test_support.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace docservice;
using test_support::have_command;
using test_support::run_command;

TEST(SmallFunctions, VersionOptions) {
  struct Case {
    const char* option;
    const char* text;
  };
  const Case cases[] = {{"", "1.7.8.4"},       {"short", "1.7.8.4"},       {"long", "ZYL Plugin 1.7.8.4"},
                        {"platform", "MacOS"}, {"autoupdate", "01070804"}, {"x", ""},
                        {"Short", ""}};
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.option, "ZYL Plugin"), c.text) << c.option;
}

// HEX is accepted in mixed case and returns the key derived from the pass phrase; the decrypt and
// encrypt samples must equal those built directly from that same key.
TEST(SmallFunctions, PhpSampleOptions) {
  const std::string hex = "FE093E77C05352D4CC8FF67C38099CDEFBCC1F20900A7D520481B90F04EC84E1";
  for (const char* option : {"HEX", "hex", "Hex"}) EXPECT_EQ(PhpSampleForPassPhrase("secret", option), hex);
  EXPECT_EQ(PhpSampleForPassPhrase("secret", "decrypt"), PhpDecryptSample(hex));
  EXPECT_EQ(PhpSampleForPassPhrase("secret", "Encrypt"), PhpEncryptSample(hex));
  EXPECT_EQ(PhpSampleForPassPhrase("secret", "both"), "ERROR: Invalid option applied (Should be ENCRYPT, DECRYPT, or HEX");
}

TEST(SmallFunctions, Sha512MatchesTheOpensslCommand) {
  EXPECT_EQ(kv_SHA512("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423"
            "643ce80e2a9ac94fa54ca49f");
  // The skip leaves the test here, so the fixed digest above is checked even without the command.
  if (!have_command("openssl")) GTEST_SKIP() << "openssl missing";
  for (const std::string& text : {std::string(), std::string("\xC3\xA6\xC3\xB8\xC3\xA5\r\n"), std::string(1000, 'q')}) {
    // With -r the digest comes first on the line, so its 128 hex digits (64 bytes) can be cut off
    // the front.
    const std::string out = run_command("openssl dgst -sha512 -r 2>/dev/null", text).output;
    EXPECT_EQ(kv_SHA512(text), out.substr(0, 128)) << text;
  }
}

TEST(SmallFunctions, HexForms) {
  struct Case {
    std::string text;
    const char* hex;
    const char* inverted;
  };
  // The inverted form complements each byte before printing it: 0x61 becomes 0x9E. The last row
  // passes its length, since a plain literal would end at the zero byte.
  const Case cases[] = {{"abc", "616263", "9E9D9C"},
                        {"", "", ""},
                        {"\xC3\xA9", "C3A9", "3C56"},
                        {std::string("\0\xFF", 2), "00FF", "FF00"}};
  for (const Case& c : cases) {
    EXPECT_EQ(kv_TextToHex(c.text), c.hex);
    EXPECT_EQ(kv_TextToHexInv(c.text), c.inverted);
  }
}

} // namespace
