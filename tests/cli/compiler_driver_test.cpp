// The ZYLcompiler program's flow with a stand-in compiler: messages, exit codes, the
// packages installed before the compile and the registry entry written after it.
#include "cli/compiler_driver.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cli/compiler_backend.h"
#include "cli/dependency_registry.h"
#include "compiler/tokenizer.h"
#include "packages/portable_archive.h"
#include "temp_home.h"

namespace {

using Names = std::vector<std::string>;

// Tokenizes with the real tokenizer and records everything else.
class FakeCompiler : public CompilerBackend {
public:
  // Kept for the tests to compare with the -f argument; "unset" stays when the driver makes no
  // such call.
  void set_listing_format(const std::string& value) override { format = value; }
  void install_bootstrap() override { calls.push_back("bootstrap"); }
  // Real tokens are needed here because the driver's package and use statements, and the positions
  // in its messages, are checked against actual source text.
  std::vector<toc> tokenize_source(const std::string& source, int listing_level) override {
    level = listing_level;
    return tokenize(source);
  }
  // The file's text picks the outcome: "CUT SHORT" throws as a broken archive does, text that
  // starts with "PACKAGE" installs, and anything else returns false. The call is logged first, so
  // refused packages show up in calls too.
  bool install_package_text(const std::string& text) override {
    calls.push_back("install " + text);
    if (text == "CUT SHORT")
      throw eos::archive_exception(eos::archive_exception::input_stream_error);
    return text.starts_with("PACKAGE");
  }
  // Logs the call, then throws if failure is set, and otherwise returns errors as the error count.
  // An output file appears just for a count of 0, as a failed compile leaves no package behind.
  int compile_package(std::vector<toc> tokens, const std::string& source_name,
                      const std::string& output_path) override {
    calls.push_back("compile " + source_name + " -> " + output_path);
    if (!failure.empty())
      throw std::runtime_error(failure);
    // The text starts with "PACKAGE", so install_package_text would accept this file as a used
    // package.
    if (errors == 0)
      TempHome::write(output_path, "PACKAGE of " + std::to_string(tokens.size()) + " tokens");
    return errors;
  }

  std::string format = "unset";
  // -1 shows that tokenize_source has not run; a test that passes "-d 2" expects 2 here.
  int level = -1;
  // Returned by compile_package as the number of compile errors; a test sets it before the run it
  // should affect.
  int errors = 0;
  std::string failure; // thrown by compile_package when set
  // One log for bootstrap, installs and compiles, so that a single comparison checks both which
  // calls were made and their order.
  Names calls;
};

// Runs the driver in process against one FakeCompiler per test. The compiler keeps its settings
// and its call log from one run to the next within a test, while the streams start empty for each
// run.
class Driver : public TempHome {
protected:
  // Both streams are emptied first, so an expectation sees the text of the latest run alone.
  // compiler_.calls is not emptied: after two runs it holds the calls of both.
  int run(const Names& arguments) {
    out_.str("");
    err_.str("");
    return run_zylcompiler(arguments, compiler_, out_, err_);
  }

  // Reads the entries back from disk, so the tests check what the driver really saved. A missing
  // file gives an empty registry, and at() on it then throws.
  DependencyRegistry registry() {
    DependencyRegistry loaded;
    loadDependencyFile(loaded, registry_file());
    return loaded;
  }

