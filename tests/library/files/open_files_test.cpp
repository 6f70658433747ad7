// The open-file table on real files: handles, line and whole reads, every access
// mode and its errors, and entries of ZIP archives.
#include "library/open_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <system_error>

#include "tests/library/files/temp_folder.h"

namespace {

using testing::HasSubstr;
using testing_files::error_of;
using testing_files::read_text;
using testing_files::TempFolder;
using testing_files::write_text;
using zyl::ArchiveList;
using zyl::OpenFileTable;
using zyl::ReadAmount;

// Members are destroyed in reverse order of declaration: the archive list goes first, then the
// table, and the folder last, so it is still on disk when they go. Each test gets a fixture of its
// own, which is why handles can be expected to begin at 0.
class OpenFilesTest : public testing::Test {
 protected:
  TempFolder folder;
  OpenFileTable table;
  ArchiveList archives;

  // The name is joined to the temporary folder, so the path never begins with an archive prefix
  // and the file is a plain one on disk, although the archive list is passed along.
  int32_t open(const std::string& name, const std::string& mode) {
    return table.open_file(folder / name, mode, &archives);
  }
};

TEST_F(OpenFilesTest, HandlesCountFromZeroAndClosedSlotsAreReused) {
  EXPECT_EQ(open("a.txt", "w"), 0);
  EXPECT_EQ(open("b.txt", "w"), 1);
  table.close_file(0);
  // The lowest free slot wins: with 0 closed and 1 in use, c.txt gets 0. After that 0 and 1 are
  // both taken, so d.txt extends the table to 2.
  EXPECT_EQ(open("c.txt", "w"), 0);
  EXPECT_EQ(open("d.txt", "w"), 2);
  table.close_file(1);
  table.close_file(1);  // closing a free slot does nothing
  EXPECT_EQ(open("e.txt", "w"), 1);
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.close_file(-1); }),
            "File reference outside range:  -1");
  // Three slots exist by now (0, 1 and 2), so 3 is the first number past the end, as -1 is the
  // first one before the start.
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.close_file(3); }),
            "File reference outside range:  3");
}

TEST_F(OpenFilesTest, FailedOpenTakesNoSlot) {
  EXPECT_THROW(open("missing.txt", "r"), std::system_error);
  EXPECT_THROW(open("x.txt", "x"), std::invalid_argument);
  EXPECT_EQ(open("a.txt", "w"), 0);
  // A size of 1 shows that neither failed open left an empty record behind; the handle 0 alone
  // could also have come from a reused one.
  EXPECT_EQ(table.size(), 1u);
}

struct LineCase {
  const char* content;
  std::vector<std::string> lines;  // then "{{EOF}}" on every further read
};

TEST_F(OpenFilesTest, LineReadsEndInEofMarker) {
  // A final newline ends the last line and does not start an empty one, so "a\nb" and "a\nb\n"
  // give the same two lines. Empty lines at the front are kept, and only "\n" ends a line, so the
  // "\r" of a DOS file stays in the text. An empty file gives the marker at the first read.
  const LineCase cases[] = {
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"", {}},
      {"\n\nx", {"", "", "x"}},
      {"dos\r\nline", {"dos\r", "line"}},
      {"zero\0byte", {"zero"}},
  };
  for (const LineCase& test : cases) {
    write_text(folder / "lines.txt", test.content);
    int32_t handle = open("lines.txt", "r");
    for (const std::string& line : test.lines) EXPECT_EQ(table.read_file(handle, ReadAmount::Line), line);
    EXPECT_EQ(table.read_file(handle, ReadAmount::Line), "{{EOF}}") << test.content;
    // The second read past the end shows that the marker repeats and the handle stays usable until
    // it is closed.
    EXPECT_EQ(table.read_file(handle, ReadAmount::Line), "{{EOF}}") << test.content;
    table.close_file(handle);
  }
}

