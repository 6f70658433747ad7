// The compile, install and run functions through the real plug-in in the host
// simulator, and the bootstrap package that init installs.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/files.h"

namespace {

const char* const kAdder = R"(package adder "Adds";
function add(int a, int b)
  int add;
  return a + b;
end
function twice(int n)
  functionid 400;
  return n * 2;
end
function fail(string why)
  functionid 401;
  throw why;
end
)";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class PluginFunctions : public testing::Test {
 protected:
  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(PluginFunctions, BootstrapIsInstalledAtInitWithItsFileMakerFunctions) {
  EXPECT_EQ(host.text("ZYL_run", {"bootstrap_AreWeLoaded"}), "Yes");
  EXPECT_EQ(host.text("ZYLU_AddMod10", {"12a"}), "ERROR: Expects only digits as parameter: 12a");
  EXPECT_EQ(host.text("ZYLU_AddMod10", {"7992739871"}), "79927398713");
  EXPECT_NE(host.simulator().find("ZYLU_LoadFile"), nullptr);
  EXPECT_EQ(host.simulator().find("ZYLU_find_in_array"), nullptr); // no function id: ZYL_run only
  EXPECT_EQ(host.simulator().find("ZYLU_bootstrap_AreWeLoaded"), nullptr);
}

TEST_F(PluginFunctions, CompileTextAnswersThePackageAndInstallsIt) {
  const std::string package = host.text("ZYL_CompileText", {kAdder});
  EXPECT_NE(package.find("=== Package name: adder"), std::string::npos) << package;
  EXPECT_NE(package.find("=== START ===\n"), std::string::npos);
  EXPECT_NE(package.find("=== END ===\n"), std::string::npos);
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:2", "num:40"}), "42");
  EXPECT_EQ(host.text("ZYL_run", {"ADD", "num:1", "num:1"}), "2"); // names in any letter case
  // Functions with an id are FileMaker functions of their own, called with text arguments.
  EXPECT_NE(host.simulator().find("ZYLU_twice"), nullptr);
  EXPECT_EQ(host.simulator().find("ZYLU_add"), nullptr);
  EXPECT_EQ(host.text("ZYLU_twice", {"21"}), "42");
  const std::string listing = host.text("ZYL_GetAllPrototypes");
  EXPECT_NE(listing.find("Package: adder\nAdds\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("FM: ZYLU_twice(num_n)\n   ==> Return type = num\n"), std::string::npos) << listing;
}

TEST_F(PluginFunctions, EmptySourceCompilesNothing) {
  for (const char* source : {"", "  // only a comment\n/* and another */\n"}) {
    const fmhost::CallOutcome outcome = host.call("ZYL_CompileText", {source});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.result.get_as_text().utf8(), "") << source;
  }
  EXPECT_EQ(occurrences(host.text("ZYL_GetAllPrototypes"), "Package: "), 1u);
}

TEST_F(PluginFunctions, CompileErrorsAnswerTheCountAndTheWholeConsole) {
  host.text("ZYL_CompileText", {kAdder});
  const std::string errors =
      host.text("ZYL_CompileText", {"package broken;\nfunction f()\n  int f;\n  return nosuch;\nend\n"});
  // The count, two line ends and the whole console, which each compile starts afresh.
  EXPECT_EQ(errors, "Compilation errors: 1\n\n" + host.text("ZYL_GetConsolleOutput")) << errors;
  EXPECT_NE(errors.find("Compiling package broken"), std::string::npos) << errors;
  EXPECT_NE(errors.find("FATAL ERROR: "), std::string::npos) << errors;
  EXPECT_NE(errors.find(">At Line number 4"), std::string::npos) << errors;
  // Nothing of the failed package was installed; the earlier one is untouched.
  EXPECT_EQ(host.text("ZYL_run", {"f"}),
            "The function 'f' is not installed - compile or install the source for this function");
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:1", "num:2"}), "3");
}

// A comment never closed would take in the rest of the package: the compile fails at the
// line where it opens instead of answering with a package that lacks those functions.
TEST_F(PluginFunctions, UnclosedCommentFailsTheCompileWhereItOpens) {
  const std::string errors = host.text(
      "ZYL_CompileText",
      {"package swallowed;\nfunction one()\n  return 1;\nend\n/* the next one\nfunction two()\n  return 2;\nend\n"});
  EXPECT_EQ(errors.rfind("Compilation errors: 1\n\n", 0), 0u) << errors;
  EXPECT_NE(errors.find("FATAL ERROR: Unterminated comment: the \"/*\" opened here has no \"*/\"\n"
                        ">At Line number 5 Position: 0\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors, "Compilation errors: 1\n\n" + host.text("ZYL_GetConsolleOutput"));
  EXPECT_EQ(host.text("ZYL_run", {"one"}),
            "The function 'one' is not installed - compile or install the source for this function");
}

// A NUL byte is a byte like any other: in a comment it is skipped, in a text it stays,
// and what follows it is compiled, from a file and from a text argument alike.
TEST_F(PluginFunctions, NulBytesDoNotCutTheSourceShort) {
  using namespace std::string_literals;
  const std::string text = "package nul;\nfunction f()\n  return 1; // a \0 in a comment\nend\n"
                           "function g()\n  return length(\"a\0b\") + 10;\nend\n"s;
  const std::filesystem::path source = home.path() / "nul.zyl";
  std::ofstream(source, std::ios::binary) << text;
  const std::string written = host.text("ZYL_CompileFile", {source.string()});
  EXPECT_EQ(written, (home.path() / "nul.kvComp").string()) << host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"g"}), "13");

  host.text("ZYL_ClearPackages");
  const std::string compiled = host.text("ZYL_CompileText", {text});
  EXPECT_NE(compiled.find("=== START ===\n"), std::string::npos) << compiled;
  EXPECT_EQ(host.text("ZYL_run", {"g"}), "13");
}

