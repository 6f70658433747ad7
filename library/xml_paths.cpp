// Paths into XML documents: references, keys, counts and stores.
#include "library/xml_paths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "library/json_paths.h"
#include "library/library_state.h"
#include "library/xml_json.h"
#include "library/xml_values.h"

namespace zyl {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// A reference step: the element name and the 0-based index among the siblings of that
// name, -1 without brackets.
struct ReferenceStep {
  std::string name;
  int index = -1;
};

// An XML index counts from 1: "[0]" and negative ones are refused.
ReferenceStep parse_reference_step(const std::string& step) {
  std::size_t open = step.find('[');
  if (open == std::string::npos) return {step, -1};
  const std::string_view index_text = std::string_view(step).substr(open + 1, step.find(']', open) - open - 1);
  const int index = parsePathIndex(index_text);
  if (index < 1) throw std::runtime_error("Invalid index in path: " + std::string(index_text));
  return {step.substr(0, open), index - 1};
}

// Where recent indexed steps led, so that item[1], item[2], ... walked one after the
// other cost one step each instead of a walk from the first sibling. An entry is valid
// while its document keeps the mark it was made under: every change that removes
// elements or puts one before others drops the document's mark (forgetXmlPositions),
// and appending at the end leaves the indexes of the elements already there as they are.
struct IndexedPosition {
  std::uintptr_t mark = 0;
  const XMLNode* parent = nullptr;
  std::string name;
  int index = 0;  // 0-based among the elements of that name
  XMLElement* element = nullptr;
  std::uint64_t used = 0;  // when it was last used; the least recently used goes first
};
constexpr std::size_t kRememberedPositions = 8;
thread_local std::array<IndexedPosition, kRememberedPositions> positions;
thread_local std::uint64_t position_clock = 0;
std::atomic<std::uintptr_t> next_mark{1};

// The document's mark, kept in its user data; a document without one gets a new one.
std::uintptr_t document_mark(XMLDocument& document) {
  auto mark = reinterpret_cast<std::uintptr_t>(document.GetUserData());
  if (mark == 0) {
    mark = next_mark.fetch_add(1);
    document.SetUserData(reinterpret_cast<void*>(mark));
  }
  return mark;
}

void remember_position(std::uintptr_t mark, const XMLNode* parent, const char* name, int index,
                       XMLElement* element) {
  IndexedPosition* slot = &positions[0];
  for (IndexedPosition& position : positions) {
    if (position.mark == mark && position.parent == parent && position.name == name) {
      slot = &position;
      break;
    }
    if (position.used < slot->used) slot = &position;
  }
  *slot = {mark, parent, name, index, element, ++position_clock};
}

// Drops the positions among the children of `element` or further below it (their
// elements are about to be deleted); the others stay valid.
void forget_positions_below(XMLDocument& document, const XMLElement* element) {
  const auto mark = reinterpret_cast<std::uintptr_t>(document.GetUserData());
  if (mark == 0) return;
  for (IndexedPosition& position : positions) {
    if (position.mark != mark) continue;
    for (const XMLNode* node = position.parent; node; node = node->Parent()) {
      if (node == element) {
        position = {};
        break;
      }
    }
  }
}

// The element with 0-based `index` among the child elements named `name` of `parent`,
// of which `first` is the first (null when there is none). When there are fewer, null,
// and `count` gets their number. Starts from the nearest remembered position.
XMLElement* nth_named(XMLDocument& document, const XMLNode* parent, XMLElement* first,
                      const char* name, int index, int& count) {
  count = 0;
  if (!first) return nullptr;
  const std::uintptr_t mark = document_mark(document);
  XMLElement* at = first;
  int at_index = 0;
  for (const IndexedPosition& position : positions) {
    if (position.mark == mark && position.parent == parent && position.index <= index &&
        position.index > at_index && position.name == name) {
      at = position.element;
      at_index = position.index;
    }
  }
  while (at_index < index) {
    XMLElement* next = at->NextSiblingElement(name);
    if (!next) break;
    at = next;
    ++at_index;
  }
  remember_position(mark, parent, name, at_index, at);
  if (at_index == index) return at;
  count = at_index + 1;
  return nullptr;
}

// "Path too deep: N levels (limit L)" when `levels` are beyond what XML values may nest.
void check_path_levels(std::int64_t levels) {
  checkNestingLevels(levels, xmlNestingLimit(), "Path too deep");
}

// The first child element named `name`; none for a name holding a zero byte, which no
// element has (the library compares names only up to it).
template <typename Element>
Element* child_named(Element* parent, const std::string& name) {
  if (name.find('\0') != std::string::npos) return nullptr;
  return parent->FirstChildElement(name.c_str());
}

// A new element; a name that XML does not allow (a step such as "a b", "1" or "", or one
// holding a zero byte) would leave a document that no longer parses (or a cut name):
// "Invalid element name in path: " + name.
XMLElement* new_element(XMLDocument& document, const std::string& name) {
  checkXmlName(name, "path");
  return document.NewElement(name.c_str());
}

XMLElement* append_new_element(XMLDocument& document, XMLNode* parent, const std::string& name) {
  XMLElement* element = new_element(document, name);
  parent->InsertEndChild(element);
  return element;
}

// The most elements the indexes of one path make, all steps together.
constexpr int kMaxCreatedPerPath = 1000000;

// Makes children `name` of `parent` until the one with 0-based index `index` exists,
// counting them in `created`; "Invalid index in path: " + the 1-based index when the
// path would make more than kMaxCreatedPerPath elements.
XMLElement* create_indexed(XMLDocument& document, XMLElement* parent, const std::string& name, int index,
                           int& created, XMLElement* first = nullptr) {
  if (index < 0) return append_new_element(document, parent, name);
  int have = 0;
  if (!first) first = child_named(parent, name);
  if (XMLElement* found = nth_named(document, parent, first, name.c_str(), index, have)) return found;
  if (static_cast<long long>(index) - have + 1 > kMaxCreatedPerPath - created)
    throw std::runtime_error("Invalid index in path: " + std::to_string(static_cast<long long>(index) + 1));
  created += index - have + 1;
  XMLElement* element = nullptr;
  for (int made = have; made <= index; ++made) element = append_new_element(document, parent, name);
  remember_position(document_mark(document), parent, name.c_str(), index, element);
  return element;
}

// Which nodes a store copies: the source and its following siblings, or the source
// alone. An "intermediateRoot" source stands for all its children in both cases.
enum class CopyScope { WithFollowingSiblings, SourceOnly };

// Levels of the elements a store copies (the deepest of them), before copying.
int copied_levels(const XMLElement* source, CopyScope scope) {
  if (!source) return 0;
  int deepest = 0;
  const XMLElement* element = source;
  if (std::strcmp(source->Name(), kIntermediateRoot) == 0) {
    element = source->FirstChildElement();
    scope = CopyScope::WithFollowingSiblings;
  }
  for (; element; element = element->NextSiblingElement()) {
    deepest = std::max(deepest, xmlNestingLevels(element));
    if (scope == CopyScope::SourceOnly) break;
  }
  return deepest;
}

// Deep copies, made in `document`, of the nodes a store copies. The copies are made
// before anything changes, so a source inside the target stays intact; copies that are
// never inserted are deleted with the guard.
class PendingCopies {
 public:
  PendingCopies(XMLDocument& document, const XMLElement* source, CopyScope scope)
      : document_(document) {
    if (!source) return;
    if (std::strcmp(source->Name(), kIntermediateRoot) == 0) {
      for (const XMLNode* node = source->FirstChild(); node; node = node->NextSibling()) {
        copies_.push_back(node->DeepClone(&document_));
      }
      return;
    }
    for (const XMLNode* node = source; node; node = node->NextSibling()) {
      copies_.push_back(node->DeepClone(&document_));
      if (scope == CopyScope::SourceOnly) break;
    }
  }
  PendingCopies(const PendingCopies&) = delete;
  PendingCopies& operator=(const PendingCopies&) = delete;
  ~PendingCopies() {
    for (XMLNode* copy : copies_) document_.DeleteNode(copy);
  }

