// User-array elements and the element instructions of arrays, JSON and XML variables
// (LDARRVAL/G, STARRVAL/G, SIZEOFL, CLEARVARIABLE), resets (STOZL, STOZG), array
// parameters (DECLP) and the complex store behind STOREL/STOREG.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/json_paths.h"
#include "library/json_values.h"
#include "library/xml_json.h"
#include "library/xml_paths.h"
#include "library/xml_values.h"
#include "packages/package_state.h"
#include "vm/array_elements.h"
#include "vm/frame_steps.h"
#include "vm/handlers_data.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/value_holders.h"

using D = DataHandlers;
using nlohmann::json;

// Key -> position of its first cell, as one open-addressed table of (hash, position)
// slots, at most half full: a slot's key is the key of the cell at its position, compared
// where the hashes agree, so that the table holds no copy of a key, a lookup hashes only
// the key looked up (a view: a key that is a slice of a longer text, vm/shared_text.h, is
// not copied) and growing it reads no key.
struct KeyPositions {
  struct Slot {
    size_t hash = 0;
    int32_t at = -1;  // -1: free
  };
  // What a lookup found: the position, or -1; `doubtful` when a slot of the key's hash
  // names a cell that holds another key now (a store by index took its key away, or
  // another key has the same hash).
  struct Found {
    int32_t at;
    bool doubtful;
  };

  static size_t hash_of(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

  Found find(const std::vector<arr_cell>& cells, std::string_view key, size_t hash) const noexcept {
    bool doubtful = false;
    if (slots.empty()) return Found{-1, false};
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.at < 0) return Found{-1, doubtful};
      if (slot.hash != hash) continue;
      const auto at = static_cast<size_t>(slot.at);
      if (at < cells.size() && cells[at].key() == key) return Found{slot.at, doubtful};
      doubtful = true;
    }
  }
  // Room for `more` entries, the table grown where needed (std::bad_alloc leaves it as
  // it was).
  void reserve(size_t more) {
    size_t size = slots.empty() ? 16 : slots.size();
    while ((used + more) * 2 > size) size *= 2;
    if (size == slots.size()) return;
    std::vector<Slot> grown(size);
    for (const Slot& slot : slots)
      if (slot.at >= 0) place(grown, slot);
    slots.swap(grown);
  }
  // Enters position `at` under `hash`, after reserve.
  void add(size_t hash, int32_t at) noexcept {
    place(slots, Slot{hash, at});
    ++used;
  }

 private:
  static void place(std::vector<Slot>& table, const Slot& slot) noexcept {
    const size_t mask = table.size() - 1;
    size_t i = slot.hash & mask;
    while (table[i].at >= 0) i = (i + 1) & mask;
    table[i] = slot;
  }

  std::vector<Slot> slots;  // a power of two of them
  size_t used = 0;
};

void KeyPositionsDeleter::operator()(KeyPositions* positions) const noexcept { delete positions; }

namespace {

arrdefs& array_of(ZYL_Runtime& rt, const vstack& cell) {
  if (cell.ival < 0 || static_cast<size_t>(cell.ival) >= rt.user_arrays.size())
    throw std::runtime_error("Index out of range: User_arrays");
  return rt.user_arrays[static_cast<size_t>(cell.ival)];
}

// The first position of every non-empty key among `cells`.
std::unique_ptr<KeyPositions, KeyPositionsDeleter> index_keys(const std::vector<arr_cell>& cells) {
  std::unique_ptr<KeyPositions, KeyPositionsDeleter> positions(new KeyPositions);
  size_t keyed = 0;
  for (const arr_cell& cell : cells) keyed += cell.key().empty() ? 0 : 1;
  positions->reserve(keyed);
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string_view key = cells[i].key();
    if (key.empty()) continue;
    const size_t hash = KeyPositions::hash_of(key);
    if (positions->find(cells, key, hash).at < 0) positions->add(hash, static_cast<int32_t>(i));
  }
  return positions;
}

