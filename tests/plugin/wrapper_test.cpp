// The one wrapper every plug-in function is built on: the error ladder and the
// missing-argument answer, and host failures inside real functions.
#include "plugin_base/plugin_function.h"

#include "core/consolle.h"
#include "fmx/host_link.h"
#include "plugin/plugin_functions.h"
#include "plugin_base/plugin_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

struct NotAStdException {};

class WrapperTest : public testing::Test {
 protected:
  void TearDown() override {
    fmx::clear_faults();
    g_last_error = 0;
    consolle_clear();
  }
  fmx::ExprEnv env;
  fmx::DataVect no_args;
  fmx::Data result;
};

const PluginFunctionTraits kPlain{"ZYL_Test", false};
const PluginFunctionTraits kCompile{"ZYL_CompileText", false, true, true};

TEST_F(WrapperTest, MapsWhatEscapesTheBody) {
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] {}), 0);
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { throw BEPlugin_Exception(42); }), 42);
  g_last_error = 0;
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { throw std::bad_alloc(); }), 7);
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { throw std::runtime_error("boom"); }), -1);
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { throw NotAStdException(); }), -1);
  EXPECT_TRUE(result.empty()); // only ZYL_CompileText puts the message into the result
}

TEST_F(WrapperTest, AStoredLastErrorWinsOverTheFunctionsCode) {
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { g_last_error = 5; }), 5);
  EXPECT_EQ(run_plugin_function(kPlain, env, no_args, result, [] { g_last_error = 8309; }), 0);
}

TEST_F(WrapperTest, CompileTextShapeAnswersMissingArgumentsAndMessages) {
  bool ran = false;
  EXPECT_EQ(run_plugin_function(kCompile, env, no_args, result, [&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(result.get_as_text().utf8(), "At least one parameter to the ZYL_CompileText plugin call");

  fmx::DataVect args;
  args.push_back(fmx::Data::host_text("source"));
  EXPECT_EQ(run_plugin_function(kCompile, env, args, result, [] { throw std::runtime_error("bad source"); }), -1);
  EXPECT_EQ(result.get_as_text().utf8(), "bad source");
}

// Accepts only std::runtime_error, as ZYL_run and the kvRX_ family accept theirs.
std::optional<std::string> answer_runtime_errors(const std::exception& error) {
  if (dynamic_cast<const std::runtime_error*>(&error) == nullptr)
    return std::nullopt;
  return std::string("answered: ") + error.what();
}
const PluginFunctionTraits kAnswering{"ZYL_Test", false, false, false, &answer_runtime_errors};

TEST_F(WrapperTest, AcceptedExceptionsAreAnsweredAsTextWithCode0) {
  EXPECT_EQ(run_plugin_function(kAnswering, env, no_args, result, [] { throw std::runtime_error("late"); }), 0);
  EXPECT_EQ(result.get_as_text().utf8(), "answered: late");
  result = fmx::Data();
  EXPECT_EQ(run_plugin_function(kAnswering, env, no_args, result, [] { throw std::logic_error("other"); }), -1);
  EXPECT_EQ(run_plugin_function(kAnswering, env, no_args, result, [] { throw BEPlugin_Exception(42); }), 42);
  g_last_error = 0;
  EXPECT_EQ(run_plugin_function(kAnswering, env, no_args, result, [] { throw std::bad_alloc(); }), 7);
  EXPECT_TRUE(result.empty());
  // The host refusing the answer text is a failure, never a silent success.
  struct Case {
    fmx::HostErrorKind kind;
    fmx::errcode code;
  };
  for (const Case c : {Case{fmx::HostErrorKind::kOutOfMemory, 7}, Case{fmx::HostErrorKind::kOther, -1}}) {
    fmx::plan_fault(fmx::HostCall::kDataWrite, c.kind);
    g_last_error = 0;
    EXPECT_EQ(run_plugin_function(kAnswering, env, no_args, result, [] { throw std::runtime_error("late"); }),
              c.code);
  }
}

TEST_F(WrapperTest, HostFailuresInsideAFunctionBecome7AndMinus1) {
  struct Case {
    fmx::HostErrorKind kind;
    fmx::errcode code;
  };
  for (const Case c : {Case{fmx::HostErrorKind::kOutOfMemory, 7}, Case{fmx::HostErrorKind::kOther, -1}}) {
    consolle << "text";
    fmx::plan_fault(fmx::HostCall::kDataWrite, c.kind);
    g_last_error = 0;
    EXPECT_EQ(ZYL_GetConsolleOutput(23, env, no_args, result), c.code);
    EXPECT_EQ(consolle_text(), ""); // emptied although the host refused the result
  }
}

TEST_F(WrapperTest, StopwatchStartsOnFirstReadAndCountsMicroseconds) {
  globalTimerStarted = false;
  EXPECT_EQ(ZYL_GetDuration_uSec(25, env, no_args, result), 0);
  EXPECT_EQ(result.get_as_number().as_float(), 0.0);
  EXPECT_TRUE(globalTimerStarted);
  global_uSec_Timer -= 2'500'999; // as if started 2.500999 ms ago
  ZYL_GetDuration_uSec(25, env, no_args, result);
  EXPECT_GE(result.get_as_number().as_float(), 2500.0);
  EXPECT_EQ(ZYL_StartDurationTimer(24, env, no_args, result), 0);
  EXPECT_EQ(result.get_as_number().as_float(), 1.0);
}

TEST_F(WrapperTest, ConsoleOutputIsReturnedOnceThenEmpty) {
  ZYL_Log("first line");
  consolle << "second";
  EXPECT_EQ(ZYL_GetConsolleOutput(23, env, no_args, result), 0);
  EXPECT_EQ(result.get_as_text().utf8(), "first line\nsecond");
  ZYL_GetConsolleOutput(23, env, no_args, result);
  EXPECT_EQ(result.get_as_text().utf8(), "");
}

} // namespace
