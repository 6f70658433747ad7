// ZYLcompiler: compiles one ZYL source file into a package file. See
// cli/compiler_driver.h for the command line and the compile flow.
#include <iostream>
#include <string>
#include <vector>

#include "cli/compiler_driver.h"
#include "cli/standalone_compiler.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  StandaloneCompiler compiler(std::cout, std::cerr);
  return run_zylcompiler(arguments, compiler, std::cout, std::cerr);
}
