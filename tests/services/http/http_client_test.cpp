// The HTTP client against the loopback test servers: methods and bodies, header lines,
// status codes, the response-header text, the CA choice with verification on, failures
// as results, and the basic-authentication header checked against openssl.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/consolle.h"
#include "services/http_client.h"
#include "tests/services/crypto/reference_tools.h"
#include "tests/services/http/http_test_server.h"

namespace {

using zyl::testing::HttpServerTest;

// The echo server's JSON answer.
nlohmann::json echo_of(const HTTPresponse& response) {
  EXPECT_EQ(response.status, 200) << response.body;
  return nlohmann::json::parse(response.body, nullptr, false);
}

// The value of request header `name` as the server saw it, or "<none>".
std::string header_of(const nlohmann::json& echo, const std::string& name) {
  if (!echo.contains("headers")) return "<none>";
  for (const auto& pair : echo["headers"])
    if (pair[0] == name) return pair[1];
  return "<none>";
}

class HttpClient : public HttpServerTest {};

TEST_F(HttpClient, MethodsAndBodies) {
  struct Case {
    const char* method;
    const char* body;
    const char* sent_method;
    bool has_body;  // the request carried a Content-Length
  };
  const Case cases[] = {
      {"POST", "a=1&b=2", "POST", true},
      {"POST", "", "POST", true},  // a zero-length body is still sent
      {"PUT", "{\"x\":1}", "PUT", true},
      {"PUT", "", "PUT", false},  // no request data
      {"DELETE", "", "DELETE", false},
      {"DELETE", "gone", "DELETE", true},
      {"PATCH", "p\xC3\xA4tch", "PATCH", true},
      {"patch", "x", "patch", true},  // the method text is sent as written
  };
  for (const Case& c : cases) {
    const HTTPresponse response =
        SendHTTP_PostRequest(server.http_url + "/echo/x?q=1", c.body, {"X-One: 1", "X-Two: two"}, c.method);
    const nlohmann::json echo = echo_of(response);
    SCOPED_TRACE(std::string(c.method) + " '" + c.body + "'");
    EXPECT_EQ(echo.value("method", ""), c.sent_method);
    EXPECT_EQ(echo.value("path", ""), "/echo/x?q=1");
    EXPECT_EQ(echo.value("has_body", false), c.has_body);
    EXPECT_EQ(echo.value("body", "?"), c.body);
    EXPECT_EQ(header_of(echo, "X-One"), "1");
    EXPECT_EQ(header_of(echo, "X-Two"), "two");
  }
}

TEST_F(HttpClient, GetSendsHeaderLinesInOrderWithoutBody) {
  const HTTPresponse response =
      SendHTTP_GetRequest(server.http_url + "/echo", {"Accept: text/plain", "X-Token: abc"});
  const nlohmann::json echo = echo_of(response);
  EXPECT_EQ(echo.value("method", ""), "GET");
  EXPECT_FALSE(echo.value("has_body", true));
  EXPECT_EQ(header_of(echo, "Accept"), "text/plain");
  EXPECT_EQ(header_of(echo, "X-Token"), "abc");
}

TEST_F(HttpClient, ErrorStatusesComeBackWithTheServersBody) {
  for (int status : {201, 204, 404, 500}) {
    const HTTPresponse response = SendHTTP_GetRequest(server.http_url + "/status/" + std::to_string(status), {});
    EXPECT_EQ(response.status, status);
    if (status != 204) {
      EXPECT_EQ(response.body, "status " + std::to_string(status));
    }
  }
}

TEST_F(HttpClient, ResponseHeadersAreKeptExactlyAndOnlyForTheLastRequest) {
  EXPECT_EQ(SendHTTP_GetRequest(server.http_url + "/headers?X-First=1&X-Second=zwei", {}).body, "headers");
  const std::string first = getReponseHeaders();
  EXPECT_NE(first.find("\r\nX-First: 1\r\nX-Second: zwei\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first;

  EXPECT_EQ(SendHTTP_GetRequest(server.http_url + "/raw", {}).body, "raw");
  EXPECT_EQ(getReponseHeaders(),
            "HTTP/1.1 200 OK\r\nX-Raw: one\r\nContent-Length: 3\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpClient, InterimResponsesAddTheirHeaderBlocks) {
  // A large body makes libcurl ask for "100 Continue" first; both blocks are kept.
  const std::string body(2 * 1024 * 1024, 'z');
  const HTTPresponse response = SendHTTP_PostRequest(server.http_url + "/status/201", body, {}, "POST");
  EXPECT_EQ(response.status, 201);
  const std::string headers = getReponseHeaders();
  EXPECT_EQ(headers.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n", 0), 0u) << headers;
}

TEST_F(HttpClient, HttpsWithTheCaFromTheEnvironment) {
  setenv("CURL_CA_BUNDLE", server.ca_file.c_str(), 1);
  const HTTPresponse response = SendHTTP_PostRequest(server.https_url + "/echo", "secret", {}, "POST");
  EXPECT_EQ(echo_of(response).value("body", ""), "secret");
  EXPECT_EQ(consolle_text(), "CA CERT (env): " + server.ca_file + "\n");
}

TEST_F(HttpClient, HttpsWithTheCaFromTheSupportFolderWhenTheEnvironmentIsEmpty) {
  setenv("CURL_CA_BUNDLE", "", 1);
  set_http_support_ca_path(server.ca_file);
  EXPECT_EQ(SendHTTP_GetRequest(server.https_url + "/status/200", {}).status, 200);
  EXPECT_EQ(consolle_text(), "CA CERT (fallback): " + server.ca_file + "\n");
}

TEST_F(HttpClient, UntrustedOrMismatchedCertificatesFail) {
  // The system bundle does not hold the test CA.
  HTTPresponse response = SendHTTP_GetRequest(server.https_url + "/status/200", {});
  EXPECT_EQ(response.status, -1);
  EXPECT_EQ(response.body, "SSL peer certificate or SSH remote key was not OK");
  EXPECT_EQ(consolle_text(), "");

  // Trusted CA, but the certificate names 127.0.0.1 only.
  setenv("CURL_CA_BUNDLE", server.ca_file.c_str(), 1);
  const std::string port = server.https_url.substr(server.https_url.rfind(':'));
  response = SendHTTP_GetRequest("https://localhost" + port + "/status/200", {});
  EXPECT_EQ(response.status, -1);
  EXPECT_FALSE(response.body.empty());

  // A folder at the support-folder path is still handed to libcurl as the CA file.
  unsetenv("CURL_CA_BUNDLE");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("zyl-http-ca-" + std::to_string(getpid())) / "cacert.pem";
  std::filesystem::create_directories(folder);
  set_http_support_ca_path(folder.string());
  response = SendHTTP_GetRequest(server.https_url + "/status/200", {});
  EXPECT_EQ(response.status, -1);
  std::filesystem::remove_all(folder.parent_path());
}

TEST_F(HttpClient, FailuresAreResults) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(zyl::testing::unused_port()) + "/";
  HTTPresponse response = SendHTTP_GetRequest(refused, {});
  EXPECT_EQ(response.status, -1);
  EXPECT_EQ(response.body, "Couldn't connect to server");
  EXPECT_EQ(getReponseHeaders(), "");

  response = SendHTTP_PostRequest(refused, "x", {}, "PUT");
  EXPECT_EQ(response.status, -1);
  EXPECT_EQ(response.body, "Couldn't connect to server");

  // A support path that cannot be examined stops the request with an exception text.
  set_http_support_ca_path("/tmp/" + std::string(300, 'n') + "/cacert.pem");
  response = SendHTTP_GetRequest(server.http_url + "/status/200", {});
  EXPECT_EQ(response.status, -2);
  EXPECT_EQ(response.body.rfind("Error: ", 0), 0u) << response.body;
  EXPECT_EQ(response.body.back(), '\n');
  EXPECT_EQ(consolle_text(), "");
}

TEST_F(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  const std::string port = std::to_string(zyl::testing::unused_port());
  const struct {
    std::string url;
    const char* scheme;
  } cases[] = {
      {"file:///etc/hostname", "file"},       {"FILE:///etc/hostname", "file"},
      {"gopher://127.0.0.1:" + port + "/", "gopher"}, {"dict://127.0.0.1:" + port + "/d:x", "dict"},
      {"ftp://127.0.0.1:" + port + "/", "ftp"}, {"ldap://127.0.0.1:" + port + "/", "ldap"},
      {"telnet://127.0.0.1:" + port, "telnet"}, {"tftp://127.0.0.1:" + port + "/x", "tftp"},
      {"ftp.example.invalid/x", "ftp"},  // libcurl would guess ftp from the host name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      const HTTPresponse response = SendHTTP_GetRequest(c.url, {});
      ADD_FAILURE() << "answered " << response.status << ": " << response.body;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Unsupported URL scheme: ") + c.scheme);
    }
    EXPECT_THROW(SendHTTP_PostRequest(c.url, "x", {}, "POST"), std::invalid_argument);
  }
  // Without a scheme libcurl speaks HTTP.
  EXPECT_EQ(SendHTTP_GetRequest(server.http_url.substr(7) + "/status/200", {}).status, 200);
}

TEST_F(HttpClient, RedirectsAreNotFollowed) {
  for (const std::string& target : {std::string("file:///etc/hostname"), std::string("gopher://127.0.0.1:1/"),
                                   server.http_url + "/status/201"}) {
    const HTTPresponse response = SendHTTP_GetRequest(server.http_url + "/redirect?to=" + target, {});
    EXPECT_EQ(response.status, 302) << target;
    EXPECT_EQ(response.body, "redirect") << target;
  }
}

TEST_F(HttpClient, HeaderLinesWithLineBreaksAreRefused) {
  for (const char* line : {"X-A: 1\r\nX-Injected: 2", "X-A: 1\nHost: elsewhere", "X-A: 1\r", "\nX-A: 1"}) {
    EXPECT_THROW(SendHTTP_GetRequest(server.http_url + "/echo", {"X-Ok: 1", line}), std::invalid_argument) << line;
    EXPECT_THROW(SendHTTP_PostRequest(server.http_url + "/echo", "", {line}, "PUT"), std::invalid_argument) << line;
  }
  try {
    SendHTTP_GetRequest(server.http_url + "/echo", {"X-Ok: 1", "X-A: 1\nX-B: 2"});
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "Header line 2 holds a line break (CR or LF)");
  }
}

TEST_F(HttpClient, StalledTransfersAreAborted) {
  set_http_time_limits({.connect_seconds = 5, .stall_seconds = 1});
  const HTTPresponse response = SendHTTP_GetRequest(server.http_url + "/slow/6", {});
  EXPECT_EQ(response.status, -1);
  EXPECT_EQ(response.body, "Timeout was reached");
  EXPECT_EQ(getReponseHeaders().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);  // what arrived is kept
}

TEST_F(HttpClient, BasicAuthenticationHeaderOpensTheServersDoor) {
  HTTPresponse response = SendHTTP_GetRequest(
      server.http_url + "/auth/bob/s3cret", {GetHTTP_BasicAuthHdr("bob", "s3cret", "plain")});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "welcome bob");
  response = SendHTTP_GetRequest(server.http_url + "/auth/bob/s3cret",
                                 {GetHTTP_BasicAuthHdr("bob", "wrong", "")});
  EXPECT_EQ(response.status, 401);
  EXPECT_NE(getReponseHeaders().find("WWW-Authenticate: Basic realm=\"test\"\r\n"), std::string::npos);
}

TEST(HttpBasicAuth, HeaderAndPasswordFileEntry) {
  EXPECT_EQ(GetHTTP_BasicAuthHdr("Aladdin", "open sesame", ""),
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(GetHTTP_BasicAuthHdr("Aladdin", "open sesame", "plain"),
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(GetHTTP_BasicAuthHdr("user", "password", "sha"), "user:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n");
  EXPECT_EQ(GetHTTP_BasicAuthHdr("user", "password", "Plain"), "user:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n");
  // Long credentials stay on one line.
  const std::string long_password(200, 'p');
  EXPECT_EQ(GetHTTP_BasicAuthHdr("u", long_password, "").find('\n'), std::string::npos);
}

TEST(HttpBasicAuth, AgreesWithOpenssl) {
  const std::vector<std::pair<std::string, std::string>> credentials = {
      {"bob", "s3cret"}, {"j\xC3\xBCrgen", "p\xC3\xA4ss:word"}, {"", ""}, {"u", std::string(100, 'x')}};
  for (const auto& [user, password] : credentials) {
    const std::optional<std::string> plain = reference::run("openssl base64 -A", user + ":" + password);
    const std::optional<std::string> sha = reference::run("openssl dgst -sha1 -binary | openssl base64", password);
    if (!plain || !sha) GTEST_SKIP() << "openssl command not available";
    EXPECT_EQ(GetHTTP_BasicAuthHdr(user, password, ""), "Authorization: Basic " + *plain);
    EXPECT_EQ(GetHTTP_BasicAuthHdr(user, password, "sha"), user + ":{SHA}" + *sha);
  }
}

}  // namespace
