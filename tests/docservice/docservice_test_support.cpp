/*
 * Keeps document-service tests apart from each other. Settings and login state outlive a single
 * test, so both are put back before and after it. Tests that talk to the SOAP service also get an
 * endpoint, a documents folder and a scratch folder, all named after one session. Without the
 * service's settings, SetUp fails under make test and skips elsewhere.
 */
#include "tests/docservice/docservice_test_support.h"

#include "docservice/login_state.h"
#include "docservice/settings.h"
#include "tests/services/http/test_services_env.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

namespace docservice::testing {

DocServiceSettings test_settings() {
  DocServiceSettings settings;
  settings.root_key_hex = "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0";
  settings.root_iv_passphrase = "tests";
  return settings;
}

void DocServiceTest::SetUp() {
  set_docservice_settings(test_settings());
  reset_login_state();
}

void DocServiceTest::TearDown() {
  set_docservice_settings(test_settings());
  reset_login_state();
}

void SoapServiceTest::SetUp() {
  DocServiceTest::SetUp();
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  std::map<std::string, std::string> values = test_services::read_env();
  if (values.count("ZYL_SOAP_URL") && values.count("ZYL_SOAP_STATE")) {
    // Test name plus process id, so two runs at the same time do not share folders.
    const std::string session =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + std::to_string(getpid());
    url = values["ZYL_SOAP_URL"] + "/" + session;
    const std::filesystem::path state = values["ZYL_SOAP_STATE"];
    documents = state / "documents" / session;
    requests = state / "sessions" / session;
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(documents);
    scratch = std::filesystem::temp_directory_path() / ("zyl-docservice-" + session);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    return;
  }
  // FAIL returns from SetUp, so the skip below is reached only outside make test.
  if (test_services::under_make_test())
    FAIL() << "SOAP test service missing: no ZYL_SOAP_* lines in the file named by ZYL_TEST_SERVICES_ENV";
  GTEST_SKIP() << "no SOAP test service: run under `make test`, or run scripts/test-services start BUILD and set "
                  "ZYL_TEST_SERVICES_ENV";
}

void SoapServiceTest::TearDown() {
  std::error_code ignored;
  // TearDown also runs after a skipped or failed SetUp; the paths are then still empty and must
  // not be removed.
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
  if (!documents.empty()) std::filesystem::remove_all(documents, ignored);
  if (!requests.empty()) std::filesystem::remove_all(requests, ignored);
  DocServiceTest::TearDown();
}

} // namespace docservice::testing
