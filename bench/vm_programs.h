// The benchmark programs: each one in the virtual machine's assembler text and in Lua,
// written with the same loop shapes (while loops, explicit counters).
#pragma once

#include <string>
#include <vector>

struct BenchProgram {
  std::string name;      // function name in the package and benchmark name
  int argument;          // the one int argument both versions get
  std::string assembly;  // function text for the test assembler
  std::string lua;       // Lua chunk defining function `run(n)`
};

const std::vector<BenchProgram>& bench_programs();
