// The file functions against a model. Sequences of calls, written in ZYL and run by the
// machine, copy, move, delete and create files and folders and write files, between disk
// folders and two open archives in a scratch folder. Before each call a model says what
// the call must do to the disk tree and to every archive's entries (names, kinds, bytes):
// succeed and leave a state it computes, refuse and change nothing, or either. After each
// call the disk tree is read back (links as links, pipes as pipes); after each close the
// archives are read back with libzip, apart from the plug-in. A call that answered "OK"
// must have left the model's state; one that raised or answered anything else must have
// left the disk tree and every archive as they were, byte for byte.
//
// The inputs include hostile forms: "..", absolute and empty names, zero bytes, names
// that are not UTF-8, names at the entry name limit with and without a folder's "/",
// sibling names that extend a folder's name (a/b/ beside a/bc.txt), links to files and
// folders inside and outside, dangling and in loops, named pipes, read-only files and
// folders (which bind nobody when the tests run as root), existing entries, a file and a
// folder of one name, empty files and folders, an open archive's own file, and folders
// copied or moved into themselves. A link named in a call is followed as the system
// follows it; links met inside folders or as archive entries the model does not follow
// in detail: such a call may refuse (changing nothing) or succeed, and then the folder
// "out" beside the folders worked on, where the links lead, must be as it was; the
// archives are read back at once.
//
// `make test` runs a fixed seed and the fixed cases. ZYL_FILE_MODEL_SEQUENCES=N runs N
// sequences from a fresh seed (or ZYL_FILE_MODEL_SEED); `make random-files SEQUENCES=N`
// does that. A failure prints the seed, the sequence number and the calls up to the one
// that failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vm/files/file_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxName = 65535;  // the longest entry name a ZIP archive holds

// ---------------------------------------------------------------------------
// States

// A disk item: 'f' a regular file (its bytes), 'd' a folder, 'l' a link (its target),
// 'p' a named pipe. The model may also say '?': the item may be missing, or be any of
// `alternatives`.
struct Node {
  char kind = 'f';
  std::string data;
  std::vector<Node> alternatives;
  bool operator==(const Node& other) const { return kind == other.kind && data == other.data; }
};
using Tree = std::map<std::string, Node>;  // by path relative to the scratch folder

// Archive entries by name; a folder's name ends with "/", its bytes are empty.
using Entries = std::map<std::string, std::string>;

bool ends_with_slash(const std::string& text) { return !text.empty() && text.back() == '/'; }
bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}
std::string trimmed(std::string name) {
  while (ends_with_slash(name)) name.pop_back();
  return name;
}
std::string last_component(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
// Appends a path part, with a "/" before it unless the path is empty.
void add_part(std::string& path, const std::string& part) {
  if (!path.empty()) path += '/';
  path += part;
}
std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

struct State {
  Tree disk;
  Entries zip[2];
  // Disk files a move into archive n removes when the archive is closed, with the bytes
  // that were moved.
  std::vector<std::pair<std::string, std::string>> pending[2];
  bool changed[2] = {false, false};  // archive n has changed since it was opened
  // The model does not follow archive n (or the disk) through a call on links until the
  // archives are closed and read back.
  bool unknown[2] = {false, false};
  bool disk_unknown = false;
  bool outside_free = false;  // a link named in such a call may lead outside
};

// Hostile forms and forms a call runs into; the generator leaves out calls with forms
// that are switched off.
enum Form {
  kLinks,          // links to files and folders, inside and outside, dangling, in loops
  kPipes,          // named pipes
  kZeroBytes,      // a zero byte in a path or name
  kNotUtf8,        // names that are not UTF-8
  kOwnFile,        // an open archive's own file
  kIntoItself,     // a folder copied or moved into itself
  kFileAndFolder,  // a file and a folder of one name in an archive
  kNoSlashFolder,  // a disk folder copied into an archive under a name without "/"
  kLongNames,      // names at the entry name limit
  kBadNames,       // "..", absolute, empty and doubled-slash names
  kNotGenerated,   // calls the generator leaves out (below)
  kFormCount
};

// Forms can be switched off here while a fault in them waits for its mend; a call that
// runs into a form switched off is not generated. Left out for good: opening a named pipe
// for writing (the system waits for a reader, as it does for any program) and deleting an
// open archive's own file (closing the archive writes it anew or leaves it gone, as the
// archive's changes say).
bool form_on(Form form) { return form != kNotGenerated; }

// ---------------------------------------------------------------------------
// Calls, shown as ZYL

struct Call {
  std::string what;  // copy, move, delete_file, delete_directory, create_directory, write
  std::string a;     // the path (source)
  std::string b;     // the destination, or the text written
};

// A text as a ZYL expression: runs of one byte become repeated(…), bytes that are not
// printable \xNN, a zero byte char(0); the scratch folder is S and the archives Z0, Z1.
std::string zyl_text(const std::string& text, const std::string& scratch) {
  std::string shown;
  std::string literal;
  auto flush = [&] {
    if (literal.empty()) return;
    shown += (shown.empty() ? "" : " + ") + ("\"" + literal + "\"");
    literal.clear();
  };
  auto part = [&](const std::string& expression) {
    flush();
    shown += (shown.empty() ? "" : " + ") + expression;
  };
  size_t at = 0;
  if (!scratch.empty() && starts_with(text, scratch)) {
    part("S");
    at = scratch.size();
  } else if (starts_with(text, "ZIP<0>:") || starts_with(text, "ZIP<1>:")) {
    part(std::string("Z") + text[4]);
    at = 7;
  }
  while (at < text.size()) {
    size_t run = 1;
    while (at + run < text.size() && text[at + run] == text[at]) ++run;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (run >= 12) {
      part("repeated(\"" + std::string(1, static_cast<char>(c)) + "\", " + std::to_string(run) + ")");
      at += run;
      continue;
    }
    if (c == 0) {
      part("char(0)");
    } else if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      literal += hex;
    } else {
      literal += static_cast<char>(c);
    }
    ++at;
  }
  flush();
  return shown.empty() ? "\"\"" : shown;
}

std::string shown_call(const Call& call, const std::string& scratch) {
  const std::string a = zyl_text(call.a, scratch);
  const std::string b = zyl_text(call.b, scratch);
  if (call.what == "copy") return "copy_file(" + a + ", " + b + ")";
  if (call.what == "move") return "move_file(" + a + ", " + b + ")";
  if (call.what == "write") return "h = open(" + a + ", \"w\"); write(h, " + b + "); close(h)";
  if (call.what == "close") return "close_zip Z0; close_zip Z1";
  return call.what + "(" + a + ")";
}

// ---------------------------------------------------------------------------
// Reading the scratch folder and the archives

std::string read_file_bytes(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return bytes;
  char piece[65536];
  for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<size_t>(got));
  ::close(fd);
  return bytes;
}

void read_folder(const std::string& root, const std::string& relative, Tree& tree) {
  for (const fs::directory_entry& item : fs::directory_iterator(root + "/" + relative)) {
    const std::string name = item.path().filename().string();
    if (relative.empty() && (name == "z0.zip" || name == "z1.zip")) continue;
    const std::string key = relative.empty() ? name : relative + "/" + name;
    const fs::file_status status = fs::symlink_status(item.path());
    if (fs::is_symlink(status)) {
      tree[key] = {'l', fs::read_symlink(item.path()).string(), {}};
    } else if (fs::is_directory(status)) {
      tree[key] = {'d', "", {}};
      read_folder(root, key, tree);
    } else if (fs::is_regular_file(status)) {
      tree[key] = {'f', read_file_bytes(item.path().string()), {}};
    } else {
      tree[key] = {'p', "", {}};
    }
  }
}

Tree read_disk(const std::string& scratch) {
  Tree tree;
  read_folder(scratch, "", tree);
  return tree;
}

// The bytes of a link entry, as the model keeps them, start with this.
const std::string kLinkEntry = "\x01link:";

bool is_link_entry(const std::string& bytes) { return starts_with(bytes, kLinkEntry); }

