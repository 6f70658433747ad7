// Test helper: the message of the exception a call throws.
#pragma once

#include <exception>
#include <functional>
#include <string>

// The message of the exception `action` throws; "<no exception>" when it throws none.
inline std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}
