// Base64 and base32 encoders and decoders, checked against coreutils and fixed vectors.
#include "services/encodings.h"

#include <gtest/gtest.h>

#include "tests/services/crypto/reference_tools.h"

namespace {

using reference::bytes;

// Takes off one line feed at most, the one coreutils puts after its last line and the encoders
// here do not write.
std::string stripFinalNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Base64, EncodersAgreeWithCoreutilsForManyLengths) {
  REQUIRE_TOOL("base64");
  // Lengths 0 to 3 cover each kind of padding. 54 bytes fill one 72-column line and 216 fill four,
  // so their neighbours show whether a break comes too early, too late or after the last full
  // line.
  for (std::size_t n : {0u, 1u, 2u, 3u, 53u, 54u, 55u, 100u, 216u, 217u, 1000u}) {
    const std::string data = bytes(n, static_cast<unsigned>(n));
    SCOPED_TRACE("length " + std::to_string(n));
    EXPECT_EQ(zyl::base64_encode(data), stripFinalNewline(*reference::run("base64 -w 72", data)));
    EXPECT_EQ(zyl::base64_encode_newlines(data), zyl::base64_encode(data));
    EXPECT_EQ(zyl::base64_encode_NoNewlines(data), stripFinalNewline(*reference::run("base64 -w 0", data)));
    const std::vector<unsigned char> vec(data.begin(), data.end());
    EXPECT_EQ(zyl::base64_encode_NoNewlines(vec), zyl::base64_encode_NoNewlines(data));
    // The flag false keeps the standard alphabet, and the output then equals base64_encode, line
    // breaks included.
    EXPECT_EQ(zyl::Base64_Encode(vec, false), zyl::base64_encode(data));
    EXPECT_EQ(zyl::Base64_Encode(std::vector<char>(data.begin(), data.end()), false), zyl::base64_encode(data));
    // OpenSSL's filter form: 64 columns and a line feed after the last line.
    const auto* raw = reinterpret_cast<const unsigned char*>(data.data());
    EXPECT_EQ(zyl::base64_encode_len(raw, n, false), *reference::run("openssl base64", data));
    // With the flag true the same function writes neither inner breaks nor the final line feed.
    EXPECT_EQ(zyl::base64_encode_len(raw, n, true), zyl::base64_encode_NoNewlines(data));
    // Decoding gives the bytes back.
    EXPECT_EQ(zyl::base64_decode1(zyl::base64_encode(data)), data);
    // The text from openssl has breaks at 64 columns and one at its end, so this also shows that
    // base64_decode2 skips line feeds.
    EXPECT_EQ(zyl::base64_decode2(*reference::run("openssl base64", data)), data);
  }
}

TEST(Base64, LineBreaksAt72Columns) {
  // 54 bytes make 18 groups of four characters, exactly 72, and no break follows a line that is
  // also the last. The 55th byte adds a break at index 72 and a group of two characters and "==",
  // so the padding starts at 75.
  EXPECT_EQ(zyl::base64_encode(bytes(54)).size(), 72u);
  EXPECT_EQ(zyl::base64_encode(bytes(54)).find('\n'), std::string::npos);
  const std::string two = zyl::base64_encode(bytes(55));
  ASSERT_EQ(two.size(), 72u + 1 + 4);
  EXPECT_EQ(two[72], '\n');
  EXPECT_EQ(two.substr(75), "==");
  // The flag true changes the alphabet but keeps breaks and padding. 100 bytes give 136
  // characters, 72 and 64 around one break. Three 0xFB bytes split into the values 62, 63, 47 and
  // 59, which read "-_v7".
  const std::string hundred = zyl::Base64_Encode(std::vector<unsigned char>(100, 0xFB), true);
  EXPECT_EQ(hundred.find('\n'), 72u);
  EXPECT_EQ(hundred.size(), 72u + 1 + 64);
  EXPECT_EQ(hundred.substr(hundred.size() - 2), "==");
  EXPECT_EQ(hundred.find_first_of("+/"), std::string::npos);
  EXPECT_EQ(hundred.substr(0, 4), "-_v7");
}

TEST(Base64, RuntimeOptionsAndUrlForm) {
  REQUIRE_TOOL("basenc");
  // These 102 bytes divide evenly by three and give 136 characters. The bytes 0xFB 0xFF at the end
  // make the last value 63, so the URL form is sure to differ from the standard one.
  const std::string data = bytes(100, 7) + "\xfb\xff";
  const std::string url = stripFinalNewline(*reference::run("basenc --base64url -w0 | tr -d =", data));
  EXPECT_EQ(zyl::Base64_runtime_encode(data, 0), zyl::base64_encode(data));
  EXPECT_EQ(zyl::Base64_runtime_encode(data, 1), zyl::base64_encode_NoNewlines(data));
  EXPECT_EQ(zyl::Base64_runtime_encode(data, 3), url);
  std::string lines = zyl::Base64_runtime_encode(data, 2);
  EXPECT_EQ(lines[72], '\n');
  // 136 characters need one break, so removing that one must leave exactly the text of option 3.
  lines.erase(72, 1);
  EXPECT_EQ(lines, url);
  // The conversion swaps "+" for "-" and "/" for "_" and drops the padding.
  EXPECT_EQ(zyl::base64_to_base64url("ab+/=="), "ab-_");
  EXPECT_EQ(zyl::base64_to_base64url("abcd"), "abcd");
  for (int bad : {-1, 4}) {
    try {
      zyl::Base64_runtime_encode("x", bad);
      FAIL() << "option " << bad << " accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid option in 'Base64_Encode' function");
    }
  }
}

