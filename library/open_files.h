// The table of files that ZYL code opened with `open` (disk files and entries of open
// ZIP archives), addressed by handles: the index of a slot, counted from 0.
//
// The runtime keeps one process-wide table (`filetable`); handles outlive the run
// that made them and stay valid until `close` or until the table is cleared at
// shutdown. A closed slot is reused by the next open. Disk files are read and written
// through stdio streams; written bytes are flushed at every write. An archive entry
// opened for writing collects its bytes in the slot and is stored into its archive at
// close; an entry opened for reading is read into the slot when it is opened. A slot
// of an archive entry keeps the archive it was opened on, whichever package runs later.
//
// Errors: std::invalid_argument for bad handles, modes and wrong-mode use,
// std::system_error for disk files that do not open or write, std::runtime_error for
// archive problems. Not thread-safe: the table is used on the host's calling thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library/zip_archives.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

struct StdioFileCloser {
  void operator()(FILE* file) const noexcept;
};
using StdioFilePtr = std::unique_ptr<FILE, StdioFileCloser>;

// One open file.
struct file_entry {
  std::string path;    // disk: the path after expandPath; archive entry: the entry name
  std::string mode;    // the access mode as written
  StdioFilePtr stream;  // disk files only
  std::string buffer;  // archive entries: the bytes read at open, or to store at close
  size_t read_pos = 0;  // archive entries opened for reading: next byte to read
  int32_t archive = -1;  // archive entries: the archive number at open; -1 for disk
  int64_t entry_index = -1;  // archive entries: index of the entry when it existed
  std::weak_ptr<ZipArchive> zip;  // archive entries: the archive they belong to

  bool is_archive_entry() const { return archive >= 0; }
};

// How a text is read by READ.
enum class ReadAmount { Line, WholeFile };

class OpenFileTable {
 public:
  // `open(path, mode)`: the new handle. `archives` are those of the running package
  // (null when none). Disk modes: "r", "rb", "w", "wb", "wa" (append, text), "ab". A
  // path holding a zero byte throws std::invalid_argument "Path holds a zero byte: " +
  // path before anything is opened.
  int32_t open_file(const std::string& path, const std::string& mode, ArchiveList* archives);
  // `read(handle)` / `readline(handle)`. A line read past the end gives "{{EOF}}".
  std::string read_file(int64_t handle, ReadAmount amount);
  // `write(handle, text)`.
  void write_file(int64_t handle, const std::string& text);
  // `close(handle)`. Closing a free slot does nothing. A failed store into an
  // archive leaves the slot open with its bytes, so the close can be repeated.
  void close_file(int64_t handle);
  // The whole file parsed as XML (entities processed, whitespace preserved); the
  // caller owns the document. Throws "Failed to parse XML content: " + parser text, or
  // + tooManyAttributesText for an element with more than max_xml_attributes attributes.
  std::unique_ptr<tinyxml2::XMLDocument> read_xml_file(int64_t handle);

  // The open slot with this handle; null when out of range or free.
  const file_entry* slot(int64_t handle) const;
  size_t size() const { return slots_.size(); }
  // Drops every slot (shutdown); unstored archive bytes are dropped.
  void clear() { slots_.clear(); }

 private:
  // Puts an opened file into the first free slot (or a new one); its handle.
  int32_t place(std::unique_ptr<file_entry> opened);
  file_entry& open_slot(int64_t handle, const char* operation);

  std::vector<std::unique_ptr<file_entry>> slots_;  // null = free slot
};

}  // namespace zyl