// Position of the first top-level cell whose key equals `key` byte for byte, or -1;
// through the array's key index for a non-empty key.
int find_key_in_array(const arrdefs& array, std::string_view key) {
  const std::vector<arr_cell>& cells = array.cells();
  if (key.empty()) {  // the key of every cell stored without one: searched, not indexed
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].key().empty()) return static_cast<int>(i);
    return -1;
  }
  if (!array.keys.positions) array.keys.positions = index_keys(cells);
  ++vm_counters.keyed_lookups;
  const size_t hash = KeyPositions::hash_of(key);
  const KeyPositions::Found found = array.keys.positions->find(cells, key, hash);
  if (found.at >= 0 || !found.doubtful) return found.at;
  // A store by index over an element took its key away (the element stores keep the
  // index): look again from the start.
  array.keys.positions = index_keys(cells);
  return array.keys.positions->find(cells, key, hash).at;
}

// A new element of type `element` converted from stack cell i.
arr_cell element_from_stack(ZYL_Runtime& rt, int i, var_types element) {
  arr_cell cell;
  vstack& value = cell.value;
  switch (element) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL: value.ival = rt.getintfromstack(i); break;
    case TYPE_LONG: value.lval = rt.getlongfromstack(i); break;
    case TYPE_STRING: rt.text_from_stack(i, value.text); break;
    case TYPE_DOUBLE: value.dval = rt.getfloatfromstack(i); break;
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: value.lval = rt.getdatetimefromstack(i, element); break;
    case TYPE_JSON:
      value = rt.stack[static_cast<size_t>(i)];
      return cell;
    default: break;
  }
  value.setType(element);
  return cell;
}

// The element value loaded onto the top (only the payload of the element type).
void load_element(vstack& top, const vstack& value, var_types element) {
  top.setType(element);
  switch (element) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL: top.ival = value.ival; break;
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: top.lval = value.lval; break;
    case TYPE_STRING: top.text = value.text; break;
    case TYPE_DOUBLE: top.dval = value.dval; break;
    case TYPE_JSON: top = value; break;
    default: break;
  }
}

// The value a key missing from an array of type `element` reads as.
void load_missing_key(vstack& top, var_types element) {
  top.setType(element);
  switch (element) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL: top.ival = -1; break;
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: top.lval = -1; break;
    case TYPE_STRING: top.text.assign(1, '-'); break;
    case TYPE_DOUBLE: top.dval = -1.0; break;
    default: break;
  }
}

// The path step of a load key.
std::string load_step(ZYL_Runtime& rt, const vstack& key, const char* message) {
  json scratch;
  return zyl::pathKeyText(viewOfCell(rt, key, scratch), message);
}

// LDARRVAL/LDARRVAG of variable `index`: the key on top is replaced by the element.
void load_element_of(ZYL_Runtime& rt, int32_t index) {
  rt.__stackcheck(1, rt.pc);
  const vstack& variable = variableAt(rt, index);
  vstack& top = rt.top();
  switch (variable.type) {
    case TYPE_XML:
    case TYPE_XMLREF: {
      std::string step = load_step(rt, top, "Invalid path type in XML");
      vstack reference;
      reference.type = TYPE_XMLREF;
      if (variable.type == TYPE_XML) {
        reference.ival = referenceIndex(rt, index);
        reference.text = std::move(step);
      } else {
        reference.ival = variable.ival;
        reference.text = variable.text.empty() ? step : variable.text + "." + step;
      }
      top = std::move(reference);
      return;
    }
    case TYPE_JSON:
    case TYPE_JSONREF: {
      const std::string step = load_step(rt, top, "Invalid path type in JSON");
      const json* root = nullptr;
      if (variable.type == TYPE_JSON) {
        if (variable.json() == nullptr) throw std::runtime_error("JSON allocation error. ");
        root = &variable.json()->value;
      } else {
        root = &GetJsonFromJSONref(rt, variable);
      }
      json found;
      zyl::JsonReadResult read = zyl::getValueFromJSONPath(*root, step, found);
      if (read.is_json) {
        top.setType(TYPE_UNDEFINED);
        top.type = TYPE_JSON;
        top.json_holder = make_json_holder();
        top.json()->value = std::move(found);
      } else {
        top.setType(TYPE_STRING);
        top.text = std::move(read.text);
        top.ival = read.ival;
      }
      return;
    }
    default: break;
  }
  const arrdefs& array = array_of(rt, variable);
  if (is_int32_kind(top.type) && holds_numbers(array)) {
    // The plain case, as the interpreter loop's fast path loads it.
    size_t at = 0;
    if (!element_position(top.ival, array.size(), at)) throw std::invalid_argument("Index out of range");
    load_number_element(array, at, top);
    return;
  }
  if (top.type != TYPE_STRING && holds_texts(array)) {
    // By number, as the interpreter loop's fast path loads it.
    if (!load_text_element(array, rt.getintfromstack(rt.sp), top)) throw std::invalid_argument("Index out of range");
    return;
  }
  int position = 0;
  if (top.type == TYPE_STRING) {
    position = find_key_in_array(array, top.text);
    if (position < 0) {
      load_missing_key(top, array.elem_type);
      return;
    }
  } else {
    position = rt.getintfromstack(rt.sp) - 1;
    if (position < 0 || static_cast<size_t>(position) >= array.cells().size())
      throw std::invalid_argument("Index out of range");
  }
  // Read where it is: the stack cell is no part of the array.
  load_element(top, array.cells()[static_cast<size_t>(position)].value, array.elem_type);
}