  // Appends the copies to `target` and hands them over to it.
  void insert_into(XMLElement* target) {
    for (XMLNode* copy : copies_) target->InsertEndChild(copy);
    copies_.clear();
  }

 private:
  XMLDocument& document_;
  std::vector<XMLNode*> copies_;
};

// Saturating value of a digits-only step (empty gives 0).
int digits_value(const std::string& step) {
  long long value = 0;
  for (char c : step) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// The sibling with 0-based index `index` among the elements named like `first`, which
// is the first of them; missing ones are appended to the parent. The root has no
// siblings to make: "Index out of range." for an index above 0.
XMLElement* indexed_sibling_creating(XMLDocument& document, XMLElement* first, int index, int& created) {
  XMLElement* parent = first->Parent()->ToElement();
  if (!parent) {
    if (index > 0) throw std::runtime_error("Index out of range.");
    return first;
  }
  return create_indexed(document, parent, first->Name(), index, created, first);
}

// Levels that a store through `steps` reaches, counting from `next` below `start_level`:
// each name adds one, a digits-only step right after a name is an index and adds none.
std::int64_t store_levels(const std::vector<std::string>& steps, std::size_t next, int start_level,
                          bool after_name) {
  std::int64_t levels = start_level;
  for (; next < steps.size(); ++next) {
    if (after_name && isOnlyDigits(steps[next])) {
      after_name = false;
      continue;
    }
    ++levels;
    after_name = true;
  }
  return levels;
}

// The target element of an element store below the root, walking steps[1..].
XMLElement* element_store_target(XMLDocument& document, XMLElement* root,
                                 const std::vector<std::string>& steps, bool append, bool keep) {
  XMLElement* current = root;
  const std::string* previous_name = &steps[0];
  bool previous_was_index = false;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    const bool last = i + 1 == steps.size();
    if (!previous_was_index && isOnlyDigits(step)) {
      int have = 0;
      current = nth_named(document, current->Parent(), current, previous_name->c_str(), digits_value(step), have);
      if (!current) throw std::runtime_error("Index out of range.");
      previous_was_index = true;
      if (last && !append && !keep) {
        forget_positions_below(document, current);
        current->DeleteChildren();
      }
      continue;
    }
    previous_was_index = false;
    previous_name = &step;
    XMLElement* child = child_named(current, step);
    if (last && append) child = nullptr;
    if (!child) {
      child = append_new_element(document, current, step);
    } else if (last && !keep) {
      forget_positions_below(document, child);
      child->DeleteChildren();
    }
    current = child;
  }
  return current;
}

}  // namespace

