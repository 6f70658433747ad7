// Shared fixture of the virtual-machine tests: installs assembled packages (or packages
// compiled from ZYL source) into an empty package list, runs a function by name and
// shows results as "type:value".
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/consolle.h"
#include "packages/package_state.h"
#include "tests/vm/assembler.h"
#include "vm/package_globals.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/vstack.h"

// "int:5", "long:40000", "double:3.5", "bool:1", "text:abc", "date:86400", ...
std::string show(const vstack& cell);

// The own text of an error result ("ERROR - Exception: " + text + "(pc:N)..."): without
// the prefix and the program position; std::nullopt for any other value.
std::optional<std::string> error_text(const vstack& result);

// Cells for arguments.
vstack int_cell(int32_t value);
vstack long_cell(int64_t value);
vstack double_cell(double value);
vstack text_cell(const std::string& value);

// Compiles `source` as the plug-in does (its package text written and installed); it
// must compile without errors, else the running test fails with the console text.
// Answers its function `name`; package_index is -1 when there is none (the test has
// failed then).
FunctionInfo compile_function(const std::string& source, const std::string& name);
// The globals of the installed package that function `fi` belongs to.
std::vector<vstack>& globals_of(const FunctionInfo& fi);
// The same globals, each shown.
std::vector<std::string> shown_globals(const FunctionInfo& fi);

// Expects `count` (of vm_counters) to show that a layer above the handlers ran: more
// than 0 with all layers, 0 with the handlers only.
void expect_layer_ran(uint64_t count, const char* what);

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the installed function `name` with `args` on a fresh runtime.
  vstack run(const std::string& name, const std::vector<vstack>& args = {});
  // Installs `body` as function "main" (no parameters, ends with RETURN 1) of package
  // "test" and runs it.
  vstack run_body(const std::string& body);
};
