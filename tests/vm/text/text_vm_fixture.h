// Fixture of the text, regex, sort and date instruction tests: runs assembled code on a
// runtime that the test keeps, so that user arrays can be prepared before the run and
// read after it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/vm/vm_test_support.h"

struct TextCase {
  const char* body;    // assembler lines of function "main"
  const char* result;  // show() of the result, or "error:" + the error's own text
};

class TextVm : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh runtime; arrays added with add_array go into it before run_main.
  ZYL_Runtime& fresh_runtime();
  // Adds a user array of `element` type holding `values` to the runtime and returns the
  // array cell naming it.
  vstack add_array(var_types element, const std::vector<vstack>& values);
  // Installs `source` as package "test" and runs its function "main" with `args` on the
  // runtime (a fresh one unless fresh_runtime was called since the last run).
  vstack run_main(const std::string& source, const std::vector<vstack>& args = {});
  // run_main of "func main 0", `body`, "RETURN 1".
  vstack run_code(const std::string& body);

  // Result text of a table case: show(), or "error:" + the message without the
  // interpreter's prefix and program position.
  static std::string outcome(const vstack& result);
  // Runs every case and compares its outcome.
  void check(std::initializer_list<TextCase> cases);

  // The cells of the array that `cell` names, each as "[text]" (show() for non-texts).
  std::string cells(const vstack& cell);

  std::unique_ptr<ZYL_Runtime> runtime;

 private:
  bool prepared_ = false;
};