// The store key of a JSON or XML element store in user-path form.
std::string store_key(const vstack& key) {
  if (key.type == TYPE_STRING) return key.text;
  return zyl::jsonStoreKeyFromInt(key.ival);
}

// Element top of the stack stored under the non-empty text key second: over the first
// element holding that key, else appended. One lookup of the key finds the element or
// enters the new one's position; the key and a text value are taken from their stack
// cells (which the caller pops) once nothing can fail any more.
void store_under_key(ZYL_Runtime& rt, arrdefs& array) {
  vstack& top = rt.top();
  vstack& address = rt.second();
  const bool take_text = array.elem_type == TYPE_STRING && top.type == TYPE_STRING;
  arr_cell cell = take_text ? arr_cell() : element_from_stack(rt, rt.sp, array.elem_type);
  const auto value_into = [&](arr_cell& target) {
    if (take_text) {
      target.value.setType(TYPE_STRING);
      target.value.text = std::move(top.text);
    } else {
      target.value = std::move(cell.value);
    }
  };
  std::vector<arr_cell>& cells = array.cells_for_unkeyed_store();
  if (!array.keys.positions) array.keys.positions = index_keys(cells);
  KeyPositions& index = *array.keys.positions;
  ++vm_counters.keyed_lookups;
  const std::string_view key = address.text.view();
  const size_t hash = KeyPositions::hash_of(key);
  const KeyPositions::Found found = index.find(cells, key, hash);
  if (found.at >= 0) {
    // The element holding the key becomes the new value with only its key (as a cell
    // holding nothing else keeps its side record).
    arr_cell& target = cells[static_cast<size_t>(found.at)];
    if (!target.sub_cells().empty() || target.nesting() != 0) {
      target = arr_cell();
      target.set_key(std::string(key));
    }
    value_into(target);
    return;
  }
  if (found.doubtful) {
    // The index may be out of date (a store by index took a key away): the general form
    // looks again from the start.
    if (take_text) value_into(cell);
    cell.set_key(std::string(key));
    array.store_keyed(std::move(cell), find_key_in_array(array, key));
    return;
  }
  array.check_room(1);  // raises the array-size error
  index.reserve(1);
  arr_cell added_cell;
  value_into(added_cell);
  added_cell.set_key(std::string(key));
  cells.push_back(std::move(added_cell));
  index.add(hash, static_cast<int32_t>(cells.size() - 1));
}

// A store into a JSON or XML variable or reference: appends store each counted value
// at "[]"; element stores take the key below the value; a single counted value without
// append goes to the root.
void store_into_document(ZYL_Runtime& rt, vstack& variable, bool append, int count) {
  const int values = append ? (count < 1 ? 1 : count) : 1;
  const int cells = append ? values : (count >= 2 ? 2 : 1);
  rt.__stackcheck(cells, rt.pc);
  const std::string key = append ? std::string("[]") : (cells == 2 ? store_key(rt.second()) : std::string());
  for (int k = rt.sp - values + 1; k <= rt.sp; ++k) {
    json scratch;
    const zyl::ValueView view = viewOfCell(rt, rt.stack[static_cast<size_t>(k)], scratch);
    if (variable.type == TYPE_JSON || variable.type == TYPE_JSONREF) {
      json* target = nullptr;
      std::size_t levels_above = 0;
      if (variable.type == TYPE_JSON) {
        if (variable.json() == nullptr) throw std::runtime_error("JSON allocation error. ");
        target = &variable.json()->value;
      } else {
        target = &GetJsonFromJSONref(rt, variable);
        levels_above = zyl::jsonReferenceLevels(variable.text);
      }
      zyl::storeJsonAtKey(*target, key, view, levels_above);
    } else if (variable.type == TYPE_XML) {
      if (variable.xml() == nullptr) throw std::runtime_error("XML allocation error. Saving XML to variable");
      zyl::storeXmlAtKey(variable.xml()->doc, key, view);
    } else {
      const std::string path = variable.text.empty() ? key : variable.text + "." + key;
      zyl::storeXmlAtKey(xmlDocumentOfReference(rt, variable), path, view);
    }
  }
  rt.pop(cells);
}