// An archive's entries read with libzip; `problem` is set when it cannot be read.
Entries read_archive(const std::string& path, std::string& problem) {
  Entries entries;
  if (!fs::exists(path)) return entries;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    problem = "libzip cannot open " + path + " (error " + std::to_string(error) + ")";
    return entries;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    const std::string key(name);
    if (entries.count(key)) problem = "the archive holds two entries named " + key.substr(0, 80);
    std::string bytes;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
      bytes = kLinkEntry;  // a link entry: its bytes are its target
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      char piece[65536];
      for (zip_int64_t got; (got = zip_fread(file, piece, sizeof piece)) > 0;)
        bytes.append(piece, static_cast<size_t>(got));
      zip_fclose(file);
    } else {
      problem = "libzip cannot read the entry " + key.substr(0, 80);
    }
    entries[key] = bytes;
  }
  zip_discard(archive);
  return entries;
}

// Writes an archive with these entries, in this order, straight through libzip.
void write_archive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    if (ends_with_slash(name)) {
      ASSERT_GE(zip_dir_add(archive, trimmed(name).c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// ---------------------------------------------------------------------------
// The model

// kAny: a call on links that the model does not follow: it may succeed with any result
// that leaves what lies outside the folders untouched, or refuse and change nothing.
enum class Expect { kSucceed, kRefuse, kEither, kAny };

struct Outcome {
  Expect expect = Expect::kRefuse;
  State after;  // what a call that answers "OK" leaves
  std::set<Form> forms;
  std::string why;  // the model's reason, shown on a failure
  bool links_followed = false;  // the model knows what the call does to the links it meets
  bool unfollowed = false;      // the model does not follow this call (kAny)
  bool named_link = false;      // a path named is, or goes through, a link: followed as named
};

bool valid_utf8(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (more == 9 || at + more >= text.size() + (more == 0 ? 1 : 0)) return more == 0;
    for (size_t i = 1; i <= more; ++i)
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    at += more + 1;
  }
  return true;
}

// A name an archive may get: not empty, not absolute, no "..", "." is fine, no empty part,
// no drive letter, no zero byte, UTF-8, and within the limit (a folder's with its "/").
bool entry_name_ok(const std::string& name, bool folder, std::set<Form>& forms) {
  if (name.size() + (folder ? 1 : 0) > 60000) forms.insert(kLongNames);
  if (name.find('\0') != std::string::npos) {
    forms.insert(kZeroBytes);
    return false;
  }
  if (!valid_utf8(name)) {
    forms.insert(kNotUtf8);
    return false;
  }
  if (name.empty() || name[0] == '/' || name[0] == '\\') {
    forms.insert(kBadNames);
    return false;
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (end == start || name.compare(start, end - start, "..") == 0) {
      forms.insert(kBadNames);
      return false;
    }
    start = end + 1;
  }
  return name.size() + (folder ? 1 : 0) <= kMaxName;
}

bool any_below(const Entries& entries, const std::string& folder, const std::string& except = "") {
  for (auto it = entries.lower_bound(folder); it != entries.end() && starts_with(it->first, folder); ++it)
    if (it->first != except) return true;
  return false;
}

// A file entry where `name` or one of its parent folders would be.
bool file_on_path(const Entries& entries, const std::string& name) {
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string parent = name.substr(0, slash);
    if (entries.count(parent)) return true;
  }
  return false;
}

// Writing the file `name`, or the folder `name` (without its "/"), would leave a file and
// a folder of one name.
bool clashes(const Entries& entries, const std::string& name, bool folder) {
  if (file_on_path(entries, name)) return true;
  if (folder) return entries.count(name) > 0;
  return any_below(entries, name + "/");
}

// After entries were taken out for `source`, the folder it was in stays, as on disk.
void keep_parent(Entries& entries, const std::string& source) {
  const std::string name = trimmed(source);
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return;
  const std::string parent = trimmed(name.substr(0, slash));
  std::set<Form> ignored;
  if (parent.empty() || !entry_name_ok(parent, true, ignored)) return;
  if (!any_below(entries, parent + "/")) entries[parent + "/"] = "";
}

// A path of the call: -1 and the path relative to the scratch folder for a disk path
// inside it (-2 for one outside it), or the archive number and the entry name.
struct Place {
  int zip = -1;
  std::string name;
  bool trailing_slash = false;
  bool through_link = false;
};

class Model {
 public:
  explicit Model(std::string scratch) : scratch_(std::move(scratch)) {}

  Place place(const std::string& path, const Tree& disk) const {
    Place where;
    if (starts_with(path, "ZIP<0>:") || starts_with(path, "ZIP<1>:")) {
      where.zip = path[4] - '0';
      where.name = path.substr(7);
      return where;
    }
    if (!starts_with(path, scratch_ + "/")) {
      where.zip = -2;
      where.name = path;
      return where;
    }
    where.trailing_slash = ends_with_slash(path);
    std::vector<std::string> parts;
    std::stringstream in(path.substr(scratch_.size() + 1));
    for (std::string part; std::getline(in, part, '/');) {
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) {
          where.zip = -2;
          return where;
        }
        parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    for (const std::string& p : parts) add_part(where.name, p);
    // A link before the last part.
    std::string so_far;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      add_part(so_far, parts[i]);
      auto node = disk.find(so_far);
      if (node != disk.end() && node->second.kind == 'l') where.through_link = true;
    }
    return where;
  }

  Outcome predict(const State& state, const Call& call) const {
    Outcome out;
    out.after = state;
    if (call.a.find('\0') != std::string::npos ||
        (call.what != "write" && call.b.find('\0') != std::string::npos)) {
      out.forms.insert(kZeroBytes);
      out.why = "a zero byte in a path";
      return out;  // refused
    }
    const Place a = place(call.a, state.disk);
    const Place b = call.what == "copy" || call.what == "move" ? place(call.b, state.disk) : Place{};
    if (a.through_link || b.through_link) out.forms.insert(kLinks);
    for (const Place* where : {&a, &b}) {
      const Node* node = where->zip == -1 ? node_at(state.disk, where->name) : nullptr;
      if (where->through_link || (node && node->kind == 'l')) out.named_link = true;
    }
    if (a.zip == -2 || b.zip == -2) {
      out.expect = Expect::kEither;  // outside the scratch folder: not generated
      out.why = "outside";
      return out;
    }
    if (call.what == "create_directory") create_directory(a, out);
    else if (call.what == "delete_file") delete_file(call.a, a, out);
    else if (call.what == "delete_directory") delete_directory(a, out);
    else if (call.what == "write") write(a, call.b, out);
    else transfer(a, b, call.what == "move", out);
    if (out.named_link) out.forms.insert(kLinks);
    // A link named is followed as the system follows it; the model leaves such calls, and
    // those on links inside folders and on link entries, to the checks of kAny.
    if (out.unfollowed ||
        (out.forms.count(kLinks) && !out.links_followed && (out.expect != Expect::kRefuse || out.named_link))) {
      out.expect = Expect::kAny;
      out.after = state;
      out.after.disk_unknown = true;
      out.after.outside_free = state.outside_free || out.named_link;
      for (const Place* where : {&a, &b})
        if (where->zip >= 0) out.after.unknown[where->zip] = true;
    }
    return out;
  }

 private:
  std::string scratch_;

  // Every part of a disk name fits the file system's 255 bytes.
  static bool disk_name_ok(const std::string& name) {
    size_t start = 0;
    for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
      if (slash - start > 255) return false;
    return name.size() - start <= 255;
  }
  static const Node* node_at(const Tree& disk, const std::string& name) {
    auto it = disk.find(name);
    return it == disk.end() ? nullptr : &it->second;
  }
  // A disk folder (the scratch folder itself is one).
  static bool is_folder(const Tree& disk, const std::string& name) {
    if (name.empty()) return true;
    const Node* node = node_at(disk, name);
    return node && node->kind == 'd';
  }
  static void erase_tree(Tree& disk, const std::string& name) {
    disk.erase(name);
    const std::string below = name + "/";
    for (auto it = disk.lower_bound(below); it != disk.end() && starts_with(it->first, below);)
      it = disk.erase(it);
  }
  static std::vector<std::pair<std::string, Node>> tree_below(const Tree& disk, const std::string& name) {
    std::vector<std::pair<std::string, Node>> items;
    const std::string below = name + "/";
    for (auto it = disk.lower_bound(below); it != disk.end() && starts_with(it->first, below); ++it)
      items.emplace_back(it->first.substr(below.size()), it->second);
    return items;
  }
  bool is_own_file(const Place& where) const {
    return where.zip == -1 && (where.name == "z0.zip" || where.name == "z1.zip");
  }
  void note_links_and_pipes(const Tree& disk, const std::string& name, Outcome& out) const {
    if (const Node* node = node_at(disk, name)) {
      if (node->kind == 'l') out.forms.insert(kLinks);
      if (node->kind == 'p') out.forms.insert(kPipes);
    }
    for (const auto& [rest, node] : tree_below(disk, name)) {
      if (node.kind == 'l') out.forms.insert(kLinks);
      if (node.kind == 'p') out.forms.insert(kPipes);
      if (!valid_utf8(rest)) out.forms.insert(kNotUtf8);
    }
    if (!valid_utf8(name)) out.forms.insert(kNotUtf8);
  }

  void create_directory(const Place& a, Outcome& out) const {
    if (a.zip >= 0) {
      Entries& entries = out.after.zip[a.zip];
      const std::string folder = trimmed(a.name);
      if (folder.empty()) {
        out.expect = Expect::kSucceed;
        return;
      }
      if (!entry_name_ok(folder, true, out.forms)) return;
      if (file_on_path(entries, folder + "/")) {
        out.forms.insert(kFileAndFolder);
        out.why = "a file on the folder's path";
        return;
      }
      if (!any_below(entries, folder + "/")) {
        entries[folder + "/"] = "";
        out.after.changed[a.zip] = true;
      }
      out.expect = Expect::kSucceed;
      return;
    }
    if (is_own_file(a)) {
      out.forms.insert(kNotGenerated);
      return;
    }
    if (a.name.empty()) {
      out.expect = Expect::kEither;
      return;
    }
    Tree& disk = out.after.disk;
    std::string so_far;
    std::stringstream in(a.name);
    for (std::string part; std::getline(in, part, '/');) {
      add_part(so_far, part);
      const Node* node = node_at(disk, so_far);
      if (!node) {
        disk[so_far] = {'d', "", {}};
        continue;
      }
      if (node->kind == 'l') {  // followed as named
        out.forms.insert(kLinks);
        out.expect = Expect::kEither;
        return;
      }
      if (node->kind != 'd') {
        out.why = "a file on the folder's path";
        return;
      }
    }
    out.expect = Expect::kSucceed;
  }

  void delete_file(const std::string& path, const Place& a, Outcome& out) const {
    if (path.empty()) return;
    if (a.zip >= 0) {
      Entries& entries = out.after.zip[a.zip];
      if (a.name.empty()) return;
      if (!ends_with_slash(a.name) && entries.count(a.name)) {
        entries.erase(a.name);
        keep_parent(entries, a.name);
        out.after.changed[a.zip] = true;
        out.expect = Expect::kSucceed;
        return;
      }
      const std::string folder = trimmed(a.name) + "/";
      if (any_below(entries, folder, folder)) {
        out.why = "the folder is not empty";
        return;
      }
      if (entries.count(folder)) {
        entries.erase(folder);
        keep_parent(entries, folder);
        out.after.changed[a.zip] = true;
      }
      out.expect = Expect::kSucceed;
      return;
    }
    if (is_own_file(a)) {
      out.forms.insert(kNotGenerated);
      return;
    }
    Tree& disk = out.after.disk;
    const Node* node = node_at(disk, a.name);
    if (!node) {
      out.expect = is_folder(disk, parent_of(a.name)) || !node_at(disk, parent_of(a.name)) ? Expect::kSucceed
                                                                                           : Expect::kEither;
      return;
    }
    if (node->kind == 'l' || node->kind == 'p') out.forms.insert(node->kind == 'l' ? kLinks : kPipes);
    if (node->kind == 'l' && !a.through_link) out.links_followed = true;  // the link goes, never its target
    if (node->kind == 'd' && !tree_below(disk, a.name).empty()) {
      out.why = "the folder is not empty";
      return;
    }
    if (a.trailing_slash && node->kind != 'd') {
      out.expect = Expect::kEither;  // "x.txt/" names no folder: there is nothing to delete
      return;
    }
    disk.erase(a.name);
    out.expect = Expect::kSucceed;
  }

  void delete_directory(const Place& a, Outcome& out) const {
    if (a.zip >= 0) return;  // "ERROR: Not a directory"
    Tree& disk = out.after.disk;
    const Node* node = node_at(disk, a.name);
    if (!node || a.name.empty()) return;
    if (node->kind == 'l') {
      out.forms.insert(kLinks);
      out.expect = Expect::kEither;  // the link alone may go; never what it points at
      disk.erase(a.name);
      return;
    }
    if (node->kind != 'd') return;
    note_links_and_pipes(disk, a.name, out);
    erase_tree(disk, a.name);
    out.expect = Expect::kSucceed;
  }

  void write(const Place& a, const std::string& text, Outcome& out) const {
    if (a.zip >= 0) {
      Entries& entries = out.after.zip[a.zip];
      if (ends_with_slash(a.name)) {
        out.why = "a folder's name";
        return;
      }
      if (!entry_name_ok(a.name, false, out.forms)) return;
      if (clashes(entries, a.name, false)) {
        out.forms.insert(kFileAndFolder);
        return;
      }
      if (text.empty()) return;  // an entry closed without bytes is refused
      entries[a.name] = text;
      out.after.changed[a.zip] = true;
      out.expect = Expect::kSucceed;
      return;
    }
    if (is_own_file(a)) {
      out.forms.insert(kOwnFile);
      return;
    }
    Tree& disk = out.after.disk;
    const Node* node = node_at(disk, a.name);
    if (node && node->kind == 'l') {  // a link named is followed, as the system does
      out.forms.insert(kLinks);
      out.expect = Expect::kEither;
      return;
    }
    if (node && node->kind != 'f') {
      if (node->kind == 'p') out.forms.insert(kNotGenerated);
      return;
    }
    if (a.trailing_slash || !is_folder(disk, parent_of(a.name))) return;
    disk[a.name] = {'f', text, {}};
    out.expect = Expect::kSucceed;
  }

  void transfer(const Place& a, const Place& b, bool move, Outcome& out) const {
    if (is_own_file(a) || is_own_file(b)) out.forms.insert(kOwnFile);
    if (is_own_file(b) || (move && is_own_file(a))) {
      out.why = "an open archive's own file";
      return;
    }
    if (is_own_file(a)) {  // a copy of what the archive's file holds now
      out.unfollowed = true;
      out.expect = Expect::kEither;
      return;
    }
    if (a.zip < 0 && a.trailing_slash && !is_folder(out.after.disk, a.name)) {
      out.why = "a file named as a folder";
      return;
    }
    if (a.zip < 0 && b.zip < 0 && b.trailing_slash) {
      const Node* from = node_at(out.after.disk, a.name);
      if (from && from->kind != 'd') return;  // a file cannot be named as a folder
    }
    if (a.zip < 0 && b.zip < 0) return disk_to_disk(a, b, move, out);
    if (a.zip < 0) return disk_to_archive(a, b, move, out);
    if (b.zip < 0) return archive_to_disk(a, b, move, out);
    archive_to_archive(a, b, move, out);
  }

  void disk_to_disk(const Place& a, const Place& b, bool move, Outcome& out) const {
    Tree& disk = out.after.disk;
    const Node* from = node_at(disk, a.name);
    if (!from || a.name.empty()) return;
    note_links_and_pipes(disk, a.name, out);
    if (!move && out.forms.count(kPipes)) {
      out.why = "only regular files, folders and links are copied";
      return;
    }
    const Node* to = node_at(disk, b.name);
    if (to && (to->kind == 'l' || to->kind == 'p')) out.forms.insert(to->kind == 'l' ? kLinks : kPipes);
    if (b.name.empty() || !is_folder(disk, parent_of(b.name))) return;
    if (b.name == a.name) {
      if (move) out.expect = Expect::kEither;  // a rename onto itself
      return;
    }
    const bool inside = starts_with(b.name + "/", a.name + "/");
    if (from->kind == 'd' && inside) {
      out.forms.insert(kIntoItself);
      out.why = "a folder into itself";
      return;
    }
    const Node source = *from;
    const auto below = tree_below(disk, a.name);
    if (move) {
      out.links_followed = !a.through_link && !b.through_link;  // a rename takes links as they are
      if (to) {
        if (to->kind == 'd' && (source.kind != 'd' || !tree_below(disk, b.name).empty())) return;
        if (to->kind != 'd' && source.kind == 'd') return;
        out.expect = Expect::kEither;  // rename replaces: allowed, not required
        erase_tree(disk, b.name);
      } else {
        out.expect = Expect::kSucceed;
      }
      erase_tree(disk, a.name);
      disk[b.name] = source;
      for (const auto& [rest, node] : below) disk[b.name + "/" + rest] = node;
      return;
    }
    if (source.kind != 'd') {
      if (to) return;  // a copy never overwrites
      out.expect = Expect::kSucceed;
      disk[b.name] = source;
      return;
    }
    if (to && to->kind != 'd') return;
    // A folder copied onto an existing folder fills it, unless a file is in the way: then
    // nothing is copied.
    if (to) {
      for (const auto& [rest, node] : below) {
        const Node* there = node_at(disk, b.name + "/" + rest);
        if (there && (there->kind != 'd' || node.kind != 'd')) {
          out.why = "a file in the way in the destination folder";
          return;
        }
      }
      out.expect = Expect::kEither;
    } else {
      out.expect = Expect::kSucceed;
      disk[b.name] = {'d', "", {}};
    }
    for (const auto& [rest, node] : below) disk[b.name + "/" + rest] = node;
  }

  // The entries a disk file or folder gives, with the disk files a move removes.
  void disk_to_archive(const Place& a, const Place& b, bool move, Outcome& out) const {
    const Tree& disk = out.after.disk;
    Entries& entries = out.after.zip[b.zip];
    const Node* from = node_at(disk, a.name);
    if (!from || a.name.empty()) return;
    note_links_and_pipes(disk, a.name, out);
    if (out.forms.count(kPipes)) {
      out.why = "only regular files, folders and links go into an archive";
      return;
    }
    if (from->kind == 'l') {
      out.unfollowed = true;
      out.expect = Expect::kEither;
      return;
    }
    std::vector<std::pair<std::string, std::string>> files;  // entry name, disk name
    std::vector<std::string> folders;
    std::vector<std::string> empty_files;  // left out, but checked as the others
    if (from->kind == 'f') {
      const std::string name = b.name.empty() || ends_with_slash(b.name) ? b.name + last_component(a.name) : b.name;
      if (from->data.empty()) return;  // "Empty file"
      files.emplace_back(name, a.name);
    } else {
      if (!b.name.empty() && !ends_with_slash(b.name)) out.forms.insert(kNoSlashFolder);
      const std::string top = b.name.empty() || ends_with_slash(b.name) ? b.name : b.name + "/";
      const auto below = tree_below(disk, a.name);
      if (below.empty() && !top.empty()) folders.push_back(top);
      for (const auto& [rest, node] : below) {
        // An empty file is left out, but its name is checked with the others.
        if (node.kind == 'f' && node.data.empty()) {
          if (!entry_name_ok(top + rest, false, out.forms)) return;
          empty_files.push_back(top + rest);
        }
        if (node.kind == 'f' && !node.data.empty()) files.emplace_back(top + rest, a.name + "/" + rest);
        if (node.kind == 'd' && tree_below(disk, a.name + "/" + rest).empty()) folders.push_back(top + rest + "/");
      }
    }
    for (const auto& [name, source] : files) {
      if (!entry_name_ok(name, false, out.forms)) return;
    }
    for (const std::string& folder : folders)
      if (!entry_name_ok(trimmed(folder), true, out.forms)) return;
    Entries written = entries;
    for (const auto& [name, source] : files) {
      if (clashes(written, name, false)) {
        out.forms.insert(kFileAndFolder);
        return;
      }
      written[name] = disk.at(source).data;
    }
    for (const std::string& name : empty_files) {
      if (clashes(written, name, false)) {
        out.forms.insert(kFileAndFolder);
        return;
      }
    }
    for (const std::string& folder : folders) {
      if (clashes(written, trimmed(folder), true)) {
        out.forms.insert(kFileAndFolder);
        return;
      }
      if (!written.count(folder)) written[folder] = "";  // an entry of its own, as between archives
    }
    if (!files.empty() || !folders.empty()) out.after.changed[b.zip] = true;  // written, if the same
    entries = written;
    if (move)
      for (const auto& [name, source] : files) out.after.pending[b.zip].emplace_back(source, disk.at(source).data);
    out.expect = Expect::kSucceed;
  }

  static void note_link_entries(const Entries& entries, const std::string& name, Outcome& out) {
    if (!name.empty() && !ends_with_slash(name)) {
      auto entry = entries.find(name);
      if (entry != entries.end() && is_link_entry(entry->second)) out.forms.insert(kLinks);
      return;
    }
    for (auto it = entries.lower_bound(name); it != entries.end() && starts_with(it->first, name); ++it)
      if (is_link_entry(it->second)) out.forms.insert(kLinks);
  }

  void archive_to_disk(const Place& a, const Place& b, bool move, Outcome& out) const {
    Tree& disk = out.after.disk;
    Entries& entries = out.after.zip[a.zip];
    note_link_entries(entries, a.name, out);
    if (b.name.empty()) return;
    if (const Node* to = node_at(disk, b.name); to && (to->kind == 'l' || to->kind == 'p'))
      out.forms.insert(to->kind == 'l' ? kLinks : kPipes);
    if (!a.name.empty() && !ends_with_slash(a.name)) {
      auto entry = entries.find(a.name);
      if (entry == entries.end()) {
        if (any_below(entries, a.name + "/")) out.why = "a folder named without its \"/\"";
        return;
      }
      std::string target = b.name;
      if (is_folder(disk, b.name)) target = b.name + "/" + last_component(a.name);
      if (!disk_name_ok(target)) return;
      if (b.trailing_slash && !is_folder(disk, b.name)) return;
      const Node* there = node_at(disk, target);
      if (there && there->kind == 'p') out.forms.insert(kNotGenerated);
      if (there && there->kind == 'l') {
        out.forms.insert(kLinks);
        out.expect = Expect::kEither;
        return;
      }
      if (there && there->kind != 'f') return;
      if (!is_folder(disk, parent_of(target))) return;
      std::set<Form> ignored;
      if (!valid_utf8(a.name)) out.forms.insert(kNotUtf8);
      out.expect = there ? Expect::kEither : Expect::kSucceed;  // an extraction may overwrite
      disk[target] = {'f', entry->second, {}};
      if (move) {
        entries.erase(a.name);
        keep_parent(entries, a.name);
        out.after.changed[a.zip] = true;
      }
      return;
    }
    // A folder of the archive ("" is all of it), extracted into the destination folder,
    // which is made when missing.
    std::vector<std::string> taken;
    for (auto it = entries.lower_bound(a.name); it != entries.end() && starts_with(it->first, a.name); ++it)
      taken.push_back(it->first);
    if (taken.empty() && !a.name.empty()) {
      out.why = "no such folder in the archive";
      return;
    }
    if (const Node* to = node_at(disk, b.name); to && to->kind == 'l') {
      out.forms.insert(kLinks);
      out.expect = Expect::kEither;
      return;
    }
    if (const Node* to = node_at(disk, b.name); to && to->kind != 'd') return;
    bool overwrites = false;
    bool made = false;
    auto make_folder = [&](const std::string& folder) -> bool {
      std::string so_far;
      std::stringstream in(folder);
      for (std::string part; std::getline(in, part, '/');) {
        add_part(so_far, part);
        const Node* node = node_at(disk, so_far);
        if (!node) {
          disk[so_far] = {'d', "", {}};
          made = true;
        } else if (node->kind != 'd') {
          if (node->kind == 'l') out.forms.insert(kLinks);
          return false;
        }
      }
      return true;
    };
    if (!make_folder(b.name)) return;
    for (const std::string& name : taken) {
      const std::string rest = name.substr(a.name.size());
      if (rest.empty()) continue;
      std::set<Form> ignored;
      if (!entry_name_ok(trimmed(rest), ends_with_slash(rest), ignored) && !ignored.count(kLongNames)) {
        out.forms.insert(ignored.begin(), ignored.end());
        out.why = "an entry name that leaves the folder";
        out.expect = Expect::kRefuse;
        return;
      }
      const std::string target = b.name + "/" + trimmed(rest);
      if (!disk_name_ok(target)) {
        out.expect = Expect::kRefuse;
        out.why = "a name too long for the disk";
        return;
      }
      if (ends_with_slash(rest)) {
        if (!make_folder(target)) return;
        continue;
      }
      if (!make_folder(parent_of(target))) return;
      const Node* there = node_at(disk, target);
      if (there && there->kind == 'p') out.forms.insert(kNotGenerated);
      if (there && there->kind == 'l') {
        out.forms.insert(kLinks);
        out.expect = Expect::kEither;
        return;
      }
      if (there && there->kind != 'f') return;
      if (there) overwrites = true;
      disk[target] = {'f', entries.at(name), {}};
    }
    (void)made;
    out.expect = overwrites ? Expect::kEither : Expect::kSucceed;
    if (move) {
      for (const std::string& name : taken) entries.erase(name);
      keep_parent(entries, a.name);
      out.after.changed[a.zip] = true;
    }
  }

  void archive_to_archive(const Place& a, const Place& b, bool move, Outcome& out) const {
    const Entries source = out.after.zip[a.zip];
    note_link_entries(source, a.name, out);
    std::vector<std::pair<std::string, std::string>> copies;  // source name, target name
    if (!a.name.empty() && !ends_with_slash(a.name)) {
      if (!source.count(a.name)) {
        if (any_below(source, a.name + "/")) out.why = "a folder named without its \"/\"";
        return;
      }
      copies.emplace_back(a.name, b.name.empty() || ends_with_slash(b.name) ? b.name + last_component(a.name)
                                                                             : b.name);
    } else {
      const std::string top = b.name.empty() || ends_with_slash(b.name) ? b.name : b.name + "/";
      for (auto it = source.lower_bound(a.name); it != source.end() && starts_with(it->first, a.name); ++it) {
        const std::string target = top + it->first.substr(a.name.size());
        if (target.empty()) continue;
        copies.emplace_back(it->first, target);
      }
      if (copies.empty() && !a.name.empty() && !source.count(a.name)) {
        out.why = "no such folder in the archive";
        return;
      }
      if (a.zip == b.zip && starts_with(top, a.name)) out.forms.insert(kIntoItself);
    }
    for (const auto& [from, target] : copies)
      if (!entry_name_ok(ends_with_slash(target) ? trimmed(target) : target, ends_with_slash(target), out.forms))
        return;
    Entries written = out.after.zip[b.zip];
    std::set<std::string> names;
    for (const auto& [from, target] : copies) {
      const bool folder = ends_with_slash(target);
      if (clashes(written, folder ? trimmed(target) : target, folder) &&
          !(a.zip == b.zip && move && written.count(target) == 0 && false)) {
        out.forms.insert(kFileAndFolder);
        return;
      }
      if (!folder) written[target] = source.at(from);
      else if (!written.count(target)) written[target] = "";
      names.insert(target);
    }
    if (!copies.empty()) out.after.changed[b.zip] = true;  // written anew, if the same
    out.after.zip[b.zip] = written;
    out.expect = a.zip == b.zip && out.forms.count(kIntoItself) ? Expect::kEither : Expect::kSucceed;
    if (!move) return;
    Entries& from = out.after.zip[a.zip];
    for (const auto& [name, target] : copies)
      if (!(a.zip == b.zip && names.count(name))) from.erase(name);
    if (!a.name.empty() && ends_with_slash(a.name) && !(a.zip == b.zip && names.count(a.name))) from.erase(a.name);
    keep_parent(from, a.name);
    out.after.changed[a.zip] = true;
    if (a.zip == b.zip && a.name == b.name) out.expect = Expect::kEither;
  }
};

