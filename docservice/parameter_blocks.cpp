// Parameter blocks, the document-service ciphers and the service login.
#include "docservice/parameter_blocks.h"

#include "docservice/login_state.h"
#include "docservice/settings.h"
#include "docservice/soap_messages.h"
#include "core/be_plugin_exception.h"
#include "services/encodings.h"
#include "services/http_client.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

namespace docservice {

using zyl::Base64_Decode;
using zyl::base64_encode;
using zyl::hex_upper;

namespace {

constexpr std::int16_t kDerivationFailed = 14000;
constexpr std::int16_t kCipherInitFailed = 14001;
constexpr std::int16_t kEncryptFailed = 14002;
constexpr std::int16_t kDecryptFailed = 14003;

// AES-256 takes a 32-byte key, and CBC an IV of one 16-byte block. kIvBytes also serves as the
// spare block in the output buffers of Encrypt_AES and Decrypt_AES.
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;

// Both lists hold an English and a Norwegian form. EncryptParBlock writes the English pair from
// its own literals, so a change here has to be made there too, or UnframeAndDecodeBlock no longer
// recognises blocks framed by this code.
constexpr std::array<std::string_view, 2> kStartMarkers = {"========== PARAMETERS =========",
                                                           "========== PARAMETERE ========="};
constexpr std::array<std::string_view, 2> kEndMarkers = {"======= END PARAMETERS ======",
                                                         "======= SLUTT PARAMETERE ======"};

constexpr std::string_view kHexKeyPlaceholder = "[HEXKEY]";

// The sample shows the layout shared with EncryptParBlock and decrypt_block: under the base64 lie
// 16 bytes of IV, then the cipher text. Its lines end in CR, the line break FileMaker uses.
constexpr std::string_view kPhpDecrypt =
    "// PHP Function to decrypt\r"
    "function decrypt_AES_CBC ($encryptedText) {\r"
    "    $method = \"aes-256-cbc\";\r"
    "    $key = \"[HEXKEY]\";\r"
    "    $bkey = hex2bin($key);\r"
    "    $decoded = base64_decode($encryptedText);\r"
    "    $iv = substr($decoded, 0, 16);\r"
    "    $data = substr($decoded, 16);\r"
    "    return openssl_decrypt( $data, $method, $bkey, OPENSSL_RAW_DATA, $iv );\r"
    "}\r";

// The 16 bytes of the md5 digest fill exactly one IV. It is put before the cipher text, where the
// decrypt sample cuts it off again.
constexpr std::string_view kPhpEncrypt =
    "// PHP Function to encrypt\r"
    "function encrypt_AES_CBC ($plaintext) {\r"
    "    $method = \"aes-256-cbc\";\r"
    "    $key = \"[HEXKEY]\";\r"
    "    $bkey = hex2bin($key);\r"
    "    $iv = hex2bin(md5(microtime().rand()));\r"
    "    $data = openssl_encrypt($plaintext, $method, $bkey, OPENSSL_RAW_DATA, $iv);\r"
    "    return base64_encode($iv.$data);\r"
    "}\r";

// Lets unique_ptr release the context on every way out, including the exceptions thrown halfway
// through Encrypt_AES and Decrypt_AES.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// OpenSSL gets bare pointers and reads 32 and 16 bytes from them, so the lengths must be tested
// before the call; the order of the || terms ensures that. A longer IV is accepted and only its
// first 16 bytes count.
CipherContext new_context(const std::string& key, const std::string& iv, bool encrypt) {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context || key.size() != kKeyBytes || iv.size() < kIvBytes ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
    throw BEPlugin_Exception(kCipherInitFailed);
  return context;
}

// The search goes on behind the inserted key, so inserted text is never scanned again and the loop
// ends whatever hex_key holds.
std::string replace_placeholder(std::string_view sample, const std::string& hex_key) {
  std::string text(sample);
  for (std::size_t at = text.find(kHexKeyPlaceholder); at != std::string::npos;
       at = text.find(kHexKeyPlaceholder, at + hex_key.size()))
    text.replace(at, kHexKeyPlaceholder.size(), hex_key);
  return text;
}

// Markers are tried in list order, so the first listed one that occurs wins, even if another
// stands earlier in the text. `length` is set only on a hit; callers need it because the end
// markers differ in length.
std::size_t find_first_of_markers(const std::string& text, const std::array<std::string_view, 2>& markers,
                                  std::size_t& length) {
  for (std::string_view marker : markers) {
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
      length = marker.size();
      return at;
    }
  }
  return std::string::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unsigned char parameter matters: toupper is undefined for negative values, which bytes of
// UTF-8 text would give where char is signed.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Splits the decoded block into IV and cipher text and decrypts it; empty when the
// block is too short to hold an IV.
std::string decrypt_block(const std::string& decoded, const std::string& key) {
  // Of 48 decoded bytes, the first 16 are the IV and the other 32 the cipher text. With exactly 16
  // bytes the cipher text is empty, and so is the result.
  if (decoded.size() < kIvBytes) return {};
  return Decrypt_AES(key, decoded.substr(kIvBytes), decoded.substr(0, kIvBytes));
}

// The 32 bytes of the root key; DocServiceNotConfigured while none is set.
std::string root_key_bytes() { return HexToKey(required_setting(login_state().rootEncryptionKey, kRootKeySetting)); }

} // namespace

namespace {

// The root key is copied from the settings here. A later set_docservice_settings therefore reaches
// the login state only through reset_login_state.
LoginState initial_login_state() {
  LoginState state;
  state.rootEncryptionKey = docservice_settings().root_key_hex;
  return state;
}

} // namespace

LoginState& login_state() {
  static LoginState state = initial_login_state();
  return state;
}

void reset_login_state() { login_state() = initial_login_state(); }

// With no salt, the same pass phrase gives the same key and IV each time. Decryption relies on
// this to find the key again from the pass phrase alone.
void GenerateKeyAndInputVector(const std::string& pass_phrase, std::string& key, std::string& iv,
                               const std::string& given_key) {
  if (!given_key.empty()) return;
  std::array<unsigned char, kKeyBytes> key_bytes{};
  std::array<unsigned char, kIvBytes> iv_bytes{};
  const int length = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), nullptr, bytes(pass_phrase),
                                    static_cast<int>(pass_phrase.size()), 5, key_bytes.data(), iv_bytes.data());
  // EVP_BytesToKey returns the key length it derived, or 0 on failure. `key` and `iv` are assigned
  // only after this test, so a failure leaves the caller's strings as they were.
  if (length != kKeyBytes) throw BEPlugin_Exception(kDerivationFailed);
  key.assign(reinterpret_cast<const char*>(key_bytes.data()), key_bytes.size());
  iv.assign(reinterpret_cast<const char*>(iv_bytes.data()), iv_bytes.size());
}

