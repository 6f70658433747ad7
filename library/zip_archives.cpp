// ZIP archives opened by scripts: opening, reading and writing entries, archive addresses.
#include "library/zip_archives.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/locale/utf.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/diagnostics_channel.h"
#include "core/keyed_hash.h"
#include "core/zero_bytes.h"

namespace fs = boost::filesystem;

namespace zyl {

namespace {

constexpr size_t kPieceSize = 64 * 1024;  // copy buffer for entry reads

struct ZipFileCloser {
  void operator()(zip_file_t* file) const noexcept {
    if (file) zip_fclose(file);
  }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct StdioCloser {
  void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using StdioPtr = std::unique_ptr<FILE, StdioCloser>;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Hands an open entry's bytes to `sink` piece by piece; a read error throws.
template <class Sink>
void copy_pieces(zip_file_t* file, Sink&& sink) {
  char piece[kPieceSize];
  for (;;) {
    zip_int64_t got = zip_fread(file, piece, sizeof piece);
    if (got == 0) return;
    if (got < 0) fail(std::string("Error reading from ZIP archive: ") + zip_file_strerror(file));
    sink(piece, static_cast<size_t>(got));
  }
}

bool ends_with_slash(const std::string& text) { return !text.empty() && text.back() == '/'; }

bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// Joins a folder path and a name with exactly one "/" between them.
std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || ends_with_slash(folder)) return folder + name;
  return folder + "/" + name;
}

// The text after the last "/" (the whole text when there is none).
std::string last_component(const std::string& name) {
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// Entry names must stay inside the folder they are extracted to: no absolute
// names and no ".." components.
bool is_unsafe_entry_name(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool is_invalid_new_entry_name(const std::string& name) {
  // An entry without a name is listed under none and extracted over another.
  if (name.empty() || is_unsafe_entry_name(name)) return true;
  const bool drive_letter = name.size() >= 2 && name[1] == ':' &&
                            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive_letter) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (end == start) return true;
    start = end + 1;
  }
  return false;
}

namespace {

bool is_valid_utf8(const std::string& text) {
  const char* position = text.data();
  const char* const end = text.data() + text.size();
  while (position != end)
    if (boost::locale::utf::utf_traits<char>::decode(position, end) >= boost::locale::utf::incomplete)
      return false;
  return true;
}

// The name with every byte that is not part of a UTF-8 character shown as \xNN, so that a
// message can quote it.
std::string shown_name(const std::string& name) {
  std::string shown;
  const char* position = name.data();
  const char* const end = name.data() + name.size();
  while (position != end) {
    const char* start = position;
    if (boost::locale::utf::utf_traits<char>::decode(position, end) < boost::locale::utf::incomplete) {
      shown.append(start, position);
      continue;
    }
    position = start + 1;
    static const char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(*start);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
  }
  return shown;
}

}  // namespace

void check_new_entry_name(const std::string& name, bool folder) {
  check_no_zero_byte(name, "Entry name");
  if (is_invalid_new_entry_name(name)) fail("Invalid entry name: " + name);
  // An entry name is stored as UTF-8: libzip refuses other bytes only when it adds the entry.
  if (!is_valid_utf8(name)) fail("Invalid entry name, not UTF-8: " + shown_name(name));
  const size_t stored = name.size() + (folder ? 1 : 0);
  if (stored <= kMaxEntryNameBytes) return;
  // The name itself would make the message as long as the name: its start is enough.
  size_t shown = 60;
  while ((static_cast<unsigned char>(name[shown]) & 0xC0) == 0x80) --shown;
  fail("Invalid entry name: " + name.substr(0, shown) + "… is " + std::to_string(stored) +
       " bytes long; a ZIP entry name holds at most " + std::to_string(kMaxEntryNameBytes));
}

namespace {

[[noreturn]] void refuse_entry(const std::string& name) {
  fail("Unsafe entry name in archive: " + name);
}

// A symbolic-link entry is refused when its target leaves the extraction folder;
// otherwise it is written as a plain file holding the target, like any entry.
void check_entry(const ZipArchive& archive, int64_t index, const std::string& name) {
  if (is_unsafe_entry_name(name)) refuse_entry(name);
  if (!archive.is_symlink_entry(index)) return;
  if (is_unsafe_entry_name(archive.read_entry(index))) refuse_entry(name);
}

// The normalised absolute form of a path, following the links that exist on disk.
fs::path normalised(const std::string& path) {
  return fs::weakly_canonical(fs::absolute(fs::path(path)));
}

bool is_inside(const fs::path& folder, const fs::path& target) {
  std::string outer = folder.string();
  std::string inner = target.string();
  if (inner == outer) return true;
  if (!ends_with_slash(outer)) outer += '/';
  return starts_with(inner, outer);
}

std::string libzip_open_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// DeflatedEntry

struct DeflatedEntry::State {
  z_stream stream{};
  bool finished = false;
  std::string compressed;
  uint64_t size = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  // What libzip reads when it writes the archive.
  size_t offset = 0;
  std::time_t mtime = 0;
  zip_error_t error{};

