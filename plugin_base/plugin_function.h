// The shape every FileMaker function of the plug-in follows, written once.
//
// run_plugin_function clears the last error, learns the host's locale once per process
// (unless the function skips it), answers the missing-argument text for functions that
// need an argument, runs the body in one try block and maps what escapes it:
// BEPlugin_Exception to its code, exhausted memory to 7, anything else to -1 (and, for
// ZYL_CompileText, the exception's message becomes the result). It answers MapError of
// that code, so a stored last error wins. A registered function is its body and nothing
// more:
//
//   fmx::errcode ZYL_GetConsolleOutput(int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
//                                      fmx::Data& result) {
//     return run_plugin_function(kConsoleTraits, env, args, result, [&] { ... });
//   }
//
// ZYL_run answers its exceptions as result text instead; its wrapper is a second one,
// kept beside the run functions.
#pragma once

#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "plugin_base/be_plugin_exception.h"
#include "plugin_base/host_helpers.h"

#include <exception>
#include <new>
#include <string>

// How one plug-in function starts and what it does with an unexpected exception.
struct PluginFunctionTraits {
  const char* name = "";          // FileMaker name, for the missing-argument text
  bool detect_locale = true;      // learn the host's date format and decimal point first
  bool needs_argument = false;    // with no argument, answer the missing-argument text
  bool message_as_result = false; // a std::exception's message becomes the result
};

// Learns the host's date format and decimal point unless that was done (locale
// detection of the virtual machine); throws what the detection throws.
void detect_locale_once(const fmx::ExprEnv& env);

// Sets "At least one parameter to the <name> plugin call" as the result.
void set_missing_argument_result(const char* name, fmx::Data& result);

// Sets the text as the result, swallowing a failure of the host: used only inside the
// wrapper's handlers, where nothing may escape to the host.
void set_result_in_handler(const std::string& text, fmx::Data& result) noexcept;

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
    code = zylerr::kUnexpected;
    if (traits.message_as_result)
      set_result_in_handler(error.what(), result);
  } catch (...) {
    code = zylerr::kUnexpected;
  }
  return MapError(code);
}
