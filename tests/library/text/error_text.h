// Test helper: the message of the std::runtime_error a call throws.
#pragma once

#include <stdexcept>
#include <string>

namespace zyl_test {

// The what() text of the std::runtime_error that `call` throws, or "(no error)".
template <class Call>
std::string error_text(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zyl_test
