// File and folder operations on real files: move and copy on disk and across
// archives, listings, existence tests, sizes and times, protected folders.
#include "library/file_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "library/open_files.h"
#include "library/zip_archives.h"
#include "tests/library/files/temp_folder.h"

namespace {

using testing::ElementsAre;
using testing::StartsWith;
using testing::UnorderedElementsAre;
using testing_files::error_of;
using testing_files::exists;
using testing_files::read_text;
using testing_files::ScopedEnv;
using testing_files::TempFolder;
using testing_files::write_text;
using zyl::ArchiveList;
using ::FileInfoTypes;

std::vector<std::string> split_listing(const std::string& listing) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t cr; (cr = listing.find('\r', start)) != std::string::npos; start = cr + 1)
    names.push_back(listing.substr(start, cr - start));
  EXPECT_EQ(start, listing.size()) << "every name ends in CR";
  return names;
}

class FileOperationsTest : public testing::Test {
 protected:
  TempFolder folder;
  ArchiveList archives;

  std::string move(const std::string& from, const std::string& to) {
    return zyl::file_move_or_copy(from, to, true, &archives);
  }
  std::string copy(const std::string& from, const std::string& to) {
    return zyl::file_move_or_copy(from, to, false, &archives);
  }
  zyl::ZipArchive& zip(int number) { return *zyl::open_archive(&archives, number); }
};

// ---------------------------------------------------------------------------
// Move and copy

TEST_F(FileOperationsTest, MoveAndCopyOnDisk) {
  write_text(folder / "a.txt", "A");
  EXPECT_EQ(copy(folder / "a.txt", folder / "b.txt"), "OK");
  EXPECT_EQ(read_text(folder / "b.txt"), "A");
  EXPECT_THAT(copy(folder / "a.txt", folder / "b.txt"), StartsWith("Error: "));  // never overwrites
  EXPECT_EQ(move(folder / "b.txt", folder / "c.txt"), "OK");
  EXPECT_FALSE(exists(folder / "b.txt"));
  EXPECT_EQ(read_text(folder / "c.txt"), "A");

  write_text(folder / "tree/x.txt", "X");
  write_text(folder / "tree/sub/y.txt", "Y");
  EXPECT_EQ(copy(folder / "tree", folder / "copy"), "OK");
  EXPECT_EQ(read_text(folder / "copy/sub/y.txt"), "Y");
  EXPECT_EQ(move(folder / "copy", folder / "moved"), "OK");
  EXPECT_EQ(read_text(folder / "moved/x.txt"), "X");

  // A missing source is reported, for a copy as for a move.
  EXPECT_THAT(copy(folder / "missing.txt", folder / "d.txt"), StartsWith("Error: "));
  EXPECT_THAT(move(folder / "missing.txt", folder / "d.txt"), StartsWith("Error: "));
  EXPECT_FALSE(exists(folder / "d.txt"));

  ScopedEnv home("HOME", folder.path());
  EXPECT_EQ(copy("~/a.txt", "~/home-copy.txt"), "OK");
  EXPECT_EQ(read_text(folder / "home-copy.txt"), "A");
}

