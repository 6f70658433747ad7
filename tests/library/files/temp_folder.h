// Test helpers: a temporary folder removed at the end of the test, small file
// readers and writers, exception messages, a scoped environment variable and a shell
// runner for the interop checks.
#pragma once

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace testing_files {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (boost::filesystem::temp_directory_path() / "zyl-files-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = boost::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) { test_support::write_file(path, text); }

inline std::string read_text(const std::string& path) { return test_support::read_file(path); }

// The message of the exception of type Error that `body` throws; "(no error)" when
// it throws none.
template <class Error, class Body>
std::string error_of(Body&& body) {
  try {
    body();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

inline bool exists(const std::string& path) { return boost::filesystem::exists(path); }

// Sets an environment variable for the scope; the old value comes back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Runs a command line through /bin/sh (test fixtures and checks only), standard error
// captured with standard output.
inline test_support::CommandResult shell(const std::string& command) {
  return test_support::run_command(command + " 2>&1");
}

// A path quoted for /bin/sh.
inline std::string quoted(const std::string& text) { return test_support::shell_quoted(text); }

}  // namespace testing_files
