// Version, PHP sample, digest and hex helpers of the document-service functions.
#include "docservice/small_functions.h"

#include "docservice/parameter_blocks.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace docservice {

namespace {

// Has to be kept in step with kPluginVersion, which the other version options return.
constexpr std::array<int, 4> kVersionNumbers = {1, 7, 8, 4};
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// Each byte is combined with `flip` by exclusive or before it is split: 0 leaves it alone, 0xFF
// inverts all its bits. The letter A, 0x41, gives "41" with the first and "BE" with the second.
std::string hex_of(const unsigned char* data, std::size_t length, const char* digits, unsigned char flip) {
  std::string out(length * 2, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char b = data[i] ^ flip;
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 0x0F];
  }
  return out;
}

// Two digits for each number make the text fixed in width, so versions compare correctly as text
// or number: 1, 7, 8, 4 becomes "01070804".
std::string autoupdate_text() {
  std::string text;
  for (int number : kVersionNumbers) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", number);
    text += digits;
  }
  return text;
}

} // namespace

// Options are compared exactly, so "Long" counts as unknown, whereas PhpSampleForPassPhrase
// ignores case.
std::string VersionText(const std::string& option, const std::string& plugin_name) {
  if (option.empty() || option == "short") return kPluginVersion;
  if (option == "long") return plugin_name + " " + kPluginVersion;
  if (option == "platform") return kPlatformName;
  if (option == "autoupdate") return autoupdate_text();
  return {};
}

// The key comes from the same derivation as in EncryptParBlock, so PHP code made from the sample
// can read blocks encrypted under that pass phrase. The derived IV is dropped, as each block
// carries its own.
std::string PhpSampleForPassPhrase(const std::string& pass_phrase, const std::string& option) {
  std::string wanted = option;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string key;
  std::string iv;
  GenerateKeyAndInputVector(pass_phrase, key, iv);
  const std::string hex_key = KeyToHex(key);
  if (wanted == "HEX") return hex_key;
  if (wanted == "DECRYPT") return PhpDecryptSample(hex_key);
  if (wanted == "ENCRYPT") return PhpEncryptSample(hex_key);
  return "ERROR: Invalid option applied (Should be ENCRYPT, DECRYPT, or HEX";
}

std::string kv_SHA512(const std::string& text) {
  std::array<unsigned char, SHA512_DIGEST_LENGTH> digest{};
  SHA512(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return hex_of(digest.data(), digest.size(), kLowerDigits, 0);
}

std::string kv_TextToHex(const std::string& text) {
  return hex_of(reinterpret_cast<const unsigned char*>(text.data()), text.size(), kUpperDigits, 0);
}

std::string kv_TextToHexInv(const std::string& text) {
  return hex_of(reinterpret_cast<const unsigned char*>(text.data()), text.size(), kUpperDigits, 0xFF);
}

} // namespace docservice
