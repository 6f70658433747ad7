// Login, connection test, fetch and store against the SOAP test service
// (scripts/test-service-soap).
#include "docservice/document_transfer.h"
#include "docservice/login_state.h"
#include "docservice/parameter_blocks.h"
#include "docservice/settings.h"
#include "core/be_plugin_exception.h"
#include "tests/docservice/docservice_test_support.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace docservice;
using test_support::have_command;
using docservice::testing::read_file;
using test_support::run_command;
using docservice::testing::SoapServiceTest;
using docservice::testing::write_file;

// 64 hex digits, the 32 bytes that AES-256 needs.
const std::string kDocKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

class DocumentService : public SoapServiceTest {
 protected:
  // Builds an encrypted login block titled "Login" under the pass phrase "phrase". extra is
  // appended right after the password, so it has to begin with the carriage return that ends that
  // field. path picks an endpoint of the test service, such as "/basic".
  std::string block(const std::string& user, const std::string& password, const std::string& extra = "",
                    const std::string& path = "/") {
    return EncryptParBlock("ENDPOINT-URL:" + url + path + "\rUSER:" + user + "\rPASSWORD:" + password + extra,
                           std::string("phrase"), std::string("Login"));
  }
  // ASSERT_EQ leaves only this helper: after a failed login the calling test still runs on, so
  // later failures in the same test may just follow from the first.
  void login(const std::string& extra = "") {
    ASSERT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>", extra), std::string("phrase")), "OK\rConnection OK");
  }
  // The first function gives the desktop folder, the second the temporary one, both with a
  // trailing "/". They hold the fixture's this pointer, so they must not outlive the test, and
  // they do not create the folders: a test that writes there does so itself.
  HostFolders folders() const {
    return {[this] { return (scratch / "desk").string() + "/"; }, [this] { return (scratch / "tmp").string() + "/"; }};
  }
};

TEST_F(DocumentService, LoginFromABlockFillsTheState) {
  login("\rDOCENCRYPTION-KEY:" + kDocKey);
  const LoginState& state = login_state();
  EXPECT_EQ(state.c_user, "tester");
  EXPECT_EQ(state.c_pass, "pw&<1>");
  EXPECT_EQ(state.c_url, url + "/");
  EXPECT_EQ(state.c_key, "");
  EXPECT_EQ(state.selectedDocKey, kDocKey);
  const std::string request = last_request();
  EXPECT_NE(request.find("<UN>tester</UN>"), std::string::npos);
  // The password holds "&", "<" and ">" on purpose: unescaped, they would break the XML of the
  // request.
  EXPECT_NE(request.find("<PW>pw&amp;&lt;1&gt;</PW>"), std::string::npos);
  EXPECT_NE(request.find("<Key>TEST</Key>"), std::string::npos);
  // The connection test goes out as a GetDocument call, so logging in leaves a request behind.
  // Tests that check that nothing was sent remove last-request.xml first.
  EXPECT_NE(last_headers().find("SoapAction: GetDocument\n"), std::string::npos);
}

TEST_F(DocumentService, FailedLoginsLeaveTheStateAlone) {
  login();
  // rfind with position 0 matches only at the start, so just the error code is pinned and the
  // wording after it is free.
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "wrong"), std::string("phrase")).rfind("ERR:500, ", 0), 0u);
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>"), std::string("other phrase")).rfind("ERR:-1, ", 0), 0u);
  EXPECT_EQ(AuthBase64Encrypted("", std::nullopt), kNotValidBlock);
  // Still the password of the first login: the three refused attempts must not replace a working
  // one.
  EXPECT_EQ(login_state().c_pass, "pw&<1>");
}

