// Parameter blocks: key derivation, the block ciphers checked against the openssl
// command, framing, reading values, the PHP samples and the document key.
#include "docservice/login_state.h"
#include "docservice/parameter_blocks.h"
#include "docservice/settings.h"
#include "core/be_plugin_exception.h"
#include "services/encodings.h"
#include "tests/docservice/docservice_test_support.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace docservice;
using docservice::testing::DocServiceTest;
using test_support::have_command;
using test_support::run_command;

class ParameterBlocks : public DocServiceTest {};

std::string decoded(const std::string& base64) {
  const auto bytes = zyl::Base64_Decode(base64);
  return std::string(bytes.begin(), bytes.end());
}

// Gives the code of the BEPlugin_Exception that the call throws, or 0 when it throws nothing. Any
// other exception passes through and fails the test.
std::int16_t code_of(auto&& call) {
  try {
    call();
  } catch (const BEPlugin_Exception& error) {
    return error.code();
  }
  return 0;
}

TEST_F(ParameterBlocks, PassPhraseBlocksAreDeterministicAndReadBack) {
  const std::string block = EncryptParBlock("A", std::string("secret"), std::nullopt);
  // Key and IV both come from the pass phrase, so equal input gives equal text. This fixed result
  // pins the derivation: if it changed, blocks made earlier could no longer be read.
  EXPECT_EQ(block, "cfeWyVN3Jyj077gxAO1MADYH39RWdWGR+iFgEkC3PXE=");
  // 16 bytes of IV, then one 16-byte cipher block holding the padded "A".
  EXPECT_EQ(decoded(block).size(), 32u);
  EXPECT_EQ(DecryptParBlock(block, "secret"), "A");
  EXPECT_EQ(EncryptParBlock("A", std::string("secret"), std::nullopt), block);
  const std::string empty_phrase = EncryptParBlock("x", std::nullopt, std::nullopt);
  EXPECT_EQ(EncryptParBlock("x", std::string(), std::nullopt), empty_phrase);  // root key both times
}

TEST_F(ParameterBlocks, FramesAndAlphabetsAllReadBack) {
  // 100 bytes in all: 8 and 12 for the two fields, 80 for the filling. Padded to 112 and with the
  // IV in front that makes 128 bytes, or 172 base64 characters before line breaks.
  const std::string plain = "USER:me\rPASSWORD:pw\r" + std::string(80, 'x');
  const std::string bare = EncryptParBlock(plain, std::string("k"), std::nullopt);
  ASSERT_NE(bare.find('\n'), std::string::npos);  // long enough to be line-broken
  const std::string framed = EncryptParBlock(plain, std::string("k"), std::string("My title"));
  EXPECT_EQ(framed, "My title\r========== PARAMETERS =========\r" + bare + "\r======= END PARAMETERS ======");
  // The same content in a Norwegian frame, with line feeds where the frame made above has carriage
  // returns: the reader has to take both.
  std::string norwegian = "Tittel\n========== PARAMETERE =========\n" + bare + "\n======= SLUTT PARAMETERE ======\n";
  std::string url_safe = bare;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  for (const std::string& text : {bare, framed, norwegian, url_safe, "  " + bare + "\n"})
    EXPECT_EQ(DecryptParBlock(text, "k"), plain) << text;
}

TEST_F(ParameterBlocks, BlocksThatHoldNothingAreRefusedCleanly) {
  for (const std::string& text : {std::string(), std::string("!!!"), std::string("======= END PARAMETERS ======"),
                                  std::string("========== PARAMETERS =========\r\r======= END PARAMETERS ======")})
    EXPECT_EQ(DecryptParBlock(text, "k"), kNotValidBlock) << text;
  EXPECT_EQ(DecryptParBlock("QUJD", "k"), "");  // three bytes: no IV, nothing to decrypt
}

TEST_F(ParameterBlocks, RootKeyBlocksUseTheConfiguredKeyAndPassPhraseIv) {
  DocServiceSettings settings;
  // 64 hex digits "A" are 32 bytes of 0xAA, the key given to Decrypt_AES below.
  settings.root_key_hex = std::string(64, 'A');
  settings.root_iv_passphrase = "abcde";
  set_docservice_settings(settings);
  reset_login_state();
  const std::string raw = decoded(EncryptParBlock("hello", std::nullopt, std::nullopt));
  std::string key;
  std::string iv;
  // Only the IV of this derivation is used. A root key block takes its key from root_key_hex and
  // its IV from the root pass phrase, and carries that IV as its first 16 bytes.
  GenerateKeyAndInputVector("abcde", key, iv);
  EXPECT_EQ(raw.substr(0, 16), iv);
  EXPECT_EQ(Decrypt_AES(std::string(32, '\xAA'), raw.substr(16), iv, true), "hello");
}

