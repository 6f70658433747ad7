/*
 * Runs shell commands and returns their standard output, and offers whole-file reads and writes
 * and temporary folders. Each run sends standard error to a file in a ScratchFolder of its own and
 * reads it back before that folder goes. A command that fails yields no output, only its errors.
 */
#include "tests/services_translations/gettext_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace gettext_tools {

std::optional<std::string> run(const std::string& command, std::string* errors) {
  ScratchFolder scratch;
  const std::string error_file = scratch.file("stderr");
  FILE* pipe = ::popen((command + " 2>" + shell_quoted(error_file)).c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // pclose has waited for the command, so the file is complete; a failing command's errors are
  // handed over too.
  if (errors != nullptr) *errors = read_file(error_file);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test processes apart, the counter the folders within one.
  path_ = std::filesystem::path(testing::TempDir()) /
          ("zyl-translations-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids are reused, so an earlier run may have left this folder behind.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace gettext_tools
