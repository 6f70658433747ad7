// The ZYLcompiler program as a build script runs it: streams, exit codes, package files
// beside the sources, the registry under HOME, and a second package whose use statement
// is resolved through the registry.
#include <gtest/gtest.h>

#include <utility>

#include "temp_home.h"
#include "tests/support/process.h"

namespace {

// Starts the built program through a shell and collects its exit code and both output streams, so
// the real compiler, installer and registry work together here. A test writes sources into the
// temporary folder, runs the program there and then looks at the streams and the files left
// behind. Runs within one test share that folder and its registry, so a package compiled by one
// run can be used by the next.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class Program : public TempHome {
protected:
  // Runs ZYLcompiler in the temporary folder with the arguments (shell words).
  ProgramRun run(const std::string& arguments, const std::string& environment = "") {
    // The environment text stands in front of the program, where the shell accepts assignments or
    // a command such as env. Arguments are not quoted, so the shell splits them into words.
    // Standard error goes to a file and is read back below, which keeps it apart from the captured
    // output.
    const std::string command = "cd '" + home_.string() + "' && " + environment + " '" +
                                ZYL_BINARY_DIR "/cli/ZYLcompiler' " + arguments + " 2>" + path("run.err");
    test_support::CommandResult run = test_support::run_command(command);
    ProgramRun result;
    result.exit_code = run.exit_code;
    result.out = std::move(run.output);
    result.err = read(path("run.err"));
    return result;
  }
};

// Options are taken from left to right: with "-v -h" the version is printed and the usage is not.
// In "-o -h" the -h still asks for help and is not taken as the output name.
TEST_F(Program, VersionAndUsage) {
  ProgramRun version = run("-v -h");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "ZYL Standalone Compiler - version 1.7.8.3\n");
  ProgramRun usage = run("-o -h");
  EXPECT_EQ(usage.exit_code, 0);
  EXPECT_EQ(usage.out.rfind("ZYL Standalone Compiler\nUsage:\n  -i <input.zyl>", 0), 0u);
  ProgramRun refused = run("-f tm -i nothing.zyl");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: Unknown format specifier: tm\n");
}

// Without TM the compiler's listing shares standard output with the driver's message, so the test
// looks for parts of it and checks the message at the end.
TEST_F(Program, WritesThePackageBesideTheSourceAndRecordsIt) {
  write(path("src/util.zyl"), "package util \"Utilities\";\nfunction twice(int n)\n  int r;\n  r = n * 2;\nend\n");
  ProgramRun compiled = run("-i src/util.zyl");
  EXPECT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
  EXPECT_NE(compiled.out.find("Compiling package util"), std::string::npos);
  EXPECT_NE(compiled.out.find("\n The package length is "), std::string::npos);
  EXPECT_NE(compiled.out.find("Saved compiled code to: src/util.kvComp"), std::string::npos);
  // The expected last line has 39 characters: 23 for "Compiled successfully: ", 15 for the path
  // and one for the line end.
  EXPECT_EQ(compiled.out.substr(compiled.out.size() - 39), "Compiled successfully: src/util.kvComp\n");
  EXPECT_TRUE(std::filesystem::exists(path("src/util.kvComp")));
  // The source was given as a relative path, yet the registry holds the absolute one.
  EXPECT_EQ(read(registry_file()), "{\n    \"util\": {\n        \"dependencies\": [],\n"
                                   "        \"path\": \"" + path("src/util.kvComp") + "\"\n    }\n}");
}

TEST_F(Program, TmFormatSendsDiagnosticsToStandardErrorAndFails) {
  write(path("bad.zyl"), "package bad;\nfunction f()\n  int x;\n  x = 1;\n  int x;\nend\n");
  ProgramRun failed = run("-f TM -i bad.zyl");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "bad.zyl:5:6: error: Identifier allready declared: x\n");
  EXPECT_FALSE(std::filesystem::exists(path("bad.kvComp")));
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
}

