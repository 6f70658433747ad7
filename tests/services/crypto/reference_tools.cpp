/*
 * Runs outside commands on given input and makes repeatable test bytes from a seed, leaving
 * process and file work to test_support.
 */
#include "tests/services/crypto/reference_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace reference {

namespace fs = std::filesystem;

std::string shell_quoted(std::string_view text) { return test_support::shell_quoted(text); }

std::string write_temp_file(const std::string& name, std::string_view content) {
  // The process id keeps test programs that run side by side out of each other's files.
  const fs::path path = fs::temp_directory_path() / ("zyl_services_crypto_" + std::to_string(::getpid())) / name;
  test_support::write_file(path, content);
  return path.string();
}

std::optional<std::string> run(const std::string& command, std::string_view input) {
  test_support::CommandResult result = test_support::run_command(command + " 2>/dev/null", input);
  // A failed command thus stays distinct from one that succeeds and prints nothing.
  if (!result.succeeded()) return std::nullopt;
  return std::move(result.output);
}

bool available(const std::string& tool) { return test_support::have_command(tool); }

std::string bytes(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  unsigned state = seed * 2654435761u + 12345u;
  for (auto& c : out) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
    // used because the low bits repeat quickly.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return out;
}

}  // namespace reference
