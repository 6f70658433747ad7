// Fixture of the file, archive and system-command instruction tests.
#include "tests/vm/files/file_test_support.h"

#include <random>
#include <utility>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "vm/runtime_state.h"

// Gives each test its own temporary folder and cleared global state, and removes both afterwards.
// Free helpers build push instructions, handle files and shell commands, and extract error text
// from rendered results.
std::string ldstr(const std::string& text) { return "LDSTR " + quoted(text); }

std::string file_text(const std::filesystem::path& path) { return test_support::read_file(path); }

void write_text(const std::filesystem::path& path, const std::string& text) { test_support::write_file(path, text); }

std::string shell_output(const std::string& command, int* status) {
  test_support::CommandResult result = test_support::run_command(command);
  if (status != nullptr) *status = result.exit_code;
  return std::move(result.output);
}

void FileVmTest::SetUp() {
  VmTest::SetUp();
  clearGlobalRuntimeData();
  std::random_device random;
  dir = std::filesystem::temp_directory_path() /
        ("zyl-vm-files-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
}

void FileVmTest::TearDown() {
  // Must precede remove_all, because closing an archive may still write into dir.
  clear_all_packages();  // writes and closes archives still open
  clearGlobalRuntimeData();
  std::error_code ignored;
  // The error_code overload reports failure without throwing, so the base TearDown still runs.
  std::filesystem::remove_all(dir, ignored);
  VmTest::TearDown();
}

// Returns an empty string both for non-text results and for text that is no error.
std::string error_of(const std::string& shown) {
  const std::string kText = "text:";
  if (shown.rfind(kText, 0) != 0) return {};
  return error_text(text_cell(shown.substr(kText.size()))).value_or("");
}