// ---------------------------------------------------------------------------
// Running sequences

const char* const kProgram =
    "package filemodel;\n"
    "function op(string what, string a, string b)\n"
    "  string op;\n"
    "  string r;\n"
    "  int h;\n"
    "  try\n"
    "    if (what == \"copy\") then\n"
    "      r = copy_file(a, b);\n"
    "    elseif (what == \"move\") then\n"
    "      r = move_file(a, b);\n"
    "    elseif (what == \"delete_file\") then\n"
    "      r = delete_file(a);\n"
    "    elseif (what == \"delete_directory\") then\n"
    "      r = delete_directory(a);\n"
    "    elseif (what == \"create_directory\") then\n"
    "      r = create_directory(a);\n"
    "    elseif (what == \"write\") then\n"
    "      h = open(a, \"w\");\n"
    "      write(h, b);\n"
    "      close(h);\n"
    "      r = \"OK\";\n"
    "    elseif (what == \"open\") then\n"
    "      r = open_zip(a) + open_zip(b);\n"
    "    elseif (what == \"close\") then\n"
    "      close_zip \"ZIP<0>:\";\n"
    "      close_zip \"ZIP<1>:\";\n"
    "      r = \"OK\";\n"
    "    endif\n"
    "  catch\n"
    "    r = \"raised: \" + last_error;\n"
    "  endtry\n"
    "  return r;\n"
    "end\n";