TEST_F(DocumentService, OneTimeCodeAndBasicLogin) {
  // This user needs a one-time code: the same password is refused without OTP-SECRET in the block
  // and accepted with it.
  EXPECT_EQ(AuthBase64Encrypted(block("otpuser", "otp-pw"), std::string("phrase")).rfind("ERR:500, ", 0), 0u);
  EXPECT_EQ(AuthBase64Encrypted(block("otpuser", "otp-pw", "\rOTP-SECRET:JBFHX9CSUMMI2IFV"), std::string("phrase")),
            "OK\rConnection OK");
  // The "/basic" endpoint wants an HTTP Basic login besides the user and password in the message,
  // and answers 401 without it.
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>", "", "/basic"), std::string("phrase")).rfind("ERR:401, ", 0),
            0u);
  // The BASICAUTH fields follow USER and PASSWORD. Put first, BASICAUTH-USER would be found in a
  // search for USER.
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>", "\rBASICAUTH-USER:web\rBASICAUTH-PASS:web-pw", "/basic"),
                                std::string("phrase")),
            "OK\rConnection OK");
  EXPECT_EQ(login_state().BasicUser, "web");
  EXPECT_EQ(AuthTest("tester", "pw&<1>", url + "/"), "OK\rConnection OK");
  EXPECT_EQ(login_state().BasicUser, "");  // the plain test clears the Basic login and one-time secret
  EXPECT_EQ(login_state().c_user, "tester");
  // Nothing is expected to listen on port 1, so there is no HTTP status to report and the code is
  // -1.
  EXPECT_EQ(AuthTest("x", "y", "http://127.0.0.1:1/").rfind("ERR:-1, ", 0), 0u);
}

// A password cut at a zero byte would pass the test with less than was given.
TEST_F(DocumentService, LoginTextsHoldingAZeroByteAreRefused) {
  const std::string nul(1, '\0');
  // With the file gone, finding it again at the end would mean that one of the refused calls had
  // sent something.
  std::filesystem::remove(requests / "last-request.xml");
  EXPECT_THROW(AuthTest("tester", "pw&<1>" + nul + "wrong", url + "/"), std::invalid_argument);
  EXPECT_THROW(AuthTest("tester" + nul + "x", "pw&<1>", url + "/"), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(requests / "last-request.xml"));
}

TEST_F(DocumentService, AnswersWithoutTheExpectedShapeStillLogIn) {
  // The answer is normally a status and a message joined by a carriage return, as in
  // "OK\rConnection OK". Here both parts are empty, so only the separator is left, and the login
  // is still kept.
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>", "", "/notxml"), std::string("phrase")), "\r");
  EXPECT_EQ(login_state().c_user, "tester");
  EXPECT_EQ(AuthBase64Encrypted(block("tester", "pw&<1>", "", "/prefixed"), std::string("phrase")), "\r");
}

TEST_F(DocumentService, StoreAndFetchPlainDocuments) {
  login();
  write_file(scratch / "report.txt", "line one\nline two\n");
  // The reply has four parts joined by carriage returns: status, the service's message, the stored
  // name, and whether the file was encrypted. An empty mode stores a new document.
  EXPECT_EQ(SaveDocument((scratch / "report.txt").string(), "team/", "", ""),
            "OK\rStored (NEW)\rreport.txt\rFile NOT encrypted");
  EXPECT_EQ(read_file(documents / "team" / "report.txt"), "line one\nline two\n");
  // The mode is taken in any letter case, and "new" refuses a document that already exists.
  EXPECT_EQ(SaveDocument((scratch / "report.txt").string(), "team/", "NeW", ""),
            "ERROR\rDocument exists\rreport.txt\rFile NOT encrypted");
  // Update also creates: copy.txt did not exist in team/ before this call. The last argument
  // replaces the local file's name.
  EXPECT_EQ(SaveDocument((scratch / "report.txt").string(), "team/", "update", "copy.txt"),
            "OK\rStored (UPDATE)\rcopy.txt\rFile NOT encrypted");

  const std::string local = scratch.string() + "/";
  // With no file name given, the remote path is split after its last "/": "team/copy.txt" is sent
  // as file copy.txt in path team/.
  EXPECT_EQ(GetDocument("", "team/copy.txt", local, "", folders()), "OK\rDocument sent\r" + local + "copy.txt");
  EXPECT_NE(last_request().find("<FileName>copy.txt</FileName>\n            <Path>team/</Path>"), std::string::npos);
  EXPECT_EQ(read_file(scratch / "copy.txt"), "line one\nline two\n");
  EXPECT_EQ(GetDocument("report.txt", "team/", local, "other.txt", folders()),
            "OK\rDocument sent\r" + local + "other.txt");
  EXPECT_EQ(read_file(scratch / "other.txt"), "line one\nline two\n");
  // The reply still names the local path, but no file is made there, not even an empty one.
  EXPECT_EQ(GetDocument("", "missing.txt", local, "", folders()),
            "ERROR\rDocument not found: missing.txt\r" + local + "missing.txt\rNo content in file");
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing.txt"));
  // The fetch worked but the local file could not be opened, and the reply still begins with "OK".
  // A caller has to look at the second part to notice the local error.
  EXPECT_EQ(GetDocument("report.txt", "team/", local + "no/such/", "", folders()),
            "OK\rERROR LOCAL:\rDocument sent/ERROR: Problems opening the file\r" + local + "no/such/report.txt");
  EXPECT_EQ(SaveDocument((scratch / "absent.txt").string(), "", "", ""),
            "ERROR: The document could not be opened: Filename: " + (scratch / "absent.txt").string());
  // A folder is refused with the same answer as a file that does not exist.
  EXPECT_EQ(SaveDocument(scratch.string(), "", "", ""),
            "ERROR: The document could not be opened: Filename: " + scratch.string());
}

