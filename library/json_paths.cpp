// Paths into JSON values: conversion, reading, references and stores.
#include "library/json_paths.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "library/library_state.h"

namespace zyl {

namespace {

using json = nlohmann::json;

constexpr const char* kIndexOutOfRange = "Array index for JSON array is out of range";

// One step of a reference or store walk that is not the last: descends into the member
// or element, creating a missing member as an empty object. A null node becomes an
// object; a scalar node throws the library's type error.
json* descend_creating(json& node, const std::string& step) {
  if (node.is_object()) {
    auto found = node.find(step);
    if (found != node.end()) return &*found;
  } else if (node.is_array()) {
    if (step.empty()) return &node;  // what a leading "[n]" leaves before its index
    int index = parsePathIndex(step);
    if (index < 0 || static_cast<std::size_t>(index) >= node.size()) {
      throw std::runtime_error(kIndexOutOfRange);
    }
    return &node[static_cast<std::size_t>(index)];
  }
  json& created = node[step];
  created = json::object();
  return &created;
}

// A step of a reference or store walk: an object key, or an index (zero-based) that the
// user path wrote as "[n]".
struct PathStep {
  std::string text;
  bool is_index = false;
};

// The element at a zero-based `index` for a reference or store walk. A null node or an
// empty object becomes an array; the element one past the end is appended (a new empty
// object); an index further on throws the out-of-range error. Any other node is the
// library's type error, as a read of the same path gives.
json* descend_index(json& node, const std::string& index_text) {
  if (node.is_null() || (node.is_object() && node.empty())) node = json::array();
  const int index = parsePathIndex(index_text);
  if (!node.is_array()) (void)node.at(static_cast<std::size_t>(index));
  if (index < 0 || static_cast<std::size_t>(index) > node.size()) throw std::runtime_error(kIndexOutOfRange);
  if (static_cast<std::size_t>(index) == node.size()) node.push_back(json::object());
  return &node[static_cast<std::size_t>(index)];
}

json* descend(json& node, const PathStep& step) {
  return step.is_index ? descend_index(node, step.text) : descend_creating(node, step.text);
}

// Byte ranges of a zero-based dotted path that hold the indexes a user path wrote as "[n]".
using IndexSpans = std::vector<std::pair<std::size_t, std::size_t>>;

std::string convert_path(std::string_view path, bool& append, bool positive_indexes, IndexSpans* spans);

// The steps of a user path for references and stores: the zero-based dotted form (given
// in `dotted_out`), split, with the steps that are exactly an index written as "[n]"
// marked. The empty step that a path starting with "[n]" leaves before its index is
// dropped: the index applies to the node itself.
std::vector<PathStep> zero_based_steps(std::string_view user_path, bool& append,
                                       std::string* dotted_out = nullptr) {
  IndexSpans spans;
  std::string dotted = convert_path(user_path, append, true, &spans);
  std::vector<PathStep> steps;
  auto span = spans.begin();
  for (std::size_t start = 0; start < dotted.size();) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    while (span != spans.end() && span->first < start) ++span;
    const bool is_index = span != spans.end() && span->first == start && span->second == dot;
    steps.push_back({dotted.substr(start, dot - start), is_index});
    start = dot + 1;
  }
  if (user_path.starts_with('[') && steps.size() >= 2 && steps[0].text.empty() && steps[1].is_index)
    steps.erase(steps.begin());
  if (dotted_out) *dotted_out = std::move(dotted);
  return steps;
}

// Calls `visit` with each step of a dotted path (split as splitPathSteps does, without
// allocating); stops and returns false as soon as `visit` does.
template <class Visit>
bool for_each_step(std::string_view path, Visit visit) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t dot = path.find('.', start);
    if (!visit(path.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// The member named before the first "[" of `step` (the node itself when the name is
// empty), then its element for each "[n]" (1-based) in turn. Null when the member or an
// element is missing; a node of the wrong kind throws the library's type error.
const json* read_indexed_step(const json& node, std::string_view step) {
  std::size_t open = step.find('[');
  std::string_view name = step.substr(0, open);
  const json* current = &node;
  if (!name.empty()) {
    if (!node.is_object()) (void)node.at(name);
    auto member = node.find(name);
    if (member == node.end()) return nullptr;
    current = &*member;
  }
  std::size_t position = open;
  while (position < step.size() && step[position] == '[') {
    std::size_t close = step.find(']', position);
    if (close == std::string_view::npos) break;
    int index = parsePathIndex(step.substr(position + 1, close - position - 1));
    if (!current->is_array()) (void)current->at(0);
    if (index < 1 || static_cast<std::size_t>(index) > current->size()) return nullptr;
    current = &(*current)[static_cast<std::size_t>(index - 1)];
    position = close + 1;
  }
  return current;
}

// The node at a user path for reading; null when a step is missing.
const json* walk_read_path(const json& root, std::string_view user_path) {
  checkPathIndexes(user_path);
  const json* node = &root;
  for_each_step(user_path, [&node](std::string_view step) {
    if (!step.empty() && step.back() == ']') {
      node = read_indexed_step(*node, step);
    } else if (node->is_object()) {
      auto member = node->find(step);
      node = member == node->end() ? nullptr : &*member;
    } else {
      node = nullptr;
    }
    return node != nullptr;
  });
  return node;
}

// "Path too deep" when a store of `value` below `base_levels` levels, through `steps`
// (one more level for an append), would nest deeper than the limit.
void check_store_levels(std::size_t base_levels, std::size_t steps, bool append, const json& value) {
  const std::int64_t levels = static_cast<std::int64_t>(base_levels + steps) + (append ? 1 : 0) +
                              jsonNestingLevels(value);
  checkNestingLevels(levels, max_nesting_levels, "Path too deep");
}

// The last step of a store: the element an index names (made when it is the next one), set
// to the value or, with `append`, given the value at its end (an element that is no array
// becomes one holding only the value).
void set_at_index(json& node, const std::string& index_text, json value, bool append) {
  json& element = *descend_index(node, index_text);
  if (!append) {
    element = std::move(value);
    return;
  }
  if (!element.is_array()) element = json::array();
  element.push_back(std::move(value));
}

// The last step of a store that names a member: set to the value or, with `append`, the
// value appended to the member's array (a member that is no array is replaced by one).
void set_at_member(json& node, const std::string& name, json value, bool append) {
  if (!append) {
    node[name] = std::move(value);
    return;
  }
  if (node.is_object()) {
    auto member = node.find(name);
    if (member != node.end() && member->is_array()) {
      member->push_back(std::move(value));
      return;
    }
  }
  json list = json::array();
  list.push_back(std::move(value));
  node[name] = std::move(list);
}

void set_at_path(json& root, const std::vector<PathStep>& steps, json value, bool append,
                 std::size_t base_levels) {
  if (steps.empty() && !append) return;
  check_store_levels(base_levels, steps.size(), append, value);
  if (steps.empty()) {
    if (!root.is_array()) root = json::array();
    root.push_back(std::move(value));
    return;
  }
  json* node = &root;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) node = descend(*node, steps[i]);
  const PathStep& last = steps.back();
  if (last.is_index) return set_at_index(*node, last.text, std::move(value), append);
  set_at_member(*node, last.text, std::move(value), append);
}

}  // namespace

int parsePathIndex(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) {
    throw std::runtime_error("Invalid index in path: " + std::string(text));
  }
  return value;
}

