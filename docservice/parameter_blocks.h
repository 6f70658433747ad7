// Parameter blocks and the service login: the key derivation and AES-256-CBC used by
// the document-service functions, reading values from plain blocks, framing and
// unframing encrypted blocks, and the functions behind kvRX_EncryptParBlock_2Base64,
// kvRX_DecryptBase64_2ParBlock, kvRX_AuthBase64Encrypted and
// kvRX_SetDocumentEncryptionKey, written without host types so they can be tested alone.
//
// Cipher and derivation failures raise BEPlugin_Exception: 14000 derivation, 14001
// cipher initialisation, 14002 encryption, 14003 decryption.
#pragma once

#include <optional>
#include <string>

namespace docservice {

inline constexpr const char* kNotValidBlock = "ERROR: Not a valid BAS64 Parameter block!";
inline constexpr const char* kUsageTwoParameters = "Denne m\xC3\xA5 kalles med minst 2 parametere !!";

// Key (32 bytes) and IV (16 bytes) from the pass phrase: EVP_BytesToKey with
// AES-256-CBC, SHA-1, no salt and 5 rounds. A non-empty `given_key` leaves both alone.
void GenerateKeyAndInputVector(const std::string& pass_phrase, std::string& key, std::string& iv,
                               const std::string& given_key = "");

// AES-256-CBC with PKCS#7 padding; key 32 raw bytes, IV 16 bytes.
std::string Encrypt_AES(const std::string& key, const std::string& plain, const std::string& iv);
// An empty cipher text gives an empty result. A failing final step (bad padding, as
// with a wrong key) is not reported unless `check_final`: the result then lacks the
// last block. With `check_final` it raises 14003.
std::string Decrypt_AES(const std::string& key, const std::string& cipher, const std::string& iv,
                        bool check_final = false);

// The value after the first "name:" up to the next CR (or the end); empty when absent.
std::string getParameterFromBlock(const std::string& block, const std::string& name);

// The base64 text of a framed or bare encrypted block, decoded (tolerantly: both
// alphabets, white space trimmed). Empty when nothing decodes.
std::string UnframeAndDecodeBlock(const std::string& text);

// 64 upper-case hexadecimal digits of the bytes / the bytes of hexadecimal digits
// (BEPlugin_Exception 14001 when they are not hexadecimal).
std::string KeyToHex(const std::string& key);
std::string HexToKey(const std::string& hex);

// The PHP samples with "[HEXKEY]" replaced by the key's 64 digits.
std::string PhpDecryptSample(const std::string& hex_key);
std::string PhpEncryptSample(const std::string& hex_key);

// kvRX_EncryptParBlock_2Base64: no or an empty pass phrase encrypts with the root key;
// with a title the result is framed.
std::string EncryptParBlock(const std::string& text, const std::optional<std::string>& pass_phrase,
                            const std::optional<std::string>& title);
// kvRX_DecryptBase64_2ParBlock: the decrypted bytes up to the first NUL (not checked for
// UTF-8 here), or kNotValidBlock.
std::string DecryptParBlock(const std::string& block, const std::string& pass_phrase);
// kvRX_AuthBase64Encrypted: decrypts the block (root key without a pass phrase), tests
// the connection and, on HTTP status 200, replaces the login state.
std::string AuthBase64Encrypted(const std::string& block, const std::optional<std::string>& pass_phrase);
// kvRX_SetDocumentEncryptionKey: "OK" or an error text; mode "STD" or "HEX" in any case.
std::string SetDocumentEncryptionKey(const std::string& key, const std::string& mode);

} // namespace docservice