// Texts pass between the host and the plug-in with their length, so a NUL byte in an
// argument or a result cuts nothing off: through ZYL_run, through a function of its
// own, and from a shell command.
TEST_F(PluginFunctions, NulBytesInArgumentsAndResultsReachTheOtherSideWhole) {
  using namespace std::string_literals;
  const std::filesystem::path source = home.path() / "texts.zyl";
  std::ofstream(source, std::ios::binary)
      << "package texts;\n"
         "function made()\n  return \"a\0B\" + \"|after\";\nend\n"
         "function shown(string s)\n  functionid 402;\n  return s + \"|\" + length(s);\nend\n"
         "function printed()\n  return systemcommand(\"printf 'x\\\\0y'\");\nend\n"s;
  ASSERT_EQ(host.text("ZYL_CompileFile", {source.string()}), (home.path() / "texts.kvComp").string())
      << host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"made"}), "a\0B|after"s);
  EXPECT_EQ(host.text("ZYL_run", {"shown", "x\0y"s}), "x\0y|3"s);
  EXPECT_EQ(host.text("ZYLU_shown", {"x\0y"s}), "x\0y|3"s);
  EXPECT_EQ(host.text("ZYL_run", {"printed"}), "x\0y"s);
}

// A number that underflows to a subnormal is a finite number, in a literal and in a text.
TEST_F(PluginFunctions, SubnormalNumbersAreNumbers) {
  const std::string compiled = host.text("ZYL_CompileText", {R"(package tiny;
function tiny(string text)
  double y = 1e-310;
  double z;
  int n;
  z = double(text);
  n = 0;
  if (y > 0) then
    n = n + 1;
  endif
  if (z == y) then
    n = n + 10;
  endif
  if (4.9e-324 > 0) then
    n = n + 100;
  endif
  return n;
end
)"});
  ASSERT_NE(compiled.find("=== START ===\n"), std::string::npos) << compiled;
  EXPECT_EQ(host.text("ZYL_run", {"tiny", "1e-310"}), "111");
  EXPECT_EQ(host.text("ZYL_run", {"tiny", "1e400"}), "101"); // no finite number: 0
}

TEST_F(PluginFunctions, ListingLevelStaysForTheNextCompile) {
  host.text("ZYL_CompileText", {"package one;\nfunction f()\n  int f;\n  return 1;\nend\n", "num:1"});
  EXPECT_NE(host.take_console().find("Deb level is: 1"), std::string::npos);
  host.text("ZYL_CompileText", {"package two;\nfunction g()\n  int g;\n  return 2;\nend\n"});
  EXPECT_NE(host.take_console().find("Deb level is: 1"), std::string::npos);
  host.text("ZYL_CompileText", {"package two;\nfunction g()\n  int g;\n  return 2;\nend\n", "num:0"});
  EXPECT_NE(host.take_console().find("Deb level is: 0"), std::string::npos);
}

TEST_F(PluginFunctions, RunReportsMissingFunctionsAndWrongArgumentCounts) {
  host.text("ZYL_CompileText", {kAdder});
  host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"nosuch"}),
            "The function 'nosuch' is not installed - compile or install the source for this function");
  host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:1"}), "ERROR: Wrong number of parameters: FM: ZYL_run(\"add\"; num_a; num_b)\n");
  host.take_console();
  // The host checks a ZYLU_ function's count itself; the plug-in's message is the same.
  EXPECT_EQ(host.call("ZYLU_twice", {"1", "2"}).status, fmhost::CallStatus::kWrongArgumentCount);
}