TEST_F(DocumentService, DesktopAndTemporaryFolders) {
  // Replaces the settings whole, so the root key is gone too. The login below does not need it,
  // because its block is made with a pass phrase.
  DocServiceSettings settings;
  settings.volumes_prefix = "";
  set_docservice_settings(settings);
  login();
  write_file(documents / "d.txt", "desk");
  std::filesystem::create_directories(scratch / "desk");
  std::filesystem::create_directories(scratch / "tmp");
  // An empty local path means the desktop folder, and "[TEMP]" in the next call the temporary one.
  EXPECT_EQ(GetDocument("d.txt", "", "", "", folders()), "OK\rDocument sent\r" + (scratch / "desk/d.txt").string());
  EXPECT_EQ(GetDocument("d.txt", "", "[TEMP]", "t.txt", folders()),
            "OK\rDocument sent\r" + (scratch / "tmp/t.txt").string());
  EXPECT_EQ(read_file(scratch / "tmp/t.txt"), "desk");
}

TEST_F(DocumentService, EncryptedDocumentsRoundTrip) {
  login("\rDOCENCRYPTION-KEY:" + kDocKey);
  const std::string content(1000, '\x01');
  write_file(scratch / "x.pdf", content);
  // The reply gives the name x.pdf, while the service holds the document as x.pdf_encrypted.
  EXPECT_EQ(SaveDocument((scratch / "x.pdf").string(), "", "", ""), "OK\rStored (NEW)\rx.pdf\rEncrypted file");
  const std::string stored = read_file(documents / "x.pdf_encrypted");
  // 16 bytes of IV, then the content: 1000 bytes are 62 full blocks and 8 bytes over, padded to 63
  // blocks or 1008 bytes.
  ASSERT_EQ(stored.size(), 16u + 1008u);
  if (have_command("openssl")) {
    const std::string iv = KeyToHex(stored.substr(0, 16));
    // tail -c +17 starts at the 17th byte and so drops the IV, which openssl gets through -iv
    // instead.
    EXPECT_EQ(run_command("tail -c +17 | openssl enc -d -aes-256-cbc -K " + kDocKey + " -iv " + iv + " 2>/dev/null", stored).output,
              content);
  }
  std::filesystem::create_directories(scratch / "desk");
  std::filesystem::remove(scratch / "x.pdf");
  DocServiceSettings settings;
  settings.volumes_prefix = "";
  set_docservice_settings(settings);
  const std::string desk = (scratch / "desk").string() + "/";
  // The reply repeats the name with its ending although the decrypted file is written as x.pdf.
  // The filemac part is filled here because the desktop folder was used; with a folder given by
  // the caller it stays empty.
  EXPECT_EQ(GetDocument("x.pdf_encrypted", "", "", "", folders()),
            "OK\rDocument sent\r" + desk + "x.pdf_encrypted\rfilemac:" + desk + "\rDecrypted file");
  EXPECT_EQ(read_file(scratch / "desk/x.pdf"), content);

  login_state().selectedDocKey.clear();  // without a key the bytes are written as they came
  EXPECT_EQ(GetDocument("x.pdf_encrypted", "", desk, "", folders()), "OK\rDocument sent\r" + desk + "x.pdf_encrypted");
  EXPECT_EQ(read_file(scratch / "desk/x.pdf_encrypted"), stored);

  // A wrong key fails instead of writing garbage where the padding it decrypts is wrong,
  // as for this fixed IV (CBC has no check beyond the padding, so a random IV would let
  // about one wrong key in 256 through).
  std::string key_bytes;
  for (size_t i = 0; i < kDocKey.size(); i += 2)
    key_bytes += static_cast<char>(std::stoi(kDocKey.substr(i, 2), nullptr, 16));
  const std::string fixed_iv(16, '\x2A');
  write_file(documents / "fixed_encrypted", fixed_iv + Encrypt_AES(key_bytes, content, fixed_iv));
  // 64 digits have the right length, so the call gets past the size check and fails in the
  // decryption itself.
  login_state().selectedDocKey = std::string(64, 'F');
  EXPECT_THROW(GetDocument("fixed_encrypted", "", desk, "y", folders()), BEPlugin_Exception);
  // No file is left at the target, so a failed decryption cannot be mistaken for a fetched
  // document.
  EXPECT_FALSE(std::filesystem::exists(scratch / "desk/y"));

  // 8 bytes cannot even hold the 16-byte IV.
  write_file(documents / "short_encrypted", "tooshort");
  login_state().selectedDocKey = kDocKey;
  EXPECT_THROW(GetDocument("short_encrypted", "", desk, "", folders()), std::runtime_error);
}