TEST_F(FileOperationsTest, MoveAcrossFileSystemsCopiesAndRemoves) {
  // /dev/shm is a file system of its own on Linux; skip where it is not.
  if (!boost::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  // The move goes there: a folder below /dev is never deleted, so it is not moved away.
  std::string shm = "/dev/shm/zyl-move-" + std::to_string(getpid());
  boost::filesystem::create_directories(shm);
  write_text(folder / "tree/a.txt", "A");
  std::string result = move(folder / "tree", shm + "/tree");
  const std::string moved = read_text(shm + "/tree/a.txt");
  boost::filesystem::remove_all(shm);
  EXPECT_EQ(result, "OK");
  EXPECT_EQ(moved, "A");
  EXPECT_FALSE(exists(folder / "tree"));
}

TEST_F(FileOperationsTest, DiskToArchiveAndBack) {
  write_text(folder / "in/x.txt", "X");
  write_text(folder / "in/sub/y.txt", "Y");
  write_text(folder / "one.txt", "1");
  boost::filesystem::create_directories(folder / "in/void");  // an empty folder goes along
  ASSERT_EQ(zyl::open_zip(archives, folder / "a.zip"), "ZIP<0>:");

  EXPECT_EQ(copy(folder / "one.txt", "ZIP<0>:docs/"), "OK");
  EXPECT_EQ(move(folder / "in", "ZIP<0>:pack/"), "OK");
  EXPECT_TRUE(exists(folder / "in/x.txt"));  // removed once the archive is written
  EXPECT_THAT(zip(0).entry_names(),
              UnorderedElementsAre("docs/one.txt", "pack/x.txt", "pack/sub/y.txt", "pack/void/"));

  EXPECT_EQ(copy("ZIP<0>:docs/one.txt", folder / "back.txt"), "OK");
  EXPECT_EQ(read_text(folder / "back.txt"), "1");
  EXPECT_EQ(copy("ZIP<0>:pack/", folder / "unpacked"), "OK");
  EXPECT_EQ(read_text(folder / "unpacked/sub/y.txt"), "Y");

  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_FALSE(exists(folder / "in/x.txt"));
  EXPECT_FALSE(exists(folder / "in/sub/y.txt"));
  EXPECT_TRUE(exists(folder / "one.txt"));
}

TEST_F(FileOperationsTest, MovingOutOfAnArchiveRemovesTheEntries) {
  zyl::open_zip(archives, folder / "a.zip");
  zip(0).add_entry("docs/a.txt", "A", "-");
  zip(0).add_entry("docs/sub/b.txt", "B", "-");
  zip(0).add_entry("keep.txt", "K", "-");
  EXPECT_EQ(move("ZIP<0>:docs/", folder / "out"), "OK");
  EXPECT_EQ(read_text(folder / "out/sub/b.txt"), "B");
  EXPECT_EQ(move("ZIP<0>:keep.txt", folder / "keep.txt"), "OK");
  EXPECT_TRUE(zip(0).entry_names().empty());
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_FALSE(exists(folder / "a.zip"));
}

TEST_F(FileOperationsTest, BetweenArchivesAndInsideOne) {
  zyl::open_zip(archives, folder / "a.zip");
  zyl::open_zip(archives, folder / "b.zip");
  zip(0).add_entry("docs/a.txt", "A", "-");
  zip(0).add_entry("docs/sub/b.txt", "B", "-");
  zip(0).add_folder_entry("docs/empty");  // an empty folder goes along, as on disk
  zip(0).add_folder_entry("alone");

  EXPECT_EQ(copy("ZIP<0>:docs/a.txt", "ZIP<1>:"), "OK");
  EXPECT_EQ(copy("ZIP<0>:docs/", "ZIP<1>:copied"), "OK");
  EXPECT_EQ(move("ZIP<0>:alone/", "ZIP<1>:moved/"), "OK");
  EXPECT_THAT(zip(1).entry_names(),
              UnorderedElementsAre("a.txt", "copied/a.txt", "copied/sub/b.txt", "copied/empty/", "moved/"));

  EXPECT_EQ(move("ZIP<0>:docs/", "ZIP<0>:docs/inner/"), "OK");  // onto itself
  EXPECT_THAT(zip(0).entry_names(),
              UnorderedElementsAre("docs/inner/a.txt", "docs/inner/sub/b.txt", "docs/inner/empty/"));
  EXPECT_EQ(move("ZIP<0>:docs/inner/a.txt", "ZIP<0>:docs/inner/a.txt"), "OK");
  EXPECT_EQ(zip(0).read_entry(zip(0).locate("docs/inner/a.txt")), "A");

  zyl::close_all_archives(archives);
  auto listing = testing_files::shell("unzip -Z1 " + testing_files::quoted(folder / "b.zip"));
  EXPECT_THAT(listing.output, testing::HasSubstr("copied/sub/b.txt"));
}

// A folder copied or moved into an archive, from the disk or from another archive, under
// a prefix that fits some of its names but not the longest, is refused before anything is
// written: the archive gets no entry, and a move removes nothing from where it came from.
TEST_F(FileOperationsTest, FolderTransfersIntoAnArchiveAreAllOrNothing) {
  // Many short names, so that a folder read in any order meets some before the longest.
  std::vector<std::string> names = {"sub/d.txt"};
  for (int n = 10; n < 30; ++n) names.push_back("s" + std::to_string(n) + ".txt");
  names.push_back(std::string(40, 'n'));
  zyl::open_zip(archives, folder / "from.zip");
  zyl::open_zip(archives, folder / "to.zip");
  for (const std::string& name : names) {
    write_text(folder / ("in/" + name), name);
    zip(0).add_entry("in/" + name, name, "-");  // in this order: the longest name comes last
  }
  // 65516 bytes: each name fits below it but the longest.
  const std::string prefix = std::string(zyl::kMaxEntryNameBytes - 20, 'p') + "/";
  const std::string refused = "Invalid entry name: " + std::string(60, 'p') +
                              "… is 65556 bytes long; a ZIP entry name holds at most 65535";
  for (const std::string& from : {folder / "in", std::string("ZIP<0>:in/")}) {
    EXPECT_EQ(error_of<std::runtime_error>([&] { copy(from, "ZIP<1>:" + prefix); }), refused) << from;
    EXPECT_EQ(error_of<std::runtime_error>([&] { move(from, "ZIP<1>:" + prefix); }), refused) << from;
  }
  EXPECT_TRUE(zip(1).entry_names().empty());
  EXPECT_EQ(zip(0).entry_names().size(), names.size());
  zyl::close_all_archives(archives);
  EXPECT_FALSE(exists(folder / "to.zip"));
  for (const std::string& name : names) EXPECT_EQ(read_text(folder / ("in/" + name)), name);
}

// Deleting the last entry below a folder, or moving it away (inside the archive or out to
// the disk), leaves the folder as on disk: it gets an entry of its own. In an archive made
// elsewhere, a folder whose name no new entry may have is not written; its last entry goes
// all the same, and the answer says so.
TEST_F(FileOperationsTest, RemovingTheLastEntryOfAFolderKeepsTheFolder) {
  const std::string made = folder / "made.zip";
  const auto fixture = testing_files::shell(
      "python3 -c \"import zipfile\nz = zipfile.ZipFile('" + made + "', 'w')\n"
      "for n in ['../evil/x.txt', 'a//b/c.txt', '/abs/y.txt', 'del/d.txt', 'in/i.txt', 'out/o.txt',"
      " 'tree/sub/s.txt', 'keep/k.txt']: z.writestr(n, n)\nz.close()\"");
  ASSERT_EQ(fixture.exit_code, 0) << fixture.output;
  zyl::open_zip(archives, made);
  const auto outcome = [](const std::function<std::string()>& body) {
    try {
      return body();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  };
  const std::vector<std::function<std::string()>> removals = {
      [&] { return zyl::delete_file("ZIP<0>:../evil/x.txt", &archives); },
      [&] { return move("ZIP<0>:a//b/c.txt", folder / "c.txt"); },
      [&] { return zyl::delete_file("ZIP<0>:/abs/y.txt", &archives); },
      [&] { return zyl::delete_file("ZIP<0>:del/d.txt", &archives); },
      [&] { return move("ZIP<0>:in/i.txt", "ZIP<0>:moved/i.txt"); },
      [&] { return move("ZIP<0>:out/o.txt", folder / "o.txt"); },
      [&] { return move("ZIP<0>:tree/sub/", folder / "sub"); },
  };
  for (size_t n = 0; n < removals.size(); ++n) EXPECT_EQ(outcome(removals[n]), "OK") << "removal " << n;
  EXPECT_EQ(read_text(folder / "c.txt"), "a//b/c.txt");
  EXPECT_EQ(read_text(folder / "sub/s.txt"), "tree/sub/s.txt");
  zyl::close_all_archives(archives);
  const auto listing = testing_files::shell(
      "python3 -c \"import zipfile\nprint(' '.join(sorted(zipfile.ZipFile('" + made + "').namelist())))\"");
  EXPECT_EQ(listing.output, "del/ in/ keep/k.txt moved/i.txt out/ tree/\n");
}

TEST_F(FileOperationsTest, ArchiveAddressesMustNameOpenArchives) {
  zyl::open_zip(archives, folder / "a.zip");
  zyl::open_zip(archives, folder / "b.zip");
  zyl::close_zip(archives, "ZIP<1>:");
  write_text(folder / "x.txt", "X");
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"ZIP<2>:a", folder / "x"}, "Invalid Source zip prefix"},
      {{"ZIP<1>:a", folder / "x"}, "Source Zip archive is not open"},
      {{folder / "x.txt", "ZIP<9>:a"}, "Invalid Destination zip prefix"},
      {{folder / "x.txt", "ZIP<1>:a"}, "Destination Zip archive is not open"},
  };
  for (const auto& [paths, message] : cases)
    EXPECT_EQ(error_of<std::runtime_error>([&] { copy(paths.first, paths.second); }), message);
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::file_move_or_copy("ZIP<0>:a", "/x", false, nullptr); }),
            "Invalid Source zip prefix");
}

