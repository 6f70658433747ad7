// The table of files opened with `open` (disk files and ZIP entries), addressed by handle.
#include "library/open_files.h"

#include <tinyxml2.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/diagnostics_channel.h"
#include "core/zero_bytes.h"
#include "library/library_state.h"
#include "library/xml_attribute_count.h"

namespace zyl {

namespace {

// Stands in for a line once the input is used up, so an empty line, which reads as "", stays
// distinct from the end.
constexpr const char* kEndOfFile = "{{EOF}}";

// The access modes of disk files and how each is opened.
struct DiskMode {
  std::string_view mode;
  const char* stdio_mode;
  bool writes;
};
// "wa" is the one mode that stdio gets under another name, "a+"; the rest pass through unchanged.
// The lookup is exact, so "r+" or "W" finds nothing and is refused.
constexpr DiskMode kDiskModes[] = {
    {"r", "r", false},   {"rb", "rb", false}, {"w", "w", true},
    {"wb", "wb", true},  {"wa", "a+", true},  {"ab", "ab", true},
};

// Null means an unknown mode, which open_disk_file turns into std::invalid_argument.
const DiskMode* find_disk_mode(const std::string& mode) {
  for (const DiskMode& entry : kDiskModes)
    if (entry.mode == mode) return &entry;
  return nullptr;
}

bool is_read_mode(const std::string& mode) { return mode == "r" || mode == "rb"; }

// Must list the modes that kDiskModes opens for writing: open_file, write_file and close_file
// decide by this test, not by the table.
bool is_write_mode(const std::string& mode) {
  return mode == "w" || mode == "wb" || mode == "wa" || mode == "ab";
}

// Appending to an archive entry starts from its stored bytes.
bool is_append_mode(const std::string& mode) { return mode == "wa" || mode == "ab"; }

// Reads errno, so call it straight after the failing call, before anything else can change that
// value.
[[noreturn]] void system_failure(const std::string& what) {
  throw std::system_error(errno, std::system_category(), what);
}

// One line of a stream without its line feed; "{{EOF}}" when nothing could be read.
std::string read_stream_line(FILE* stream) {
  std::string line;
  // The first character is read apart from the loop: EOF here means that nothing was left, while
  // EOF later just ends a last line without a line feed. "a\n\nb" gives "a", "", "b" and then the
  // marker.
  int c = getc_unlocked(stream);
  if (c == EOF) return kEndOfFile;
  for (; c != EOF && c != '\n'; c = getc_unlocked(stream)) line.push_back(static_cast<char>(c));
  return line;
}

// Reads from the current stream position, so after some line reads it returns the remainder, and
// "" at the end.
std::string read_stream_rest(FILE* stream, const std::string& path) {
  std::string text;
  char piece[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, stream)) > 0) text.append(piece, got);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(stream)) system_failure("failed to read file: " + path);
  return text;
}

// Gives the same results as read_stream_line, but from the slot's bytes. With "ab\ncd", read_pos
// goes from 0 to 3 after "ab", then to 5, the size, after "cd"; the next call returns the marker.
std::string read_buffer_line(file_entry& slot) {
  if (slot.read_pos >= slot.buffer.size()) return kEndOfFile;
  size_t end = slot.buffer.find('\n', slot.read_pos);
  size_t stop = end == std::string::npos ? slot.buffer.size() : end;
  std::string line = slot.buffer.substr(slot.read_pos, stop - slot.read_pos);
  slot.read_pos = end == std::string::npos ? stop : end + 1;
  return line;
}