TEST_F(OpenFilesTest, WholeReadTakesTheRestOfTheFile) {
  // The length is given because a plain literal would stop at the zero byte: 5 + 1 + 6 + 1 + 5 =
  // 18 bytes.
  write_text(folder / "whole.bin", std::string("first\nsecond\0third", 18));
  int32_t text = open("whole.bin", "r");
  EXPECT_EQ(table.read_file(text, ReadAmount::Line), "first");
  // The line read consumed "first" and its newline, so 18 - 6 = 12 bytes are left. The zero byte
  // among them must not cut the result short.
  EXPECT_EQ(table.read_file(text, ReadAmount::WholeFile), std::string("second\0third", 12));
  // At the end of the file a whole read gives an empty string, not the marker that a line read
  // gives.
  EXPECT_EQ(table.read_file(text, ReadAmount::WholeFile), "");
  // The first handle is still open and at its end; the second one has its own position and reads
  // all 18 bytes.
  int32_t binary = open("whole.bin", "rb");
  EXPECT_EQ(table.read_file(binary, ReadAmount::WholeFile).size(), 18u);
}

TEST_F(OpenFilesTest, WriteModesCreateTruncateAndAppendAndFlushAtOnce) {
  struct Case {
    const char* mode;
    const char* before;  // nullptr: no file yet
    const char* after;
  };
  const Case cases[] = {
      {"w", "old", "new"},   {"w", nullptr, "new"},    {"wb", "old", "new"},
      {"wa", "old", "oldnew"}, {"wa", nullptr, "new"}, {"ab", "old", "oldnew"},
  };
  for (const Case& test : cases) {
    std::string path = folder / "out.txt";
    // Each case starts without a file, since the one before left its output here. Removing a
    // missing file is no error, so the first pass needs no check.
    boost::filesystem::remove(path);
    if (test.before) write_text(path, test.before);
    int32_t handle = table.open_file(path, test.mode, &archives);
    // The text is written in two parts to show that "w" truncates at the open only: a truncation
    // at each write would leave just "w" in the file.
    table.write_file(handle, "ne");
    table.write_file(handle, "w");
    EXPECT_EQ(read_text(path), test.after) << test.mode;  // flushed before close
    table.close_file(handle);
  }
}

TEST_F(OpenFilesTest, WrongModeUseIsRefused) {
  // The file has to exist for the "r" and "rb" cases. The "w" case truncates it, which does not
  // matter here because the refusal depends on the mode and not on the content.
  write_text(folder / "f.txt", "x");
  const std::string path = folder / "f.txt";
  struct Case {
    const char* mode;
    bool write;  // write, else read
    ReadAmount amount;
    std::string message;
  };
  // A line read is refused for "rb" although that mode does allow reading. The amount in the two
  // writing cases is a filler that the loop does not use.
  const Case cases[] = {
      {"w", false, ReadAmount::WholeFile, "File is opened in Write mode, cannot read: " + path},
      {"wa", false, ReadAmount::Line, "File is opened in Write mode, cannot read: " + path},
      {"ab", false, ReadAmount::WholeFile, "File is opened in Write mode, cannot read: " + path},
      {"rb", false, ReadAmount::Line, "Cannot read a single line in binary mode (rb): " + path},
      {"r", true, ReadAmount::Line, "File is opened in (r) mode, cannot write: " + path},
      {"rb", true, ReadAmount::Line, "File is opened in (rb) mode, cannot write: " + path},
  };
  for (const Case& test : cases) {
    int32_t handle = table.open_file(path, test.mode, &archives);
    std::string message = error_of<std::invalid_argument>([&] {
      if (test.write)
        table.write_file(handle, "y");
      else
        table.read_file(handle, test.amount);
    });
    EXPECT_EQ(message, test.message) << test.mode;
    // The refused call leaves the handle open, so it still has to be closed; this also frees slot
    // 0 for the next case.
    table.close_file(handle);
  }
}

