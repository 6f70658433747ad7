// Shell commands through a real login bash, with HOME pointed at an empty folder so
// that no profile of the machine adds to the output.
#include "library/system_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/diagnostics_channel.h"
#include "tests/library/files/temp_folder.h"

namespace {

using testing_files::error_of;

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}
using testing_files::exists;
using testing_files::ScopedEnv;
using testing_files::TempFolder;

class SystemCommandTest : public testing::Test {
 protected:
  TempFolder home;
  ScopedEnv home_variable{"HOME", home.path()};
};

TEST_F(SystemCommandTest, EachLineRunsAndOutputsAreJoined) {
  struct Case {
    const char* command;
    const char* output;
  };
  const Case cases[] = {
      {"echo a\necho b", "a\nb\n"},
      {"echo a\n\n\necho b\n", "a\nb\n"},
      {"printf x; printf y", "xy"},
      {"echo only-on-stderr 1>&2", ""},
      {"echo \"it's\" 'quoted'", "it's quoted\n"},
      {"v=1\necho \"[$v]\"", "[]\n"},  // every line is a shell of its own
      {"", ""},
  };
  for (const Case& test : cases)
    EXPECT_EQ(zyl::executeMultiLineCommand(test.command, ""), test.output) << test.command;
}

TEST_F(SystemCommandTest, RunsInTheWorkingFolder) {
  EXPECT_EQ(zyl::executeMultiLineCommand("pwd", home.path()), home.path() + "\n");
  EXPECT_EQ(zyl::executeMultiLineCommand("pwd\ncd /\npwd", home.path()),
            home.path() + "\n" + home.path() + "\n");
}

TEST_F(SystemCommandTest, QuotesInTheFolderCannotChangeWhatRuns) {
  std::string odd = home / "it's \"odd\" $(touch injected) `x`";
  boost::filesystem::create_directories(odd);
  EXPECT_EQ(zyl::executeCommand("pwd", odd), odd + "\n");
  EXPECT_FALSE(exists(home / "injected"));
  EXPECT_FALSE(exists(odd + "/injected"));
}

TEST_F(SystemCommandTest, FailuresNameTheExitCodeOrSignalAndQuoteTheOutput) {
  testing::internal::CaptureStderr();
  struct Case {
    std::string command;
    std::string error;
  };
  const std::string missing = home / "missing";
  const Case cases[] = {
      {"exit 1", "Command failed with return code: 1"},
      {"echo a > first\nexit 3\ntouch third", "Command failed with return code: 3"},
      {"echo partial; echo 'no such thing' >&2; exit 2",
       "Command failed with return code: 2\nOutput: partial\n\nError output: no such thing\n"},
      {"kill -9 $$", "Command failed with signal: 9 (SIGKILL)"},
      {"kill -TERM $$", "Command failed with signal: 15 (SIGTERM)"},
      // Only the last 4096 bytes of a long output are quoted, from a character's start:
      // 9000 bytes, so the first byte kept would be an ASCII one here and the second
      // byte of an "é" in the next case.
      {"printf 'éa%.0s' $(seq 3000) >&2; exit 4",
       "Command failed with return code: 4\nError output: …a" + repeated("éa", 1365)},
      {"printf 'aé%.0s' $(seq 3000) >&2; exit 4",
       "Command failed with return code: 4\nError output: …" + repeated("aé", 1365)},
  };
  for (const Case& test : cases)
    EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::executeMultiLineCommand(test.command, home.path()); }),
              test.error)
        << test.command;
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::executeCommand("pwd", missing); }),
            "Command failed with return code: 1\nError output: cd: " + missing +
                ": cannot enter this folder\n");
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("\nCommand: cd \"" + home.path() +
                        "\" && /bin/bash -l -c 'exit 1'\nCommand failed with return code: 1\n"),
            std::string::npos);
  EXPECT_NE(report.find("\nError output: no such thing\n"), std::string::npos);
  EXPECT_TRUE(exists(home / "first"));
  EXPECT_FALSE(exists(home / "third"));  // the first failure ends the command
}

// The diagnostics channel gets the command and the report of the error, each bounded,
// whatever the command printed.
TEST_F(SystemCommandTest, WhatReachesTheDiagnosticsChannelIsBounded) {
  std::ostringstream diagnostics;
  set_diagnostics_channel(diagnostics);
  const std::string command = "head -c 100000 /dev/zero | tr '\\0' x; head -c 100000 /dev/zero | tr '\\0' y >&2; exit 3";
  const std::string error = error_of<std::runtime_error>([&] { zyl::executeCommand(command, ""); });
  const std::string succeeded = zyl::executeCommand("printf out; printf 'warn%.0s' $(seq 2000) >&2", "");
  const std::string long_line = "true " + std::string(10000, 'z');
  zyl::executeCommand(long_line + " >&2 && echo done >&2", "");
  set_diagnostics_channel(std::cerr);
  EXPECT_EQ(error, "Command failed with return code: 3\nOutput: …" + std::string(4096, 'x') +
                       "\nError output: …" + std::string(4096, 'y'));
  EXPECT_EQ(succeeded, "out");
  EXPECT_EQ(diagnostics.str(),
            "\nCommand: /bin/bash -l -c '" + command + "'\n" + error + "\n" +
                "\nCommand: /bin/bash -l -c 'printf out; printf 'warn%.0s' $(seq 2000) >&2'\nError output: …" +
                repeated("warn", 1024) + "\n" + "\nCommand: " +
                ("/bin/bash -l -c '" + long_line).substr(0, 4096) + "…\nError output: done\n\n");
}

// The commands end by themselves after 10 seconds, so that a limit not applied shows as
// a failed command instead of a test that never ends.
TEST_F(SystemCommandTest, OutputBeyondTheLimitEndsTheCommand) {
  for (const char* endless : {"timeout 10 yes", "timeout 10 yes >&2"})
    EXPECT_THAT(error_of<std::length_error>([&] { zyl::executeCommand(endless, "", "", 100000); }),
                testing::StartsWith("Text result too long: "))
        << endless;
  EXPECT_EQ(zyl::executeCommand("head -c 100000 /dev/zero | tr '\\0' x", "", "", 100000).size(), 100000u);
}

TEST_F(SystemCommandTest, LargeOutputIsCapturedWhole) {
  std::string output = zyl::executeCommand("head -c 3000000 /dev/zero | tr '\\0' x", "");
  EXPECT_EQ(output.size(), 3000000u);
  EXPECT_EQ(output.find_first_not_of('x'), std::string::npos);
}

TEST_F(SystemCommandTest, TheShellArgumentChoosesTheShell) {
  EXPECT_EQ(zyl::executeCommand("echo $0", "", "/bin/sh"), "/bin/sh\n");
  EXPECT_EQ(zyl::executeCommand("echo $0", "", ""), "/bin/bash\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(error_of<std::runtime_error>([] { zyl::executeCommand("true", "", "/no/such/shell"); }),
            "Command failed with return code: 127\nError output: /no/such/shell: cannot run this shell\n");
  testing::internal::GetCapturedStderr();
}

}  // namespace