// ---------------------------------------------------------------------------
// Listings and existence

TEST_F(FileOperationsTest, ListFilesByOption) {
  write_text(folder / "list/a.txt", "A");
  boost::filesystem::create_directories(folder / "list/sub");
  struct Case {
    int option;
    std::vector<std::string> names;
  };
  const Case cases[] = {{0, {"a.txt", "sub/"}}, {1, {"sub/"}}, {2, {"a.txt"}}, {7, {}}};
  for (const Case& test : cases) {
    std::vector<std::string> names = split_listing(zyl::list_files(folder / "list", test.option, &archives));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, test.names) << test.option;
  }
  EXPECT_EQ(zyl::list_files(folder / "missing", 0, &archives), "");
  EXPECT_EQ(zyl::list_files(folder / "list/a.txt", 0, &archives), "");
}

TEST_F(FileOperationsTest, ListFilesInsideArchives) {
  zyl::open_zip(archives, folder / "a.zip");
  zip(0).add_entry("docs/a.txt", "A", "-");
  zip(0).add_entry("docs/sub/b.txt", "B", "-");
  zip(0).add_entry("top.txt", "T", "-");
  EXPECT_EQ(zyl::list_files("ZIP<0>:docs/", 0, &archives), "docs/a.txt\rdocs/sub/b.txt\r");
  EXPECT_EQ(zyl::list_files("ZIP<0>:", 2, &archives), "docs/a.txt\rdocs/sub/b.txt\rtop.txt\r");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::list_files("ZIP<3>:", 0, &archives); }),
            "Invalid ZIP prefix - List_files");
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::list_files("ZIP<0>:", 0, &archives); }),
            "ZIP archive not opened: 0");
}