// Four runs build on each other: reports fails while util is unknown, util is compiled, reports
// then succeeds, and it fails again once the package file of util is deleted.
TEST_F(Program, SecondPackageResolvesItsUseThroughTheRegistry) {
  write(path("util.zyl"), "package util;\nfunction twice(int n)\n  return n * 2;\nend\n");
  write(path("reports.zyl"), "package reports;\n\n  use util;\nfunction four()\n  return twice(2);\nend\n");
  ProgramRun unresolved = run("-f TM -i reports.zyl");
  EXPECT_EQ(unresolved.exit_code, 1);
  EXPECT_EQ(unresolved.out, "reports.zyl:3:6: error: Failed to resolve dependency: util\n");

  // Fatal on failure, as the rest of the test needs util in the registry.
  ASSERT_EQ(run("-f TM -i util.zyl").exit_code, 0);
  ProgramRun resolved = run("-f TM -i reports.zyl");
  EXPECT_EQ(resolved.exit_code, 0) << resolved.out << resolved.err;
  EXPECT_EQ(resolved.out, "Compiled successfully: reports.kvComp\n");
  EXPECT_NE(read(registry_file()).find("\"reports\": {\n        \"dependencies\": [\n            \"util\"\n"),
            std::string::npos);

  // The used package's file is gone: reported, and the compile fails on the use statement.
  std::filesystem::remove(path("util.kvComp"));
  ProgramRun missing = run("-f TM -i reports.zyl");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "ZYL: error: failed to open package file '" + path("util.kvComp") +
                             "'\nCompile this package first.\n");
  // The registry still knows util, so the driver gets past resolution; this second message is the
  // compiler's own, on standard error.
  EXPECT_NE(missing.err.find("reports.zyl:3:"), std::string::npos) << missing.err;
}

// A NUL byte in a comment ends nothing: the function after it is in the package, and a
// second package calls it.
TEST_F(Program, NulBytesInTheSourceAreReadLikeAnyOther) {
  using namespace std::string_literals;
  // The s suffix keeps the whole text. As a plain literal it would be cut at the NUL, in the
  // middle of the comment, and g would never reach the file.
  write(path("nul.zyl"), "package nul;\nfunction f()\n  return 1; // a \0 here\nend\nfunction g()\n  return 2;\nend\n"s);
  ProgramRun compiled = run("-f TM -i nul.zyl");
  ASSERT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
  // Calling g, which stands after the NUL byte, proves that the compile read on past it.
  write(path("user.zyl"), "package user;\nuse nul;\nfunction h()\n  return g();\nend\n");
  ProgramRun used = run("-f TM -i user.zyl");
  EXPECT_EQ(used.exit_code, 0) << used.out << used.err;
  EXPECT_EQ(used.err, "");
}

TEST_F(Program, EveryCompileStartsWithTheBootstrapPackage) {
  write(path("files.zyl"), "package files;\nuse bootstrap;\nfunction text(string name)\n"
                           "  return LoadFile(name);\nend\n");
  ProgramRun compiled = run("-i files.zyl");
  EXPECT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
  // The installer's text must be the very first output, which shows that the bootstrap package is
  // installed before the source is compiled.
  EXPECT_EQ(compiled.out.rfind("\n The package length when decoded is ", 0), 0u) << compiled.out;
  EXPECT_NE(compiled.out.find("\n: Package read: bootstrapSize of binary: "), std::string::npos);
  EXPECT_NE(read(registry_file()).find("\"dependencies\": [\n            \"bootstrap\"\n"),
            std::string::npos);
  // With TM the installer says nothing.
  EXPECT_EQ(run("-f TM -i files.zyl").out, "Compiled successfully: files.kvComp\n");
}

// env -u removes HOME for the program alone; the test process keeps its own. run() changes into
// the temporary folder first, so the relative registry path leads there.
TEST_F(Program, WithoutHomeTheRegistryIsInTheWorkingFolder) {
  write(path("util.zyl"), "package util;\n");
  ProgramRun compiled = run("-f TM -i util.zyl", "env -u HOME");
  EXPECT_EQ(compiled.exit_code, 0) << compiled.out << compiled.err;
  EXPECT_TRUE(std::filesystem::exists(path("Library/Application Support/ZYLcompiler/depJSON.json")));
}

} // namespace