TEST_F(ParameterBlocks, RootKeyBlocksNeedTheRootKeyAndPassPhraseSettings) {
  const auto refusal = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const DocServiceNotConfigured& error) {
      return error.what();
    }
    return "no error";
  };
  // Made while the fixture's root key is still set, because after the change below no root key
  // block can be made.
  const std::string made_with_test_key = EncryptParBlock("ENDPOINT-URL:x", std::nullopt, std::nullopt);
  DocServiceSettings settings;  // what an installation has before it sets anything
  settings.namespace_host = "example.invalid";
  set_docservice_settings(settings);
  reset_login_state();
  EXPECT_EQ(refusal([] { EncryptParBlock("x", std::nullopt, std::nullopt); }),
            "Document service not configured: ZYL_KVRX_ROOT_KEY");
  // An empty pass phrase means the root key, just as no pass phrase does, so it is refused too
  // instead of encrypting under an empty phrase.
  EXPECT_EQ(refusal([] { EncryptParBlock("x", std::string(), std::nullopt); }),
            "Document service not configured: ZYL_KVRX_ROOT_KEY");
  EXPECT_EQ(refusal([&] { AuthBase64Encrypted(made_with_test_key, std::nullopt); }),
            "Document service not configured: ZYL_KVRX_ROOT_KEY");
  // Pass-phrase blocks need neither setting.
  EXPECT_EQ(DecryptParBlock(EncryptParBlock("A", std::string("secret"), std::nullopt), "secret"), "A");

  // With the key set, the refusal moves on to the pass phrase. While both were unset the key was
  // named, so the key is looked at first.
  settings.root_key_hex = std::string(64, 'A');
  set_docservice_settings(settings);
  reset_login_state();
  EXPECT_EQ(refusal([] { EncryptParBlock("x", std::nullopt, std::nullopt); }),
            "Document service not configured: ZYL_KVRX_ROOT_PASSPHRASE");
}

// The key and IV derived as EVP_BytesToKey does (SHA-1, 5 rounds, no salt), computed by
// python; the cipher by the openssl command.
std::string openssl_block(const std::string& pass_phrase, const std::string& plain) {
  // Each turn hashes the previous digest plus the phrase, then hashes the result four more times,
  // and yields 20 bytes. Three turns give 60: the first 32 are the key, the next 16 the IV, and
  // the last 12 go unused.
  const std::string kdf =
      "import hashlib,sys\n"
      "p=sys.argv[1].encode();out=b'';d=b''\n"
      "while len(out)<48:\n"
      "  d=d+p\n"
      "  for _ in range(5): d=hashlib.sha1(d).digest()\n"
      "  out+=d\n"
      "print(out[:32].hex(), out[32:48].hex())\n";
  // The script arrives on standard input and the phrase as a single-quoted shell argument, so a
  // phrase given here must not hold a single quote.
  const auto derived = run_command("python3 -c \"$(cat)\" '" + pass_phrase + "' 2>/dev/null", kdf);
  const std::string key = derived.output.substr(0, 64);
  // The key's 64 digits are followed by a space at position 64, so the IV starts at 65.
  const std::string iv = derived.output.substr(65, 32);
  const auto cipher = run_command("openssl enc -aes-256-cbc -K " + key + " -iv " + iv + " 2>/dev/null", plain);
  if (!derived.succeeded() || !cipher.succeeded()) return {};
  // The IV goes in front of the cipher text, the layout DecryptParBlock reads.
  return zyl::base64_encode(HexToKey(iv) + cipher.output);
}

TEST_F(ParameterBlocks, BlockMadeByTheOpensslCommandDecrypts) {
  if (!have_command("openssl") || !have_command("python3")) GTEST_SKIP() << "openssl or python3 missing";
  const std::string plain = "ENDPOINT-URL:https://x/\rUSER:\xC3\xA6gir\rPASSWORD:p";
  const std::string block = openssl_block("s3cret phrase", plain);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(DecryptParBlock(block, "s3cret phrase"), plain);
  // Works in this direction as well because the IV is derived and not random: both sides must
  // produce the very same text.
  EXPECT_EQ(EncryptParBlock(plain, std::string("s3cret phrase"), std::nullopt), block);
}

TEST_F(ParameterBlocks, ValuesAreReadUpToTheNextCarriageReturn) {
  struct Case {
    const char* block;
    const char* name;
    const char* value;
  };
  // The name is searched as plain text and the first hit counts, so "USER" is also found inside
  // "BASICAUTH-USER". A block holding both must put USER first to have it read. Only a carriage
  // return ends a value: spaces, line feeds and further colons belong to it, and a missing name
  // gives empty text.
  const Case cases[] = {
      {"USER:me\rPASSWORD:pw", "USER", "me"},
      {"USER:me\rPASSWORD:pw", "PASSWORD", "pw"},
      {"USER:me\rPASSWORD:pw", "OTP-SECRET", ""},
      {"USER: me \r", "USER", " me "},
      {"USER:me\nPASSWORD:pw", "USER", "me\nPASSWORD:pw"},
      {"BASICAUTH-USER:web\rUSER:me", "USER", "web"},
      {"USER:me\rBASICAUTH-USER:web", "BASICAUTH-USER", "web"},
      {"URL:a:b\r", "URL", "a:b"},
  };
  for (const Case& c : cases) EXPECT_EQ(getParameterFromBlock(c.block, c.name), c.value) << c.block << " " << c.name;
}

