// EXCEL_OP: the stack work around the spreadsheet operations of workbook/.
//
// The operation's values (deepest first) are viewed as neutral argument values: numbers
// and texts as the cells hold them, a JSON reference as the JSON value it designates,
// an array as its element type and element values, a container as its file name,
// bytes and picture size. The views point into the run's
// stack and arrays, which do not change while the operation runs. The values are removed
// whether the operation succeeds or fails; a result takes the deepest value's slot, and
// only on success (an array of texts becomes a temporary string array, a JSON value
// moves into the slot's json value).
#include <stdexcept>
#include <string>
#include <vector>

#include "library/zip_archives.h"
#include "packages/package_state.h"
#include "vm/handlers_data.h"
#include "vm/handlers_workbook.h"
#include "vm/host_state.h"
#include "vm/ops_text_support.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"
#include "vm/value_holders.h"
#include "workbook/spreadsheet_dispatcher.h"

using H = WorkbookHandlers;

namespace {

// The fields of a value cell as they stand; the workbook side reads the one its type uses.
zyl::SheetValue scalarView(const vstack& cell) {
  zyl::SheetValue value;
  value.type = cell.type;
  value.integer = cell.ival;
  value.wide = cell.lval;
  value.number = cell.dval;
  value.text = cell.text;
  return value;
}

// What a view holds beside the stack: an array's element values, a container's file
// name and bytes.
struct ViewStorage {
  std::vector<zyl::SheetValue> elements;
  std::string containerName;
  std::string containerData;
};

// The view of one stack cell: its fields, and what a JSON value, JSON reference, array
// or container designates.
zyl::SheetValue viewOf(ZYL_Runtime& rt, const vstack& cell, ViewStorage& storage) {
  std::vector<zyl::SheetValue>& elements = storage.elements;
  zyl::SheetValue value = scalarView(cell);
  if (cell.type == TYPE_JSON && cell.json() != nullptr) {
    value.json = &cell.json()->value;
  } else if (cell.type == TYPE_JSONREF) {
    value.json = &GetJsonFromJSONref(rt, cell);
  } else if (cell.type == TYPE_ARRAY) {
    ZYL_Runtime::__arrcheck(rt.user_arrays, cell.ival, rt.pc);
    const arrdefs& array = rt.user_arrays[static_cast<size_t>(cell.ival)];
    value.elementType = array.elem_type;
    elements.reserve(array.cells().size());
    for (const arr_cell& element : array.cells())
      elements.push_back(element.nesting() > 0 ? zyl::SheetValue::OfType(TYPE_ARRAY)
                                               : scalarView(element.value));
    value.elementData = elements.data();
    value.elementCount = elements.size();
  } else if (cell.type == TYPE_CONTAINER) {
    storage.containerName = Container_GetFileName(rt, cell);
    storage.containerData = Container_GetData(rt, cell, std::string());
    value.containerName = storage.containerName;
    value.containerData = storage.containerData;
    value.containerSize = Container_GetSize(rt, cell);
  }
  return value;
}

}  // namespace

void H::op_EXCEL_OP(R& rt, int) {
  const int operation = rt.operand(1);
  const int count = rt.operand(2);
  const int taken = zyl::SpreadsheetValuesTaken(operation, count);
  rt.__stackcheck(taken, rt.pc);

  zyl::SpreadsheetResult result;
  try {
    const int deepest = rt.sp - taken + 1;
    std::vector<ViewStorage> storage(static_cast<size_t>(taken));
    std::vector<zyl::SheetValue> values;
    values.reserve(static_cast<size_t>(taken));
    for (int i = 0; i < taken; ++i)
      values.push_back(viewOf(rt, rt.stack[static_cast<size_t>(deepest + i)],
                              storage[static_cast<size_t>(i)]));
    result = zyl::ExecuteSpreadsheetOperation(rt.package ? &rt.package->archives.get() : nullptr,
                                              operation, count, values, std_date_format);
  } catch (...) {
    rt.pop(taken);
    throw;
  }
  if (result.kind == zyl::SpreadsheetResult::None) {
    rt.pop(taken);
    return;
  }
  if (taken == 0) rt.push_int(0);  // a slot for the result
  const int n = taken == 0 ? 1 : taken;
  switch (result.kind) {
    case zyl::SpreadsheetResult::Int: rt.set_result_int(n, result.integer); break;
    case zyl::SpreadsheetResult::Text: rt.set_result_text(n, std::move(result.text)); break;
    case zyl::SpreadsheetResult::TextArray:
      text_ops::set_result_string_array(rt, n, std::move(result.texts));
      break;
    case zyl::SpreadsheetResult::Json: {
      vstack& slot = rt.result_slot(n);
      slot.setType(TYPE_JSON);
      if (slot.json() == nullptr) slot.json_holder = make_json_holder();
      slot.json()->value = std::move(*result.json);
      break;
    }
    case zyl::SpreadsheetResult::None: break;
  }
}
