// File and folder operations on real files: move and copy on disk and across
// archives, listings, existence tests, sizes and times, protected folders.
#include "library/file_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>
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

  // A folder into itself is refused, as on disk, and nothing changes.
  EXPECT_EQ(move("ZIP<0>:docs/", "ZIP<0>:dox/"), "OK");
  for (const char* into : {"ZIP<0>:dox/inner/", "ZIP<0>:dox/inner"}) {
    EXPECT_EQ(error_of<std::runtime_error>([&] { move("ZIP<0>:dox/", into); }),
              std::string("Cannot move a folder into itself: ZIP<0>:dox/ -> ") + into);
    EXPECT_EQ(error_of<std::runtime_error>([&] { copy("ZIP<0>:dox/", into); }),
              std::string("Cannot copy a folder into itself: ZIP<0>:dox/ -> ") + into);
  }
  EXPECT_THROW(copy("ZIP<0>:", "ZIP<0>:all/"), std::runtime_error);
  EXPECT_EQ(move("ZIP<0>:dox/", "ZIP<0>:dox/"), "OK");  // onto itself: it stays
  EXPECT_THAT(zip(0).entry_names(), UnorderedElementsAre("dox/a.txt", "dox/sub/b.txt", "dox/empty/"));
  EXPECT_EQ(move("ZIP<0>:dox/a.txt", "ZIP<0>:dox/a.txt"), "OK");  // a file onto itself
  EXPECT_EQ(zip(0).read_entry(zip(0).locate("dox/a.txt")), "A");

  zyl::close_all_archives(archives);
  auto listing = testing_files::shell("unzip -Z1 " + testing_files::quoted(folder / "b.zip"));
  EXPECT_THAT(listing.output, testing::HasSubstr("copied/sub/b.txt"));
}

namespace fs = boost::filesystem;

// Every file below a folder, links as "-> target", with the bytes of regular files.
std::map<std::string, std::string> disk_tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (fs::recursive_directory_iterator item(root), end; item != end; ++item) {
    const std::string name = item->path().string().substr(root.size());
    const fs::file_status status = item->symlink_status();
    if (fs::is_symlink(status))
      tree[name] = "-> " + fs::read_symlink(item->path()).string();
    else if (fs::is_directory(status))
      tree[name + "/"] = "";
    else
      tree[name] = read_text(item->path().string());
  }
  return tree;
}

// unzip's long listing of an archive: "name kind", the kind the first letter of the mode
// ("-" file, "d" folder, "l" link).
std::vector<std::string> zip_kinds(const std::string& zip_path) {
  auto listing = testing_files::shell("zipinfo " + testing_files::quoted(zip_path));
  std::vector<std::string> kinds;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 10 || std::string("-dl").find(line[0]) == std::string::npos || line[1] == ' ')
      continue;
    kinds.push_back(line.substr(line.rfind(' ') + 1) + " " + line[0]);
  }
  return kinds;
}