TEST_F(FileOperationsTest, ExistenceTests) {
  write_text(folder / "f.txt", "F");
  boost::filesystem::create_directories(folder / "d");
  boost::filesystem::create_symlink(folder / "f.txt", folder / "link");
  zyl::open_zip(archives, folder / "a.zip");
  zyl::open_zip(archives, folder / "closed.zip");
  zyl::close_zip(archives, "ZIP<1>:");
  zip(0).add_entry("docs/a.txt", "A", "-");
  struct Case {
    std::string path;
    bool file;
    bool directory;
  };
  const Case cases[] = {
      {folder / "f.txt", true, false},   {folder / "d", false, true},
      {folder / "link", true, false},    {folder / "none", false, false},
      {"ZIP<0>:docs/a.txt", true, false}, {"ZIP<0>:docs", false, true},
      {"ZIP<0>:docs/", false, true},     {"ZIP<0>:", false, true},
      {"ZIP<0>:doc", false, false},      {"ZIP<5>:docs/a.txt", false, false},
      {"ZIP<1>:", false, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(zyl::file_exists(test.path, &archives), test.file) << test.path;
    EXPECT_EQ(zyl::directory_exists(test.path, &archives), test.directory) << test.path;
  }
}

// ---------------------------------------------------------------------------
// Sizes and times

TEST_F(FileOperationsTest, SizesOfPathsAndHandles) {
  write_text(folder / "five.txt", "12345");
  EXPECT_EQ(zyl::file_size_of_path(folder / "five.txt"), 5);
  EXPECT_THROW(zyl::file_size_of_path(folder / "missing"), boost::filesystem::filesystem_error);
  EXPECT_THROW(zyl::file_size_of_path(folder.path()), boost::filesystem::filesystem_error);

  zyl::OpenFileTable table;
  int32_t handle = table.open_file(folder / "five.txt", "wa", &archives);
  table.write_file(handle, "678");
  EXPECT_EQ(zyl::file_size_of_handle(table, handle), 8);
  zyl::open_zip(archives, folder / "a.zip");
  int32_t entry = table.open_file("ZIP<0>:e.txt", "w", &archives);
  for (int64_t bad : {int64_t{-1}, int64_t{9}, int64_t{entry}})
    EXPECT_EQ(error_of<std::invalid_argument>([&] { zyl::file_size_of_handle(table, bad); }),
              "Not a valid file index");
  table.close_file(handle);
  EXPECT_EQ(error_of<std::invalid_argument>([&] { zyl::modified_time_of_handle(table, handle); }),
            "Not a valid file index");
}

TEST_F(FileOperationsTest, ModificationTimesInUtcAndLocalTime) {
  write_text(folder / "t.txt", "T");
  const std::time_t written = 1700000000;  // 2023-11-14 22:13:20 UTC
  utimbuf times{written, written};
  ASSERT_EQ(utime((folder / "t.txt").c_str(), &times), 0);
  ScopedEnv zone("TZ", "XYZ-2");  // two hours east of UTC
  tzset();
  EXPECT_EQ(zyl::getFileModificationTime(folder / "t.txt"), written);
  EXPECT_EQ(zyl::getModifiedTimeAdjusted(folder / "t.txt"), written + 7200);

  zyl::OpenFileTable table;
  int32_t handle = table.open_file(folder / "t.txt", "r", &archives);
  EXPECT_EQ(zyl::modified_time_of_handle(table, handle), written);

  utimbuf early{-3600, -3600};
  ASSERT_EQ(utime((folder / "t.txt").c_str(), &early), 0);
  EXPECT_EQ(error_of<std::out_of_range>([&] { zyl::getModifiedTimeAdjusted(folder / "t.txt"); }),
            "Cannot convert dates prior to Jan 1, 1970");
}

// ---------------------------------------------------------------------------
// Creating and deleting

TEST_F(FileOperationsTest, CreateAndDelete) {
  EXPECT_EQ(zyl::create_directory(folder / "a/b/c", nullptr), "OK");
  EXPECT_EQ(zyl::create_directory(folder / "a/b/c", nullptr), "OK");
  EXPECT_TRUE(boost::filesystem::is_directory(folder / "a/b/c"));

  write_text(folder / "a/b/c/f.txt", "F");
  EXPECT_EQ(zyl::delete_file(folder / "a/b/c/f.txt", nullptr), "OK");
  EXPECT_EQ(zyl::delete_file(folder / "a/b/c/f.txt", nullptr), "OK");  // missing is no error
  EXPECT_EQ(zyl::delete_file(folder / "a/b/c", nullptr), "OK");         // empty folder
  EXPECT_THROW(zyl::delete_file(folder / "a", nullptr), boost::filesystem::filesystem_error);
  EXPECT_EQ(error_of<std::invalid_argument>([] { zyl::delete_file("", nullptr); }),
            "Delete_file: file path is empty");

  write_text(folder / "a/b/deep.txt", "D");
  EXPECT_EQ(zyl::deleteDirectory(folder / "a"), "OK");
  EXPECT_FALSE(exists(folder / "a"));
  EXPECT_EQ(zyl::deleteDirectory(folder / "a"), "ERROR: Not a directory " + (folder / "a"));
  write_text(folder / "file.txt", "F");
  EXPECT_EQ(zyl::deleteDirectory(folder / "file.txt"), "ERROR: Not a directory " + (folder / "file.txt"));
}

// An archive opened read-only (as a workbook's is) refuses both in words; a closed one
// is named as closed; the disk is never touched.
TEST_F(FileOperationsTest, ArchiveFoldersAndDeletionsThatCannotBeDone) {
  zyl::open_zip(archives, folder / "a.zip");
  write_text(folder / "x.txt", "X");
  ASSERT_EQ(copy(folder / "x.txt", "ZIP<0>:docs/x.txt"), "OK");
  zyl::close_zip(archives, "ZIP<0>:");
  EXPECT_EQ(zyl::open_zip(archives, folder / "a.zip", zyl::ZipOpenMode::ReadOnly), "ZIP<0>:");
  zyl::open_zip(archives, folder / "b.zip");
  zyl::close_zip(archives, "ZIP<1>:");
  const std::pair<std::string, std::string> deletions[] = {
      {"ZIP<0>:docs/x.txt", "Cannot delete docs/x.txt: the archive is open read-only"},
      {"ZIP<1>:docs/x.txt", "ZIP archive not opened: 1"},
      {"ZIP<2>:docs/x.txt", "Invalid ZIP prefix - Delete_file"},
  };
  for (const auto& [address, message] : deletions)
    EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::delete_file(address, &archives); }), message);
  const std::pair<std::string, std::string> creations[] = {
      {"ZIP<0>:new", "Cannot add folder new/: the archive is open read-only"},
      {"ZIP<0>:../up", "Invalid entry name: ../up"},
      {"ZIP<0>:a//b", "Invalid entry name: a//b"},
      {"ZIP<1>:new", "ZIP archive not opened: 1"},
      {"ZIP<2>:new", "Invalid ZIP prefix - Create_directory"},
  };
  for (const auto& [address, message] : creations)
    EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::create_directory(address, &archives); }), message);
  EXPECT_EQ(zyl::create_directory("ZIP<0>:docs", &archives), "OK");  // there already
  EXPECT_TRUE(zyl::file_exists("ZIP<0>:docs/x.txt", &archives));
  EXPECT_FALSE(exists("ZIP<0>:new"));
  // A move out of it refuses before it extracts or writes anything.
  zyl::open_zip(archives, folder / "c.zip");
  const std::pair<std::string, std::string> moves[] = {
      {"ZIP<0>:docs/x.txt", folder / "out/"},
      {"ZIP<0>:docs/", folder / "out/"},
      {"ZIP<0>:docs/x.txt", "ZIP<1>:in/"},
  };
  for (const auto& [from, to] : moves) {
    EXPECT_EQ(error_of<std::runtime_error>([&] { move(from, to); }),
              "Cannot delete " + from.substr(7) + ": the archive is open read-only");
  }
  EXPECT_FALSE(exists(folder / "out"));
  EXPECT_TRUE(zip(1).entry_names().empty());
  EXPECT_TRUE(zyl::file_exists("ZIP<0>:docs/x.txt", &archives));
}