// What a sequence starts from: disk items below the scratch folder (a folder's data is
// ignored), and each archive's entries in their order (none: no file).
struct Fixture {
  std::vector<std::pair<std::string, Node>> disk;
  std::vector<std::pair<std::string, std::string>> zip[2];
  std::vector<std::string> read_only;  // made read-only after they are written
};

std::string shown_tree_difference(const Tree& expected, const Tree& actual) {
  std::string shown;
  auto brief = [](const Node& node) {
    std::string data = node.data.size() > 40 ? node.data.substr(0, 40) + "…" : node.data;
    return std::string(1, node.kind) + ":" + data;
  };
  std::set<std::string> names;
  for (const auto& [name, node] : expected) names.insert(name);
  for (const auto& [name, node] : actual) names.insert(name);
  for (const std::string& name : names) {
    auto e = expected.find(name);
    auto a = actual.find(name);
    if (e != expected.end() && a != actual.end() && e->second == a->second) continue;
    if (e != expected.end() && e->second.kind == '?') {
      if (a == actual.end()) continue;
      bool allowed = false;
      for (const Node& alternative : e->second.alternatives) allowed = allowed || alternative == a->second;
      if (allowed) continue;
    }
    shown += "  " + name.substr(0, 100) + ": expected " + (e == expected.end() ? "nothing" : brief(e->second)) +
             ", found " + (a == actual.end() ? "nothing" : brief(a->second)) + "\n";
  }
  return shown;
}