XMLElement* findXmlNode(XMLDocument* document, std::string_view path, bool create) {
  if (!document) throw std::runtime_error("XML allocation error (findXmlNode)");
  checkPathIndexes(path);
  const std::vector<std::string> steps = splitPathSteps(path);
  XMLElement* root = document->RootElement();
  if (create && !steps.empty()) {
    // The steps below the root, and one level more when the first does not name it.
    const bool names_root = !root || parse_reference_step(steps[0]).name == root->Name();
    check_path_levels(static_cast<std::int64_t>(steps.size()) + (names_root ? 0 : 1));
  }
  if (!root) {
    if (!create) throw std::runtime_error("XML not initialized (findXmlNode)");
    if (steps.empty()) return nullptr;
    root = new_element(*document, parse_reference_step(steps[0]).name);
    document->InsertFirstChild(root);
  }
  XMLElement* current = root;
  int created = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ReferenceStep step = parse_reference_step(steps[i]);
    const char* name = step.name.c_str();
    const bool at_root = i == 0 && step.name == root->Name();
    XMLElement* candidate = at_root ? root : child_named(current, step.name);
    if (candidate && step.index > 0) {
      int have = 0;
      const XMLNode* parent = at_root ? static_cast<const XMLNode*>(document) : current;
      candidate = nth_named(*document, parent, candidate, name, step.index, have);
    }
    if (!candidate) {
      if (!create) {
        throw std::runtime_error("XML path referencing non-existent node: " + step.name +
                                 ", at path: " + std::string(path));
      }
      candidate = create_indexed(*document, current, step.name, step.index, created);
    }
    current = candidate;
  }
  return current;
}

std::vector<std::string> getKeysFromXMLPath(const XMLElement* element, std::string_view path) {
  std::vector<std::string> keys;
  for (const std::string& step : splitPathSteps(path)) {
    if (!element) break;
    element = child_named(element, step);
  }
  if (!element) return keys;
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    keys.emplace_back(child->Name());
  }
  return keys;
}

std::string listXmlKeys(const XMLElement* element, bool reference_path_empty, std::string_view path) {
  if (reference_path_empty && path.empty() && element &&
      element == element->GetDocument()->RootElement()) {
    return element->Name();
  }
  return joinWithCarriageReturn(getKeysFromXMLPath(element, path));
}