// Only folders of the test's own are handed to the deleting functions; system
// folders are checked through safeToDelete alone.
TEST_F(FileOperationsTest, ProtectedFoldersAreNeverDeleted) {
  ScopedEnv home("HOME", folder / "home");
  boost::filesystem::create_directories(folder / "home/Documents/old");
  boost::filesystem::create_symlink(folder / "home", folder / "home-link");
  const std::string refused[] = {
      folder / "home", folder / "home/", folder / "home//", folder / "home/Documents/..",
      folder / "home/./", folder / "home-link", folder / "home-link/",
  };
  for (const std::string& path : refused) {
    ASSERT_TRUE(boost::filesystem::is_directory(path)) << path;
    EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::deleteDirectory(path); }),
              "ERROR: Trying to delete a protected directory: " + path);
  }
  EXPECT_EQ(error_of<std::runtime_error>([&] { zyl::delete_file(folder / "home", nullptr); }),
            "ERROR: Trying to delete a protected directory: " + (folder / "home"));
  EXPECT_EQ(zyl::deleteDirectory(folder / "home/Documents/old"), "OK");  // inside HOME is fine
  EXPECT_TRUE(exists(folder / "home/Documents"));
}

TEST(ProtectedFolders, MacAndLinuxFormsAreRecognised) {
  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"/", false},                     {"/etc", false},
      {"/usr/", false},                 {"/usr/lib", false},
      {"//usr", false},                 {"/tmp/../etc", false},
      {"/home", false},                 {"/var", false},
      {"/root/x", false},               {"/dev", false},
      {"/Users/name/Desktop/x", false}, {"/users/name/documents", false},
      {"/USERS/name/Library/", false},  {"~", false},
      {"~/Documents", false},           {"usr/local", false},
      {"/Library", false},              {"/Volumes/Disk", false},
      {"/lib64", false},                {"/lib/x86_64-linux-gnu", false},
      {"/home/someone", false},         {"/boot/grub", false},
      {"/proc/1", false},               {"/tmp/x", true},
      {"/home/someone/project", true},  {"/srv-data/x", true},
      {"/opt/app/cache", true},
  };
  for (const Case& test : cases) EXPECT_EQ(zyl::safeToDelete(test.path), test.safe) << test.path;
  EXPECT_TRUE(zyl::isUserDocLibApp("/users/NAME/Applications"));
  EXPECT_FALSE(zyl::isUserDocLibApp("/users/name/Music"));
}

