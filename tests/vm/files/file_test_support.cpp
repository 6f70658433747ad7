// Fixture of the file, archive and system-command instruction tests.
#include "tests/vm/files/file_test_support.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>

#include "vm/runtime_state.h"

std::string ldstr(const std::string& text) { return "LDSTR " + quoted(text); }

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string shell_output(const std::string& command, int* status) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  std::array<char, 4096> buffer;
  for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), got);
  const int raw = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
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
  clear_all_packages();  // writes and closes archives still open
  clearGlobalRuntimeData();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  VmTest::TearDown();
}

std::string error_of(const std::string& shown) {
  const std::string kText = "text:";
  if (shown.rfind(kText, 0) != 0) return {};
  return error_text(text_cell(shown.substr(kText.size()))).value_or("");
}
