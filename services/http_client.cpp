// The HTTP client over libcurl: requests, their checks and limits, basic authentication.
#include "services/http_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cctype>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/zero_bytes.h"
#include "services/curl_setup.h"
#include "services/encodings.h"
#include "services/services_state.h"

namespace {

// The only schemes requests and redirects speak.
constexpr const char* kAllowedProtocols = "http,https";

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The scheme written at the start of `url`: a letter, then letters, digits, "+", "-" or
// ".", then a colon and a slash. Empty when there is none; a name and a colon followed
// by anything else may be a host and its port, which libcurl reads so.
std::string written_scheme(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  std::size_t end = 1;
  while (end < url.size() && (std::isalnum(static_cast<unsigned char>(url[end])) || url[end] == '+' ||
                              url[end] == '-' || url[end] == '.'))
    ++end;
  if (end + 1 >= url.size() || url[end] != ':' || url[end + 1] != '/') return {};
  return lower_case(url.substr(0, end));
}

// The scheme libcurl will use for `url`, lower case: the written one, whether or not
// libcurl can parse the rest (a damaged file URL is still one), or else the one it
// guesses ("ftp.host" gives ftp, anything else http). Empty when libcurl cannot parse a
// URL without a written scheme (the transfer then fails with libcurl's own text).
std::string scheme_of(const std::string& url) {
  if (std::string written = written_scheme(url); !written.empty()) return written;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed) throw std::bad_alloc();
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return {};
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return {};
  std::string result(scheme);
  curl_free(scheme);
  return lower_case(std::move(result));
}

// Options every request shares: only http and https, also for redirects should they
// ever be followed; verification stays on (libcurl's default, set
// explicitly so no build or environment can turn it off), time limits, no signals.
void set_common_options(CURL* handle, const std::string& url, curl_slist* headers,
                        std::string* body_target) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, time_limits.connect_seconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, time_limits.stall_seconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, time_limits.total_seconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(body_target));
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_callback);
}

// Runs the transfer and reads its outcome.
HTTPresponse perform(CURL* handle, std::string& body) {
  HTTPresponse response;
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    response.status = -1;
    response.body = curl_easy_strerror(result);
    return response;
  }
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  response.status = static_cast<int32_t>(code);
  response.body = std::move(body);
  return response;
}

HTTPresponse failed_to_initialise() { return {-1, "Failed to initialize libcurl."}; }

HTTPresponse exception_response(const std::exception& error) {
  return {-2, std::string("Error: ") + error.what() + "\n"};
}

// One request: a fresh handle with the common options, the header lines and the CA
// bundle; `set_method` adds the method and body. A refused URL or header line throws;
// any other exception becomes status -2.
template <class SetMethod>
HTTPresponse run_request(const std::string& url, const std::vector<std::string>& headers,
                         SetMethod set_method) {
  check_http_request(url, headers);
  try {
    resposeHeaders.clear();
    zyl::init_curl_once();
    zyl::CurlEasy handle(curl_easy_init());
    if (!handle) return failed_to_initialise();
    zyl::CurlList header_list = zyl::make_curl_list(headers);
    // An unreadable support folder is an error of the request (status -2).
    zyl::choose_ca_bundle(handle.get(), zyl::CaPathError::raise);
    std::string received;
    set_common_options(handle.get(), url, header_list.get(), &received);
    set_method(handle.get());
    return perform(handle.get(), received);
  } catch (const std::exception& error) {
    return exception_response(error);
  }
}

}  // namespace

// Refuses what a script must not make a request do: speak another scheme than http or
// https, or add lines of its own to the request through a CR or LF in a header line.
void check_http_request(const std::string& url, const std::vector<std::string>& headers) {
  zyl::check_no_zero_byte(url, "URL");
  for (std::size_t i = 0; i < headers.size(); ++i)  // not quoted: a line may carry a secret
    zyl::check_no_zero_byte(headers[i], "Header line " + std::to_string(i + 1), false);
  const std::string scheme = scheme_of(url);
  if (!scheme.empty() && scheme != "http" && scheme != "https")
    throw std::invalid_argument("Unsupported URL scheme: " + scheme);
  for (std::size_t i = 0; i < headers.size(); ++i)
    if (headers[i].find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument("Header line " + std::to_string(i + 1) + " holds a line break (CR or LF)");
}

HTTPresponse SendHTTP_PostRequest(const std::string& URL, const std::string& body,
                                  const std::vector<std::string>& headers,
                                  const std::string& method) {
  return run_request(URL, headers, [&](CURL* handle) {
    if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST" || !body.empty()) {
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    }
  });
}

HTTPresponse SendHTTP_GetRequest(const std::string& URL, const std::vector<std::string>& headers) {
  return run_request(URL, headers, [](CURL*) {});
}

std::string getReponseHeaders() { return resposeHeaders; }

size_t header_callback(char* data, size_t size, size_t count, void*) {
  const size_t bytes = size * count;
  try {
    resposeHeaders.append(data, bytes);
  } catch (...) {
    return 0;  // libcurl ends the transfer with a write error
  }
  return bytes;
}

size_t WriteCallback(void* data, size_t size, size_t count, void* target) {
  const size_t bytes = size * count;
  try {
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

std::string GetHTTP_BasicAuthHdr(const std::string& user, const std::string& password,
                                 const std::string& mode) {
  if (mode.empty() || mode == "plain")
    return "Authorization: Basic " + zyl::base64_encode_NoNewlines(user + ":" + password);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 digest failed");
  return user + ":{SHA}" + zyl::base64_encode_len(digest, length, false);
}

const std::string& http_support_ca_path() { return support_ca_path; }
void set_http_support_ca_path(std::string path) { support_ca_path = std::move(path); }

HttpTimeLimits http_time_limits() { return time_limits; }
void set_http_time_limits(HttpTimeLimits limits) { time_limits = limits; }
