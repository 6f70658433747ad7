#include "tests/services/crypto/reference_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <unistd.h>

namespace reference {

namespace fs = std::filesystem;

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string write_temp_file(const std::string& name, std::string_view content) {
  const fs::path folder = fs::temp_directory_path() / ("zyl_services_crypto_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path path = folder / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path.string();
}

std::optional<std::string> run(const std::string& command, std::string_view input) {
  const std::string in_path = write_temp_file("stdin.bin", input);
  const std::string full = "( " + command + " ) < " + reference::shell_quoted(in_path) + " 2>/dev/null";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool available(const std::string& tool) {
  return std::system(("command -v " + shell_quoted(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string bytes(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  unsigned state = seed * 2654435761u + 12345u;
  for (auto& c : out) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return out;
}

}  // namespace reference
