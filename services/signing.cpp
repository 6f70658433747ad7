// Signing with keys and secrets, certificate chains, and the PEM and certificate
// helpers (see signing.h).
#include "services/signing.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/zero_bytes.h"
#include "services/crypto.h"
#include "services/encodings.h"

namespace zyl {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void freeBio(BIO* bio) { BIO_free_all(bio); }
void freeX509Stack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }

using BioPtr = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeX509Stack>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Fails the operation with `message`, leaving OpenSSL's error queue empty.
[[noreturn]] void fail(const char* message) {
  ERR_clear_error();
  throw std::runtime_error(message);
}

// BEPlugin_Exception with the low 16 bits of OpenSSL's last error code.
[[noreturn]] void failWithOpensslCode() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  throw BEPlugin_Exception(static_cast<std::int16_t>(code & 0xFFFF));
}

// The pass phrase of an encrypted PEM key: the password given (never a prompt).
int passwordCallback(char* buffer, int size, int, void* user) {
  const auto* password = static_cast<const std::string*>(user);
  if (!password || size <= 0) return 0;
  const int length = static_cast<int>(std::min<std::size_t>(password->size(), static_cast<std::size_t>(size)));
  std::memcpy(buffer, password->data(), static_cast<std::size_t>(length));
  return length;
}

BioPtr memoryBio(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string encodeSignature(const unsigned char* bytes, std::size_t length, std::string_view encoding) {
  return Base64_runtime_encode(std::string_view(reinterpret_cast<const char*>(bytes), length),
                               encoding == "base64url" ? 3 : 1);
}

bool isPkcs12Name(std::string_view name) { return has_extension(name, ".p12") || has_extension(name, ".pfx"); }

// Reads the whole file into `out`; false when it cannot be read.
bool readFile(const std::string& path, std::string& out) {
  check_no_zero_byte(path, "Path");
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string derBase64(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) fail("Failed to encode certificate");
  std::string text = base64_encode_len(der, static_cast<std::size_t>(length), true);
  OPENSSL_free(der);
  return text;
}

// PKCS#12 files exported by older tools protect their certificates with algorithms that
// OpenSSL keeps in its legacy provider (RC2-40, for example). They are read and used in
// a library context of their own holding the default and the legacy provider, made on
// first use and kept for the life of the process, so the process's own default context
// never offers the legacy algorithms. Without the legacy module modern files still work.
OSSL_LIB_CTX* pkcs12Context() {
  static OSSL_LIB_CTX* const context = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    if (made) {
      OSSL_PROVIDER_load(made, "default");
      OSSL_PROVIDER_load(made, "legacy");
      ERR_clear_error();
    }
    return made;
  }();
  return context;
}

// Makes the PKCS#12 context this thread's default while it lives.
class Pkcs12Scope {
 public:
  Pkcs12Scope() : previous_(pkcs12Context() ? OSSL_LIB_CTX_set0_default(pkcs12Context()) : nullptr) {}
  ~Pkcs12Scope() {
    if (previous_) OSSL_LIB_CTX_set0_default(previous_);
  }
  Pkcs12Scope(const Pkcs12Scope&) = delete;
  Pkcs12Scope& operator=(const Pkcs12Scope&) = delete;

 private:
  OSSL_LIB_CTX* previous_;
};

// What a PKCS#12 structure holds.
struct Pkcs12Contents {
  KeyPtr key;
  CertPtr certificate;
  CertStackPtr ca;
};

// Reads a PKCS#12 structure from `bio` and opens it with `password` (the caller holds a
// Pkcs12Scope); fails with `not_pkcs12` when the input is no PKCS#12 structure and with
// `not_opened` when it cannot be opened.
Pkcs12Contents readPkcs12(BIO* bio, std::string_view password, const char* not_pkcs12, const char* not_opened) {
  Pkcs12Ptr p12(d2i_PKCS12_bio(bio, nullptr));
  if (!p12) fail(not_pkcs12);
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* ca = nullptr;
  check_no_zero_byte(password, "Password", false);  // OpenSSL reads it up to a zero byte
  const std::string pass(password);
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &certificate, &ca) != 1) fail(not_opened);
  return {KeyPtr(key), CertPtr(certificate), CertStackPtr(ca)};
}

}  // namespace

EVP_PKEY* LoadPrivateKeyFromPKCS12(std::string_view input, std::string_view password, bool is_file) {
  if (is_file) check_no_zero_byte(input, "Path");
  const Pkcs12Scope scope;
  BioPtr bio(is_file ? BIO_new_file(std::string(input).c_str(), "rb") : BIO_new_mem_buf(input.data(), static_cast<int>(input.size())));
  if (!bio) fail("Unable to read PKCS12 input");
  return readPkcs12(bio.get(), password, "Failed to parse PKCS12 structure",
                    "PKCS12 parse failed \xE2\x80\x94 possibly wrong password")
      .key.release();
}

