// ZIP archives opened by ZYL code, and archive addresses.
//
// A package keeps the archives its code opened in an `ArchiveList`, a vector of
// `ArchiveObject` records (its `archives` member): `open_zip` hands out the prefix
// "ZIP<n>:" where n is the record's index, and every file operation of the library
// accepts an address made of that prefix and an entry name. Changes (entries added,
// replaced or removed) are held by libzip and written to the archive file when the
// archive is closed: by `close_zip` or, for archives still open, when the last record
// holding the archive is destroyed.
//
// An open archive is a `ZipArchive` shared between its record and, weakly, the slots
// of the open-file table that address its entries; closing it ends the sharing, so a
// slot can tell that its archive is gone instead of touching a released handle.
//
// Failures are std::runtime_error with the texts given at each function; file-system
// failures inside extract and add are boost::filesystem::filesystem_error.
// Not thread-safe: an archive list belongs to the thread that runs its package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;  // libzip's archive handle (zip_t)
struct zip_source;  // libzip's source of an entry's bytes (zip_source_t)

namespace zyl {

enum class ArchiveTypes : int32_t { ZIP = 1 };

// How an archive file is opened: `Update` reads an existing archive and creates a
// missing one; `ReadOnly` reads an existing archive and never writes it; `Replace`
// starts empty whatever the file holds, and closing writes the new archive to a
// temporary file beside the old one and renames it over the old file once complete (an
// archive that received no entry leaves the old file alone).
enum class ZipOpenMode : int32_t { Update = 0, ReadOnly = 1, Replace = 2 };

// True for an entry name that would leave the folder it is extracted to: an absolute
// name or one with a ".." component.
bool is_unsafe_entry_name(const std::string& name);

// True for a name that no new entry gets: the empty name, an unsafe name, one that starts
// with a drive letter ("C:/x", "c:x"), or one with an empty component between its
// separators ("/" or "\\"), such as "a//b" or "a/".
bool is_invalid_new_entry_name(const std::string& name);

// The most bytes an entry name holds: the archive stores its length in 16 bits.
inline constexpr size_t kMaxEntryNameBytes = 65535;

// The one check of every name an entry is written under (added, copied, moved in, a
// folder, a file opened for writing). Throws std::invalid_argument "Entry name holds a
// zero byte: " + name (core/zero_bytes.h), and "Invalid entry name: " + name for the names
// is_invalid_new_entry_name refuses, and for a name that is longer, as stored (a
// folder's with its trailing "/"), than kMaxEntryNameBytes: "Invalid entry name: " +
// its first 60 bytes + "… is " + length + " bytes long; a ZIP entry name holds at most
// 65535". A name that is not UTF-8 (entry names are stored as UTF-8) throws "Invalid
// entry name, not UTF-8: " + the name with each stray byte shown as \xNN.
void check_new_entry_name(const std::string& name, bool folder = false);

// The bytes of an entry, deflated as they are given (at zlib's default level), so that a
// large entry is produced piece by piece and never held whole: only its compressed
// bytes are kept. ZipArchive::add_entry takes it over; the archive writes the
// compressed bytes as they are.
class DeflatedEntry {
 public:
  DeflatedEntry();
  ~DeflatedEntry();
  DeflatedEntry(DeflatedEntry&&) noexcept;
  DeflatedEntry& operator=(DeflatedEntry&&) noexcept;

  void append(std::string_view bytes);
  // The bytes given so far (before they are compressed); their count.
  uint64_t size() const;
  // Ends the stream; nothing can be appended afterwards. add_entry calls it.
  void finish();
  // The bytes given, inflated again (for an entry read back before the archive is
  // written).
  std::string inflated() const;

  struct State;  // the stream, the compressed bytes and what the archive reads from them

 private:
  std::unique_ptr<State> state_;
  friend class ZipArchive;
};

// One open archive file.
class ZipArchive {
 public:
  // Takes over an archive handle that libzip opened for `path`; `replacing` when it was
  // opened with ZipOpenMode::Replace.
  ZipArchive(zip* handle, std::string path, bool replacing = false);
  // An archive still open is written and closed; if that fails its changes are
  // dropped and the failure is reported on the diagnostics channel.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::string& path() const { return path_; }
  bool is_open() const { return handle_ != nullptr; }
  // True when the archive was opened read-only: it takes no change.
  bool is_read_only() const;