std::string Encrypt_AES(const std::string& key, const std::string& plain, const std::string& iv) {
  CipherContext context = new_context(key, iv, true);
  // Padding adds 1 to 16 bytes, so one spare block is enough. A plain text of 20 bytes gets a
  // buffer of 36: the update writes 16, the final step another 16, and the result is cut to 32. A
  // plain text of 32 bytes grows to 48.
  std::string out(plain.size() + kIvBytes, '\0');
  int written = 0;
  if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written, bytes(plain),
                       static_cast<int>(plain.size())) != 1)
    throw BEPlugin_Exception(kEncryptFailed);
  int final_length = 0;
  if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &final_length) != 1)
    throw BEPlugin_Exception(kEncryptFailed);
  out.resize(static_cast<std::size_t>(written + final_length));
  return out;
}

std::string Decrypt_AES(const std::string& key, const std::string& cipher, const std::string& iv, bool check_final) {
  // Returns before new_context, so an empty cipher text succeeds even with a key or IV of the
  // wrong size.
  if (cipher.empty()) return {};
  CipherContext context = new_context(key, iv, false);
  std::string out(cipher.size() + kIvBytes, '\0');
  int written = 0;
  if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written, bytes(cipher),
                       static_cast<int>(cipher.size())) != 1)
    throw BEPlugin_Exception(kDecryptFailed);
  int final_length = 0;
  // While decrypting with padding, the update holds back the last full block until the final step
  // has checked it. If that check fails on 48 bytes of cipher text, the 32 bytes already written
  // remain and become the result. The length is set to 0 so that nothing depends on what the
  // failed call left in it.
  if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &final_length) != 1) {
    if (check_final) throw BEPlugin_Exception(kDecryptFailed);
    final_length = 0;
  }
  out.resize(static_cast<std::size_t>(written + final_length));
  return out;
}

