// zylbuiltinsdoc: writes the built-in reference (docs/builtins.md) to the file named on
// the command line, or to standard output.
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "compiler/builtins_reference.h"

int main(int argc, char** argv) {
  try {
    const std::string page = renderBuiltinsReference();
    if (argc < 2) {
      std::cout << page;
      return 0;
    }
    if (argc > 2 || argv[1][0] == '-') {
      std::cerr << "usage: zylbuiltinsdoc [output-file]\n";
      return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << page;
    if (!out.flush()) {
      std::cerr << "zylbuiltinsdoc: cannot write " << argv[1] << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "zylbuiltinsdoc: " << error.what() << "\n";
    return 1;
  }
}