// A list of `count` values appended to an array; a typed array takes them converted as
// general cells would hold them.
void append_list(ZYL_Runtime& rt, arrdefs& array, int count) {
  const int values = count < 1 ? 1 : count;
  rt.__stackcheck(values, rt.pc);
  if (array.typed) {
    std::vector<NumberSlot> slots;
    slots.reserve(static_cast<size_t>(values));
    for (int k = rt.sp - values + 1; k <= rt.sp; ++k)
      slots.push_back(slot_from_field(element_from_stack(rt, k, array.elem_type).value, array.elem_type));
    array.check_room(slots.size());
    for (const NumberSlot slot : slots) array.numbers.push_back(slot);
    rt.pop(values);
    return;
  }
  std::vector<arr_cell> added;
  added.reserve(static_cast<size_t>(values));
  for (int k = rt.sp - values + 1; k <= rt.sp; ++k) added.push_back(element_from_stack(rt, k, array.elem_type));
  array.check_room(added.size());
  for (arr_cell& cell : added) array.cells_for_unkeyed_store().push_back(std::move(cell));
  rt.pop(values);
}

// The top stored at the address below it: a key (text) or an index counted from 1, up
// to one past the end.
void store_at_address(ZYL_Runtime& rt, arrdefs& array) {
  rt.__stackcheck(2, rt.pc);
  if (rt.second().type == TYPE_STRING && !rt.second().text.empty()) {
    store_under_key(rt, array);
    rt.pop(2);
    return;
  }
  arr_cell cell = element_from_stack(rt, rt.sp, array.elem_type);
  const vstack& address = rt.second();
  if (address.type == TYPE_STRING) {
    // The empty key is that of every element stored without one: the first such element.
    const int found = find_key_in_array(array, address.text);
    std::vector<arr_cell>& cells = array.cells_for_unkeyed_store();
    if (found >= 0) {
      cells[static_cast<size_t>(found)] = std::move(cell);
    } else {
      array.check_room(1);
      cells.push_back(std::move(cell));
    }
  } else {
    const int32_t index = rt.getintfromstack(rt.sp - 1);
    if (int64_t at = 0; (array.typed || holds_texts(array)) && store_position(index, array.size(), at)) {
      // A typed array stays typed: the element converted as a general cell holds it. A
      // text is stored as the interpreter loop's fast path stores it.
      if (!store_fits(array, at)) array.check_room(1);
      if (array.typed)
        store_number_element(array, at, slot_from_field(cell.value, array.elem_type));
      else
        store_text_element(array, at, cell.value.text);
      rt.pop(2);
      return;
    }
    const int64_t position = static_cast<int64_t>(index) - 1;
    std::vector<arr_cell>& cells = array.cells_for_unkeyed_store();
    const auto size = static_cast<int64_t>(cells.size());
    if (position == size) {
      array.check_room(1);
      cells.push_back(std::move(cell));
    } else if (position >= 0 && position < size) {
      cells[static_cast<size_t>(position)] = std::move(cell);
    } else {
      throw std::invalid_argument("Index out of range");
    }
  }
  rt.pop(2);
}

