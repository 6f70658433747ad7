// ZIP archives: prefixes and their reuse, addresses, extraction (also of hostile
// entry names), adding files and folder trees, and exchange with the zip tools.
#include "library/zip_archives.h"

#include "library/file_operations.h"
#include "library/open_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "tests/library/files/temp_folder.h"

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_files::error_of;
using testing_files::exists;
using testing_files::quoted;
using testing_files::read_text;
using testing_files::shell;
using testing_files::TempFolder;
using testing_files::write_text;
using zyl::ArchiveList;
using zyl::ZipArchive;

// Writes an archive with the given entries straight through libzip, so that names
// the library itself would never write (hostile ones) can be tested.
void make_raw_zip(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
  // An ASSERT in this helper ends only the helper and not the calling test, and it requires the
  // void return type.
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    // A name that ends in "/" becomes a folder entry and its bytes are ignored. Names must not be
    // empty, since back() needs a character.
    if (name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip does not copy the buffer and, with the last argument 0, does not free it either. It
    // reads the bytes in zip_close, so the entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // The archive takes over the source when the call succeeds. Without the overwrite flag a name
    // that is already in the archive makes the call fail, so two entries of one name cannot be
    // made this way.
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// The root must come without a trailing "/": its length plus one character is cut from each path,
// so "<root>/sub/b.txt" becomes "sub/b.txt". Folders get a "/" at the end, and the list is sorted
// because a directory is read in no fixed order.
std::vector<std::string> files_below(const std::string& root) {
  std::vector<std::string> found;
  for (auto& item : boost::filesystem::recursive_directory_iterator(root)) {
    std::string relative = item.path().string().substr(root.size() + 1);
    found.push_back(boost::filesystem::is_directory(item.path()) ? relative + "/" : relative);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The archive list is declared after the folder and so destroyed before it: archives still open at
// the end of a test are written while their folder exists.
class ZipArchivesTest : public testing::Test {
 protected:
  TempFolder folder;
  ArchiveList archives;
};

TEST_F(ZipArchivesTest, PrefixesCountFromZeroAndClosedRecordsAreReused) {
  EXPECT_EQ(zyl::open_zip(archives, folder / "a.zip"), "ZIP<0>:");
  EXPECT_EQ(zyl::open_zip(archives, folder / "b.zip"), "ZIP<1>:");
  zyl::close_zip(archives, "ZIP<0>:");
  // Record 0 is free again and is taken before the list grows, so the size stays at 2.
  EXPECT_EQ(zyl::open_zip(archives, folder / "c.zip"), "ZIP<0>:");
  EXPECT_EQ(archives.size(), 2u);

  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::close_zip(archives, "ZIP<5>:"); }),
            "close_ZIP - prefix not found: ZIP<5>:");
  zyl::close_zip(archives, "ZIP<1>:");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::close_zip(archives, "ZIP<1>:"); }),
            "close_ZIP - archive already closed: ZIP<1>:");
  // A closed record and a number past the end of the list both give a null pointer instead of an
  // exception.
  EXPECT_EQ(zyl::open_archive(&archives, 1), nullptr);
  EXPECT_EQ(zyl::find_archive(&archives, 2), nullptr);
}

TEST_F(ZipArchivesTest, MissingArchiveIsCreatedOnlyWhenSomethingWasAdded) {
  // Opening a path where no file exists succeeds, and closing it with nothing added leaves no file
  // behind.
  zyl::open_zip(archives, folder / "empty.zip");
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_FALSE(exists(folder / "empty.zip"));

  zyl::open_zip(archives, folder / "full.zip");
  zyl::open_archive(&archives, 0)->add_entry("a.txt", "abc", "no source");
  EXPECT_FALSE(exists(folder / "full.zip"));  // written at close
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "full.zip") + " a.txt").output, "abc");
}

TEST_F(ZipArchivesTest, OpenFailuresLeaveTheRecordClosedForReuse) {
  write_text(folder / "not.zip", "this is not an archive");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::open_zip(archives, folder / "not.zip"); }),
            "Failed to open zip file: Not a zip archive\n");
  // The failed open did add its record. The next open takes that one over, so the prefix is again
  // number 0 and not 1.
  EXPECT_EQ(archives.size(), 1u);
  EXPECT_EQ(zyl::open_zip(archives, folder / "good.zip"), "ZIP<0>:");
}

