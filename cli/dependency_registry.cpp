// Dependency registry of the standalone compiler (see dependency_registry.h).
#include "cli/dependency_registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Throws rather than answering false, so that one bad key or dependency name makes
// loadDependencyFile give up the whole file instead of dropping a single entry.
void check_name(const std::string& name) {
  if (!is_valid_package_name(name))
    throw std::runtime_error("Invalid package name in dependency file: '" + name + "'");
}

// One member of the registry file: {"path": text, "dependencies": [text, ...]}.
DependencyEntry entry_from_json(const Json& member) {
  // Neither member is optional: at() throws when one is missing and get() when it has the wrong
  // kind, so a half-filled entry is never returned.
  DependencyEntry entry;
  entry.path = member.at("path").get<std::string>();
  entry.dependencies = member.at("dependencies").get<std::vector<std::string>>();
  for (const std::string& dependency : entry.dependencies)
    check_name(dependency);
  return entry;
}

std::string registry_text(const DependencyRegistry& registry) {
  // The library's default object type keeps its keys sorted, so the changing order of the
  // unordered map does not reach the file.
  Json document = Json::object();
  for (const auto& [name, entry] : registry.entries)
    document[name] = Json{{"path", entry.path}, {"dependencies", entry.dependencies}};
  // dump throws a type_error for text that is not valid UTF-8, and saveDependencyFile catches it.
  return document.dump(4);
}

// Writes `text` to a file beside `path` and moves it over `path`, so that a failed
// write never leaves a cut registry behind.
bool replace_file(const std::string& path, const std::string& text, std::string& reason) {
  // The temporary file lies in the target's own folder because a rename cannot be relied on to
  // cross file systems.
  const std::string temporary = path + ".tmp";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      reason = std::strerror(errno);
      return false;
    }
    file << text;
    // Buffered text may fail only when it is flushed, so the stream is tested after this and
    // before the old file is replaced.
    file.flush();
    if (!file) {
      reason = "write failed";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (!error)
    return true;
  // The reason is taken first, because the remove below overwrites `error`.
  reason = error.message();
  std::filesystem::remove(temporary, error);
  return false;
}

} // namespace

DependencyRegistry::DependencyRegistry() {
  entries.max_load_factor(1.0f);
  visited.max_load_factor(1.0f);
}

bool is_valid_package_name(std::string_view name) {
  // The explicit length 3 keeps the NUL byte in the search set; built from the bare literal, the
  // view would end before it. "a.b" passes, while "a..b" is refused.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

std::string dependencyFilePath() {
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative, so the registry then depends on the working directory.
  const std::filesystem::path base = home != nullptr ? home : ".";
  return (base / "Library" / "Application Support" / "ZYLcompiler" / "depJSON.json").string();
}

bool loadDependencyFile(DependencyRegistry& registry, const std::string& path) {
  // Cleared before the file is opened, so that a missing file and a throw further down both leave
  // no old entries.
  registry.entries.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  const Json document = Json::parse(file);
  if (!document.is_object())
    throw std::runtime_error("Dependency file is not a JSON object: " + path);
  // Filled aside and moved in only after the last member has passed; a throw halfway discards just
  // this map.
  std::unordered_map<std::string, DependencyEntry> entries;
  entries.max_load_factor(1.0f);
  for (const auto& [name, member] : document.get_ref<const Json::object_t&>()) {
    check_name(name);
    entries[name] = entry_from_json(member);
  }
  registry.entries = std::move(entries);
  return true;
}

bool setDependencyEntry(DependencyRegistry& registry, const std::string& name,
                        const std::string& path, const std::vector<std::string>& dependencies) {
  if (!is_valid_package_name(name))
    return false;
  registry.entries[name] = DependencyEntry{path, dependencies};
  return true;
}

bool resolveDependencies(DependencyRegistry& registry, const std::string& name,
                         std::vector<std::string>& loadList) {
  // Cleared here and not in visitDependency, whose recursion needs the marks for the whole walk.
  // `loadList` is not cleared, so results are added to what the caller already has.
  registry.visited.clear();
  return visitDependency(registry, name, loadList);
}

bool visitDependency(DependencyRegistry& registry, const std::string& name,
                     std::vector<std::string>& loadList) {
  // Tested before the lookup, so "bootstrap" neither needs an entry nor gets into the load list.
  if (name == kBootstrapPackageName)
    return true;
  if (!is_valid_package_name(name))
    return false;
  if (registry.visited[name])
    return true;
  // Marked before the recursion, or a cycle would never end. If a uses b and b uses a, the second
  // visit to a returns true at once and the list becomes b, a.
  registry.visited[name] = true;
  const auto found = registry.entries.find(name);
  if (found == registry.entries.end())
    return false;
  // Copied: the recursion below may add visited marks, never entries, but the entry
  // must not depend on that.
  const std::vector<std::string> dependencies = found->second.dependencies;
  for (const std::string& dependency : dependencies)
    if (!visitDependency(registry, dependency, loadList))
      return false;
  // Added after its dependencies. If a uses b and c, and b uses c, the list becomes c, b, a, with
  // c there once.
  loadList.push_back(name);
  return true;
}

std::optional<std::string> findPackagePath(const DependencyRegistry& registry,
                                           const std::string& name) {
  const auto found = registry.entries.find(name);
  if (found == registry.entries.end())
    return std::nullopt;
  return found->second.path;
}

bool saveDependencyFile(const DependencyRegistry& registry, const std::string& path,
                        std::ostream& errors) {
  const std::string folder = parentPathOf(path);
  std::error_code error;
  // A bare file name has no folder part and needs no directory, so creation is skipped for it.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      errors << "Error: Failed to create directory " << std::quoted(folder) << ": "
             << error.message() << "\n";
      return false;
    }
  }
  std::string text;
  // The whole text is made before any file is opened, so an entry that cannot be written as JSON
  // leaves the old registry file as it was.
  try {
    text = registry_text(registry);
  } catch (const Json::exception& invalid) {
    errors << "Error: Failed to write dependency file " << std::quoted(path) << ": "
           << invalid.what() << "\n";
    return false;
  }
  std::string reason;
  if (replace_file(path, text, reason))
    return true;
  errors << "Error: Failed to write dependency file " << std::quoted(path) << ": " << reason
         << "\n";
  return false;
}

std::string parentPathOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}