std::int32_t getCountFromXMLPath(const XMLElement* element, std::string_view path) {
  const std::vector<std::string> steps = splitPathSteps(path);
  if (!element) return steps.empty() ? 0 : -1;
  bool skipping_own_name = true;
  for (const std::string& step : steps) {
    if (skipping_own_name && step == element->Name()) continue;
    skipping_own_name = false;
    element = child_named(element, step);
    if (!element) return -1;
  }
  std::int32_t count = 0;
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    ++count;
  }
  return count ? count : 1;
}

void createAndSetXMLPath(XMLDocument& document, std::string_view dotted_path, std::string_view text,
                         bool append) {
  checkXmlText(text, xmlTextPlace(dotted_path));
  const std::vector<std::string> steps = splitPathSteps(dotted_path);
  if (steps.empty()) return;
  XMLElement* current = document.RootElement();
  std::size_t next = 0;
  if (!current) {
    current = append_new_element(document, &document, steps[0]);
    next = 1;
  } else if (steps[0] == current->Name()) {
    next = 1;
  }
  bool after_name = next == 1;
  check_path_levels(store_levels(steps, next, 1, after_name));
  int created = 0;
  for (; next < steps.size(); ++next) {
    const std::string& step = steps[next];
    if (after_name && isOnlyDigits(step)) {
      current = indexed_sibling_creating(document, current, digits_value(step), created);
      after_name = false;
      continue;
    }
    XMLElement* child = child_named(current, step);
    current = child ? child : append_new_element(document, current, step);
    after_name = true;
  }
  const std::string value(text);
  if (append && current->GetText()) {
    XMLElement* sibling = append_new_element(document, current->Parent(), current->Name());
    sibling->SetText(value.c_str());
    return;
  }
  current->SetText(value.c_str());
}

void createAndSetXMLPath(XMLDocument& document, std::string_view dotted_path,
                         const XMLElement* source, bool append) {
  std::string path(dotted_path);
  const bool keep = !path.empty() && path.back() == '+';
  if (keep) path.pop_back();
  const std::vector<std::string> steps = splitPathSteps(path);
  XMLElement* root = document.RootElement();
  if (root && steps.size() <= 1) {
    // The single step stands for the existing root: the source alone is added to it.
    check_path_levels(1 + copied_levels(source, CopyScope::SourceOnly));
    PendingCopies(document, source, CopyScope::SourceOnly).insert_into(root);
    return;
  }
  if (!steps.empty()) {
    // The first step stands for the root; with append the last adds a sibling, not a level.
    check_path_levels(store_levels(steps, 1, 1, true) + copied_levels(source, CopyScope::WithFollowingSiblings));
  }
  PendingCopies copies(document, source, CopyScope::WithFollowingSiblings);
  if (!root) {
    if (steps.empty()) return;  // nothing names a root for the copies
    root = new_element(document, steps[0]);
    document.InsertFirstChild(root);
    if (steps.size() == 1) {
      copies.insert_into(root);
      return;
    }
  }
  copies.insert_into(element_store_target(document, root, steps, append, keep));
}

XMLElement* insertChildEllements(XMLDocument& document, const XMLElement* source, XMLElement* target) {
  if (!target) return target;
  check_path_levels(static_cast<std::int64_t>(xmlElementLevel(target)) + xmlCopiedLevels(source));
  PendingCopies(document, source, CopyScope::WithFollowingSiblings).insert_into(target);
  return target;
}

int xmlCopiedLevels(const XMLElement* source) {
  return copied_levels(source, CopyScope::WithFollowingSiblings);
}

void forgetXmlPositions(XMLDocument& document) { document.SetUserData(nullptr); }

bool isOnlyDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void storeXmlAtKey(XMLDocument& document, std::string_view key, const ValueView& value) {
  bool append = false;
  const std::string dotted = convertPathToZeroBased(key, append, true);
  switch (value.kind) {
    case ValueKind::Array:
      throw std::runtime_error(value.array_valid ? "Not yet implemented (Arrays to XML)"
                                                 : "Index out of range: User_arrays");
    case ValueKind::Xml: createAndSetXMLPath(document, dotted, value.element, append); return;
    case ValueKind::Json: {
      if (!value.json) throw std::runtime_error("JSON allocation error. ");
      std::unique_ptr<XMLDocument> converted = jsonToXmlDocument(*value.json);
      createAndSetXMLPath(document, dotted, converted->RootElement(), append);
      return;
    }
    default: {
      const std::string text = vstackToXml(value);
      checkXmlText(text, xmlTextPlace(key));  // named by the path as the script wrote it
      createAndSetXMLPath(document, dotted, text, append);
      return;
    }
  }
}

}  // namespace zyl
