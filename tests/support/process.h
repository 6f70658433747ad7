// Command lines run by the tests (reference tools, the built programs, interop checks)
// through /bin/sh, with their standard output captured. Redirections of standard error
// are the caller's, written into the command line.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/files.h"

namespace test_support {

struct CommandResult {
  int exit_code = -1;  // the exit status; -1 when it could not start or did not exit normally
  std::string output;  // everything written to standard output
  bool succeeded() const { return exit_code == 0; }
  friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

// The text quoted for /bin/sh.
inline std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `command` and captures its standard output.
inline CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Runs `command` with `input` on its standard input.
inline CommandResult run_command(const std::string& command, std::string_view input) {
  const std::filesystem::path in = std::filesystem::temp_directory_path() /
                                   ("zyl-test-input-" + std::to_string(::getpid()) + ".bin");
  write_file(in, input);
  CommandResult result = run_command("( " + command + " ) < " + shell_quoted(in.string()));
  std::error_code ignored;
  std::filesystem::remove(in, ignored);
  return result;
}

// True when /bin/sh finds the program `name`.
inline bool have_command(const std::string& name) {
  return run_command("command -v " + shell_quoted(name) + " >/dev/null 2>&1").succeeded();
}

}  // namespace test_support
