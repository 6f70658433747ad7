// Fixture of the suite's compiled-source tests: a package whose function f assigns an
// expression to its global g is compiled, installed and run.
#pragma once

#include <string>

#include "tests/vm/vm_test_support.h"

class CompiledGlobalTest : public VmTest {
 protected:
  // Compiles a package whose function f assigns `expression` to its global g of `type`,
  // runs f and returns g shown; the run's own result is kept in `run_result`.
  std::string evaluate(const std::string& type, const std::string& expression) {
    const std::string source = "package t;\n" + type + " g;\nfunction f()\n  g = " + expression + ";\nend\n";
    FunctionInfo fi = compile_function(source, "f");
    if (fi.package_index < 0) return {};
    ZYL_Runtime runtime;
    runtime.initRuntime();
    run_result = runtime.execute_Function(fi);
    return show(globals_of(fi).at(0));
  }
  // The error text that `expression` ends the run with ("" when it ends without one).
  std::string error_of(const std::string& type, const std::string& expression) {
    evaluate(type, expression);
    return error_text(run_result).value_or("");
  }

  vstack run_result;
};
