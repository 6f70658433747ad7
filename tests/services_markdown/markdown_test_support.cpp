// Temporary folders for the Markdown page tests.
#include "tests/services_markdown/markdown_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

// Makes a uniquely named folder with mkdtemp and deletes its whole tree when the object goes; the
// other methods resolve their relative names against it.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyl-markdown-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it gets a writable, null-terminated copy, and the final
  // name is read back from there.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::at(const std::string& relative) const { return (path_ / relative).string(); }

void TempFolder::write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string TempFolder::read(const std::string& relative) const {
  std::ifstream file(path_ / relative, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}