TEST_F(OpenFilesTest, BadHandlesAndModesAreReported) {
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.read_file(0, ReadAmount::Line); }),
            "File reference outside range (read): 0");
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.write_file(-2, "x"); }),
            "File reference outside range (write): -2");
  // One open and close leaves slot 0 in the table but free. The same handle 0 that was outside the
  // range above is now inside it, and is reported as not open instead.
  table.close_file(open("a.txt", "w"));
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.read_file(0, ReadAmount::WholeFile); }),
            "File reference is not open (read): 0");
  EXPECT_EQ(error_of<std::invalid_argument>([&] { table.write_file(0, "x"); }),
            "File reference is not open (write): 0");

  // A bad mode is reported twice: a line on standard error with the mode alone, and an exception
  // with the mode and the path. The capture has to begin before the call and end before the text
  // can be compared.
  testing::internal::CaptureStderr();
  std::string message = error_of<std::invalid_argument>([&] { open("a.txt", "x"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported access mode: x\n");
  EXPECT_EQ(message, "Invalid access mode: x/" + (folder / "a.txt"));

  // The part after the path is the system's own text for the error code, which std::system_error
  // appends to the message.
  EXPECT_EQ(error_of<std::system_error>([&] { open("missing.txt", "r"); }),
            "failed to open(r) for file: " + (folder / "missing.txt") +
                ": No such file or directory");
}

TEST_F(OpenFilesTest, TildeOpensUnderHome) {
  // HOME is restored when this object goes at the end of the test, so later tests see the old
  // value.
  testing_files::ScopedEnv home("HOME", folder.path());
  // A null archive list is accepted for a path that does not address an archive.
  int32_t handle = table.open_file("~/home.txt", "w", nullptr);
  table.write_file(handle, "at home");
  // The slot holds the expanded path, not the "~" form it was opened with.
  EXPECT_EQ(table.slot(handle)->path, folder / "home.txt");
  table.close_file(handle);
  EXPECT_EQ(read_text(folder / "home.txt"), "at home");
}

TEST_F(OpenFilesTest, ReadsXmlDocuments) {
  write_text(folder / "a.xml", "<root><item> kept </item></root>");
  // The returned document is owned here and must outlive the pointers taken from it, such as the
  // text below. The spaces around "kept" have to survive the parsing.
  std::unique_ptr<tinyxml2::XMLDocument> document = table.read_xml_file(open("a.xml", "r"));
  EXPECT_STREQ(document->RootElement()->FirstChildElement("item")->GetText(), " kept ");
  write_text(folder / "bad.xml", "<root><item></root>");
  EXPECT_THAT(error_of<std::runtime_error>([&] { table.read_xml_file(open("bad.xml", "r")); }),
              testing::StartsWith("Failed to parse XML content: "));
}

// ---------------------------------------------------------------------------
// Archive entries

class ArchiveEntryTest : public OpenFilesTest {
 protected:
  // The initialisers run in order of declaration: the folder of the base class exists first, then
  // this path, and the prefix that needs both comes last.
  std::string zip_path = folder / "data.zip";
  std::string prefix = zyl::open_zip(archives, zip_path);

  // The write only collects the bytes in the slot; closing the handle is what puts the entry into
  // the archive. A read before the close would not find the new text.
  void write_entry(const std::string& name, const std::string& mode, const std::string& text) {
    int32_t handle = table.open_file(prefix + name, mode, &archives);
    table.write_file(handle, text);
    table.close_file(handle);
  }
  std::string read_entry(const std::string& name, ReadAmount amount = ReadAmount::WholeFile) {
    int32_t handle = table.open_file(prefix + name, "r", &archives);
    std::string text = table.read_file(handle, amount);
    table.close_file(handle);
    return text;
  }
};

TEST_F(ArchiveEntryTest, EntriesAreWrittenAppendedAndReplaced) {
  ASSERT_EQ(prefix, "ZIP<0>:");
  write_entry("docs/a.txt", "w", "abc");
  EXPECT_EQ(read_entry("docs/a.txt"), "abc");
  write_entry("docs/a.txt", "wa", "def");
  EXPECT_EQ(read_entry("docs/a.txt"), "abcdef");
  write_entry("docs/a.txt", "ab", "!");
  EXPECT_EQ(read_entry("docs/a.txt"), "abcdef!");
  // The new text is shorter than the old "abcdef!", so a result of "def" shows that "w" replaces
  // the entry whole and leaves no tail of the old one.
  write_entry("docs/a.txt", "w", "def");
  EXPECT_EQ(read_entry("docs/a.txt"), "def");
  // Appending to a name that is not in the archive creates the entry.
  write_entry("new.txt", "wa", "fresh");
  EXPECT_EQ(read_entry("new.txt"), "fresh");
  // The archive has to be closed before the external tool runs, because the file is written on
  // disk only then.
  zyl::close_zip(archives, prefix);
  auto listing = testing_files::shell("unzip -p " + testing_files::quoted(zip_path) + " docs/a.txt");
  EXPECT_EQ(listing.output, "def");
}

TEST_F(ArchiveEntryTest, EntriesAreReadByLine) {
  write_entry("lines.txt", "w", "a\nb");
  int32_t handle = table.open_file(prefix + "lines.txt", "r", &archives);
  EXPECT_EQ(table.read_file(handle, ReadAmount::Line), "a");
  // The whole read goes on where the line read stopped, as for plain files, so it returns "b" and
  // not the full entry.
  EXPECT_EQ(table.read_file(handle, ReadAmount::WholeFile), "b");
  EXPECT_EQ(table.read_file(handle, ReadAmount::Line), "{{EOF}}");
  EXPECT_EQ(table.read_file(handle, ReadAmount::Line), "{{EOF}}");
  table.close_file(handle);
  int32_t binary = table.open_file(prefix + "lines.txt", "rb", &archives);
  EXPECT_EQ(table.read_file(binary, ReadAmount::WholeFile), "a\nb");
}

TEST_F(ArchiveEntryTest, ArchiveErrors) {
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file("ZIP<7>:a.txt", "r", &archives); }),
            "Invalid ZIP index: 7");
  // Without a list no number can be valid, so even 0 gets the message for an unknown index.
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file("ZIP<0>:a.txt", "r", nullptr); }),
            "Invalid ZIP index: 0");
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file(prefix + "none.txt", "r", &archives); }),
            "File does not exists in ZIP archive: none.txt");

  // An entry opened for writing and closed without a write keeps its slot.
  int32_t handle = table.open_file(prefix + "empty.txt", "w", &archives);
  // Closing is where the entry is stored, so that is where the missing bytes show up as an error.
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.close_file(handle); }),
            "Error allocating source for adding to zip archive");
  ASSERT_NE(table.slot(handle), nullptr);
  // The same handle still takes a write after the failed close, and the second close then stores
  // the entry and frees the slot.
  table.write_file(handle, "now");
  table.close_file(handle);
  EXPECT_EQ(table.slot(handle), nullptr);
  EXPECT_EQ(read_entry("empty.txt"), "now");

  zyl::close_zip(archives, prefix);
  // The record of number 0 still exists but is closed, so the message differs from the one for a
  // number that was never given out.
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file(prefix + "now.txt", "r", &archives); }),
            "ZIP archive not opened: 0");
}