std::string shown_entries_difference(const Entries& expected, const Entries& actual) {
  std::string shown;
  std::set<std::string> names;
  for (const auto& [name, bytes] : expected) names.insert(name);
  for (const auto& [name, bytes] : actual) names.insert(name);
  for (const std::string& name : names) {
    auto e = expected.find(name);
    auto a = actual.find(name);
    if (e != expected.end() && a != actual.end() && e->second == a->second) continue;
    auto brief = [](const std::string& bytes) { return bytes.size() > 40 ? bytes.substr(0, 40) + "…" : bytes; };
    shown += "  " + (name.size() > 100 ? name.substr(0, 100) + "…(" + std::to_string(name.size()) + " bytes)" : name) +
             ": expected " + (e == expected.end() ? "nothing" : "\"" + brief(e->second) + "\"") + ", found " +
             (a == actual.end() ? "nothing" : "\"" + brief(a->second) + "\"") + "\n";
  }
  return shown;
}

// The items of `tree` at `top` and below it.
Tree below(const std::string& top, const Tree& tree) {
  Tree items;
  for (const auto& [name, node] : tree)
    if (name == top || starts_with(name, top + "/")) items[name] = node;
  return items;
}

class FileModel : public FileVmTest {
 protected:
  // Runs `calls` (or, with `generate`, calls it makes from the model's state) from
  // `fixture` in a fresh scratch folder; answers "" or what went wrong, with the calls.
  using Maker = std::function<std::optional<Call>(const State&, const Model&, const std::string&)>;

