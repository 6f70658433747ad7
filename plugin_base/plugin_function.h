// The shape every FileMaker function of the plug-in follows, written once.
//
// run_plugin_function clears the last error, learns the host's locale once per process
// (unless the function skips it), answers the missing-argument text for functions that
// need an argument, runs the body in one try block and maps what escapes it:
// BEPlugin_Exception to its code, exhausted memory to 7, anything else to -1 (and, for
// ZYL_CompileText, the exception's message becomes the result). A function whose traits
// name an exception answer (ZYL_run, the kvRX_ family) answers the exceptions it
// accepts as result text with code 0; when the host refuses that text, exhausted memory
// gives 7 and any other failure -1. It answers MapError of the code, so a stored last
// error wins. A registered function (the plug-in's and the document service's) is its
// body and nothing more:
//
//   fmx::errcode ZYL_GetConsolleOutput(int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
//                                      fmx::Data& result) {
//     return run_plugin_function(kConsoleTraits, env, args, result, [&] { ... });
//   }
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "core/be_plugin_exception.h"
#include "plugin_base/host_helpers.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

// The result text an escaped exception becomes, or nullopt when that exception is a
// failure like any other.
using ExceptionAnswer = std::optional<std::string> (*)(const std::exception& error);

// How one plug-in function starts and what it does with an unexpected exception.
struct PluginFunctionTraits {
  const char* name = "";          // FileMaker name, for the missing-argument text
  bool detect_locale = true;      // learn the host's date format and decimal point first
  bool needs_argument = false;    // with no argument, answer the missing-argument text
  bool message_as_result = false; // a std::exception's message becomes the result
  ExceptionAnswer exception_answer = nullptr; // exceptions answered as text, code 0
};

// Learns the host's date format and decimal point unless that was done (locale
// detection of the virtual machine); throws what the detection throws.
void detect_locale_once(const fmx::ExprEnv& env);

// Sets "At least one parameter to the <name> plugin call" as the result.
void set_missing_argument_result(const char* name, fmx::Data& result);

// Sets the text as the result, swallowing a failure of the host: used only inside the
// wrapper's handlers, where nothing may escape to the host.
void set_result_in_handler(const std::string& text, fmx::Data& result) noexcept;

// Sets the answer text of an accepted exception; answers the code of the call: 0, or 7
// (exhausted memory) or -1 (any other failure) when the host refuses the text.
std::int16_t set_answer_in_handler(const std::string& text, fmx::Data& result) noexcept;

template <class Body>
fmx::errcode run_plugin_function(const PluginFunctionTraits& traits, const fmx::ExprEnv& env,
                                 const fmx::DataVect& args, fmx::Data& result, Body&& body) noexcept {
  std::int16_t code = NoError();
  try {
    if (traits.detect_locale)
      detect_locale_once(env);
    if (traits.needs_argument && args.size() == 0) {
      set_missing_argument_result(traits.name, result);
      return MapError(code);
    }
    body();
  } catch (const BEPlugin_Exception& error) {
    code = error.code();
  } catch (const std::bad_alloc&) {
    code = zylerr::kOutOfMemory;
  } catch (const std::exception& error) {
    if (traits.exception_answer != nullptr) {
      std::optional<std::string> answer = traits.exception_answer(error);
      if (answer)
        return MapError(set_answer_in_handler(*answer, result));
    }
    code = zylerr::kUnexpected;
    if (traits.message_as_result)
      set_result_in_handler(error.what(), result);
  } catch (...) {
    code = zylerr::kUnexpected;
  }
  return MapError(code);
}
