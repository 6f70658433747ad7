// The kvRX_ document-service functions through the real plug-in in the host simulator:
// small helpers, parameter blocks, and a login, store and fetch against the SOAP test
// service (scripts/test-service-soap).
#include "e2e_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/files.h"

namespace {

std::map<std::string, std::string> service_settings() {
  std::map<std::string, std::string> values;
  const char* env_path = std::getenv("ZYL_TEST_SERVICES_ENV");
  if (!env_path) return values;
  std::ifstream env(env_path);
  for (std::string line; std::getline(env, line);)
    if (const std::size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

// The installation's root key and pass phrase, set before the plug-in reads them.
struct RootKeyEnvironment {
  RootKeyEnvironment() {
    setenv("ZYL_KVRX_ROOT_KEY", "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0", 1);
    setenv("ZYL_KVRX_ROOT_PASSPHRASE", "tests", 1);
  }
};

class DocServiceFunctions : public testing::Test {
 protected:
  RootKeyEnvironment root_key;
  e2e::ScratchHome home;
  e2e::Host host;
};

// The plug-in reads the document-service settings once, at their first use, and keeps
// them for the process; so this runs in a process of its own, which reads them unset
// and leaves the rest of the suite's process configured.
// How many of the root-key functions answer other than an unconfigured installation
// should, each written to stderr.
int unconfigured_answers_wrong() {
  unsetenv("ZYL_KVRX_ROOT_KEY");
  unsetenv("ZYL_KVRX_ROOT_PASSPHRASE");
  e2e::ScratchHome home;
  e2e::Host host;
  const std::string missing = "Document service not configured: ZYL_KVRX_ROOT_KEY";
  const std::pair<std::string, std::string> answers[] = {
      {host.text("kvRX_EncryptParBlock_2Base64", {"USER:me"}), missing},
      {host.text("kvRX_AuthBase64Encrypted", {"cfeWyVN3Jyj077gxAO1MADYH39RWdWGR+iFgEkC3PXE="}), missing},
      // The plug-in keeps answering; pass-phrase blocks need no setting.
      {host.text("kvRX_EncryptParBlock_2Base64", {"A", "secret"}), "cfeWyVN3Jyj077gxAO1MADYH39RWdWGR+iFgEkC3PXE="}};
  int wrong = 0;
  for (const auto& [answer, expected] : answers)
    if (answer != expected) {
      std::fprintf(stderr, "answered \"%s\", expected \"%s\"\n", answer.c_str(), expected.c_str());
      ++wrong;
    }
  std::fflush(stderr);
  return wrong;
}

// The plug-in reads the document-service settings once, at their first use, and keeps
// them for the process; so this runs in a process of its own, which reads them unset
// and leaves the suite's own process configured.
TEST(DocServiceUnconfigured, RootKeyFunctionsSayWhatIsMissing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(unconfigured_answers_wrong()), testing::ExitedWithCode(0), "");
}

TEST_F(DocServiceFunctions, SmallHelpers) {
  EXPECT_EQ(host.text("kvRX_Text2Hex", {"abc"}), "616263");
  EXPECT_EQ(host.text("kvRX_Text2HexInv", {"abc"}), "9E9D9C");
  EXPECT_EQ(host.text("kvRX_Text2Hex", {"\xC3\xA9"}), "C3A9");
  EXPECT_EQ(host.text("kvRX_SHA512_digestHex", {"abc"}).substr(0, 16), "ddaf35a193617aba");
  EXPECT_EQ(host.text("kvRX_Version"), "ZYL Plugin 1.7.8.4");
  EXPECT_EQ(host.text("kvRX_Version", {"long"}), "ZYL Plugin 1.7.8.4");
  EXPECT_EQ(host.text("kvRX_Version", {"autoupdate"}), "01070804");
  EXPECT_EQ(host.text("kvRX_GetPHPSampleEncryptDecryptCode", {"secret", "hex"}),
            "FE093E77C05352D4CC8FF67C38099CDEFBCC1F20900A7D520481B90F04EC84E1");
  for (const auto& [name, args] : {std::pair{"kvRX_AMQP_Initialize", 0}, std::pair{"kvRX_AMQP_Send", 2},
                                   std::pair{"kvRX_AMQP_Listen", 1}, std::pair{"kvRX_AMQP_Close", 0}}) {
    const fmhost::CallOutcome outcome =
        args == 0 ? host.call(name) : args == 1 ? host.call(name, {"q"}) : host.call(name, {"q", "m"});
    EXPECT_EQ(outcome.status, fmhost::CallStatus::kCalled) << name;
    EXPECT_EQ(outcome.code, 0) << name;
    // An answer the host can show: the empty text, not a value never set.
    EXPECT_EQ(outcome.result.native_type(), fmx::DataType::kText) << name;
    EXPECT_EQ(outcome.result.get_as_text().utf8(), "") << name;
  }
}

TEST_F(DocServiceFunctions, ParameterBlocksAndTheDocumentKey) {
  EXPECT_EQ(host.text("kvRX_EncryptParBlock_2Base64", {"A", "secret"}), "cfeWyVN3Jyj077gxAO1MADYH39RWdWGR+iFgEkC3PXE=");
  const std::string framed = host.text("kvRX_EncryptParBlock_2Base64", {"USER:me\rPASSWORD:\xC3\xA6", "k", "Title"});
  EXPECT_EQ(framed.rfind("Title\r========== PARAMETERS =========\r", 0), 0u);
  EXPECT_EQ(host.text("kvRX_DecryptBase64_2ParBlock", {framed, "k"}), "USER:me\rPASSWORD:\xC3\xA6");
  EXPECT_EQ(host.text("kvRX_DecryptBase64_2ParBlock", {"", "k"}), "ERROR: Not a valid BAS64 Parameter block!");
  const fmhost::CallOutcome wrong = host.call("kvRX_DecryptBase64_2ParBlock", {framed, "not k"});
  EXPECT_NE(wrong.code, 0);  // other bytes come out; they are not UTF-8 text
  EXPECT_EQ(host.text("kvRX_SetDocumentEncryptionKey", {"abc", "HEX"}), "ERROR: HEX Keys has to be 64 characters");
  EXPECT_EQ(host.text("kvRX_SetDocumentEncryptionKey", {"pass phrase"}), "OK");
  EXPECT_EQ(host.text("kvRX_GetDocument", {"a", "b"}),
            "ERROR: Du m\xC3\xA5 kalle 'kvRX_Auth' f\xC3\xB8r du kaller kvRX_GetDocument!! ");
}

TEST_F(DocServiceFunctions, LoginStoreAndFetchAgainstTheService) {
  std::map<std::string, std::string> settings = service_settings();
  if (!settings.count("ZYL_SOAP_URL")) {
    if (std::getenv("ZYL_UNDER_MAKE_TEST")) FAIL() << "SOAP test service missing from ZYL_TEST_SERVICES_ENV";
    GTEST_SKIP() << "no SOAP test service: run under `make test`";
  }
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  const std::string session = "e2e-" + std::to_string(getpid());
  const std::string block = host.text(
      "kvRX_EncryptParBlock_2Base64",
      {"ENDPOINT-URL:" + settings["ZYL_SOAP_URL"] + "/" + session + "\rUSER:tester\rPASSWORD:pw&<1>\r"
       "DOCENCRYPTION-KEY:00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"});
  EXPECT_EQ(host.text("kvRX_AuthBase64Encrypted", {block}), "OK\rConnection OK");

  const std::filesystem::path folder = home.path() / "docs";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "note.txt", std::ios::binary) << "a note\n";
  EXPECT_EQ(host.text("kvRX_SaveDocument", {(folder / "note.txt").string(), "in/"}),
            "OK\rStored (NEW)\rnote.txt\rEncrypted file");
  const std::filesystem::path documents = std::filesystem::path(settings["ZYL_SOAP_STATE"]) / "documents" / session;
  EXPECT_EQ(std::filesystem::file_size(documents / "in" / "note.txt_encrypted"), 32u);

  const std::string local = (home.path() / "out").string() + "/";
  std::filesystem::create_directories(local);
  EXPECT_EQ(host.text("kvRX_GetDocument", {"", "in/note.txt_encrypted", local}),
            "OK\rDocument sent\r" + local + "note.txt_encrypted\r\rDecrypted file");
  EXPECT_EQ(test_support::read_file(local + "note.txt"), "a note\n");
  // Only the mark that ends the name goes, not one in the folder's name.
  const std::string backup = (home.path() / "backup_encrypted").string() + "/";
  std::filesystem::create_directories(backup);
  EXPECT_EQ(host.text("kvRX_GetDocument", {"note.txt_encrypted", "in/", backup}),
            "OK\rDocument sent\r" + backup + "note.txt_encrypted\r\rDecrypted file");
  EXPECT_EQ(test_support::read_file(backup + "note.txt"), "a note\n");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "backup"));
  // A folder that is not there: the status, the local refusal, the message and the path,
  // lines separated by carriage returns like every other answer.
  EXPECT_EQ(host.text("kvRX_GetDocument", {"note.txt_encrypted", "in/", local + "absent/"}),
            "OK\rERROR LOCAL:\rDocument sent/ERROR: Problems opening the file\r" + local + "absent/note.txt");
  std::error_code ignored;
  std::filesystem::remove_all(documents, ignored);
  std::filesystem::remove_all(std::filesystem::path(settings["ZYL_SOAP_STATE"]) / "sessions" / session, ignored);
}