// A document is decrypted only when its name ends in "_encrypted", and loses only that
// ending; the folder and the rest of the name stay as the caller gave them. A name
// holding the mark elsewhere is a plain document, written as it came.
TEST_F(DocumentService, DecryptedDocumentsAreWrittenWhereTheCallerSaid) {
  login("\rDOCENCRYPTION-KEY:" + kDocKey);
  const std::string content = "decrypted\n";
  write_file(scratch / "r.txt", content);
  ASSERT_EQ(SaveDocument((scratch / "r.txt").string(), "", "", ""), "OK\rStored (NEW)\rr.txt\rEncrypted file");
  const std::string stored = read_file(documents / "r.txt_encrypted");
  // The same encrypted bytes under three names, so whatever differs below comes from the name
  // alone.
  for (const char* name : {"b_encrypted_c.txt", "b_encrypted_c.txt_encrypted", "_encrypted"})
    write_file(documents / name, stored);
  // A folder that itself ends in the mark: the ending may be taken off the file name only, never
  // off the path.
  std::filesystem::create_directories(scratch / "backup_encrypted");
  std::filesystem::create_directories(scratch / "desk");
  const std::string local = scratch.string() + "/";
  // The ending is also taken off a local name the caller gives, so copy_encrypted is written as
  // copy, while my_encrypted_copy keeps its name and is decrypted too. A document named just
  // "_encrypted" keeps it, since nothing would be left.
  struct Case {
    std::string fetched, folder, local_name, written;
    bool decrypted;
  } cases[] = {
      {"r.txt_encrypted", "backup_encrypted/", "", "backup_encrypted/r.txt", true},
      {"r.txt_encrypted", "backup_encrypted/", "copy_encrypted", "backup_encrypted/copy", true},
      {"r.txt_encrypted", "desk/", "my_encrypted_copy", "desk/my_encrypted_copy", true},
      {"b_encrypted_c.txt", "desk/", "", "desk/b_encrypted_c.txt", false},
      {"b_encrypted_c.txt_encrypted", "desk/", "", "desk/b_encrypted_c.txt", true},
      {"_encrypted", "desk/", "", "desk/_encrypted", true},
  };
  for (const Case& c : cases) {
    // The reply shows the name as asked for, with its ending, so it can differ from the written
    // file's name in c.written. The two carriage returns enclose the empty filemac part.
    EXPECT_EQ(GetDocument(c.fetched, "", local + c.folder, c.local_name, folders()),
              "OK\rDocument sent\r" + local + c.folder + (c.local_name.empty() ? c.fetched : c.local_name) +
                  (c.decrypted ? "\r\rDecrypted file" : ""))
        << c.fetched;
    EXPECT_EQ(read_file(scratch / c.written), c.decrypted ? content : stored) << c.written;
  }
  // Nothing went next to the folders.
  for (const char* other : {"backup", "b", "my", "desk/b", "desk/my"})
    EXPECT_FALSE(std::filesystem::exists(scratch / other)) << other;
}