  std::string run_sequence(const Fixture& fixture, const std::vector<Call>& calls, const std::string& label,
                           const Maker& generate = nullptr, int generated = 0) {
    open_ = false;
    std::string problem = run_calls(fixture, calls, label, generate, generated);
    if (open_) answer({"close", "", ""});
    if (problem.empty()) return problem;
    std::string shown = "starting from:\n";
    for (const auto& [name, node] : fixture.disk)
      shown += "  " + zyl_text(name, "") + (node.kind == 'd' ? " folder" : node.kind == 'l' ? " link to " + zyl_text(node.data, "") : node.kind == 'p' ? " pipe" : " file " + zyl_text(node.data, "")) + "\n";
    for (const std::string& name : fixture.read_only) shown += "  " + zyl_text(name, "") + " read-only\n";
    for (int n = 0; n < 2; ++n)
      for (const auto& [name, bytes] : fixture.zip[n])
        shown += "  Z" + std::to_string(n) + " entry " + zyl_text(name, "") + (ends_with_slash(name) ? "" : " " + zyl_text(bytes, "")) + "\n";
    return shown + "then:\n" + problem;
  }

  std::string run_calls(const Fixture& fixture, const std::vector<Call>& calls, const std::string& label,
                        const Maker& generate, int generated) {
    scratch_ = path(label);
    fs::create_directories(scratch_);
    for (const auto& [name, node] : fixture.disk) {
      const std::string full = scratch_ + "/" + name;
      fs::create_directories(fs::path(full).parent_path());
      if (node.kind == 'd') fs::create_directories(full);
      else if (node.kind == 'f') write_text(full, node.data);
      else if (node.kind == 'l') fs::create_symlink(node.data, full);
      else if (node.kind == 'p') mkfifo(full.c_str(), 0644);
    }
    for (int n = 0; n < 2; ++n)
      if (!fixture.zip[n].empty()) write_archive(zip_path(n), fixture.zip[n]);
    for (const std::string& name : fixture.read_only) {
      const std::string full = scratch_ + "/" + name;
      fs::permissions(full, fs::is_directory(full) ? fs::perms(0555) : fs::perms(0444));
    }
    Model model(scratch_);
    State state;
    state.disk = read_disk(scratch_);
    std::string problem;
    for (int n = 0; n < 2; ++n) {
      state.zip[n] = read_archive(zip_path(n), problem);
      archive_bytes_[n] = read_file_bytes(zip_path(n));
    }
    std::string log;
    const std::string opened = answer({"open", zip_path(0), zip_path(1)});
    if (opened != "ZIP<0>:ZIP<1>:") return "open_zip answered " + opened;
    bool& open = open_;
    open = true;
    const size_t count = generate ? static_cast<size_t>(generated) : calls.size();
    for (size_t index = 0; index < count; ++index) {
      Call call;
      if (generate) {
        std::optional<Call> made = generate(state, model, scratch_);
        if (!made) continue;
        call = *made;
      } else {
        call = calls[index];
      }
      if (!open) {
        if (answer({"open", zip_path(0), zip_path(1)}) != "ZIP<0>:ZIP<1>:") return log + "reopening failed";
        open = true;
      }
      if (call.what == "close") {
        log += "  close_zip Z0; close_zip Z1\n";
        const std::string closed = close_and_check(state, problem);
        if (!closed.empty()) return log + closed;
        open = false;
        continue;
      }
      const Outcome outcome = model.predict(state, call);
      const std::string answered = answer(call);
      log += "  " + shown_call(call, scratch_) + "  -> " + answered.substr(0, 300) + "\n";
      const bool succeeded = answered == "OK";
      std::string wrong;
      if (succeeded && outcome.expect == Expect::kRefuse)
        wrong = "answered OK where the model refuses (" + outcome.why + ")";
      if (!succeeded && outcome.expect == Expect::kSucceed) wrong = "refused where the model succeeds";
      State expected = succeeded ? outcome.after : state;
      const Tree found = read_disk(scratch_);
      if (succeeded && outcome.expect == Expect::kAny) {
        // What the model does not follow may change what was named, never what lies outside
        // (unless a link was named: that is followed as named).
        const std::string outside = shown_tree_difference(below("out", expected.disk), below("out", found));
        if (!outside.empty() && !outcome.named_link) wrong += "what lies outside the folders changed:\n" + outside;
        expected.disk = found;
      }
      const std::string disk = shown_tree_difference(expected.disk, found);
      if (!disk.empty()) wrong += (wrong.empty() ? "" : "; ") + std::string("the disk differs:\n") + disk;
      if (!wrong.empty()) return log + wrong;
      state = expected;
      // After a call the model does not follow, the archives are read back at once.
      if ((succeeded && outcome.expect == Expect::kAny) ||
          (generate && std::uniform_int_distribution<int>(0, 2)(random_) == 0)) {
        log += "  close_zip Z0; close_zip Z1\n";
        const std::string closed = close_and_check(state, problem);
        if (!closed.empty()) return log + closed;
        open = false;
      }
    }
    if (open) {
      log += "  close_zip Z0; close_zip Z1\n";
      const std::string closed = close_and_check(state, problem);
      if (!closed.empty()) return log + closed;
    }
    std::error_code ignored;
    for (auto& item : fs::recursive_directory_iterator(scratch_, ignored))
      fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(scratch_, ignored);
    return "";
  }

  std::string zip_path(int n) const { return scratch_ + "/z" + std::to_string(n) + ".zip"; }

  std::string answer(const Call& call) {
    const std::string shown = show(run("op", {text_cell(call.what), text_cell(call.a), text_cell(call.b)}));
    return shown.rfind("text:", 0) == 0 ? shown.substr(5) : shown;
  }

  // Closes both archives, then checks the disk (the files moved into them gone) and
  // every archive against the model: its entries, and an unchanged archive byte for byte.
  std::string close_and_check(State& state, std::string& problem) {
    const std::string closed = answer({"close", "", ""});
    open_ = false;
    if (closed != "OK") return "closing the archives answered " + closed;
    for (int n = 0; n < 2; ++n) {
      for (const auto& [name, bytes] : state.pending[n]) {
        auto node = state.disk.find(name);
        if (node != state.disk.end() && node->second.kind == 'f' && node->second.data == bytes)
          state.disk.erase(node);
      }
      state.pending[n].clear();
    }
    std::string wrong;
    const Tree found = read_disk(scratch_);
    if (state.disk_unknown) {
      const std::string outside = shown_tree_difference(below("out", state.disk), below("out", found));
      if (!outside.empty() && !state.outside_free)
        wrong += "after closing, what lies outside the folders changed:\n" + outside;
      state.disk = found;
      state.disk_unknown = false;
      state.outside_free = false;
    }
    const std::string disk = shown_tree_difference(state.disk, found);
    if (!disk.empty()) wrong += "after closing, the disk differs:\n" + disk;
    for (int n = 0; n < 2; ++n) {
      problem.clear();
      const Entries entries = read_archive(zip_path(n), problem);
      if (!problem.empty()) wrong += "archive " + std::to_string(n) + ": " + problem + "\n";
      if (state.unknown[n]) {
        state.zip[n] = entries;
        state.changed[n] = true;
        state.unknown[n] = false;
      }
      const std::string difference = shown_entries_difference(state.zip[n], entries);
      if (!difference.empty()) wrong += "archive " + std::to_string(n) + " differs:\n" + difference;
      const std::string bytes = read_file_bytes(zip_path(n));
      if (!state.changed[n] && bytes != archive_bytes_[n])
        wrong += "archive " + std::to_string(n) + " was rewritten though nothing in it changed\n";
      archive_bytes_[n] = bytes;
      state.changed[n] = false;
    }
    return wrong;
  }

  void SetUp() override {
    FileVmTest::SetUp();
    op_ = compile_function(kProgram, "op");
  }

