// Cell values, the shared-string table and the formats cells get.
#include "workbook/cell_values.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/value_types.h"
#include "workbook/cell_references.h"
#include "workbook/part_texts.h"
#include "workbook/workbook_registry.h"

namespace zyl {

namespace {

// Smallest number of rows EnsureRows adds at a time, so that filling a sheet row by row resizes
// the grid once in 50 rows. The grid can therefore hold more rows than rowCount says.
constexpr int32_t kGridGrowthRows = 50;
constexpr size_t kBlockRowRoom = 64;  // cells a new row of a block may get up front

// Takes 64-bit numbers because SetCellsInRow and SetCellsInColumn report an end position that may
// not fit in 32 bits.
[[noreturn]] void failOutsideSheet(int64_t row, int64_t column) {
  throw std::out_of_range("Cell outside the sheet: row " + std::to_string(row) + ", column " +
                          std::to_string(column));
}

// Both ends of each range belong to the sheet. The arguments are 64 bits wide so that a computed
// last row or column is tested before it is narrowed to int32_t.
bool insideSheet(int64_t row, int64_t column) {
  return row >= 1 && row <= kMaxSheetRows && column >= 1 && column <= kMaxSheetColumns;
}

// Position of the first style with exactly this name; -1 when there is none.
int32_t findStyle(const ExcelWorkbook& workbook, const std::string& name) {
  // Names are compared byte for byte, case included. The position found is what a cell stores as
  // its styleIndex; the functions here only append to the styles, so a stored position keeps its
  // meaning.
  for (size_t i = 0; i < workbook.styles.size(); ++i)
    if (workbook.styles[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Removes blanks inside the text as well as around it: " Big Bold " becomes "BigBold". The lambda
// takes an unsigned char because std::isspace is undefined for negative values, which a plain char
// can have for bytes above 127.
std::string withoutWhitespace(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](unsigned char c) { return std::isspace(c) != 0; }),
             text.end());
  return text;
}

// The format a cell named `styleName` gets; "Default" is style 0.
int32_t chooseCellStyle(ExcelWorkbook& workbook, const std::string& styleName) {
  // "Default" is never searched by name: it means position 0, whatever the style there is called.
  // Every other name goes through GetOrCreateCombinedStyleIndex, which may append a style to the
  // workbook.
  if (styleName == "Default") {
    if (workbook.styles.empty()) throw std::runtime_error("No default style found.");
    ++workbook.styles[0].useCount;
    return 0;
  }
  return GetOrCreateCombinedStyleIndex(workbook, styleName);
}

// A sheet handle carries both the workbook's slot and the sheet's position in it; only the slot is
// used and checked here.
ExcelWorkbook& workbookOfSheetID(int32_t sheetID) {
  ExcelWorkbook* workbook = liveWorkbook(slotOfHandle(sheetID));
  if (workbook == nullptr) throw std::runtime_error("Invalid SheetID or workbook is not active.");
  return *workbook;
}

// The cell must have been made before, normally by EnsureGridSize; this function never grows the
// grid. The tests for values below 1 come first because the casts to size_t would turn a negative
// number into a huge one. The reference is only good until the grid or that row grows.
ExcelCell& existingCell(ExcelSheet& sheet, int32_t row, int32_t column) {
  if (row < 1 || column < 1 || static_cast<size_t>(row) > sheet.cells.size() ||
      static_cast<size_t>(column) > sheet.cells[row - 1].size())
    failOutsideSheet(row, column);
  return sheet.cells[row - 1][column - 1];
}

// The sheet the handle names, ready to be changed.
ExcelSheet& writableSheet(int32_t sheetID) {
  // Protection is checked before the callers touch the grid, so a refused call leaves the sheet as
  // it was.
  ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  verifySheetNotProtected(sheet);
  return sheet;
}

// The sheet of a width or height change.
ExcelSheet& sizedSheet(int32_t sheetID) {
  ExcelWorkbook& workbook = workbookOfSheetID(sheetID);
  // A negative position becomes a huge size_t and is caught by the same comparison as one past the
  // end.
  const size_t position = static_cast<size_t>(positionOfHandle(sheetID));
  if (position >= workbook.sheets.size())
    throw std::runtime_error("Invalid sheet index in SheetID.");
  ExcelSheet& sheet = workbook.sheets[position];
  verifySheetNotProtected(sheet);
  return sheet;
}

}  // namespace

void EnsureRows(ExcelSheet& sheet, int32_t row) {
  const size_t wanted = static_cast<size_t>(std::max(row, 0));
  if (sheet.cells.size() >= wanted) return;
  // With 100 rows present, asking for row 101 adds 50 rows, and asking for row 400 adds 300.
  const size_t growth = std::max<size_t>(kGridGrowthRows, wanted - sheet.cells.size());
  const size_t first = sheet.cells.size();
  // The new rows are given their span straight after the resize. The width comes from columnCount,
  // so a caller that raises columnCount has to do so before calling.
  sheet.cells.resize(first + growth);
  WidenRows(sheet, first, sheet.cells.size(), sheet.columnCount);
  // Rows added block after block are mostly filled like the row above them: they get
  // room for as many cells (a few at most), allocated together.
  if (growth != kGridGrowthRows || first == 0) return;
  // The room is the smallest of the last old row's cell count, columnCount and 64: a last row of
  // 12 cells on a sheet 20 columns wide reserves 12. Reserving adds no cells, so the new rows
  // still count as empty. A larger jump, or the first block of a sheet, has returned above because
  // there is no neighbouring row worth copying from.
  const size_t room = std::min({sheet.cells[first - 1].size(),
                                static_cast<size_t>(std::max(sheet.columnCount, 0)),
                                kBlockRowRoom});
  if (room == 0) return;
  for (size_t j = first; j < sheet.cells.size(); ++j) sheet.cells[j].reserve(room);
}

void EnsureGridSize(ExcelSheet& sheet, int32_t row, int32_t column) {
  // The check stands before the first assignment, so a refused position changes neither the counts
  // nor the grid.
  if (!insideSheet(row, column)) failOutsideSheet(row, column);
  sheet.rowCount = std::max(sheet.rowCount, row);
  // columnCount is raised before EnsureRows runs, because the rows added there take their span
  // from it.
  sheet.columnCount = std::max(sheet.columnCount, column);
  EnsureRows(sheet, row);
  const size_t index = static_cast<size_t>(row) - 1;
  // A row too short for the cell spans the sheet's width from now on.
  if (RowSpan(sheet, index) < static_cast<size_t>(column))
    WidenRows(sheet, index, index + 1, sheet.columnCount);
  // Only this row gets cells up to the column; the other rows keep the number they have. That is
  // why SetCellsInColumn has to call this function for each row.
  GrowRow(sheet, index, static_cast<size_t>(column));
}

int32_t Excel_AddSharedString2(int32_t slot, std::string_view text) {
  ExcelWorkbook* workbook = liveWorkbook(slot);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  return workbook->sharedStrings.add(text);
}

std::string Excel_GetSharedString(int32_t slot, int32_t index) {
  const ExcelWorkbook* workbook = liveWorkbook(slot);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");
  // The negative test comes before the cast, which would otherwise hide the sign.
  if (index < 0 || static_cast<size_t>(index) >= workbook->sharedStrings.size())
    throw std::runtime_error("Invalid shared string index.");
  return workbook->sharedStrings[index];
}

int32_t GetOrCreateCombinedStyleIndex(ExcelWorkbook& workbook, const std::string& name) {
  const size_t comma = name.find(',');
  // Without a comma the name is looked up exactly as given, blanks included, and nothing is
  // created.
  if (comma == std::string::npos) {
    const int32_t found = findStyle(workbook, name);
    if (found < 0) throw std::runtime_error("Style not found: " + name);
    ++workbook.styles[found].useCount;
    return found;
  }
  const size_t secondEnd = name.find(',', comma + 1);
  const std::string primaryName = withoutWhitespace(name.substr(0, comma));
  // The second part ends at a second comma if there is one, and whatever follows it is ignored:
  // "Bold, Thin, Red" gives "Bold" and "Thin", and so the combined name "Bold_Thin".
  const std::string secondaryName = withoutWhitespace(
      name.substr(comma + 1, secondEnd == std::string::npos ? std::string::npos
                                                             : secondEnd - comma - 1));
  const std::string combinedName = primaryName + "_" + secondaryName;

  // The combined name is tried first, so the two parts are looked up, and can be reported as not
  // found, only when the style has to be made.
  const int32_t existing = findStyle(workbook, combinedName);
  if (existing >= 0) {
    ++workbook.styles[existing].useCount;
    return existing;
  }
  const int32_t primary = findStyle(workbook, primaryName);
  if (primary < 0) throw std::runtime_error("Primary style not found: " + primaryName);
  const int32_t secondary = findStyle(workbook, secondaryName);
  if (secondary < 0) throw std::runtime_error("Secondary style not found: " + secondaryName);

  // The new style is a full copy of the primary, so font, fill and number format come from there;
  // the secondary contributes nothing but borders.
  ExcelStyle combined = workbook.styles[primary];
  combined.name = combinedName;
  // This reference points into workbook.styles. It must not be used after the push_back below,
  // which may move the list's elements.
  const ExcelBorders& from = workbook.styles[secondary].borders;
  ExcelBorders& to = combined.borders;
  struct Side {
    std::string ExcelBorders::*style;
    colorInfo ExcelBorders::*color;
  };
  static constexpr Side kSides[] = {
      {&ExcelBorders::top, &ExcelBorders::topColor},
      {&ExcelBorders::bottom, &ExcelBorders::bottomColor},
      {&ExcelBorders::left, &ExcelBorders::leftColor},
      {&ExcelBorders::right, &ExcelBorders::rightColor},
      {&ExcelBorders::diagonal, &ExcelBorders::diagonalColor},
  };
  for (const Side& side : kSides) {
    // An empty style text means the side has no border. Style and colour move together, and a side
    // the primary already has keeps both of its own. With a "thin" top in the primary and a
    // "thick" top and "double" bottom in the secondary, the result has a thin top and a double
    // bottom.
    if ((to.*side.style).empty() && !(from.*side.style).empty()) {
      to.*side.style = from.*side.style;
      to.*side.color = from.*side.color;
    }
  }
  combined.useCount = workbook.styles[primary].useCount + 1;
  workbook.styles.push_back(std::move(combined));
  return static_cast<int32_t>(workbook.styles.size() - 1);
}

int32_t GetDateTimeStyle(ExcelWorkbook& workbook, const std::string& name,
                         ExcelStyle::StyleType kind) {
  const int32_t base = findStyle(workbook, name);
  if (base < 0) throw std::runtime_error("Style '" + name + "' not found in workbook.");
  // A style that already shows this kind is returned as it is, so no second suffix is added to its
  // name.
  if (workbook.styles[base].styleType == kind) return base;

  struct Variant {
    const char* suffix;
    int32_t numFmtId;
    const char* numFmt;
  };
  // A built-in format is given by its number with an empty code, a custom one by -1 and its code.
  // A kind outside the three cases keeps "_xx", -1 and no code.
  Variant variant{"_xx", -1, ""};
  switch (kind) {
    case ExcelStyle::Date: variant = {"_Date", 14, ""}; break;
    case ExcelStyle::Time: variant = {"_Time", 21, ""}; break;
    case ExcelStyle::DateTime: variant = {"_TimeStamp", -1, "d/m/yy\\ hh:mm:ss;@"}; break;
    default: break;
  }
  // The suffix is added to the full name of the given style, so "Bold_Thin" leads to
  // "Bold_Thin_Date". An existing variant is recognised by this name alone.
  const std::string derivedName = name + variant.suffix;
  const int32_t existing = findStyle(workbook, derivedName);
  if (existing >= 0) return existing;

  // Copying the base keeps its font, borders and other settings; only the name, the kind and the
  // number format are replaced.
  ExcelStyle derived = workbook.styles[base];
  derived.name = derivedName;
  derived.styleType = kind;
  derived.numFmtId = variant.numFmtId;
  derived.numFmt = variant.numFmt;
  workbook.styles.push_back(std::move(derived));
  return static_cast<int32_t>(workbook.styles.size() - 1);
}

// A plain scan for letters; the code is not parsed as a format. "yyyy-mm" gives true, "General"
// and "0.00" give false.
bool IsDateNumFmt(std::string_view code) {
  return std::any_of(code.begin(), code.end(), [](char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'd': case 'm': case 'y': case 'h': case 's': return true;
      default: return false;
    }
  });
}

