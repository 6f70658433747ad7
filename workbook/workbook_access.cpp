// Direct access to registry workbooks by slot and zero-based sheet, row and column.
#include "workbook/workbook_access.h"

#include <stdexcept>

#include "workbook/cell_values.h"
#include "workbook/workbook_registry.h"

namespace zyl::direct {

namespace {

// Turns a slot into a reference, so the callers below need no null test of their own. They call it
// before touching the workbook, so a slot that is not live throws while nothing has changed yet.
ExcelWorkbook& checkedWorkbook(int32_t slot) {
  ExcelWorkbook* workbook = liveWorkbook(slot);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  return *workbook;
}

// With 3 sheets, indexes 0 to 2 pass, while 3 and -1 throw. The reference points into
// `workbook.sheets` and must not be kept across a change to that vector.
ExcelSheet& checkedSheet(ExcelWorkbook& workbook, int32_t sheet) {
  if (sheet < 0 || static_cast<std::size_t>(sheet) >= workbook.sheets.size())
    throw std::runtime_error("Invalid sheet index.");
  return workbook.sheets[static_cast<std::size_t>(sheet)];
}

// Returns the first style whose name matches exactly. Names may repeat, so a later style with the
// same name is not reachable this way. The pointer goes stale once `styles` grows.
ExcelStyle* findStyle(ExcelWorkbook& workbook, const std::string& name) {
  for (ExcelStyle& style : workbook.styles)
    if (style.name == name) return &style;
  return nullptr;
}

// Setters of Excel_SetStyleProperties, one per option name.
struct StyleProperty {
  const char* option;
  void (*set)(ExcelStyle&, const std::string&);
};

// The lambdas capture nothing, so they convert to plain function pointers. For "fontSize",
// `std::stoi` throws before the assignment, so a text without a leading number leaves the style as
// it was. For "bold" and "italic", any text but "true", such as "TRUE" or "1", sets false.
constexpr StyleProperty kStyleProperties[] = {
    {"fontName", [](ExcelStyle& style, const std::string& value) { style.font.name = value; }},
    {"fontSize",
     [](ExcelStyle& style, const std::string& value) { style.font.size = std::stoi(value); }},
    {"Color", [](ExcelStyle& style, const std::string& value) { style.font.color.rgb = value; }},
    {"fillColor", [](ExcelStyle& style, const std::string& value) { style.fillColor.rgb = value; }},
    {"bold", [](ExcelStyle& style, const std::string& value) { style.font.bold = value == "true"; }},
    {"italic",
     [](ExcelStyle& style, const std::string& value) { style.font.italic = value == "true"; }},
};

}  // namespace

bool Excel_DeleteSheet(int32_t slot, int32_t sheet) {
  ExcelWorkbook& workbook = checkedWorkbook(slot);
  // Called for its check alone: erasing at a position outside the vector would be undefined
  // behaviour.
  checkedSheet(workbook, sheet);
  workbook.sheets.erase(workbook.sheets.begin() + sheet);
  return true;
}

bool Excel_SetCellValue(int32_t slot, int32_t sheet, int32_t row, int32_t column,
                        const ExcelCell& cell) {
  ExcelSheet& target = checkedSheet(checkedWorkbook(slot), sheet);
  // Tested before either resize, so a rejected position leaves the grid as it was and cannot ask
  // for a huge allocation.
  if (row < 0 || column < 0 || row >= kMaxSheetRows || column >= kMaxSheetColumns)
    throw std::out_of_range("Cell outside the sheet: row " + std::to_string(row + 1L) +
                            ", column " + std::to_string(column + 1L));
  // Grows only: writing row 4 in a grid of 2 rows makes 5 rows, and the added rows hold no cells
  // until written.
  if (target.cells.size() <= static_cast<std::size_t>(row))
    target.cells.resize(static_cast<std::size_t>(row) + 1);
  std::vector<ExcelCell>& cells = target.cells[static_cast<std::size_t>(row)];
  // Only this row gets longer, so rows differ in length. The cells between its old end and
  // `column` are default, empty ones.
  if (cells.size() <= static_cast<std::size_t>(column))
    cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = cell;
  return true;
}

ExcelCell Excel_GetCellValue(int32_t slot, int32_t sheet, int32_t row, int32_t column) {
  const ExcelSheet& source = checkedSheet(checkedWorkbook(slot), sheet);
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= source.cells.size())
    return {};
  const std::vector<ExcelCell>& cells = source.cells[static_cast<std::size_t>(row)];
  // Tested against this row's own length, since a neighbouring row may hold more cells.
  if (static_cast<std::size_t>(column) >= cells.size()) return {};
  return cells[static_cast<std::size_t>(column)];
}

int32_t Excel_AddStyle(int32_t slot, const std::string& newName, const std::string& cloneFrom) {
  ExcelWorkbook& workbook = checkedWorkbook(slot);
  const ExcelStyle* source = findStyle(workbook, cloneFrom);
  if (source == nullptr) throw std::runtime_error("Style to clone not found.");
  // Copied before the append, because `push_back` may move the styles and leave `source` dangling.
  ExcelStyle copy = *source;
  copy.name = newName;
  workbook.styles.push_back(std::move(copy));
  return static_cast<int32_t>(workbook.styles.size() - 1);
}

void Excel_SetStyleProperties(int32_t slot, const std::string& styleName,
                              const std::string& option, const std::string& value) {
  ExcelWorkbook& workbook = checkedWorkbook(slot);
  ExcelStyle* style = findStyle(workbook, styleName);
  if (style == nullptr) throw std::runtime_error("Style not found.");
  // The comparison is exact, so "Color" is found and "color" falls through to the error.
  for (const StyleProperty& property : kStyleProperties)
    if (option == property.option) {
      property.set(*style, value);
      return;
    }
  throw std::runtime_error("Invalid option name.");
}

bool Excel_ApplyStyleToCell(int32_t slot, int32_t sheet, int32_t row, int32_t column,
                            int32_t styleIndex) {
  ExcelSheet& target = checkedSheet(checkedWorkbook(slot), sheet);
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= target.cells.size()) return false;
  // A cell the row spans without holding it exists as an empty cell.
  const auto index = static_cast<std::size_t>(row);
  // A row that holds 2 cells but spans 5 accepts column 4 and refuses column 5.
  if (static_cast<std::size_t>(column) >= RowSpan(target, index)) return false;
  // The cell may lie within the span without being stored, so the row is first lengthened to reach
  // it. A row already long enough is left as it is.
  GrowRow(target, index, static_cast<std::size_t>(column) + 1)[static_cast<std::size_t>(column)]
      .styleIndex = styleIndex;
  return true;
}

int32_t Excel_AddSharedString(int32_t slot, std::string_view text) {
  return Excel_AddSharedString2(slot, text);
}

}  // namespace zyl::direct