TEST_F(ZipArchivesTest, ArchivesStillOpenAreWrittenWhenTheLastRecordGoes) {
  auto package_archives = std::make_unique<ArchiveList>();
  zyl::open_zip(*package_archives, folder / "kept.zip");
  zyl::open_archive(package_archives.get(), 0)->add_entry("kept.txt", "kept", "no source");
  // Copying the list copies the records but not the archive, which now has two owners. Destroying
  // the first list must therefore not write it; the file appears when the second list goes.
  auto copied_record = std::make_unique<ArchiveList>(*package_archives);  // shares the archive
  package_archives.reset();
  EXPECT_FALSE(exists(folder / "kept.zip"));
  ASSERT_NE(zyl::open_archive(copied_record.get(), 0), nullptr);
  copied_record.reset();
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "kept.zip") + " kept.txt").output, "kept");
}

TEST(ArchiveAddresses, AreRecognisedOnlyInTheirWholeForm) {
  struct Case {
    const char* path;
    int number;
    const char* rest;
  };
  // A number of -1 means that the path is not an archive address. The prefix has to stand at the
  // very start, in capitals, with digits and the colon. What follows may be empty or hold a
  // newline.
  const Case cases[] = {
      {"ZIP<0>:docs/a.txt", 0, "docs/a.txt"}, {"ZIP<12>:", 12, ""},
      {"ZIP<3>:a\nb", 3, "a\nb"},            {"ZIP<>:a", -1, "-"},
      {"zip<0>:a", -1, "-"},                 {"ZIP<0>a", -1, "-"},
      {"xZIP<0>:a", -1, "-"},                {"/tmp/ZIP<0>:a", -1, "-"},
      {"ZIP<-1>:a", -1, "-"},                {"", -1, "-"},
  };
  for (const Case& test : cases) {
    // The preset "-" shows whether the call wrote to its output: it stays for a path that is no
    // address, while "ZIP<12>:" replaces it with an empty string.
    std::string rest = "-";
    EXPECT_EQ(zyl::isPathInZIP(test.path, rest), test.number) << test.path;
    EXPECT_EQ(rest, test.rest) << test.path;
  }
  std::string rest;
  // The form is right but the number does not fit an int, so the call throws instead of answering
  // -1 for an ordinary path.
  EXPECT_THROW(zyl::isPathInZIP("ZIP<99999999999>:a", rest), std::out_of_range);
}

TEST(ExpandPath, ReplacesOnlyALeadingTilde) {
  testing_files::ScopedEnv home("HOME", "/home/tester");
  // The tilde is replaced as text, without a look-up of users: "~bob/x" becomes "/home/tester"
  // followed by "bob/x". A tilde further along is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"~", "/home/tester"},   {"~/a.txt", "/home/tester/a.txt"}, {"a~b", "a~b"},
      {"", ""},                {"~bob/x", "/home/testerbob/x"},   {"/abs/~", "/abs/~"},
  };
  for (const auto& [path, expanded] : cases) EXPECT_EQ(zyl::expandPath(path), expanded) << path;
}

// ---------------------------------------------------------------------------
// Extraction

class ExtractTest : public ZipArchivesTest {
 protected:
  // The result is always taken from record 0, so the list must be empty or have that record closed
  // before the call. The file in.zip is overwritten each time.
  std::shared_ptr<ZipArchive> open_raw(const std::vector<std::pair<std::string, std::string>>& entries) {
    make_raw_zip(folder / "in.zip", entries);
    zyl::open_zip(archives, folder / "in.zip");
    return zyl::open_archive(&archives, 0);
  }
};

TEST_F(ExtractTest, SingleEntriesGoIntoAFolderOrToAFileName) {
  auto archive = open_raw({{"docs/a.txt", "A"}, {"docs/sub/b.txt", "B"}});
  boost::filesystem::create_directories(folder / "out");
  // The target is an existing folder, so the entry keeps the last part of its name, a.txt. The
  // next call names something that is no folder, which is then taken as the file to write.
  EXPECT_EQ(zyl::extractFromZipArchive(*archive, "docs/a.txt", folder / "out"), "OK");
  EXPECT_EQ(read_text(folder / "out/a.txt"), "A");
  EXPECT_EQ(zyl::extractFromZipArchive(*archive, "docs/a.txt", folder / "out/b.txt"), "OK");
  EXPECT_EQ(read_text(folder / "out/b.txt"), "A");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::extractFromZipArchive(*archive, "docs/none", folder / "out"); }),
            "Source zip file not found: docs/none");
  // Extracting a single entry does not create the parent folders of its target; compare the folder
  // extraction in the next test, whose target does not exist beforehand.
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::extractFromZipArchive(*archive, "docs/a.txt", folder / "no/such/x"); }),
            "Failed to open destination file: " + (folder / "no/such/x"));
}

