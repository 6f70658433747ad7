// Registration of the plug-in's functions and of package functions, in process against
// the simulator.
#include "plugin/function_table.h"

#include "core/consolle.h"
#include "expected_functions.h"
#include "fmhost/simulator.h"
#include "fmx/host_link.h"
#include "plugin/package_registrar.h"

#include <gtest/gtest.h>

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
