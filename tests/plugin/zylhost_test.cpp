// The zylhost command with the real plug-in: single calls, scripts, JSON lines, exit
// statuses and its help text.
#include <gtest/gtest.h>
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

} // namespace