// ---------------------------------------------------------------------------
// Standard folders and platform

TEST(StandardFolders, ComeFromTheEnvironmentOrFromFileMakerServer) {
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv temp("TMPDIR", "/var/tmp");
  ScopedEnv data("XDG_DATA_HOME", "/home/tester/.data");
  auto no_host = [](const std::string&) -> std::string { return "unused"; };
  const std::pair<FileInfoTypes, const char*> local[] = {
      {FileInfoTypes::TemporaryDirectory, "/var/tmp/"},
      {FileInfoTypes::DesktopDirectory, "/home/tester/Desktop/"},
      {FileInfoTypes::DocumentsDirectory, "/home/tester/Documents/"},
      {FileInfoTypes::HomeDirectory, "/home/tester/"},
      {FileInfoTypes::ApplicationSupportDirectory, "/home/tester/.data/"},
  };
  for (const auto& [code, folder] : local)
    EXPECT_EQ(zyl::standard_directory(code, false, no_host), folder) << static_cast<int>(code);

  std::vector<std::string> asked;
  auto server = [&](const std::string& expression) {
    asked.push_back(expression);
    return "/server/" + std::to_string(asked.size());
  };
  EXPECT_EQ(zyl::standard_directory(FileInfoTypes::TemporaryDirectory, true, server), "/server/1");
  EXPECT_EQ(zyl::standard_directory(FileInfoTypes::DesktopDirectory, true, server), "/server/2");
  EXPECT_EQ(zyl::standard_directory(FileInfoTypes::DocumentsDirectory, true, server), "/server/3");
  EXPECT_EQ(zyl::standard_directory(FileInfoTypes::HomeDirectory, true, server), "");
  EXPECT_EQ(zyl::standard_directory(FileInfoTypes::ApplicationSupportDirectory, true, server), "");
  EXPECT_THAT(asked, ElementsAre("Get(TemporaryPath)", "Get(DesktopPath)", "Get(DocumentsPath)"));
}

TEST(Platform, AnswersForTheMachineItRunsOn) {
  EXPECT_TRUE(zyl::platform_flag(FileInfoTypes::IsLinux));
  EXPECT_FALSE(zyl::platform_flag(FileInfoTypes::IsMac));
  EXPECT_FALSE(zyl::platform_flag(FileInfoTypes::IsWindows));
  EXPECT_STREQ(zyl::kPluginVersion, "1.7.8.4");
}

}  // namespace