void SetCellValue(int32_t sheetID, ExcelSheet& sheet, int32_t row, int32_t column,
                  const SheetValue& value, const std::string& styleName) {
  // The text is checked before the cell is touched, so a refused text leaves the old content and
  // format in place.
  if (value.type == TYPE_STRING) {
    CheckPartTextAt(value.text, PartText::Escaped,
                    [&] { return "the text for cell " + RowColumnToExcelAddress(row, column); });
  }
  // The reference stays good through the whole function because the steps below change the styles
  // and the shared strings, never the grid.
  ExcelCell& cell = existingCell(sheet, row, column);
  // Style 0 is set before the lookups that may throw, so a refused format name leaves the cell
  // with style 0 and its old value.
  cell.styleIndex = 0;
  ExcelWorkbook& workbook = workbookOfSheetID(sheetID);
  cell.styleIndex = chooseCellStyle(workbook, styleName);
  cell.noValue = false;
  // An empty text removes a formula the cell may have had; otherwise the new value would sit
  // beside the old formula.
  cell.setFormula(std::string_view());

  // The date variants derive from the chosen format, so that a combined format keeps
  // its borders on date cells too.
  auto storeDateTime = [&](int32_t kind, ExcelStyle::StyleType styleType) {
    cell.kind = kind;
    cell.dateTime = value.wide;
    // A copy, because GetDateTimeStyle may grow the styles list that the original name lives in.
    const std::string chosen = workbook.styles[cell.styleIndex].name;
    cell.styleIndex = GetDateTimeStyle(workbook, chosen, styleType);
  };
  switch (value.type) {
    case TYPE_INT:
      cell.kind = kCellNumber;
      cell.number = static_cast<double>(value.integer);
      break;
    case TYPE_LONG:
      cell.kind = kCellNumber;
      // A double holds whole numbers exactly up to 2^53. Beyond that the value is rounded:
      // 9007199254740993 is stored as 9007199254740992.
      cell.number = static_cast<double>(value.wide);
      break;
    case TYPE_DOUBLE:
      cell.kind = kCellNumber;
      cell.number = value.number;
      break;
    case TYPE_STRING:
      cell.kind = kCellString;
      if (value.text.empty()) {
        // No shared string is added and sharedStringIndex is not set here, so readers have to look
        // at noValue before they use the index.
        cell.noValue = true;
      } else {
        cell.sharedStringIndex =
            Excel_AddSharedString2(slotOfHandle(sheetID), value.text);
      }
      break;
    case TYPE_DATE: storeDateTime(kCellDate, ExcelStyle::Date); break;
    case TYPE_TIME: storeDateTime(kCellTime, ExcelStyle::Time); break;
    case TYPE_TIMESTAMP: storeDateTime(kCellDateTime, ExcelStyle::DateTime); break;
    default: throw std::runtime_error("Unsupported value type for cell");
  }
}

