// File, archive, folder and system-command built-ins written in ZYL source, compiled,
// installed and run on real files: what the compiler emits meets what the handlers pop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/diagnostics_channel.h"
#include "tests/vm/files/file_test_support.h"

namespace {

class CompiledFiles : public FileVmTest {
 protected:
  // Compiles `source` (which must compile without errors), runs function `name` and
  // returns the package's globals, shown; the run's own result is kept in `run_result`.
  std::vector<std::string> compile_and_run(const std::string& source, const std::string& name) {
    FunctionInfo fi = compile_function(source, name);
    if (fi.package_index < 0) return {};
    ZYL_Runtime runtime;
    runtime.initRuntime();
    run_result = show(runtime.execute_Function(fi));
    return shown_globals(fi);
  }

  // `text` as a ZYL string literal.
  static std::string zyl(const std::string& text) { return "\"" + text + "\""; }

  std::string run_result;
};

std::string sorted_listing(std::string shown) {
  std::vector<std::string> names;
  std::istringstream in(shown.substr(shown.find(':') + 1));
  for (std::string name; std::getline(in, name, '\r');) names.push_back(name);
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + ";";
  return joined;
}

// The statement forms of close, write and close_zip are not compiled yet, so the
// handles stay open until the test clears the table. Variables are globals: the
// machine does not run local declarations yet.
TEST_F(CompiledFiles, HandlesReadWriteAndFolderBuiltins) {
  const std::string c = path("c.txt");
  const std::string source =
      "package t;\nstring g;\nbool copied;\nlong size;\nstring listing;\nstring made;\n"
      "int h;\nint r;\nbool ok;\n"
      "function f()\n"
      "  h = open(" + zyl(c) + ", \"w\");\n"
      "  ok = write(h, \"one\\ntwo\");\n"
      "  r = open(" + zyl(c) + ", \"r\");\n"
      "  g = readline(r) + \"|\" + readline(r) + \"|\" + readline(r);\n"
      "  made = create_directory(" + zyl(path("sub")) + ") + copy_file(" + zyl(c) + ", " +
      zyl(path("sub/d.txt")) + ");\n"
      "  copied = file_exists(" + zyl(path("sub/d.txt")) + ");\n"
      "  size = file_size(" + zyl(path("sub/d.txt")) + ");\n"
      "  listing = list_files(" + zyl(dir.string()) + ", 0);\n"
      "end\n";
  const std::vector<std::string> globals = compile_and_run(source, "f");
  ASSERT_EQ(globals.size(), 8u) << run_result;
  EXPECT_EQ(globals[0], "text:one|two|{{EOF}}") << run_result;
  EXPECT_EQ(globals[1], "bool:1");
  EXPECT_EQ(globals[2], "long:7");
  EXPECT_EQ(sorted_listing(globals[3]), "c.txt;sub/;");
  EXPECT_EQ(globals[4], "text:OKOK");
  EXPECT_EQ(globals[5] + " " + globals[6] + " " + globals[7], "int:0 int:1 bool:1");
}

TEST_F(CompiledFiles, ArchivesMadeByZipReadThroughEntryAddresses) {
  write_text(path("src/tree/a.txt"), "A");
  write_text(path("src/tree/sub/b.txt"), "B");
  int status = -1;
  shell_output("cd '" + path("src") + "' && zip -qr ../made.zip tree", &status);
  ASSERT_EQ(status, 0);
  const std::string source =
      "package t;\nstring g;\nbool folder;\nstring listing;\nstring z;\nint entry;\n"
      "function f()\n"
      "  z = open_zip(" + zyl(path("made.zip")) + ");\n"
      "  entry = open(z + \"tree/a.txt\", \"r\");\n"
      "  g = z + read(entry);\n"
      "  folder = directory_exists(z + \"tree/sub\");\n"
      "  listing = list_files(z + \"tree/sub/\");\n"
      "end\n";
  EXPECT_EQ(compile_and_run(source, "f"),
            (std::vector<std::string>{"text:ZIP<0>:A", "bool:1", "text:tree/sub/\rtree/sub/b.txt\r", "text:ZIP<0>:",
                                      "int:0"}))
      << run_result;
}

TEST_F(CompiledFiles, FolderCopiedIntoAnArchiveGoesBelowTheDestinationAsOnDisk) {
  write_text(path("in/x.txt"), "X");
  write_text(path("in/sub/y.txt"), "Y");
  const std::string source =
      "package t;\nstring listing;\nstring z;\nstring copied;\n"
      "function f()\n"
      "  z = open_zip(" + zyl(path("out.zip")) + ");\n"
      "  copied = copy_file(" + zyl(path("in")) + ", z + \"q\") + copy_file(" + zyl(path("in")) +
      ", z + \"pack/\");\n"
      "  listing = list_files(z);\n"
      "end\n";
  const std::vector<std::string> globals = compile_and_run(source, "f");
  ASSERT_EQ(globals.size(), 3u) << run_result;
  EXPECT_EQ(globals[2], "text:OKOK") << run_result;
  EXPECT_EQ(sorted_listing(globals[0]), "pack/sub/y.txt;pack/x.txt;q/sub/y.txt;q/x.txt;");
}

TEST_F(CompiledFiles, SystemCommandAndProtectedFolders) {
  write_text(path("work/here.txt"), "");
  const std::string source =
      "package t;\nstring g;\n"
      "function f()\n"
      "  g = systemcommand(\"ls\", " + zyl(path("work")) + ");\n"
      "  g = g + delete_directory(\"/usr\");\n"
      "end\n";
  EXPECT_EQ(compile_and_run(source, "f"), std::vector<std::string>{"text:here.txt\n"});
  EXPECT_EQ(error_of(run_result), "ERROR: Trying to delete a protected directory: /usr");
}

// create_directory and delete_file on archive addresses change the archive (checked with
// unzip once it is written), refuse what cannot be done, and never touch the disk.
TEST_F(CompiledFiles, FoldersAndDeletionsInsideAnArchive) {
  write_text(path("src/tree/a.txt"), "A");
  write_text(path("src/tree/sub/b.txt"), "B");
  write_text(path("src/top.txt"), "T");
  int status = -1;
  shell_output("cd '" + path("src") + "' && zip -qr ../made.zip tree top.txt", &status);
  ASSERT_EQ(status, 0);
  const std::string source =
      "package t;\nstring g;\nstring z;\n"
      "function attempt(string what, string address)\n"
      "  string attempt;\n"
      "  string r;\n"
      "  try\n"
      "    if (what == \"delete\") then\n"
      "      r = delete_file(address);\n"
      "    else\n"
      "      r = create_directory(address);\n"
      "    endif\n"
      "  catch\n"
      "    r = between(last_error, \"Exception: \", \"(pc\");\n"
      "  endtry\n"
      "  return r;\n"
      "end\n"
      "function f()\n"
      "  z = open_zip(" + zyl(path("made.zip")) + ");\n"
      "  g = attempt(\"create\", z + \"newdir\") + \"|\" + attempt(\"create\", z + \"x/y/\");\n"
      "  g = g + \"|\" + attempt(\"create\", z + \"tree/sub\") + \"|\" + attempt(\"create\", z + \"top.txt/in\");\n"
      "  g = g + \"|\" + attempt(\"create\", z + \"tree/a.txt\");\n"
      "  g = g + \"|\" + attempt(\"delete\", z + \"top.txt\") + \"|\" + attempt(\"delete\", z + \"tree/sub\");\n"
      "  g = g + \"|\" + attempt(\"delete\", z + \"x/y\") + \"|\" + attempt(\"delete\", z + \"gone.txt\");\n"
      "  g = g + \"|\" + attempt(\"delete\", z) + \"|\" + attempt(\"create\", \"ZIP<7>:d\");\n"
      "  g = g + \"|\" + string(file_exists(z + \"top.txt\")) + string(directory_exists(z + \"newdir\"));\n"
      "  close_zip z;\n"
      "end\n";
  EXPECT_EQ(compile_and_run(source, "f"),
            (std::vector<std::string>{
                "text:OK|OK|OK|Create_directory: a file of that name is in the archive: ZIP<0>:top.txt|"
                "Create_directory: a file of that name is in the archive: ZIP<0>:tree/a.txt|OK|"
                "Delete_file: the folder is not empty: ZIP<0>:tree/sub/|OK|OK|"
                "Delete_file: the address names no entry: ZIP<0>:|Invalid ZIP prefix - Create_directory|FT",
                "text:ZIP<0>:"}))
      << run_result;
  const std::string listing = shell_output("unzip -l '" + path("made.zip") +
                                          "' | sed -n 's/^ *[0-9]\\+ \\+[0-9-]\\+ \\+[0-9:]\\+ \\+//p' | sort");
  // "x/y/" was one entry, its parent there through it alone; deleting it leaves x/, as
  // on disk.
  EXPECT_EQ(listing, "newdir/\ntree/\ntree/a.txt\ntree/sub/\ntree/sub/b.txt\nx/\n");
  EXPECT_FALSE(std::filesystem::exists("ZIP<0>:newdir"));
  EXPECT_FALSE(std::filesystem::exists("ZIP<7>:d"));
}

// Runs its argument as a command; g is what it printed or the error CATCH got.
const char* const kCaughtCommand =
    "package t;\nstring g;\n"
    "function f(string command)\n"
    "  try\n"
    "    g = systemcommand(command);\n"
    "  catch\n"
    "    g = between(last_error, \"Exception: \", \"(pc\");\n"
    "  endtry\n"
    "end\n";

// A failing command reaches CATCH with its exit code (not the wait status) or its
// signal, and with what it printed on both outputs.
TEST_F(CompiledFiles, FailingSystemCommandIsCaughtWithExitCodeAndOutput) {
  const std::string source = kCaughtCommand;
  struct Case {
    const char* command;
    const char* caught;
  };
  const Case cases[] = {
      {"echo partial; ls /no/such/place; exit 2",
       "text:Command failed with return code: 2\nOutput: partial\n\nError output: ls: cannot access "
       "'/no/such/place': No such file or directory\n"},
      {"kill -KILL $$", "text:Command failed with signal: 9 (SIGKILL)"},
      {"echo fine", "text:fine\n"},
  };
  for (const Case& test : cases) {
    FunctionInfo fi = compile_function(source, "f");
    ASSERT_GE(fi.package_index, 0);
    ZYL_Runtime runtime;
    runtime.initRuntime();
    runtime.push(text_cell(test.command));
    run_result = show(runtime.execute_Function(fi));
    EXPECT_EQ(shown_globals(fi), std::vector<std::string>{test.caught}) << run_result;
  }
}

// Counts the bytes written to it and keeps none.
class CountingBuffer : public std::streambuf {
 public:
  uint64_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<uint64_t>(n);
    return n;
  }
};

