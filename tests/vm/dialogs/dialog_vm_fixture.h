// Fixture of the dialog-instruction tests: a fresh desktop (no scripted answers, no
// record of dialogs, no answers file) around each test, and a runner for ZYL
// expressions compiled from source.
#pragma once

#include <string>

#include "platform/desktop/headless_desktop.h"
#include "tests/vm/vm_test_support.h"

class DialogVmTest : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Compiles "package t; function f() return <expression>; end" (it must compile
  // cleanly) and shows what f returns.
  std::string run_expression(const std::string& expression);
};