// A link inside a folder is copied and moved as a link, never followed: nothing outside
// the folder is read, and a move removes the link, not what it points at. Copy and move
// agree, on disk and into an archive.
TEST_F(FileOperationsTest, LinksInsideAFolderAreTakenAsLinks) {
  write_text(folder / "outside/keep.txt", "KEEP");
  auto make_source = [&](const std::string& name, bool odd) {
    write_text(folder / (name + "/own.txt"), "OWN");
    fs::create_symlink("../outside", folder / (name + "/dir-link"));
    fs::create_symlink(folder / "outside/keep.txt", folder / (name + "/file-link"));
    if (!odd) return;
    fs::create_directories(folder / (name + "/odd"));
    fs::create_symlink("nowhere", folder / (name + "/odd/dangling"));
    fs::create_symlink("..", folder / (name + "/odd/loop"));
  };
  const std::map<std::string, std::string> expected = {
      {"/own.txt", "OWN"}, {"/dir-link", "-> ../outside"},
      {"/file-link", "-> " + (folder / "outside/keep.txt")}, {"/odd/", ""},
      {"/odd/dangling", "-> nowhere"}, {"/odd/loop", "-> .."}};
  for (const char* name : {"a", "b", "c"}) make_source(name, true);
  make_source("d", false);
  zyl::open_zip(archives, folder / "links.zip");
  // What is moved leaves the disk when the archive is written: the folder behind the
  // link stays.
  EXPECT_EQ(move(folder / "d", "ZIP<0>:moved/"), "OK");
  zyl::close_all_archives(archives);
  EXPECT_EQ(disk_tree(folder / "outside"), (std::map<std::string, std::string>{{"/keep.txt", "KEEP"}}));
  EXPECT_EQ(testing_files::shell("unzip -p " + testing_files::quoted(folder / "links.zip") +
                                 " moved/dir-link").output,
            "../outside");
  EXPECT_EQ(disk_tree(folder / "d"), (std::map<std::string, std::string>{}));  // the folder stays
  zyl::open_zip(archives, folder / "links.zip");

  EXPECT_EQ(copy(folder / "a", folder / "a-copy"), "OK");
  EXPECT_EQ(disk_tree(folder / "a-copy"), expected);
  EXPECT_EQ(move(folder / "b", folder / "b-moved"), "OK");
  EXPECT_EQ(disk_tree(folder / "b-moved"), expected);
  EXPECT_EQ(copy(folder / "c", "ZIP<0>:copied/"), "OK");

  EXPECT_EQ(move(folder / "c", "ZIP<0>:c-moved/"), "OK");
  zyl::open_zip(archives, folder / "between.zip");  // and stay links between archives
  EXPECT_EQ(copy("ZIP<0>:copied/", "ZIP<1>:"), "OK");
  zyl::close_all_archives(archives);
  EXPECT_THAT(zip_kinds(folder / "between.zip"),
              UnorderedElementsAre("own.txt -", "dir-link l", "file-link l", "odd/dangling l", "odd/loop l"));
  EXPECT_EQ(disk_tree(folder / "outside"), (std::map<std::string, std::string>{{"/keep.txt", "KEEP"}}));
  EXPECT_EQ(disk_tree(folder / "c"), (std::map<std::string, std::string>{{"/odd/", ""}}));
  EXPECT_THAT(zip_kinds(folder / "links.zip"),
              UnorderedElementsAre("moved/own.txt -", "moved/dir-link l", "moved/file-link l",
                                   "copied/own.txt -", "copied/dir-link l", "copied/file-link l",
                                   "copied/odd/dangling l", "copied/odd/loop l", "c-moved/own.txt -",
                                   "c-moved/dir-link l", "c-moved/file-link l",
                                   "c-moved/odd/dangling l", "c-moved/odd/loop l"));

  // A link named as the source: a copy follows it (as cp does), a move takes the link.
  zyl::open_zip(archives, folder / "named.zip");
  EXPECT_EQ(copy(folder / "a/file-link", "ZIP<0>:followed.txt"), "OK");
  EXPECT_EQ(move(folder / "a/file-link", "ZIP<0>:taken"), "OK");
  zyl::close_all_archives(archives);
  EXPECT_THAT(zip_kinds(folder / "named.zip"), UnorderedElementsAre("followed.txt -", "taken l"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "a/file-link")));
  EXPECT_EQ(read_text(folder / "outside/keep.txt"), "KEEP");
}