  std::string scratch_;
  bool open_ = false;
  std::string archive_bytes_[2];
  FunctionInfo op_;
  std::mt19937_64 random_{1};
};

// ---------------------------------------------------------------------------
// The generator

const char* const kParts[] = {"a", "b", "bc", "x.txt", "b.txt"};

class Generator {
 public:
  explicit Generator(std::mt19937_64& random) : random_(random) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }

  std::string relative_name(int depth) {
    std::string name;
    for (int i = 0; i < depth; ++i) add_part(name, std::string(kParts[below(5)]));
    return name;
  }
  std::string bytes() {
    if (chance(10)) return "";
    std::string text;
    const int size = 1 + below(12);
    for (int i = 0; i < size; ++i) text += chance(5) ? static_cast<char>(below(256)) : static_cast<char>('a' + below(26));
    return text;
  }

  Fixture fixture() {
    Fixture made;
    std::set<std::string> files;
    std::set<std::string> folders;
    const int items = 2 + below(6);
    for (int i = 0; i < items; ++i) {
      const std::string name = "d/" + relative_name(1 + below(3));
      bool blocked = files.count(name) || folders.count(name);
      for (std::string up = parent_of(name); up != "d" && !blocked; up = parent_of(up)) blocked = files.count(up) > 0;
      if (blocked) continue;
      for (std::string up = parent_of(name); up != "d"; up = parent_of(up)) folders.insert(up);
      if (chance(20)) {
        folders.insert(name);
        made.disk.push_back({name, {'d', "", {}}});
      } else {
        files.insert(name);
        made.disk.push_back({name, {'f', bytes(), {}}});
      }
    }
    made.disk.push_back({"out/o.txt", {'f', "outside", {}}});
    if (form_on(kLinks) && chance(50)) {
      // Outside to a folder and to a file, dangling, a loop on itself, its own folder, inside.
      const char* const targets[] = {"../out", "../out/o.txt", "missing", "lnk", ".", "a", "b/x.txt"};
      made.disk.push_back({"d/lnk", {'l', targets[below(7)], {}}});
      if (chance(30)) made.disk.push_back({"d/lnk2", {'l', targets[below(7)], {}}});
    }
    if (form_on(kPipes) && chance(20)) made.disk.push_back({"d/pipe", {'p', "", {}}});
    if (form_on(kNotUtf8) && chance(20)) made.disk.push_back({"d/n\xff.txt", {'f', "not utf-8", {}}});
    if (chance(20) && !files.empty()) made.read_only.push_back(*std::next(files.begin(), below(static_cast<int>(files.size()))));
    if (chance(10) && !folders.empty())
      made.read_only.push_back(*std::next(folders.begin(), below(static_cast<int>(folders.size()))));
    for (int n = 0; n < 2; ++n) {
      if (chance(30)) continue;
      std::set<std::string> entry_files;
      std::set<std::string> entry_folders;
      const int entries = 1 + below(5);
      for (int i = 0; i < entries; ++i) {
        std::string name = relative_name(1 + below(3));
        const bool folder = chance(25);
        bool blocked = entry_files.count(name) || entry_folders.count(name);
        for (std::string up = parent_of(name); !up.empty() && !blocked; up = parent_of(up))
          blocked = entry_files.count(up) > 0;
        if (blocked) continue;
        for (std::string up = parent_of(name); !up.empty(); up = parent_of(up)) entry_folders.insert(up);
        if (folder) {
          entry_folders.insert(name);
          made.zip[n].push_back({name + "/", ""});
        } else {
          entry_files.insert(name);
          std::string content = bytes();
          if (content.empty()) content = "e";
          made.zip[n].push_back({name, content});
        }
        if (chance(20)) made.zip[n].push_back({parent_of(name).empty() ? "a/" : parent_of(name) + "/", ""});
      }
      // A folder entry at most once.
      std::set<std::string> seen;
      std::vector<std::pair<std::string, std::string>> unique;
      for (auto& entry : made.zip[n])
        if (seen.insert(entry.first).second) unique.push_back(entry);
      made.zip[n] = unique;
    }
    return made;
  }

  // A path: mostly one the state has, sometimes a new one or a hostile one.
  std::string disk_path(const State& state, const std::string& scratch) {
    std::vector<std::string> names;
    for (const auto& [name, node] : state.disk)
      if (starts_with(name, "d/")) names.push_back(name);
    std::string name;
    if (!names.empty() && chance(65)) name = names[static_cast<size_t>(below(static_cast<int>(names.size())))];
    else name = "d/" + relative_name(1 + below(3));
    if (chance(5)) name += "/";
    if (chance(3)) return scratch + "/d/../" + name;
    if (form_on(kZeroBytes) && chance(3)) name += std::string(1, '\0') + ".tmp";
    if (form_on(kOwnFile) && chance(3)) return scratch + "/z" + std::to_string(below(2)) + ".zip";
    return scratch + "/" + name;
  }

  std::string entry_name(const State& state, int n) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : state.zip[n]) names.push_back(name);
    std::string name;
    if (!names.empty() && chance(60)) {
      name = names[static_cast<size_t>(below(static_cast<int>(names.size())))];
      if (chance(20)) name = ends_with_slash(name) ? trimmed(name) : name + "/";
      if (chance(15)) name = parent_of(trimmed(name)) + (parent_of(trimmed(name)).empty() ? "" : "/");
    } else if (chance(10)) {
      name = "";
    } else {
      name = relative_name(1 + below(3)) + (chance(40) ? "/" : "");
    }
    if (chance(4)) {
      const std::string hostile[] = {"../up.txt", "/abs.txt", "a//b.txt", "a/../b.txt", "C:x.txt", ".."};
      name = hostile[below(6)];
    }
    if (chance(3)) {
      const int extra = below(3) - 1;  // one short, at, one over the limit
      const bool folder = chance(50);
      const size_t size = kMaxName - (folder ? 1 : 0) + static_cast<size_t>(extra);
      name = std::string(size, 'f') + (folder ? "/" : "");
    }
    if (form_on(kZeroBytes) && chance(3)) name.insert(name.size() / 2, 1, '\0');
    if (form_on(kNotUtf8) && chance(3)) name += "\xff.txt";
    return name;
  }

  std::string any_path(const State& state, const std::string& scratch) {
    const int where = below(3);
    if (where == 2) return disk_path(state, scratch);
    return "ZIP<" + std::to_string(where) + ">:" + entry_name(state, where);
  }

  Call call(const State& state, const std::string& scratch) {
    const int kind = below(20);
    if (kind < 6) return {"copy", any_path(state, scratch), any_path(state, scratch)};
    if (kind < 11) return {"move", any_path(state, scratch), any_path(state, scratch)};
    if (kind < 13) return {"delete_file", any_path(state, scratch), ""};
    if (kind < 14) return {"delete_directory", any_path(state, scratch), ""};
    if (kind < 16) return {"create_directory", any_path(state, scratch), ""};
    if (kind < 19) return {"write", any_path(state, scratch), bytes()};
    return {"close", "", ""};
  }

 private:
  std::mt19937_64& random_;
};

// Sequences kept as cases: boundaries where a fault once passed every other test, and
// the faults the model found.
struct FixedCase {
  const char* name;
  Fixture fixture;
  std::vector<Call> calls;  // "S/" in a path stands for the scratch folder
};

