// Fetching documents from and storing them in the document service, and the plain
// connection test: the work behind kvRX_Auth, kvRX_GetDocument and kvRX_SaveDocument,
// free of host types (the host's folders come in as callbacks).
//
// Encrypted documents are 16 random bytes of IV followed by the AES-256-CBC cipher text
// under the 32-byte document key; their stored names end in "_encrypted".
#pragma once

#include <functional>
#include <string>

namespace docservice {

// Login texts are used up to 255 bytes, the store mode up to 49; a cut never splits a
// UTF-8 character. The folder and name arguments of fetch and store are never cut: see
// RefusedArgument.
inline constexpr std::size_t kTextBuffer = 256;
inline constexpr std::size_t kModeBuffer = 50;
std::string CutToBuffer(const std::string& text, std::size_t buffer_size);

// Why a folder or name argument of fetch or store (`name`, as the prototype calls it)
// cannot be used whole, as the call's answer: "ERROR: " + name + " is longer than 255
// bytes" for a text that does not fit its buffer, "ERROR: " + name + " holds a zero
// byte: " + the text for one the system would read only in part; empty when it can be used.
std::string RefusedArgument(const std::string& text, const char* name);

// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string ReplaceString(std::string subject, const std::string& from, const std::string& to);

// The folders FileMaker reports for Get ( DesktopPath ) and Get ( TemporaryPath ).
struct HostFolders {
  std::function<std::string()> desktop;
  std::function<std::string()> temporary;
};

// kvRX_Auth: a GetDocument test request; on HTTP status 200 the status and message,
// and the one-time secret and Basic login of the login state are emptied.
std::string AuthTest(const std::string& user, const std::string& password, const std::string& url);

// kvRX_GetDocument after its login and argument-count checks. A folder or name argument
// RefusedArgument refuses is answered with its refusal before anything is sent. A
// document whose name (as the service answers it) ends in "_encrypted" is decrypted
// when a document key is set, and written without that ending.
std::string GetDocument(const std::string& file_name, const std::string& remote_path, const std::string& local_path,
                        const std::string& local_name, const HostFolders& folders);

// kvRX_SaveDocument after its argument-count check; a folder or name argument
// RefusedArgument refuses is answered with its refusal before anything is read or sent.
std::string SaveDocument(const std::string& local_path_name, const std::string& remote_path,
                         const std::string& update_new, const std::string& remote_name);

} // namespace docservice
