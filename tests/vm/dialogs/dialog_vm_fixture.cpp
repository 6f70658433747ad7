// Fixture of the dialog-instruction tests.
#include "tests/vm/dialogs/dialog_vm_fixture.h"

#include <cstdlib>

#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "core/consolle.h"
#include "packages/package_state.h"

// Gives each test a clean desktop and runs single ZYL expressions from source. The desktop is
// reset both before and after a test, so scripted answers and recorded dialogs cannot leak into
// another one. An expression is wrapped in a function f, compiled, looked up by name and executed
// on a new runtime.
void DialogVmTest::SetUp() {
  VmTest::SetUp();
  unsetenv("ZYL_DIALOG_ANSWERS");
  zyl::desktop::reset();
}

void DialogVmTest::TearDown() {
  zyl::desktop::reset();
  VmTest::TearDown();
}

std::string DialogVmTest::run_expression(const std::string& expression) {
  SetSourceFile("dialogs_test.zyl");
  SetListingFormat("");
  SetDebLevel(0);
  const std::string source = "package t;\nfunction f()\n  return " + expression + ";\nend\n";
  const int errors = compile_source(source, "").error_count;
  const std::string console = consolle_take();
  EXPECT_EQ(errors, 0) << source << console;
  FunctionInfo fi;
  fi.package_index = -1;
  if (!findFunctionByLabel("f", fi)) {
    ADD_FAILURE() << "not compiled: " << console;
    return {};
  }
  ZYL_Runtime runtime;
  runtime.initRuntime();
  return show(runtime.execute_Function(fi));
}