  // Index of the entry with exactly this (UTF-8) name; -1 when there is none (always for
  // a name holding a zero byte).
  int64_t locate(const std::string& name) const;
  // Number of entry indexes, including entries deleted since the archive was opened.
  int64_t entry_count() const;
  // Name of entry `index`; empty for a deleted entry.
  std::string entry_name(int64_t index) const;
  // Names of all live entries, in entry order.
  std::vector<std::string> entry_names() const;
  // True when the name of some live entry other than `except` begins with `head`. For a
  // head ending in "/" (a folder) the index of folders answers (built by one pass over
  // the names when first used), at a cost that grows with the head and `except`, not
  // with the archive; another head is compared with every name.
  bool has_entry_starting_with(const std::string& head, const std::string& except = {}) const;
  // The length of the shortest folder of `name` (the text before one of its "/") that
  // locate finds as an entry; std::string::npos when there is none. Costs a walk along
  // the name, not a pass over the archive.
  size_t first_folder_named_as_entry(const std::string& name) const;
  // Number of entry names read by passes over all the entries (the index of folders
  // built, a head that is no folder looked for) since the archive was opened: the cost
  // that grows with the archive, which tests count.
  uint64_t names_scanned() const { return names_scanned_; }
  // True when the entry is a symbolic link made by a Unix zip tool.
  bool is_symlink_entry(int64_t index) const;

  // The entry's bytes. Throws `open_error`, or libzip's text for the archive when
  // `open_error` is empty, when the entry does not open; a read error throws
  // "Error reading from ZIP archive: " + libzip's text.
  std::string read_entry(int64_t index, const std::string& open_error = {}) const;
  // The same, refusing an entry whose size (as the archive's directory states it, and
  // as it inflates) passes `max_size`: "Entry " + name + " is larger than " + max_size +
  // " bytes". Memory is never spent beyond the limit.
  std::string read_entry_limited(int64_t index, uint64_t max_size) const;
  // The same limit for an entry read piece by piece: each call of the returned reader
  // appends the next bytes (at most 64 KiB) to its text and returns false once the entry
  // has ended. The reader uses this archive, which must stay open while it is used.
  std::function<bool(std::string&)> read_entry_pieces(int64_t index, uint64_t max_size) const;
  // Writes the entry to the file `destination` (created or truncated). Throws
  // "Failed to open file in ZIP archive.", "Failed to open destination file: " +
  // destination and "Error occurred while writing to destination file.".
  void extract_entry(int64_t index, const std::string& destination) const;

  // Adds or replaces the entry `name` (flagged UTF-8) with `bytes`. Throws the errors
  // of check_new_entry_name, `source_error` when libzip cannot take the bytes and
  // "Error adding file to archive" when it cannot add the entry.
  // The bytes are moved in when the caller gives them up.
  void add_entry(const std::string& name, std::string bytes, const std::string& source_error);
  // Adds or replaces the entry `name` with entry `index` of `source` as it stands. The
  // bytes are not read now: when this archive is written, libzip copies them from
  // `source` as they are stored (compressed, unchanged), so memory does not grow with
  // the entry. `source` must stay open until then (closed earlier, this archive fails to
  // write). Throws `refused` + libzip's text when `source` cannot read the entry (an
  // encrypted one, an unknown method), the errors of check_new_entry_name
  // and "Error adding file to archive".
  void copy_entry(const ZipArchive& source, int64_t index, const std::string& name,
                  const std::string& refused = {});
  // The uncompressed size the archive's directory states for the entry (of an entry
  // added since the archive was opened, its bytes); 0 for a deleted entry.
  uint64_t declared_size(int64_t index) const;
  // The same with bytes deflated while they were produced; reading the entry back before
  // the archive is written inflates them.
  void add_entry(const std::string& name, DeflatedEntry entry, const std::string& source_error);
  // Adds or replaces the entry `name` as a symbolic link to `target`: the entry holds the
  // target's text and is marked a link as Unix zip tools mark one. Throws as add_entry.
  void add_link_entry(const std::string& name, const std::string& target);
  // Marks an entry deleted; the archive file changes at close. Throws "Cannot delete " +
  // name + ": the archive is open read-only" or "Error deleting entry from archive: " + name.
  void delete_entry(int64_t index);
  // Adds the folder entry name + "/" (`name` without the trailing "/"). Throws the errors
  // of check_new_entry_name, "Cannot add folder " + name + "/: the archive is open
  // read-only" and "Error adding folder to archive: " + name + "/: " + libzip's text.
  void add_folder_entry(const std::string& name);
  // A disk file that moved into this archive with `size` bytes of checksum `crc`: removed
  // once the archive was written, unless the path then holds other bytes (a file written
  // or extracted there since), which stay.
  void remove_after_close(std::string disk_path, uint64_t size, uint32_t crc);
  // A link that moved into this archive: removed once the archive was written, unless
  // the path then holds anything but a link to the same target.
  void remove_link_after_close(std::string disk_path, std::string target);