TEST_F(ExtractTest, FoldersAndWholeArchivesKeepTheirTree) {
  auto archive = open_raw({{"docs/", ""}, {"docs/a.txt", "A"}, {"docs/sub/", ""},
                           {"docs/sub/b.txt", "B"}, {"docs/empty/", ""}, {"top.txt", "T"}});
  // The contents of the folder are placed in the target without the leading "docs/", and top.txt
  // is not part of the selection. An empty source selects the whole archive and keeps the names as
  // they are.
  EXPECT_EQ(zyl::extractFromZipArchive(*archive, "docs/", folder / "out"), "OK");
  EXPECT_THAT(files_below(folder / "out"), ElementsAre("a.txt", "empty/", "sub/", "sub/b.txt"));
  EXPECT_EQ(read_text(folder / "out/sub/b.txt"), "B");

  EXPECT_EQ(zyl::extractFromZipArchive(*archive, "", folder / "all/"), "OK");
  EXPECT_THAT(files_below(folder / "all"),
              ElementsAre("docs/", "docs/a.txt", "docs/empty/", "docs/sub/", "docs/sub/b.txt", "top.txt"));
}

TEST_F(ExtractTest, EntriesThatEscapeTheTargetAreRefusedBeforeAnythingIsWritten) {
  boost::filesystem::create_directories(folder / "elsewhere");
  boost::filesystem::create_directories(folder / "out");
  // The link lies inside the target but leads out of it. An entry below it looks harmless by name,
  // so the check has to follow links on disk.
  boost::filesystem::create_symlink(folder / "elsewhere", folder / "out/link");
  // A sibling whose name begins with the target's own name is outside it all the same.
  boost::filesystem::create_directories(folder / "out-evil");
  // The link text is resolved from inside "out", so it leads to the folder "out-evil" beside it. A
  // comparison of bare path prefixes would accept this one, because "out-evil" begins with "out".
  boost::filesystem::create_symlink("../out-evil", folder / "out/sibling");
  struct Case {
    const char* name;
    const char* source;  // what is extracted
  };
  // The source matters: with "docs/" taken off, "docs/../../evil.txt" leaves "../../evil.txt" to
  // be placed in the target. For "docs/.." the entry itself is the source, and its last part ".."
  // would be the file name.
  const Case cases[] = {
      {"../evil.txt", ""},         {"docs/../../evil.txt", "docs/"}, {"/abs/evil.txt", ""},
      {"link/evil.txt", ""},       {"docs/..", "docs/.."},          {"sibling/evil.txt", ""},
  };
  for (const Case& test : cases) {
    // This has to come before open_raw, which rewrites in.zip and expects record 0 to be free.
    zyl::close_all_archives(archives);
    auto archive = open_raw({{"a-first.txt", "fine"}, {test.name, "evil"}});
    EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::extractFromZipArchive(*archive, test.source, folder / "out"); }),
              std::string("Unsafe entry name in archive: ") + test.name);
    // For the cases that extract the whole archive, the valid entry comes first. Its absence shows
    // that all names were checked before the first write, not one by one along the way.
    EXPECT_FALSE(exists(folder / "out/a-first.txt")) << test.name;
    EXPECT_FALSE(exists(folder / "evil.txt")) << test.name;
    EXPECT_TRUE(boost::filesystem::is_empty(folder / "elsewhere")) << test.name;
    EXPECT_TRUE(boost::filesystem::is_empty(folder / "out-evil")) << test.name;
  }
}

TEST_F(ExtractTest, LinksPointingOutOfTheTargetAreRefused) {
  boost::filesystem::create_directories(folder / "made");
  // The option -y makes zip store the links themselves, with the link text as the content, instead
  // of the files they lead to. "up" leads out of the folder and "ok" to a file beside it.
  ASSERT_EQ(shell("cd " + quoted(folder / "made") + " && ln -s ../../etc/passwd up && ln -s a.txt ok"
                  " && echo A > a.txt && zip -qy ../links.zip up ok a.txt").exit_code, 0);
  zyl::open_zip(archives, folder / "links.zip");
  auto archive = zyl::open_archive(&archives, 0);
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::extractFromZipArchive(*archive, "", folder / "out"); }),
            "Unsafe entry name in archive: up");
  // Taken alone, "ok" gives a plain file with the five bytes "a.txt", the text of the link, and
  // not the "A" of the file it names.
  EXPECT_EQ(zyl::extractFromZipArchive(*archive, "ok", folder / "ok.txt"), "OK");
  EXPECT_EQ(read_text(folder / "ok.txt"), "a.txt");  // a link is written as a plain file
}

// ---------------------------------------------------------------------------
// Adding