// An archive entry: its archive must be one of the running package's open archives.
void open_archive_entry(file_entry& slot, int number, const std::string& entry,
                        ArchiveList* archives) {
  if (!find_archive(archives, number))
    throw std::runtime_error("Invalid ZIP index: " + std::to_string(number));
  std::shared_ptr<ZipArchive> archive = open_archive(archives, number);
  if (!archive) throw std::runtime_error("ZIP archive not opened: " + std::to_string(number));
  // A name no entry can take is refused now, not when the bytes are stored at close.
  if (is_write_mode(slot.mode)) {
    check_new_entry_name(entry);
    check_kind_clashes(*archive, {entry});
  }
  // Reading needs an existing entry and appending does not: a missing one starts with an empty
  // buffer and entry_index -1. Plain "w" and "wb" never look at the stored bytes.
  if (is_read_mode(slot.mode)) {
    int64_t index = archive->locate(entry);
    if (index < 0) throw std::runtime_error("File does not exists in ZIP archive: " + entry);
    slot.buffer = archive->read_entry(index);
    slot.entry_index = index;
  } else if (is_append_mode(slot.mode)) {
    int64_t index = archive->locate(entry);
    if (index >= 0) slot.buffer = archive->read_entry(index);
    slot.entry_index = index;
  }
  slot.path = entry;
  slot.archive = number;
  // Kept as a weak_ptr, so an open slot does not hold the archive alive; write_file and
  // store_archive_entry must lock it and check it again.
  slot.zip = archive;
}

void open_disk_file(file_entry& slot, const std::string& path) {
  slot.path = expandPath(path);
  const DiskMode* mode = find_disk_mode(slot.mode);
  // Checked before fopen, so an unknown mode neither creates nor truncates a file.
  if (!mode) {
    diagnostics_channel() << "Unsupported access mode: " << slot.mode << std::endl;
    throw std::invalid_argument("Invalid access mode: " + slot.mode + "/" + slot.path);
  }
  slot.stream.reset(std::fopen(slot.path.c_str(), mode->stdio_mode));
  if (!slot.stream) system_failure("failed to open(" + slot.mode + ") for file: " + slot.path);
}

// Stores the bytes of an entry opened for writing into the archive it belongs to.
void store_archive_entry(file_entry& slot) {
  std::shared_ptr<ZipArchive> archive = slot.zip.lock();
  if (!archive || !archive->is_open())
    throw std::runtime_error("ZIP archive not opened: " + std::to_string(slot.archive));
  // An empty buffer is refused, so closing an entry that got no bytes throws.
  if (slot.buffer.empty())
    throw std::runtime_error("Error allocating source for adding to zip archive");
  check_kind_clashes(*archive, {slot.path});  // the archive may have changed since the open
  archive->add_entry(slot.path, slot.buffer, "Error allocating source for adding to zip archive");
}

}  // namespace

// The result of fclose is dropped here, which is why close_file closes written streams itself.
void StdioFileCloser::operator()(FILE* file) const noexcept { std::fclose(file); }

// Takes the lowest free index: with slots 0 and 2 in use, the next file gets handle 1. An old
// handle can therefore name a different file after a close.
int32_t OpenFileTable::place(std::unique_ptr<file_entry> opened) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]) continue;
    slots_[i] = std::move(opened);
    return static_cast<int32_t>(i);
  }
  slots_.push_back(std::move(opened));
  return static_cast<int32_t>(slots_.size() - 1);
}

// The sign is tested before the cast, since -1 would become a huge unsigned value. The reference
// stays good while the table grows, because entries live on the heap, but ends when the slot is
// closed.
file_entry& OpenFileTable::open_slot(int64_t handle, const char* operation) {
  if (handle < 0 || static_cast<uint64_t>(handle) >= slots_.size())
    throw std::invalid_argument(std::string("File reference outside range (") + operation +
                                "): " + std::to_string(handle));
  file_entry* slot = slots_[static_cast<size_t>(handle)].get();
  if (!slot)
    throw std::invalid_argument(std::string("File reference is not open (") + operation +
                                "): " + std::to_string(handle));
  return *slot;
}

const file_entry* OpenFileTable::slot(int64_t handle) const {
  if (handle < 0 || static_cast<uint64_t>(handle) >= slots_.size()) return nullptr;
  return slots_[static_cast<size_t>(handle)].get();
}

int32_t OpenFileTable::open_file(const std::string& path, const std::string& mode,
                                 ArchiveList* archives) {
  check_no_zero_byte(path, "Path");
  // The file is opened aside and only a successful open takes a slot.
  auto opened = std::make_unique<file_entry>();
  opened->mode = mode;
  std::string entry;
  int number = isPathInZIP(path, entry);
  if (number >= 0) {
    open_archive_entry(*opened, number, entry, archives);
  } else {
    // Must come before the open, because "w" truncates the file at once. Read modes are let
    // through.
    if (is_write_mode(mode) && is_open_archive_file(archives, expandPath(path)))
      throw std::runtime_error("Cannot write over the file of an open archive: " + path);
    open_disk_file(*opened, path);
  }
  return place(std::move(opened));
}

