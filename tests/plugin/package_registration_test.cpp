// Package functions with a FileMaker id reach the host through the real installer.
#include "core/consolle.h"
#include "fmhost/simulator.h"
#include "packages/function_registration.h"
#include "packages/package_state.h"
#include "packages/package_writer.h"
#include "plugin/package_registrar.h"
#include "tests/packages/package_fixtures.h"

#include <gtest/gtest.h>

namespace {

// Installs small packages through the real writer and registrar and checks which functions the
// simulated host then knows. Saving a product registers its functions that have an id, saving it
// again withdraws them first, and clearing all packages withdraws them for good. The registrar is
// a global hook, so it must be set before an install and stay set until the packages are cleared.
void silent_entry(fmx::ExternCallStruct*) {}

class PackageRegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    set_package_progress_stream(nullptr);
    set_package_function_registrar(&filemaker_package_registrar());
    consolle_clear();
  }
  void TearDown() override {
    // Must run while the registrar is still set, because clearing packages withdraws their
    // functions through it.
    clear_all_packages();
    set_package_function_registrar(nullptr);
    set_package_progress_stream(&std::cout);
    consolle_clear();
  }
  void install(CompiledPackage product) {
    std::string storage;
    save_product(product, "", storage);
  }
  // Helper has id 0 and so stays unknown to the host; the other two are registered as 120 and 121.
  static CompiledPackage files_package() {
    return package_fixtures::make_package("files", {{"SaveFile", {TYPE_STRING, TYPE_DATE}, TYPE_STRING, 120},
                                                    {"Helper", {TYPE_INT}, TYPE_INT, 0},
                                                    {"Ping", {}, TYPE_STRING, 121}});
  }
  fmhost::Simulator host{silent_entry, ""};
};

TEST_F(PackageRegistrationTest, FunctionsWithAnIdBecomeZyluFunctions) {
  install(files_package());
  ASSERT_EQ(host.functions().size(), 2u);
  const fmhost::RegisteredFunction* save = host.find("ZYLU_SaveFile");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->id, 120);
  // Parameters without names of their own appear as type word plus position, so the date in second
  // place becomes date_P1.
  EXPECT_EQ(save->prototype, "ZYLU_SaveFile( text_P0; date_P1 )");
  EXPECT_EQ(save->min_args, 2);
  EXPECT_EQ(save->max_args, 2);
  EXPECT_EQ(save->flags, 0xFF01u);
  EXPECT_EQ(host.find("ZYLU_Ping")->prototype, "ZYLU_Ping");
  EXPECT_EQ(host.find("ZYLU_Helper"), nullptr);

  clear_all_packages();
  EXPECT_TRUE(host.functions().empty());
}

TEST_F(PackageRegistrationTest, ReinstallingWithdrawsBeforeRegisteringAgain) {
  install(files_package());
  install(files_package());
  // Both old ids are withdrawn before either is registered again; otherwise the host would still
  // hold them.
  const std::vector<fmhost::RegistrationEvent> expected = {
      {true, 120, "ZYLU_SaveFile", 0}, {true, 121, "ZYLU_Ping", 0},  {false, 120, "", 0},
      {false, 121, "", 0},             {true, 120, "ZYLU_SaveFile", 0}, {true, 121, "ZYLU_Ping", 0}};
  EXPECT_EQ(host.registration_log(), expected);
  EXPECT_EQ(consolle_text(), "");
}

TEST_F(PackageRegistrationTest, RefusalsOnlyWriteToTheConsole) {
  host.refuse_registration(120, 9);
  // Refusing 120 does not stop the install: Ping is still registered, which leaves one function.
  install(files_package());
  EXPECT_EQ(host.functions().size(), 1u);
  EXPECT_NE(consolle_text().find("\nError registering function SaveFile Errcode: 9"), std::string::npos);
}

} // namespace