// A plain document whose name holds "_encrypted" inside, stored without a key, is
// fetched as it is once a key is set.
TEST_F(DocumentService, PlainDocumentWithTheMarkInsideItsNameIsFetchedWithAKeySet) {
  login();
  write_file(scratch / "my_encrypted_notes.txt", "plain notes\n");
  ASSERT_EQ(SaveDocument((scratch / "my_encrypted_notes.txt").string(), "", "", ""),
            "OK\rStored (NEW)\rmy_encrypted_notes.txt\rFile NOT encrypted");
  login_state().selectedDocKey = kDocKey;
  const std::string local = scratch.string() + "/fetched/";
  std::filesystem::create_directories(local);
  EXPECT_EQ(GetDocument("my_encrypted_notes.txt", "", local, "", folders()),
            "OK\rDocument sent\r" + local + "my_encrypted_notes.txt");
  EXPECT_EQ(read_file(local + "my_encrypted_notes.txt"), "plain notes\n");
}

// Folders and names are used whole: one that does not fit the 255 bytes of its buffer,
// or holds a zero byte, is refused before anything is sent, read or written; 255 bytes
// still fit.
TEST_F(DocumentService, FoldersAndNamesThatCannotBeUsedWholeAreRefused) {
  login();
  write_file(documents / "d.txt", "doc");
  const std::string base = scratch.string() + "/";
  // A folder of 256 bytes with its "/": cut to 255 it would lose the "/" and the file
  // would go beside it.
  const std::string long_folder = base + std::string(256 - base.size() - 5, 'x') + "/sub/";
  ASSERT_EQ(long_folder.size(), 256u);
  std::filesystem::create_directories(long_folder);
  // One byte less than the folder above, the longest that is accepted.
  const std::string fitting = base + std::string(255 - base.size() - 1, 'y') + "/";
  ASSERT_EQ(fitting.size(), 255u);
  std::filesystem::create_directories(fitting);
  std::filesystem::remove(requests / "last-request.xml");
  // The length is needed: without it the text would end at its first byte and be empty.
  const std::string nul("\0", 1);
  // The calls run while the array is filled, before the loop compares anything, so the checks
  // after the loop cover all of them. The SaveDocument rows with a bad remote path or name use a
  // local file that does not exist, which shows that the lengths are checked before the file is
  // opened.
  struct Case {
    std::string answer, expected;
  } cases[] = {
      {GetDocument("d.txt", "", long_folder, "", folders()), "ERROR: localPath is longer than 255 bytes"},
      {GetDocument("d.txt", "", base, std::string(256, 'n'), folders()), "ERROR: localName is longer than 255 bytes"},
      {GetDocument(std::string(256, 'f'), "", base, "", folders()), "ERROR: fileName is longer than 255 bytes"},
      {GetDocument("", std::string(250, 'r') + "/d.txt", base, "", folders()),
       "ERROR: remotePath is longer than 255 bytes"},
      {GetDocument("d.txt", "", base + "a" + nul + "b/", "", folders()),
       "ERROR: localPath holds a zero byte: " + base + "a\\0b/"},
      {GetDocument("d.txt", "", base, "d.txt" + nul + ".x", folders()), "ERROR: localName holds a zero byte: d.txt\\0.x"},
      {SaveDocument(base + std::string(256, 's'), "", "", ""), "ERROR: localPathName is longer than 255 bytes"},
      {SaveDocument(base + "d.txt" + nul + ".x", "", "", ""),
       "ERROR: localPathName holds a zero byte: " + base + "d.txt\\0.x"},
      {SaveDocument(base + "d.txt", std::string(256, 'p'), "", ""), "ERROR: remotePath is longer than 255 bytes"},
      {SaveDocument(base + "d.txt", "", "", std::string(256, 'q')), "ERROR: remoteName is longer than 255 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
  EXPECT_FALSE(std::filesystem::exists(requests / "last-request.xml")) << "a refused call sent a request";
  EXPECT_TRUE(std::filesystem::is_empty(long_folder));
  // Where the file would land if the folder had been cut to 255 bytes and lost its "/".
  EXPECT_FALSE(std::filesystem::exists(long_folder.substr(0, long_folder.size() - 1) + "d.txt"));
  EXPECT_FALSE(std::filesystem::exists(base + "a"));
  EXPECT_FALSE(std::filesystem::exists(base + "d.txt"));
  // The limit holds for each text by itself: folder and name together make 260 bytes here, and the
  // document is still written.
  EXPECT_EQ(GetDocument("d.txt", "", fitting, "", folders()), "OK\rDocument sent\r" + fitting + "d.txt");
  EXPECT_EQ(read_file(fitting + "d.txt"), "doc");
}

TEST_F(DocumentService, WrongSizedDocumentKeySendsNothing) {
  // The login takes a key of any length, here 10 digits; the size is first checked when a document
  // is stored.
  login("\rDOCENCRYPTION-KEY:0123456789");
  write_file(scratch / "a.txt", "a");
  // Removes the login's own request, which would otherwise look like one sent by SaveDocument.
  std::filesystem::remove(requests / "last-request.xml");
  EXPECT_EQ(SaveDocument((scratch / "a.txt").string(), "", "", ""), "ERROR: Wrong size of Doc encryption key");
  EXPECT_FALSE(std::filesystem::exists(requests / "last-request.xml"));
}

TEST_F(DocumentService, StoreFailuresAreReported) {
  write_file(scratch / "a.txt", "a");
  // Not logged in: empty user and URL go out and the client's failure comes back.
  EXPECT_EQ(SaveDocument((scratch / "a.txt").string(), "", "", "").rfind("SOAP ERROR\rError code:-1\r", 0), 0u);
  login_state().c_url = url + "/";
  // Now the service is reached, but the user is still empty, so the refusal is its own error 500
  // and no longer the client's -1.
  EXPECT_EQ(SaveDocument((scratch / "a.txt").string(), "", "", "").rfind("SOAP ERROR\rError code:500\r", 0), 0u);
}

TEST(DocumentTransferText, PathsAndBuffers) {
  EXPECT_EQ(ReplaceString("Disk:Users:me:a.pdf", ":", "/"), "Disk/Users/me/a.pdf");
  // Replaced text is not searched again: three letters become six and the search ends, although
  // the new text holds the searched letter.
  EXPECT_EQ(ReplaceString("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(CutToBuffer(std::string(300, 'x'), kTextBuffer).size(), 255u);
  // 254 bytes and a two-byte character make 256. Cutting at 255 would split the character, so it
  // is dropped whole and 254 bytes stay.
  EXPECT_EQ(CutToBuffer(std::string(254, 'x') + "\xC3\xA6", kTextBuffer), std::string(254, 'x'));
  EXPECT_EQ(CutToBuffer("short", kModeBuffer), "short");
}

} // namespace
