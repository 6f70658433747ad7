// Other programs that check the files a test wrote: python3 with the modules a check
// imports (openpyxl, xlsxwriter), LibreOffice headless and unzip. Under `make test`
// (ZYL_UNDER_MAKE_TEST set) every such program is installed, so a missing one fails the
// test; elsewhere the test is skipped or the check left out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/openpyxl_checks.h"
#include "tests/support/process.h"

namespace test_support {

inline bool under_make_test() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Runs `command` with its standard error joined to its output.
inline CommandResult run_joined(const std::string& command) { return run_command(command + " 2>&1"); }

// True when `check` runs and exits 0.
inline bool check_passes(const std::string& check) {
  return run_command(check + " >/dev/null 2>&1").succeeded();
}

// Sets `python` to a python3 that imports `modules` ("openpyxl", "openpyxl, xlsxwriter").
// When none does it stays empty and the test is skipped, or failed under `make test`:
// the caller returns when it is empty.
inline void find_python(std::string& python, const std::string& modules = "openpyxl") {
  python.clear();
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (check_passes(std::string(candidate) + " -c 'import " + modules + "'")) {
      python = candidate;
      return;
    }
  }
  if (under_make_test())
    ADD_FAILURE() << "python3 with " << modules << " is missing";
  else
    GTEST_SKIP() << "python3 cannot import " << modules;
}

// Writes `script` to `script_path` and runs it with `python` on the arguments (each
// quoted for the shell); output with standard error joined.
inline CommandResult run_python(const std::string& python, const std::string& script,
                                const std::filesystem::path& script_path,
                                std::initializer_list<std::string> args) {
  std::ofstream(script_path) << script;
  std::string command = python + " " + shell_quoted(script_path.string());
  for (const std::string& arg : args) {
    command += ' ';
    command += shell_quoted(arg);
  }
  return run_joined(command);
}

// What a script that prints JSON prints (see run_python); null, with a failure, when it
// fails or prints something else.
inline nlohmann::json python_json(const std::string& python, const std::string& script,
                                  const std::filesystem::path& script_path,
                                  std::initializer_list<std::string> args) {
  const CommandResult run = run_python(python, script, script_path, args);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const nlohmann::json read = nlohmann::json::parse(run.output, nullptr, false);
  EXPECT_FALSE(read.is_discarded()) << run.output;
  return read.is_discarded() ? nlohmann::json() : read;
}

// True when LibreOffice (soffice) is there; a missing one fails the test under `make test`.
inline bool have_libreoffice() {
  if (check_passes("soffice --version")) return true;
  if (under_make_test()) ADD_FAILURE() << "LibreOffice (soffice) is missing";
  return false;
}

// LibreOffice converts `file` with the filter `format` ("ods", "xlsx", "csv:…") into the
// folder `into`, with its profile in `profile` so that it never meets another run's,
// and gives up after `timeout_seconds`.
inline CommandResult convert_with_libreoffice(const std::filesystem::path& file, const std::string& format,
                                              const std::filesystem::path& into,
                                              const std::filesystem::path& profile, int timeout_seconds) {
  return run_joined("timeout " + std::to_string(timeout_seconds) +
                    " soffice -env:UserInstallation=file://" + profile.string() +
                    " --headless --convert-to " + shell_quoted(format) + " --outdir " +
                    shell_quoted(into.string()) + " " + shell_quoted(file.string()));
}

// The entry `name` of the ZIP file `file` as unzip prints it.
inline CommandResult unzip_entry(const std::filesystem::path& file, const std::string& name) {
  return run_joined("unzip -p " + shell_quoted(file.string()) + " " + shell_quoted(name));
}

}  // namespace test_support