// A command that writes to its standard error without end is ended at the text limit,
// as one that writes to its standard output is; the process's standard error gets a
// report of a few kilobytes, not the stream. (The command gives up by itself after a
// while, so that a run that is never ended fails instead of hanging.)
TEST_F(CompiledFiles, EndlessStandardErrorEndsAtTheTextLimit) {
  FunctionInfo fi = compile_function(kCaughtCommand, "f");
  ASSERT_GE(fi.package_index, 0);
  CountingBuffer counted;
  std::ostream counting(&counted);
  set_diagnostics_channel(counting);
  ZYL_Runtime runtime;
  runtime.initRuntime();
  runtime.push(text_cell("timeout 10 yes >&2"));
  run_result = show(runtime.execute_Function(fi));
  set_diagnostics_channel(std::cerr);
  const std::vector<std::string> caught = shown_globals(fi);
  ASSERT_EQ(caught.size(), 1u) << run_result;
  EXPECT_EQ(caught[0].substr(0, 27), "text:Text result too long: ") << caught[0].substr(0, 200);
  EXPECT_LT(counted.count, 16384u);
}

// Every way an entry is written into an archive refuses a name longer than an entry
// holds, and writes nothing then; a deep folder path is one entry. Python's zipfile
// reads the names back.
TEST_F(CompiledFiles, ArchiveEntryNamesAreNeverCutShort) {
  write_text(path("small.txt"), "S");
  const std::string source =
      "package t;\nstring g;\n"
      "function repeated(string piece, int times)\n"
      "  string repeated;\n"
      "  string r = \"\";\n"
      "  int i;\n"
      "  for (i = 1, times, 1)\n"
      "    r += piece;\n"
      "  endfor\n"
      "  return r;\n"
      "end\n"
      "function attempt(string what, string address, string other)\n"
      "  string attempt;\n"
      "  string r;\n"
      "  int h;\n"
      "  try\n"
      "    if (what == \"folder\") then\n"
      "      r = create_directory(address);\n"
      "    elseif (what == \"copy\") then\n"
      "      r = copy_file(other, address);\n"
      "    elseif (what == \"move\") then\n"
      "      r = move_file(other, address);\n"
      "    else\n"
      "      h = open(address, \"w\");\n"
      "      r = \"opened\";\n"
      "    endif\n"
      "  catch\n"
      "    r = between(last_error, \"Exception: \", \"(pc\");\n"
      "  endtry\n"
      "  return r + \"|\";\n"
      "end\n"
      "function f()\n"
      "  string z = open_zip(" + zyl(path("names.zip")) + ");\n"
      "  g = attempt(\"folder\", z + repeated(\"d\", 70000), \"\");\n"
      "  g += attempt(\"folder\", z + repeated(\"e\", 65534), \"\");\n"
      "  g += attempt(\"folder\", z + repeated(\"f\", 65535) + \"/\", \"\");\n"
      "  g += attempt(\"folder\", z + repeated(\"a/\", 2000), \"\");\n"
      "  g += attempt(\"copy\", z + \"small.txt\", " + zyl(path("small.txt")) + ");\n"
      "  g += attempt(\"copy\", z + repeated(\"c\", 65536), " + zyl(path("small.txt")) + ");\n"
      "  g += attempt(\"move\", z + repeated(\"m\", 70000), z + \"small.txt\");\n"
      "  g += attempt(\"write\", z + repeated(\"w\", 66000), \"\");\n"
      "  close_zip z;\n"
      "end\n";
  const auto refused = [](char letter, int stored) {
    return "Invalid entry name: " + std::string(60, letter) + "… is " + std::to_string(stored) +
           " bytes long; a ZIP entry name holds at most 65535|";
  };
  EXPECT_EQ(compile_and_run(source, "f"),
            std::vector<std::string>{"text:" + refused('d', 70001) + "OK|" + refused('f', 65536) + "OK|OK|" +
                                     refused('c', 65536) + refused('m', 70000) + refused('w', 66000)})
      << run_result;
  // Each name as its length, first and last character.
  EXPECT_EQ(shell_output("python3 -c \"import zipfile\n"
                         "for n in sorted(zipfile.ZipFile('" + path("names.zip") + "').namelist()):"
                         " print(len(n), n[0], n[-1])\""),
            "4000 a /\n65535 e /\n9 s t\n");
}

}  // namespace