TEST(Base64, StrictDecoderPaddingWhiteSpaceAndErrors) {
  EXPECT_EQ(zyl::base64_decode1(""), "");
  EXPECT_EQ(zyl::base64_decode1("="), "");
  EXPECT_EQ(zyl::base64_decode1("=="), "");
  EXPECT_EQ(zyl::base64_decode1("QQ=="), "A");
  // Padding is optional: two characters carry 12 bits, of which 8 make the byte and the other 4
  // are dropped.
  EXPECT_EQ(zyl::base64_decode1("QQ"), "A");
  EXPECT_EQ(zyl::base64_decode1(" Q\tQ\r\n==\n"), "A");  // white space is skipped
  // An "=" inside counts as six zero bits: "Q=Q=" is 0x40 0x04 then 4 bits dropped.
  EXPECT_EQ(zyl::base64_decode1("Q=Q="), std::string("\x40\x04", 2));
  // The strict decoder refuses the URL characters "-" and "_", which Base64_Decode accepts.
  EXPECT_THROW(zyl::base64_decode1("QQ-_"), zyl::Base64DecodeError);
  EXPECT_THROW(zyl::base64_decode2("QQ*="), std::invalid_argument);
}

TEST(Base64, TolerantDecoderAcceptsUrlFormAndReportsErrors) {
  // 43 bytes leave one over, so the standard text ends in "==" and the URL form in nothing. The
  // last bytes also force a "/" or "_" into the text.
  const std::string data = bytes(40, 3) + "\xfb\xff\xbf";
  const auto expected = std::vector<unsigned char>(data.begin(), data.end());
  const std::string standard = zyl::base64_encode(data);
  EXPECT_EQ(zyl::Base64_Decode(standard), expected);
  EXPECT_EQ(zyl::Base64_Decode(zyl::Base64_runtime_encode(data, 3)), expected);
  EXPECT_EQ(zyl::Base64_Decode("  \n" + standard + "\r\n\t"), expected);
  // "," is read as "=" after the padding was trimmed, so it decodes as zero bits.
  EXPECT_EQ(zyl::Base64_Decode(std::string("QQ,,")), (std::vector<unsigned char>{'A', 0, 0}));
  // "QUI" holds 18 bits, and the comma adds six zero bits: 'A', 'B' and a third byte of 0 instead
  // of a shorter result.
  EXPECT_EQ(zyl::Base64_Decode(std::string("QUI,")), (std::vector<unsigned char>{'A', 'B', 0}));
  std::int16_t error = 0;
  // One foreign character discards everything, even the "QQ==" that was readable before it, and
  // sets the error to 1.
  EXPECT_TRUE(zyl::Base64_Decode(std::string("QQ==*"), &error).empty());
  EXPECT_EQ(error, 1);
  // Cleared first, so that the 1 of the call before cannot be taken for a new error. Text of
  // blanks and padding alone is empty input, not an error.
  error = 0;
  EXPECT_TRUE(zyl::Base64_Decode(std::string("  ===  "), &error).empty());
  EXPECT_EQ(error, 0);
}

TEST(Base32, AgreesWithCoreutils) {
  REQUIRE_TOOL("base32");
  // Five bytes make eight characters, so lengths 0 to 6 cover each possible remainder and the step
  // into a second group.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 20u, 33u}) {
    const std::string data = bytes(n, 11 + static_cast<unsigned>(n));
    SCOPED_TRACE("length " + std::to_string(n));
    const std::string encoded = zyl::base32_encode(data);
    EXPECT_EQ(encoded, stripFinalNewline(*reference::run("base32 -w 0", data)));
    EXPECT_EQ(encoded.size() % 8, 0u);
    EXPECT_EQ(zyl::base32_decode(encoded), data);
  }
  // The byte 0x01 splits into 00000 and 001 filled up to 00100, the letters A and E; six "="
  // complete the group.
  EXPECT_EQ(zyl::base32_encode("\x01"), "AE======");
  EXPECT_EQ(zyl::base32_encode("12345"), "GEZDGNBV");
}

// This decoder reports no error: it answers the bytes read before the first foreign character. In
// "GEZDG1BV" five letters give 25 bits, so three bytes remain and one bit is dropped.
TEST(Base32, DecoderSkipsPaddingAndStopsAtForeignCharacters) {
  EXPECT_EQ(zyl::base32_decode("GE=ZD=GNBV"), "12345");
  EXPECT_EQ(zyl::base32_decode("gezdgnbv"), "");        // lower case ends at once
  EXPECT_EQ(zyl::base32_decode("GEZDGNBV GEZ"), "12345");  // a blank ends it
  EXPECT_EQ(zyl::base32_decode("GEZDG1BV"), "123");     // "1" is not in the alphabet
}

TEST(Hex, BothCases) {
  EXPECT_EQ(zyl::hex_lower("\x00\xab\x0f"), "");  // a literal NUL ends the C string
  // The explicit length keeps the leading NUL, and the byte 0x0f shows that small values keep
  // their leading zero.
  EXPECT_EQ(zyl::hex_lower(std::string("\x00\xab\x0f", 3)), "00ab0f");
  EXPECT_EQ(zyl::hex_upper(std::string("\x00\xab\x0f", 3)), "00AB0F");
}

}  // namespace
