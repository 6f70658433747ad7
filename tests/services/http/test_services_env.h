// The settings scripts/test-services writes for `make test`: KEY=value lines in the file
// named by $ZYL_TEST_SERVICES_ENV. Header-only, so that any suite that talks to a test
// service can include it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace test_services {

// True under `make test`, where a missing test service fails a test instead of skipping it.
inline bool under_make_test() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// The lines of the env file whose key starts with `prefix` (every line for ""); empty
// when $ZYL_TEST_SERVICES_ENV is unset or names no readable file.
inline std::map<std::string, std::string> read_env(std::string_view prefix = {}) {
  std::map<std::string, std::string> values;
  const char* env_path = std::getenv("ZYL_TEST_SERVICES_ENV");
  if (!env_path) return values;
  std::ifstream env(env_path);
  for (std::string line; std::getline(env, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && line.rfind(prefix, 0) == 0) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace test_services
