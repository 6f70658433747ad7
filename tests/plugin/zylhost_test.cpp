// The zylhost command with the real plug-in: single calls, scripts, JSON lines, exit
// statuses and its help text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process.h"

namespace {

using CommandRun = test_support::CommandResult;

// Runs zylhost with the arguments (already quoted for the shell); standard error is
// dropped.
CommandRun zylhost(const std::string& arguments) {
  return test_support::run_command(test_support::shell_quoted(ZYLHOST_PATH) + " " + arguments + " 2>/dev/null");
}

TEST(Zylhost, HelpDescribesTheInterface) {
  const CommandRun run = zylhost("--help");
  EXPECT_EQ(run.exit_code, 0);
  for (const char* part : {"--plugin PATH", "--script FILE", "--json", "num:3.5", "date:2024-03-01",
                           "ts:2024-03-01 10:30:00", "file:PATH", "../plugin/ZYL_Plugin.so", "Exit status",
                           "--compile FILE", "--install FILE"})
    EXPECT_NE(run.output.find(part), std::string::npos) << part;
}

TEST(Zylhost, OneCallWithTheDefaultPlugin) {
  EXPECT_EQ(zylhost("ZYL_StartDurationTimer"), (CommandRun{0, "1\n"}));
  EXPECT_EQ(zylhost("--json kvrx_text2hex 'abc'").output,
            "{\"function\":\"kvrx_text2hex\",\"code\":0,\"type\":\"text\",\"result\":\"616263\"}\n");
}

TEST(Zylhost, ScriptRunsOneCallPerLine) {
  const std::filesystem::path script = std::filesystem::path(testing::TempDir()) / ("zylhost-script-" + std::to_string(getpid()) + ".txt");
  std::ofstream(script) << "# comment line\n"
                           "\n"
                           "ZYL_StartDurationTimer\n"
                           "ZYL_GetConsolleOutput\n"
                           "kvRX_Text2Hex\tline\\none\n";
  const CommandRun run = zylhost("--json --script '" + script.string() + "'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "{\"function\":\"ZYL_StartDurationTimer\",\"code\":0,\"type\":\"number\",\"result\":1}\n"
            "{\"function\":\"ZYL_GetConsolleOutput\",\"code\":0,\"type\":\"text\",\"result\":\"\"}\n"
            "{\"function\":\"kvRX_Text2Hex\",\"code\":0,\"type\":\"text\",\"result\":\"6C696E650A6F6E65\"}\n");
  EXPECT_EQ(zylhost("--script - < '" + script.string() + "'").output,
            "1\n\n6C696E650A6F6E65\n");
  std::filesystem::remove(script);
}

// A zero byte written \0 in a script field reaches the plug-in, and one in a result
// reaches standard output: as itself in text, as \u0000 in JSON.
TEST(Zylhost, ZeroBytesPassBothWays) {
  using namespace std::string_literals;
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("zylhost-nul-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "echo.zyl") << "package echo;\nfunction echo(string s)\n  return s + \"|\" + length(s);\nend\n";
  std::ofstream(folder / "calls.txt") << "ZYL_run\techo\ta\\0b\n";
  const std::string files = "--compile '" + (folder / "echo.zyl").string() + "' --script '" + (folder / "calls.txt").string() + "'";
  EXPECT_EQ(zylhost(files), (CommandRun{0, "a\0b|3\n"s}));
  EXPECT_EQ(zylhost("--json " + files).output,
            "{\"function\":\"ZYL_run\",\"code\":0,\"type\":\"text\",\"result\":\"a\\u0000b|3\"}\n");
  std::filesystem::remove_all(folder);
}

TEST(Zylhost, DroppedFilesStartTheZonesScript) {
  const std::filesystem::path script = std::filesystem::path(testing::TempDir()) / "zylhost-drop.txt";
  std::ofstream(script) << "ZYL_DefineDragAndDrop\t10 20 310 60\tImport\t{\"extensions\": \"pdf\"}\n"
                           "ZYL_GetConsolleOutput\n"
                           "@drop\t/a/b.pdf\t/c d/e.txt\n"
                           "ZYL_GetConsolleOutput\n"
                           "ZYL_RemoveDragAndDrop\tnum:1\n"
                           "@preferences\n";
  const CommandRun run = zylhost("--script '" + script.string() + "'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "\n"
                        "DD Startet:DropZone{handle=1, script=\"Import\", rel=(10,20 300x40), opt{highlight=true, "
                        "border=true, copyOnDrop=true, allowDirs=false, opacity=0.12, dragOpacity=0.25, "
                        "extensions=[pdf], acceptUTIs=[], debug=false}}\n\n"
                        "dropped\n"
                        "draggingEntered fired\n"
                        "ZYL_PerformScript_UTF8:\n"
                        "ScriptName: Import\n"
                        "File: Simulated\n"
                        "Parameters:/a/b.pdf\n"
                        "/c d/e.txt\n"
                        "\n"
                        "AfterStartScript:0\n\n"
                        "\n"
                        "ZYL Plugin Preferences\n"
                        "Name         Details\n"
                        "+ bootstrap  v---\n"  // the package installed at start, collapsed
                        "[FM] ZYL  [Close]\n\n");
  // A zone still defined when the plug-in is unloaded.
  std::ofstream(script) << "ZYL_DefineDragAndDrop\t0 0 10 10\tImport\n@drop\t/a/b.pdf\n";
  EXPECT_EQ(zylhost("--script '" + script.string() + "'"), (CommandRun{0, "\ndropped\n"}));
  std::ofstream(script) << "@drop\t/a/b.pdf\n";
  EXPECT_EQ(zylhost("--script '" + script.string() + "'"), (CommandRun{1, "no drop zone\n"}));
  std::filesystem::remove(script);
}

// --compile and --install run in the order given, before the calls; a package that
// fails stops the run before any call.
TEST(Zylhost, CompilesAndInstallsBeforeTheCalls) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("zylhost-compile-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "base.zyl") << "package base;\nfunction twice(int n)\n  int twice;\n  return n * 2;\nend\n";
  std::ofstream(folder / "user.zyl") << "package user;\nuse base;\nfunction quad(int n)\n  functionid 700;\n"
                                        "  int quad;\n  return twice(twice(n));\nend\n";
  std::ofstream(folder / "bad.zyl") << "function f()\n  int x = ;\nend\n";
  // The arguments joined with blanks, file names quoted.
  auto args = [&](std::initializer_list<std::string_view> words) {
    std::string line;
    for (const std::string_view word : words) {
      if (!line.empty())
        line += ' ';
      if (word.ends_with(".zyl")) {
        line += '\'';
        line += (folder / word).string();
        line += '\'';
      } else {
        line += word;
      }
    }
    return line;
  };

  EXPECT_EQ(zylhost(args({"--compile", "base.zyl", "ZYL_run", "twice", "num:21"})), (CommandRun{0, "42\n"}));
  EXPECT_EQ(zylhost(args({"--compile", "base.zyl", "--compile", "user.zyl", "ZYLU_quad", "5"})), (CommandRun{0, "20\n"}));
  // Compiling and installing leave nothing in the console for the calls.
  EXPECT_EQ(zylhost(args({"--compile", "base.zyl", "ZYL_GetConsolleOutput"})), (CommandRun{0, "\n"}));
  EXPECT_EQ(zylhost(args({"--compile", "base.zyl"})), (CommandRun{0, ""}));
  // Out of order: user cannot link to a package not installed yet.
  EXPECT_EQ(zylhost(args({"--compile", "user.zyl", "--compile", "base.zyl", "ZYL_run", "twice", "num:1"})).exit_code, 1);
  EXPECT_EQ(zylhost(args({"--compile", "bad.zyl", "ZYL_StartDurationTimer"})), (CommandRun{1, ""}));
  EXPECT_EQ(zylhost(args({"--install", "bad.zyl", "ZYL_StartDurationTimer"})), (CommandRun{1, ""}));
  EXPECT_EQ(zylhost(args({"--compile", "missing.zyl", "ZYL_StartDurationTimer"})), (CommandRun{2, ""}));
  EXPECT_EQ(zylhost("--compile").exit_code, 2);
  std::filesystem::remove_all(folder);
}

// Standard error of a run whose standard output is dropped.
CommandRun zylhost_errors(const std::string& arguments) {
  return test_support::run_command(test_support::shell_quoted(ZYLHOST_PATH) + " " + arguments + " 2>&1 >/dev/null");
}

// Without --verbose a run that goes well writes nothing to standard error, so commands
// need no redirection; compile errors and warnings reach it all the same, without the
// listing around them. --verbose adds the installer's progress lines and each package's
// console.
TEST(Zylhost, StandardErrorHoldsMessagesAndProgressOnlyWithVerbose) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("zylhost-stderr-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "bad.zyl") << "package bad;\nfunction f()\n  int f;\n  int x = ;\n  return 1;\nend\n";
  std::ofstream(folder / "warns.zyl") << "package warns;\nfunction half(int n)\n  int half;\n  return n / 2;\nend\n";
  // A package compiled and installed by a call, not by --compile.
  std::ofstream(folder / "calls.txt") << "ZYL_CompileText\tpackage p;\\nfunction g()\\n  int g;\\n  return 2;\\nend\\n\n"
                                          "ZYL_run\tg\nZYL_run\tgreet\tAda\n";
  const std::string hello = "--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl'";
  auto quoted = [&](const char* name) { return test_support::shell_quoted((folder / name).string()); };

  EXPECT_EQ(zylhost_errors(hello + " ZYL_run greet Ada"), (CommandRun{0, ""}));
  EXPECT_EQ(zylhost_errors(hello + " --script " + quoted("calls.txt")), (CommandRun{0, ""}));
  EXPECT_NE(zylhost(hello + " --script " + quoted("calls.txt")).output.find("\n2\nHello, Ada!\n"), std::string::npos);
  const CommandRun errors = zylhost_errors("--compile " + quoted("bad.zyl") + " ZYL_run f");
  EXPECT_EQ(errors.exit_code, 1);
  EXPECT_TRUE(errors.output.starts_with("zylhost: --compile " + (folder / "bad.zyl").string() + " failed\n"
                                        "FATAL ERROR: Error: Not identified token: ;\n>At Line number 4 Position: 10\n"))
      << errors.output;
  EXPECT_EQ(errors.output.find("// "), std::string::npos) << errors.output; // no listing
  EXPECT_EQ(zylhost("--compile " + quoted("warns.zyl") + " ZYL_run half num:3"), (CommandRun{0, "1.5\n"}));
  EXPECT_EQ(zylhost_errors("--compile " + quoted("warns.zyl") + " ZYL_run half num:3"),
            (CommandRun{0, "zylhost: --compile " + (folder / "warns.zyl").string() + ":\n"
                           "WARNING: Redefining return type of half From INTEGER to DOUBLE\n>At Line number 4 Position: 2\n"}));

  const CommandRun verbose = zylhost_errors("--verbose " + hello + " ZYL_run greet Ada");
  EXPECT_EQ(verbose.exit_code, 0);
  EXPECT_NE(zylhost_errors("--verbose " + hello + " --script " + quoted("calls.txt")).output.find(": Package read: pSize of binary: "),
            std::string::npos);
  for (const char* part : {": Package read: bootstrapSize of binary: ", ": Package read: helloSize of binary: ",
                           "// 4: function greet(string name)"})
    EXPECT_NE(verbose.output.find(part), std::string::npos) << part;
  const CommandRun failed = zylhost_errors("--verbose --compile " + quoted("bad.zyl") + " ZYL_run f");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("// 4:   int x = ;"), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(Zylhost, ExitStatusSaysWhatWentWrong) {
  struct Case {
    const char* arguments;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"--bogus ZYL_GetConsolleOutput", 2},
      {"--plugin", 2},
      {"kvRX_Text2Hex num:abc", 2},
      {"--script /nonexistent/script.txt", 2},
      {"No_Such_Function", 1},
      {"ZYL_GetConsolleOutput extra", 1},
      {"--plugin /nonexistent/ZYL_Plugin.so ZYL_GetConsolleOutput", 1},
      {"--plugin '" ZYL_PLUGIN_PATH "' ZYL_GetConsolleOutput", 0},
      // ZYL_run answers these with a text and error code 0, as FileMaker shows it.
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' ZYL_run no_such_function", 1},
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' ZYL_run greet", 1},
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' ZYL_run greet Ada Bob", 1},
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' ZYL_run greet Ada", 0},
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' --compile '" ZYL_SOURCE_DIR
       "/examples/report.zyl' ZYLU_welcome FileMaker",
       1},
      {"--compile '" ZYL_SOURCE_DIR "/examples/hello.zyl' --compile '" ZYL_SOURCE_DIR
       "/examples/report.zyl' ZYLU_welcome FileMaker 10",
       0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zylhost(c.arguments).exit_code, c.status) << c.arguments;
}

// The peak resident memory in kB of zylhost compiling `source` and running `script`, its
// standard output written to `output`; -1 when it could not run or did not succeed.
long zylhost_peak_kb(const std::filesystem::path& source, const std::filesystem::path& script,
                     const std::filesystem::path& output) {
  const pid_t child = fork();
  if (child == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    execl(ZYLHOST_PATH, ZYLHOST_PATH, "--compile", source.c_str(), "--script", script.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// A text of 64 MB given to a function, and given back as its result, costs a bounded
// multiple of its size at the peak of the whole zylhost process (host and plug-in): the
// plug-in reads the host's text into a string of its exact length, and lets its own
// copies go before the host takes a result. The bounds are far from what either needs,
// and far below what reading through a buffer of three bytes a unit cost.
TEST(Zylhost, A64MegabyteTextCostsABoundedMultipleOfItself) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("zylhost-peak-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "big.zyl") << "package big;\n"
                                       "function measured(string s)\n  int measured;\n  return length(s);\nend\n"
                                       "function echoed(string s)\n  string echoed;\n  return s;\nend\n";
  constexpr std::size_t kText = std::size_t{64} << 20;
  constexpr long kTextKb = static_cast<long>(kText >> 10);
  struct Case {
    const char* function;
    long bound_kb;
    std::uintmax_t output_bytes;
  };
  for (const Case& c : {Case{"measured", 6 * kTextKb, 9}, Case{"echoed", 8 * kTextKb, kText + 1}}) {
    SCOPED_TRACE(c.function);
    {
      std::ofstream script(folder / "calls.txt", std::ios::binary);
      script << "ZYL_run\t" << c.function << "\t" << std::string(kText, 'a') << "\n";
    }
    const long peak = zylhost_peak_kb(folder / "big.zyl", folder / "calls.txt", folder / "out.txt");
    ASSERT_GT(peak, 0);
    EXPECT_LE(peak, c.bound_kb) << "peak " << peak << " kB for a text of " << kTextKb << " kB";
    EXPECT_EQ(std::filesystem::file_size(folder / "out.txt"), c.output_bytes);
  }
  std::filesystem::remove_all(folder);
}

} // namespace
