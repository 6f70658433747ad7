// Fixture of the data-model tests: compiles ZYL source, runs one of its functions on a
// runtime the test keeps, and shows the result (text results as they are, errors as
// "error:" + message).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "tests/vm/vm_test_support.h"

class DataVm : public VmTest {
 protected:
  // Compiles `source` (must compile cleanly) and runs function `name`.
  vstack compile_and_run(const std::string& source, const std::string& name);
  // Wraps `body` into "package t; <globals> function f() <body> end" and returns the
  // outcome of f: the text of a string result, show() of others, "error:" + message.
  std::string outcome_of(const std::string& body, const std::string& globals = "");

  struct Case {
    const char* body;
    const char* expected;
  };
  void check(std::initializer_list<Case> cases, const std::string& globals = "");

  std::unique_ptr<ZYL_Runtime> runtime;
};
