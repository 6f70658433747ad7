// File and folder operations: moving, copying, creating, deleting, listings, sizes and times.
#include "library/file_operations.h"

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/zero_bytes.h"
#include "library/open_files.h"
#include "library/zip_archives.h"
#include "platform/dialogs.h"

namespace fs = boost::filesystem;

namespace zyl {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

bool ends_with_slash(const std::string& text) { return !text.empty() && text.back() == '/'; }

bool starts_with(const std::string& text, std::string_view head) {
  return text.compare(0, head.size(), head) == 0;
}

std::string last_component(const std::string& name) {
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The absolute path with "..", "." and links resolved and no trailing slash.
std::string normalise(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && ends_with_slash(trimmed)) trimmed.pop_back();
  std::string result = fs::weakly_canonical(fs::absolute(fs::path(trimmed))).string();
  while (result.size() > 1 && ends_with_slash(result)) result.pop_back();
  return result;
}

// ---------------------------------------------------------------------------
// Resolving archive addresses

struct Endpoint {
  int number = -1;  // archive number; -1 for a disk path
  std::string entry;  // entry name inside the archive
  std::shared_ptr<ZipArchive> archive;
};

Endpoint resolve_endpoint(const std::string& path, ArchiveList* archives, const char* bad_prefix,
                          const char* not_open) {
  Endpoint end;
  end.number = isPathInZIP(path, end.entry);
  if (end.number < 0) return end;
  if (!find_archive(archives, end.number)) fail(bad_prefix);
  end.archive = open_archive(archives, end.number);
  if (!end.archive) fail(not_open);
  return end;
}

// The open archive of an address's number; `bad_prefix` when the package has no such
// archive, "ZIP archive not opened: " + n when it is closed.
std::shared_ptr<ZipArchive> addressed_archive(int number, ArchiveList* archives,
                                              const char* bad_prefix) {
  if (!find_archive(archives, number)) fail(bad_prefix);
  std::shared_ptr<ZipArchive> archive = open_archive(archives, number);
  if (!archive) fail("ZIP archive not opened: " + std::to_string(number));
  return archive;
}

// ---------------------------------------------------------------------------
// Disk to disk

// True when `inner` is `outer` or lies below it (both normalised).
bool is_same_or_below(const std::string& outer, const std::string& inner) {
  return inner == outer || (inner.size() > outer.size() && starts_with(inner, outer) &&
                            (ends_with_slash(outer) || inner[outer.size()] == '/'));
}

// Refuses a copy that cannot be made whole, before anything is copied: a folder copied into
// itself (which would copy without end), and a tree holding anything but regular files,
// folders and links (a named pipe would block the copy, a device would never end). Links
// are not followed.
void check_disk_copy(const fs::path& source, const fs::file_status& status,
                     const fs::path& destination, const char* what) {
  if (fs::is_directory(status)) {
    const std::string from = normalise(source.string());
    const std::string to = normalise(destination.string());
    if (is_same_or_below(from, to))
      throw std::runtime_error(std::string("cannot ") + what + " a folder into itself: " +
                               source.string() + " -> " + destination.string());
    for (fs::recursive_directory_iterator item(source), end; item != end; ++item) {
      const fs::file_status kind = item->symlink_status();
      if (!fs::is_directory(kind) && !fs::is_regular_file(kind) && !fs::is_symlink(kind))
        throw std::runtime_error("cannot " + std::string(what) + " " + item->path().string() +
                                 ": not a regular file, folder or link");
    }
  } else if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
    throw std::runtime_error("cannot " + std::string(what) + " " + source.string() +
                             ": not a regular file, folder or link");
  }
}

