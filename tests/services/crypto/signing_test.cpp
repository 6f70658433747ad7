// Signing with keys and secrets, certificate chains and the certificate helpers,
// checked against openssl; keys and certificates are made by openssl for the suite.
#include "services/signing.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "compiler/builtins_reference_entries.h"
#include "services/crypto.h"
#include "services/encodings.h"
#include "tests/services/crypto/compiled_global_fixture.h"
#include "tests/services/crypto/reference_tools.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using reference::shell_quoted;

std::string stripNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Keys and certificates made by openssl once per run, in a folder removed at the end.
struct TestKeys {
  fs::path folder;
  bool ready = false;
};
const TestKeys& test_keys() {
  static const TestKeys keys = [] {
    TestKeys made;
    if (!reference::available("openssl")) return made;
    made.folder = fs::temp_directory_path() / ("zyl_signing_" + std::to_string(::getpid()));
    fs::create_directories(made.folder);
    const std::string script =
        "set -e; cd " + shell_quoted(made.folder.string()) + ";"
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem;"
        "cp rsa.pem rsa.key; cp rsa.pem rsa.txt;"
        "openssl pkey -in rsa.pem -aes256 -passout pass:secret -out rsa_enc.pem;"
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem;"
        "openssl pkey -in ec.pem -pubout -out ec_pub.pem;"
        "openssl req -x509 -key rsa.pem -subj /CN=leaf -days 2 -out leaf.pem;"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca1.key -subj /CN=ca1 -days 2 -out ca1.pem;"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca2.key -subj /CN=ca2 -days 2 -out ca2.pem;"
        "cat ca1.pem ca2.pem > cas.pem;"
        "openssl pkcs12 -export -inkey rsa.pem -in leaf.pem -certfile cas.pem -passout pass:pw -out bundle.p12;"
        "openssl pkcs12 -export -legacy -inkey rsa.pem -in leaf.pem -passout pass:pw -out legacy.p12;"
        "for c in leaf ca1 ca2; do openssl x509 -in $c.pem -outform DER | base64 -w0 > $c.b64; done";
    made.ready = reference::run("sh -c " + shell_quoted(script)).has_value();
    return made;
  }();
  return keys;
}

class RemoveTestKeys : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    if (!test_keys().folder.empty()) fs::remove_all(test_keys().folder, ignored);
  }
};
const auto* const kRemoveTestKeys = ::testing::AddGlobalTestEnvironment(new RemoveTestKeys);

class Signing : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(test_keys().ready) << "openssl could not make the test keys";
    folder = test_keys().folder;
  }

  static std::string path(const char* name) { return (folder / name).string(); }
  static zyl::KeySource text(const std::string& value) { return {value, value, true}; }
  static zyl::KeySource container(const char* file, const std::string& name) { return {test_support::read_file(folder / file), name, false}; }

  // The signature openssl makes of `data` with the RSA key, as standard base64.
  static std::string opensslRsaSignature(const std::string& data) {
    return stripNewline(*reference::run("openssl dgst -sha256 -sign " + shell_quoted(path("rsa.pem")) + " | base64 -w0", data));
  }

  static std::string errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  static inline fs::path folder;
};

TEST_F(Signing, RsaSignaturesFromPemTextFilesAndPkcs12AreOpenssls) {
  const std::string data = "header.payload";
  const std::string expected = opensslRsaSignature(data);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(zyl::SignWithCert(data, text(test_support::read_file(folder / "rsa.pem")), "base64", ""), expected);
  EXPECT_EQ(zyl::SignWithCert(data, text(path("rsa.key")), "base64", ""), expected);
  EXPECT_EQ(zyl::SignWithCert(data, text(path("rsa.pem")), "anything else", ""), expected);
  EXPECT_EQ(zyl::SignWithCert(data, text(test_support::read_file(folder / "rsa_enc.pem")), "base64", "secret"), expected);
  EXPECT_EQ(zyl::SignWithCert(data, text(path("bundle.p12")), "base64", "pw"), expected);
  // A container named in upper case is read as PKCS#12.
  EXPECT_EQ(zyl::SignWithCert(data, container("bundle.p12", "BUNDLE.P12"), "base64", "pw"), expected);
  // base64url: the same bytes, URL alphabet, no padding and no line breaks.
  const std::string url = zyl::SignWithCert(data, text(path("rsa.pem")), "base64url", "");
  EXPECT_EQ(url.find_first_of("=\n+/"), std::string::npos);
  const std::vector<unsigned char> url_bytes = zyl::Base64_Decode(url);
  EXPECT_EQ(zyl::base64_decode1(expected), std::string(url_bytes.begin(), url_bytes.end()));
}