// A move out of an archive onto the archive's own file, or an extraction that would write
// over it, is refused before anything is written: closing the archive would write it
// back over what was extracted. A move of that file into its own archive is refused too.
TEST_F(FileOperationsTest, TheArchivesOwnFileIsNeverWrittenOver) {
  const std::string zip_path = folder / "own.zip";
  zyl::open_zip(archives, zip_path);
  zip(0).add_entry("d/x.txt", "X", "-");
  zip(0).add_entry("own.zip", "not an archive", "-");
  zyl::close_all_archives(archives);
  const std::string before = read_text(zip_path);

  zyl::open_zip(archives, zip_path);
  const std::string refused = "Cannot extract over the file of an open archive: " + zip_path;
  EXPECT_EQ(error_of<std::runtime_error>([&] { move("ZIP<0>:d/x.txt", zip_path); }), refused);
  EXPECT_EQ(error_of<std::runtime_error>([&] { copy("ZIP<0>:d/x.txt", zip_path); }), refused);
  EXPECT_EQ(error_of<std::runtime_error>([&] { move("ZIP<0>:own.zip", folder.path()); }), refused);
  EXPECT_EQ(error_of<std::runtime_error>([&] { move("ZIP<0>:", folder.path()); }), refused);
  EXPECT_EQ(error_of<std::runtime_error>([&] { move(zip_path, "ZIP<0>:self.zip"); }),
            "Cannot move the archive's own file into it: " + zip_path);
  EXPECT_EQ(read_text(zip_path), before);
  zyl::close_all_archives(archives);
  EXPECT_EQ(read_text(zip_path), before);
  EXPECT_FALSE(exists(folder / "d"));
}

// A folder copied or moved into itself on disk is refused before anything is copied, as cp
// refuses it; the tree stays as it was.
TEST_F(FileOperationsTest, AFolderIntoItselfOnDiskIsRefused) {
  write_text(folder / "dir/a.txt", "A");
  fs::create_directories(folder / "dir/sub");
  const auto tree = disk_tree(folder / "dir");
  for (const std::string& into : {folder / "dir/sub/", folder / "dir/sub/new", folder / "dir/../dir/x"}) {
    EXPECT_EQ(copy(folder / "dir", into),
              "Error: cannot copy a folder into itself: " + (folder / "dir") + " -> " + into);
    EXPECT_EQ(move(folder / "dir/", into),
              "Error: cannot move a folder into itself: " + (folder / "dir/") + " -> " + into);
  }
  EXPECT_EQ(copy(folder / "dir", folder / "dir/"),
            "Error: cannot copy a folder into itself: " + (folder / "dir") + " -> " + (folder / "dir/"));
  EXPECT_EQ(move(folder / "dir", folder / "dir/"), "OK");  // onto itself: it stays
  EXPECT_EQ(disk_tree(folder / "dir"), tree);
  EXPECT_EQ(copy(folder / "dir", folder / "dir2"), "OK");  // a name that extends it is no child
  EXPECT_EQ(disk_tree(folder / "dir2"), tree);
}