void SetCellFormula(int32_t sheetID, ExcelSheet& sheet, int32_t row, int32_t column,
                    const std::string& formula, const std::string& styleName) {
  CheckPartTextAt(formula, PartText::Plain,
                  [&] { return "the formula for cell " + RowColumnToExcelAddress(row, column); });
  ExcelCell& cell = existingCell(sheet, row, column);
  ExcelWorkbook& workbook = workbookOfSheetID(sheetID);
  cell.styleIndex = chooseCellStyle(workbook, styleName);

  // The stored formula never starts with "=": the file format writes it without one.
  const std::string_view text =
      !formula.empty() && formula.front() == '=' ? std::string_view(formula).substr(1)
                                                 : std::string_view(formula);
  // The names are listed in sheet order, so the sheet number in each extracted reference is a
  // position in workbook.sheets.
  std::vector<std::string> sheetNames;
  sheetNames.reserve(workbook.sheets.size());
  for (const ExcelSheet& each : workbook.sheets) sheetNames.push_back(each.name);
  Formulas record;
  // The record counts its own row and column from 0, while the references inside it count from 1.
  record.row = row - 1;
  record.column = column - 1;
  record.references = extractCellRefs(text, {}, sheetNames, positionOfHandle(sheetID));
  sheet.formulas.push_back(std::move(record));

  // The record is appended before the cell changes, so a failure while the references are
  // collected leaves the cell's value and formula alone, though its format is already set.
  cell.kind = kCellNumber;
  cell.setFormula(text);
  cell.noValue = false;
}