  FakeCompiler compiler_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(Driver, VersionAndHelpPrintAndSucceed) {
  EXPECT_EQ(run({"-v"}), 0);
  EXPECT_EQ(out_.str(), "ZYL Standalone Compiler - version 1.7.8.3\n");
  // Help wins over the input file: x.zyl does not exist, yet the run succeeds without trying to
  // open it.
  EXPECT_EQ(run({"-i", "x.zyl", "--help"}), 0);
  // rfind with start position 0 can match at the very beginning only, which makes this a "starts
  // with" check; the option list after it is left open.
  EXPECT_EQ(out_.str().rfind("ZYL Standalone Compiler\nUsage:\n", 0), 0u);
  EXPECT_TRUE(compiler_.calls.empty());
}

// Format names are case-sensitive: "TM" is accepted elsewhere, "tm" is refused. The input file is
// missing on purpose. Had the driver looked at it first, "Cannot open file" would stand in the
// output stream, which must be empty.
TEST_F(Driver, RefusedCommandLinesExitWithOneBeforeTheInputIsExamined) {
  EXPECT_EQ(run({"-f", "tm", "-i", path("missing.zyl")}), 1);
  EXPECT_EQ(err_.str(), "Error: Unknown format specifier: tm\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(run({"-d", "3"}), 1);
  EXPECT_EQ(err_.str(), "Error: No input file provided.\n");
  EXPECT_TRUE(compiler_.calls.empty());
}

// Source errors go to the output stream as path:line:column. A file that cannot be read has no
// position and gets 0:0, while one that was read but holds no tokens gets 1:1.
TEST_F(Driver, UnreadableOrEmptySourcesFail) {
  EXPECT_EQ(run({"-i", path("missing.zyl")}), 1);
  EXPECT_EQ(out_.str(), path("missing.zyl") + ":0:0: error: Cannot open file\n");
  // A folder needs its own case, because on some systems opening one for reading succeeds and the
  // failure comes with the first read.
  std::filesystem::create_directories(path("folder.zyl"));
  EXPECT_EQ(run({"-i", path("folder.zyl")}), 1);
  EXPECT_EQ(out_.str(), path("folder.zyl") + ":0:0: error: Cannot open file\n");
  write(path("empty.zyl"), "  // only a comment\n");
  EXPECT_EQ(run({"-i", path("empty.zyl")}), 1);
  EXPECT_EQ(out_.str(), path("empty.zyl") + ":1:1: error: No tokens found in file\n");
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
}

TEST_F(Driver, CompiledPackageIsRecordedInTheRegistry) {
  write(path("src/util.zyl"), "package util \"Helpers\";\nuse bootstrap;\nfunction f()\nend\n");
  EXPECT_EQ(run({"-i", path("src/util.zyl"), "-d", "2", "-f", "TM"}), 0);
  EXPECT_EQ(out_.str(), "Compiled successfully: " + path("src/util.kvComp") + "\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(compiler_.format, "TM");
  EXPECT_EQ(compiler_.level, 2);
  // "use bootstrap" adds no install of its own, since the bootstrap package is installed at the
  // start anyway. It is still recorded as a dependency, as the last check shows.
  EXPECT_EQ(compiler_.calls, (Names{"bootstrap", "compile util.zyl -> " + path("src/util.kvComp")}));
  const DependencyRegistry recorded = registry();
  // Fatal on failure, because at("util") below would throw on a missing entry.
  ASSERT_EQ(recorded.entries.count("util"), 1u);
  EXPECT_EQ(recorded.entries.at("util").path, path("src/util.kvComp"));
  EXPECT_EQ(recorded.entries.at("util").dependencies, Names{"bootstrap"});
}

// The message repeats the relative path as it was given, but the registry gets the absolute one. A
// later compile started in another folder could not find "util.kvComp" otherwise.
TEST_F(Driver, RegistryKeepsAnAbsolutePathForARelativeOutput) {
  write(path("util.zyl"), "package util;\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back right after the run, before
  // the checks and before the temporary folder is removed.
  std::filesystem::current_path(home_);
  const int code = run({"-i", "util.zyl"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out_.str(), "Compiled successfully: util.kvComp\n");
  EXPECT_EQ(registry().entries.at("util").path, path("util.kvComp"));
}

// The registry is filled by hand here, so the used packages need no compile of their own. text
// depends on util, and its file holds text that the compiler refuses.
TEST_F(Driver, UsedPackagesAreInstalledFromTheirFilesBeforeTheCompile) {
  DependencyRegistry known;
  setDependencyEntry(known, "util", path("util.kvComp"), {"bootstrap"});
  setDependencyEntry(known, "text", path("text.kvComp"), {"util"});
  std::ostringstream ignored;
  saveDependencyFile(known, registry_file(), ignored);
  write(path("util.kvComp"), "PACKAGE util");
  write(path("text.kvComp"), "garbage");
  write(path("reports.zyl"), "package reports;\nuse text;\nuse util;\n");

  EXPECT_EQ(run({"-i", path("reports.zyl")}), 0);
  // "use text" resolves to util, text and "use util" to util again. The joined list util, text,
  // util is installed as it stands, so util is installed twice.
  EXPECT_EQ(compiler_.calls, (Names{"bootstrap", "install PACKAGE util", "install garbage",
                                    "install PACKAGE util",
                                    "compile reports.zyl -> " + path("reports.kvComp")}));
  // A refused package is reported but does not stop the run: util is installed again after it, the
  // compile follows, and the exit code depends on the compile alone.
  EXPECT_EQ(out_.str(), "ZYL: error: failed to load compiled package from '" + path("text.kvComp") +
                            "'\nCompile this package first.\n"
                            "Compiled successfully: " + path("reports.kvComp") + "\n");
  // The two earlier entries are kept beside the new one. Its dependencies are the names in the
  // source's own use statements, in their order; what text needs in turn stays in the entry of
  // text.
  const DependencyRegistry recorded = registry();
  EXPECT_EQ(recorded.entries.size(), 3u);
  EXPECT_EQ(recorded.entries.at("reports").dependencies, (Names{"text", "util"}));
}

// A damaged package file is refused as one that does not install, with what is wrong in words.
TEST_F(Driver, DamagedPackageFileIsReportedInWordsAndTheCompileGoesOn) {
  DependencyRegistry known;
  setDependencyEntry(known, "text", path("text.kvComp"), {});
  std::ostringstream ignored;
  saveDependencyFile(known, registry_file(), ignored);
  // This text makes FakeCompiler throw an archive_exception instead of returning false.
  write(path("text.kvComp"), "CUT SHORT");
  write(path("reports.zyl"), "package reports;\nuse text;\n");

  EXPECT_EQ(run({"-i", path("reports.zyl")}), 0);
  // The exception gives one extra line with the cause in words. The "failed to load" lines after
  // it are the same as for a package that is refused without an exception.
  EXPECT_EQ(out_.str(), "ZYL: error: Damaged package: the package ends before its contents do\n"
                        "ZYL: error: failed to load compiled package from '" + path("text.kvComp") +
                            "'\nCompile this package first.\n"
                            "Compiled successfully: " + path("reports.kvComp") + "\n");
}

// The name resolves through the registry, but the file behind it does not exist. That alone does
// not end the run: the exit code 1 comes from the error count set below.
TEST_F(Driver, MissingPackageFileIsReportedAndTheCompileGoesOn) {
  DependencyRegistry known;
  setDependencyEntry(known, "util", path("gone.kvComp"), {});
  std::ostringstream ignored;
  saveDependencyFile(known, registry_file(), ignored);
  write(path("reports.zyl"), "package reports;\nuse util;\n");
  compiler_.errors = 1; // the compiler then reports the package as not loaded
  EXPECT_EQ(run({"-i", path("reports.zyl")}), 1);
  EXPECT_EQ(out_.str(), "ZYL: error: failed to open package file '" + path("gone.kvComp") +
                            "'\nCompile this package first.\n");
}

TEST_F(Driver, UnresolvedDependencyStopsBeforeTheCompile) {
  write(path("reports.zyl"), "package reports;\nuse bootstrap;\nuse util;\n");
  EXPECT_EQ(run({"-i", path("reports.zyl")}), 1);
  EXPECT_EQ(out_.str(), path("reports.zyl") + ":3:4: error: Failed to resolve dependency: util\n");
  // Dependencies are resolved after the bootstrap install and before any other package is
  // installed or compiled.
  EXPECT_EQ(compiler_.calls, Names{"bootstrap"});
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
}

// The first run creates a registry, so that the second has something to damage. The error count 2
// becomes exit code 1, and the driver adds no message of its own, as the compiler reports its
// errors itself.
TEST_F(Driver, CompileErrorsLeaveTheRegistryUnchangedAndExitWithOne) {
  write(path("util.zyl"), "package util;\n");
  ASSERT_EQ(run({"-i", path("util.zyl")}), 0);
  const std::string before = read(registry_file());
  write(path("other.zyl"), "package other;\n");
  compiler_.errors = 2;
  EXPECT_EQ(run({"-i", path("other.zyl")}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(read(registry_file()), before);
}

// An exception carries no source position, so the message uses 0:0 and appends the exception's
// text unchanged.
TEST_F(Driver, ExceptionsDuringTheCompileAreReported) {
  write(path("util.zyl"), "package util;\n");
  compiler_.failure = "failed to open /readonly/util.kvComp: Permission denied";
  EXPECT_EQ(run({"-i", path("util.zyl")}), 1);
  EXPECT_EQ(out_.str(), path("util.zyl") + ":0:0: error: Exception during compile: " +
                            compiler_.failure + "\n");
}

// The source uses no packages, yet an unreadable registry still makes the run fail. The file must
// keep its content: writing a new one over it would lose the entries a user might still repair.
TEST_F(Driver, MalformedRegistryEndsTheCompileFlow) {
  write(registry_file(), "{ not json");
  write(path("util.zyl"), "package util;\n");
  EXPECT_EQ(run({"-i", path("util.zyl")}), 1);
  EXPECT_EQ(out_.str().rfind(path("util.zyl") + ":0:0: error: Exception during compile: ", 0), 0u);
  // The rest of the message is the JSON parser's own wording and is left unchecked.
  EXPECT_NE(out_.str().find("parse error"), std::string::npos);
  EXPECT_EQ(read(registry_file()), "{ not json");
}

// Replacing the extension of "prog.kvComp" gives the same path again, so the compile would
// overwrite its own source. The driver refuses this on the error stream.
TEST_F(Driver, NeverWritesThePackageOverTheSource) {
  write(path("prog.kvComp"), "package prog;\n");
  EXPECT_EQ(run({"-i", path("prog.kvComp")}), 1);
  EXPECT_EQ(err_.str(), "Error: The output file would replace the input file: " +
                            path("prog.kvComp") + "\n");
  EXPECT_EQ(read(path("prog.kvComp")), "package prog;\n");
  // A source without an extension gets its package beside it.
  write(path("prog"), "package prog;\n");
  EXPECT_EQ(run({"-i", path("prog")}), 0);
  EXPECT_EQ(read(path("prog")), "package prog;\n");
  EXPECT_TRUE(std::filesystem::exists(path("prog.kvComp")));
}

// A quoted package name can hold characters that an identifier cannot, so it reaches the name
// check of the registry. The compile itself still succeeds with exit code 0; the entry is left
// out, and no registry file is created for it.
TEST_F(Driver, NamesThatCannotBeKeysAreNotRecorded) {
  write(path("evil.zyl"), "package \"../evil\" \"x\";\n");
  EXPECT_EQ(run({"-i", path("evil.zyl")}), 0);
  EXPECT_EQ(err_.str(), "Error: Package name '../evil' cannot be recorded in the dependency file\n");
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
}

// Works on tokens alone, without a driver or files. Plain names come out in lower case ("Reports"
// gives "reports"), quoted ones keep their capitals ("Quoted"). A quoted "use" or "package" is
// text and starts no statement.
TEST(SourceScan, PackageAndUseStatementsFromTheTokens) {
  const struct {
    const char* source;
    // Empty when the source has no package statement.
    const char* name;
    Names used;
  } cases[] = {
      {"package Reports \"R\";\nuse Util;\nuse bootstrap;\n", "reports", {"util", "bootstrap"}},
      {"package a;\npackage b;\n", "b", {}},              // a later statement overrides
      {"function f()\n  print \"use\";\n  print \"package\";\nend\n", "", {}}, // quoted texts
      {"use \"Quoted\";\n", "", {"Quoted"}},
      {"use", "", {}}, // no name after the last token
  };
  for (const auto& c : cases) {
    const SourceDeclarations found = scan_package_statements(tokenize(c.source));
    EXPECT_EQ(found.package_name, c.name) << c.source;
    EXPECT_EQ(found.used_packages, c.used) << c.source;
  }
}

} // namespace