TEST_F(PluginFunctions, RunTimeErrorsComeBackAsText) {
  host.text("ZYL_CompileText", {kAdder});
  EXPECT_EQ(host.text("ZYL_run", {"fail", "boom"}).rfind("ERROR - Exception: ", 0), 0u);
  const std::string through_id = host.text("ZYLU_fail", {"boom"});
  EXPECT_EQ(through_id.rfind("ERROR - Exception: ", 0), 0u) << through_id;
  EXPECT_NE(through_id.find("boom"), std::string::npos);
}

TEST_F(PluginFunctions, AConsoleNobodyReadsStaysWithin16Megabytes) {
  host.text("ZYL_CompileText", {kAdder});
  host.take_console();
  // Each failing call reports its 1 MB message in the console as well.
  const std::string why(1 << 20, 'w');
  for (int i = 0; i < 20; ++i) host.text("ZYLU_fail", {why + std::to_string(i)});
  // The error results that repeat the console repeat at most the bounded text.
  const std::string missing = host.text("ZYL_run", {"nosuch"});
  EXPECT_LE(missing.size(), (std::size_t{16} << 20) + 64);
  EXPECT_TRUE(missing.ends_with("' is not installed - compile or install the source for this function"));
  const std::string console = host.take_console();
  EXPECT_LE(console.size(), (std::size_t{16} << 20) + 64);
  EXPECT_GE(console.size(), std::size_t{12} << 20);
  EXPECT_EQ(console.rfind("[", 0), 0u);
  const std::size_t marker_end = console.find('\n');
  EXPECT_TRUE(console.substr(0, marker_end).ends_with(" bytes of older console output dropped]"))
      << console.substr(0, 80);
  EXPECT_NE(console.find("w19\n"), std::string::npos);  // the newest text stays
  EXPECT_EQ(host.take_console(), "");
}

// One line of three-byte characters longer than the whole console: what stays starts on
// a whole character, and the marker counts every byte that went.
TEST_F(PluginFunctions, AConsoleFilledByOneLongLineKeepsWholeCharacters) {
  host.text("ZYL_CompileText", {"package wide;\nfunction fill(int n)\n  int fill;\n  print \"old\\n\";\n"
                                "  print \"\xE2\x82\xAC\" * n;\n  return n;\nend\n"});
  host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"fill", "num:6000000"}), "6000000");
  const std::string console = host.take_console();
  const std::size_t marker_end = console.find('\n') + 1;
  const std::string kept = console.substr(marker_end);
  EXPECT_LE(kept.size(), std::size_t{16} << 20);
  EXPECT_EQ(kept.size() % 3, 0u);
  EXPECT_EQ(kept.find_first_not_of("\xE2\x82\xAC"), std::string::npos);
  EXPECT_EQ(kept.substr(0, 3), "\xE2\x82\xAC");
  const std::string dropped = std::to_string(4 + 18000000 - kept.size());
  EXPECT_EQ(console.substr(0, marker_end),
            std::string("[").append(dropped).append(" bytes of older console output dropped]\n"));
}

TEST_F(PluginFunctions, InstallBase64TextInstallsAndReportsInTheConsole) {
  const std::string package = host.text("ZYL_CompileText", {kAdder});
  EXPECT_EQ(host.text("ZYL_ClearPackages"), "OK");
  EXPECT_NE(host.text("ZYL_run", {"add", "num:1", "num:2"}).find("not installed"), std::string::npos);
  EXPECT_EQ(host.simulator().find("ZYLU_twice"), nullptr);
  host.take_console();

  for (int i = 0; i < 2; ++i) {
    const fmhost::CallOutcome outcome = host.call("ZYL_Install_base64Text", {package});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.result.get_as_text().utf8(), "");
  }
  const std::string console = host.take_console();
  const std::string success = "ZYL Binary Successfully installed. Use the ZYL_GetAllPrototypes to see what functions are in it";
  EXPECT_NE(console.find(success + success), std::string::npos) << console; // no line end between them
  EXPECT_EQ(occurrences(host.text("ZYL_GetAllPrototypes"), "Package: adder\n"), 1u);
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:1", "num:2"}), "3");
  EXPECT_EQ(host.text("ZYLU_twice", {"5"}), "10");

  for (const char* bad : {"not a package", "=== START ===\nAAAA\n=== END ===\n"}) {
    const fmhost::CallOutcome outcome = host.call("ZYL_Install_base64Text", {bad});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.result.get_as_text().utf8(), "");
    EXPECT_NE(host.take_console().find(
                  "ZYL Binary could not be installed. Recompile the source to get a valid ZYL base64 text"),
              std::string::npos)
        << bad;
  }
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:1", "num:2"}), "3");
}

