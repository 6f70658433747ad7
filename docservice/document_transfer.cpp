// Document fetch and store against the document service.
#include "docservice/document_transfer.h"

#include "docservice/login_state.h"
#include "docservice/parameter_blocks.h"
#include "docservice/settings.h"
#include "docservice/soap_messages.h"
#include "core/zero_bytes.h"
#include "services/http_client.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace docservice {

namespace {

// Fetches documents from the document service into local files and stores local files there, each
// over one SOAP request sent by HTTP POST. Fetch and store run in the same order: refuse unusable
// arguments, build and send the request from the shared login state, turn a status other than 200
// into an error text, then parse the body. The answers are texts whose parts are separated by
// "\r". A missing IV, or a failure to make one, is thrown instead. A document key in the login
// state makes the store encrypt and lets the fetch decrypt; the name's ending tells the fetch
// which documents to decrypt.
constexpr std::string_view kEncryptedMark = "_encrypted";
constexpr std::size_t kIvBytes = 16;
// A 32-byte key written as hexadecimal text, two digits a byte.
constexpr std::size_t kHexKeyLength = 64;

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which bytes above 0x7F would be where char is signed.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The Basic login is added only when a user is set. AuthTest does not come through here and sends
// the standard headers alone.
std::vector<std::string> headers_for(const char* action, const LoginState& state) {
  std::vector<std::string> headers = GetSoapStandardHeaders(action);
  if (!state.BasicUser.empty()) headers.push_back(GetHTTP_BasicAuthHdr(state.BasicUser, state.BasicPass, ""));
  return headers;
}

// Status 404 with the body "gone" gives "ERR:404, gone".
std::string failure_text(const HTTPresponse& response) {
  return "ERR:" + std::to_string(response.status) + ", " + response.body;
}

// The FileName and Path sent for a fetch: an empty FileName takes the RemotePath's
// last component, the Path keeping its slash.
void split_remote(const std::string& file_name, const std::string& remote_path, std::string& sent_name,
                  std::string& sent_path) {
  if (!file_name.empty()) {
    sent_name = file_name;
    sent_path = remote_path;
    return;
  }
  // "a/b/c.pdf" is sent as the name "c.pdf" and the path "a/b/". A text that ends in a slash
  // leaves the name empty.
  const std::size_t slash = remote_path.rfind('/');
  if (slash == std::string::npos) {
    sent_name = remote_path;
    sent_path.clear();
  } else {
    sent_name = remote_path.substr(slash + 1);
    sent_path = remote_path.substr(0, slash + 1);
  }
}

std::string random_iv() {
  std::string iv(kIvBytes, '\0');
  // RAND_bytes returns 1 on success. Going on after any other result could encrypt under the
  // zero-filled IV set up above.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(iv.size())) != 1)
    throw std::runtime_error("no random bytes for the IV");
  return iv;
}

bool read_whole_file(const std::string& path, std::string& content, bool& opened) {
  // With an error code given, is_directory does not throw on a missing path; it answers false and
  // the open below fails instead.
  std::error_code ignored;
  std::ifstream file;
  // A folder opens as a stream on some systems but holds no document.
  if (!std::filesystem::is_directory(path, ignored)) file.open(path, std::ios::binary);
  // Tells a file that could not be opened from one that failed while being read; SaveDocument
  // answers the two differently.
  opened = file.is_open();
  if (!opened) return false;
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

} // namespace

std::string CutToBuffer(const std::string& text, std::size_t buffer_size) {
  // One byte of the buffer is kept for a terminator, so 256 gives 255 bytes of text. The size must
  // be at least 1: zero would wrap around and cut nothing.
  const std::size_t limit = buffer_size - 1;
  if (text.size() <= limit) return text;
  // text[cut] is the first byte left out. With a limit of 255 and a two-byte character at 254 and
  // 255, text[255] is a continuation byte, so the cut moves back to 254 and the whole character
  // goes.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string RefusedArgument(const std::string& text, const char* name) {
  // 255 bytes is the longest text accepted. The length is tested first, so a text that is too long
  // and also holds a zero byte is answered for its length.
  if (text.size() >= kTextBuffer)
    return "ERROR: " + std::string(name) + " is longer than " + std::to_string(kTextBuffer - 1) + " bytes";
  try {
    zyl::check_no_zero_byte(text, name);
  } catch (const std::invalid_argument& refused) {
    return "ERROR: " + std::string(refused.what());
  }
  // An empty answer means the text can be used; the callers test for that.
  return {};
}

std::string ReplaceString(std::string subject, const std::string& from, const std::string& to) {
  // An empty text is found at every position, so the loop below would never end.
  if (from.empty()) return subject;
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again: "a" to "aa" in "aba" gives "aabaa".
  for (std::size_t at = subject.find(from); at != std::string::npos; at = subject.find(from, at + to.size()))
    subject.replace(at, from.size(), to);
  return subject;
}

std::string AuthTest(const std::string& user, const std::string& password, const std::string& url) {
  const std::string request = CreateGetDocumentRequest(user, password, "TEST", "", "", "");
  const HTTPresponse response = SendHTTP_PostRequest(url, request, GetSoapStandardHeaders("GetDocument"), "POST");
  // A failed request returns here and leaves the login state as it was.
  if (response.status != 200) return failure_text(response);
  const GetDocumentresponse answer = parseGetDocumentResponse(response.body);
  LoginState& state = login_state();
  state.DocOTPsecret.clear();
  state.BasicUser.clear();
  state.BasicPass.clear();
  return answer.Status + "\r" + answer.Message;
}

std::string GetDocument(const std::string& file_name, const std::string& remote_path, const std::string& local_path,
                        const std::string& local_name, const HostFolders& folders) {
  // The pairs hold pointers, so the texts are not copied. The first refused argument in this order
  // gives the answer.
  for (const auto& [text, name] : {std::pair{&file_name, "fileName"}, std::pair{&remote_path, "remotePath"},
                                   std::pair{&local_path, "localPath"}, std::pair{&local_name, "localName"}})
    if (std::string refusal = RefusedArgument(*text, name); !refusal.empty()) return refusal;
  const LoginState& state = login_state();
  std::string sent_name;
  std::string sent_path;
  split_remote(file_name, remote_path, sent_name, sent_path);
  const std::string request =
      CreateGetDocumentRequest(CutToBuffer(state.c_user, kTextBuffer), CutToBuffer(state.c_pass, kTextBuffer),
                               CutToBuffer(state.c_key, kTextBuffer), sent_name, sent_path, state.DocOTPsecret);
  const HTTPresponse response =
      SendHTTP_PostRequest(CutToBuffer(state.c_url, kTextBuffer), request, headers_for("GetDocument", state), "POST");
  if (response.status != 200) return failure_text(response);
  const GetDocumentresponse answer = parseGetDocumentResponse(response.body);

  std::string folder = local_path;
  std::string folder_reference;
  // Both cases take a folder from the host: the desktop for an empty path, the temporary folder
  // for "[TEMP]". The file is opened under the volumes prefix, while the reference in the answer
  // carries "filemac:" and the host's path without that prefix.
  if (local_path.empty() || local_path == "[TEMP]") {
    const std::string host_folder = local_path.empty() ? folders.desktop() : folders.temporary();
    folder = docservice_settings().volumes_prefix + host_folder;
    folder_reference = "filemac:" + host_folder;
  }
  const std::string& name = local_name.empty() ? sent_name : local_name;
  // Folder and name are joined as they stand, so a caller's LocalPath has to end in its slash.
  std::string path = folder + name;
  // Taken before the ending is removed below, so the answer for a decrypted document still shows
  // the name with its mark.
  const std::string reported_path = path;

  // Points at whichever bytes are to be written, without copying a plain document. `decrypted` is
  // declared at this level because the pointer is still used after the block that fills it.
  const std::string* content = &answer.File;
  std::string decrypted;
  // Decided by the mark that ends the name, as the mark that goes from the local path: a
  // plain document whose name holds the mark elsewhere is written as it came.
  const bool decrypt = state.selectedDocKey.size() == kHexKeyLength && answer.FileName.ends_with(kEncryptedMark);
  if (decrypt) {
    // The first 16 bytes are the IV; a shorter file cannot be split into IV and cipher text.
    if (answer.File.size() < kIvBytes) throw std::runtime_error("Encrypted file is empty");
    // A wrong key shows as a bad last block; that fails the fetch instead of writing
    // garbage under the document's name.
    decrypted = Decrypt_AES(HexToKey(state.selectedDocKey), answer.File.substr(kIvBytes),
                            answer.File.substr(0, kIvBytes), true);
    content = &decrypted;
    // Only the mark that ends the name goes: the folder, and a mark inside the name,
    // are part of where the caller asked the file to go. A name that is the mark alone
    // keeps it, so the file is still written inside the folder.
    if (name.size() > kEncryptedMark.size() && name.ends_with(kEncryptedMark))
      path.erase(path.size() - kEncryptedMark.size());
  }
  // Tested before the open below, which truncates: an empty document leaves an existing local file
  // untouched.
  if (content->empty()) return answer.Status + "\r" + answer.Message + "\r" + reported_path + "\rNo content in file";

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    return answer.Status + "\rERROR LOCAL:\r" + answer.Message + "/ERROR: Problems opening the file\r" + path;
  file.write(content->data(), static_cast<std::streamsize>(content->size()));
  // Closing writes out what is still buffered. The stream is tested after it, so that a failure at
  // this last step, such as a full disk, is reported too.
  file.close();
  if (!file) return "ERROR: Problems writing the file: " + path;

  // A plain document gives three parts. A decrypted one gives five, the fourth being empty when
  // the caller named the folder.
  std::string result = answer.Status + "\r" + answer.Message + "\r" + reported_path;
  if (decrypt) result += "\r" + folder_reference + "\rDecrypted file";
  return result;
}

std::string SaveDocument(const std::string& local_path_name, const std::string& remote_path,
                         const std::string& update_new, const std::string& remote_name) {
  // The store mode is missing here because it is cut to 49 bytes below instead of being refused.
  for (const auto& [text, name] : {std::pair{&local_path_name, "localPathName"}, std::pair{&remote_path, "remotePath"},
                                   std::pair{&remote_name, "remoteName"}})
    if (std::string refusal = RefusedArgument(*text, name); !refusal.empty()) return refusal;
  const LoginState& state = login_state();
  const std::string mode_text = CutToBuffer(update_new, kModeBuffer);
  // An empty mode or "new" in any letter case stores as NEW; any other text, a misspelt one
  // included, means UPDATE.
  const std::string mode = mode_text.empty() || lower(mode_text) == "new" ? "NEW" : "UPDATE";

  // Turns a colon-separated path into a slash path and drops the volume in front:
  // "Disk:Users:a.txt" becomes "Disk/Users/a.txt", then "/Users/a.txt". A text with no slash after
  // the replacement stays a relative name.
  std::string local = ReplaceString(local_path_name, ":", "/");
  if (!local.starts_with("/")) {
    if (const std::size_t slash = local.find('/'); slash != std::string::npos) local.erase(0, slash);
  }
  std::string stored_name = remote_name;
  if (stored_name.empty()) {
    const std::size_t slash = local.rfind('/');
    stored_name = slash == std::string::npos ? local : local.substr(slash + 1);
  }

  std::string content;
  bool opened = false;
  if (!read_whole_file(local, content, opened)) {
    if (!opened) return "ERROR: The document could not be opened: Filename: " + local;
    return "ERROR: Problems reading this file";
  }

  bool encrypted = false;
  // A key of 64 digits encrypts and an empty key stores the document plain. Any other length is
  // refused before the request is built, so a malformed key never leads to a document being sent
  // unencrypted.
  if (state.selectedDocKey.size() == kHexKeyLength) {
    const std::string key = HexToKey(state.selectedDocKey);
    const std::string iv = random_iv();
    // The IV goes in front because GetDocument takes it back from the first 16 bytes.
    content = iv + Encrypt_AES(key, content, iv);
    // GetDocument decrypts by this ending. It is added after the length check, so a 255-byte
    // remote name is sent with 265 bytes.
    stored_name += kEncryptedMark;
    encrypted = true;
  } else if (!state.selectedDocKey.empty()) {
    return "ERROR: Wrong size of Doc encryption key";
  }

  const std::string request =
      CreateSaveDocumentRequest(CutToBuffer(state.c_user, kTextBuffer), CutToBuffer(state.c_pass, kTextBuffer), mode,
                                stored_name, remote_path, content, state.DocOTPsecret);
  const HTTPresponse response =
      SendHTTP_PostRequest(CutToBuffer(state.c_url, kTextBuffer), request, headers_for("SaveDocument", state), "POST");
  if (response.status != 200)
    return "SOAP ERROR\rError code:" + std::to_string(response.status) + "\r" + response.body;
  const SaveDocumentresponse answer = parseSaveDocumentResponse(response.body);
  if (!encrypted) return answer.Status + "\r" + answer.Message + "\r" + answer.FileName + "\rFile NOT encrypted";
  std::string name = answer.FileName;
  // The caller gets the name without the mark. Everything from its last occurrence on is cut, and
  // a name without it comes back unchanged.
  if (const std::size_t mark = name.rfind(kEncryptedMark); mark != std::string::npos) name.erase(mark);
  return answer.Status + "\r" + answer.Message + "\r" + name + "\rEncrypted file";
}

} // namespace docservice