TEST_F(ParameterBlocks, PhpSamples) {
  const std::string decrypt = PhpDecryptSample("[HEXKEY]");
  const std::string encrypt = PhpEncryptSample("[HEXKEY]");
  EXPECT_EQ(decrypt.size(), 343u);
  EXPECT_EQ(encrypt.size(), 309u);
  EXPECT_NE(decrypt.find("\r    $method = \"aes-256-cbc\";\r    $key = \"[HEXKEY]\";\r"), std::string::npos);
  // The key derived from the pass phrase "secret", the same one DocumentKeyModes expects for it in
  // STD mode.
  const std::string hex = "FE093E77C05352D4CC8FF67C38099CDEFBCC1F20900A7D520481B90F04EC84E1";
  // With a pass phrase, the texts PHPDEC and PHPENC are not encrypted: the answer is a PHP sample
  // holding the key derived from that phrase.
  EXPECT_EQ(EncryptParBlock("PHPDEC", std::string("secret"), std::nullopt), PhpDecryptSample(hex));
  EXPECT_EQ(EncryptParBlock("PHPENC", std::string("secret"), std::nullopt), PhpEncryptSample(hex));
  EXPECT_NE(PhpDecryptSample(hex).find("$key = \"" + hex + "\";"), std::string::npos);
  EXPECT_EQ(decoded(EncryptParBlock("PHPDEC", std::nullopt, std::nullopt)).size(), 32u);  // root key: encrypted
}

TEST_F(ParameterBlocks, DocumentKeyModes) {
  const std::string hex = "FE093E77C05352D4CC8FF67C38099CDEFBCC1F20900A7D520481B90F04EC84E1";
  const std::string lower_hex = "fe093e77c05352d4cc8ff67c38099cdefbcc1f20900a7d520481b90f04ec84e1";
  struct Case {
    std::string key;
    std::string mode;
    std::string result;
    std::string stored;  // the document key afterwards (starts as "previous")
  };
  // STD derives the key from a phrase and HEX stores the 64 digits as given, lower case included.
  // The blank check comes before the mode is looked at, and an unknown mode answers with empty
  // text and stores nothing.
  const Case cases[] = {
      {"secret", "STD", "OK", hex},
      {"secret", "std", "OK", hex},
      {lower_hex, "HEX", "OK", lower_hex},
      {"abc", "HEX", "ERROR: HEX Keys has to be 64 characters", "previous"},
      {"secret", "other", "", "previous"},
      {"", "STD", "ERROR: Key cannot be blank", "previous"},
      {"", "whatever", "ERROR: Key cannot be blank", "previous"},
  };
  for (const Case& c : cases) {
    // Set again for each row, so a key stored by an earlier row cannot pass for this row's result.
    login_state().selectedDocKey = "previous";
    EXPECT_EQ(SetDocumentEncryptionKey(c.key, c.mode), c.result) << c.key << "/" << c.mode;
    EXPECT_EQ(login_state().selectedDocKey, c.stored) << c.key << "/" << c.mode;
  }
}

TEST_F(ParameterBlocks, CipherFailuresCarryTheirCodes) {
  std::string key;
  std::string iv;
  GenerateKeyAndInputVector("right", key, iv);
  const std::string cipher = Encrypt_AES(key, std::string(16, 'z'), iv);
  EXPECT_EQ(cipher.size(), 32u);  // a full block of padding after a whole block
  std::string wrong;
  // This overwrites iv as well. The padding sits in the second cipher block, whose decryption
  // depends on the first cipher block and not on the IV, so the failure below comes from the wrong
  // key.
  GenerateKeyAndInputVector("wrong", wrong, iv);
  EXPECT_EQ(code_of([&] { Decrypt_AES(wrong, cipher, iv, true); }), 14003);
  EXPECT_EQ(Decrypt_AES(wrong, cipher, iv).size(), 16u);  // unchecked: the last block is left out
  // 14001 covers a key of the wrong length and, in the next check, text that is not hex; 14003
  // above is the failed decryption.
  EXPECT_EQ(code_of([&] { Encrypt_AES("short", "x", iv); }), 14001);
  EXPECT_EQ(code_of([&] { HexToKey("XYZ0"); }), 14001);
  EXPECT_EQ(Decrypt_AES(key, "", iv), "");
}

} // namespace