// A package that cannot be installed is reported as one message in words: what is
// wrong with it on a line of its own, then what to do.
TEST_F(PluginFunctions, RefusedPackagesAreReportedInWords) {
  const std::string adder = host.text("ZYL_CompileText", {kAdder});
  const std::string user = host.text("ZYL_CompileText", {"package user;\nuse adder;\nfunction sum3(int a)\n  int sum3;\n"
                                                         "  return add(a, 3);\nend\n"});
  ASSERT_NE(user.find("=== START ===\n"), std::string::npos) << user;
  const std::string start = "=== START ===\n";
  const std::size_t body = adder.find(start) + start.size();
  const std::string cut_short = adder.substr(0, body + (adder.find("=== END ===") - body) / 2) + "\n=== END ===\n";
  const std::string what_to_do = "\nZYL Binary could not be installed. Recompile the source to get a valid ZYL base64 text";
  host.text("ZYL_ClearPackages");
  host.text("ZYL_CompileText", {"package adder;\nfunction other()\n  int other;\n  return 1;\nend\n"});
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {user, "\nFunction add Does not exists in package adder"},
      {cut_short, "\nDamaged package: the package ends before its contents do"},
      {"=== START ===\nAAAA*AAA\n=== END ===\n", "\nDamaged package: the package text holds characters that are not base64"},
  };
  for (const Case& c : cases) {
    host.take_console();
    EXPECT_EQ(host.call("ZYL_Install_base64Text", {c.text}).code, 0);
    EXPECT_EQ(host.take_console(), c.message + what_to_do) << c.message;
  }
}

TEST_F(PluginFunctions, ClearPackagesLeavesOnlyTheBootstrap) {
  host.text("ZYL_CompileText", {kAdder});
  EXPECT_EQ(host.text("ZYL_ClearPackages"), "OK");
  const std::string listing = host.text("ZYL_GetAllPrototypes");
  EXPECT_EQ(occurrences(listing, "Package: "), 1u);
  EXPECT_NE(listing.find("Package: bootstrap\n"), std::string::npos);
  EXPECT_EQ(host.text("ZYL_run", {"bootstrap_AreWeLoaded"}), "Yes");
  EXPECT_NE(host.simulator().find("ZYLU_AddMod10"), nullptr); // registered anew
  EXPECT_EQ(host.simulator().find("ZYLU_twice"), nullptr);
}

TEST_F(PluginFunctions, CompileFileWritesThePackageBesideTheSource) {
  const std::filesystem::path source = home.path() / "adder.zyl";
  std::ofstream(source) << kAdder;
  const std::string written = host.text("ZYL_CompileFile", {source.string()});
  EXPECT_EQ(written, (home.path() / "adder.kvComp").string());
  const std::string package = test_support::read_file(written);
  EXPECT_NE(package.find("=== START ===\n"), std::string::npos);
  EXPECT_EQ(host.text("ZYL_run", {"add", "num:20", "num:22"}), "42");

  // A source without extension gets one; the source itself is never replaced.
  const std::filesystem::path bare = home.path() / "bare";
  std::ofstream(bare) << kAdder;
  EXPECT_EQ(host.text("ZYL_CompileFile", {bare.string()}), bare.string() + ".kvComp");
  EXPECT_EQ(test_support::read_file(bare), kAdder);

  // InstallFile brings the written package back after a clear.
  host.text("ZYL_ClearPackages");
  host.take_console();
  EXPECT_EQ(host.text("ZYL_InstallFile", {written}), "");
  EXPECT_NE(host.take_console().find("ZYL Binary Successfully installed."), std::string::npos);
  EXPECT_EQ(host.text("ZYLU_twice", {"4"}), "8");
}

TEST_F(PluginFunctions, UnopenableFilesAnswerMinusOneAndNoResult) {
  const std::string missing = (home.path() / "missing.zyl").string();
  for (const char* function : {"ZYL_CompileFile", "ZYL_InstallFile"}) {
    for (const std::string& path : {missing, home.path().string()}) {
      const fmhost::CallOutcome outcome = host.call(function, {path});
      EXPECT_EQ(outcome.code, -1) << function << " " << path;
      EXPECT_EQ(outcome.result.get_as_text().utf8(), "") << function << " " << path;
    }
  }
  // A source that carries the package extension would be replaced by its package.
  const std::filesystem::path source = home.path() / "p.kvComp";
  std::ofstream(source) << kAdder;
  EXPECT_EQ(host.call("ZYL_CompileFile", {source.string()}).code, -1);
  EXPECT_EQ(test_support::read_file(source), kAdder);
}