TEST_F(ZipArchivesTest, AddingFilesAndFolderTrees) {
  write_text(folder / "in/x.txt", "X");
  write_text(folder / "in/sub/y.txt", "Y");
  write_text(folder / "in/sub/empty.txt", "");
  write_text(folder / "single.txt", "S");
  write_text(folder / "nothing.txt", "");
  zyl::open_zip(archives, folder / "out.zip");
  // The reference stays valid after the temporary pointer is gone because the record in the list
  // also holds the archive. It must not be used once that record is closed.
  ZipArchive& archive = *zyl::open_archive(&archives, 0);

  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "in", "pack/", false), "OK");
  // A folder goes below a destination without a trailing "/" as on disk.
  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "in", "joined", false), "OK");
  // For a single file the destination decides the name: an empty one keeps the file's own name,
  // one ending in "/" puts that name below it, and any other is the new name itself.
  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "single.txt", "", false), "OK");
  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "single.txt", "dir/", false), "OK");
  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "single.txt", "renamed.txt", false), "OK");
  // An empty file is not added, which is reported as a result and not as an error. Inside a folder
  // tree an empty file is passed over and the call still answers "OK".
  EXPECT_EQ(zyl::AddFilesToArchive(archive, folder / "nothing.txt", "n.txt", false), "Empty file");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::AddFilesToArchive(archive, "", "x", false); }),
            "copy_file - source path not specified");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::AddFilesToArchive(archive, folder / "missing.txt", "x", false); }),
            "Failed to open source file: " + (folder / "missing.txt"));

  // Seven names are left: both empty files are missing, and no entries were made for the folders
  // themselves.
  EXPECT_THAT(archive.entry_names(),
              UnorderedElementsAre("pack/x.txt", "pack/sub/y.txt", "joined/x.txt", "joined/sub/y.txt",
                                   "single.txt", "dir/single.txt", "renamed.txt"));
  // The entry can be read back although the archive has not been written yet.
  EXPECT_EQ(archive.read_entry(archive.locate("pack/sub/y.txt")), "Y");
}

TEST_F(ZipArchivesTest, MovedFilesAreRemovedOnlyAfterTheArchiveWasWritten) {
  write_text(folder / "in/x.txt", "X");
  write_text(folder / "in/sub/y.txt", "Y");
  zyl::open_zip(archives, folder / "out.zip");
  // The last argument asks for the sources to be removed, but the call only notes them down:
  // deleting them now would lose the data if the archive could not be written later.
  EXPECT_EQ(zyl::AddFilesToArchive(*zyl::open_archive(&archives, 0), folder / "in", "", true), "OK");
  EXPECT_TRUE(exists(folder / "in/x.txt"));
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_FALSE(exists(folder / "in/x.txt"));
  EXPECT_FALSE(exists(folder / "in/sub/y.txt"));
  EXPECT_TRUE(exists(folder / "in/sub"));  // folders stay
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "out.zip") + " sub/y.txt").output, "Y");
}

TEST_F(ZipArchivesTest, MovedFilesStayWhenTheArchiveCannotBeWritten) {
  write_text(folder / "x.txt", "X");
  boost::filesystem::create_directories(folder / "ro");
  zyl::open_zip(archives, folder / "ro/out.zip");
  EXPECT_EQ(zyl::AddFilesToArchive(*zyl::open_archive(&archives, 0), folder / "x.txt", "", true), "OK");
  // libzip writes an archive to a temporary file beside its target and then renames it, so without
  // the folder the close has to fail.
  boost::filesystem::remove_all(folder / "ro");  // the archive's folder is gone
  EXPECT_THAT(error_of<std::runtime_error>([&] { zyl::close_zip(archives, "ZIP<0>:"); }),
              testing::StartsWith("Failed to close zip: "));
  // A failed close keeps the record and its pending changes. Once the folder is back, the same
  // prefix can be closed again, and only that successful close removes x.txt.
  EXPECT_NE(zyl::open_archive(&archives, 0), nullptr);  // still open, can be closed again
  EXPECT_TRUE(exists(folder / "x.txt"));
  boost::filesystem::create_directories(folder / "ro");
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_FALSE(exists(folder / "x.txt"));
}

// ---------------------------------------------------------------------------
// The zip tools