TEST_F(Signing, LegacyPkcs12FilesAreReadWithoutEnablingLegacyAlgorithmsElsewhere) {
  const std::string expected = opensslRsaSignature("legacy");
  EXPECT_EQ(zyl::SignWithCert("legacy", text(path("legacy.p12")), "base64", "pw"), expected);
  EXPECT_EQ(zyl::SignWithCert("legacy", container("legacy.p12", "old.pfx"), "base64", "pw"), expected);
  EXPECT_EQ(zyl::ExtractCertChainBase64(text(path("legacy.p12")), "pw"),
            std::vector<std::string>{test_support::read_file(folder / "leaf.b64")});
  EVP_PKEY* key = zyl::LoadPrivateKeyFromPKCS12(path("legacy.p12"), "pw", true);
  EXPECT_NE(key, nullptr);
  EVP_PKEY_free(key);
  // The process's default context still has no legacy cipher.
  EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-40-CBC", nullptr);
  EXPECT_EQ(rc2, nullptr);
  EVP_CIPHER_free(rc2);
  ERR_clear_error();
}

TEST_F(Signing, EcSignaturesVerifyWithOpenssl) {
  const std::string data = "some data to sign";
  const std::string signature = zyl::SignWithCert(data, text(path("ec.pem")), "base64", "");
  const std::string der = zyl::base64_decode1(signature);
  const std::string sig_path = reference::write_temp_file("ec.sig", der);
  const auto verified = reference::run("openssl dgst -sha256 -verify " + shell_quoted(path("ec_pub.pem")) +
                                           " -signature " + shell_quoted(sig_path),
                                       data);
  ASSERT_TRUE(verified);
  EXPECT_EQ(stripNewline(*verified), "Verified OK");
}

TEST_F(Signing, KeySourceErrors) {
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", text(path("rsa.txt")), "base64", ""); }),
            "Invalid certificate type, must be PEM or PKS#12");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", text(path("missing.pem")), "base64", ""); }), "Unable to open PEM file");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", text(test_support::read_file(folder / "rsa_enc.pem")), "base64", "wrong"); }),
            "Unable to parse private key");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", text("-----BEGIN nothing"), "base64", ""); }),
            "Unable to parse private key");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", container("bundle.p12", "b.p12"), "base64", "wrong"); }),
            "PKCS12 parse failed \xE2\x80\x94 possibly wrong password");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", container("rsa.pem", "x.p12"), "base64", "pw"); }),
            "Failed to parse PKCS12 structure");
  EXPECT_EQ(errorOf([&] { zyl::SignWithCert("d", text(path("missing.p12")), "base64", "pw"); }),
            "Unable to read PKCS12 input");
  EXPECT_EQ(errorOf([&] { zyl::ExtractCertChainBase64(container("bundle.p12", "b.pfx"), "wrong"); }),
            "Failed to parse PKCS12 structure");
  EXPECT_EQ(errorOf([&] { zyl::ExtractCertChainBase64(container("rsa.pem", "b.pfx"), "pw"); }), "Failed to parse PKCS12");
  EXPECT_EQ(errorOf([&] { zyl::ExtractCertChainBase64(text(path("missing.p12")), "pw"); }),
            "Failed to create BIO for PKCS12");
}