// A local folder that does not fit the 255 bytes of the argument is refused, not cut
// (cut, ".../sub/" lost its "/" and the file went beside the folder); a plain document
// whose name holds "_encrypted" inside is fetched as it is once a key is set.
TEST_F(DocServiceFunctions, LongFoldersAndPlainNamesWithTheMark) {
  std::map<std::string, std::string> settings = service_settings();
  if (!settings.count("ZYL_SOAP_URL")) {
    if (std::getenv("ZYL_UNDER_MAKE_TEST")) FAIL() << "SOAP test service missing from ZYL_TEST_SERVICES_ENV";
    GTEST_SKIP() << "no SOAP test service: run under `make test`";
  }
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  const std::string session = "e2e-names-" + std::to_string(getpid());
  const std::string block =
      host.text("kvRX_EncryptParBlock_2Base64",
                {"ENDPOINT-URL:" + settings["ZYL_SOAP_URL"] + "/" + session + "\rUSER:tester\rPASSWORD:pw&<1>"});
  ASSERT_EQ(host.text("kvRX_AuthBase64Encrypted", {block}), "OK\rConnection OK");
  const std::filesystem::path folder = home.path() / "docs";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "my_encrypted_notes.txt", std::ios::binary) << "plain notes\n";
  EXPECT_EQ(host.text("kvRX_SaveDocument", {(folder / "my_encrypted_notes.txt").string(), "in/"}),
            "OK\rStored (NEW)\rmy_encrypted_notes.txt\rFile NOT encrypted");

  const std::string base = home.path().string() + "/";
  const std::string long_folder = base + std::string(256 - base.size() - 5, 'x') + "/sub/";
  ASSERT_EQ(long_folder.size(), 256u);
  std::filesystem::create_directories(long_folder);
  EXPECT_EQ(host.text("kvRX_GetDocument", {"my_encrypted_notes.txt", "in/", long_folder}),
            "ERROR: localPath is longer than 255 bytes");
  EXPECT_TRUE(std::filesystem::is_empty(long_folder));
  EXPECT_FALSE(std::filesystem::exists(long_folder.substr(0, long_folder.size() - 1) + "my_encrypted_notes.txt"));

  EXPECT_EQ(host.text("kvRX_SetDocumentEncryptionKey",
                      {"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF", "HEX"}),
            "OK");
  const std::string local = (home.path() / "out").string() + "/";
  std::filesystem::create_directories(local);
  EXPECT_EQ(host.text("kvRX_GetDocument", {"my_encrypted_notes.txt", "in/", local}),
            "OK\rDocument sent\r" + local + "my_encrypted_notes.txt");
  EXPECT_EQ(test_support::read_file(local + "my_encrypted_notes.txt"), "plain notes\n");

  const std::filesystem::path documents = std::filesystem::path(settings["ZYL_SOAP_STATE"]) / "documents" / session;
  std::error_code ignored;
  std::filesystem::remove_all(documents, ignored);
  std::filesystem::remove_all(std::filesystem::path(settings["ZYL_SOAP_STATE"]) / "sessions" / session, ignored);
}

} // namespace
