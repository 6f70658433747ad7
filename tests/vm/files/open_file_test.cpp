// OPEN_FILE, READ, WRITE and CLOSE_FILE on real files through assembled code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/instruction_set.h"
#include "tests/vm/files/file_test_support.h"
#include "vm/dispatch.h"

namespace {

// open(path, mode); the handle is left on the stack.
std::string open(const std::string& path, const std::string& mode) {
  // The path is pushed before the mode. Snippets that go on to use the file drop the handle with
  // POP 1 and name it by number instead, which works because a fresh open-file table gives out 0
  // first.
  return ldstr(path) + "\n" + ldstr(mode) + "\nOPEN_FILE\n";
}
// write(handle, text); the bool is dropped.
std::string write(int handle, const std::string& text) {
  // WRITE leaves a bool, so the POP 1 restores the stack and snippets can be chained over a value
  // kept below, as the CONC chains need.
  return "LDINT " + std::to_string(handle) + "\n" + ldstr(text) + "\nWRITE\nPOP 1\n";
}
std::string close(int handle) { return "LDINT " + std::to_string(handle) + "\nCLOSE_FILE\n"; }
// readline(handle) (line) or read(handle), joined to the text below with CONC when
// `join` is set.
std::string readline(int handle, bool join = true) {
  // The operand 0 asks for one line; READ without an operand, as in read below, takes the rest of
  // the file.
  return "LDINT " + std::to_string(handle) + "\nREAD 0\n" + (join ? "CONC\n" : "");
}
std::string read(int handle) { return "LDINT " + std::to_string(handle) + "\nREAD\n"; }

using OpenFiles = FileVmTest;

// No fixture is needed here, since the test looks at the dispatch table and runs no code.
TEST(FileHandlersWired, EveryFileInstructionHasAHandler) {
  for (const mnemoinic op :
       {mnemoinic::OPEN_FILE, mnemoinic::READ, mnemoinic::WRITE, mnemoinic::CLOSE_FILE,
        mnemoinic::FILEMOVE, mnemoinic::FILECOPY, mnemoinic::CREDIRS, mnemoinic::DELETEFILE,
        mnemoinic::DELETEDIR, mnemoinic::FILEINFO, mnemoinic::ZIPFUNCTION, mnemoinic::EXECSYS}) {
    EXPECT_TRUE(has_handler(opcodeNumber(op))) << getMnemonic(opcodeNumber(op));
  }
}

// Every result() is a run of its own, so a number that carries on from one line to the next shows
// that the open-file table is not tied to a run.
TEST_F(OpenFiles, HandlesAreSlotsThatOutliveTheRunAndAreReused) {
  EXPECT_EQ(result(open(path("a.txt"), "w")), "int:0");
  EXPECT_EQ(result(open(path("b.txt"), "w")), "int:1");  // a later run: handle 0 is still open
  // The closing LDINT gives the run a known result, so an error in the write or the close would
  // show up in its place.
  EXPECT_EQ(result(write(0, "kept") + close(0) + "LDINT 9"), "int:9");
  EXPECT_EQ(file_text(path("a.txt")), "kept");
  EXPECT_EQ(result(open(path("c.txt"), "w")), "int:0");  // the free slot first
  EXPECT_EQ(result(close(0) + close(0) + "LDINT 1"), "int:1");  // a second close does nothing
}

TEST_F(OpenFiles, WriteLeavesTrueAndFlushesAtOnce) {
  // WRITE is spelled out instead of using write(), whose POP 1 would drop the bool being checked.
  EXPECT_EQ(result(open(path("w.txt"), "w") + "POP 1\nLDINT 0\n" + ldstr("abc") + "\nWRITE"), "bool:1");
  EXPECT_EQ(file_text(path("w.txt")), "abc");  // not closed, already on disk
}

TEST_F(OpenFiles, ReadLinesUntilEofMarker) {
  write_text(path("lines.txt"), "a\nb");
  // The text grows from "" by one line and one "|" at a time. The file has two lines, the last
  // without a line feed, so reads one and two give "a" and "b"; reads three and four both give the
  // marker, which shows that reading past the end can be repeated.
  EXPECT_EQ(result(open(path("lines.txt"), "r") + "POP 1\n" + ldstr("") + "\n" + readline(0) + ldstr("|") +
                   "\nCONC\n" + readline(0) + ldstr("|") + "\nCONC\n" + readline(0) + ldstr("|") + "\nCONC\n" +
                   readline(0)),
            "text:a|b|{{EOF}}|{{EOF}}");
}

TEST_F(OpenFiles, ModesAndTheirResults) {
  struct Case {
    const char* mode;
    const char* before;  // file contents before; null: no file
    const char* written;
    const char* after;
  };
  // The w modes replace "old" with "new"; wa and ab keep it, giving "old+new". The last row has no
  // file beforehand and shows that wa creates one.
  for (const Case& c : {Case{"w", "old", "new", "new"}, Case{"wb", "old", "new", "new"},
                        Case{"wa", "old", "+new", "old+new"}, Case{"ab", "old", "+new", "old+new"},
                        Case{"wa", nullptr, "new", "new"}}) {
    SCOPED_TRACE(c.mode);
    clearGlobalRuntimeData();
    // The file of the previous row would otherwise still be there for the row that needs it
    // missing.
    std::filesystem::remove(path("m.txt"));
    if (c.before != nullptr) write_text(path("m.txt"), c.before);
    EXPECT_EQ(result(open(path("m.txt"), c.mode) + "POP 1\n" + write(0, c.written) + close(0) + "LDINT 1"),
              "int:1");
    EXPECT_EQ(file_text(path("m.txt")), c.after);
  }
  write_text(path("r.txt"), "whole\ntext");
  clearGlobalRuntimeData();
  EXPECT_EQ(result(open(path("r.txt"), "rb") + "POP 1\n" + read(0)), "text:whole\ntext");
  // Handle 0 is still open from the run before. At the end of the file a whole read answers an
  // empty text, unlike a line read, which answers {{EOF}}.
  EXPECT_EQ(result(read(0)), "text:");  // a second whole read starts at the end
}

TEST_F(OpenFiles, ErrorsOfModesAndHandles) {
  write_text(path("r.txt"), "x");
  const std::string r = path("r.txt");
  const std::string w = path("w.txt");
  struct Case {
    std::string body;
    std::string message;
  };
  // The first three rows open a file in one mode and use it in another way. The last three name
  // slots that hold no file, where the wording differs between closing, reading and writing.
  const Case cases[] = {
      {open(w, "w") + "POP 1\n" + read(0), "File is opened in Write mode, cannot read: " + w},
      {open(r, "rb") + "POP 1\n" + readline(0, false), "Cannot read a single line in binary mode (rb): " + r},
      {open(r, "r") + "POP 1\nLDINT 0\n" + ldstr("t") + "\nWRITE", "File is opened in (r) mode, cannot write: " + r},
      {open(r, "x"), "Invalid access mode: x/" + r},
      {open(path("missing.txt"), "r"), "ERROR: system:2\nNo such file or directory\nfailed to open(r) for file: " +
                                            path("missing.txt") + ": No such file or directory"},
      {"LDINT -1\nCLOSE_FILE\nLDINT 0", "File reference outside range:  -1"},
      {read(7), "File reference outside range (read): 7"},
      {"LDINT 7\n" + ldstr("t") + "\nWRITE", "File reference outside range (write): 7"},
  };
  for (const Case& c : cases) {
    // A row that fails leaves its file open. Without this the next open would get slot 1, while
    // the bodies go on using handle 0.
    clearGlobalRuntimeData();
    EXPECT_EQ(error_of(result(c.body)), c.message) << c.body;
  }
}

TEST_F(OpenFiles, TildeIsTheHomeFolder) {
  const char* old_home = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned. An empty
  // optional records that HOME was not set at all, which is not the same as set to "".
  const std::optional<std::string> saved = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  setenv("HOME", dir.c_str(), 1);
  const std::string shown = result(open("~/home.txt", "w") + "POP 1\n" + write(0, "at home") + close(0) + "LDINT 1");
  // HOME belongs to the whole process, so it is put back before the checks and later tests find it
  // unchanged.
  if (saved) setenv("HOME", saved->c_str(), 1); else unsetenv("HOME");
  EXPECT_EQ(shown, "int:1");
  EXPECT_EQ(file_text(path("home.txt")), "at home");
}

}  // namespace
