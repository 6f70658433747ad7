// JSON values of the machine: reference resolution, conversions of cells and user
// arrays to JSON, and the JSON instructions (JSON2STRING, CONVERT2JSON, LISTKEYS,
// FINDELEMENT).
#include <stdexcept>
#include <string>
#include <vector>

#include "library/json_paths.h"
#include "library/json_values.h"
#include "library/xml_paths.h"
#include "library/xml_values.h"
#include "packages/package_state.h"
#include "vm/handlers_data.h"
#include "vm/runtime.h"
#include "vm/value_holders.h"

using D = DataHandlers;
using nlohmann::json;

namespace {

// A global's index: ~(number | place << 16), where place is 0 for the current package
// and 1 + its index in `pack` for a package a reference names (global numbers are
// instruction operands, below 1 << 15).
constexpr int kPackageShift = 16;
// The low 16 bits hold the number. Global 5 with place 2 packs to 5 + 131072 = 131077, stored as
// ~131077 = -131078.
constexpr int32_t kGlobalNumberMask = (int32_t{1} << kPackageShift) - 1;

}  // namespace

// The sign selects the storage: negative indexes are globals, so -1 is global 0 of the current
// package, and the others are absolute positions in rt.locals. The result refers into that vector
// and is valid only until the vector is resized.
vstack& variableAt(ZYL_Runtime& rt, int32_t index) {
  if (index < 0) {
    const int32_t named = ~index;
    const int g = named & kGlobalNumberMask;
    const int32_t place = named >> kPackageShift;
    ::package* owner = rt.package;
    if (place > 0) {
      // place counts from 1, so a value equal to pack.size() still names the last package.
      if (static_cast<size_t>(place) > pack.size()) throw std::runtime_error("No package for global variable");
      owner = &pack[static_cast<size_t>(place - 1)];
    }
    if (owner == nullptr) throw std::runtime_error("No package for global variable");
    std::vector<vstack>& globals = *owner->global_values;
    ZYL_Runtime::__arrcheck(globals, g, rt.pc);
    return globals[static_cast<size_t>(g)];
  }
  ZYL_Runtime::__arrcheck(rt.locals, index, rt.pc);
  return rt.locals[static_cast<size_t>(index)];
}

// Local operands are relative to the running frame: with locals_base 40, operand 3 is local 43.
// Global operands are negative and pass through unchanged.
int32_t variableOfOperand(const ZYL_Runtime& rt, int operand) {
  return operand < 0 ? operand : rt.loop.locals_base + operand;
}

// Writes the current package into a global's index, so that a reference still finds the same
// global when another package is current. For the package at pack[1], ~5 becomes ~(5 | 2 << 16).
// Locals, and globals whose package has no place in pack, keep their index.
int32_t referenceIndex(const ZYL_Runtime& rt, int32_t index) {
  if (index >= 0 || rt.package == nullptr || pack.empty()) return index;
  const int32_t named = ~index;
  if ((named >> kPackageShift) != 0) return index;  // already names its package
  const auto place = rt.package - pack.data();
  // With place below 1 << 14, place + 1 shifted by 16 is at most 1 << 30; the packed value stays
  // positive and its complement negative, which marks it as a global.
  if (place < 0 || static_cast<size_t>(place) >= pack.size() || place >= (int32_t{1} << 14)) return index;
  return ~(named | static_cast<int32_t>(place + 1) << kPackageShift);
}

// A reference cell holds the variable's index in ival and the path inside it in text. The variable
// has to hold JSON itself: a reference to another reference is refused, which is why reference_to
// copies the target of an existing one.
json& GetJsonFromJSONref(ZYL_Runtime& rt, const vstack& reference) {
  vstack& variable = variableAt(rt, reference.ival);
  if (variable.type != TYPE_JSON || variable.json() == nullptr)
    throw std::runtime_error("JSON allocation error. ");
  return zyl::findJSonNode(variable.json()->value, reference.text);
}

// A cell without nesting is a single value; a nested one becomes a JSON array by recursion. A
// single value that is itself a user array goes through viewOfCell and arrDefsToJson back to here.
json arrCellToJson(ZYL_Runtime& rt, const arr_cell& cell) {
  if (cell.nesting() < 1) {
    json scratch;
    return zyl::vstackToJson(viewOfCell(rt, cell.value, scratch));
  }
  json result = json::array();
  for (const arr_cell& sub : cell.sub_cells()) result.push_back(arrCellToJson(rt, sub));
  return result;
}

json arrDefsToJson(ZYL_Runtime& rt, const arrdefs& array) {
  json result = json::array();
  for (const arr_cell& cell : array.cells()) result.push_back(arrCellToJson(rt, cell));
  return result;
}