TEST_F(ZipArchivesTest, ArchivesWrittenHerePassUnzipTest) {
  write_text(folder / "tree/a.txt", std::string(100000, 'a'));
  // The length is given because the text begins with a zero byte and would otherwise be empty.
  write_text(folder / "tree/deep/b.bin", std::string("\0\1\2\3", 4));
  zyl::open_zip(archives, folder / "made.zip");
  ZipArchive& archive = *zyl::open_archive(&archives, 0);
  zyl::AddFilesToArchive(archive, folder / "tree", "tree/", false);
  // The name has letters outside ASCII, so it reads back correctly below only if it is stored and
  // marked as UTF-8.
  archive.add_entry("grüße.txt", "utf-8 name", "no source");
  zyl::close_zip(archives, "ZIP<0>:");

  // The option -t unpacks every entry and compares its checksum, so it covers the data as well as
  // the directory of the archive.
  auto check = shell("unzip -t " + quoted(folder / "made.zip"));
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_THAT(check.output, testing::HasSubstr("No errors detected"));
  auto names = shell("unzip -Z1 " + quoted(folder / "made.zip"));
  EXPECT_THAT(names.output, testing::HasSubstr("grüße.txt"));
}

// An entry deflated piece by piece reads back the same before and after the archive is
// written, replaces and is replaced by a plain entry, and passes unzip's test.
TEST_F(ZipArchivesTest, EntriesDeflatedWhileTheyAreProducedReadBackWhole) {
  std::string text;
  // The text comes to 3288890 bytes, which at 70000 bytes a piece makes 47 calls, the last one
  // shorter.
  for (int i = 0; i < 200000; ++i) text += "<c r=\"A" + std::to_string(i) + "\"/>\n";
  zyl::open_zip(archives, folder / "deflated.zip");
  ZipArchive& archive = *zyl::open_archive(&archives, 0);
  auto deflated = [&](std::string_view bytes, size_t piece) {
    zyl::DeflatedEntry entry;
    // substr() cuts the last piece to what is left: "plain" in pieces of 2 gives "pl", "ai" and
    // "n". The piece size must not be 0, or the loop would not advance.
    for (size_t at = 0; at < bytes.size(); at += piece) entry.append(bytes.substr(at, piece));
    // The size counts the bytes that went in, not the deflated ones.
    EXPECT_EQ(entry.size(), bytes.size());
    return entry;
  };
  archive.add_entry("big.xml", deflated(text, 70000), "no source");
  archive.add_entry("small.txt", deflated("plain", 2), "no source");
  // Adding under a name that exists replaces the entry: here a deflated one takes the place of a
  // deflated one, and below a deflated one that of a plain one.
  archive.add_entry("small.txt", deflated("replaced", 3), "no source");
  archive.add_entry("plain.txt", "plain first", "no source");
  archive.add_entry("plain.txt", deflated("deflated after", 100), "no source");
  EXPECT_EQ(archive.read_entry(archive.locate("big.xml")), text);
  // The limit applies to the unpacked size. "replaced" has 8 bytes and passes a limit of 100,
  // while big.xml is refused at 1000.
  EXPECT_EQ(archive.read_entry_limited(archive.locate("small.txt"), 100), "replaced");
  EXPECT_THAT(error_of<std::runtime_error>([&] { archive.read_entry_limited(archive.locate("big.xml"), 1000); }),
              testing::HasSubstr("is larger than 1000 bytes"));
  archive.extract_entry(archive.locate("plain.txt"), folder / "plain.txt");
  EXPECT_EQ(read_text(folder / "plain.txt"), "deflated after");
  zyl::close_zip(archives, "ZIP<0>:");

  auto check = shell("unzip -t " + quoted(folder / "deflated.zip"));
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "deflated.zip") + " big.xml").output, text);
  // All reads above were of entries still pending. Opening the written file again checks what was
  // really stored.
  zyl::open_zip(archives, folder / "deflated.zip");
  ZipArchive& reopened = *zyl::open_archive(&archives, 0);
  EXPECT_EQ(reopened.read_entry(reopened.locate("small.txt")), "replaced");
  EXPECT_EQ(reopened.read_entry(reopened.locate("plain.txt")), "deflated after");
}

TEST_F(ZipArchivesTest, ArchivesMadeByZipAreRead) {
  write_text(folder / "src/docs/a.txt", "alpha\n");
  write_text(folder / "src/docs/sub/b.txt", "beta\n");
  ASSERT_EQ(shell("cd " + quoted(folder / "src") + " && zip -qr ../tool.zip docs").exit_code, 0);
  zyl::open_zip(archives, folder / "tool.zip");
  ZipArchive& archive = *zyl::open_archive(&archives, 0);
  // Unlike AddFilesToArchive, the zip tool writes an entry for each folder, so reading has to cope
  // with both kinds of archive.
  EXPECT_THAT(archive.entry_names(),
              UnorderedElementsAre("docs/", "docs/a.txt", "docs/sub/", "docs/sub/b.txt"));
  EXPECT_EQ(archive.read_entry(archive.locate("docs/sub/b.txt")), "beta\n");
  EXPECT_EQ(zyl::extractFromZipArchive(archive, "docs/", folder / "out"), "OK");
  EXPECT_THAT(files_below(folder / "out"), ElementsAre("a.txt", "sub/", "sub/b.txt"));
}