TEST_F(Signing, SharedSecretIsHmacSha256) {
  // RFC 4231 test case 2.
  const std::string mac = zyl::HexToBinary("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(zyl::SignWithSecret("what do ya want for nothing?", "Jefe", "base64"), zyl::base64_encode_NoNewlines(mac));
  EXPECT_EQ(zyl::SignWithSecret("what do ya want for nothing?", "Jefe", "base64url"), zyl::Base64_runtime_encode(mac, 3));
}

TEST_F(Signing, CertificateChainsInOrder) {
  const std::string leaf = test_support::read_file(folder / "leaf.b64"), ca1 = test_support::read_file(folder / "ca1.b64"),
                    ca2 = test_support::read_file(folder / "ca2.b64");
  const std::string pem = test_support::read_file(folder / "leaf.pem") + test_support::read_file(folder / "rsa.pem") + test_support::read_file(folder / "ca1.pem") +
                          test_support::read_file(folder / "ca2.pem");
  EXPECT_EQ(zyl::ExtractCertChainBase64(text(pem), ""), (std::vector<std::string>{leaf, ca1, ca2}));
  EXPECT_TRUE(zyl::ExtractCertChainBase64(text(test_support::read_file(folder / "rsa.pem")), "").empty());
  for (const zyl::KeySource& source : {text(path("bundle.p12")), container("bundle.p12", "Bundle.PFX")}) {
    std::vector<std::string> chain = zyl::ExtractCertChainBase64(source, "pw");
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], leaf);
    std::sort(chain.begin() + 1, chain.end());
    std::vector<std::string> cas{ca1, ca2};
    std::sort(cas.begin(), cas.end());
    EXPECT_EQ(std::vector<std::string>(chain.begin() + 1, chain.end()), cas);
  }
}

TEST_F(Signing, SelfSignedCertificateBuilder) {
  const std::string pem = test_support::read_file(folder / "rsa.pem");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(""));
  BIO_free(bio);
  ASSERT_NE(key, nullptr);
  std::string certificate;
  {
    zyl::BEX509 builder;
    builder.set_private_key(key);
    builder.add_name_entry("CN", "zyl test");
    builder.add_name_entry("O", "");  // ignored
    certificate = builder.generate();
  }
  EXPECT_EQ(zyl::BEBio().extract(key).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EVP_PKEY_free(key);
  const auto shown = reference::run("openssl x509 -noout -text", certificate);
  ASSERT_TRUE(shown) << certificate;
  for (const char* part : {"Serial Number: 1", "sha1WithRSAEncryption", "Issuer: CN = zyl test", "Subject: CN = zyl test"})
    EXPECT_NE(shown->find(part), std::string::npos) << part << "\n" << *shown;
  EXPECT_EQ(zyl::BEBio().extract(), "");
  EXPECT_THROW(zyl::BEX509().add_name_entry("NoSuchField", "x"), BEPlugin_Exception);
}

// SIGNDATA from compiled ZYL source.
using CompiledSigning = CompiledGlobalTest;

TEST_F(CompiledSigning, KeysAndChains) {
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(test_keys().ready);
  const std::string folder = test_keys().folder.string();
  const std::string rsa = "\"" + folder + "/rsa.pem\"";
  const std::string p12 = "\"" + folder + "/bundle.p12\"";
  const std::string expected = stripNewline(*reference::run(
      "openssl dgst -sha256 -sign " + shell_quoted(folder + "/rsa.pem") + " | base64 -w0", "payload"));
  const std::string raw = zyl::base64_decode1(expected);
  EXPECT_EQ(evaluate("string", "signwithcert(\"payload\", " + rsa + ")"), "text:" + zyl::Base64_runtime_encode(raw, 3));
  EXPECT_EQ(evaluate("string", "signwithcert(\"payload\", " + rsa + ", 0)"), "text:" + expected);
  EXPECT_EQ(evaluate("string", "signwithcert(\"payload\", " + p12 + ", \"base64\", \"pw\")"), "text:" + expected);
  EXPECT_EQ(evaluate("string", "implode(\",\", extractcertchainbase64(" + p12 + ", \"pw\"))").substr(0, 5 + 20),
            "text:" + test_support::read_file(test_keys().folder / "leaf.b64").substr(0, 20));
  evaluate("string", "signwithcert(\"payload\", " + p12 + ", \"base64\", \"wrong\")");
  EXPECT_EQ(error_text(run_result).value_or(""), "PKCS12 parse failed \xE2\x80\x94 possibly wrong password");
}

