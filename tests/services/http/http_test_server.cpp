/*
 * Gives the HTTP tests a fixed starting state and the addresses of the loopback servers. SetUp
 * resets the process-wide settings before it looks for the servers, so a skipped or failed test
 * has them reset too, and TearDown repeats the reset except for no_proxy. The addresses come from
 * the env file through test_services::read_env.
 */
#include "tests/services/http/http_test_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/consolle.h"
#include "services/http_client.h"
#include "tests/services/http/test_services_env.h"

namespace zyl::testing {

namespace {

std::string nowhere() {
  return (std::filesystem::temp_directory_path() / "zyl-no-such-folder" / "cacert.pem").string();
}

}  // namespace

void HttpServerTest::SetUp() {
  // The loopback servers are reached directly even where a proxy is configured.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  unsetenv("CURL_CA_BUNDLE");
  set_http_support_ca_path(nowhere());
  set_http_time_limits({});
  consolle_clear();
  std::map<std::string, std::string> values = test_services::read_env();
  // Both URLs are required; a missing ZYL_HTTP_CA_FILE line only leaves ca_file empty, since
  // operator[] adds an empty value.
  if (values.count("ZYL_HTTP_URL") && values.count("ZYL_HTTPS_URL")) {
    server = {values["ZYL_HTTP_URL"], values["ZYL_HTTPS_URL"], values["ZYL_HTTP_CA_FILE"]};
    return;
  }
  if (test_services::under_make_test()) {
    FAIL() << "HTTP test servers missing: no ZYL_HTTP_* lines in the file named by "
              "ZYL_TEST_SERVICES_ENV (did scripts/test-services start fail?)";
  }
  GTEST_SKIP() << "no HTTP test servers: run under `make test`, or run "
                  "scripts/test-services start BUILD and set ZYL_TEST_SERVICES_ENV";
}

void HttpServerTest::TearDown() {
  unsetenv("CURL_CA_BUNDLE");
  set_http_support_ca_path(nowhere());
  set_http_time_limits({});
  consolle_clear();
}

int unused_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then reads the choice back, in network
  // byte order.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace zyl::testing