// A path holding a zero byte would be read and written only up to it: the package of
// "adder.zyl" + zero byte + ".txt" would replace adder.zyl itself. Such paths are
// refused, in each function's own form, and nothing is read or written.
TEST_F(PluginFunctions, PathsHoldingAZeroByteAreRefused) {
  const std::filesystem::path source = home.path() / "adder.zyl";
  std::ofstream(source) << kAdder;
  std::ofstream(home.path() / "x.po") << "msgid \"a\"\nmsgstr \"b\"\n";
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(home.path())) found.insert(item.path());
    return found;
  };
  const std::set<std::string> before = names();
  const std::string nul(1, '\0');
  for (const std::string& path : {source.string() + nul + ".txt", (home.path() / "adder.kvComp").string() + nul}) {
    for (const char* function : {"ZYL_CompileFile", "ZYL_InstallFile"}) {
      const fmhost::CallOutcome outcome = host.call(function, {path});
      EXPECT_EQ(outcome.code, -1) << function;
      EXPECT_EQ(outcome.result.get_as_text().utf8(), "") << function;
    }
  }
  EXPECT_EQ(test_support::read_file(source), kAdder);
  const std::string po = (home.path() / "x.po").string() + nul + "x";
  EXPECT_EQ(host.text("ZYL_Load_TranslationPO", {po}),
            "ZYL_Load_TranslationPO: failed: Path holds a zero byte: " + (home.path() / "x.po").string() + "\\0x");
  EXPECT_EQ(host.text("ZYL_UpdatePOT", {(home.path() / "t.pot").string() + nul + "x"}), "ZYL_UpdatePOT: failed");
  EXPECT_EQ(host.call("ZYL_DefineDragAndDrop", {"10 20 310 60", "Import" + nul + "x"}).code, -1);
  EXPECT_EQ(names(), before);
}

TEST_F(PluginFunctions, APackageUsesAnotherOne) {
  host.text("ZYL_CompileText", {kAdder});
  const std::string user = host.text("ZYL_CompileText", {R"(package user;
use adder;
use bootstrap;
function add_and_check(int a, int b)
  string add_and_check;
  return AddMod10("" + add(a, b));
end
)"});
  ASSERT_NE(user.find("=== START ===\n"), std::string::npos) << user;
  EXPECT_EQ(host.text("ZYL_run", {"add_and_check", "num:4", "num:8"}), "125");
}

// A call into another package checks its arguments against the parameters there.
TEST_F(PluginFunctions, ArgumentsToAnotherPackageMeetItsParameterTypes) {
  host.text("ZYL_CompileText", {"package texts;\nfunction shout(string s)\n  return s + \"!\";\nend\n"});
  const std::string refused = host.text("ZYL_CompileText", {R"(package caller;
use texts;
function call()
  array int v = {1, 2};
  return shout(v);
end
)"});
  EXPECT_EQ(refused.rfind("Compilation errors: 1\n\n", 0), 0u) << refused;
  EXPECT_NE(refused.find("FATAL ERROR: 'shout' parameter 's' is STRING, the argument is ARRAY, which does not "
                         "convert to it\n>At Line number 5 Position: 15\n"),
            std::string::npos)
      << refused;
  const std::string compiled = host.text("ZYL_CompileText", {R"(package caller;
use texts;
function call()
  return shout(5);
end
)"});
  ASSERT_NE(compiled.find("=== START ===\n"), std::string::npos) << compiled;
  EXPECT_EQ(host.text("ZYL_run", {"call"}), "5!");
}

TEST_F(PluginFunctions, ContainerResultsCarryTheHostsData) {
  host.text("ZYL_CompileText", {"package boxes;\nfunction same(container c)\n  return c;\nend\n"});
  const std::filesystem::path file = home.path() / "note.txt";
  std::ofstream(file) << "hello";
  const std::string argument = "file:" + file.string();
  const fmhost::CallOutcome outcome = host.call("ZYL_run", {"same", argument});
  EXPECT_EQ(outcome.code, 0);
  ASSERT_EQ(outcome.result.native_type(), fmx::DataType::kBinary);
  fmx::Text name;
  ASSERT_TRUE(outcome.result.get_binary_data().get_fnam(name));
  EXPECT_EQ(name.utf8(), "note.txt");
}

} // namespace
