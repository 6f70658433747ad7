// Finds the HTTP and HTTPS servers that scripts/test-service-http starts for `make test`
// (ZYL_HTTP_URL, ZYL_HTTPS_URL and ZYL_HTTP_CA_FILE lines in the file named by
// $ZYL_TEST_SERVICES_ENV), and small helpers of the HTTP tests. Outside `make test` a
// missing server skips the test; under `make test` it fails it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zyl::testing {

struct HttpTestServer {
  std::string http_url;   // "http://127.0.0.1:PORT"
  std::string https_url;  // "https://127.0.0.1:PORT", certificate for IP 127.0.0.1 only
  std::string ca_file;    // the CA that signed the HTTPS server's certificate
};

// Base fixture: `server` holds the servers, or the test is skipped or failed. Every test
// starts and ends with CURL_CA_BUNDLE unset, the support-folder bundle path pointing at
// nothing, default time limits and an empty console.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HttpTestServer server;
};

// A loopback port that nothing listens on (bound once and released).
int unused_port();

}  // namespace zyl::testing