void checkPathIndexes(std::string_view path) {
  std::size_t position = 0;
  for (;;) {
    const std::size_t open = path.find('[', position);
    if (open == std::string_view::npos) return;
    const std::size_t close = path.find(']', open);
    if (close == std::string_view::npos) return;
    parsePathIndex(path.substr(open + 1, close - open - 1));
    position = close + 1;
  }
}

namespace {

std::string convert_path(std::string_view path, bool& append, bool positive_indexes, IndexSpans* spans) {
  const std::string_view original = path;
  append = path.size() >= 2 && path.substr(path.size() - 2) == "[]";
  if (append) path.remove_suffix(2);
  std::string result;
  std::size_t position = 0;
  for (;;) {
    std::size_t open = path.find('[', position);
    if (open == std::string_view::npos) break;
    std::size_t close = path.find(']', open);
    if (close == std::string_view::npos) break;
    result.append(path.substr(position, open - position));
    std::string_view inner = path.substr(open + 1, close - open - 1);
    if (inner.empty()) {
      throw std::runtime_error(
          "Append to array notation must be placed at the end of the JSON/XML path\n" +
          std::string(original));
    }
    const long long index = parsePathIndex(inner);
    if (positive_indexes && index < 1) throw std::runtime_error("Invalid index in path: " + std::string(inner));
    result += '.';
    const std::size_t index_start = result.size();
    result += std::to_string(index - 1);
    if (spans) spans->emplace_back(index_start, result.size());
    position = close + 1;
  }
  result.append(path.substr(position));
  return result;
}

}  // namespace