  // Writes all changes and releases the handle. On failure throws
  // "Failed to close zip: " + libzip's text + "\n" and the archive stays open. After
  // a successful write the files moved into the archive are removed; a failure there
  // throws "Failed to remove moved file after closing zip: " + the reason.
  void close();
  // Closes without throwing (destructor, package replaced); errors go to the diagnostics
  // channel.
  void close_quietly() noexcept;
  // Releases the handle and drops every change: the archive file stays as it was.
  void discard() noexcept;
  // Drops every change made since the archive was opened; the archive stays open.
  void revert_changes() noexcept;

  // libzip's description of the archive's last error.
  std::string error_text() const;
  // True when libzip refused the last change because the archive was opened read-only.
  bool refused_as_read_only() const;

 private:
  struct Discard {
    void operator()(zip* handle) const noexcept;
  };
  // Bytes of the entries added since the archive was opened, by entry index: libzip
  // reads them from here when it writes the archive, and cannot read them back before.
  std::map<int64_t, std::unique_ptr<std::string>> added_;  // stable addresses
  std::map<int64_t, std::unique_ptr<DeflatedEntry>> deflated_;  // the same, compressed
  // The bytes of an entry added since the archive was opened (inflated into `scratch`
  // when they are compressed); null for an entry of the archive file.
  const std::string* added_bytes(int64_t index, std::string& scratch) const;
  // Adds or replaces the entry `name` with `source` (freed when libzip refuses it) and
  // keeps what the source reads, `bytes` or `deflated` (none for an entry copied from
  // another archive), until libzip has let go of it; the entry's index. Throws "Error
  // adding file to archive".
  int64_t add_source(const std::string& name, zip_source* source,
                     std::unique_ptr<std::string> bytes, std::unique_ptr<DeflatedEntry> deflated);
  std::unique_ptr<zip, Discard> handle_;  // declared after added_: released first
  std::string path_;
  bool replacing_ = false;
  struct MovedFile {
    std::string path;
    uint64_t size;
    uint32_t crc;
    bool link;
    std::string target;  // a link's
  };
  std::vector<MovedFile> pending_removals_;  // files moved in, removed after close
  // For every folder of the live entries' names (the text before each "/"), the number of
  // entries below it, and for every name the number of entries of that name. Built from
  // the names on first use and kept up to date by each change made here; dropped when
  // libzip changes the names itself (changes reverted, the archive closed).
  struct NameIndex;
  mutable std::unique_ptr<NameIndex> name_index_;
  mutable uint64_t names_scanned_ = 0;
  NameIndex& name_index() const;
  // Entry `index` as libzip names it now (null for a deleted one) into or out of the
  // index of folders, when it has been built.
  void index_name(int64_t index, int step);
  void index_name(const char* name, int step);
  // Entry `index` added by libzip, in place of entry `replaced` (named `old_name`) or as
  // a new one when `replaced` is -1; `count` entries were there before.
  void noted_added(int64_t index, int64_t replaced, int64_t count, const std::string& old_name);
};

// One archive record of a package: open, or closed and waiting for reuse.
struct ArchiveObject {
  ArchiveTypes type = ArchiveTypes::ZIP;
  std::string path;    // the archive file's path after expandPath
  std::string prefix;  // "ZIP<" + id + ">:", empty until the first successful open
  std::shared_ptr<ZipArchive> zip;  // the open archive; none when closed
  bool is_open = false;
  int32_t id = 0;  // index of the record in its list, fixed at creation