// For the block "USER:abc", CR, "PASSWORD:x" and the name "USER", the value starts at 5, the CR is
// found at 8, and substr takes 3 characters: "abc". Names are case-sensitive, and spaces after the
// colon belong to the value.
std::string getParameterFromBlock(const std::string& block, const std::string& name) {
  const std::string pattern = name + ":";
  const std::size_t at = block.find(pattern);
  if (at == std::string::npos) return {};
  const std::size_t start = at + pattern.size();
  const std::size_t end = block.find('\r', start);
  return block.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string UnframeAndDecodeBlock(const std::string& text) {
  std::string base64 = text;
  std::size_t length = 0;
  // Everything up to the start marker goes, the title included, and the 1 takes the CR behind it.
  // The start must be cut first, as the end marker's position is then searched in what remains. If
  // that is "QUJD", CR and the end marker, the marker is at 5, erasing from 4 drops the CR too,
  // and "QUJD" decodes to "ABC". Text without markers is decoded as it stands.
  if (const std::size_t at = find_first_of_markers(base64, kStartMarkers, length); at != std::string::npos)
    base64.erase(0, std::min(base64.size(), at + length + 1));
  if (const std::size_t at = find_first_of_markers(base64, kEndMarkers, length); at != std::string::npos) {
    // An end marker at the very start leaves nothing to decode.
    base64.erase(at == 0 ? 0 : at - 1);
  }
  const std::vector<unsigned char> decoded = Base64_Decode(std::move(base64));
  return std::string(decoded.begin(), decoded.end());
}

std::string KeyToHex(const std::string& key) { return hex_upper(key); }

// Any even number of digits is accepted, in either case, and empty text gives an empty key; that a
// key has 32 bytes is enforced later by new_context. Each pair makes one byte: "4F" is 4 * 16 + 15
// = 79.
std::string HexToKey(const std::string& hex) {
  if (hex.size() % 2 != 0) throw BEPlugin_Exception(kCipherInitFailed);
  std::string key(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw BEPlugin_Exception(kCipherInitFailed);
    key[i] = static_cast<char>(high * 16 + low);
  }
  return key;
}

std::string PhpDecryptSample(const std::string& hex_key) { return replace_placeholder(kPhpDecrypt, hex_key); }
std::string PhpEncryptSample(const std::string& hex_key) { return replace_placeholder(kPhpEncrypt, hex_key); }

std::string EncryptParBlock(const std::string& text, const std::optional<std::string>& pass_phrase,
                            const std::optional<std::string>& title) {
  std::string key;
  std::string iv;
  // A missing and an empty pass phrase mean the same here: both select the root key.
  const bool root_key = !pass_phrase || pass_phrase->empty();
  if (root_key) {
    key = root_key_bytes();
    std::string unused_key;
    // Only the IV of this derivation is wanted. The derived key goes to a throwaway string, since
    // passing `key` would overwrite the root key just read.
    GenerateKeyAndInputVector(required_setting(docservice_settings().root_iv_passphrase, kRootPassPhraseSetting),
                              unused_key, iv);
  } else {
    GenerateKeyAndInputVector(*pass_phrase, key, iv);
    // With a pass phrase, these two words ask for a PHP sample holding the derived key instead of
    // being encrypted. Under the root key they are encrypted like other text, so this function
    // never puts the root key into a sample.
    if (text == "PHPDEC") return PhpDecryptSample(KeyToHex(key));
    if (text == "PHPENC") return PhpEncryptSample(KeyToHex(key));
  }
  const std::string cipher = Encrypt_AES(key, text, iv);
  // The IV travels in front of the cipher text, where decrypt_block takes it from.
  const std::string encoded = base64_encode(iv + cipher);
  if (!title) return encoded;
  return *title + "\r========== PARAMETERS =========\r" + encoded + "\r======= END PARAMETERS ======";
}

// The IV derived here is not used, as the block brings its own. Decrypt_AES runs without
// check_final, so a wrong pass phrase usually yields unreadable or shortened text rather than an
// error. A block that decodes to 1 to 15 bytes gives empty text, not kNotValidBlock.
std::string DecryptParBlock(const std::string& block, const std::string& pass_phrase) {
  const std::string decoded = UnframeAndDecodeBlock(block);
  if (decoded.empty()) return kNotValidBlock;
  std::string key;
  std::string iv;
  GenerateKeyAndInputVector(pass_phrase, key, iv);
  std::string plain = decrypt_block(decoded, key);
  if (const std::size_t nul = plain.find('\0'); nul != std::string::npos) plain.resize(nul);
  return plain;
}

std::string AuthBase64Encrypted(const std::string& block, const std::optional<std::string>& pass_phrase) {
  const std::string decoded = UnframeAndDecodeBlock(block);
  if (decoded.empty()) return kNotValidBlock;
  std::string key;
  // Only an absent pass phrase selects the root key; an empty one that is present goes through the
  // derivation like any other.
  if (pass_phrase) {
    std::string unused_iv;
    GenerateKeyAndInputVector(*pass_phrase, key, unused_iv);
  } else {
    key = root_key_bytes();
  }
  const std::string plain = decrypt_block(decoded, key);
  // The values are gathered in a separate record, so a failure anywhere before the final move
  // leaves the earlier login in force.
  LoginState read;
  read.c_url = getParameterFromBlock(plain, "ENDPOINT-URL");
  read.c_user = getParameterFromBlock(plain, "USER");
  read.c_pass = getParameterFromBlock(plain, "PASSWORD");
  read.selectedDocKey = getParameterFromBlock(plain, "DOCENCRYPTION-KEY");
  read.DocOTPsecret = getParameterFromBlock(plain, "OTP-SECRET");
  read.BasicUser = getParameterFromBlock(plain, "BASICAUTH-USER");
  read.BasicPass = getParameterFromBlock(plain, "BASICAUTH-PASS");

  // The trial request asks for no particular document: its purpose is to send the new user,
  // password and one-time code to the new endpoint before they are adopted.
  const std::string request = CreateGetDocumentRequest(read.c_user, read.c_pass, "TEST", "", "", read.DocOTPsecret);
  std::vector<std::string> headers = GetSoapStandardHeaders("GetDocument");
  if (!read.BasicUser.empty()) headers.push_back(GetHTTP_BasicAuthHdr(read.BasicUser, read.BasicPass, ""));
  const HTTPresponse response = SendHTTP_PostRequest(read.c_url, request, headers, "POST");
  // The HTTP status alone decides whether the login is adopted. The service's own Status and
  // Message are passed on to the caller without being interpreted.
  if (response.status != 200) return "ERR:" + std::to_string(response.status) + ", " + response.body;

  const GetDocumentresponse answer = parseGetDocumentResponse(response.body);
  LoginState& state = login_state();
  // The block carries no root key, so it has to be copied over before the move. Otherwise the
  // state would end up with an empty one, and the next use of the root key would throw
  // DocServiceNotConfigured.
  read.rootEncryptionKey = state.rootEncryptionKey;
  read.c_key.clear();
  state = std::move(read);
  return answer.Status + "\r" + answer.Message;
}

// Both modes leave 64 characters in selectedDocKey: "STD" derives 32 bytes from the key text and
// writes them as hexadecimal digits, "HEX" takes the digits as given. An unknown mode returns
// empty text and changes nothing.
std::string SetDocumentEncryptionKey(const std::string& key, const std::string& mode) {
  if (key.empty()) return "ERROR: Key cannot be blank";
  const std::string wanted = upper(mode);
  if (wanted == "STD") {
    std::string derived;
    std::string unused_iv;
    GenerateKeyAndInputVector(key, derived, unused_iv);
    login_state().selectedDocKey = KeyToHex(derived);
    return "OK";
  }
  if (wanted == "HEX") {
    if (key.size() != 64) return "ERROR: HEX Keys has to be 64 characters";
    login_state().selectedDocKey = key;
    return "OK";
  }
  return {};
}

} // namespace docservice
