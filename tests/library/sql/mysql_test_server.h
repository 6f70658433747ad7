// Finds the MariaDB server that scripts/test-services starts for `make test`: the file
// named by $ZYL_TEST_SERVICES_ENV holds ZYL_MYSQL_HOST, _PORT, _USER, _PASSWORD and _DB
// lines. Outside `make test` (ZYL_UNDER_MAKE_TEST unset) a missing server skips the
// test; under `make test` it fails it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace zyl::testing {

struct MysqlTestServer {
  std::string host, port, user, password, database;
};

inline std::optional<MysqlTestServer> find_mysql_test_server() {
  const char* env_path = std::getenv("ZYL_TEST_SERVICES_ENV");
  if (!env_path) return std::nullopt;
  std::ifstream env(env_path);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(env, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (!values.count("ZYL_MYSQL_PORT")) return std::nullopt;
  return MysqlTestServer{values["ZYL_MYSQL_HOST"], values["ZYL_MYSQL_PORT"],
                         values["ZYL_MYSQL_USER"], values["ZYL_MYSQL_PASSWORD"],
                         values["ZYL_MYSQL_DB"]};
}

inline bool under_make_test() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Base fixture: `server` holds the test server, or the test is skipped or failed.
class MysqlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<MysqlTestServer> found = find_mysql_test_server();
    if (found) {
      server = *found;
      return;
    }
    if (under_make_test()) {
      FAIL() << "MariaDB test server missing: no ZYL_MYSQL_* lines in the file named by "
                "ZYL_TEST_SERVICES_ENV (did scripts/test-services start fail?)";
    }
    GTEST_SKIP() << "no MariaDB test server: run under `make test`, or run "
                    "scripts/test-services start BUILD and set ZYL_TEST_SERVICES_ENV";
  }

  MysqlTestServer server;
};

}  // namespace zyl::testing