// STARRVAL/STARRVAG into variable `index`.
void store_element_of(ZYL_Runtime& rt, int32_t index, int operand_count) {
  const int kind = rt.operand(2);
  const int count = operand_count >= 3 ? rt.operand(3) : 1;
  vstack& variable = variableAt(rt, index);
  const bool append = kind == kKindAppend || kind == kKindAppendList;
  if (variable.type == TYPE_JSON || variable.type == TYPE_JSONREF || variable.type == TYPE_XML ||
      variable.type == TYPE_XMLREF) {
    store_into_document(rt, variable, append, count);
    return;
  }
  arrdefs& array = array_of(rt, variable);
  if (kind == kKindAppendList) {
    append_list(rt, array, count);
    return;
  }
  rt.__stackcheck(1, rt.pc);
  if ((kind == kKindAppend || kind == kKindElement) && holds_numbers(array)) {
    // The plain case, as the interpreter loop's fast path stores it: a number that needs
    // no conversion, appended or at an int index up to one past the end.
    NumberSlot number{};
    int64_t position = static_cast<int64_t>(array.size());
    const bool at_index = kind == kKindElement && rt.sp >= 1 && is_int32_kind(rt.second().type);
    if ((kind == kKindAppend || (at_index && store_position(rt.second().ival, array.size(), position))) &&
        number_for_element(array.elem_type, rt.top(), number)) {
      if (!store_fits(array, position)) array.check_room(1);
      store_number_element(array, position, number);
      rt.pop(kind == kKindAppend ? 1 : 2);
      return;
    }
  }
  if (kind == 0 || kind == 1 || kind == kKindAppend) {
    array.check_room(1);
    if (array.typed) {
      store_number_element(array, static_cast<int64_t>(array.size()),
                           slot_from_field(element_from_stack(rt, rt.sp, array.elem_type).value, array.elem_type));
    } else {
      array.cells_for_unkeyed_store().push_back(element_from_stack(rt, rt.sp, array.elem_type));
    }
    rt.pop(1);
    return;
  }
  if (kind != kKindElement && kind != kKindKeyed) {
    rt.pop(1);
    return;
  }
  store_at_address(rt, array);
}

int32_t local_index(ZYL_Runtime& rt) { return rt.loop.locals_base + rt.operand(1); }
int32_t global_index(ZYL_Runtime& rt) { return ~static_cast<int32_t>(rt.operand(1)); }

// The empty value of the cell's own type (declaration values; dval kept unless asked).
void reset_cell(vstack& cell, bool reset_double) {
  const var_types type = cell.type;
  cell.setType(TYPE_UNDEFINED);
  cell.setType(type);
  cell.ival = 0;
  cell.lval = 0;
  if (reset_double) cell.dval = 0.0;
  cell.text.clear();
}

}  // namespace

void D::op_LDARRVAL(R& rt, int) { load_element_of(rt, local_index(rt)); }
void D::op_LDARRVAG(R& rt, int) { load_element_of(rt, global_index(rt)); }
void D::op_STARRVAL(R& rt, int operand_count) { store_element_of(rt, local_index(rt), operand_count); }
void D::op_STARRVAG(R& rt, int operand_count) { store_element_of(rt, global_index(rt), operand_count); }

// SIZEOFL v[, path]: the count of a JSON or XML variable (at the path on top) or the
// number of cells of an array.
// SIZEOFL / SIZEOFG v [, 1]: the element count of an array, XML or JSON variable (with a
// path on top when the second operand is given), pushed as an int.
static void size_of_variable(ZYL_Runtime& rt, int operand_count, int32_t index) {
  const bool with_path = operand_count >= 2;
  if (with_path) rt.__stackcheck(1, rt.pc);
  const vstack& variable = variableAt(rt, index);
  const std::string path = with_path ? rt.getstringfromstack(rt.sp) : std::string();
  int32_t count = 0;
  switch (variable.type) {
    case TYPE_JSON:
    case TYPE_JSONREF: {
      const json* value = nullptr;
      if (variable.type == TYPE_JSON) {
        if (variable.json() == nullptr) throw std::runtime_error("JSON allocation error. ");
        value = &variable.json()->value;
      } else {
        value = &GetJsonFromJSONref(rt, variable);
      }
      count = with_path ? zyl::getCountFromJSONPath(*value, path) : zyl::jsonWholeCount(*value);
      break;
    }
    case TYPE_XML:
    case TYPE_XMLREF: {
      const tinyxml2::XMLElement* start = nullptr;
      if (variable.type == TYPE_XML) {
        if (variable.xml() == nullptr) throw std::runtime_error("XML allocation error. ");
        start = variable.xml()->doc.FirstChildElement();
      } else {
        start = GetXMLFromXMLref(rt, variable, false);
      }
      count = zyl::getCountFromXMLPath(start, path);
      break;
    }
    default:
      count = static_cast<int32_t>(array_of(rt, variable).size());  // a typed array stays typed
      break;
  }
  if (with_path) {
    rt.set_result_int(1, count);
    return;
  }
  if (rt.sp + 1 < 0 || rt.sp + 1 > static_cast<int>(rt.stack.size()))
    throw std::runtime_error("Invalid rsp value for local_stack.");
  rt.push_int(count);
}

