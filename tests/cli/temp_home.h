// A fresh temporary folder that stands as HOME for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"

// Gives a test its own empty folder and points HOME there, so a registry found through HOME is not
// the user's own. path() and registry_file() build on home_ and are meaningful only after SetUp.
// TearDown puts HOME back, then removes the folder.
class TempHome : public ::testing::Test {
public:
  static void write(const std::string& file, const std::string& text) { test_support::write_file(file, text); }

  static std::string read(const std::string& file) { return test_support::read_file(file); }

protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zylcli-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so home_ is taken from pattern
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    if (const char* old = std::getenv("HOME"))
      saved_home_ = old;
    setenv("HOME", home_.c_str(), 1);
  }

  void TearDown() override {
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    std::error_code ignored;
    // The error_code form does not throw if something cannot be removed.
    std::filesystem::remove_all(home_, ignored);
  }

  // A path inside the temporary folder.
  std::string path(const std::string& relative) const { return (home_ / relative).string(); }

  std::string registry_file() const {
    return path("Library/Application Support/ZYLcompiler/depJSON.json");
  }

  std::filesystem::path home_;

private:
  // No value means HOME was not set, which TearDown restores by unsetting it; an empty string
  // would be a different state.
  std::optional<std::string> saved_home_;
};
