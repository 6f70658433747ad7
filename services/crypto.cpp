// Digests, HMACs and AES-CBC (see crypto.h).
#include "services/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "services/encodings.h"
#include "services/mdc2.h"

namespace zyl {
namespace {

// Lets a unique_ptr release the cipher context on every way out, including the many throws between
// creating it and the last step.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// AES works on 16-byte blocks whatever the key length, and a CBC IV is one block long, so this one
// constant sizes both the IV prefix and the room for padding.
constexpr int kBlockSize = 16;

const EVP_MD* hashMethod(int method) {
  using Digest = const EVP_MD* (*)();
  // The position in the table is the public method number, so new digests may only be added at the
  // end. Method 2, for example, picks EVP_sha256.
  static constexpr Digest kDigests[] = {EVP_md5, EVP_sha1, EVP_sha256, EVP_sha384, EVP_sha512};
  if (method < 0 || method >= static_cast<int>(std::size(kDigests)))
    throw std::runtime_error("Unknown hash method: " + std::to_string(method));
  return kDigests[method]();
}

// Cipher and key length of a cipher method; null for a method outside 0..2.
struct CipherMethod {
  // Null marks an unknown method. cipherMethod does not throw, so each caller tests this first and
  // words its own error.
  const EVP_CIPHER* cipher;
  int key_length;
};
CipherMethod cipherMethod(int method) {
  switch (method) {
    case 0: return {EVP_aes_128_cbc(), 16};
    case 1: return {EVP_aes_192_cbc(), 24};
    case 2: return {EVP_aes_256_cbc(), 32};
    default: return {nullptr, 0};
  }
}

// A view, not a copy: the buffer must outlive it. The callers encode or copy the bytes before
// their buffer goes.
std::string_view asText(const unsigned char* bytes, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes), length};
}

// Digest and HMAC output: 0 base64 in one line, 1 lower-case hex, other raw.
std::string encodeHash(const unsigned char* bytes, std::size_t length, int encoding) {
  const std::string_view raw = asText(bytes, length);
  switch (encoding) {
    case 0: return base64_encode_NoNewlines(raw);
    case 1: return hex_lower(raw);
    default: return std::string(raw);
  }
}

bool isHexText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// -1 marks a character that is no digit; 'b' and 'B' both give 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

CipherContext newCipherContext() {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
  return context;
}

// OpenSSL takes these lengths as int. Stopping two blocks short of INT32_MAX leaves room for the
// IV and the padding, so the total output length still fits. HMAC keys and pass phrases go through
// the same check.
int checkedLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT32_MAX - 2 * kBlockSize)) throw std::length_error("Data too large to encrypt");
  return static_cast<int>(length);
}

}  // namespace

std::string create_hash(int method, std::string_view text, int encoding) {
  const EVP_MD* digest = hashMethod(method);
  // Sized for the largest digest; `length` then tells how many bytes count, such as 32 for
  // SHA-256.
  std::array<unsigned char, EVP_MAX_MD_SIZE> out;
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), out.data(), &length, digest, nullptr))
    throw std::runtime_error("Digest failed");
  return encodeHash(out.data(), length, encoding);
}

std::string create_hmac(int method, std::string_view key, std::string_view data, int encoding) {
  const EVP_MD* digest = hashMethod(method);
  std::array<unsigned char, EVP_MAX_MD_SIZE> out;
  unsigned int length = 0;
  // An empty view may carry a null pointer, which HMAC does not treat as an empty key. Pointing at
  // a real byte with length 0 keeps empty keys and data well defined.
  static const unsigned char kEmpty = 0;
  const auto* data_bytes = data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data());
  if (!HMAC(digest, key.empty() ? &kEmpty : static_cast<const void*>(key.data()), checkedLength(key.size()),
            data_bytes, data.size(), out.data(), &length))
    throw std::runtime_error("HMAC generation failed");
  return encodeHash(out.data(), length, encoding);
}

