// Dependency registry of the standalone compiler.
//
// For every package it has compiled, ZYLcompiler remembers the package file it wrote
// and the packages the source uses, in one JSON file per user ("depJSON.json" in the
// folder "ZYLcompiler" of the user's application-support folder, under HOME). When a
// later source uses a package, the registry gives the package files to install first,
// every package after the packages it uses. The file is read at the start of every
// compile and written after every successful one (cli/compiler_driver.h).
//
// Package names are keys, as the compiler's tokens give them (lower case; the empty
// name for a source without a package statement). A name holding a path separator,
// ".." or a NUL byte is refused wherever it enters the registry. Not thread-safe.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One compiled package: where its file is and the names of its use statements, in
// source order ("bootstrap" included).
struct DependencyEntry {
  std::string path;
  std::vector<std::string> dependencies;
};

struct DependencyRegistry {
  DependencyRegistry();

  std::unordered_map<std::string, DependencyEntry> entries; // package name -> entry
  std::unordered_map<std::string, bool> visited;            // marks of one resolution
};

// The name of the package that every installation has; it needs no entry.
inline constexpr std::string_view kBootstrapPackageName = "bootstrap";

// True when `name` may be a registry key: no '/', '\\', NUL byte or "..". The empty
// name is valid.
bool is_valid_package_name(std::string_view name);

// $HOME/Library/Application Support/ZYLcompiler/depJSON.json; "." stands for HOME
// when it is not set.
std::string dependencyFilePath();

// Replaces the registry's entries by those of the file. False, with the registry left
// empty, when the file cannot be opened. Malformed JSON and members of the wrong kind
// throw the JSON library's exceptions; an invalid package name throws
// std::runtime_error. On a throw the registry is left empty.
bool loadDependencyFile(DependencyRegistry& registry, const std::string& path);

// Inserts the entry or replaces the one of that name. False, with nothing changed,
// for an invalid name.
bool setDependencyEntry(DependencyRegistry& registry, const std::string& name,
                        const std::string& path, const std::vector<std::string>& dependencies);

// Clears the visited marks and appends to `loadList` the packages to install for
// `name`, each after those it uses. False when a package on the way has no entry (or
// an invalid name); `loadList` may then hold part of the way.
bool resolveDependencies(DependencyRegistry& registry, const std::string& name,
                         std::vector<std::string>& loadList);

// One depth-first step of resolveDependencies: "bootstrap" and names already visited
// are done; a cycle ends at the first name met again.
bool visitDependency(DependencyRegistry& registry, const std::string& name,
                     std::vector<std::string>& loadList);

// The package file recorded for `name`.
std::optional<std::string> findPackagePath(const DependencyRegistry& registry,
                                           const std::string& name);

// Writes the registry as a JSON object with sorted keys, indented by 4 blanks, with
// no line end after the closing brace, creating the folder when missing. The text
// replaces the file only once it is written whole. False when the folder cannot be
// created or the file not written, with a message on `errors`.
bool saveDependencyFile(const DependencyRegistry& registry, const std::string& path,
                        std::ostream& errors);

// The folder part of a path (empty for a bare file name).
std::string parentPathOf(const std::string& path);