void D::op_SIZEOFL(R& rt, int operand_count) { size_of_variable(rt, operand_count, local_index(rt)); }

// The compiler emits the global's plain index and counts on an int being pushed, as for SIZEOFL.
void D::op_SIZEOFG(R& rt, int operand_count) {
  size_of_variable(rt, operand_count, global_index(rt));
}

// CLEARVARIABLE v: empties a variable (arrays keep their slot, containers drop their data).
void D::op_CLEARVARIABLE(R& rt, int) {
  vstack& variable = variableAt(rt, variableOfOperand(rt, rt.operand(1)));
  switch (variable.type) {
    case TYPE_ARRAY: array_of(rt, variable).clear(); return;
    case TYPE_XML:
      if (variable.xml() != nullptr) {
        zyl::forgetXmlPositions(variable.xml()->doc);
        variable.xml()->doc.Clear();
      }
      return;
    case TYPE_JSONREF:
    case TYPE_XMLREF: return;
    case TYPE_CONTAINER:
      if (variable.ival >= 0) releaseContainerData(rt, variable.ival);
      variable.ival = -1;
      return;
    default: reset_cell(variable, false); return;
  }
}

// DECLP n, 9, e: an array parameter; its array arrives with the argument.
void D::op_DECLP(R& rt, int) {
  ZYL_Runtime::__arrcheck(rt.frames, rt.fp, rt.pc);
  // A parameter's array is the caller's, which LDPARX gives it: none of its own.
  declare_local(rt, rt.frames[static_cast<size_t>(rt.fp)], rt.operand(1), static_cast<var_types>(rt.operand(2)), 0);
}

// STOZL n: the local gets the empty value of its type.
void D::op_STOZL(R& rt, int) {
  vstack& local = variableAt(rt, local_index(rt));
  if (clear_plain_local(local)) return;
  switch (local.type) {
    case TYPE_CONTAINER:
      local.ival = -1;
      local.lval = 0;
      local.dval = 0.0;
      local.text.clear();
      return;
    case TYPE_ARRAY:
      local.lval = 0;
      local.dval = 0.0;
      local.text.clear();
      array_of(rt, local).clear();
      return;
    default: reset_cell(local, true); return;
  }
}

// STOZG g: resets a scalar global; arrays, XML, JSON and references keep their value.
void D::op_STOZG(R& rt, int) {
  const int g = rt.operand(1);
  if (rt.package == nullptr) throw std::runtime_error("No package for global variable");
  ZYL_Runtime::__arrcheck(rt.package->globals, g, rt.pc);
  vstack& global = variableAt(rt, ~g);
  switch (rt.package->globals[static_cast<size_t>(g)].type) {
    case TYPE_UNDEFINED:
    case TYPE_INT:
    case TYPE_BOOL: global.ival = 0; return;
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: global.lval = 0; return;
    case TYPE_STRING: global.text.clear(); return;
    case TYPE_DOUBLE: global.dval = 0.0; return;
    case TYPE_CONTAINER: global.ival = -1; return;
    default: return;
  }
}