std::string HexToBinary(std::string_view hex) {
  // Must come first: an even length is what keeps hex[2 * i + 1] inside the text in the loop
  // below.
  if (hex.size() % 2 != 0) throw std::invalid_argument("Invalid hexadecimal text: odd number of digits");
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexValue(hex[2 * i]);
    const int low = hexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("Invalid hexadecimal text: not a hexadecimal digit");
    // The first digit is the high half: "4f" gives 4 << 4 | 15 = 79.
    out[i] = static_cast<char>(high << 4 | low);
  }
  return out;
}

std::string GenerateKey(int method, std::string_view key_text) {
  const CipherMethod chosen = cipherMethod(method);
  if (!chosen.cipher) throw std::runtime_error("Invalid encryption method");
  // The length depends on the method: 32 hex digits are the key itself for method 0, but a pass
  // phrase for method 2, which expects 64.
  if (key_text.size() == static_cast<std::size_t>(2 * chosen.key_length) && isHexText(key_text))
    return std::string(key_text);
  std::array<unsigned char, EVP_MAX_KEY_LENGTH> key{};
  // EVP_BytesToKey derives an IV as well, but it is dropped: encryption draws a random one and
  // decryption reads it from the data.
  std::array<unsigned char, EVP_MAX_IV_LENGTH> iv{};
  static const unsigned char kEmpty = 0;
  // With a null phrase EVP_BytesToKey only reports the key length and derives nothing, so an empty
  // phrase needs a real address.
  const auto* phrase = key_text.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key_text.data());
  // Digest, missing salt and round count all shape the key. Changing any of them makes data
  // already encrypted under a pass phrase unreadable.
  const int derived = EVP_BytesToKey(chosen.cipher, EVP_sha1(), nullptr, phrase, checkedLength(key_text.size()), 5,
                                     key.data(), iv.data());
  if (derived != chosen.key_length) throw std::runtime_error("Key encoding error");
  return hex_upper(asText(key.data(), static_cast<std::size_t>(derived)));
}

void Encrypt_AES_cbc(int method, std::string_view key_text, std::string_view plain, std::string& out, int encoding) {
  CipherContext context = newCipherContext();
  const CipherMethod chosen = cipherMethod(method);
  if (!chosen.cipher) throw std::runtime_error("Invalid encryption method");
  // GenerateKey answers exactly two digits per key byte, so the decoded string has the length the
  // cipher reads; OpenSSL gets no length to check it against.
  const std::string key = HexToBinary(GenerateKey(method, key_text));
  // Layout: IV, cipher text, one spare block, since padding adds 1 to 16 bytes. A 20-byte text
  // gets 52 bytes, of which 16 + 32 = 48 are used.
  std::vector<unsigned char> bytes(kBlockSize + plain.size() + kBlockSize);
  // The IV is drawn straight into the first block, so it already stands in front of the cipher
  // text.
  if (RAND_status() != 1 || RAND_bytes(bytes.data(), kBlockSize) != 1)
    throw std::runtime_error("Failed to generate random data for IV and key");
  if (EVP_EncryptInit_ex(context.get(), chosen.cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         bytes.data()) != 1)
    throw std::runtime_error("Encryption init failed");
  int written = 0;
  if (EVP_EncryptUpdate(context.get(), bytes.data() + kBlockSize, &written,
                        reinterpret_cast<const unsigned char*>(plain.data()), checkedLength(plain.size())) != 1)
    throw std::runtime_error("Encryption update failed");
  int final_written = 0;
  // Update wrote whole blocks only. For 20 bytes it wrote 16, and this step adds the padded last
  // block right behind them.
  if (EVP_EncryptFinal_ex(context.get(), bytes.data() + kBlockSize + written, &final_written) != 1)
    throw std::runtime_error("Encryption final failed");
  // `out` is first touched after this point, so a failed encryption leaves it as it was.
  const std::string_view result = asText(bytes.data(), static_cast<std::size_t>(kBlockSize + written + final_written));
  switch (encoding) {
    case 0: out = base64_encode_newlines(result); break;
    case 1: out = hex_upper(result); break;
    default: out.assign(result); break;
  }
}

