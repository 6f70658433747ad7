// Prototype, console and timer functions.
#include "core/consolle.h"
#include "plugin/plugin_functions.h"
#include "plugin/prototypes.h"
#include "plugin_base/plugin_function.h"
#include "plugin_base/plugin_state.h"

#include <chrono>

namespace {

// Answers four calculation functions through run_plugin_function: the prototype listing, the
// console text, and a stopwatch's start and reading. The stopwatch is one start time and one flag
// in the plug-in's global state, so every calculation shares it and a new start moves the origin
// for all.
const PluginFunctionTraits kPrototypesTraits{"ZYL_GetAllPrototypes"};
const PluginFunctionTraits kConsoleTraits{"ZYL_GetConsolleOutput"};
const PluginFunctionTraits kStartTimerTraits{"ZYL_StartDurationTimer", false};
const PluginFunctionTraits kDurationTraits{"ZYL_GetDuration_uSec", false};

// Read from the steady clock, so setting the system time cannot disturb a running measurement;
// only the difference of two readings means anything.
std::int64_t monotonic_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void start_stopwatch() {
  global_uSec_Timer = monotonic_now_ns();
  globalTimerStarted = true;
}

} // namespace

fmx::errcode ZYL_GetAllPrototypes(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                  fmx::Data& result) {
  return run_plugin_function(kPrototypesTraits, env, args, result, [&] { SetResult(all_prototypes_listing(), result); });
}

fmx::errcode ZYL_GetConsolleOutput(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                   fmx::Data& result) {
  return run_plugin_function(kConsoleTraits, env, args, result, [&] {
    const std::string text = consolle_take(); // emptied also when the host refuses the result
    SetResult(text, result);
  });
}

fmx::errcode ZYL_StartDurationTimer(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                    fmx::Data& result) {
  return run_plugin_function(kStartTimerTraits, env, args, result, [&] {
    start_stopwatch();
    SetResult(1.0, result);
  });
}

fmx::errcode ZYL_GetDuration_uSec(std::int16_t, const fmx::ExprEnv& env, const fmx::DataVect& args,
                                  fmx::Data& result) {
  return run_plugin_function(kDurationTraits, env, args, result, [&] {
    // A reading with no earlier start becomes the start and answers 0. Later readings leave the
    // origin alone, so they keep growing from it.
    if (!globalTimerStarted) {
      start_stopwatch();
      SetResult(0.0, result);
      return;
    }
    // The integer division drops the fraction before the conversion: 2999 ns answers 2.
    SetResult(static_cast<double>((monotonic_now_ns() - global_uSec_Timer) / 1000), result);
  });
}