// Named pipes and devices are never read: a folder holding one is refused before anything
// is written (a pipe would block the call, /dev/zero would never end), and so is such a
// file copied alone. A link to a device inside a folder is taken as a link.
TEST_F(FileOperationsTest, OnlyRegularFilesAreRead) {
  write_text(folder / "tree/a.txt", "A");
  ASSERT_EQ(mkfifo((folder / "tree/pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "zero");
  // Should a pipe be opened for reading, a writer comes and goes, so that the call ends
  // (with its fault shown) instead of blocking for ever.
  struct Unblocker {
    std::string pipe;
    std::atomic<bool> done{false};
    std::thread thread{[this] {
      while (!done) {
        int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }};
    ~Unblocker() {
      done = true;
      thread.join();
    }
  } unblock{folder / "tree/pipe"};
  zyl::open_zip(archives, folder / "kinds.zip");
  auto not_regular = [](const std::string& path) {
    return "Cannot copy " + path + ": not a regular file, folder or link";
  };
  for (const std::string& source : {folder / "tree/pipe", folder / "zero"}) {
    EXPECT_EQ(error_of<std::runtime_error>([&] { copy(source, "ZIP<0>:alone"); }), not_regular(source));
    EXPECT_EQ(error_of<std::runtime_error>([&] { move(source, "ZIP<0>:alone2/"); }),
              source == folder / "zero" ? "(no error)" : not_regular(source));  // a move takes the link
    EXPECT_EQ(copy(source, folder / "alone"), "Error: c" + not_regular(source).substr(1));
  }
  EXPECT_EQ(error_of<std::runtime_error>([&] { copy(folder / "tree", "ZIP<0>:t/"); }),
            not_regular(folder / "tree/pipe"));
  EXPECT_EQ(error_of<std::runtime_error>([&] { move(folder / "tree", "ZIP<0>:t/"); }),
            not_regular(folder / "tree/pipe"));
  EXPECT_EQ(copy(folder / "tree", folder / "copy"), "Error: c" + not_regular(folder / "tree/pipe").substr(1));
  EXPECT_FALSE(exists(folder / "alone"));
  EXPECT_FALSE(exists(folder / "copy"));
  EXPECT_THAT(zip(0).entry_names(), ElementsAre("alone2/zero"));
  zyl::close_all_archives(archives);
  EXPECT_EQ(read_text(folder / "tree/a.txt"), "A");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "zero")));
}

// A disk file whose name is not UTF-8 cannot name an entry: the folder holding it is
// refused before the first entry is written, and a move removes nothing.
TEST_F(FileOperationsTest, DiskNamesThatAreNotUtf8AreRefusedBeforeTheFirstWrite) {
  for (int n = 0; n < 8; ++n) write_text(folder / ("in/f" + std::to_string(n) + ".txt"), "F");
  write_text(folder / "in/bad\xff.txt", "B");
  zyl::open_zip(archives, folder / "names.zip");
  for (bool moving : {false, true})
    EXPECT_EQ(error_of<std::runtime_error>([&] {
                zyl::file_move_or_copy(folder / "in", "ZIP<0>:in/", moving, &archives);
              }),
              "Invalid entry name, not UTF-8: in/bad\\xFF.txt");
  EXPECT_TRUE(zip(0).entry_names().empty());
  zyl::close_all_archives(archives);
  EXPECT_EQ(disk_tree(folder / "in").size(), 9u);
}

// Nothing writes a file and a folder of one name into an archive: a copy, a move or a file
// opened for writing is refused before anything is written or removed, as
// create_directory refuses it.
TEST_F(FileOperationsTest, AFileAndAFolderOfOneNameAreRefused) {
  write_text(folder / "y.txt", "Y");
  write_text(folder / "tree/y.txt", "Y");
  zyl::open_zip(archives, folder / "kinds.zip");
  zyl::open_zip(archives, folder / "other.zip");
  zip(0).add_entry("sub", "S", "-");
  zip(0).add_entry("d/x.txt", "X", "-");
  zip(1).add_entry("sub/y.txt", "Y", "-");
  zip(1).add_entry("d", "D", "-");
  // Many names are checked in one pass; an archive made elsewhere may hold both kinds.
  zyl::open_zip(archives, folder / "both.zip");
  for (int n = 0; n < 10; ++n) {
    write_text(folder / ("many/f" + std::to_string(n)), "F");
    zip(2).add_entry("many/f" + std::to_string(n), "F", "-");
  }
  write_text(folder / "many/sub/y.txt", "Y");
  zip(2).add_entry("many/sub/y.txt", "Y", "-");
  zip(2).add_entry("k", "K", "-");
  zip(2).add_entry("k/x.txt", "X", "-");
  const std::string below_file = ": a file of that name is in the archive: sub";
  const std::string on_folder = ": a folder of that name is in the archive: d/";
  struct Case {
    std::string from, to, error;
  };
  const Case cases[] = {
      {folder / "y.txt", "ZIP<0>:sub/y.txt", "Cannot write sub/y.txt" + below_file},
      {folder / "y.txt", "ZIP<0>:d", "Cannot write d" + on_folder},
      {folder / "tree", "ZIP<0>:sub", "Cannot write sub/y.txt" + below_file},
      {"ZIP<1>:sub/y.txt", "ZIP<0>:sub/y.txt", "Cannot write sub/y.txt" + below_file},
      {"ZIP<1>:sub/", "ZIP<0>:sub/", "Cannot write sub/y.txt" + below_file},
      {"ZIP<1>:d", "ZIP<0>:", "Cannot write d" + on_folder},
      {folder / "many", "ZIP<0>:", "Cannot write sub/y.txt" + below_file},
      {"ZIP<2>:many/", "ZIP<0>:", "Cannot write sub/y.txt" + below_file},
      {"ZIP<2>:", "ZIP<0>:all/", "Cannot write all/k: a folder of that name is in the archive: all/k/"},
  };
  for (const Case& test : cases)
    for (bool moving : {false, true})
      EXPECT_EQ(error_of<std::runtime_error>([&] {
                  zyl::file_move_or_copy(test.from, test.to, moving, &archives);
                }),
                test.error)
          << test.from << " -> " << test.to;
  zyl::OpenFileTable table;
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file("ZIP<0>:sub/z.txt", "w", &archives); }),
            "Cannot write sub/z.txt" + below_file);
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.open_file("ZIP<0>:d", "wa", &archives); }),
            "Cannot write d" + on_folder);
  // A clash made after the open is refused at the close; the bytes stay for another close.
  const int32_t handle = table.open_file("ZIP<0>:e/f.txt", "w", &archives);
  table.write_file(handle, "F");
  EXPECT_EQ(copy(folder / "y.txt", "ZIP<0>:e"), "OK");
  EXPECT_EQ(error_of<std::runtime_error>([&] { table.close_file(handle); }),
            "Cannot write e/f.txt: a file of that name is in the archive: e");
  zyl::close_all_archives(archives);
  EXPECT_THAT(zip_kinds(folder / "kinds.zip"), UnorderedElementsAre("sub -", "d/x.txt -", "e -"));
  EXPECT_THAT(zip_kinds(folder / "other.zip"), UnorderedElementsAre("sub/y.txt -", "d -"));
  EXPECT_EQ(zip_kinds(folder / "both.zip").size(), 13u);
  EXPECT_TRUE(exists(folder / "y.txt"));
  EXPECT_TRUE(exists(folder / "tree/y.txt"));
  EXPECT_EQ(disk_tree(folder / "many").size(), 12u);
}