// An entry libzip refuses to open (here an encrypted one) is refused by every way an
// entry is read, with each one's message, and nothing is left open.
TEST_F(ZipArchivesTest, EntriesThatDoNotOpenAreRefused) {
  write_text(folder / "src/secret.txt", "hidden\n");
  ASSERT_EQ(shell("cd " + quoted(folder / "src") + " && zip -q -P pw ../locked.zip secret.txt").exit_code, 0);
  zyl::open_zip(archives, folder / "locked.zip", zyl::ZipOpenMode::ReadOnly);
  zyl::open_zip(archives, folder / "copy.zip", zyl::ZipOpenMode::Replace);
  const ZipArchive& archive = *zyl::open_archive(&archives, 0);
  ZipArchive& copy = *zyl::open_archive(&archives, 1);
  // Encryption covers the content and not the names, so the entry is found and the failures below
  // come from opening it.
  const int64_t index = archive.locate("secret.txt");
  ASSERT_GE(index, 0);
  EXPECT_EQ(error_of<std::runtime_error>([&] { archive.read_entry(index); }), "No password provided");
  EXPECT_EQ(error_of<std::runtime_error>([&] { archive.read_entry_limited(index, 100); }),
            "No password provided");
  EXPECT_EQ(error_of<std::runtime_error>([&] { archive.read_entry_pieces(index, 100); }),
            "No password provided");
  EXPECT_EQ(error_of<std::runtime_error>([&] { archive.extract_entry(index, folder / "out.txt"); }),
            "Failed to open file in ZIP archive.");
  // The caller's text is put in front of the message from libzip, so a failed copy can say what it
  // was for. Extraction above has a fixed message of its own instead.
  EXPECT_EQ(error_of<std::runtime_error>([&] { copy.copy_entry(archive, index, "s.txt", "Copy: "); }),
            "Copy: No password provided");
  // The refused copy added nothing, so closing the target succeeds without making a file.
  zyl::close_zip(archives, "ZIP<1>:");
  EXPECT_FALSE(exists(folder / "copy.zip"));
}

// A copied entry keeps its stored bytes: libzip takes them from the source when the
// target is written. A source closed before that makes the target's close fail.
TEST_F(ZipArchivesTest, CopiedEntriesComeFromTheSourceWhenWritten) {
  std::string large;
  for (int i = 0; i < 200000; ++i) large += "line " + std::to_string(i % 97) + "\n";
  write_text(folder / "src/large.txt", large);
  write_text(folder / "src/small.txt", "s");
  // One entry is compressed at the highest level and one is stored as it is, so both kinds of
  // stored bytes are copied.
  ASSERT_EQ(shell("cd " + quoted(folder / "src") + " && zip -q -9 ../source.zip large.txt && "
                  "zip -q -0 ../source.zip small.txt").exit_code, 0);
  zyl::open_zip(archives, folder / "source.zip", zyl::ZipOpenMode::ReadOnly);
  zyl::open_zip(archives, folder / "target.zip", zyl::ZipOpenMode::Replace);
  const ZipArchive& source = *zyl::open_archive(&archives, 0);
  ZipArchive& target = *zyl::open_archive(&archives, 1);
  target.copy_entry(source, source.locate("large.txt"), "copied/large.txt");
  target.copy_entry(source, source.locate("small.txt"), "copied/small.txt");
  // The target is closed while the source is still open, which is the order a copy needs.
  zyl::close_zip(archives, "ZIP<1>:");

  auto check = shell("unzip -t " + quoted(folder / "target.zip"));
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // In the long listing of unzip, columns 4, 6 and 7 are the unpacked size, the packed size and
  // the method. Equal values show that the bytes were copied and not packed again with other
  // settings.
  const auto sizes = [&](const std::string& zip, const std::string& name) {
    return shell("unzip -Zl " + quoted(folder / zip) + " " + name + " | awk '{print $4, $6, $7}'").output;
  };
  EXPECT_EQ(sizes("target.zip", "copied/large.txt"), sizes("source.zip", "large.txt"));
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "target.zip") + " copied/large.txt").output, large);
  EXPECT_EQ(shell("unzip -p " + quoted(folder / "target.zip") + " copied/small.txt").output, "s");

  zyl::open_zip(archives, folder / "again.zip", zyl::ZipOpenMode::Replace);
  // Record 1 was freed when target.zip was closed, so again.zip takes it and keeps the same
  // prefix.
  zyl::open_archive(&archives, 1)->copy_entry(source, source.locate("large.txt"), "large.txt");
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_THAT(error_of<std::runtime_error>([&] { zyl::close_zip(archives, "ZIP<1>:"); }),
              testing::StartsWith("Failed to close zip: "));
  // The failed close left the archive open. It cannot succeed any more because its source is gone,
  // so it is dropped without being written.
  zyl::discard_zip(archives, "ZIP<1>:");
  EXPECT_FALSE(exists(folder / "again.zip"));
}

}  // namespace