namespace {

// Whole-array assignment: the counted values (arrays contribute their cells) replace
// the target's cells; temporary source arrays are freed afterwards.
void store_whole_array(ZYL_Runtime& rt, vstack& target, int value_count) {
  const int c = value_count < 1 ? 1 : value_count;
  rt.__stackcheck(c, rt.pc);
  const int target_slot = target.ival;
  const var_types element = array_of(rt, target).elem_type;
  if (c == 1 && rt.top().type == TYPE_ARRAY && rt.top().ival != target_slot &&
      array_of(rt, rt.top()).temporary) {
    // A temporary array alone (a built-in's result, such as explode's): its cells move
    // over instead of being copied and freed.
    arrdefs& source = array_of(rt, rt.top());
    rt.user_arrays[static_cast<size_t>(target_slot)].cells() = std::move(source.cells());
    source.release();
    return;
  }
  arrdefs& destination = rt.user_arrays[static_cast<size_t>(target_slot)];
  if (destination.typed) {
    // Values only (no arrays among them): converted as general cells would hold them,
    // and kept typed.
    bool values_only = true;
    for (int k = rt.sp - c + 1; k <= rt.sp; ++k)
      if (rt.stack[static_cast<size_t>(k)].type == TYPE_ARRAY) values_only = false;
    if (values_only) {
      NumberSlots slots;
      for (int k = rt.sp - c + 1; k <= rt.sp; ++k) {
        check_array_elements(slots.size() + 1);
        slots.push_back(slot_from_field(element_from_stack(rt, k, element).value, element));
      }
      destination.keys.drop();
      destination.numbers = std::move(slots);
      rt.sp -= c - 1;
      return;
    }
  }
  std::vector<arr_cell> cells;
  std::vector<int> temporaries;
  for (int k = rt.sp - c + 1; k <= rt.sp; ++k) {
    const vstack& value = rt.stack[static_cast<size_t>(k)];
    if (value.type == TYPE_ARRAY) {
      const arrdefs& source = array_of(rt, value);
      check_array_elements(cells.size() + source.size());
      cells.insert(cells.end(), source.cells().begin(), source.cells().end());
      if (source.temporary && value.ival != target_slot) temporaries.push_back(value.ival);
    } else {
      check_array_elements(cells.size() + 1);
      cells.push_back(element_from_stack(rt, k, element));
    }
  }
  rt.user_arrays[static_cast<size_t>(target_slot)].cells() = std::move(cells);
  for (int slot : temporaries) rt.user_arrays[static_cast<size_t>(slot)].release();
  rt.sp -= c - 1;
}

void move_json(vstack& target, vstack& source) {
  if (source.json() != nullptr) target.json_holder = std::move(source.json_holder);
  else target.json_holder = make_json_holder();
  source.json_holder.reset();
  source.type = TYPE_UNDEFINED;
}

// A copy of an element (and the elements after it) as the only content of `document`.
void replace_with_copy(tinyxml2::XMLDocument& document, const tinyxml2::XMLElement* element) {
  tinyxml2::XMLDocument copy(true, tinyxml2::PRESERVE_WHITESPACE);
  copy.InsertEndChild(element->DeepClone(&copy));
  zyl::forgetXmlPositions(document);
  document.Clear();
  copy.DeepCopy(&document);
}

void store_into_xml(ZYL_Runtime& rt, vstack& target, vstack& source) {
  switch (source.type) {
    case TYPE_XML:
      if (source.xml() != nullptr) target.xml_holder = std::move(source.xml_holder);
      else target.xml_holder = make_xml_holder();
      source.type = TYPE_UNDEFINED;
      return;
    case TYPE_JSON:
      if (source.json() == nullptr) throw std::runtime_error("JSON Allocation error");
      if (target.xml() == nullptr) throw std::runtime_error("XML Allocation error");
      zyl::jsonToXmlDocument(source.json()->value, target.xml()->doc);
      return;
    case TYPE_JSONREF: {
      if (target.xml() == nullptr) throw std::runtime_error("XML Allocation error");
      const json value = GetJsonFromJSONref(rt, source);
      zyl::jsonToXmlDocument(value, target.xml()->doc);
      return;
    }
    case TYPE_XMLREF: {
      const tinyxml2::XMLElement* element = GetXMLFromXMLref(rt, source, false);
      if (element == nullptr || target.xml() == nullptr)
        throw std::runtime_error("Could not clone from an XMLref to an XML variable: " + source.text);
      if (element == target.xml()->doc.RootElement()) return;  // x = x
      replace_with_copy(target.xml()->doc, element);
      return;
    }
    default: throw std::runtime_error("Storing a simple variable to an XML variable");
  }
}

// The JSON a source cell gives when stored into a JSON variable or reference.
json json_of_source(ZYL_Runtime& rt, int source_index) {
  const vstack& source = rt.stack[static_cast<size_t>(source_index)];
  switch (source.type) {
    case TYPE_XMLREF: return zyl::xmlElementToJson(GetXMLFromXMLref(rt, source, true));
    case TYPE_XML:
      if (source.xml() == nullptr) throw std::runtime_error("XML Allocation error");
      return zyl::xmlDocumentToJson(source.xml()->doc);
    default: return getJsonFromStack(rt, source_index);
  }
}

void store_into_xmlref(ZYL_Runtime& rt, vstack& target, vstack& source) {
  if (source.type == TYPE_XMLREF) {
    target.ival = source.ival;
    target.text = source.text;
    return;
  }
  if (source.type != TYPE_XML && source.type != TYPE_JSON && source.type != TYPE_JSONREF)
    throw std::runtime_error("Storing a simple variable to an XMLref variable");
  if (source.type == TYPE_XML) {
    const tinyxml2::XMLElement* root = source.xml() ? source.xml()->doc.RootElement() : nullptr;
    if (root == nullptr)
      throw std::runtime_error("Could not clone from an XML to an XMLref variable: " + target.text);
    tinyxml2::XMLElement* node = GetXMLFromXMLref(rt, target, true);
    zyl::insertChildEllements(xmlDocumentOfReference(rt, target), root, node);
    return;
  }
  json value;
  if (source.type == TYPE_JSON) {
    if (source.json() == nullptr) throw std::runtime_error("JSON Allocation error");
    value = source.json()->value;
  } else {
    value = GetJsonFromJSONref(rt, source);
  }
  const std::unique_ptr<tinyxml2::XMLDocument> converted = zyl::jsonToXmlDocument(value);
  const tinyxml2::XMLElement* root = converted ? converted->RootElement() : nullptr;
  if (root == nullptr)
    throw std::runtime_error("Could not clone from JSON/JSON_NODE to an XMLref variable: " + target.text);
  tinyxml2::XMLElement* node = GetXMLFromXMLref(rt, target, true);
  zyl::insertChildEllements(xmlDocumentOfReference(rt, target), root, node);
}

}  // namespace

