// SMTP submission: the SENDEMAIL instruction's request checked, composed into a message
// (services/mail_message.h) and submitted through libcurl, or written to a debug file.
//
// The request's "server" object names host, port (text, default "587"), user, password
// and useSSL (text, default "Yes"). useSSL "Yes" requires TLS: STARTTLS on port "587",
// TLS from the first byte (smtps) on any other port. Any other useSSL starts TLS with
// STARTTLS whenever the server offers it and sends over plain SMTP, login included, only
// to a server that offers no TLS at all. Servers are always verified (peer and host
// name) against the CA bundle the HTTP client would choose (CURL_CA_BUNDLE, then the
// support-folder bundle, then the system bundle). The HTTP client's time limits
// (http_time_limits) bound connecting and a server that stops answering. The password
// is handed to libcurl only: it is never written to the console, a result text or the
// debug file.
//
// Threads: runs on the calling thread; the console is the only shared object written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zyl {

// Sends the message of `request` (or writes it to the file named by "debugg"). Results:
// "OK"; "Send mail failed: " + libcurl's error text + "\n" when the transfer fails;
// "could not create an curl instance"; "Error opening debug file: " + path when the
// debug file cannot be written. Throws std::runtime_error for a missing server object
// ("Missing server config in Send_Mail function"), missing host, user or password
// ("Missing host, user or password in Send_mail server object"), missing sender or
// recipients ("Missing the tags: from or to, in Send_mail JSON object"), too many
// recipients, a bad address or an unreadable attachment; the JSON library's type error for keys of the wrong type.
// A host, port, user, password, address, attachment path or debug path holding a zero
// byte throws std::invalid_argument (core/zero_bytes.h; the password is not quoted)
// before anything is sent or written.
std::string SendMailFunction(const nlohmann::json& request);

// Inserts a carriage return before every line feed that does not already follow one.
void ensureCRLFLineEndings(std::string& text);

// The message text as the lines handed to the server, each ending in CRLF: line ends
// made CRLF, and every line longer than 800 bytes cut at the first blank at or after
// 800 bytes from the piece's start (the blank is dropped).
std::vector<std::string> prepare_mail_lines(std::string text);

// The upload state of libcurl's read function: the prepared lines and the next one.
struct MailUpload {
  const std::vector<std::string>* lines = nullptr;
  std::size_t next = 0;
};

// libcurl's read function: one prepared line per call; 0 at the end; libcurl's abort
// code for a line longer than the buffer.
std::size_t payload_source(char* buffer, std::size_t size, std::size_t count, void* upload_state);

}  // namespace zyl
