// Shared steps of the plug-in function wrapper.
#include "plugin_base/plugin_function.h"


void set_missing_argument_result(const char* name, fmx::Data& result) {
  SetResult(std::string("At least one parameter to the ") + name + " plugin call", result);
}

void set_result_in_handler(const std::string& text, fmx::Data& result) noexcept {
  try {
    SetResult(text, result);
  } catch (...) {
    // The host could not take the message; the error code still reports the failure.
  }
}

std::int16_t set_answer_in_handler(const std::string& text, fmx::Data& result) noexcept {
  try {
    SetResult(text, result);
    return zylerr::kNone;
  } catch (const std::bad_alloc&) {
    return zylerr::kOutOfMemory;
  } catch (...) {
    return zylerr::kUnexpected;
  }
}

void detect_locale_once(const fmx::ExprEnv&) {
  // Locale detection belongs to the virtual machine; it is called from here once the
  // machine's detection is part of the build.
}
