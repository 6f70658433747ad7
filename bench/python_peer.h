// Running the Python peers that the workbook benchmarks compare against: finding an
// interpreter that has a module, and reading what a command prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// The first python3 that can import `module`, or "" when none can.
inline std::string pythonWith(const char* module) {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string check = std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
    if (std::system(check.c_str()) == 0) return python;
  }
  return {};
}

// Everything `command` prints on standard output ("" when it cannot be started).
inline std::string capture(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

}  // namespace bench
