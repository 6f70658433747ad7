// ZIP archives through assembled code: ZIPFUNCTION, entries addressed as "ZIP<n>:",
// extraction and adding through FILECOPY/FILEMOVE, listings and existence tests, and
// the archive's life with its package. Archives are checked with unzip.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vm/files/file_test_support.h"

namespace {

// Leaves the archive's prefix on the stack, such as "ZIP<0>:". Bodies that write the prefix out
// themselves drop it with POP 1.
std::string open_zip(const std::string& path) { return ldstr(path) + "\nZIPFUNCTION 0\n"; }
// Leaves nothing on the stack, so a value pushed before the close can still be the result of the
// run.
std::string close_zip(const std::string& prefix) { return ldstr(prefix) + "\nZIPFUNCTION 1\n"; }
std::string open(const std::string& path, const std::string& mode) {
  return ldstr(path) + "\n" + ldstr(mode) + "\nOPEN_FILE\n";
}
std::string write(int handle, const std::string& text) {
  return "LDINT " + std::to_string(handle) + "\n" + ldstr(text) + "\nWRITE\nPOP 1\n";
}
std::string close(int handle) { return "LDINT " + std::to_string(handle) + "\nCLOSE_FILE\n"; }
// For FILECOPY and FILEMOVE a is the source and b the target. Both leave a text, "OK" on success,
// which has to be popped before the next step of a longer body.
std::string two_texts(const std::string& a, const std::string& b, const std::string& op) {
  return ldstr(a) + "\n" + ldstr(b) + "\n" + op + "\n";
}

// Lines split at CR (list_files) or LF, sorted.
std::vector<std::string> sorted_lines(const std::string& text, char separator) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, separator);)
    if (!line.empty()) lines.push_back(line);
  // Sorted so that the tests do not depend on the order in which entries are stored or listed.
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ZipArchives : public FileVmTest {
 protected:
  // unzip -t passes for the archive.
  void expect_sound(const std::string& zip) {
    // Starts as a failure, so a status that was never filled in cannot pass for success.
    int status = -1;
    // Error output is joined in, so a failing check shows what unzip complained about.
    const std::string output = shell_output("unzip -t '" + zip + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
  }
  std::string entry(const std::string& zip, const std::string& name) {
    // With -p unzip prints the bytes of the entry and no names, so the output can be compared
    // directly.
    return shell_output("unzip -p '" + zip + "' '" + name + "'");
  }
};

TEST_F(ZipArchives, EntriesWrittenAppendedReadAndStored) {
  const std::string zip = path("a.zip");
  EXPECT_EQ(result(open_zip(zip)), "text:ZIP<0>:");
  // Writing "abc" and appending "def" gives "abcdef"; writing "old" and then "new" under one name
  // keeps "new". The read comes before close_zip, so entries can be read back while the archive is
  // still open. Each handle is closed before the next open, which is why it is 0 throughout.
  EXPECT_EQ(result(open_zip(zip) + "POP 1\n" +  // a new record of the replaced package
                   open("ZIP<0>:docs/a.txt", "w") + "POP 1\n" + write(0, "abc") + close(0) +
                   open("ZIP<0>:docs/a.txt", "wa") + "POP 1\n" + write(0, "def") + close(0) +
                   open("ZIP<0>:docs/b.txt", "w") + "POP 1\n" + write(0, "old") + close(0) +
                   open("ZIP<0>:docs/b.txt", "w") + "POP 1\n" + write(0, "new") + close(0) +
                   open("ZIP<0>:docs/a.txt", "r") + "POP 1\nLDINT 0\nREAD\n" + close(0) + close_zip("ZIP<0>:")),
            "text:abcdef");
  expect_sound(zip);
  EXPECT_EQ(entry(zip, "docs/a.txt"), "abcdef");
  EXPECT_EQ(entry(zip, "docs/b.txt"), "new");
}

TEST_F(ZipArchives, ArchivesMadeByZipAreReadListedAndExtracted) {
  write_text(path("src/tree/a.txt"), "A\nsecond");
  write_text(path("src/tree/sub/b.txt"), "B");
  int status = -1;
  // Run from inside src, so the entry names begin with "tree/" and not with the path of the test
  // folder.
  shell_output("cd '" + path("src") + "' && zip -qr ../made.zip tree", &status);
  ASSERT_EQ(status, 0);
  // Put in front of every body: each result() installs its package anew, and the prefix ZIP<0>:
  // belongs to the package that opened the archive.
  const std::string prefix = open_zip(path("made.zip")) + "POP 1\n";

  EXPECT_EQ(result(prefix + open("ZIP<0>:tree/a.txt", "r") + "POP 1\nLDINT 0\nREAD 0\n"), "text:A");
  // The line read above left its handle open; this empties the table before the next runs.
  clearGlobalRuntimeData();
  const std::string listing = result(prefix + ldstr("ZIP<0>:tree/") + "\nFILEINFO 102 1");
  // substr(5) cuts off "text:". The listing goes down into subfolders and includes the folder
  // entries that zip -r stored, with their slash at the end.
  EXPECT_EQ(sorted_lines(listing.substr(5), '\r'),
            (std::vector<std::string>{"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"}));
  struct Query {
    const char* address;
    int code;
    const char* shown;
  };
  // Code 100 asks for a file and 101 for a folder. A folder is found without its closing slash,
  // the empty name stands for the archive itself, and an archive number that was never opened
  // answers false instead of raising an error.
  for (const Query& q : {Query{"ZIP<0>:tree/a.txt", 100, "bool:1"}, Query{"ZIP<0>:tree/x.txt", 100, "bool:0"},
                         Query{"ZIP<0>:tree/sub", 101, "bool:1"}, Query{"ZIP<0>:", 101, "bool:1"},
                         Query{"ZIP<0>:nothing", 101, "bool:0"}, Query{"ZIP<5>:tree/a.txt", 100, "bool:0"}}) {
    EXPECT_EQ(result(prefix + ldstr(q.address) + "\nFILEINFO " + std::to_string(q.code) + " 1"), q.shown)
        << q.address;
  }
  EXPECT_EQ(result(prefix + two_texts("ZIP<0>:tree/a.txt", path("one.txt"), "FILECOPY")), "text:OK");
  EXPECT_EQ(file_text(path("one.txt")), "A\nsecond");
  // A source ending in "/" extracts the folder. Its own name is left out of the target paths:
  // tree/sub/b.txt becomes out/sub/b.txt.
  EXPECT_EQ(result(prefix + two_texts("ZIP<0>:tree/", path("out"), "FILECOPY")), "text:OK");
  EXPECT_EQ(file_text(path("out/sub/b.txt")), "B");  // names below the folder
}

TEST_F(ZipArchives, FilesAndFolderTreesAddedMovedFilesRemovedAfterTheWrite) {
  write_text(path("tree/a.txt"), "A");
  write_text(path("tree/sub/b.txt"), "B");
  write_text(path("move.txt"), "M");
  const std::string zip = path("made.zip");
  // Two functions of one package, because the archive must stay open between two runs. With
  // result() the second run would replace the package, and that already writes the archive. The
  // last copy in add reads moved.txt from the archive before it has been written.
  install_source("test", "func add 0\n" + open_zip(zip) + "POP 1\n" +
                             two_texts(path("tree"), "ZIP<0>:copy/", "FILECOPY") + "POP 1\n" +
                             two_texts(path("move.txt"), "ZIP<0>:moved.txt", "FILEMOVE") + "POP 1\n" +
                             two_texts("ZIP<0>:moved.txt", "ZIP<0>:again.txt", "FILECOPY") +
                             "RETURN 1\nfunc finish 0\n" + close_zip("ZIP<0>:") + "LDINT 1\nRETURN 1\n");
  EXPECT_EQ(show(run("add")), "text:OK");
  EXPECT_TRUE(std::filesystem::exists(path("move.txt")));  // archive not yet written
  EXPECT_EQ(show(run("finish")), "int:1");
  // A file moved into an archive is deleted when the archive is written, not at the FILEMOVE
  // itself.
  EXPECT_FALSE(std::filesystem::exists(path("move.txt")));
  expect_sound(zip);
  // Adding a folder stores its files under the given prefix and makes no entries for the folders,
  // hence four names.
  EXPECT_EQ(sorted_lines(shell_output("unzip -Z1 '" + zip + "'"), '\n'),
            (std::vector<std::string>{"again.txt", "copy/a.txt", "copy/sub/b.txt", "moved.txt"}));
  EXPECT_EQ(entry(zip, "copy/sub/b.txt"), "B");
}

TEST_F(ZipArchives, ExtractionNeverWritesOutsideTheTarget) {
  const std::string zip = path("evil.zip");
  int status = -1;
  // Python builds this archive because the instructions under test refuse to write such a name, as
  // the next test shows.
  shell_output("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                   "', 'w'); z.writestr('ok.txt', 'fine'); z.writestr('../evil.txt', 'bad'); z.close()\"",
               &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(error_of(result(open_zip(zip) + "POP 1\n" + two_texts("ZIP<0>:", path("out"), "FILECOPY"))),
            "Unsafe entry name in archive: ../evil.txt");
  // From the target "out" the name "../evil.txt" would lead here, into the test folder itself.
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(path("out/ok.txt")));  // checked before anything is written
}

// Names that extraction refuses are not written: a ".." component or a leading "/"
// (from a copy, a move, or a file written in the archive). Other names with dots stay.
TEST_F(ZipArchives, WritingRefusesNamesThatEscape) {
  write_text(path("f.txt"), "F");
  write_text(path("tree/a.txt"), "A");
  const std::string zip = path("w.zip");
  const std::string prefix = open_zip(zip) + "POP 1\n";
  struct Case {
    std::string body;
    std::string message;
  };
  // A name is judged as it would be stored. For a folder the target prefix and the file name are
  // joined first, so "../" with a.txt is reported as "../a.txt" and "x//" as "x//a.txt". The name
  // "a/../../evil.txt" begins inside but climbs one level above the root, and "..\evil.txt" shows
  // that a backslash is refused like a slash.
  const Case cases[] = {
      {two_texts(path("f.txt"), "ZIP<0>:../evil.txt", "FILECOPY"), "Invalid entry name: ../evil.txt"},
      {two_texts(path("f.txt"), "ZIP<0>:a/../../evil.txt", "FILECOPY"), "Invalid entry name: a/../../evil.txt"},
      {two_texts(path("f.txt"), "ZIP<0>:/etc/evil.txt", "FILECOPY"), "Invalid entry name: /etc/evil.txt"},
      {two_texts(path("tree"), "ZIP<0>:../", "FILECOPY"), "Invalid entry name: ../a.txt"},
      {two_texts(path("f.txt"), "ZIP<0>:..\\evil.txt", "FILEMOVE"), "Invalid entry name: ..\\evil.txt"},
      {open("ZIP<0>:../w.txt", "w") + "POP 1\n" + write(0, "W") + close(0) + "LDINT 1", "Invalid entry name: ../w.txt"},
      // Names that would land elsewhere on another system, or in a folder without a name.
      {two_texts(path("f.txt"), "ZIP<0>:C:/evil.txt", "FILECOPY"), "Invalid entry name: C:/evil.txt"},
      {two_texts(path("f.txt"), "ZIP<0>:c:evil.txt", "FILECOPY"), "Invalid entry name: c:evil.txt"},
      {two_texts(path("f.txt"), "ZIP<0>:a//b.txt", "FILECOPY"), "Invalid entry name: a//b.txt"},
      {two_texts(path("tree"), "ZIP<0>:x//", "FILECOPY"), "Invalid entry name: x//a.txt"},
      {open("ZIP<0>:a\\\\w.txt", "w") + "POP 1\n" + write(0, "W") + close(0) + "LDINT 1", "Invalid entry name: a\\\\w.txt"},
      {open("ZIP<0>:w/", "w") + "POP 1\n" + write(0, "W") + close(0) + "LDINT 1", "Invalid entry name: w/"},
      // An entry without a name would be listed under no name and extracted over another.
      {open("ZIP<0>:", "w") + "POP 1\n" + write(0, "W") + close(0) + "LDINT 1", "Invalid entry name: "},
  };
  for (const Case& c : cases) {
    // A refused body can stop before its close(0); clearing makes sure the next one gets handle 0
    // again.
    clearGlobalRuntimeData();
    EXPECT_EQ(error_of(result(prefix + c.body)), c.message) << c.body;
  }
  EXPECT_EQ(file_text(path("f.txt")), "F");  // the refused move kept its file
  clearGlobalRuntimeData();
  // Two dots inside a longer component are allowed: neither "a..b" nor "..c.txt" is the component
  // "..".
  EXPECT_EQ(result(prefix + two_texts(path("f.txt"), "ZIP<0>:a..b/..c.txt", "FILECOPY") + "POP 1\n" +
                   close_zip("ZIP<0>:") + "LDINT 1\n"),
            "int:1");
  expect_sound(zip);
  // The same w.zip was opened for every refused case, so a single entry also proves that none of
  // them left anything behind.
  EXPECT_EQ(shell_output("unzip -Z1 '" + zip + "'"), "a..b/..c.txt\n");
}

TEST_F(ZipArchives, ErrorTexts) {
  const std::string prefix = open_zip(path("e.zip")) + "POP 1\n";
  struct Case {
    std::string body;
    std::string message;
  };
  // An archive number can be wrong in two ways with different texts: ZIP<3> was never given out,
  // while ZIP<0> after its close is still known but closed. The empty.txt row opens an entry for
  // writing and closes it without a single WRITE.
  const Case cases[] = {
      {prefix + open("ZIP<7>:x.txt", "r"), "Invalid ZIP index: 7"},
      {prefix + open("ZIP<0>:nope.txt", "r"), "File does not exists in ZIP archive: nope.txt"},
      {prefix + open("ZIP<0>:empty.txt", "w") + "POP 1\n" + close(0) + "LDINT 1",
       "Error allocating source for adding to zip archive"},
      {prefix + close_zip("ZIP<3>:") + "LDINT 1", "close_ZIP - prefix not found: ZIP<3>:"},
      {prefix + close_zip("ZIP<0>:") + close_zip("ZIP<0>:") + "LDINT 1", "close_ZIP - archive already closed: ZIP<0>:"},
      {prefix + close_zip("ZIP<0>:") + open("ZIP<0>:a.txt", "w"), "ZIP archive not opened: 0"},
      {prefix + two_texts("ZIP<4>:a", path("x"), "FILECOPY"), "Invalid Source zip prefix"},
  };
  for (const Case& c : cases) {
    clearGlobalRuntimeData();
    EXPECT_EQ(error_of(result(c.body)), c.message) << c.body;
  }
}

// The entry's handle is closed but the archive is not, so the first run leaves the new entry
// waiting and no file on disk.
TEST_F(ZipArchives, AnArchiveLeftOpenIsWrittenWhenItsPackageIsReplaced) {
  const std::string zip = path("left.zip");
  EXPECT_EQ(result(open_zip(zip) + "POP 1\n" + open("ZIP<0>:kept.txt", "w") + "POP 1\n" + write(0, "kept") +
                   close(0) + "LDINT 1"),
            "int:1");
  EXPECT_FALSE(std::filesystem::exists(zip));
  EXPECT_EQ(result("LDINT 2"), "int:2");  // installs a new "test" package in its place
  expect_sound(zip);
  EXPECT_EQ(entry(zip, "kept.txt"), "kept");
}

// The open-file table is shared by all packages, while ZIP<n>: prefixes belong to the package that
// opened the archive. A handle passed between packages must therefore lead to its archive by
// itself.
TEST_F(ZipArchives, AHandleKeepsTheArchiveItWasOpenedOn) {
  const std::string zip = path("one.zip");
  install_source("one", "func one_open 0\n" + open_zip(zip) + "POP 1\n" + open("ZIP<0>:e.txt", "w") +
                            "RETURN 1\nfunc one_close 0\n" + close_zip("ZIP<0>:") + "LDINT 1\nRETURN 1\n");
  // Uses the bare handle number 0, the one that one_open returns; it names no archive.
  install_source("two", "func two_write 0\n" + write(0, "from two") + close(0) + "LDINT 2\nRETURN 1\n");
  EXPECT_EQ(show(run("one_open")), "int:0");
  EXPECT_EQ(show(run("two_write")), "int:2");  // package "two" has no archives of its own
  // The package that opened the archive also closes it. That writes the file, including the entry
  // that "two" has filled.
  EXPECT_EQ(show(run("one_close")), "int:1");
  expect_sound(zip);
  EXPECT_EQ(entry(zip, "e.txt"), "from two");
}

}  // namespace
