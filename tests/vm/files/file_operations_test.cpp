// FILEMOVE, FILECOPY, CREDIRS, DELETEFILE, DELETEDIR, FILEINFO and EXECSYS through
// assembled code on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "library/file_operations.h"
#include "tests/vm/files/file_test_support.h"
#include "vm/runtime_state.h"

namespace {

// Assembles short programs that push literal operands and run one file or system instruction, then
// compares the rendered result, a type tag such as "text:" or "long:" followed by the value, with
// an expected string. The operand helpers emit pushes in argument order, so the last text is
// pushed last. Most cases use real files under the fixture's temporary folder. Failures also come
// back as text values, matched whole, by prefix or through error_of.
std::string one_text(const std::string& text, const std::string& op) { return ldstr(text) + "\n" + op + "\n"; }
std::string two_texts(const std::string& a, const std::string& b, const std::string& op) {
  return ldstr(a) + "\n" + ldstr(b) + "\n" + op + "\n";
}

// Cuts the tag at the first colon, then splits at carriage returns: "text:sub/\rf.txt\r" gives
// f.txt and sub/, with no empty name for the final separator. Sorting is needed because directory
// iteration has no guaranteed order.
std::vector<std::string> sorted_entries(const std::string& shown) {
  std::vector<std::string> names;
  std::istringstream in(shown.substr(shown.find(':') + 1));
  for (std::string name; std::getline(in, name, '\r');) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

using FileOperations = FileVmTest;
using FileInfo = FileVmTest;
using SystemCommand = FileVmTest;

TEST_F(FileOperations, MoveCopyCreateAndDelete) {
  write_text(path("a.txt"), "A");
  write_text(path("tree/x/y.txt"), "Y");
  struct Case {
    std::string body;
    std::string shown;
  };
  // Row order matters. The copy to b.txt feeds the move to c.txt, which is why the later copy onto
  // c.txt fails; only then is c.txt deleted. a.txt has to survive to the last row, where DELETEDIR
  // meets a plain file.
  const Case cases[] = {
      {two_texts(path("a.txt"), path("b.txt"), "FILECOPY"), "text:OK"},
      {two_texts(path("b.txt"), path("c.txt"), "FILEMOVE"), "text:OK"},
      {two_texts(path("tree"), path("tree2"), "FILECOPY"), "text:OK"},
      {two_texts(path("a.txt"), path("c.txt"), "FILECOPY"), ""},  // destination exists: "Error: ..."
      {one_text(path("new/deep/er"), "CREDIRS"), "text:OK"},
      {one_text(path("c.txt"), "DELETEFILE"), "text:OK"},
      {one_text(path("missing.txt"), "DELETEFILE"), "text:OK"},
      {one_text(path("tree2"), "DELETEDIR"), "text:OK"},
      {one_text(path("a.txt"), "DELETEDIR"), "text:ERROR: Not a directory " + path("a.txt")},
  };
  for (const Case& c : cases) {
    const std::string shown = result(c.body);
    // An empty expectation marks a row that must fail. rfind with position 0 is a starts-with
    // test, so the rest of the message is left open.
    if (c.shown.empty())
      EXPECT_EQ(shown.rfind("text:Error: ", 0), 0u) << shown;
    else
      EXPECT_EQ(shown, c.shown) << c.body;
  }
  // tree2 was deleted after being copied from tree, so the source file must still be intact.
  EXPECT_EQ(file_text(path("tree/x/y.txt")), "Y");
  EXPECT_FALSE(std::filesystem::exists(path("b.txt")));
  EXPECT_FALSE(std::filesystem::exists(path("c.txt")));
  EXPECT_FALSE(std::filesystem::exists(path("tree2")));
  EXPECT_TRUE(std::filesystem::is_directory(path("new/deep/er")));
}

TEST_F(FileOperations, ProtectedFoldersAreRefused) {
  const char* home = std::getenv("HOME");
  // These are real system folders, so the refusal has to come before anything is removed. The
  // spellings vary on purpose: a trailing slash or a ".." part must not hide the target, and the
  // message repeats the folder exactly as given.
  std::vector<std::string> refused = {"/", "/usr", "/etc/", "/home", "/usr/../etc", "/lib"};
  // HOME may be unset, and building a std::string from a null pointer is undefined.
  if (home != nullptr) refused.push_back(std::string(home) + "/");
  for (const std::string& folder : refused) {
    const std::string message = error_of(result(one_text(folder, "DELETEDIR")));
    EXPECT_EQ(message, "ERROR: Trying to delete a protected directory: " + folder) << folder;
  }
  EXPECT_EQ(error_of(result(one_text("", "DELETEFILE"))), "Delete_file: file path is empty");
}

// Moving a folder deletes it where it was: a folder that is never deleted (here a
// user's home folder, one made for the test) is not moved either, to disk or into an
// archive. Copying it stays allowed.
TEST_F(FileOperations, ProtectedFoldersAreNotMoved) {
  // This folder lies outside the fixture's dir, so TearDown does not remove it; the remove_all at
  // the end does. The process id keeps simultaneous runs apart.
  const std::string home = "/home/zyl-move-test-" + std::to_string(::getpid());
  write_text(home + "/kept.txt", "K");
  const std::string zip = "ZIPFUNCTION 0\nPOP 1\n";
  const std::string moves[] = {
      two_texts(home, path("moved"), "FILEMOVE"),
      two_texts(home + "/", path("moved"), "FILEMOVE"),
      ldstr(path("m.zip")) + "\n" + zip + two_texts(home, "ZIP<0>:moved/", "FILEMOVE"),
  };
  for (const std::string& body : moves) {
    clearGlobalRuntimeData();
    // A prefix match covers both spellings of the source, with and without the trailing slash.
    EXPECT_EQ(error_of(result(body)).rfind("ERROR: Trying to move a protected directory: " + home, 0), 0u) << body;
  }
  EXPECT_EQ(file_text(home + "/kept.txt"), "K");
  EXPECT_FALSE(std::filesystem::exists(path("moved")));
  EXPECT_EQ(result(two_texts(home, path("copied"), "FILECOPY")), "text:OK");
  EXPECT_EQ(file_text(path("copied/kept.txt")), "K");
  std::filesystem::remove_all(home);
}

TEST_F(FileInfo, SizesTimesAndExistence) {
  write_text(path("f.txt"), "12345");
  write_text(path("sub/g.txt"), "");
  const std::string f = path("f.txt");
  // Both expected times come from the library's own helpers, so the rows check which helper's
  // value a code returns: codes 3 and 5 give the adjusted time for a path, code 6 the other one
  // for an opened file.
  const int64_t modified = zyl::getModifiedTimeAdjusted(f);
  const int64_t modified_utc = zyl::getFileModificationTime(f);
  struct Case {
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {one_text(f, "FILEINFO 1 1"), "long:5"},
      {one_text(f, "FILEINFO 5 1"), "timestamp:" + std::to_string(modified)},
      {one_text(f, "FILEINFO 3 1"), "timestamp:" + std::to_string(modified)},
      {ldstr(f) + "\n" + ldstr("r") + "\nOPEN_FILE\nFILEINFO 2 1", "long:5"},
      {ldstr(f) + "\n" + ldstr("r") + "\nOPEN_FILE\nFILEINFO 6 1", "timestamp:" + std::to_string(modified_utc)},
      {one_text(f, "FILEINFO 100 1"), "bool:1"},
      {one_text(path("sub"), "FILEINFO 100 1"), "bool:0"},
      {one_text(path("sub"), "FILEINFO 101 1"), "bool:1"},
      {one_text(f, "FILEINFO 101 1"), "bool:0"},
      {one_text(path("nothing"), "FILEINFO 101 1"), "bool:0"},
      {"FILEINFO 300 0", "bool:0"},
      {"FILEINFO 301 0", "bool:0"},
      {"FILEINFO 302 0", "bool:1"},
      {"FILEINFO 303 0", "bool:0"},
      {"FILEINFO 305 0", "text:1.7.8.4"},
      {"LDINT 4\nFILEINFO 999 0", "int:4"},  // unknown codes leave the stack alone
  };
  for (const Case& c : cases) {
    // Two rows open a file and do not close it, so global state is cleared before each row.
    clearGlobalRuntimeData();
    EXPECT_EQ(result(c.body), c.shown) << c.body;
  }
  clearGlobalRuntimeData();
  // No file has been opened since the clear, so index 3 refers to nothing.
  EXPECT_EQ(error_of(result("LDINT 3\nFILEINFO 2 1")), "Not a valid file index");
  EXPECT_NE(error_of(result(one_text(path("nothing"), "FILEINFO 1 1"))), "");
}

TEST_F(FileInfo, ListFilesOptions) {
  write_text(path("list/f.txt"), "f");
  write_text(path("list/sub/g.txt"), "g");
  const std::string folder = path("list");
  EXPECT_EQ(sorted_entries(result(one_text(folder, "FILEINFO 102 1"))),
            (std::vector<std::string>{"f.txt", "sub/"}));
  // The optional second operand filters the list: 1 keeps folders, 2 keeps files. g.txt appears in
  // neither, since the listing does not descend into sub.
  EXPECT_EQ(result(ldstr(folder) + "\nLDINT 1\nFILEINFO 102 2"), "text:sub/\r");
  EXPECT_EQ(result(ldstr(folder) + "\nLDINT 2\nFILEINFO 102 2"), "text:f.txt\r");
  EXPECT_EQ(result(one_text(path("list/f.txt"), "FILEINFO 102 1")), "text:");
}

TEST_F(FileInfo, StandardFoldersAndVersions) {
  for (const int code : {50, 51, 52, 53, 54}) {
    const std::string shown = result("FILEINFO " + std::to_string(code) + " 0");
    // ASSERT leaves the test at once, so back() below runs only on text that has the expected
    // start.
    ASSERT_EQ(shown.rfind("text:/", 0), 0u) << code << " " << shown;
    EXPECT_EQ(shown.back(), '/') << code;
  }
  // appVersion is a global shared with other tests, so it is put back after the check.
  const std::string saved = appVersion;
  appVersion = "Pro 21.0.1";
  EXPECT_EQ(result("FILEINFO 304 0"), "text:Pro 21.0.1");
  appVersion = saved;
  // On a server the folders come from FileMaker, which a run without host cannot ask.
  isServer = true;
  // Evaluated while isServer is set but checked after the reset. In this mode code 50 yields an
  // error, while code 53 yields empty text.
  const std::string shown = result("FILEINFO 50 0");
  EXPECT_EQ(result("FILEINFO 303 0"), "bool:1");
  EXPECT_EQ(result("FILEINFO 53 0"), "text:");
  isServer = false;
  EXPECT_NE(error_of(shown), "");
}

TEST_F(SystemCommand, LinesFolderShellAndFailures) {
  write_text(path("work/here.txt"), "");
  struct Case {
    std::string body;
    std::string shown;
  };
  // Operands are the command, then a folder, then a shell, which "$0" reveals. Output on stderr is
  // absent from a successful result, and "exit 3" ends the script before its echo.
  const Case cases[] = {
      {one_text("echo a\necho b", "EXECSYS 1"), "text:a\nb\n"},
      {two_texts("ls", path("work"), "EXECSYS 2"), "text:here.txt\n"},
      {two_texts("pwd", path("it's \"quoted\""), "EXECSYS 2"), ""},  // failure: folder missing
      {ldstr("echo $0") + "\n" + ldstr("") + "\n" + ldstr("/bin/sh") + "\nEXECSYS 3", "text:/bin/sh\n"},
      {one_text("echo only on stderr 1>&2", "EXECSYS 1"), "text:"},
      {one_text("exit 3\necho never", "EXECSYS 1"),
       "text:ERROR - Exception: Command failed with return code: 3"},
  };
  for (const Case& c : cases) {
    const std::string shown = result(c.body);
    // Three kinds of expectation: empty means the change of folder failed with code 1, an ERROR
    // text is compared as a prefix, and anything else must match exactly.
    if (c.shown.empty())
      EXPECT_EQ(error_of(shown).rfind("Command failed with return code: 1\nError output: cd: ", 0), 0u) << shown;
    else if (c.shown.rfind("text:ERROR", 0) == 0)
      EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
    else
      EXPECT_EQ(shown, c.shown) << c.body;
  }
  // The folder reaches the child as it is: a quote in it changes nothing that runs.
  write_text(path("it's \"quoted\"/in.txt"), "");
  // The folder is created only after the loop, because a row there needs it to be missing.
  EXPECT_EQ(result(two_texts("ls", path("it's \"quoted\""), "EXECSYS 2")), "text:in.txt\n");
}

}  // namespace