namespace {

// A small change to an archive costs the same however many entries it holds: the names
// of all the entries are read once, for the index of folders, not at every call. The
// results show the folders each change leaves, so the index is checked against them.
TEST_F(ZipArchivesTest, SmallChangesDoNotReadEveryEntryName) {
  constexpr int kEntries = 3000;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kEntries; ++i) {
    std::string name = "d";
    // The files are spread over 30 folders with 100 in each; number 37, for example, is "d7/f37".
    name.append(std::to_string(i % 30)).append("/f").append(std::to_string(i));
    entries.push_back({name, "x"});
  }
  entries.push_back({"last/only", "x"});
  make_raw_zip(folder / "big.zip", entries);
  for (int i = 0; i < 10; ++i) write_text(folder / ("tree/t" + std::to_string(i)), "t");
  const std::string prefix = zyl::open_zip(archives, folder / "big.zip");
  // The reference lets the test read the archive's counter at the end; the record in the list
  // keeps the archive alive until then.
  const ZipArchive& archive = *archives[0].zip;
  zyl::OpenFileTable table;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "new/w" + std::to_string(i);
    const int32_t handle = table.open_file(prefix + name, "w", &archives);
    table.write_file(handle, "text");
    table.close_file(handle);
    EXPECT_EQ(zyl::file_move_or_copy(prefix + name, prefix + "copies/" + name, false, &archives), "OK");
    // The folder number is worked out as it was when the entries were made, so the name exists:
    // for i = 31 it is "d1/f31".
    EXPECT_EQ(zyl::delete_file(prefix + "d" + std::to_string(i % 30) + "/f" + std::to_string(i), &archives), "OK");
    if (i < 5) {  // more names than are looked up one by one
      EXPECT_EQ(zyl::file_move_or_copy(folder / "tree", prefix + "trees/" + std::to_string(i), false, &archives), "OK");
    }
  }
  EXPECT_EQ(zyl::delete_file(prefix + "last/only", &archives), "OK");
  EXPECT_GE(archive.locate("last/"), 0);  // the folder stays, with an entry of its own
  EXPECT_TRUE(archive.has_entry_starting_with("last/"));
  // The second argument is a name to leave out of the search. The folder's own entry is all that
  // is left below "last/", so nothing else is found.
  EXPECT_FALSE(archive.has_entry_starting_with("last/", "last/"));
  EXPECT_EQ(zyl::delete_file(prefix + "last/", &archives), "OK");
  // A name cannot be both a file and a folder. "new" is refused because entries lie below it, and
  // "new/w1/x" because "new/w1" is a file.
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file(prefix + "new", "w", &archives); }),
            "Cannot write new: a folder of that name is in the archive: new/");
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file(prefix + "new/w1/x", "w", &archives); }),
            "Cannot write new/w1/x: a file of that name is in the archive: new/w1");
  // The first file of the tree to be refused depends on the order in which the folder is read, so
  // the pattern accepts any digit.
  EXPECT_THAT(error_of<std::runtime_error>(
                  [&] { zyl::file_move_or_copy(folder / "tree", prefix + "trees/0/t1/", false, &archives); }),
              testing::MatchesRegex("Cannot write trees/0/t1/t[0-9]: a file of that name is in the archive: trees/0/t1"));
  // The archive began with 3001 entries, and one reading of their names is all that is allowed. A
  // second full reading in any of the calls above would bring the count to about 6000.
  EXPECT_LE(archive.names_scanned(), kEntries + 1u);
  EXPECT_TRUE(archive.has_entry_starting_with("copies/new/"));
  EXPECT_TRUE(archive.has_entry_starting_with("trees/4/"));
  EXPECT_TRUE(archive.has_entry_starting_with("new/", "new/w0"));
  EXPECT_FALSE(archive.has_entry_starting_with("last/"));
  // Names such as "new/w10" begin with "new/w1" but do not lie below it, so the "/" has to be part
  // of the comparison. The same goes for "d/" beside "d0/".
  EXPECT_FALSE(archive.has_entry_starting_with("new/w1/"));
  EXPECT_FALSE(archive.has_entry_starting_with("d/"));
}

