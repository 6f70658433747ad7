// Registration of the plug-in's functions and of package functions, in process against
// the simulator.
#include "plugin/function_table.h"

#include "core/consolle.h"
#include "docservice/login_state.h"
#include "expected_functions.h"
#include "fmhost/simulator.h"
#include "fmx/host_link.h"
#include "plugin/package_registrar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

void silent_entry(fmx::ExternCallStruct*) {}

class RegistrationTest : public testing::Test {
 protected:
  void TearDown() override { fmx::clear_faults(); }
  fmhost::Simulator host{silent_entry, ""};
};

TEST_F(RegistrationTest, EveryRowIsRegisteredWithItsNameAndPrototype) {
  ASSERT_TRUE(RegisterExternalFunctions());
  ASSERT_EQ(host.functions().size(), expected_functions().size());
  for (const ExpectedFunction& expected : expected_functions()) {
    const fmhost::RegisteredFunction& got = host.functions().at(expected.id);
    EXPECT_EQ(got.name, expected.name);
    EXPECT_EQ(got.prototype.rfind(expected.name, 0), 0u) << got.prototype;
    EXPECT_EQ(got.min_args, expected.min_args) << expected.name;
    EXPECT_EQ(got.max_args, expected.max_args) << expected.name;
    EXPECT_EQ(got.flags, expected.flags) << expected.name;
  }
  UnRegisterExternalFunctions();
  EXPECT_TRUE(host.functions().empty());
}

// The arguments a prototype shows, as "NAME( a; b { ; c; d } )" writes them: the names
// (lower case, blanks dropped), how many come before the first "{", and whether the last
// is a repeatable "name...". A usage text's prototype may lack its closing bracket.
struct ShownArguments {
  std::vector<std::string> names;
  int required = 0;
  bool repeats = false;
};

ShownArguments shown_arguments(const std::string& prototype) {
  ShownArguments shown;
  const std::size_t open = prototype.find('(');
  if (open == std::string::npos) return shown;
  int depth = 0;
  std::string name;
  const auto flush = [&] {
    if (name.empty()) return;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0) {
      shown.repeats = true;
      name.resize(name.size() - 3);
    }
    shown.names.push_back(name);
    if (depth == 0) ++shown.required;
    name.clear();
  };
  for (const char c : prototype.substr(open + 1)) {
    if (c == ';' || c == '{' || c == '}' || c == ')') flush();
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (c == ')') break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  flush();
  return shown;
}

// Each prototype the host shows takes the arguments the function is registered with;
// where a function's usage text shows its prototype, it names the same arguments in the
// same order.
TEST_F(RegistrationTest, PrototypesShowTheRegisteredArgumentsAndAgreeWithUsageTexts) {
  ASSERT_TRUE(RegisterExternalFunctions());
  docservice::login_state().c_user = "someone";  // so the fetch answers its usage text
  int usages = 0;
  for (const ExternalFunctionRow& row : ExternalFunctionTable) {
    const fmhost::RegisteredFunction& got = host.functions().at(row.id);
    const ShownArguments shown = shown_arguments(got.prototype);
    EXPECT_EQ(shown.required, row.min_args) << got.prototype;
    if (row.max_args < 0)
      EXPECT_TRUE(shown.repeats) << got.prototype;
    else
      EXPECT_EQ(static_cast<int>(shown.names.size()), row.max_args) << got.prototype;
    if (row.id > 16) continue;

    fmx::Data result;
    row.function(row.id, fmx::ExprEnv(), fmx::DataVect(), result);
    const std::string usage = result.get_as_text().utf8();
    const std::size_t at = usage.find("\r" + got.name + "(");
    if (at == std::string::npos) continue;
    ++usages;
    EXPECT_EQ(shown_arguments(usage.substr(at)).names, shown.names) << got.prototype << " / " << usage;
  }
  docservice::reset_login_state();
  EXPECT_EQ(usages, 6);  // fetch, store, the block login, the digest and both hex functions
  // The connection test posts to its fourth argument.
  EXPECT_EQ(host.functions().at(2).prototype, "kvRX_Auth( user; password; unused; url )");
  UnRegisterExternalFunctions();
}

// The registration log expected when id `refused` is refused: the ids before it
// registered, then withdrawn highest first.
std::vector<fmhost::RegistrationEvent> refusal_log(std::int16_t refused, fmx::errcode answer) {
  std::vector<fmhost::RegistrationEvent> log;
  std::vector<std::int16_t> before;
  for (const ExpectedFunction& f : expected_functions()) {
    if (f.id == refused) {
      log.push_back({true, f.id, f.name, answer});
      break;
    }
    log.push_back({true, f.id, f.name, 0});
    before.push_back(f.id);
  }
  for (auto id = before.rbegin(); id != before.rend(); ++id)
    log.push_back({false, *id, "", 0});
  return log;
}

TEST_F(RegistrationTest, ARefusalWithdrawsTheEarlierRegistrationsInReverse) {
  host.refuse_registration(17, 9);
  EXPECT_FALSE(RegisterExternalFunctions());
  EXPECT_TRUE(host.functions().empty());
  EXPECT_EQ(host.registration_log(), refusal_log(17, 9));
}

TEST_F(RegistrationTest, AHostFailureDuringRegistrationCountsAsARefusal) {
  fmx::plan_fault(fmx::HostCall::kRegisterFunction, fmx::HostErrorKind::kOutOfMemory, 2);
  EXPECT_FALSE(RegisterExternalFunctions());
  EXPECT_TRUE(host.functions().empty());
  fmx::plan_fault(fmx::HostCall::kUnregisterFunction, fmx::HostErrorKind::kOther, 0, 3);
  EXPECT_NO_THROW(UnRegisterExternalFunctions());
}

TEST_F(RegistrationTest, PackageFunctionsAreRegisteredThroughTheHost) {
  PackageFunctionRegistrar& registrar = filemaker_package_registrar();
  EXPECT_EQ(registrar.register_function(100, "ZYLU_SaveFile", "ZYLU_SaveFile( text_filename; text_content )", 2, 2,
                                        0xFF01),
            0);
  const fmhost::RegisteredFunction* saved = host.find("zylu_savefile");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->id, 100);
  EXPECT_EQ(saved->prototype, "ZYLU_SaveFile( text_filename; text_content )");
  EXPECT_EQ(saved->min_args, 2);
  EXPECT_EQ(saved->max_args, 2);

  fmx::DataVect args;
  args.push_back(fmx::Data::host_text("a"));
  args.push_back(fmx::Data::host_text("b"));
  EXPECT_EQ(host.call("ZYLU_SaveFile", args).status, fmhost::CallStatus::kCalled); // reaches ZYL_run_FuncID

  EXPECT_EQ(registrar.register_function(100, "ZYLU_Again", "ZYLU_Again", 0, 0, 0xFF01),
            fmhost::Simulator::kRegistrationRefused);
  EXPECT_EQ(registrar.unregister_function(100), 0);
  EXPECT_EQ(host.find("ZYLU_SaveFile"), nullptr);

  fmx::plan_fault(fmx::HostCall::kRegisterFunction, fmx::HostErrorKind::kOutOfMemory);
  EXPECT_EQ(registrar.register_function(101, "ZYLU_X", "ZYLU_X", 0, 0, 0xFF01), 7);
  fmx::plan_fault(fmx::HostCall::kUnregisterFunction, fmx::HostErrorKind::kOther);
  EXPECT_EQ(registrar.unregister_function(101), -1);
}

} // namespace
