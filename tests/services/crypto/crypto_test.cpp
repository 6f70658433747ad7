// Digests, HMACs, key preparation and AES-CBC, checked against openssl and python3.
#include "services/crypto.h"

#include <gtest/gtest.h>

#include "services/encodings.h"
#include "tests/services/crypto/reference_tools.h"

namespace {

using reference::shell_quoted;

// A name's index is the method number that create_hash and create_hmac take, so 2 means sha256.
// The names also serve as openssl options, so their order is part of what the tests check.
constexpr const char* kDigestNames[] = {"md5", "sha1", "sha256", "sha384", "sha512"};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// "openssl dgst" prints "NAME(stdin)= HEX"; answers the HEX part.
std::string dgstHex(const std::string& options, const std::string& data) {
  const std::string out = trimmed(*reference::run("openssl dgst " + options, data));
  // The digest follows the last blank, so the algorithm label before it may vary between openssl
  // versions. With no blank at all, rfind gives npos, npos + 1 wraps to 0 and the whole text is
  // answered.
  return out.substr(out.rfind(' ') + 1);
}

// One hex digest from openssl serves as the reference for all three encodings: 1 is compared with
// it directly, 2 with its raw bytes and 0 with the base64 of those bytes.
TEST(Digest, EveryMethodAndEncodingAgreesWithOpenssl) {
  REQUIRE_TOOL("openssl");
  const std::string inputs[] = {"", "abc", reference::bytes(1000, 5)};
  for (int method = 0; method < 5; ++method) {
    for (const std::string& data : inputs) {
      SCOPED_TRACE(std::string(kDigestNames[method]) + " of " + std::to_string(data.size()) + " bytes");
      const std::string option = std::string("-") + kDigestNames[method];
      const std::string hex = dgstHex(option, data);
      EXPECT_EQ(zyl::create_hash(method, data, 1), hex);
      EXPECT_EQ(zyl::create_hash(method, data, 2), zyl::HexToBinary(hex));
      // The form without line breaks matters for long digests: the 64 bytes of SHA-512 become 88
      // base64 characters, more than the 72 at which the other encoders break.
      EXPECT_EQ(zyl::create_hash(method, data, 0), zyl::base64_encode_NoNewlines(zyl::HexToBinary(hex)));
    }
  }
  EXPECT_EQ(zyl::create_hash(2, "", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, UnknownMethodsAreRefused) {
  // The valid methods run from 0 to 4, so 5 is the first number past the end and -1 lies just
  // below the start.
  for (int method : {5, -1}) {
    try {
      zyl::create_hash(method, "x", 1);
      FAIL() << "method " << method << " accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown hash method: " + std::to_string(method));
    }
    EXPECT_THROW(zyl::create_hmac(method, "k", "x", 1), std::runtime_error);
  }
}

TEST(Hmac, Rfc4231AndOpensslVectors) {
  REQUIRE_TOOL("openssl");
  // RFC 4231 test case 2.
  EXPECT_EQ(zyl::create_hmac(2, "Jefe", "what do ya want for nothing?", 1),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The key comes before the data. Swapping two strings would still compile, so this checks that
  // the order changes the result.
  EXPECT_NE(zyl::create_hmac(2, "what do ya want for nothing?", "Jefe", 1),
            zyl::create_hmac(2, "Jefe", "what do ya want for nothing?", 1));
  const std::string key = "a secret key";
  // 200 bytes exceed both block sizes in play, 64 bytes for MD5, SHA-1 and SHA-256 and 128 for
  // SHA-384 and SHA-512.
  const std::string long_key(200, 'k');  // longer than a block: hashed first
  for (int method = 0; method < 5; ++method) {
    for (const std::string& k : {key, long_key}) {
      // The method number is the seed, so each digest sees other data, yet the same data on every
      // run.
      const std::string data = reference::bytes(300, static_cast<unsigned>(method));
      const std::string hex =
          dgstHex(std::string("-") + kDigestNames[method] + " -hmac " + shell_quoted(k), data);
      EXPECT_EQ(zyl::create_hmac(method, k, data, 1), hex) << kDigestNames[method];
      EXPECT_EQ(zyl::create_hmac(method, k, data, 0), zyl::base64_encode_NoNewlines(zyl::HexToBinary(hex)));
    }
  }
  // An empty key is allowed. HMAC pads it with zeros to a full block, so it still gives a MAC
  // instead of an error.
  EXPECT_EQ(zyl::create_hmac(1, "", "", 1), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(Hex, DecodesEitherCaseAndRefusesBadText) {
  // The explicit length 3 is needed because the expected bytes start with NUL, which would end a
  // plain C string at once.
  EXPECT_EQ(zyl::HexToBinary("00aBfF"), std::string("\x00\xab\xff", 3));
  EXPECT_EQ(zyl::HexToBinary(""), "");
  // Two different faults share one exception type: an odd number of digits here, characters that
  // are not hex digits in the next check.
  EXPECT_THROW(zyl::HexToBinary("abc"), std::invalid_argument);
  EXPECT_THROW(zyl::HexToBinary("zz"), std::invalid_argument);
}

// EVP_BytesToKey with SHA-1, no salt and 5 rounds, written in python3 as an
// independent reference. Each case is a pass phrase and a key length; answers the key
// bytes of every case in upper-case hex, one python run for all.
std::vector<std::string> pythonBytesToKey(const std::vector<std::pair<std::string, int>>& cases) {
  std::string input;
  // The phrase travels as hex so that blanks and non-ASCII bytes cannot upset the line format. An
  // empty phrase gives the line " 16", which python splits into an empty phrase and the length.
  for (const auto& [phrase, length] : cases)
    input += zyl::hex_lower(phrase) + " " + std::to_string(length) + "\n";
  // Each pass hashes the previous digest plus the phrase once and then rehashes four times, which
  // makes the 5 rounds. A SHA-1 digest has 20 bytes, so a 16-byte key needs one pass, while 24 and
  // 32 bytes need two, 40 bytes cut to length.
  const std::string script =
      "import hashlib,sys\n"
      "for line in sys.stdin.read().split('\\n'):\n"
      "  if not line: continue\n"
      "  h,n=line.split(' ');p=bytes.fromhex(h);n=int(n);out=b'';d=b''\n"
      "  while len(out)<n:\n"
      "    d=hashlib.sha1(d+p).digest()\n"
      "    for _ in range(4): d=hashlib.sha1(d).digest()\n"
      "    out+=d\n"
      "  print(out[:n].hex().upper())\n";
  const auto output = reference::run("python3 -c " + shell_quoted(script), input);
  std::vector<std::string> keys;
  // A failed python run gives an empty list, which the caller notices by comparing sizes before it
  // indexes.
  if (!output) return keys;
  std::size_t at = 0;
  for (std::size_t end; (end = output->find('\n', at)) != std::string::npos; at = end + 1)
    keys.push_back(output->substr(at, end - at));
  return keys;
}

// The expected keys are collected first and computed in one python run; then each call of
// GenerateKey is compared with the entry at the same index.
TEST(CipherKey, HexKeysAreUsedAsGivenAndPassPhrasesDerived) {
  REQUIRE_TOOL("python3");
  // These are 64 digits, exactly the 32 bytes of an AES-256 key. They mix lower and upper case to
  // show that a hex key comes back unchanged, not normalised.
  const std::string hex64 = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
  EXPECT_EQ(zyl::GenerateKey(2, hex64), hex64);
  // Too long for AES-128: a pass phrase then.
  std::vector<std::pair<std::string, int>> cases = {{hex64, 16}};
  // Entry i here must belong to entry i of the cases, since the results are matched by index. Both
  // lists therefore start with the hex64 entry and grow together in the loop.
  std::vector<std::pair<int, std::string>> calls = {{0, hex64}};
  const int lengths[] = {16, 24, 32};
  for (int method = 0; method < 3; ++method) {
    // The phrases cover empty text, a blank inside and UTF-8 bytes above 0x7F, which must be
    // hashed as they stand.
    for (const std::string phrase : {"", "correct horse", "\xc3\xa9t\xc3\xa9"}) {
      cases.emplace_back(phrase, lengths[method]);
      calls.emplace_back(method, phrase);
    }
  }
  const std::vector<std::string> expected = pythonBytesToKey(cases);
  // ASSERT stops the test here, because the loop below would read past the end of a shorter list.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(zyl::GenerateKey(calls[i].first, calls[i].second), expected[i]) << i;
    // No salt: the same pass phrase always gives the same key.
    EXPECT_EQ(zyl::GenerateKey(calls[i].first, calls[i].second), expected[i]);
  }
  try {
    zyl::GenerateKey(3, "x");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid encryption method");
  }
}

// Encryption picks a random IV, so no fixed output can be expected. The test takes the IV from the
// front of the output and has openssl encrypt the same text with it and the derived key.
TEST(Aes, CipherTextMatchesOpensslForEveryMethod) {
  REQUIRE_TOOL("openssl");
  const char* names[] = {"aes-128-cbc", "aes-192-cbc", "aes-256-cbc"};
  const std::string plain = reference::bytes(77, 9);
  for (int method = 0; method < 3; ++method) {
    // openssl gets the key from GenerateKey while Encrypt_AES_cbc gets the pass phrase, so a match
    // also proves that encryption derives its key the same way.
    const std::string key_hex = zyl::GenerateKey(method, "pass phrase");
    std::string out;
    zyl::Encrypt_AES_cbc(method, "pass phrase", plain, out, 1);
    ASSERT_EQ(out.size(), 32 + 2 * 80u);  // IV + 77 bytes padded to 80
    // Encryption writes hex in upper case, unlike create_hash, whose hex is lower case.
    EXPECT_EQ(out.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const std::string iv = out.substr(0, 32);
    // With -K and -iv openssl writes the bare cipher text with no salt header, so the 32 IV digits
    // are dropped from our output before the comparison.
    const std::string expected = *reference::run(
        std::string("openssl enc -") + names[method] + " -K " + key_hex + " -iv " + iv, plain);
    EXPECT_EQ(zyl::HexToBinary(out.substr(32)), expected) << names[method];
  }
}

TEST(Aes, RoundTripsInEveryEncoding) {
  // The empty text and the 16-byte text are the padding edge cases: CBC padding adds 1 to 16
  // bytes, so they grow to 16 and 32 bytes.
  const std::string plains[] = {"", "hello", std::string(16, 'x'), reference::bytes(1000, 4)};
  for (int method = 0; method < 3; ++method) {
    // The encoding numbers match those of create_hash: 0 is base64, 1 hex and 2 raw bytes. Both
    // directions must be given the same one.
    for (int encoding : {0, 1, 2}) {
      for (const std::string& plain : plains) {
        std::string cipher, back;
        zyl::Encrypt_AES_cbc(method, "key text", plain, cipher, encoding);
        zyl::Decrypt_AES_cbc(method, "key text", cipher, back, encoding);
        EXPECT_EQ(back, plain) << "method " << method << " encoding " << encoding;
      }
    }
  }
  // Base64 output has 72-column lines; a random IV makes each encryption differ.
  std::string first, second;
  zyl::Encrypt_AES_cbc(2, "k", reference::bytes(200), first, 0);
  zyl::Encrypt_AES_cbc(2, "k", reference::bytes(200), second, 0);
  // The 200 bytes are padded to 208 and gain a 16-byte IV. These 224 bytes take 300 base64
  // characters, enough for several lines.
  EXPECT_EQ(first.find('\n'), 72u);
  EXPECT_NE(first, second);
  // Hex input of either case.
  std::string cipher, back;
  zyl::Encrypt_AES_cbc(1, "k", "mixed case", cipher, 1);
  for (char& c : cipher) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  zyl::Decrypt_AES_cbc(1, "k", cipher, back, 1);
  EXPECT_EQ(back, "mixed case");
}

TEST(Aes, WrongKeysDamagedDataAndBadArgumentsAreErrors) {
  REQUIRE_TOOL("openssl");
  // A fixed cipher text made by openssl, so the outcome does not depend on a random IV.
  const std::string key = zyl::GenerateKey(2, "right");
  const std::string iv = "000102030405060708090A0B0C0D0E0F";
  // With encoding 2 the decoder expects the 16 raw IV bytes directly followed by the cipher text,
  // so the message is put together in that order.
  const std::string cipher = zyl::HexToBinary(iv) +
      *reference::run("openssl enc -aes-256-cbc -K " + key + " -iv " + iv, "the plain text of the test");
  std::string out;
  // Decrypting with the right key first shows that the hand-made message is valid, so the failures
  // below come from the one thing each of them changes.
  zyl::Decrypt_AES_cbc(2, "right", cipher, out, 2);
  EXPECT_EQ(out, "the plain text of the test");
  try {
    // A wrong key shows up through the padding, and random bytes pass that check about once in 256
    // tries. The fixed IV and cipher text make the result the same on every run.
    zyl::Decrypt_AES_cbc(2, "wrong", cipher, out, 2);
    FAIL() << "a wrong key gave " << out;
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Decryption failed: wrong key or damaged data");
  }
  // One byte less leaves 31 bytes after the IV, not a multiple of the 16-byte block. The next
  // check has 15 bytes, too few even for the IV, and gets another exception type.
  EXPECT_THROW(zyl::Decrypt_AES_cbc(2, "right", cipher.substr(0, cipher.size() - 1), out, 2), std::runtime_error);
  EXPECT_THROW(zyl::Decrypt_AES_cbc(2, "right", std::string(15, 'x'), out, 2), std::out_of_range);
  // Text that cannot be decoded fails with the decoder's own exception type, before any key could
  // matter.
  EXPECT_THROW(zyl::Decrypt_AES_cbc(2, "right", "not*base64", out, 0), zyl::Base64DecodeError);
  EXPECT_THROW(zyl::Decrypt_AES_cbc(2, "right", "abc", out, 1), std::invalid_argument);
  // Methods 0 to 2 exist, so both neighbours are tried. The message names the direction,
  // "decryption" or "encryption", and callers can tell the two apart by it.
  for (int bad : {-1, 3}) {
    try {
      zyl::Decrypt_AES_cbc(bad, "k", cipher, out, 2);
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid decryption method");
    }
    try {
      zyl::Encrypt_AES_cbc(bad, "k", "x", out, 2);
      FAIL();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid encryption method");
    }
  }
}

// Only the file name is lowered, so callers must pass the extension in lower case: ".P12" does not
// match even "cert.p12". A name shorter than the extension is simply no match.
TEST(Extension, TailComparedInLowerCase) {
  EXPECT_TRUE(zyl::has_extension("/keys/Cert.P12", ".p12"));
  EXPECT_TRUE(zyl::has_extension(".pem", ".pem"));
  EXPECT_FALSE(zyl::has_extension("cert.p12", ".P12"));
  EXPECT_FALSE(zyl::has_extension("p12", ".p12"));
  EXPECT_FALSE(zyl::has_extension("cert.p12.txt", ".p12"));
}

// The lengths exercise the 8-byte blocks: 24 bytes fill three exactly, "abc" is padded from 3 to 8
// and the 43-byte sentence to 48. Empty text has no block, so the start values come out unchanged.
TEST(DigestByNumber, Mdc2MatchesItsPublishedVectors) {
  // ISO/IEC 10118-2 with DES, 0x52.../0x25... start values and zero padding of a last
  // partial block.
  const std::pair<std::string, const char*> vectors[] = {
      {"Now is the time for all ", "42E50CD224BACEBA760BDD2BD409281A"},
      {"", "52525252525252522525252525252525"},
      {"abc", "3FF42120EE863F5D910CF2EE5064F82F"},
      {"The quick brown fox jumps over the lazy dog", "000ED54E093D61679AEFBEAE05BFE33A"},
  };
  for (const auto& [text, hex] : vectors) {
    EXPECT_EQ(zyl::message_digest(text, 4, 0), hex) << text;
    const std::string raw = zyl::HexToBinary(hex);
    EXPECT_EQ(zyl::message_digest(text, 4, 2), zyl::Base64_Encode(std::vector<unsigned char>(raw.begin(), raw.end()), false));
  }
}

TEST(DigestByNumber, TableEncodingsAndUnknownNumbers) {
  REQUIRE_TOOL("openssl");
  // This numbering is separate from that of create_hash, where 1 is sha1 and not md5. Numbers 6
  // and 7 both mean sha1.
  const std::pair<int, const char*> rows[] = {{1, "md5"},    {2, "sha256"}, {6, "sha1"},  {7, "sha1"},
                                              {8, "sha224"}, {9, "sha384"}, {10, "sha512"}};
  const std::string data = reference::bytes(123, 8);
  for (const auto& [number, name] : rows) {
    std::string hex = dgstHex(std::string("-") + name, data);
    // dgstHex answers lower case, while message_digest with encoding 0 gives upper case.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(zyl::message_digest(data, number, 0), hex) << name;
    const std::string raw = zyl::HexToBinary(hex);
    // Base64_Encode breaks lines at 72 columns, and so must message_digest: the 88 characters of a
    // SHA-512 digest take two lines.
    EXPECT_EQ(zyl::message_digest(data, number, 2),
              zyl::Base64_Encode(std::vector<unsigned char>(raw.begin(), raw.end()), false));
  }
  // 3 and 5 are gaps inside the numbered range; 0, 11 and -1 lie outside it. Both functions must
  // refuse them with the same code.
  for (int number : {0, 3, 5, 11, -1}) {
    try {
      zyl::message_digest(data, number, 0);
      FAIL() << number;
    } catch (const BEPlugin_Exception& error) {
      EXPECT_EQ(error.code(), 15000);
    }
    try {
      zyl::message_digest_algorithm(number);
      FAIL() << number;
    } catch (const BEPlugin_Exception& error) {
      EXPECT_EQ(error.code(), 15000);
      // The text is the same for this exception whatever the number was, so the cause has to be
      // read from code().
      EXPECT_STREQ(error.what(), "BEPlugin_Exception");
    }
  }
}

}  // namespace
