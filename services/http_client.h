// The HTTP client: GET and the POST family (POST, PUT, DELETE, PATCH and any other
// method text) over HTTP and HTTPS through libcurl, the basic-authentication header,
// and the text of the last response headers.
//
// Called by the virtual machine's HTTP instructions (vm/ops_http.cpp) and by the
// document-service client. Network failures are results, never exceptions: a transfer
// that libcurl could not start or finish gives status -1 and libcurl's error text, an
// exception while the request is built or run gives status -2 and "Error: " + its
// message + "\n"; an HTTP error status (404, 500) is returned as it came.
//
// Requests speak only http and https: a URL with any other scheme (also one libcurl would
// guess, such as ftp for "ftp.host") throws std::invalid_argument "Unsupported URL
// scheme: " + scheme, and a header line holding CR or LF throws std::invalid_argument
// "Header line N holds a line break (CR or LF)", before anything is sent. So does a
// zero byte, where libcurl would cut the text: "URL holds a zero byte: " + URL, "Header
// line N holds a zero byte" (core/zero_bytes.h). These are
// errors of the caller, not of the transfer.
//
// Servers are always verified (peer and host name). The CA bundle is chosen anew for
// every request: the environment variable CURL_CA_BUNDLE when set and not empty, else
// the support-folder bundle when anything exists at that path, else the system's CA
// bundle (libcurl's default). Requests have a connect time limit and abort a transfer
// that stalls (see HttpTimeLimits); redirects are not followed.
//
// Threads: requests are issued one at a time on the plug-in's thread; the last
// response-header text is an unguarded process-wide value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The result of one request.
struct HTTPresponse {
  int32_t status = 0;  // HTTP response code; -1 transfer failed; -2 exception
  std::string body;    // response body as received, or the failure text
};

// Sends `body` to `URL` with the header lines (one complete "Name: value" line each, in
// order). The method "POST" (exactly) posts the body, also when it is empty; any other
// method text is sent as the request's method, with the body only when it is not empty.
HTTPresponse SendHTTP_PostRequest(const std::string& URL, const std::string& body,
                                  const std::vector<std::string>& headers,
                                  const std::string& method);

// Throws std::invalid_argument "Unsupported URL scheme: " + scheme for a URL that
// names another scheme than http or https (written before ":/", however damaged the
// rest, or guessed as libcurl guesses one), "Header line N holds a line break (CR or
// LF)" for a header line holding CR or LF, and the zero-byte errors above. Every
// request runs it first.
void check_http_request(const std::string& url, const std::vector<std::string>& headers);

// A GET request without body.
HTTPresponse SendHTTP_GetRequest(const std::string& URL, const std::vector<std::string>& headers);

// A copy of every header line libcurl delivered for the most recent request, exactly as
// received (status lines, CR LF line ends, the empty line of each block; all blocks of
// a request that passed through several responses). Empty before the first request.
std::string getReponseHeaders();

// libcurl's header function: appends size * count bytes at `data` to the last
// response-header text; `userdata` is not used.
size_t header_callback(char* data, size_t size, size_t count, void* userdata);
// libcurl's write function: appends size * count bytes at `data` to `target`.
size_t WriteCallback(void* data, size_t size, size_t count, void* target);

// Mode "" or "plain": "Authorization: Basic " + base64 of user ":" password on one line.
// Any other mode: the password-file entry user + ":{SHA}" + base64 of the SHA-1 digest
// of the password (28 characters) + "\n", without a header name.
std::string GetHTTP_BasicAuthHdr(const std::string& user, const std::string& password,
                                 const std::string& mode);

// Settings of the client (process-wide, read at every request).

// The support-folder CA bundle: used when CURL_CA_BUNDLE is unset or empty and anything
// (even a folder) exists at this path. Default "/etc/ZYLplugin/cacert.pem".
const std::string& http_support_ca_path();
void set_http_support_ca_path(std::string path);

// Time limits of every request, in seconds: connecting (name resolution, TCP and TLS
// handshake) may take `connect_seconds`; a transfer that moves less than one byte per
// second for `stall_seconds` is aborted, and so is a whole request still running after
// `total_seconds`, however steadily data arrives (status -1, "Timeout was reached").
// Defaults 30, 300 and 600.
struct HttpTimeLimits {
  long connect_seconds = 30;
  long stall_seconds = 300;
  long total_seconds = 600;
};
HttpTimeLimits http_time_limits();
void set_http_time_limits(HttpTimeLimits limits);