void Decrypt_AES_cbc(int method, std::string_view key_text, std::string_view input, std::string& out, int encoding) {
  CipherContext context = newCipherContext();
  const CipherMethod chosen = cipherMethod(method);
  if (!chosen.cipher) throw std::runtime_error("Invalid decryption method");
  const std::string key = HexToBinary(GenerateKey(method, key_text));
  std::string decoded;
  switch (encoding) {
    case 0: decoded = base64_decode2(input); break;
    case 1: decoded = HexToBinary(input); break;
    default: decoded.assign(input); break;
  }
  // Also keeps the subtraction for cipher_length from wrapping below zero. Exactly 16 bytes pass
  // here but fail in the final step, which finds no padded block.
  if (decoded.size() < static_cast<std::size_t>(kBlockSize))
    throw std::out_of_range("Encrypted data is shorter than its 16-byte IV");
  const auto* bytes = reinterpret_cast<const unsigned char*>(decoded.data());
  if (EVP_DecryptInit_ex(context.get(), chosen.cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         bytes) != 1)
    throw std::runtime_error("Decryption init failed");
  const std::size_t cipher_length = decoded.size() - kBlockSize;
  // The extra block is the headroom OpenSSL asks for in the output of a decrypting update.
  std::vector<unsigned char> plain(cipher_length + kBlockSize);
  int written = 0;
  // The last block is held back until its padding can be checked: 32 cipher bytes holding a
  // 20-byte text give 16 here and 4 in the final step.
  if (EVP_DecryptUpdate(context.get(), plain.data(), &written, bytes + kBlockSize, checkedLength(cipher_length)) != 1)
    throw std::runtime_error("Decryption update failed");
  // A padding that does not check means a wrong key or damaged data: reporting what
  // the update step produced as the plain text would pass garbage off as a result.
  int final_written = 0;
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &final_written) != 1)
    throw std::runtime_error("Decryption failed: wrong key or damaged data");
  out.assign(asText(plain.data(), static_cast<std::size_t>(written + final_written)));
}

bool has_extension(std::string_view path, std::string_view extension) {
  // Without this the start position of the tail would wrap around.
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    // Folds ASCII letters only, independent of the locale, so bytes of UTF-8 characters are
    // compared unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

const EVP_MD* message_digest_algorithm(int number) {
  switch (number) {
    case 1: return EVP_md5();
    case 2: return EVP_sha256();
    case kMdc2Algorithm: {
      // Looked up by name at run time, so a library without MDC-2 gives null here.
      const EVP_MD* mdc2 = EVP_get_digestbyname("MDC2");
      if (!mdc2) throw std::runtime_error("Digest algorithm not available: MDC-2");
      return mdc2;
    }
    case 6:
    case 7: return EVP_sha1();
    case 8: return EVP_sha224();
    case 9: return EVP_sha384();
    case 10: return EVP_sha512();
    // Inside run_plugin_function this exception becomes error code 15000, while the
    // std::runtime_error above would end as -1 unless the function answers exceptions as text.
    default: throw BEPlugin_Exception(15000);
  }
}

std::string encode_digest(const unsigned char* bytes, std::size_t length, int encoding) {
  if (encoding == 2) return Base64_Encode(std::vector<unsigned char>(bytes, bytes + length), false);
  return hex_upper(asText(bytes, length));
}

std::string message_digest(std::string_view text, int algorithm, int encoding) {
  // Branches off before the lookup, which could throw for this number.
  if (algorithm == kMdc2Algorithm) {
    const std::string digest = mdc2_digest(text);
    return encode_digest(reinterpret_cast<const unsigned char*>(digest.data()), digest.size(), encoding);
  }
  const EVP_MD* digest = message_digest_algorithm(algorithm);
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  std::array<unsigned char, EVP_MAX_MD_SIZE> out;
  unsigned int length = 0;
  // The order matters: the null test short-circuits the calls that would use the context, and each
  // step runs only if the one before succeeded.
  if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1)
    throw std::runtime_error("Digest failed");
  return encode_digest(out.data(), length, encoding);
}

}  // namespace zyl