TEST_F(ArchiveEntryTest, SlotKeepsTheArchiveItWasOpenedOn) {
  int32_t handle = table.open_file(prefix + "mine.txt", "w", &archives);
  table.write_file(handle, "for the first package");

  // Another package runs later with an archive of its own under the same number.
  ArchiveList other_package;
  std::string other_zip = folder / "other.zip";
  // Both lists now have an archive under number 0, so the prefix alone cannot tell which one the
  // open handle belongs to.
  ASSERT_EQ(zyl::open_zip(other_package, other_zip), "ZIP<0>:");
  // The entry has to go to the archive found at the open. Looking the number up again in another
  // list would store it in other.zip; that archive gets nothing, so its file is never made.
  table.close_file(handle);
  zyl::close_zip(other_package, "ZIP<0>:");
  EXPECT_FALSE(testing_files::exists(other_zip));
  EXPECT_EQ(read_entry("mine.txt"), "for the first package");
}

TEST_F(ArchiveEntryTest, SlotOfAClosedArchiveIsNotTouched) {
  int32_t handle = table.open_file(prefix + "late.txt", "w", &archives);
  table.write_file(handle, "too late");
  zyl::close_zip(archives, prefix);
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.write_file(handle, "x"); }),
            "Invalid archive reference");
  // This close fails and still frees the slot, unlike the close of an entry without a write: there
  // a later write can help, while here the archive is gone.
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.close_file(handle); }),
            "ZIP archive not opened: 0");
  EXPECT_EQ(table.slot(handle), nullptr);  // its bytes can never be stored
}

TEST_F(ArchiveEntryTest, ClearingTheTableDropsUnstoredEntries) {
  int32_t handle = table.open_file(prefix + "dropped.txt", "w", &archives);
  table.write_file(handle, "never stored");
  // Clearing stores nothing and reports nothing, so the archive never learns of the entry and the
  // read below fails at its open.
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_THROW(read_entry("dropped.txt"), std::runtime_error);
}

}  // namespace