  State() {
    // Raw deflate (no zlib header), as an archive entry holds it; the window and memory
    // level libzip uses itself.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
    zip_error_init(&error);
  }
  ~State() {
    deflateEnd(&stream);
    zip_error_fini(&error);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs the stream over `bytes` (Z_FINISH ends it), growing the compressed text.
  void deflatePiece(std::string_view bytes, int flush) {
    constexpr size_t kMaxInput = std::numeric_limits<uInt>::max() / 2;
    do {
      const size_t piece = std::min(bytes.size(), kMaxInput);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      stream.avail_in = static_cast<uInt>(piece);
      const int mode = piece == bytes.size() ? flush : Z_NO_FLUSH;
      int result = Z_OK;
      do {
        if (compressed.size() - stream.total_out < 16384)
          compressed.resize(std::max<size_t>(compressed.size() * 2, 65536));
        const size_t room = compressed.size() - stream.total_out;
        stream.next_out = reinterpret_cast<Bytef*>(compressed.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(std::min(room, kMaxInput));
        result = deflate(&stream, mode);
        if (result == Z_STREAM_ERROR) fail("Error compressing ZIP entry");
      } while (stream.avail_in > 0 || (mode == Z_FINISH && result != Z_STREAM_END));
      bytes.remove_prefix(piece);
    } while (!bytes.empty());
  }
};

DeflatedEntry::DeflatedEntry() : state_(std::make_unique<State>()) {}
DeflatedEntry::~DeflatedEntry() = default;
DeflatedEntry::DeflatedEntry(DeflatedEntry&&) noexcept = default;
DeflatedEntry& DeflatedEntry::operator=(DeflatedEntry&&) noexcept = default;

void DeflatedEntry::append(std::string_view bytes) {
  if (state_->finished) fail("Error compressing ZIP entry: the entry has ended");
  if (bytes.empty()) return;
  state_->size += bytes.size();
  for (std::string_view rest = bytes; !rest.empty();) {
    const size_t piece = std::min<size_t>(rest.size(), std::numeric_limits<uInt>::max());
    state_->crc = crc32(state_->crc, reinterpret_cast<const Bytef*>(rest.data()),
                        static_cast<uInt>(piece));
    rest.remove_prefix(piece);
  }
  state_->deflatePiece(bytes, Z_NO_FLUSH);
}

uint64_t DeflatedEntry::size() const { return state_->size; }

void DeflatedEntry::finish() {
  if (state_->finished) return;
  state_->deflatePiece({}, Z_FINISH);
  state_->compressed.resize(state_->stream.total_out);
  state_->compressed.shrink_to_fit();
  state_->finished = true;
}

std::string DeflatedEntry::inflated() const {
  std::string bytes(static_cast<size_t>(state_->size), '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  stream.next_in = reinterpret_cast<Bytef*>(state_->compressed.data());
  stream.avail_in = static_cast<uInt>(state_->compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(bytes.data());
  stream.avail_out = static_cast<uInt>(bytes.size());
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  if (result != Z_STREAM_END) fail("Error reading from ZIP archive: damaged compressed entry");
  return bytes;
}

namespace {

// The libzip source of a deflated entry: the compressed bytes, stated as such, so that
// libzip copies them instead of compressing again.
zip_int64_t deflated_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* state = static_cast<DeflatedEntry::State*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN: state->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
      const size_t count = std::min<size_t>(length, state->compressed.size() - state->offset);
      std::memcpy(data, state->compressed.data() + state->offset, count);
      state->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_MTIME;
      stat->size = state->size;
      stat->comp_size = state->compressed.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = static_cast<zip_uint32_t>(state->crc);
      stat->mtime = state->mtime;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&state->error, data, length);
    case ZIP_SOURCE_FREE: return 0;  // the archive owns the state
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ZipArchive

void ZipArchive::Discard::operator()(zip* handle) const noexcept { zip_discard(handle); }

ZipArchive::ZipArchive(zip* handle, std::string path, bool replacing)
    : handle_(handle), path_(std::move(path)), replacing_(replacing) {}

ZipArchive::~ZipArchive() { close_quietly(); }

int64_t ZipArchive::locate(const std::string& name) const {
  if (!handle_ || name.find('\0') != std::string::npos) return -1;  // no entry has such a name
  return zip_name_locate(handle_.get(), name.c_str(), 0);
}

int64_t ZipArchive::entry_count() const {
  if (!handle_) return 0;
  return zip_get_num_entries(handle_.get(), 0);
}

std::string ZipArchive::entry_name(int64_t index) const {
  if (!handle_) return {};
  const char* name = zip_get_name(handle_.get(), static_cast<zip_uint64_t>(index), 0);
  return name ? std::string(name) : std::string();
}

std::vector<std::string> ZipArchive::entry_names() const {
  std::vector<std::string> names;
  int64_t count = entry_count();
  for (int64_t i = 0; i < count; ++i) {
    std::string name = entry_name(i);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Every name is cut at its "/": each text between two of them is a part, known by the
// folder it is in (the part before it, 0 for the top) and its text. A part followed by a
// "/" is a folder and counts the entries below it; the last part of a name (empty for a
// folder's entry, "a/b/") counts the entries of exactly that name. Each part of a name
// costs one lookup, and the index holds each part once, so its size follows the bytes
// of the names.
struct ZipArchive::NameIndex {
  struct Key {
    uintptr_t folder;  // the address of the folder's counts; 0 for the top
    std::string part;
    bool operator==(const Key& other) const { return folder == other.folder && part == other.part; }
  };
  // Not throwing, so that the table keeps no hash beside each part; keyed, so that no
  // archive can be made whose names pile up in one bucket.
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      return keyed_hash(key.part) ^ (key.folder * 0x9E3779B97F4A7C15ull);
    }
  };
  struct Counts {
    uint64_t below = 0;  // entries below the folder
    uint64_t named = 0;  // entries of exactly this name
  };
  // A part stays while an entry has it, so parts below a folder go before the folder does
  // and the address of a folder's counts, reused by a later folder, names no stale part.
  std::unordered_map<Key, Counts, KeyHash> parts;
  Key probe;  // reused for lookups, so that they allocate nothing once it has grown

  static uintptr_t id(const Counts& counts) { return reinterpret_cast<uintptr_t>(&counts); }

  // Adds a name (step 1) or removes one (step -1); false when a removed name was not there.
  bool change(std::string_view name, int step) {
    uint64_t folder = 0;
    for (size_t start = 0;;) {
      const size_t slash = name.find('/', start);
      const bool last = slash == std::string_view::npos;
      const std::string_view part = name.substr(start, last ? std::string_view::npos : slash - start);
      Key key{folder, std::string(part)};
      auto found = parts.find(key);
      if (found == parts.end()) {
        if (step < 0) return false;
        found = parts.emplace(std::move(key), Counts{}).first;
      }
      Counts& counts = found->second;
      uint64_t& count = last ? counts.named : counts.below;
      if (step < 0 && count == 0) return false;
      count += step;
      folder = id(counts);
      if (counts.below == 0 && counts.named == 0) parts.erase(found);
      if (last) return true;
      start = slash + 1;
    }
  }

  // The counts of `part` in the folder `folder`; null when no entry has it.
  const Counts* step(uint64_t folder, std::string_view part) {
    probe.folder = folder;
    probe.part.assign(part);
    auto found = parts.find(probe);
    return found == parts.end() ? nullptr : &found->second;
  }

  // The counts of the part that ends `name` (before the "/" that ends a folder's head);
  // null when no entry has it.
  const Counts* find(std::string_view name) {
    uint64_t folder = 0;
    for (size_t start = 0;;) {
      const size_t slash = name.find('/', start);
      const bool last = slash == std::string_view::npos;
      const Counts* counts = step(folder, name.substr(start, last ? std::string_view::npos : slash - start));
      if (!counts || last) return counts;
      folder = id(*counts);
      start = slash + 1;
    }
  }

  // Entries named exactly `name`.
  uint64_t named(std::string_view name) {
    const Counts* counts = find(name);
    return counts ? counts->named : 0;
  }

  // Entries whose names begin with `head`, which ends in "/".
  uint64_t below(std::string_view head) {
    const Counts* counts = find(head.substr(0, head.size() - 1));
    return counts ? counts->below : 0;
  }
};

ZipArchive::NameIndex& ZipArchive::name_index() const {
  if (name_index_) return *name_index_;
  auto built = std::make_unique<NameIndex>();
  const int64_t count = entry_count();
  built->parts.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(handle_.get(), static_cast<zip_uint64_t>(i), 0);
    ++names_scanned_;
    if (name) built->change(name, 1);
  }
  name_index_ = std::move(built);
  return *name_index_;
}

void ZipArchive::index_name(const char* name, int step) {
  if (!name_index_ || !name) return;
  // A name the index does not hold means it went astray, and memory running out leaves it
  // half changed: it is built again when next used. The change to the archive stands.
  try {
    if (!name_index_->change(name, step)) name_index_.reset();
  } catch (const std::bad_alloc&) {
    name_index_.reset();
  }
}

void ZipArchive::index_name(int64_t index, int step) {
  if (name_index_ && handle_) index_name(zip_get_name(handle_.get(), static_cast<zip_uint64_t>(index), 0), step);
}

bool ZipArchive::has_entry_starting_with(const std::string& head, const std::string& except) const {
  if (!handle_) return false;
  // Names are compared as libzip hands them out, as C texts: a head holding a zero byte
  // matches only the name that is the text before it.
  if (const size_t zero = head.find('\0'); zero != std::string::npos) {
    const std::string_view whole(head.data(), zero);
    const uint64_t named = name_index().named(whole);
    return named > (except == whole ? named : 0);
  }
  if (ends_with_slash(head)) {
    NameIndex& index = name_index();
    const uint64_t below = index.below(head);
    // Entries named `except` are left out; a name holding a zero byte is none of them.
    return below > (starts_with(except, head) ? index.named(except) : 0);
  }
  const int64_t count = entry_count();
  for (int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(handle_.get(), static_cast<zip_uint64_t>(i), 0);
    ++names_scanned_;
    if (name && std::strncmp(name, head.c_str(), head.size()) == 0 && except != name) return true;
  }
  return false;
}

size_t ZipArchive::first_folder_named_as_entry(const std::string& name) const {
  if (!handle_) return std::string::npos;
  NameIndex& index = name_index();
  uint64_t folder = 0;
  for (size_t start = 0, slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    const NameIndex::Counts* counts = index.step(folder, std::string_view(name).substr(start, slash - start));
    if (!counts) return std::string::npos;  // no entry lies below this folder either
    // libzip's own index decides, as for every lookup by name.
    if (counts->named > 0 && locate(name.substr(0, slash)) >= 0) return slash;
    folder = NameIndex::id(*counts);
  }
  return std::string::npos;
}

bool ZipArchive::is_symlink_entry(int64_t index) const {
  if (!handle_) return false;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(handle_.get(), static_cast<zip_uint64_t>(index), 0,
                                       &system, &attributes) != 0)
    return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

const std::string* ZipArchive::added_bytes(int64_t index, std::string& scratch) const {
  if (auto added = added_.find(index); added != added_.end()) return added->second.get();
  if (auto added = deflated_.find(index); added != deflated_.end()) {
    scratch = added->second->inflated();
    return &scratch;
  }
  return nullptr;
}

std::string ZipArchive::read_entry(int64_t index, const std::string& open_error) const {
  std::string scratch;
  if (const std::string* added = added_bytes(index, scratch))
    return added == &scratch ? std::move(scratch) : *added;
  if (!handle_) fail(open_error.empty() ? "ZIP archive not opened" : open_error);
  ZipFilePtr file(zip_fopen_index(handle_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) fail(open_error.empty() ? error_text() : open_error);
  std::string bytes;
  copy_pieces(file.get(), [&](const char* data, size_t size) { bytes.append(data, size); });
  return bytes;
}

std::string ZipArchive::read_entry_limited(int64_t index, uint64_t max_size) const {
  const std::function<bool(std::string&)> next_piece = read_entry_pieces(index, max_size);
  std::string bytes;
  while (next_piece(bytes)) {
  }
  return bytes;
}

namespace {

// Hands out `bytes` in pieces of kPieceSize, one a call, then false; `owner` keeps them
// alive where the reader is the only one holding them.
std::function<bool(std::string&)> pieces_of(const std::string* bytes,
                                            std::shared_ptr<const std::string> owner) {
  auto offset = std::make_shared<size_t>(0);
  return [bytes, owner = std::move(owner), offset](std::string& text) {
    if (*offset >= bytes->size()) return false;
    const size_t size = std::min(kPieceSize, bytes->size() - *offset);
    text.append(*bytes, *offset, size);
    *offset += size;
    return true;
  };
}

}  // namespace

std::function<bool(std::string&)> ZipArchive::read_entry_pieces(int64_t index,
                                                               uint64_t max_size) const {
  const std::string name = entry_name(index);
  auto too_large = [name, max_size]() {
    fail("Entry " + name + " is larger than " + std::to_string(max_size) + " bytes");
  };
  if (auto added = deflated_.find(index); added != deflated_.end()) {
    if (added->second->size() > max_size) too_large();
    auto bytes = std::make_shared<const std::string>(added->second->inflated());
    return pieces_of(bytes.get(), bytes);
  }
  if (auto added = added_.find(index); added != added_.end()) {
    if (added->second->size() > max_size) too_large();
    return pieces_of(added->second.get(), nullptr);
  }
  if (!handle_) fail("ZIP archive not opened");
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(handle_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
    fail(error_text());
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > max_size) too_large();
  ZipFilePtr opened(zip_fopen_index(handle_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!opened) fail(error_text());  // an encrypted entry, an unknown method ...
  std::shared_ptr<zip_file_t> file(std::move(opened));
  auto total = std::make_shared<uint64_t>(0);
  return [file, total, max_size, too_large](std::string& text) {
    // Read beside the text, so that the text grows by what arrived, not by a whole piece.
    char piece[kPieceSize];
    const zip_int64_t got = zip_fread(file.get(), piece, sizeof piece);
    if (got < 0) fail(std::string("Error reading from ZIP archive: ") + zip_file_strerror(file.get()));
    *total += static_cast<uint64_t>(got);
    if (*total > max_size) too_large();
    text.append(piece, static_cast<size_t>(got));
    return got > 0;
  };
}

void ZipArchive::extract_entry(int64_t index, const std::string& destination) const {
  std::string scratch;
  const std::string* added = added_bytes(index, scratch);
  ZipFilePtr file;
  if (!added) {
    if (!handle_) fail("Failed to open file in ZIP archive.");
    file.reset(zip_fopen_index(handle_.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file) fail("Failed to open file in ZIP archive.");
  }
  StdioPtr out(std::fopen(destination.c_str(), "wb"));
  if (!out) fail("Failed to open destination file: " + destination);
  auto write_piece = [&](const char* data, size_t size) {
    if (std::fwrite(data, 1, size, out.get()) != size)
      fail("Error occurred while writing to destination file.");
  };
  if (added)
    write_piece(added->data(), added->size());
  else
    copy_pieces(file.get(), write_piece);
  if (std::fclose(out.release()) != 0) fail("Error occurred while writing to destination file.");
}

void ZipArchive::add_entry(const std::string& name, std::string bytes,
                           const std::string& source_error) {
  if (!handle_) fail("Error adding file to archive");
  // What an extraction would refuse is not written either.
  check_new_entry_name(name);
  // libzip reads the bytes from our copy at close; the copy of a replaced entry is
  // released only after libzip has let go of it.
  auto copy = std::make_unique<std::string>(std::move(bytes));
  zip_source_t* source = zip_source_buffer(handle_.get(), copy->data(), copy->size(), 0);
  if (!source) fail(source_error);
  add_source(name, source, std::move(copy), nullptr);
}

void ZipArchive::add_entry(const std::string& name, DeflatedEntry entry,
                           const std::string& source_error) {
  if (!handle_) fail("Error adding file to archive");
  check_new_entry_name(name);
  entry.finish();
  auto kept = std::make_unique<DeflatedEntry>(std::move(entry));
  kept->state_->mtime = std::time(nullptr);
  zip_source_t* source = zip_source_function(handle_.get(), deflated_source, kept->state_.get());
  if (!source) fail(source_error);
  add_source(name, source, nullptr, std::move(kept));
}

void ZipArchive::copy_entry(const ZipArchive& source, int64_t index, const std::string& name,
                            const std::string& refused) {
  if (!handle_) fail("Error adding file to archive");
  check_new_entry_name(name);
  if (auto added = source.added_.find(index); added != source.added_.end()) {
    add_entry(name, *added->second, "Error adding file to archive");  // not in the file yet
    return;
  }
  if (source.deflated_.count(index) != 0) {
    std::string scratch;
    add_entry(name, *source.added_bytes(index, scratch), "Error adding file to archive");
    return;
  }
  if (!source.handle_) fail(refused + "ZIP archive not opened");
  // An entry libzip would refuse to read (encrypted, an unknown method) is refused now,
  // not when this archive is written.
  if (!ZipFilePtr(zip_fopen_index(source.handle_.get(), static_cast<zip_uint64_t>(index), 0)))
    fail(refused + source.error_text());
  // The whole entry from offset 0: libzip copies the stored bytes without inflating them.
  zip_source_t* data =
      zip_source_zip(handle_.get(), source.handle_.get(), static_cast<zip_uint64_t>(index), 0, 0, -1);
  if (!data) fail(refused + error_text());
  add_source(name, data, nullptr, nullptr);
}

int64_t ZipArchive::add_source(const std::string& name, zip_source* source,
                               std::unique_ptr<std::string> bytes,
                               std::unique_ptr<DeflatedEntry> deflated) {
  const zip_int64_t replaced = locate(name);
  const bool was_link = replaced >= 0 && is_symlink_entry(replaced);
  const int64_t count = entry_count();
  const std::string old_name = replaced >= 0 && name_index_ ? entry_name(replaced) : std::string();
  const zip_int64_t index =
      zip_file_add(handle_.get(), name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    fail("Error adding file to archive");
  }
  noted_added(index, replaced, count, old_name);
  // A replaced entry keeps its attributes: a link replaced by a file would stay a link
  // whose target is the file's bytes. It becomes a plain file (a new link is marked again).
  if (was_link && zip_file_set_external_attributes(handle_.get(), static_cast<zip_uint64_t>(index), 0,
                                                   ZIP_OPSYS_UNIX,
                                                   static_cast<zip_uint32_t>(S_IFREG | 0644) << 16) != 0)
    fail("Error adding file to archive");
  added_.erase(index);  // a replaced entry's bytes, which libzip has let go of
  deflated_.erase(index);
  if (bytes) added_[index] = std::move(bytes);
  if (deflated) deflated_[index] = std::move(deflated);
  return index;
}

void ZipArchive::noted_added(int64_t index, int64_t replaced, int64_t count,
                             const std::string& old_name) {
  if (!name_index_) return;
  if (index == replaced)
    index_name(old_name.c_str(), -1);
  else if (index < count)  // an entry libzip replaced on its own: the index is built anew
    name_index_.reset();
  index_name(index, 1);
}

void ZipArchive::add_link_entry(const std::string& name, const std::string& target) {
  if (!handle_) fail("Error adding file to archive");
  check_new_entry_name(name);
  auto copy = std::make_unique<std::string>(target);
  zip_source_t* source = zip_source_buffer(handle_.get(), copy->data(), copy->size(), 0);
  if (!source) fail("Error adding file to archive, creating source buffer");
  const int64_t index = add_source(name, source, std::move(copy), nullptr);
  // Marked as Unix tools mark a link: the file type in the high half of the attributes.
  if (zip_file_set_external_attributes(handle_.get(), static_cast<zip_uint64_t>(index), 0,
                                       ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16) != 0)
    fail("Error adding file to archive");
}

uint64_t ZipArchive::declared_size(int64_t index) const {
  if (auto added = added_.find(index); added != added_.end()) return added->second->size();
  if (auto added = deflated_.find(index); added != deflated_.end()) return added->second->size();
  if (!handle_) return 0;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(handle_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE))
    return 0;
  return stat.size;
}

void ZipArchive::delete_entry(int64_t index) {
  // The name leaves the index once libzip has deleted the entry.
  const char* live = handle_ && name_index_ ? zip_get_name(handle_.get(), static_cast<zip_uint64_t>(index), 0) : nullptr;
  const bool named = live != nullptr;
  const std::string name = named ? live : "";
  if (!handle_ || zip_delete(handle_.get(), static_cast<zip_uint64_t>(index)) != 0) {
    if (refused_as_read_only()) fail("Cannot delete " + entry_name(index) + ": the archive is open read-only");
    fail("Error deleting entry from archive: " + entry_name(index));
  }
  if (named) index_name(name.c_str(), -1);
  added_.erase(index);
  deflated_.erase(index);
}

void ZipArchive::add_folder_entry(const std::string& name) {
  check_new_entry_name(name, true);
  const int64_t count = entry_count();
  const zip_int64_t index = handle_ ? zip_dir_add(handle_.get(), name.c_str(), ZIP_FL_ENC_UTF_8) : -1;
  if (index >= 0) {
    noted_added(index, -1, count, {});
    return;
  }
  if (refused_as_read_only()) fail("Cannot add folder " + name + "/: the archive is open read-only");
  fail("Error adding folder to archive: " + name + "/: " + error_text());
}

bool ZipArchive::is_read_only() const {
  return handle_ && zip_get_archive_flag(handle_.get(), ZIP_AFL_RDONLY, 0) == 1;
}

bool ZipArchive::refused_as_read_only() const {
  return handle_ && zip_error_code_zip(zip_get_error(handle_.get())) == ZIP_ER_RDONLY;
}

namespace {

uint32_t checksum(std::string_view bytes, uLong crc = crc32(0L, Z_NULL, 0)) {
  for (std::string_view rest = bytes; !rest.empty();) {
    const size_t piece = std::min<size_t>(rest.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(piece));
    rest.remove_prefix(piece);
  }
  return static_cast<uint32_t>(crc);
}

// The regular file at `path` still holds `size` bytes of checksum `crc`.
bool holds_bytes(const std::string& path, uint64_t size, uint32_t crc) {
  boost::system::error_code error;
  const fs::file_status status = fs::symlink_status(fs::path(path), error);
  if (error || !fs::is_regular_file(status) || fs::file_size(fs::path(path), error) != size || error) return false;
  StdioPtr in(std::fopen(path.c_str(), "rb"));
  if (!in) return false;
  uLong found = crc32(0L, Z_NULL, 0);
  uint64_t read = 0;
  std::vector<char> piece(kPieceSize);
  for (size_t got; (got = std::fread(piece.data(), 1, piece.size(), in.get())) > 0; read += got)
    found = checksum(std::string_view(piece.data(), got), found);
  return !std::ferror(in.get()) && read == size && static_cast<uint32_t>(found) == crc;
}

// The path is still a link to `target`.
bool is_link_to(const std::string& path, const std::string& target) {
  boost::system::error_code error;
  const fs::file_status status = fs::symlink_status(fs::path(path), error);
  if (error || !fs::is_symlink(status)) return false;
  const fs::path found = fs::read_symlink(fs::path(path), error);
  return !error && found.string() == target;
}

}  // namespace

void ZipArchive::remove_after_close(std::string disk_path, uint64_t size, uint32_t crc) {
  pending_removals_.push_back({std::move(disk_path), size, crc, false, {}});
}

void ZipArchive::remove_link_after_close(std::string disk_path, std::string target) {
  pending_removals_.push_back({std::move(disk_path), 0, 0, true, std::move(target)});
}

void ZipArchive::close() {
  if (!handle_) return;
  // An archive opened to replace its file that received nothing leaves the old file
  // alone (libzip would remove it).
  if (replacing_ && zip_get_num_entries(handle_.get(), 0) == 0) {
    discard();
    return;
  }
  if (zip_close(handle_.get()) != 0) fail("Failed to close zip: " + error_text() + "\n");
  (void)handle_.release();  // zip_close freed it
  name_index_.reset();
  added_.clear();
  deflated_.clear();
  std::string failures;
  for (const MovedFile& moved : pending_removals_) {
    if (moved.link ? !is_link_to(moved.path, moved.target) : !holds_bytes(moved.path, moved.size, moved.crc))
      continue;
    boost::system::error_code error;
    fs::remove(fs::path(moved.path), error);
    if (error) failures += (failures.empty() ? "" : "; ") + moved.path + ": " + error.message();
  }
  pending_removals_.clear();
  if (!failures.empty()) fail("Failed to remove moved file after closing zip: " + failures);
}

void ZipArchive::close_quietly() noexcept {
  try {
    close();
  } catch (const std::exception& error) {
    diagnostics_channel() << error.what() << " (" << path_ << ")" << std::endl;
  }
  if (handle_) {
    diagnostics_channel() << "Changes to zip archive dropped: " << path_ << std::endl;
    handle_.reset();
    name_index_.reset();
  }
}

void ZipArchive::discard() noexcept {
  handle_.reset();  // zip_discard: nothing is written
  name_index_.reset();
  added_.clear();
  deflated_.clear();
  pending_removals_.clear();
}

void ZipArchive::revert_changes() noexcept {
  if (handle_) zip_unchange_all(handle_.get());
  name_index_.reset();  // the names are as they were when the archive was opened
  added_.clear();  // libzip no longer reads them
  deflated_.clear();
}

std::string ZipArchive::error_text() const {
  if (!handle_) return "archive is closed";
  return zip_strerror(handle_.get());
}

// ---------------------------------------------------------------------------
// ArchiveObject and the archive list

std::string ArchiveObject::openZIP(const std::string& archive_path, ZipOpenMode mode) {
  if (type != ArchiveTypes::ZIP) fail("OpenZIP - Invalid archive type");
  check_no_zero_byte(archive_path, "Path");
  path = expandPath(archive_path);
  int code = 0;
  const int flags = mode == ZipOpenMode::ReadOnly  ? ZIP_RDONLY
                    : mode == ZipOpenMode::Replace ? ZIP_CREATE | ZIP_TRUNCATE
                                                   : ZIP_CREATE;
  zip_t* handle = zip_open(path.c_str(), flags, &code);
  if (!handle) {
    is_open = false;
    zip.reset();
    fail("Failed to open zip file: " + libzip_open_error(code) + "\n");
  }
  zip = std::make_shared<ZipArchive>(handle, path, mode == ZipOpenMode::Replace);
  is_open = true;
  prefix = "ZIP<" + std::to_string(id) + ">:";
  return prefix;
}

ArchiveObject& claim_archive_record(ArchiveList& archives) {
  for (ArchiveObject& record : archives)
    if (!record.is_open) return record;
  ArchiveObject& record = archives.emplace_back();
  record.id = static_cast<int32_t>(archives.size() - 1);
  return record;
}

std::string open_zip(ArchiveList& archives, const std::string& path, ZipOpenMode mode) {
  return claim_archive_record(archives).openZIP(path, mode);
}

namespace {

void mark_closed(ArchiveObject& record) {
  record.zip.reset();
  record.is_open = false;
}

}  // namespace

void close_zip(ArchiveList& archives, const std::string& prefix) {
  for (ArchiveObject& record : archives) {
    if (record.prefix != prefix) continue;
    if (!record.is_open || !record.zip) fail("close_ZIP - archive already closed: " + prefix);
    std::shared_ptr<ZipArchive> archive = record.zip;
    try {
      archive->close();
    } catch (const std::exception&) {
      if (!archive->is_open()) mark_closed(record);  // written; only a removal failed
      throw;
    }
    mark_closed(record);
    return;
  }
  fail("close_ZIP - prefix not found: " + prefix);
}

void discard_zip(ArchiveList& archives, const std::string& prefix) noexcept {
  for (ArchiveObject& record : archives) {
    if (record.prefix != prefix || !record.is_open) continue;
    if (record.zip) record.zip->discard();
    mark_closed(record);
    return;
  }
}

void close_all_archives(ArchiveList& archives) noexcept {
  for (ArchiveObject& record : archives) {
    if (record.zip) record.zip->close_quietly();
    mark_closed(record);
  }
}

ArchiveObject* find_archive(ArchiveList* archives, int64_t number) {
  if (!archives || number < 0 || static_cast<uint64_t>(number) >= archives->size()) return nullptr;
  return &(*archives)[static_cast<size_t>(number)];
}

bool is_open_archive_file(const ArchiveList* archives, const std::string& path) {
  if (!archives || path.empty()) return false;
  boost::system::error_code error;
  const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(path)), error);
  if (error) return false;
  for (const ArchiveObject& record : *archives) {
    if (!record.is_open || !record.zip || !record.zip->is_open()) continue;
    const fs::path file = fs::weakly_canonical(fs::absolute(fs::path(record.zip->path())), error);
    if (!error && file == target) return true;
  }
  return false;
}

std::shared_ptr<ZipArchive> open_archive(ArchiveList* archives, int64_t number) {
  ArchiveObject* record = find_archive(archives, number);
  if (!record || !record->is_open || !record->zip || !record->zip->is_open()) return nullptr;
  return record->zip;
}

// ---------------------------------------------------------------------------
// Addresses and paths

int isPathInZIP(const std::string& path, std::string& rest) {
  static constexpr char kHead[] = "ZIP<";
  constexpr size_t head_size = sizeof kHead - 1;
  if (path.compare(0, head_size, kHead) != 0) return -1;
  size_t pos = head_size;
  while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9') ++pos;
  if (pos == head_size || path.compare(pos, 2, ">:") != 0) return -1;
  int number = std::stoi(path.substr(head_size, pos - head_size));
  rest = path.substr(pos + 2);
  return number;
}

std::string expandPath(const std::string& path) {
  if (path.empty() || path.front() != '~') return path;
  const char* home = std::getenv("HOME");
  if (!home) return path;
  return std::string(home) + path.substr(1);
}

// ---------------------------------------------------------------------------
// Extracting

void extractSingleFileFromZipArchive(const ZipArchive& archive, int64_t index,
                                     const std::string& destination) {
  archive.extract_entry(index, destination);
}

void extractSingleFileFromZipArchive(const ZipArchive& archive, const std::string& name,
                                     const std::string& destination) {
  int64_t index = archive.locate(name);
  if (index < 0) fail("Source zip file not found: " + name);
  check_entry(archive, index, name);
  std::string target = destination;
  if (fs::is_directory(fs::path(destination))) target = join_path(destination, last_component(name));
  archive.extract_entry(index, target);
}

namespace {

struct PlannedEntry {
  int64_t index;
  std::string target;
  bool folder;  // a folder entry: created, not written
};

// Refuses `name` when something other than a folder stands where its target or a folder
// on the way to it (below `destination`) must be made, or a folder where its file goes.
void check_target(const std::string& name, const std::string& destination, const fs::path& target,
                  bool folder) {
  boost::system::error_code error;
  const auto in_the_way = [&](const fs::path& path) {
    fail("Cannot extract " + name + ": " + path.string() + " is in the way");
  };
  const fs::file_status there = fs::status(target, error);
  if (fs::exists(there) && fs::is_directory(there) != folder) in_the_way(target);
  const fs::path top(destination);
  for (fs::path up = target.parent_path(); !up.empty() && up != top && up.string().size() > destination.size();
       up = up.parent_path()) {
    const fs::file_status status = fs::status(up, error);
    if (fs::exists(status) && !fs::is_directory(status)) in_the_way(up);
  }
  const fs::file_status status = fs::status(top, error);
  if (!destination.empty() && fs::exists(status) && !fs::is_directory(status)) in_the_way(top);
}

// Every entry below `source`, with its target, checked before anything is written.
std::vector<PlannedEntry> plan_folder_extraction(const ZipArchive& archive,
                                                 const std::string& source,
                                                 const std::string& destination) {
  std::vector<PlannedEntry> plan;
  const fs::path root = normalised(destination.empty() ? "." : destination);
  std::set<std::string> folders;  // the names below `source`, without a folder's "/"
  std::map<std::string, std::string> files;  // and of the files, with their entries
  int64_t count = archive.entry_count();
  for (int64_t i = 0; i < count; ++i) {
    std::string name = archive.entry_name(i);
    if (name.empty() || !starts_with(name, source)) continue;
    std::string rest = name.substr(source.size());
    if (rest.empty()) continue;  // the source folder's own entry
    check_entry(archive, i, name);
    std::string target = join_path(destination, rest);
    if (!is_inside(root, normalised(target))) refuse_entry(name);
    check_target(name, destination, fs::path(target), ends_with_slash(rest));
    if (ends_with_slash(rest)) folders.insert(rest.substr(0, rest.size() - 1));
    else files.emplace(rest, name);
    plan.push_back({i, target, ends_with_slash(rest)});
  }
  // An archive made elsewhere may hold a file and a folder of one name ("a" beside "a/"
  // or "a/b.txt"): both cannot land, so neither does.
  for (const auto& [file, name] : files) {
    const std::string below = file + "/";
    const auto folder = folders.lower_bound(below);
    const auto other = files.lower_bound(below);
    if (folders.count(file) || (folder != folders.end() && starts_with(*folder, below)) ||
        (other != files.end() && starts_with(other->first, below)))
      fail("Cannot extract " + name + ": the archive holds a file and a folder of that name");
  }
  return plan;
}

}  // namespace

std::string extractFromZipArchive(const ZipArchive& archive, const std::string& source,
                                  const std::string& destination,
                                  std::vector<int64_t>* extracted) {
  if (!source.empty() && !ends_with_slash(source)) {
    extractSingleFileFromZipArchive(archive, source, destination);
    if (extracted) extracted->push_back(archive.locate(source));
    return "OK";
  }
  for (const PlannedEntry& entry : plan_folder_extraction(archive, source, destination)) {
    fs::path target(entry.target);
    if (entry.folder) {
      fs::create_directories(target);
    } else {
      fs::path parent = target.parent_path();
      if (!parent.empty() && !fs::is_directory(parent)) fs::create_directories(parent);
      archive.extract_entry(entry.index, entry.target);
    }
    if (extracted) extracted->push_back(entry.index);
  }
  return "OK";
}

// ---------------------------------------------------------------------------
// Adding

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// A disk file, as its device and inode numbers.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

FileId file_id(const std::string& path) {
  FileId id;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) id = {info.st_dev, info.st_ino, true};
  return id;
}

[[noreturn]] void refuse_kind(const std::string& path) {
  fail("Cannot copy " + path + ": not a regular file, folder or link");
}

// The whole content of a regular disk file (a link is followed), no more bytes than its
// size when it was opened. Anything else (a named pipe, a device) is refused before a
// byte is read, and so is the file `archive_file` when it is known. Throws "Failed to
// open source file: " + source and "Failed to read source file: " + source.
std::string read_disk_file(const std::string& source, const FileId& archive_file = {}) {
  // Not blocking: a named pipe put in the file's place is refused, not waited for.
  const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("Failed to open source file: " + source);
  FdCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("Failed to read source file: " + source);
  if (!S_ISREG(info.st_mode)) refuse_kind(source);
  if (archive_file.known && info.st_dev == archive_file.device && info.st_ino == archive_file.inode)
    fail("Cannot move the archive's own file into it: " + source);
  const auto size = static_cast<size_t>(info.st_size);
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t read = ::read(fd, bytes.data() + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) fail("Failed to read source file: " + source);
    if (read == 0) break;  // the file shrank since it was opened
    got += static_cast<size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

// Adds the bytes read from the disk file `source` under `entry`, unless there are none.
std::string add_disk_file(ZipArchive& archive, const std::string& entry, std::string bytes,
                          const std::string& source, bool move) {
  if (bytes.empty()) return "Empty file";
  const uint64_t size = bytes.size();
  const uint32_t crc = move ? checksum(bytes) : 0;
  archive.add_entry(entry, std::move(bytes), "Error adding file to archive, creating source buffer");
  if (move) archive.remove_after_close(source, size, crc);
  return "OK";
}

// A name prefix for what lies below a folder: the name with one "/" at its end (the
// archive's root stays empty).
std::string as_folder(const std::string& destination) {
  return destination.empty() || ends_with_slash(destination) ? destination : destination + "/";
}

struct PlannedFile {
  std::string source;  // the disk file or link; empty for an empty folder
  std::string entry;   // the name it is added under (an empty folder's ends with "/")
  std::string bytes;   // a link's target
  bool link = false;
};

// Every file and link of the tree below `folder`, with its entry name (`destination`, a
// folder's name ending in "/", followed by the item's path below the folder). Links are
// taken as links and never followed, so nothing outside the folder is read; anything that
// is not a regular file, a folder or a link is refused.
void plan_folder(const fs::path& folder, const std::string& destination,
                 std::vector<PlannedFile>& plan) {
  // An empty folder below the one added gets an entry of its own, so that it goes along.
  if (fs::is_empty(folder)) {
    if (!destination.empty()) plan.push_back({{}, destination, {}});
    return;
  }
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    const fs::file_status status = item.symlink_status();
    if (fs::is_symlink(status))
      plan.push_back({item.path().string(), destination + name, fs::read_symlink(item.path()).string(), true});
    else if (fs::is_directory(status))
      plan_folder(item.path(), destination + name + "/", plan);
    else if (fs::is_regular_file(status))
      plan.push_back({item.path().string(), destination + name, {}});
    else
      refuse_kind(item.path().string());
  }
}

// The entry name a single source takes: the destination, or, when it is empty or ends in
// "/", the destination followed by the source's own name.
std::string single_entry_name(const std::string& source, const std::string& destination) {
  if (!destination.empty() && !ends_with_slash(destination)) return destination;
  return destination + fs::path(source).filename().string();
}

}  // namespace

std::string AddSingleFileToArchive(ZipArchive& archive, const std::string& source,
                                   const std::string& destination, bool move) {
  const std::string entry = single_entry_name(source, destination);
  check_new_entry_name(entry);  // before the file is read
  check_kind_clashes(archive, {entry});
  return add_disk_file(archive, entry,
                       read_disk_file(source, move ? file_id(archive.path()) : FileId{}), source,
                       move);
}

std::string AddFilesToArchive(ZipArchive& archive, const std::string& source,
                              const std::string& destination, bool move) {
  if (source.empty()) fail("copy_file - source path not specified");
  boost::system::error_code error;
  const fs::file_status own = fs::symlink_status(fs::path(source), error);
  if (move && fs::is_symlink(own)) {
    // A move takes a link named as its source itself, as a move on disk does.
    const std::string entry = single_entry_name(source, destination);
    check_new_entry_name(entry);
    check_kind_clashes(archive, {entry});
    const std::string target = fs::read_symlink(fs::path(source)).string();
    archive.add_link_entry(entry, target);
    archive.remove_link_after_close(source, target);
    return "OK";
  }
  if (!fs::is_directory(fs::path(source), error))
    return AddSingleFileToArchive(archive, source, destination, move);
  std::vector<PlannedFile> plan;
  // A folder goes below the destination as on disk: "dst" and the item top.txt give
  // dst/top.txt.
  plan_folder(fs::path(source), as_folder(destination), plan);
  // Every name is checked and every file read before the first entry is written, so a
  // refusal writes nothing and, for a move, removes nothing. The archive keeps the bytes
  // of each added entry until it is written, so reading them first costs no more memory.
  std::vector<std::string> names;
  names.reserve(plan.size());
  for (const PlannedFile& file : plan) {
    if (file.source.empty())
      check_new_entry_name(file.entry.substr(0, file.entry.size() - 1), true);
    else
      check_new_entry_name(file.entry);
    names.push_back(file.entry);
  }
  check_kind_clashes(archive, names);
  const FileId archive_file = move ? file_id(archive.path()) : FileId{};
  for (PlannedFile& file : plan)
    if (!file.source.empty() && !file.link) file.bytes = read_disk_file(file.source, archive_file);
  for (PlannedFile& file : plan) {
    if (file.link) {
      archive.add_link_entry(file.entry, file.bytes);
      if (move) archive.remove_link_after_close(file.source, file.bytes);
    } else if (!file.source.empty()) {
      add_disk_file(archive, file.entry, std::move(file.bytes), file.source, move);
    } else if (archive.locate(file.entry) < 0) {
      archive.add_folder_entry(file.entry.substr(0, file.entry.size() - 1));
    }
  }
  return "OK";
}

// ---------------------------------------------------------------------------
// A file and a folder of one name

namespace {

// FNV-1a, fed a byte at a time, so that the hash of every folder of a name comes in one
// pass over it.
constexpr uint64_t kHashStart = 14695981039346656037ull;
inline uint64_t hash_byte(uint64_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
}

}  // namespace

namespace {

[[noreturn]] void refuse_below_file(const std::string& name, size_t file_size) {
  fail("Cannot write " + name + ": a file of that name is in the archive: " + name.substr(0, file_size));
}

[[noreturn]] void refuse_on_folder(const std::string& name) {
  fail("Cannot write " + name + ": a folder of that name is in the archive: " + name + "/");
}

// A few names (a file opened for writing, a single file copied): looked up one by one,
// each against the archive's index of names and the other names.
void check_few_kind_clashes(const ZipArchive& archive, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const size_t in_archive = archive.first_folder_named_as_entry(name);
    for (size_t i = name.find('/'); i != std::string::npos && i < in_archive; i = name.find('/', i + 1)) {
      const std::string folder = name.substr(0, i);
      for (const std::string& other : names)
        if (other == folder) refuse_below_file(name, i);
    }
    if (in_archive != std::string::npos) refuse_below_file(name, in_archive);
    if (name.empty() || ends_with_slash(name)) continue;
    const std::string below = name + "/";
    bool folder = archive.has_entry_starting_with(below);
    for (const std::string& other : names) folder = folder || starts_with(other, below);
    if (folder) refuse_on_folder(name);
  }
}

}  // namespace

void check_kind_clashes(const ZipArchive& archive, const std::vector<std::string>& names) {
  if (names.size() <= 8) {
    check_few_kind_clashes(archive, names);
    return;
  }
  // The archive's entries answer through its index of names. Among the names to write,
  // the hashes of every file name and of every folder (the text before each "/"): only a
  // hash that matches is compared as text, so the cost is one pass over the names.
  std::unordered_set<uint64_t> files;
  std::unordered_set<uint64_t> folders;
  for (const std::string& name : names) {
    uint64_t hash = kHashStart;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '/') folders.insert(hash);
      hash = hash_byte(hash, name[i]);
    }
    if (!name.empty() && !ends_with_slash(name)) files.insert(hash);
  }
  const std::unordered_set<std::string> written_files = [&] {
    std::unordered_set<std::string> set;
    for (const std::string& name : names)
      if (!ends_with_slash(name)) set.insert(name);
    return set;
  }();
  auto is_written_folder = [&](const std::string& name) {
    const std::string below = name + "/";
    for (const std::string& other : names)
      if (starts_with(other, below)) return true;
    return false;
  };
  for (const std::string& name : names) {
    const size_t in_archive = archive.first_folder_named_as_entry(name);
    uint64_t hash = kHashStart;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '/' &&
          (i == in_archive || (files.count(hash) && written_files.count(name.substr(0, i)))))
        refuse_below_file(name, i);
      hash = hash_byte(hash, name[i]);
    }
    if (name.empty() || ends_with_slash(name)) continue;
    if (archive.has_entry_starting_with(name + "/") || (folders.count(hash) && is_written_folder(name)))
      refuse_on_folder(name);
  }
}

}  // namespace zyl
