// The installed-package list, the function maps and the hooks of higher layers.
#include "packages/package_state.h"

#include <cctype>
#include <iostream>

#include "packages/function_registration.h"

// Keeps the installed records and two lookup maps that store positions in `pack` instead of
// pointers, so growth of the vector does not invalidate them. The maps do not follow `pack` by
// themselves: after a change to it the lookups keep answering with the old positions until the
// rebuild runs. The hook and the two stream settings are plain pointers that are replaced and
// handed out without being used here.
std::vector<package> pack;
std::unordered_map<std::string, FunctionInfo> functionMap;
std::unordered_map<int, FunctionInfo> functionMapID;

namespace {

GlobalValuesInitializer global_values_initializer = nullptr;
std::ostream* progress_stream = &std::cout;
std::ostream* message_stream = nullptr;

}  // namespace

void rebuildFunctionMap() {
  functionMap.clear();
  functionMapID.clear();
  for (std::size_t i = 0; i < pack.size(); ++i) {
    const std::vector<label>& labels = pack[i].labels;
    for (std::size_t j = 0; j < labels.size(); ++j) {
      FunctionInfo info{static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
      // An existing key is left alone, which is what makes the earliest definition win: if
      // packages 0 and 2 both define `trim`, the entry stays at package 0.
      functionMap.try_emplace(labels[j].name, info);
      // Functions without an ID hold 0 and would otherwise all compete for that one key.
      if (labels[j].function_id > 0) functionMapID.try_emplace(labels[j].function_id, info);
    }
  }
}

std::string toLower(const std::string& text) {
  std::string lower = text;
  // A byte from 0x80 up may be a negative char, which tolower must not be given, hence the
  // unsigned cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool findFunctionByLabel(const std::string& name, FunctionInfo& info) {
  auto found = functionMap.find(toLower(name));
  if (found == functionMap.end()) return false;
  info = found->second;
  return true;
}

bool findFunctionByID(int id, FunctionInfo& info) {
  auto found = functionMapID.find(id);
  if (found == functionMapID.end()) return false;
  info = found->second;
  return true;
}

void clear_all_packages() {
  // Unregistering reads the records, so it has to come before they are destroyed.
  for (const package& record : pack) unregister_package_functions(record);
  while (!pack.empty()) pack.pop_back();
  functionMap.clear();
  functionMapID.clear();
}

void set_global_values_initializer(GlobalValuesInitializer initializer) {
  global_values_initializer = initializer;
}

GlobalValuesInitializer global_values_initializer_hook() { return global_values_initializer; }

void set_package_progress_stream(std::ostream* stream) { progress_stream = stream; }

std::ostream* package_progress_stream() { return progress_stream; }

void set_install_message_stream(std::ostream* stream) { message_stream = stream; }

std::ostream* install_message_stream() { return message_stream; }