namespace {

bool valid_array(const ZYL_Runtime& rt, const vstack& cell) {
  return cell.ival >= 0 && static_cast<size_t>(cell.ival) < rt.user_arrays.size();
}

}  // namespace

// The view can point into the cell, a variable or scratch, so these must stay alive and unchanged
// while it is used. Only an array writes scratch, which then holds its JSON form.
zyl::ValueView viewOfCell(ZYL_Runtime& rt, const vstack& cell, json& scratch) {
  using zyl::ValueKind;
  using zyl::ValueView;
  switch (cell.type) {
    case TYPE_INT: return ValueView::of_int(cell.ival);
    case TYPE_LONG: return ValueView::of_long(cell.lval);
    case TYPE_STRING: return ValueView::of_text(cell.text);
    case TYPE_BOOL: return ValueView::of_bool(cell.ival != 0);
    case TYPE_DOUBLE: return ValueView::of_double(cell.dval);
    case TYPE_DATE: return ValueView::of_seconds(ValueKind::Date, cell.lval);
    case TYPE_TIME: return ValueView::of_seconds(ValueKind::Time, cell.lval);
    case TYPE_TIMESTAMP: return ValueView::of_seconds(ValueKind::Timestamp, cell.lval);
    case TYPE_JSON: return ValueView::of_json(cell.json() ? &cell.json()->value : nullptr);
    case TYPE_JSONREF: return ValueView::of_json(&GetJsonFromJSONref(rt, cell));
    case TYPE_XML: return ValueView::of_xml(cell.xml() ? cell.xml()->doc.RootElement() : nullptr);
    case TYPE_XMLREF: return ValueView::of_xml(GetXMLFromXMLref(rt, cell, false));
    case TYPE_ARRAY: {
      // An index outside user_arrays gives an array view marked invalid instead of an exception.
      if (!valid_array(rt, cell)) return ValueView::of_array(false);
      scratch = arrDefsToJson(rt, rt.user_arrays[static_cast<size_t>(cell.ival)]);
      return ValueView::of_array(true, &scratch);
    }
    default: return ValueView::undefined();
  }
}

// i is an absolute stack position, not a distance from the top. The value is returned as a copy,
// so changing it leaves the cell or the referenced variable as it was.
json getJsonFromStack(ZYL_Runtime& rt, int i) {
  if (i < 0 || i >= static_cast<int>(rt.stack.size()))
    throw std::runtime_error("getJsonFromStack: User stack over or underflow:" + std::to_string(i));
  const vstack& cell = rt.stack[static_cast<size_t>(i)];
  switch (cell.type) {
    case TYPE_INT:
    // A bool becomes the number held in ival here, while viewOfCell passes it on as a bool.
    case TYPE_BOOL: return json(cell.ival);
    case TYPE_LONG: return json(cell.lval);
    case TYPE_STRING: return json(cell.text);
    case TYPE_DOUBLE: return json(cell.dval);
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: return json(static_cast<int32_t>(static_cast<uint32_t>(cell.lval)));
    case TYPE_JSON: return cell.json() ? cell.json()->value : json();
    case TYPE_JSONREF: return GetJsonFromJSONref(rt, cell);
    // User arrays and XML cells end up here and give JSON null.
    default: return json();
  }
}

std::string jsonCellText(ZYL_Runtime& rt, const vstack& cell) {
  if (cell.type == TYPE_JSONREF) return zyl::json2string(GetJsonFromJSONref(rt, cell));
  if (cell.type == TYPE_JSON) {
    if (cell.json() == nullptr)
      throw std::runtime_error("Converting JSON to String, but no JSON ellement. ");
    return zyl::json2string(cell.json()->value);
  }
  // Any other cell converts to its own text form.
  vstack copy = cell;
  // The cell may lie on the stack itself, where a push can move the storage, so a separate copy is
  // pushed. The pop restores the depth.
  rt.push(copy);
  std::string text = rt.getstringfromstack(rt.sp);
  rt.pop(1);
  return text;
}

// JSON2STRING: the json or jsonref top becomes its text form.
void D::op_JSON2STRING(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  rt.set_result_text(1, jsonCellText(rt, rt.top()));
}