void SetCell(int32_t sheetID, int32_t row, int32_t column, const SheetValue& value,
             const std::string& styleName) {
  ExcelSheet& sheet = writableSheet(sheetID);
  EnsureGridSize(sheet, row, column);
  SetCellValue(sheetID, sheet, row, column, value, styleName);
}

void SetCellsInRow(int32_t sheetID, int32_t row, int32_t firstColumn,
                   std::span<const SheetValue> values, const std::string& styleName) {
  ExcelSheet& sheet = writableSheet(sheetID);
  if (values.empty()) return;
  // The -1 makes this the last column written: four values from column 3 end at column 6. The
  // empty list has returned before, since it would give the column before the first.
  const int64_t lastColumn = static_cast<int64_t>(firstColumn) + values.size() - 1;
  // Checking the two ends covers every column between them. The error names the last column: four
  // values from column 16383 report column 16386.
  if (!insideSheet(row, firstColumn) || !insideSheet(row, lastColumn))
    failOutsideSheet(row, lastColumn);
  // One call is enough for the whole row, because it makes every cell up to the last column.
  EnsureGridSize(sheet, row, static_cast<int32_t>(lastColumn));
  for (size_t i = 0; i < values.size(); ++i)
    SetCellValue(sheetID, sheet, row, firstColumn + static_cast<int32_t>(i), values[i], styleName);
}

