// Run functions of the plug-in.
#include "plugin/run_functions.h"

#include "core/consolle.h"
#include "fmx/data.h"
#include "packages/package_state.h"
#include "plugin/prototypes.h"
#include "plugin_base/plugin_function.h"
#include "vm/host_state.h"
#include "vm/run_result.h"
#include "vm/runtime.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ZYL_run answers an exception of the run as its result text, with code 0.
std::optional<std::string> run_exception_answer(const std::exception& error) {
  return std::string("ERROR - Exception: ") + error.what();
}

const PluginFunctionTraits kRunTraits{"ZYL_run", true, true, false, &run_exception_answer};
const PluginFunctionTraits kRunByIdTraits{"", true, false, false};

// The two run functions differ only in these texts and in what they make of some
// result types.
struct RunForm {
  bool by_id;                  // ZYL_run_FuncID
  const char* container_no_data;
  const char* container_no_data_2;
};
constexpr RunForm kRunByName{false, "Container result: No data", "Container result NO DATA (2)"};
constexpr RunForm kRunById{true, "Result: No data", "NO DATA (2)"};

// Writes the message to the console buffer and answers the whole console text.
void answer_with_console(const char* message, fmx::Data& result) {
  consolle << message;
  const std::string text = consolle_text();
  SetResult(text, result);
}

// Sets the FileMaker result from the run's answer; the two forms differ in a few texts
// and in what they make of some kinds.
void answer_result(RunResult& answer, const RunForm& form, fmx::Data& result) {
  switch (answer.kind) {
    case RunResult::Kind::kUndefined: answer_with_console("ERROR: Undefined function result", result); return;
    case RunResult::Kind::kNumber: SetResult(answer.number, result); return;
    case RunResult::Kind::kText: {
      // The bytes go before the host copies the text into the result, so that a long
      // text is held at most twice (as host text) at once.
      fmx::Text text;
      text.assign_with_length(answer.text.data(), answer.text.size(), fmx::Encoding::kUTF8);
      std::string().swap(answer.text);
      SetResult(text, result);
      return;
    }
    case RunResult::Kind::kArray:
      answer_with_console(form.by_id ? "ERROR: Return of Array types not yet supported"
                                     : "ERROR: Array types not yet implemented fully",
                          result);
      return;
    case RunResult::Kind::kXmlDocument: answer_with_console("ERROR: XML types not yet implemented fully", result); return;
    case RunResult::Kind::kContainer: result.set_binary_data(*answer.container, true); return;
    case RunResult::Kind::kContainerNone:
      SetResult(std::string("NO DATA"), result);
      ZYL_Log(form.container_no_data);
      return;
    case RunResult::Kind::kContainerMissing:
      SetResult(std::string("NO DATA(2)"), result);
      ZYL_Log(form.container_no_data_2);
      return;
    case RunResult::Kind::kNothing: return; // the result stays empty
  }
}

// The installed function the call names (fills `info`), or null after answering the
// not-installed text.
const label* find_function(const fmx::DataVect& args, std::int16_t function_id, const RunForm& form,
                           FunctionInfo& info, fmx::Data& result) {
  if (form.by_id) {
    if (findFunctionByID(function_id, info))
      return &pack[static_cast<std::size_t>(info.package_index)].labels[static_cast<std::size_t>(info.label_index)];
    consolle << "The function with ID'" << function_id
             << "' is not installed - compile or install the source for this function";
  } else {
    const std::string name = ParameterAsUTF8String(args, 0);
    if (findFunctionByLabel(name, info))
      return &pack[static_cast<std::size_t>(info.package_index)].labels[static_cast<std::size_t>(info.label_index)];
    consolle << "The function '" << name << "' is not installed - compile or install the source for this function";
  }
  const std::string text = consolle_text();
  SetResult(text, result);
  return nullptr;
}

// One run: lookup, argument count, a fresh virtual machine, the result. Exceptions
// leave it; the runtime is destroyed on the way out.
void run_function(std::int16_t function_id, const fmx::ExprEnv& env, const fmx::DataVect& args, const RunForm& form,
                  fmx::Data& result) {
  FunctionInfo info;
  const label* function = find_function(args, function_id, form, info, result);
  if (!function)
    return;
  const std::vector<var_types> types = function->param_types;
  const std::size_t expected = static_cast<std::size_t>(function->param_count) + (form.by_id ? 0 : 1);
  if (args.size() != expected) {
    consolle << "ERROR: Wrong number of parameters: " << getPrototype(info.package_index, info.label_index);
    const std::string text = consolle_text();
    SetResult(text, result);
    return;
  }

  // The run ends (its values are let go) before the answer is handed to the host.
  RunResult answer = [&] {
    ZYL_Runtime runtime;
    runtime.initRuntime();
    if (form.by_id) {
      for (std::uint32_t i = 0; i < args.size(); ++i)
        addParameterToStack(runtime, i < types.size() ? types[i] : TYPE_STRING, ParameterAsUTF8String(args, i));
    } else {
      parseAndMatchParameters(runtime, args, types);
    }
    return make_run_result(runtime, runtime.execute_Function(info, env), !form.by_id);
  }();
  answer_result(answer, form, result);
}

} // namespace

fmx::errcode ZYL_run(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args, fmx::Data& result) {
  return run_plugin_function(kRunTraits, env, args, result, [&] { run_function(0, env, args, kRunByName, result); });
}

fmx::errcode ZYL_run_FuncID(std::int16_t function_id, const fmx::ExprEnv& env, const fmx::DataVect& args,
                            fmx::Data& result) {
  return run_plugin_function(kRunByIdTraits, env, args, result,
                             [&] { run_function(function_id, env, args, kRunById, result); });
}