std::vector<FixedCase> fixed_cases() {
  const std::string long_g(65532, 'g');
  Fixture top_with_long_empty_folder;
  for (const char* file : {"x1", "x2", "x3", "x4", "x5", "x6"})
    top_with_long_empty_folder.disk.push_back({std::string("d/top/") + file, {'f', file, {}}});
  top_with_long_empty_folder.disk.push_back({"d/top/" + std::string(255, 'g'), {'d', "", {}}});
  top_with_long_empty_folder.disk.push_back({"d/empty", {'d', "", {}}});
  std::vector<FixedCase> cases = {
      {"deleting a/b/x.txt beside a/bc.txt keeps the folder a/b/",
       {{}, {{{"a/b/x.txt", "X"}, {"a/bc.txt", "C"}}, {}}, {}},
       {{"delete_file", "ZIP<0>:a/b/x.txt", ""}, {"close", "", ""}, {"delete_file", "ZIP<0>:a/bc.txt", ""}}},
      {"a folder entry of 65535 bytes and its \"/\" between archives is refused with nothing written",
       {{}, {{{"e/x.txt", "X"}, {"e/" + long_g + "/", ""}, {"e/y.txt", "Y"}}, {}}, {}},
       {{"copy", "ZIP<0>:e/", "ZIP<1>:ff/"}, {"move", "ZIP<0>:e/", "ZIP<1>:ff/"}, {"copy", "ZIP<0>:e/", "ZIP<1>:f/"}}},
      {"an empty disk folder whose name reaches the limit only with its \"/\" is refused with nothing written",
       top_with_long_empty_folder,
       {{"copy", "S/d/top", "ZIP<0>:" + std::string(65279, 'f') + "/"},
        {"move", "S/d/top", "ZIP<0>:" + std::string(65279, 'f') + "/"},
        {"copy", "S/d/empty", "ZIP<0>:" + std::string(65535, 'f') + "/"},
        {"copy", "S/d/empty", "ZIP<0>:" + std::string(65534, 'f') + "/"}}},
      {"the same folder copied twice between archives answers OK",
       {{}, {{{"e/", ""}, {"e/x.txt", "X"}, {"e/s/", ""}}, {}}, {}},
       {{"copy", "ZIP<0>:e/", "ZIP<1>:c/"},
        {"copy", "ZIP<0>:e/", "ZIP<1>:c/"},
        {"close", "", ""},
        {"copy", "ZIP<0>:e/", "ZIP<1>:c/"},
        {"copy", "ZIP<0>:e/", "ZIP<0>:e/"}}},
      {"copying a folder that is not in the archive is refused",
       {{{"d/b", {'f', "B", {}}}}, {{}, {{"b/b.txt", "T"}}}, {}},
       {{"copy", "ZIP<1>:b/b/x.txt/", "S/d/b"}, {"copy", "ZIP<0>:bc/b/", "ZIP<1>:b/a/a/"},
        {"move", "ZIP<1>:q/", "S/d/q"}}},
      {"a folder extracted from an archive lands as a folder, also when it holds nothing",
       {{}, {{{"e/", ""}}, {}}, {}},
       {{"copy", "ZIP<0>:e/", "S/d/e"}, {"move", "ZIP<0>:e/", "S/d/f"}}},
      {"an empty folder copied onto a file is refused",
       {{{"d/b/b.txt", {'d', "", {}}}, {"d/bc", {'f', "lso", {}}}}, {}, {}},
       {{"copy", "S/d/b/b.txt/", "S/d/bc"}, {"copy", "S/d/b/b.txt", "S/d/bc"}}},
      {"a folder copied onto a folder where one of its files is a folder is refused with nothing copied",
       {{{"d/src/a.txt", {'f', "A", {}}}, {"d/src/b/c.txt", {'f', "C", {}}}, {"d/src/z.txt", {'f', "Z", {}}},
         {"d/dst/z.txt", {'d', "", {}}}},
        {},
        {}},
       {{"copy", "S/d/src", "S/d/dst"}, {"copy", "S/d/src/b", "S/d/dst"}}},
      {"an archive extracted where a folder stands in a file's way is refused with nothing written",
       {{{"d/a/a", {'d', "", {}}}}, {{}, {{"bc/bc", "m"}, {"a", "ol"}, {"bc/b.txt/x.txt", "s"}}}, {}},
       {{"move", "ZIP<1>:", "S/d/a"}, {"copy", "ZIP<1>:", "S/d/a"}}},
      {"an archive made elsewhere with a file and a folder of one name is not extracted half way",
       {{{"d/x.txt", {'f', "X", {}}}}, {{{"b.txt", "B"}, {"a", "A"}, {"a/", ""}, {"c/d", "D"}, {"c/d/e", "E"}}, {}}, {}},
       {{"move", "ZIP<0>:", "S/d/x"}, {"copy", "ZIP<0>:", "S/d/y"}, {"copy", "ZIP<0>:c/", "S/d/z"}}},
      {"an open archive's own file is neither written over, moved away nor made a folder",
       {{{"d/x.txt", {'f', "X", {}}}, {"d/f/y.txt", {'f', "Y", {}}}}, {{{"a.txt", "A"}, {"f/b.txt", "B"}}, {}}, {}},
       {{"write", "S/z0.zip", "junk"},
        {"move", "S/z0.zip", "ZIP<1>:z0.zip"},
        {"move", "S/z0.zip", "S/d/z.zip"},
        {"move", "S/d/x.txt", "S/z1.zip"},
        {"copy", "S/d/f", "S/z1.zip"},
        {"copy", "ZIP<0>:f/", "S/z1.zip"},
        {"copy", "ZIP<0>:a.txt", "S/z1.zip"},
        {"write", "ZIP<0>:c.txt", "C"}}},
      {"a file written over a link entry is a file",
       {{{"d/lnk", {'l', "x.txt", {}}}, {"d/x.txt", {'f', "X", {}}}, {"d/f.txt", {'f', "F", {}}}}, {}, {}},
       {{"move", "S/d/lnk", "ZIP<0>:l"},
        {"close", "", ""},
        {"copy", "S/d/f.txt", "ZIP<0>:l"},
        {"close", "", ""},
        {"move", "S/d/lnk", "ZIP<0>:m"},
        {"close", "", ""},
        {"write", "ZIP<0>:m", "W"}}},
      {"a file moved into an archive and another written at its path: closing keeps the new one",
       {{{"d/x.txt", {'f', "old", {}}}}, {{}, {{"n.txt", "new"}}}, {}},
       {{"move", "S/d/x.txt", "ZIP<0>:x.txt"},
        {"copy", "ZIP<1>:n.txt", "S/d/x.txt"},
        {"close", "", ""},
        {"move", "S/d/x.txt", "ZIP<0>:y.txt"},
        {"write", "S/d/x.txt", "newer"},
        {"close", "", ""}}},
  };
  return cases;
}

TEST_F(FileModel, FixedSequencesAgreeWithTheModel) {
  int index = 0;
  for (FixedCase& test : fixed_cases()) {
    const std::string label = std::string("f").append(std::to_string(index++));
    for (Call& call : test.calls)
      for (std::string* text : {&call.a, &call.b})
        if (starts_with(*text, "S/")) *text = path(label) + text->substr(1);
    const std::string problem = run_sequence(test.fixture, test.calls, label);
    if (!problem.empty()) ADD_FAILURE() << test.name << "\n" << problem;
  }
}

uint64_t environment_number(const char* name, uint64_t otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

TEST_F(FileModel, RandomSequencesAgreeWithTheModel) {
  const bool search = std::getenv("ZYL_FILE_MODEL_SEQUENCES") != nullptr;
  const uint64_t sequences = environment_number("ZYL_FILE_MODEL_SEQUENCES", 150);
  const uint64_t seed = environment_number("ZYL_FILE_MODEL_SEED", search ? std::random_device{}() : 20261218);
  std::cout << "file model: " << sequences << " sequences from seed " << seed << "\n";
  uint64_t failures = 0;
  for (uint64_t index = 0; index < sequences; ++index) {
    std::seed_seq seeds{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(index)};
    random_.seed(seeds);
    Generator generator(random_);
    const Fixture fixture = generator.fixture();
    const int length = 4 + generator.below(9);
    auto generate = [&](const State& state, const Model& model, const std::string& scratch) -> std::optional<Call> {
      for (int attempt = 0; attempt < 20; ++attempt) {
        Call call = generator.call(state, scratch);
        if (call.what == "close") return call;
        const Outcome outcome = model.predict(state, call);
        bool allowed = true;
        for (Form form : outcome.forms) allowed = allowed && form_on(form);
        if (allowed) return call;
      }
      return std::nullopt;
    };
    const std::string problem = run_sequence(fixture, {}, std::string("s").append(std::to_string(index)), generate, length);
    if (problem.empty()) continue;
    ++failures;
    ADD_FAILURE() << "seed " << seed << ", sequence " << index
                  << " (ZYL_FILE_MODEL_SEED=" << seed << "), S = the scratch folder:\n"
                  << problem;
    if (failures >= 3) break;
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
