// Digests, HMACs and AES-CBC of the integration services, the key preparation they
// share, and digests addressed by algorithm number.
//
// Methods of create_hash and create_hmac: 0 MD5, 1 SHA-1, 2 SHA-256, 3 SHA-384,
// 4 SHA-512. Cipher methods: 0 AES-128-CBC (16-byte key), 1 AES-192-CBC (24),
// 2 AES-256-CBC (32). Encodings: 0 base64, 1 hexadecimal, anything else raw bytes.
// Cipher texts are the 16-byte IV followed by the PKCS#7-padded CBC cipher text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/be_plugin_exception.h"

typedef struct evp_md_st EVP_MD;

namespace zyl {

// The digest of the text, encoded: 0 base64 in one line, 1 lower-case hex, other raw.
// Another method: std::runtime_error "Unknown hash method: <method>".
std::string create_hash(int method, std::string_view text, int encoding);
// The HMAC of `data` under `key` with the method's digest, encoded as create_hash.
std::string create_hmac(int method, std::string_view key, std::string_view data, int encoding);

// Two hexadecimal digits of either case per byte; an odd length or a foreign character
// raises std::invalid_argument.
std::string HexToBinary(std::string_view hex);

// The cipher key as hexadecimal: a key text of exactly 2L hexadecimal digits is the key
// itself (returned as given); any other text is a pass phrase whose L key bytes come
// from EVP_BytesToKey (SHA-1, no salt, 5 rounds), returned in upper case. A method
// outside 0..2: "Invalid encryption method"; a failed derivation: "Key encoding error".
std::string GenerateKey(int method, std::string_view key_text);

// Encrypts `plain` with a fresh random IV and writes IV + cipher text into `out`,
// encoded: 0 base64 with 72-column lines, 1 upper-case hex, other raw.
void Encrypt_AES_cbc(int method, std::string_view key_text, std::string_view plain, std::string& out, int encoding);
// Decodes `input` (0 base64, 1 hex of either case, other raw), takes its first 16
// bytes as the IV and writes the plain bytes into `out`. A wrong key or damaged data
// whose padding does not check raises "Decryption failed: wrong key or damaged data".
void Decrypt_AES_cbc(int method, std::string_view key_text, std::string_view input, std::string& out, int encoding);

// True when `path` ends in `extension`, the path's tail compared in lower case with
// the extension as given (so pass the extension in lower case).
bool has_extension(std::string_view path, std::string_view extension);

// The number of MDC-2 among the digests by number.
inline constexpr int kMdc2Algorithm = 4;
// Digest by number: 1 MD5, 2 SHA-256, 4 MDC-2, 6 and 7 SHA-1, 8 SHA-224, 9 SHA-384,
// 10 SHA-512; any other number: BEPlugin_Exception 15000. OpenSSL builds without an
// MDC-2 digest object (the system's) give std::runtime_error for 4; message_digest
// computes MDC-2 itself (services/mdc2.h).
const EVP_MD* message_digest_algorithm(int number);
// Encoding 2: base64 with 72-column lines; any other value: upper-case hexadecimal.
std::string encode_digest(const unsigned char* bytes, std::size_t length, int encoding);
// The digest of the text under message_digest_algorithm(algorithm) (MDC-2 by
// mdc2_digest), by encode_digest.
std::string message_digest(std::string_view text, int algorithm, int encoding);

}  // namespace zyl
