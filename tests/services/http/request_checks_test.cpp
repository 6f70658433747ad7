// The checks every request passes before anything is sent: only http and https, and no
// header line that could add lines of its own. Plain functions, so these run in every
// build, with or without the loopback servers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/http_client.h"

namespace {

// What check_http_request says of `url` and `headers`: "ok" or the error's text.
std::string verdict(const std::string& url, const std::vector<std::string>& headers = {}) {
  try {
    check_http_request(url, headers);
    return "ok";
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
}

TEST(HttpRequestChecks, OnlyHttpAndHttpsAreSpoken) {
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://127.0.0.1:1/x", "ok"},
      {"HTTPS://example.invalid/", "ok"},
      {"example.invalid/path", "ok"},  // no scheme: libcurl speaks http
      {"file:///etc/hostname", "Unsupported URL scheme: file"},
      {"FILE:///etc/hostname", "Unsupported URL scheme: file"},
      {"gopher://127.0.0.1:1/", "Unsupported URL scheme: gopher"},
      {"dict://127.0.0.1:1/d:x", "Unsupported URL scheme: dict"},
      {"ldap://127.0.0.1:1/", "Unsupported URL scheme: ldap"},
      {"ftp.example.invalid/x", "Unsupported URL scheme: ftp"},  // libcurl would guess ftp
      // A written scheme counts even where libcurl cannot parse the rest.
      {"file:/etc/hostname", "Unsupported URL scheme: file"},
      {"file://etc/hostname", "Unsupported URL scheme: file"},
      {"File:////etc/hostname", "Unsupported URL scheme: file"},
      {"svn+ssh://host/x", "Unsupported URL scheme: svn+ssh"},
      {"localhost:8080/x", "ok"},  // a host and its port: libcurl speaks http
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.url), c.expected) << c.url;
}

TEST(HttpRequestChecks, HeaderLinesWithLineBreaksAreRefused) {
  EXPECT_EQ(verdict("http://h/", {"X-A: 1", "Content-Type: text/plain; charset=utf-8"}), "ok");
  for (const char* line : {"X-A: 1\r\nX-Injected: 2", "X-A: 1\nHost: elsewhere", "X-A: 1\r", "\nX-A: 1"})
    EXPECT_EQ(verdict("http://h/", {"X-Ok: 1", line}), "Header line 2 holds a line break (CR or LF)") << line;
  EXPECT_EQ(verdict("http://h/", {"X-A: 1\n"}), "Header line 1 holds a line break (CR or LF)");
}

}  // namespace