std::string OpenFileTable::read_file(int64_t handle, ReadAmount amount) {
  file_entry& slot = open_slot(handle, "read");
  if (!is_read_mode(slot.mode))
    throw std::invalid_argument("File is opened in Write mode, cannot read: " + slot.path);
  if (amount == ReadAmount::Line) {
    if (slot.mode == "rb")
      throw std::invalid_argument("Cannot read a single line in binary mode (rb): " + slot.path);
    return slot.is_archive_entry() ? read_buffer_line(slot) : read_stream_line(slot.stream.get());
  }
  if (!slot.is_archive_entry()) return read_stream_rest(slot.stream.get(), slot.path);
  // Starts at read_pos, so after one line of "ab\ncd" the rest is "cd". The min keeps substr
  // within its valid range.
  std::string rest = slot.buffer.substr(std::min(slot.read_pos, slot.buffer.size()));
  slot.read_pos = slot.buffer.size();
  return rest;
}

void OpenFileTable::write_file(int64_t handle, const std::string& text) {
  file_entry& slot = open_slot(handle, "write");
  if (!is_write_mode(slot.mode))
    throw std::invalid_argument("File is opened in (" + slot.mode + ") mode, cannot write: " +
                                slot.path);
  if (slot.is_archive_entry()) {
    std::shared_ptr<ZipArchive> archive = slot.zip.lock();
    if (!archive || !archive->is_open()) throw std::runtime_error("Invalid archive reference");
    // Only memory changes here; the archive gets the bytes in close_file.
    slot.buffer += text;
    return;
  }
  FILE* stream = slot.stream.get();
  // The flush makes a disk error surface in this call rather than in a later one.
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
    system_failure("failed to write file: " + slot.path);
}

void OpenFileTable::close_file(int64_t handle) {
  if (handle < 0 || static_cast<uint64_t>(handle) >= slots_.size())
    throw std::invalid_argument("File reference outside range:  " + std::to_string(handle));
  // A reference to the owning pointer itself, so that resetting it frees the slot in the table.
  std::unique_ptr<file_entry>& slot = slots_[static_cast<size_t>(handle)];
  if (!slot) return;
  if (slot->is_archive_entry() && is_write_mode(slot->mode)) {
    try {
      store_archive_entry(*slot);
    } catch (const std::exception&) {
      // Bytes of an archive that is gone can never be stored: the slot is freed.
      // Any other failure keeps the slot and its bytes for another close.
      std::shared_ptr<ZipArchive> archive = slot->zip.lock();
      if (!archive || !archive->is_open()) slot.reset();
      throw;
    }
  }
  if (slot->stream && is_write_mode(slot->mode)) {
    // Released from its owner so that the deleter does not close it a second time. The path is
    // copied because the slot is freed before the result of fclose is known; a failed close still
    // frees the handle.
    FILE* stream = slot->stream.release();
    std::string path = slot->path;
    slot.reset();
    if (std::fclose(stream) != 0) system_failure("failed to close file: " + path);
    return;
  }
  // Reached by disk files opened for reading, whose deleter closes the stream, and by archive
  // entries that were read or have just been stored.
  slot.reset();
}

// Goes through read_file, so the handle must be in a read mode, lines already read are not part of
// the document, and the handle stays open at its end.
std::unique_ptr<tinyxml2::XMLDocument> OpenFileTable::read_xml_file(int64_t handle) {
  std::string text = read_file(handle, ReadAmount::WholeFile);
  if (hasElementWithMoreAttributes(text, max_xml_attributes))
    throw std::runtime_error("Failed to parse XML content: " + tooManyAttributesText(max_xml_attributes));
  auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document->Parse(text.c_str()) != tinyxml2::XML_SUCCESS) {
    // Copied before the reset, because the error text belongs to the document.
    std::string reason = document->ErrorStr() ? document->ErrorStr() : "";
    document.reset();
    throw std::runtime_error("Failed to parse XML content: " + reason);
  }
  return document;
}

}  // namespace zyl