  // Opens (or prepares to create) the archive at `path` and returns the prefix.
  // Throws "OpenZIP - Invalid archive type", "Path holds a zero byte: " + path and
  // "Failed to open zip file: " + libzip's text + "\n".
  std::string openZIP(const std::string& path, ZipOpenMode mode = ZipOpenMode::Update);
};

// The archives of one package, in record order (a package record's `archives`). A
// record is never removed; a closed one is reused by the next open. Copies of a
// record share its open archive. When the last record holding an open archive goes
// (its package is replaced or cleared), the archive is written and closed, so its
// changes are not lost.
using ArchiveList = std::vector<ArchiveObject>;

// The first closed record, or a new one appended at the end.
ArchiveObject& claim_archive_record(ArchiveList& archives);
// `open_zip(path)`: opens the archive in a claimed record and returns its prefix.
std::string open_zip(ArchiveList& archives, const std::string& path,
                     ZipOpenMode mode = ZipOpenMode::Update);
// Drops the archive with this prefix without writing it (its file stays as it was) and
// marks its record closed; nothing happens when no open record has the prefix.
void discard_zip(ArchiveList& archives, const std::string& prefix) noexcept;
// `close_zip prefix`: writes and closes the archive with this prefix. Throws
// "close_ZIP - prefix not found: " + prefix, "close_ZIP - archive already closed: " +
// prefix, or the close errors of ZipArchive::close.
void close_zip(ArchiveList& archives, const std::string& prefix);
// Writes and closes every open archive of the list; errors go to the diagnostics channel.
void close_all_archives(ArchiveList& archives) noexcept;
// The record with this number; null when the number is out of range or there are
// no archives.
ArchiveObject* find_archive(ArchiveList* archives, int64_t number);
// The open archive with this number; null when out of range or closed.
std::shared_ptr<ZipArchive> open_archive(ArchiveList* archives, int64_t number);
// True when the disk path `path` names the file of an archive open in `archives` (links
// and "." or ".." resolved): writing there would be overwritten when the archive is
// written, or would pull the archive's file away from under it.
bool is_open_archive_file(const ArchiveList* archives, const std::string& path);

// The archive number of an address "ZIP<n>:entry" (the whole text must have this
// form), with the entry name in `rest`; -1 when `path` is no address (`rest` is not
// touched). A number too large for an int throws std::out_of_range.
int isPathInZIP(const std::string& path, std::string& rest);

// A leading "~" replaced by the value of HOME (when set); otherwise `path` itself.
std::string expandPath(const std::string& path);

// Refuses to write `names` (a folder's ending in "/") into the archive when a file and a
// folder of one name would result, among the archive's entries and the names together:
// "Cannot write " + name + ": a file of that name is in the archive: " + file, for a name
// below a file entry, and "Cannot write " + name + ": a folder of that name is in the
// archive: " + name + "/", for a file where a folder is. Costs one pass over the names.
void check_kind_clashes(const ZipArchive& archive, const std::vector<std::string>& names);

// Writes entry `index` to the file `destination`; see ZipArchive::extract_entry.
void extractSingleFileFromZipArchive(const ZipArchive& archive, int64_t index,
                                     const std::string& destination);
// The same for the entry with exactly this name; into an existing folder the file
// keeps the entry's last name component. Throws "Source zip file not found: " + name
// and "Unsafe entry name in archive: " + name for names with ".." or a leading "/".
void extractSingleFileFromZipArchive(const ZipArchive& archive, const std::string& name,
                                     const std::string& destination);
// One entry (a source not ending in "/") or every entry below a folder of the
// archive (empty source: the whole archive) to `destination`; folder entries become
// folders. Nothing is written outside `destination`: an entry whose name or target
// escapes it throws "Unsafe entry name in archive: " + name before anything is
// written. `extracted` (optional) receives the indexes of the entries written.
// Result "OK".
std::string extractFromZipArchive(const ZipArchive& archive, const std::string& source,
                                  const std::string& destination,
                                  std::vector<int64_t>* extracted = nullptr);
// Adds one regular disk file (a link is followed) under `destination` (when it is empty
// or ends in "/", the file's own name is appended), reading no more than its size. An
// empty file is not added: "Empty file". When
// moving, the file is removed once the archive was written. Throws the errors of
// check_new_entry_name (before the file is read), "Failed to open source file: " +
// source, "Failed to read source file: " + source and "Error adding file to archive".
std::string AddSingleFileToArchive(ZipArchive& archive, const std::string& source,
                                   const std::string& destination, bool move);
// A disk file (as above) or a folder tree, each file under destination + "/" + its path
// below the folder, as on disk ("q" and x.txt give q/x.txt; an empty destination, the
// archive's root). Empty files are skipped; an empty folder below gets a folder entry.
// Links are taken as links (a link entry holding the target), never followed; a link
// named as the source is followed by a copy and taken itself by a move. Only regular
// files, folders and links are taken: anything else throws "Cannot copy " + path + ":
// not a regular file, folder or link". A move of the archive's own file throws "Cannot
// move the archive's own file into it: " + path. Every name is checked and every file
// read before the first entry is written: a refusal writes nothing and, for a move,
// removes nothing. Throws "copy_file - source path not specified" for an empty source,
// and the errors of check_kind_clashes. Result "OK" or the single file's result.
std::string AddFilesToArchive(ZipArchive& archive, const std::string& source,
                              const std::string& destination, bool move);

}  // namespace zyl