std::string convertPathToZeroBased(std::string_view path, bool& append, bool positive_indexes) {
  return convert_path(path, append, positive_indexes, nullptr);
}

std::vector<std::string> splitPathSteps(std::string_view path) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      steps.emplace_back(path.substr(start));
      break;
    }
    steps.emplace_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  return steps;
}

json& findJSonNode(json& root, std::string_view user_path) {
  bool append_ignored = false;
  const std::vector<PathStep> steps = zero_based_steps(user_path, append_ignored);
  checkNestingLevels(static_cast<std::int64_t>(steps.size()), max_nesting_levels, "Path too deep");
  json* node = &root;
  for (const PathStep& step : steps) node = descend(*node, step);
  return *node;
}

std::size_t jsonReferenceLevels(std::string_view user_path) {
  bool append_ignored = false;
  return zero_based_steps(user_path, append_ignored).size();
}

void checkReferenceStore(std::string_view reference_path, const json& value) {
  check_store_levels(jsonReferenceLevels(reference_path), 0, false, value);
}

JsonReadResult getValueFromJSONPath(const json& root, std::string_view user_path, json& json_out) {
  JsonReadResult result;
  const json* node = walk_read_path(root, user_path);
  if (!node) return {false, std::string(1, '?'), 0};
  switch (node->type()) {
    case json::value_t::string: result.text = node->get_ref<const std::string&>(); break;
    case json::value_t::number_integer: result.text = std::to_string(node->get<std::int64_t>()); break;
    case json::value_t::number_unsigned: result.text = std::to_string(node->get<std::uint64_t>()); break;
    case json::value_t::number_float: result.text = fixedDecimalText(node->get<double>()); break;
    case json::value_t::boolean:
      result.ival = node->get<bool>() ? 1 : 0;
      result.text = std::string(result.ival ? "true" : "false");
      break;
    case json::value_t::object:
    case json::value_t::array:
      result.is_json = true;
      json_out = *node;
      break;
    default: break;
  }
  return result;
}

std::int32_t getCountFromJSONPath(const json& root, std::string_view user_path) {
  const json* node = walk_read_path(root, user_path);
  if (!node) return -1;
  if (node->is_object() || node->is_array()) return static_cast<std::int32_t>(node->size());
  return 1;
}

std::vector<std::string> getKeysFromJSONPath(const json& root, std::string_view user_path) {
  std::vector<std::string> keys;
  const json* node = walk_read_path(root, user_path);
  if (!node) return keys;
  if (node->is_object()) {
    for (auto member = node->begin(); member != node->end(); ++member) keys.push_back(member.key());
  } else if (node->is_array()) {
    std::string next_index = "[";
    next_index += std::to_string(node->size() + 1);
    next_index += ']';
    keys.push_back(std::move(next_index));
  }
  return keys;
}

std::string joinWithCarriageReturn(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += '\r';
    joined += texts[i];
  }
  return joined;
}

std::string listJsonKeys(const json& root, std::string_view user_path) {
  return joinWithCarriageReturn(getKeysFromJSONPath(root, user_path));
}

void createAndSetJSONPath(json& root, std::string_view dotted_path, const json& value, bool append) {
  std::vector<PathStep> steps;
  for (std::string& step : splitPathSteps(dotted_path)) steps.push_back({std::move(step), false});
  set_at_path(root, steps, value, append, 0);
}

std::string jsonStoreKeyFromInt(std::int32_t key) {
  return std::to_string(static_cast<std::int64_t>(key) - 1);
}

void storeJsonAtKey(json& target, std::string_view key, const ValueView& value, std::size_t base_levels) {
  bool append = false;
  std::string dotted;
  const std::vector<PathStep> steps = zero_based_steps(key, append, &dotted);
  json converted;
  if (value.kind == ValueKind::Array) {
    if (!value.array_valid) throw std::runtime_error("Index out of range: User_arrays");
    if (value.json) converted = *value.json;
  } else {
    converted = vstackToJson(value);
  }
  set_at_path(target, steps, std::move(converted), append, base_levels);
  replaceUnlessStructured(target, dotted);
}

std::string pathKeyText(const ValueView& key, const char* error_message) {
  switch (key.kind) {
    case ValueKind::Int:
    case ValueKind::Long: return std::to_string(key.number);
    case ValueKind::Text: return std::string(key.text);
    default: throw std::runtime_error(error_message);
  }
}

}  // namespace zyl
