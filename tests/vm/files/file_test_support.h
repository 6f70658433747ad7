// Fixture of the file, archive and system-command instruction tests: assembled
// snippets run on real files in a fresh temporary folder, with an empty open-file
// table and no installed packages before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

// "LDSTR <quoted text>".
std::string ldstr(const std::string& text);

// Reads a whole disk file; "" when it cannot be read.
std::string file_text(const std::filesystem::path& path);
// Writes a disk file (parent folders made).
void write_text(const std::filesystem::path& path, const std::string& text);
// Runs a shell command line, answering its output; the exit status in `status`.
std::string shell_output(const std::string& command, int* status = nullptr);

class FileVmTest : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the test's folder.
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // run_body shown as "type:value".
  std::string result(const std::string& body) { return show(run_body(body)); }

  std::filesystem::path dir;
};

// The message of a run that ended with an error ("" for a normal result).
std::string error_of(const std::string& shown);
