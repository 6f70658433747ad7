// What the document-service tests share: the SOAP test service's settings read from the
// file named by $ZYL_TEST_SERVICES_ENV, and a fixture that resets the login state and settings around each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "docservice/settings.h"
#include "tests/support/files.h"

namespace docservice::testing {

using test_support::read_file;
using test_support::write_file;

// Settings of the tests: a root key and pass phrase of their own (an installation sets
// its own; none is built in).
docservice::DocServiceSettings test_settings();

// Fresh login state and the test settings before and after every test.
class DocServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Also needs the SOAP test service: skipped outside `make test` when it is not running.
class SoapServiceTest : public DocServiceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string url;                    // the test's own endpoint (a session of the service), no trailing slash
  std::filesystem::path documents;    // the service's documents of this session
  std::filesystem::path requests;     // where the service keeps this session's last request
  std::filesystem::path scratch;      // a fresh local folder of the test
  std::string last_request() const { return read_file(requests / "last-request.xml"); }
  std::string last_headers() const { return read_file(requests / "last-headers.txt"); }
};

} // namespace docservice::testing
