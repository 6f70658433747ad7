// Signing and certificates: SHA-256 signatures with a private key from a PEM text or
// file or a PKCS#12 file or container, HMAC-SHA256 signatures with a shared secret,
// certificate chains as base64 DER texts, and two small OpenSSL helpers (a memory
// buffer that writes PEM text, and a self-signed certificate builder).
//
// Errors are std::runtime_error with fixed texts; BEBio and BEX509 throw
// BEPlugin_Exception with the low 16 bits of OpenSSL's last error code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/be_plugin_exception.h"

typedef struct bio_st BIO;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct rsa_st RSA;
typedef struct x509_st X509;
typedef struct X509_name_st X509_NAME;

namespace zyl {

// A key or certificate source: a text value (a PEM text, or the path of a key file),
// or a container value (the stored bytes of a file and its file name).
struct KeySource {
  std::string data;      // the text, or the container's bytes
  std::string name;      // the text, or the container's file name
  bool is_text = true;   // false for a container
};

// The SHA-256 signature of `data` with the source's private key: ".p12"/".pfx" names
// are PKCS#12 (a text is then a file path), data holding "-----BEGIN" is PEM text, a
// text named ".pem"/".key" is a PEM file. `password` unlocks PKCS#12 files and
// encrypted PEM keys. RSA keys give PKCS#1 v1.5 signatures, EC keys DER ECDSA ones.
// `encoding` "base64url" gives URL-safe base64 without padding, any other text
// standard base64 in one line. A key file path holding a zero byte, and a PKCS#12
// password holding one, throw std::invalid_argument (core/zero_bytes.h) before
// anything is read.
std::string SignWithCert(std::string_view data, const KeySource& source, std::string_view encoding,
                         std::string_view password);

// HMAC-SHA256 of `data` with the secret's bytes as key, encoded as SignWithCert.
std::string SignWithSecret(std::string_view data, std::string_view secret, std::string_view encoding);

// The certificates of a PEM text or of a PKCS#12 structure (a container named
// ".p12"/".pfx", or a text naming such a file), each DER-encoded as standard base64 in
// one line: for PKCS#12 the key's certificate first, then the CA certificates.
std::vector<std::string> ExtractCertChainBase64(const KeySource& source, std::string_view password);

// The private key of a PKCS#12 structure read from the file `input` (is_file) or from
// the bytes `input`; the caller frees it with EVP_PKEY_free.
EVP_PKEY* LoadPrivateKeyFromPKCS12(std::string_view input, std::string_view password, bool is_file);

// One OpenSSL memory buffer.
class BEBio {
 public:
  BEBio();
  ~BEBio();
  BEBio(const BEBio&) = delete;
  BEBio& operator=(const BEBio&) = delete;

  // All bytes waiting in the buffer ("" when none).
  std::string extract();
  // The PEM form of a certificate, an RSA private key or a private key (unencrypted).
  std::string extract(X509* certificate);
  std::string extract(RSA* key);
  std::string extract(EVP_PKEY* key);

 private:
  BIO* bio_;
};

// A self-signed certificate under construction: serial 1, valid from now for five
// years of 365 days. The private key is not owned.
class BEX509 {
 public:
  BEX509();
  ~BEX509();
  BEX509(const BEX509&) = delete;
  BEX509& operator=(const BEX509&) = delete;

  // The key's public half goes into the certificate; the key signs it in generate().
  void set_private_key(EVP_PKEY* key);
  // Adds a subject entry such as "CN"; does nothing when either text is empty.
  void add_name_entry(const std::string& field, const std::string& value);
  // Issuer = subject, signed with SHA-1; the certificate as PEM text.
  std::string generate();

 private:
  X509* certificate_;
  X509_NAME* name_;          // the certificate's subject name (owned by the certificate)
  EVP_PKEY* key_ = nullptr;  // not owned
};

}  // namespace zyl
