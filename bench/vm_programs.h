// The virtual-machine benchmark programs: one ZYL package (vm_programs.zyl) and the
// same functions in Lua 5.4 (vm_programs.lua), both read from the source folder.
#pragma once

#include <string>
#include <vector>

struct BenchProgram {
  const char* name;  // function name in both sources, and the benchmark's name
  int argument;      // the one int argument both versions get
  int larger;        // the argument of the second size: about twice the work
};

// The programs in the order they are reported.
const std::vector<BenchProgram>& bench_programs();

// The text of the ZYL package and of the Lua chunk. Throws std::runtime_error when a
// source file cannot be read.
std::string zyl_programs_source();
std::string lua_programs_source();