// The built-in reference's example of signwithcert runs as written: the encoding is its
// third argument and the password its fourth.
TEST_F(CompiledSigning, ReferenceExampleSignsWithThePasswordFourth) {
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(test_keys().ready);
  std::string example;
  for (const BuiltinEntry& entry : builtinReferenceEntries())
    if (entry.signature.starts_with("signwithcert(")) example = entry.example;
  ASSERT_FALSE(example.empty());
  const std::string rsa = (test_keys().folder / "rsa.pem").string();
  const std::string leaf = (test_keys().folder / "leaf.pem").string();
  test_support::ScratchFolder temporary;
  const std::string key = (temporary.path() / "key.p12").string();
  ASSERT_TRUE(reference::run("openssl pkcs12 -export -inkey " + shell_quoted(rsa) + " -in " + shell_quoted(leaf) + " -passout pass:password -out " + shell_quoted(key)));
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  ::setenv("TMPDIR", temporary.path().c_str(), 1);
  const std::string shown = evaluate("string", example);
  const std::optional<std::string> error = error_text(run_result);
  if (old)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(error) << *error;
  const std::string raw = zyl::base64_decode1(stripNewline(*reference::run(
      "openssl dgst -sha256 -sign " + shell_quoted(rsa) + " | base64 -w0", "payload")));
  EXPECT_EQ(shown, "text:" + zyl::Base64_runtime_encode(raw, 3)) << example;
}

TEST_F(CompiledSigning, ContainerSources) {
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(test_keys().ready);
  const fs::path folder = test_keys().folder;
  std::error_code ignored;
  fs::copy_file(folder / "bundle.p12", folder / "BUNDLE.P12", fs::copy_options::overwrite_existing, ignored);
  const std::string expected = stripNewline(*reference::run(
      "openssl dgst -sha256 -sign " + shell_quoted((folder / "rsa.pem").string()) + " | base64 -w0", "payload"));
  const std::string source =
      "package t;\nfunction f()\n container c;\n container_loadfile(c, \"" + (folder / "BUNDLE.P12").string() +
      "\");\n string s = signwithcert(\"payload\", c, 0, \"pw\");\n"
      " return s + \"|\" + implode(\",\", extractcertchainbase64(c, \"pw\"));\nend\n";
  FunctionInfo fi = compile_function(source, "f");
  ASSERT_GE(fi.package_index, 0);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  const std::string shown = show(runtime.execute_Function(fi));
  const std::string leaf = test_support::read_file(folder / "leaf.b64");
  EXPECT_EQ(shown.substr(0, 5 + expected.size() + 1 + leaf.size()), "text:" + expected + "|" + leaf) << shown;
}

TEST_F(CompiledSigning, Secrets) {
  const std::string mac = zyl::HexToBinary("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const std::string call = "signwithsecret(\"what do ya want for nothing?\", \"Jefe\"";
  EXPECT_EQ(evaluate("string", call + ")"), "text:" + zyl::Base64_runtime_encode(mac, 3));
  EXPECT_EQ(evaluate("string", call + ", 3)"), "text:" + zyl::Base64_runtime_encode(mac, 3));
  EXPECT_EQ(evaluate("string", call + ", 0)"), "text:" + zyl::Base64_runtime_encode(mac, 1));
  EXPECT_EQ(evaluate("string", call + ", \"base64\")"), "text:" + zyl::Base64_runtime_encode(mac, 1));
}

}  // namespace
