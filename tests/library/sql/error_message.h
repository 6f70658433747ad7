// The message of the std::exception that a call throws, so that tests can compare
// error texts in tables.
#pragma once

#include <exception>
#include <string>

namespace zyl::testing {

// The what() text of the exception `action` throws, or "" when it throws none.
template <typename Action>
std::string error_of(Action action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace zyl::testing