// CONVERT2JSON n[, 1]: a JSON value from the top n cells (array form with 1).
void D::op_CONVERT2JSON(R& rt, int operand_count) {
  const int n = rt.operand(1);
  if (n < 0) throw std::invalid_argument("Invalid value count in CONVERT2JSON");
  rt.__stackcheck(n, rt.pc);
  const bool array_form = operand_count >= 2 && rt.operand(2) == 1;
  // One scratch per value, sized before the loop: views keep pointers to these elements, which a
  // growing vector would invalidate.
  std::vector<json> scratch(static_cast<size_t>(n));
  std::vector<zyl::ValueView> views;
  views.reserve(static_cast<size_t>(n));
  // Goes from the deepest value to the top, so results keep push order: with sp 10 and n 3 the
  // cells are 8, 9 and 10.
  for (int k = 0; k < n; ++k)
    views.push_back(viewOfCell(rt, rt.stack[static_cast<size_t>(rt.sp - n + 1 + k)],
                               scratch[static_cast<size_t>(k)]));
  json value = zyl::convertValuesToJson(views, array_form);
  // The slot is taken only after the conversion, because the views may still point into the cells
  // it replaces.
  vstack& slot = rt.result_slot(n);
  slot.type = TYPE_JSON;
  slot.json_holder = make_json_holder();
  slot.json()->value = std::move(value);
}

namespace {

// The reference an xml or xmlref variable stands for.
vstack reference_to(const ZYL_Runtime& rt, const vstack& variable, int32_t index, var_types ref_type) {
  vstack reference;
  reference.type = ref_type;
  // Copying the target and path of an existing reference keeps references one level deep, always
  // naming the variable that holds the data.
  if (variable.type == TYPE_JSONREF || variable.type == TYPE_XMLREF) {
    reference.ival = variable.ival;
    reference.text = variable.text;
  } else {
    reference.ival = referenceIndex(rt, index);
  }
  return reference;
}

// Joins with a dot only when both parts have text: "a" and "b" give "a.b", while an empty part
// leaves the other unchanged.
std::string joined_path(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (path.empty()) return base;
  return base + "." + path;
}

}  // namespace

// LISTKEYS v[, path flag]: the member names (JSON) or child element names (XML) at a
// path, joined with CR; a user array gives its cell count as text.
void D::op_LISTKEYS(R& rt, int operand_count) {
  const int32_t index = variableOfOperand(rt, rt.operand(1));
  const bool with_path = operand_count >= 2;
  if (with_path) rt.__stackcheck(1, rt.pc);
  const std::string path = with_path ? rt.getstringfromstack(rt.sp) : std::string();
  const vstack& variable = variableAt(rt, index);
  std::string result;
  switch (variable.type) {
    case TYPE_JSON:
      if (variable.json() == nullptr) throw std::runtime_error("JSON allocation error. ");
      result = zyl::listJsonKeys(variable.json()->value, path);
      break;
    case TYPE_JSONREF:
      result = zyl::listJsonKeys(GetJsonFromJSONref(rt, variable), path);
      break;
    case TYPE_XML:
    case TYPE_XMLREF: {
      const vstack reference = reference_to(rt, variable, index, TYPE_XMLREF);
      const tinyxml2::XMLElement* element = GetXMLFromXMLref(rt, reference, false);
      // An empty reference path means the element is the document root, and listXmlKeys is told
      // so.
      result = zyl::listXmlKeys(element, reference.text.empty(), path);
      break;
    }
    // Other types are not checked by name: ival is taken as a user array index, and only its range
    // is tested.
    default: {
      if (variable.ival < 0 || static_cast<size_t>(variable.ival) >= rt.user_arrays.size())
        throw std::runtime_error("Index out of range: User_arrays");
      result = std::to_string(rt.user_arrays[static_cast<size_t>(variable.ival)].cells().size());
      break;
    }
  }
  if (with_path) {
    // With a path, the result takes the path's slot and the depth stays the same; without one, it
    // is pushed as a new cell.
    rt.set_result_text(1, std::move(result));
    return;
  }
  if (rt.sp + 1 < 0 || rt.sp + 1 > static_cast<int>(rt.stack.size()))
    throw std::runtime_error("Invalid rsp value for local_stack.");
  rt.push_text(std::move(result));
}

// FINDELEMENT v: the path on top becomes a reference into the variable.
void D::op_FINDELEMENT(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const int32_t index = variableOfOperand(rt, rt.operand(1));
  const vstack& variable = variableAt(rt, index);
  var_types type = variable.type;
  if (type == TYPE_JSON) type = TYPE_JSONREF;
  else if (type == TYPE_XML) type = TYPE_XMLREF;
  else if (type != TYPE_JSONREF && type != TYPE_XMLREF)
    throw std::runtime_error("FINDELEMENT needs a JSON or XML variable");
  vstack reference = reference_to(rt, variable, index, type);
  // A variable that is already a reference contributes its own path first, so "a" with "b" on top
  // gives "a.b". The top is read before the result overwrites it.
  reference.text = joined_path(reference.text, rt.getstringfromstack(rt.sp));
  rt.set_result(1, std::move(reference));
}