// The index of folders answers as a comparison with every name would, also for names no
// entry is written under here (an empty part, a leading "/", two entries of one name),
// and after entries are replaced, deleted, added and the changes reverted.
TEST_F(ZipArchivesTest, FolderLookupsAnswerAsEveryNameWould) {
  make_raw_zip(folder / "odd.zip", {{"a/b", "1"}, {"a/c", "2"}, {"a/", ""}, {"x//y", "3"}, {"/abs/z", "4"},
                                    {"c/d/e/", ""}, {"c", "5"}, {"q/r", "6"}});
  std::string bytes = read_text(folder / "odd.zip");
  // libzip refuses to add a second entry of the same name, so "a/c" is renamed in the finished
  // file. The name stands both before the entry's data and in the directory at the end, hence the
  // loop; the equal length keeps all offsets right.
  for (size_t at; (at = bytes.find("a/c")) != std::string::npos;) bytes[at + 2] = 'b';  // two "a/b"
  write_text(folder / "odd.zip", bytes);
  zyl::open_zip(archives, folder / "odd.zip");
  ZipArchive& archive = *archives[0].zip;
  // Beside real folders the list has names without a final "/", the empty string, and two with a
  // zero byte inside, whose lengths are given so that the literal is not cut there.
  const std::vector<std::string> heads = {"a/", "a/b/", "x/", "x//", "/", "/abs/", "c/", "c/d/", "c/d/e/", "q/",
                                          "q/r/", "z/", "", "a", "a/b", "c/d", std::string("c\0/d/", 5),
                                          std::string("a/b\0", 4)};
  const std::vector<std::string> excepts = {"", "a/", "a/b", "c/d/e/", "q/r", "x//y", "/abs/z", "a/b/n",
                                            std::string("a/b\0", 4)};
  auto check = [&](const std::string& stage) {
    const std::vector<std::string> names = archive.entry_names();
    for (const std::string& head : heads)
      for (const std::string& except : excepts) {
        bool expected = false;
        // This plain comparison with every name is the reference. strncmp stops at a zero byte, so
        // the head "a/b\0" matches just the name "a/b". The excluded name is compared at its full
        // length, so "a/b\0" excludes nothing.
        for (const std::string& name : names)
          expected = expected || (std::strncmp(name.c_str(), head.c_str(), head.size()) == 0 && except != name);
        EXPECT_EQ(archive.has_entry_starting_with(head, except), expected)
            << stage << ": " << quoted(head) << " except " << quoted(except);
      }
    for (const std::string name : {"a/b/x", "c/x", "c/d/x", "q/r/s/t", "x//y/z", "a/b", "/abs/z/y"}) {
      size_t expected = std::string::npos;
      // The expected value is the position of the first "/" whose left part is itself an entry. In
      // the archive as opened, "x//y/z" has slashes at 1, 2 and 4; "x" and "x/" are no entries but
      // "x//y" is, so the answer is 4. Without such a part it is npos.
      for (size_t i = name.find('/'); i != std::string::npos && expected == std::string::npos; i = name.find('/', i + 1))
        if (archive.locate(name.substr(0, i)) >= 0) expected = i;
      EXPECT_EQ(archive.first_folder_named_as_entry(name), expected) << stage << ": " << name;
    }
  };
  check("opened");
  // The other entry of that name stays, so the index has to count entries and not just note that a
  // name is present.
  archive.delete_entry(archive.locate("a/b"));  // one of the two
  check("one a/b deleted");
  // This puts an entry below "a/b" while a file of that name is still there, so the name counts as
  // an entry and as a folder at once.
  archive.add_entry("a/b/n", "7", "refused");
  archive.add_entry("q/r", "8", "refused");  // replaced
  archive.add_folder_entry("c/d");
  archive.add_link_entry("c/d/e/l", "../x");
  check("added");
  // Each entry is located just before its own deletion. The folder added as "c/d" is looked up as
  // "c/d/", the form under which it was stored.
  for (const std::string name : {"c/d/e/", "c/d/", "c/d/e/l", "x//y", "a/"}) archive.delete_entry(archive.locate(name));
  check("deleted");
  // The index has to follow the revert as well, since entries it had dropped are back and the
  // added ones are gone. The deletion after it shows that the index still takes changes.
  archive.revert_changes();
  check("reverted");
  archive.delete_entry(archive.locate("q/r"));
  check("deleted after revert");
  // The changes are dropped here, so nothing is written to odd.zip when the fixture goes.
  archive.discard();
}

}  // namespace