void StoreGStoreLcomplex(ZYL_Runtime& rt, vstack& target, int value_count) {
  rt.__stackcheck(1, rt.pc);
  vstack& source = rt.top();
  switch (target.type) {
    case TYPE_ARRAY: store_whole_array(rt, target, value_count); return;
    case TYPE_XML: store_into_xml(rt, target, source); return;
    case TYPE_JSON: {
      if (source.type == TYPE_JSON) {
        move_json(target, source);
        return;
      }
      json value = json_of_source(rt, rt.sp);
      if (target.json() == nullptr) target.json_holder = make_json_holder();
      target.json()->value = std::move(value);
      return;
    }
    case TYPE_JSONREF: {
      if (source.type == TYPE_JSONREF) {
        target.ival = source.ival;
        target.text = source.text;
        return;
      }
      json value = json_of_source(rt, rt.sp);
      zyl::checkReferenceStore(target.text, value);
      GetJsonFromJSONref(rt, target) = std::move(value);
      if (source.type == TYPE_JSON) {
        source.json_holder.reset();
        source.type = TYPE_UNDEFINED;
      }
      return;
    }
    case TYPE_XMLREF: store_into_xmlref(rt, target, source); return;
    default: throw std::runtime_error("Storing into a variable of unknown type");
  }
}

void arrdefs::store_keyed(arr_cell cell, int found) {
  if (typed) to_general();
  if (found >= 0) {
    general[static_cast<size_t>(found)] = std::move(cell);  // the same key at the same place
    return;
  }
  check_room(1);
  const size_t hash = KeyPositions::hash_of(cell.key());
  if (keys.positions) keys.positions->reserve(1);
  general.push_back(std::move(cell));
  if (keys.positions) keys.positions->add(hash, static_cast<int32_t>(general.size() - 1));
}

void arrdefs::to_general() const {
  general.clear();
  general.resize(numbers.size());
  for (size_t k = 0; k < numbers.size(); ++k) {
    vstack& value = general[k].value;
    value.type = elem_type;
    field_from_slot(value, elem_type, numbers[k]);
  }
  numbers.clear();
  numbers.shrink_to_fit();
  typed = false;
}
