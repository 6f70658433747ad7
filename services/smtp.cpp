// SMTP submission of composed messages through libcurl, or into a debug file.
#include "services/smtp.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "core/consolle.h"
#include "core/zero_bytes.h"
#include "services/curl_setup.h"
#include "services/http_client.h"
#include "services/mail_message.h"

namespace zyl {

namespace {

using nlohmann::json;

constexpr size_t kLongestLine = 800;

// A text under `key` of `object`, or `fallback` when the key is absent; the JSON
// library's type error when it is not a text.
std::string text_or(const json& object, const char* key, const char* fallback) {
  const auto found = object.find(key);
  return found == object.end() ? std::string(fallback) : found->get<std::string>();
}

}  // namespace

void ensureCRLFLineEndings(std::string& text) {
  size_t bare = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
  if (bare == 0) return;
  std::string out;
  out.reserve(text.size() + bare);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  text = std::move(out);
}

std::vector<std::string> prepare_mail_lines(std::string text) {
  ensureCRLFLineEndings(text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline + 1;
    std::string_view line(text.data() + start, end - start);
    start = end;
    // The line without its ending (a final line may have none); its length is counted
    // with the carriage return it is sent with.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() + 1 <= kLongestLine) {
      std::string stored(line);
      stored += "\r\n";
      lines.push_back(std::move(stored));
      continue;
    }
    size_t piece = 0;
    while (true) {
      const size_t blank = line.find(' ', piece + kLongestLine);
      if (blank == std::string_view::npos) {
        std::string stored(line.substr(piece));
        stored += "\r\n";
        lines.push_back(std::move(stored));
        break;
      }
      std::string stored(line.substr(piece, blank - piece));
      stored += "\r\n";
      lines.push_back(std::move(stored));
      piece = blank + 1;
    }
  }
  return lines;
}

size_t payload_source(char* buffer, size_t size, size_t count, void* upload_state) {
  auto* upload = static_cast<MailUpload*>(upload_state);
  if (size == 0 || count == 0 || upload->lines == nullptr || upload->next >= upload->lines->size())
    return 0;
  const std::string& line = (*upload->lines)[upload->next++];
  if (line.size() > size * count) return CURL_READFUNC_ABORT;
  std::memcpy(buffer, line.data(), line.size());
  return line.size();
}

namespace {

// The HTTP client's time limits: connecting (up to the server's greeting and the login)
// may take connect_seconds; a server that stops answering, or a transfer that moves less
// than a byte a second, ends the submission after stall_seconds, and the whole submission
// ends after total_seconds.
void set_time_limits(CURL* curl) {
  const HttpTimeLimits limits = http_time_limits();
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.stall_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.total_seconds);
}

}  // namespace

std::string SendMailFunction(const json& request) {
  init_curl_once();
  CurlEasy handle(curl_easy_init());
  if (!handle) return "could not create an curl instance";
  CURL* curl = handle.get();

  const MailAddresses addresses = read_mail_addresses(request);
  std::string debug_path;
  const bool debug = request.is_object() && request.contains("debugg");
  if (debug) debug_path = request.at("debugg").get<std::string>();

  if (!request.is_object() || !request.contains("server"))
    throw std::runtime_error("Missing server config in Send_Mail function");
  const json& server = request.at("server");
  if (!server.is_object())  // the library's own type error for a server that is no object
    (void)server.at("host");
  const std::string host = text_or(server, "host", "");
  const std::string user = text_or(server, "user", "");
  const std::string password = text_or(server, "password", "");
  const std::string port = text_or(server, "port", "587");
  const std::string use_ssl = text_or(server, "useSSL", "Yes");
  if (host.empty() || user.empty() || password.empty())
    throw std::runtime_error("Missing host, user or password in Send_mail server object");
  if (addresses.from.empty() || addresses.to.empty())
    throw std::runtime_error("Missing the tags: from or to, in Send_mail JSON object");
  // libcurl takes these as C strings.
  check_no_zero_byte(host, "SMTP host");
  check_no_zero_byte(port, "SMTP port");
  check_no_zero_byte(user, "SMTP user");
  check_no_zero_byte(password, "SMTP password", false);
  if (debug) check_no_zero_byte(debug_path, "Path");

  choose_ca_bundle(curl, CaPathError::ignore);
  const std::string url = (use_ssl == "Yes" && port != "587" ? "smtps://" : "smtp://") + host + ":" + port;
  // Without "Yes" TLS is still started whenever the server offers STARTTLS, so the
  // login goes in the clear only to a server that offers no TLS at all.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(use_ssl == "Yes" ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  set_time_limits(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());

  const CurlList recipients = [&addresses] {  // the washed texts are freed once copied
    std::vector<std::string> envelope;
    envelope.reserve(addresses.to.size() + addresses.cc.size() + addresses.bcc.size());
    for (const auto* list : {&addresses.to, &addresses.cc, &addresses.bcc})
      for (const std::string& address : *list) envelope.push_back(wash_email(address, false));
    return make_curl_list(envelope);
  }();
  const std::string sender = wash_email(addresses.from, false);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);

  const std::vector<std::string> lines = prepare_mail_lines(compose_mail_message(addresses, request));

  if (debug) {
    std::ofstream file(debug_path, std::ios::binary | std::ios::trunc);
    if (!file) {
      consolle << "Error opening debug file: " << debug_path << "\n";
      return "Error opening debug file: " + debug_path;
    }
    for (const std::string& line : lines) file << line;
    file.flush();
    if (!file) return "Error opening debug file: " + debug_path;
    return "OK";
  }

  MailUpload upload{&lines, 0};
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &payload_source);
  curl_easy_setopt(curl, CURLOPT_READDATA, static_cast<void*>(&upload));
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) return std::string("Send mail failed: ") + curl_easy_strerror(code) + "\n";
  return "OK";
}

}  // namespace zyl