// A folder copied onto a disk folder fills it: refused before anything is copied when
// the destination is not a folder, or when a file of the copy would land on anything
// there or a folder of it on a file, so that a refused copy leaves no part behind.
void check_folder_copy(const fs::path& from, const fs::path& to) {
  boost::system::error_code error;
  const auto refuse = [&](const fs::path& there) {
    throw fs::filesystem_error("boost::filesystem::copy", from, there,
                               boost::system::errc::make_error_code(boost::system::errc::file_exists));
  };
  const fs::file_status top = fs::status(to, error);
  if (!fs::exists(top)) return;
  if (!fs::is_directory(top)) refuse(to);
  for (fs::recursive_directory_iterator item(from, error), end; !error && item != end; item.increment(error)) {
    const fs::path target = to / item->path().lexically_relative(from);
    const fs::file_status there = fs::symlink_status(target, error);
    error.clear();
    if (!fs::exists(there)) {
      if (fs::is_directory(item->symlink_status())) item.disable_recursion_pending();
      continue;
    }
    if (!fs::is_directory(item->symlink_status()) || !fs::is_directory(there)) refuse(target);
  }
}

// Copies a file, a link or a folder tree. Links inside a folder are copied as links, never
// followed. A link named as the source is followed when `follow` (a copy, as cp does) and
// copied as the link itself otherwise (a move across file systems).
void copy_any(const fs::path& source, const fs::path& destination, bool follow) {
  const fs::file_status status = follow ? fs::status(source) : fs::symlink_status(source);
  check_disk_copy(source, status, destination, follow ? "copy" : "move");
  if (follow && fs::is_directory(status)) check_folder_copy(source, destination);
  if (fs::is_symlink(status))
    fs::copy_symlink(source, destination);
  else if (fs::is_directory(status))
    fs::copy(follow ? fs::canonical(source) : source, destination,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  else
    fs::copy_file(source, destination);  // a regular file; a missing one is reported
}

std::string move_or_copy_on_disk(const std::string& source, const std::string& destination,
                                 bool move) {
  const fs::path from(expandPath(source));
  const fs::path to(expandPath(destination));
  try {
    if (!move) {
      copy_any(from, to, true);
      return "OK";
    }
    boost::system::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (fs::is_directory(status)) {
      // Onto itself it stays where it is; below itself it is refused, as the system would.
      const std::string outer = normalise(from.string());
      const std::string inner = normalise(to.string());
      if (inner != outer && is_same_or_below(outer, inner))
        return "Error: cannot move a folder into itself: " + from.string() + " -> " + to.string();
    }
    fs::rename(from, to, error);
    if (error == boost::system::errc::cross_device_link) {
      copy_any(from, to, false);  // another file system: copy, then remove the original
      fs::remove_all(from);  // links go as links
    } else if (error) {
      throw fs::filesystem_error("boost::filesystem::rename", from, to, error);
    }
    return "OK";
  } catch (const fs::filesystem_error& error) {
    return std::string("Error: ") + error.what();
  } catch (const std::runtime_error& error) {
    return std::string("Error: ") + error.what();
  }
}

// ---------------------------------------------------------------------------
// Taking entries out of an archive

std::string without_trailing_slashes(std::string name) {
  while (ends_with_slash(name)) name.pop_back();
  return name;
}

// Takes the entries `indexes` out of the archive for a deletion or a move of `source` (an
// entry, "a/b/c.txt", or a folder, "a/b/"), except the entries named in `written` (which
// a move onto itself has just written). The folder `source` was in ("a/b") stays, as on
// disk: when nothing else lies below it, it gets an entry of its own. A folder whose name
// no new entry may have ("../evil", "a//b" or "/abs" in an archive made elsewhere) is not
// written: it goes with its last entry, so that such an entry can be taken out and no
// such name is written anew.
void take_out_entries(ZipArchive& archive, const std::string& source,
                      const std::vector<int64_t>& indexes,
                      const std::set<std::string>& written = {}) {
  for (int64_t index : indexes)
    if (!written.count(archive.entry_name(index))) archive.delete_entry(index);
  const std::string name = without_trailing_slashes(source);
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return;  // the archive itself
  const std::string parent = without_trailing_slashes(name.substr(0, slash));
  if (parent.empty() || is_invalid_new_entry_name(parent)) return;
  if (!archive.has_entry_starting_with(parent + "/")) archive.add_folder_entry(parent);
}

// ---------------------------------------------------------------------------
// Archive to disk and archive to archive

// Refuses an extraction that would write over the file of an open archive (closing that
// archive would then write over what was extracted, or it would read entries from what
// replaced it), before anything is written.
void check_not_over_open_archive(const Endpoint& from, const std::string& destination,
                                 ArchiveList* archives) {
  if (!archives) return;
  std::set<std::string> archive_files;
  for (const ArchiveObject& record : *archives)
    if (record.is_open && record.zip && record.zip->is_open())
      archive_files.insert(normalise(record.zip->path()));
  if (archive_files.empty()) return;
  auto refuse = [&](const std::string& file) {
    fail("Cannot extract over the file of an open archive: " + file);
  };
  boost::system::error_code error;
  if (!from.entry.empty() && !ends_with_slash(from.entry)) {
    fs::path target(destination);
    if (fs::is_directory(target, error)) target /= last_component(from.entry);
    const std::string file = normalise(target.string());
    if (archive_files.count(file)) refuse(file);
    return;
  }
  const std::string folder = normalise(destination.empty() ? "." : destination);
  if (archive_files.count(folder)) refuse(folder);  // a folder made where the archive's file goes
  for (const std::string& file : archive_files) {
    if (!is_same_or_below(folder, file) || file == folder) continue;
    const std::string rest = file.substr(folder == "/" ? 1 : folder.size() + 1);
    if (from.archive->locate(from.entry + rest) >= 0) refuse(file);
  }
}

std::string extract_to_disk(const Endpoint& from, const std::string& destination, bool move,
                            ArchiveList* archives) {
  check_not_over_open_archive(from, expandPath(destination), archives);
  std::vector<int64_t> extracted;
  const std::string target = expandPath(destination);
  std::string result = extractFromZipArchive(*from.archive, from.entry, target, move ? &extracted : nullptr);
  // A folder lands as a folder, as on disk, also when it holds nothing.
  if ((from.entry.empty() || ends_with_slash(from.entry)) && !target.empty())
    fs::create_directories(fs::path(target));
  if (!move) return result;
  if (ends_with_slash(from.entry)) {
    int64_t folder_entry = from.archive->locate(from.entry);
    if (folder_entry >= 0) extracted.push_back(folder_entry);
  }
  take_out_entries(*from.archive, from.entry, extracted);
  return result;
}

struct EntryCopy {
  int64_t index;
  std::string target;  // a folder's ends with "/"
  std::string bytes;
};

// The entries a transfer between archives takes: one entry, or every entry below a
// folder (an empty source: the whole archive), folder entries too, so that an empty
// folder goes along as on disk. Bytes are read before anything is written, so a
// transfer inside one archive sees the entries as they were.
std::vector<EntryCopy> collect_entries(const Endpoint& from, const std::string& target,
                                       std::vector<int64_t>& taken) {
  std::vector<EntryCopy> copies;
  const ZipArchive& archive = *from.archive;
  if (!from.entry.empty() && !ends_with_slash(from.entry)) {
    int64_t index = archive.locate(from.entry);
    if (index < 0) fail("Source zip file not found: " + from.entry);
    std::string name =
        target.empty() || ends_with_slash(target) ? target + last_component(from.entry) : target;
    copies.push_back({index, name, archive.read_entry(index)});
    taken.push_back(index);
    return copies;
  }
  const std::string folder = target.empty() || ends_with_slash(target) ? target : target + "/";
  int64_t count = archive.entry_count();
  for (int64_t i = 0; i < count; ++i) {
    std::string name = archive.entry_name(i);
    if (name.empty() || !starts_with(name, from.entry)) continue;
    taken.push_back(i);
    const std::string target = folder + name.substr(from.entry.size());
    if (ends_with_slash(name)) {
      if (target.empty()) continue;  // the root of the destination archive
      copies.push_back({i, target, {}});
      continue;
    }
    copies.push_back({i, target, archive.read_entry(i)});
  }
  return copies;
}

std::string transfer_between_archives(const Endpoint& from, const Endpoint& to, bool move,
                                      const std::string& source, const std::string& destination) {
  const bool folder = from.entry.empty() || ends_with_slash(from.entry);
  if (folder && from.archive == to.archive) {
    const std::string into = to.entry.empty() || ends_with_slash(to.entry) ? to.entry : to.entry + "/";
    if (into != from.entry && starts_with(into, from.entry))  // onto itself: nothing moves
      fail(std::string("Cannot ") + (move ? "move" : "copy") + " a folder into itself: " + source +
           " -> " + destination);
  }
  std::vector<int64_t> taken;
  std::vector<EntryCopy> copies = collect_entries(from, to.entry, taken);
  std::vector<std::string> names;
  names.reserve(copies.size());
  for (const EntryCopy& copy : copies) {  // all or nothing
    if (ends_with_slash(copy.target))
      check_new_entry_name(without_trailing_slashes(copy.target), true);
    else
      check_new_entry_name(copy.target);
    names.push_back(copy.target);
  }
  check_kind_clashes(*to.archive, names);
  std::set<std::string> written;
  for (const EntryCopy& copy : copies) {
    if (!ends_with_slash(copy.target) && from.archive->is_symlink_entry(copy.index))
      to.archive->add_link_entry(copy.target, copy.bytes);  // a link stays a link
    else if (!ends_with_slash(copy.target))
      to.archive->add_entry(copy.target, copy.bytes,
                            "Error adding file to archive, creating source buffer");
    else if (to.archive->locate(copy.target) < 0)
      to.archive->add_folder_entry(without_trailing_slashes(copy.target));
    written.insert(copy.target);
  }
  if (move) {
    std::set<std::string> kept = from.archive == to.archive ? written : std::set<std::string>{};
    take_out_entries(*from.archive, from.entry, taken, kept);
  }
  return "OK";
}

// ---------------------------------------------------------------------------
// Protected folders

// Folders protected with everything below them (system folders), and folders that
// are protected themselves while their contents may be deleted.
constexpr std::string_view kProtectedTrees[] = {
    "/", "/Applications", "/Library", "/Users", "/Volumes", "/etc", "/usr", "/bin",
    "/sbin", "/boot", "/proc", "/sys", "/dev", "/root",
};
constexpr std::string_view kProtectedFolders[] = {"/home", "/var", "/opt", "/srv"};

bool is_in_tree(const std::string& path, std::string_view tree) {
  if (path == tree) return true;
  return path.size() > tree.size() && starts_with(path, tree) && path[tree.size()] == '/';
}

bool is_protected_path(const std::string& path) {
  for (std::string_view tree : kProtectedTrees)
    if (is_in_tree(path, tree)) return true;
  for (std::string_view folder : kProtectedFolders)
    if (path == folder) return true;
  // /lib* (/lib, /lib64, /libx32 …) and everything in them; every user's home folder.
  // Compiled once: the patterns are constant and the test runs for every delete.
  static const boost::regex system_libraries("^/lib[^/]*(/.*)?$");
  static const boost::regex home_folder("^/home/[^/]+$");
  return boost::regex_match(path, system_libraries) || boost::regex_match(path, home_folder);
}

bool is_protected(const std::string& path) {
  if (path == "/" || isUserDocLibApp(path) || is_protected_path(path)) return true;
  std::string home = GetHomeDirectory();
  return !home.empty() && path == normalise(home);
}

[[noreturn]] void refuse_protected(const std::string& path) {
  fail("ERROR: Trying to delete a protected directory: " + path);
}

// ---------------------------------------------------------------------------
// Listings and standard folders

std::vector<std::string> list_archive(int number, const std::string& entry,
                                      ArchiveList* archives) {
  std::shared_ptr<ZipArchive> archive =
      addressed_archive(number, archives, "Invalid ZIP prefix - List_files");
  std::vector<std::string> names;
  for (std::string& name : archive->entry_names())
    if (starts_with(name, entry)) names.push_back(std::move(name));
  return names;
}

bool wants_folders(int option) { return option == 0 || option == 1; }
bool wants_files(int option) { return option == 0 || option == 2; }

std::string with_slash(std::string folder) {
  if (!ends_with_slash(folder)) folder += '/';
  return folder;
}

// ---------------------------------------------------------------------------
// Folders and deletions inside archives

// True when the entry `name` is a file standing where `folder` or one of its parents
// would be: "a" or "a/b" for the folder "a/b".
bool is_file_on_folder_path(const std::string& name, const std::string& folder) {
  return name.size() <= folder.size() && folder.compare(0, name.size(), name) == 0 &&
         (name.size() == folder.size() || folder[name.size()] == '/');
}

// create_directory inside an archive: the folder entry for the folder, unless it is
// there already (its entry, or entries below it). Its parents need no entries of their
// own: a folder of an archive is there wherever an entry lies below it. One pass over
// the entry names, so the cost grows with the name, not with its depth times its length,
// and a refused name writes nothing.
std::string create_archive_folder(ZipArchive& archive, const std::string& entry,
                                  const std::string& prefix) {
  const std::string folder = without_trailing_slashes(entry);
  if (folder.empty()) return "OK";  // the archive itself
  check_new_entry_name(folder, true);
  const std::string below = folder + "/";
  size_t file_in_the_way = std::string::npos;  // length of the shortest such file's name
  bool there_already = false;
  for (const std::string& name : archive.entry_names()) {
    if (starts_with(name, below)) there_already = true;
    else if (is_file_on_folder_path(name, folder)) file_in_the_way = std::min(file_in_the_way, name.size());
  }
  if (file_in_the_way != std::string::npos)
    fail("Create_directory: a file of that name is in the archive: " + prefix +
         folder.substr(0, file_in_the_way));
  if (!there_already) archive.add_folder_entry(folder);
  return "OK";
}

// delete_file inside an archive: a file entry, or a folder with nothing below it. A
// missing entry is no error, as on disk.
std::string delete_archive_entry(ZipArchive& archive, const std::string& entry,
                                 const std::string& prefix) {
  if (entry.empty()) fail("Delete_file: the address names no entry: " + prefix);
  const int64_t file = ends_with_slash(entry) ? -1 : archive.locate(entry);
  if (file >= 0) {
    take_out_entries(archive, entry, {file});
    return "OK";
  }
  const std::string folder = without_trailing_slashes(entry) + "/";
  if (archive.has_entry_starting_with(folder, folder))
    fail("Delete_file: the folder is not empty: " + prefix + folder);
  const int64_t folder_entry = archive.locate(folder);
  if (folder_entry >= 0) take_out_entries(archive, folder, {folder_entry});
  return "OK";
}

const fs::path& checked_disk_path(const OpenFileTable& table, int64_t handle, fs::path& path) {
  const file_entry* slot = table.slot(handle);
  if (!slot || slot->is_archive_entry()) throw std::invalid_argument("Not a valid file index");
  path = slot->path;
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string file_move_or_copy(const std::string& source, const std::string& destination,
                              bool move, ArchiveList* archives) {
  check_no_zero_byte(source, "Path");
  check_no_zero_byte(destination, "Path");
  Endpoint from = resolve_endpoint(source, archives, "Invalid Source zip prefix",
                                   "Source Zip archive is not open");
  Endpoint to = resolve_endpoint(destination, archives, "Invalid Destination zip prefix",
                                 "Destination Zip archive is not open");
  if (move && !from.archive) {
    // Moving a folder deletes it where it was: the folders never deleted stay put.
    boost::system::error_code error;
    const std::string path = expandPath(source);
    if (fs::is_directory(fs::symlink_status(fs::path(path), error)) && !safeToDelete(path))
      fail("ERROR: Trying to move a protected directory: " + source);
  }
  // A move takes its entries out of the source archive: one that takes no change refuses
  // before anything is extracted or written elsewhere.
  if (move && from.archive && from.archive->is_read_only())
    fail("Cannot delete " + from.entry + ": the archive is open read-only");
  // A folder of an archive is there when an entry lies below it; "OK" for one that is not
  // would report a copy that never happened.
  if (from.archive && ends_with_slash(from.entry) && !from.archive->has_entry_starting_with(from.entry))
    fail("Source zip folder not found: " + from.entry);
  // An open archive's file is read when that archive is written: it is not moved away (into
  // its own archive the add says so in its own words).
  if (move && !from.archive && is_open_archive_file(archives, expandPath(source)) &&
      !(to.archive && normalise(to.archive->path()) == normalise(expandPath(source))))
    fail("Cannot move the file of an open archive: " + source);
  if (!from.archive && !to.archive) {
    // An open archive's file stays where the archive will write it.
    if (is_open_archive_file(archives, expandPath(destination)))
      fail("Cannot write over the file of an open archive: " + destination);
    return move_or_copy_on_disk(source, destination, move);
  }
  if (!from.archive) return AddFilesToArchive(*to.archive, expandPath(source), to.entry, move);
  if (!to.archive) return extract_to_disk(from, destination, move, archives);
  return transfer_between_archives(from, to, move, source, destination);
}

std::string create_directory(const std::string& path, ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  std::string entry;
  const int number = isPathInZIP(path, entry);
  if (number >= 0) {
    std::shared_ptr<ZipArchive> archive =
        addressed_archive(number, archives, "Invalid ZIP prefix - Create_directory");
    return create_archive_folder(*archive, entry, path.substr(0, path.size() - entry.size()));
  }
  fs::create_directories(fs::path(path));
  return "OK";
}

std::string delete_file(const std::string& path, ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  if (path.empty()) throw std::invalid_argument("Delete_file: file path is empty");
  std::string entry;
  const int number = isPathInZIP(path, entry);
  if (number >= 0) {
    std::shared_ptr<ZipArchive> archive =
        addressed_archive(number, archives, "Invalid ZIP prefix - Delete_file");
    return delete_archive_entry(*archive, entry, path.substr(0, path.size() - entry.size()));
  }
  boost::system::error_code error;
  fs::file_status status = fs::symlink_status(fs::path(path), error);
  if (fs::is_directory(status) && !safeToDelete(path)) refuse_protected(path);
  fs::remove(fs::path(path));
  return "OK";
}

std::string deleteDirectory(const std::string& path) {
  check_no_zero_byte(path, "Path");
  boost::system::error_code status_error;
  if (!fs::is_directory(fs::path(path), status_error)) return "ERROR: Not a directory " + path;
  if (!safeToDelete(path)) refuse_protected(path);
  try {
    fs::remove_all(fs::path(path));
  } catch (const fs::filesystem_error& error) {
    fail(std::string("ERROR: ") + error.code().category().name() + ":" +
         std::to_string(error.code().value()) + ":" + error.what());
  }
  return "OK";
}

bool safeToDelete(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;  // the system would see less of it
  if (is_protected(path)) return false;
  try {
    return !is_protected(normalise(path));
  } catch (const fs::filesystem_error&) {
    return false;  // a path that cannot be resolved is not deleted
  }
}

bool isUserDocLibApp(const std::string& path) {
  // Compiled once: the patterns are constant and the test runs for every delete.
  static const boost::regex home_folders(R"(^(\/users\/[^\/]+|~)\/?(Documents|Library|Applications|)$)",
                                         boost::regex::perl | boost::regex::icase);
  static const boost::regex system_contents(R"(^(\/users\/[^\/]+|~|)\/?(usr|etc|Library|Applications)\/.*$)",
                                            boost::regex::perl | boost::regex::icase);
  return boost::regex_match(path, home_folders) || boost::regex_match(path, system_contents);
}

std::vector<std::string> listDirectoryContents(const std::string& path, int option,
                                               ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  std::string entry;
  int number = isPathInZIP(path, entry);
  if (number >= 0) return list_archive(number, entry, archives);
  std::vector<std::string> names;
  boost::system::error_code error;
  if (!fs::is_directory(fs::path(path), error)) return names;
  for (const fs::directory_entry& item : fs::directory_iterator(fs::path(path))) {
    std::string name = item.path().filename().string();
    boost::system::error_code item_error;
    if (fs::is_directory(item.path(), item_error)) {
      if (wants_folders(option)) names.push_back(name + "/");
    } else if (wants_files(option)) {
      names.push_back(name);
    }
  }
  return names;
}

std::string list_files(const std::string& path, int option, ArchiveList* archives) {
  std::string listing;
  for (const std::string& name : listDirectoryContents(path, option, archives)) {
    if (name == "." || name == "..") continue;
    listing += name;
    listing += '\r';
  }
  return listing;
}

bool file_exists(const std::string& path, ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  std::string entry;
  int number = isPathInZIP(path, entry);
  if (number < 0) {
    boost::system::error_code error;
    return fs::is_regular_file(fs::path(path), error);
  }
  std::shared_ptr<ZipArchive> archive = open_archive(archives, number);
  return archive && archive->locate(entry) >= 0;
}

bool directory_exists(const std::string& path, ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  std::string entry;
  int number = isPathInZIP(path, entry);
  if (number < 0) {
    boost::system::error_code error;
    return fs::is_directory(fs::path(path), error);
  }
  std::shared_ptr<ZipArchive> archive = open_archive(archives, number);
  if (!archive) return false;
  if (entry.empty()) return true;
  const std::string folder = with_slash(entry);
  for (const std::string& name : archive->entry_names())
    if (starts_with(name, folder)) return true;
  return false;
}

int64_t file_size_of_path(const std::string& path) {
  check_no_zero_byte(path, "Path");
  return static_cast<int64_t>(fs::file_size(fs::path(path)));
}

int64_t file_size_of_handle(const OpenFileTable& table, int64_t handle) {
  fs::path path;
  return static_cast<int64_t>(fs::file_size(checked_disk_path(table, handle, path)));
}

int64_t getFileModificationTime(const std::string& path) {
  check_no_zero_byte(path, "Path");
  return static_cast<int64_t>(fs::last_write_time(fs::path(path)));
}

int64_t getModifiedTimeAdjusted(const std::string& path) {
  check_no_zero_byte(path, "Path");
  std::time_t written = fs::last_write_time(fs::path(path));
  if (written < 0) throw std::out_of_range("Cannot convert dates prior to Jan 1, 1970");
  std::tm local{};
  if (!localtime_r(&written, &local))
    fail("could not convert calendar time to local time");
  return static_cast<int64_t>(timegm(&local));
}

int64_t modified_time_of_handle(const OpenFileTable& table, int64_t handle) {
  fs::path path;
  return static_cast<int64_t>(fs::last_write_time(checked_disk_path(table, handle, path)));
}

std::string standard_directory(FileInfoTypes code, bool is_server,
                               const std::function<std::string(const std::string&)>& evaluate) {
  if (is_server) {
    switch (code) {
      case FileInfoTypes::TemporaryDirectory: return evaluate("Get(TemporaryPath)");
      case FileInfoTypes::DesktopDirectory: return evaluate("Get(DesktopPath)");
      case FileInfoTypes::DocumentsDirectory: return evaluate("Get(DocumentsPath)");
      default: return {};
    }
  }
  // The user's standard folders, looked up where the panels look them up.
  switch (code) {
    case FileInfoTypes::TemporaryDirectory: return with_slash(GetTempDirectory());
    case FileInfoTypes::DesktopDirectory: return with_slash(GetDesktopDirectory());
    case FileInfoTypes::DocumentsDirectory: return with_slash(GetDocumentsDirectory());
    case FileInfoTypes::HomeDirectory: return with_slash(GetHomeDirectory());
    case FileInfoTypes::ApplicationSupportDirectory: return with_slash(GetAppSupportDirectory());
    default: return {};
  }
}

bool platform_flag(FileInfoTypes code) {
#if defined(__APPLE__)
  return code == FileInfoTypes::IsMac;
#elif defined(_WIN32)
  return code == FileInfoTypes::IsWindows;
#else
  return code == FileInfoTypes::IsLinux;
#endif
}

}  // namespace zyl