void SetCellsInColumn(int32_t sheetID, int32_t firstRow, int32_t column,
                      std::span<const SheetValue> values, const std::string& styleName) {
  ExcelSheet& sheet = writableSheet(sheetID);
  if (values.empty()) return;
  const int64_t lastRow = static_cast<int64_t>(firstRow) + values.size() - 1;
  if (!insideSheet(firstRow, column) || !insideSheet(lastRow, column))
    failOutsideSheet(lastRow, column);
  // Growing to the last row first adds the missing rows in one step: 300 values on an empty sheet
  // cost one resize instead of six blocks of 50.
  EnsureGridSize(sheet, static_cast<int32_t>(lastRow), column);
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t row = firstRow + static_cast<int32_t>(i);
    // Rows above the last may be shorter than the column: every target cell is made.
    EnsureGridSize(sheet, row, column);
    SetCellValue(sheetID, sheet, row, column, values[i], styleName);
  }
}

void SetFormula(int32_t sheetID, int32_t row, int32_t column, const std::string& formula,
                const std::string& styleName) {
  ExcelSheet& sheet = writableSheet(sheetID);
  EnsureGridSize(sheet, row, column);
  SetCellFormula(sheetID, sheet, row, column, formula, styleName);
}

void SetColumnWidth(int32_t sheetID, int32_t column, double width) {
  ExcelSheet& sheet = sizedSheet(sheetID);
  if (column <= 0) throw std::runtime_error("Invalid column number. Must be greater than 0.");
  if (column > kMaxSheetColumns)
    throw std::out_of_range("Column outside the sheet: " + std::to_string(column));
  // Columns passed over get the width 10.0: setting column 4 on an empty list also creates entries
  // for columns 1 to 3. The grid and columnCount are not changed.
  if (sheet.columnWidths.size() < static_cast<size_t>(column))
    sheet.columnWidths.resize(static_cast<size_t>(column), 10.0);
  sheet.columnWidths[column - 1] = width;
}

void SetRowHeight(int32_t sheetID, int32_t row, double height) {
  ExcelSheet& sheet = sizedSheet(sheetID);
  if (row <= 0) throw std::runtime_error("Invalid Row number. Must be greater than 0.");
  if (row > kMaxSheetRows) throw std::out_of_range("Row outside the sheet: " + std::to_string(row));
  // The list is filled up with 0.0 for the rows passed over. Like the widths, heights are kept
  // apart from the grid, so rowCount stays as it is.
  if (sheet.rowHeights.size() < static_cast<size_t>(row))
    sheet.rowHeights.resize(static_cast<size_t>(row), 0.0);
  sheet.rowHeights[row - 1] = height;
}

}  // namespace zyl