std::string SignWithCert(std::string_view data, const KeySource& source, std::string_view encoding,
                         std::string_view password) {
  const std::string pass(password);
  const bool pkcs12 = isPkcs12Name(source.name);
  std::optional<Pkcs12Scope> scope;  // a PKCS#12 key is used where it was read
  if (pkcs12) scope.emplace();
  KeyPtr key;
  if (pkcs12) {
    key.reset(LoadPrivateKeyFromPKCS12(source.data, password, source.is_text));
  } else if (source.data.find("-----BEGIN") != std::string::npos) {
    BioPtr bio = memoryBio(source.data);
    if (!bio) fail("Unable to read PEM buffer");
    key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, const_cast<std::string*>(&pass)));
  } else if (has_extension(source.name, ".pem") || has_extension(source.name, ".key")) {
    // Only a text names a file; a container's bytes are never taken for a path.
    if (source.is_text) {
      check_no_zero_byte(source.data, "Path");
      BioPtr bio(BIO_new_file(source.data.c_str(), "r"));
      if (!bio) fail("Unable to open PEM file");
      key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, const_cast<std::string*>(&pass)));
    }
  } else {
    fail("Invalid certificate type, must be PEM or PKS#12");
  }
  if (!key) fail("Unable to parse private key");

  DigestContextPtr context(EVP_MD_CTX_new());
  if (!context) fail("Failed to create MD context");
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) fail("DigestSignInit failed");
  if (EVP_DigestSignUpdate(context.get(), data.data(), data.size()) != 1) fail("DigestSignUpdate failed");
  std::size_t length = 0;
  if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) fail("DigestSignFinal failed");
  std::vector<unsigned char> signature(length);
  if (EVP_DigestSignFinal(context.get(), signature.data(), &length) != 1) fail("DigestSignFinal failed");
  return encodeSignature(signature.data(), length, encoding);
}

std::string SignWithSecret(std::string_view data, std::string_view secret, std::string_view encoding) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac;
  unsigned int length = 0;
  static const unsigned char kEmpty = 0;
  if (!HMAC(EVP_sha256(), secret.empty() ? &kEmpty : static_cast<const void*>(secret.data()),
            static_cast<int>(secret.size()), data.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), mac.data(), &length))
    fail("HMAC generation failed");
  return encodeSignature(mac.data(), length, encoding);
}

std::vector<std::string> ExtractCertChainBase64(const KeySource& source, std::string_view password) {
  std::vector<std::string> chain;
  const bool pkcs12 = isPkcs12Name(source.name);
  if (pkcs12) {
    const Pkcs12Scope scope;
    std::string file_bytes;
    const std::string* bytes = &source.data;
    if (source.is_text) {
      if (!readFile(source.data, file_bytes)) fail("Failed to create BIO for PKCS12");
      bytes = &file_bytes;
    }
    BioPtr bio = memoryBio(*bytes);
    if (!bio) fail("Failed to create BIO for PKCS12");
    const Pkcs12Contents contents =
        readPkcs12(bio.get(), password, "Failed to parse PKCS12", "Failed to parse PKCS12 structure");
    if (contents.certificate) chain.push_back(derBase64(contents.certificate.get()));
    const STACK_OF(X509)* ca = contents.ca.get();
    for (int i = 0; ca && i < sk_X509_num(ca); ++i) chain.push_back(derBase64(sk_X509_value(ca, i)));
    return chain;
  }
  BioPtr bio = memoryBio(source.data);
  if (!bio) fail("Failed to read PEM cert input");
  static const std::string kNoPassword;
  while (CertPtr certificate{PEM_read_bio_X509(bio.get(), nullptr, passwordCallback,
                                               const_cast<std::string*>(&kNoPassword))})
    chain.push_back(derBase64(certificate.get()));
  ERR_clear_error();  // the read that found no more certificates
  return chain;
}

BEBio::BEBio() : bio_(BIO_new(BIO_s_mem())) {
  if (!bio_) failWithOpensslCode();
}

BEBio::~BEBio() { BIO_free_all(bio_); }

std::string BEBio::extract() {
  const std::size_t waiting = BIO_ctrl_pending(bio_);
  std::string out(waiting, '\0');
  if (waiting == 0) return out;
  const int read = BIO_read(bio_, out.data(), static_cast<int>(waiting));
  out.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  return out;
}

std::string BEBio::extract(X509* certificate) {
  if (PEM_write_bio_X509(bio_, certificate) != 1) failWithOpensslCode();
  return extract();
}

std::string BEBio::extract(RSA* key) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (PEM_write_bio_RSAPrivateKey(bio_, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) failWithOpensslCode();
#pragma GCC diagnostic pop
  return extract();
}

std::string BEBio::extract(EVP_PKEY* key) {
  if (PEM_write_bio_PrivateKey(bio_, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) failWithOpensslCode();
  return extract();
}

BEX509::BEX509() : certificate_(X509_new()), name_(nullptr) {
  if (!certificate_) failWithOpensslCode();
  constexpr long kFiveYears = 157'680'000;  // seconds in five years of 365 days
  if (ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(certificate_), 0) ||
      !X509_gmtime_adj(X509_getm_notAfter(certificate_), kFiveYears)) {
    X509_free(certificate_);
    failWithOpensslCode();
  }
  name_ = X509_get_subject_name(certificate_);
}

BEX509::~BEX509() { X509_free(certificate_); }

void BEX509::set_private_key(EVP_PKEY* key) {
  if (X509_set_pubkey(certificate_, key) != 1) failWithOpensslCode();
  key_ = key;
}

void BEX509::add_name_entry(const std::string& field, const std::string& value) {
  if (field.empty() || value.empty()) return;
  if (X509_NAME_add_entry_by_txt(name_, field.c_str(), MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) != 1)
    failWithOpensslCode();
}

std::string BEX509::generate() {
  if (X509_set_issuer_name(certificate_, name_) != 1) failWithOpensslCode();
  if (!key_ || X509_sign(certificate_, key_, EVP_sha1()) <= 0) failWithOpensslCode();
  BEBio bio;
  return bio.extract(certificate_);
}

}  // namespace zyl