// A folder copied into an archive under a name without "/" goes below that name, as on
// disk: "dst" and the folder's top.txt give dst/top.txt.
TEST_F(FileOperationsTest, AFolderGoesBelowADestinationWithoutSlash) {
  write_text(folder / "src/top.txt", "T");
  write_text(folder / "src/sub/a.txt", "A");
  zyl::open_zip(archives, folder / "layout.zip");
  EXPECT_EQ(copy(folder / "src", "ZIP<0>:dst"), "OK");
  EXPECT_EQ(copy(folder / "src", folder / "dst"), "OK");
  EXPECT_THAT(zip(0).entry_names(), UnorderedElementsAre("dst/top.txt", "dst/sub/a.txt"));
  EXPECT_EQ(read_text(folder / "dst/top.txt"), "T");
}

// A folder copied or moved into an archive, from the disk or from another archive, under
// a prefix that fits some of its names but not the longest, is refused before anything is
// written: the archive gets no entry, and a move removes nothing from where it came from.
TEST_F(FileOperationsTest, FolderTransfersIntoAnArchiveAreAllOrNothing) {
  // Many short names, so that a folder read in any order meets some before the longest.
  std::vector<std::string> names = {"sub/d.txt"};
  for (int n = 10; n < 30; ++n) {
    std::string name = "s";  // built in place: GCC 12 warns falsely of "s" + a temporary
    name += std::to_string(n);
    name += ".txt";
    names.push_back(name);
  }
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
