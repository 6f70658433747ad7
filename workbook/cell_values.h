// Putting values into cells: growing a sheet's grid, the shared-string table, the
// format a cell gets (named, combined "primary, secondary", or the date and time
// variants a date value needs), column widths and row heights.
//
// Rows and columns count from 1. A grid holds at most kMaxSheetRows rows and
// kMaxSheetColumns columns (the limits of the file format); a position outside them is
// refused before anything changes. Failures are std::runtime_error with the texts given
// at each function (std::out_of_range for a position outside the sheet).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "workbook/sheet_value.h"
#include "workbook/workbook_model.h"

namespace zyl {

inline constexpr int32_t kMaxSheetRows = 1048576;
inline constexpr int32_t kMaxSheetColumns = 16384;

// Makes the grid hold at least `row` rows: it grows by max(50, missing rows), every new
// row holding no cells and spanning `columnCount` columns.
void EnsureRows(ExcelSheet& sheet, int32_t row);
// Makes cell (row, column) exist and raises rowCount and columnCount to it; the row holds
// cells up to `column`, and a row spanning fewer columns spans columnCount. Throws std::out_of_range "Cell outside the
// sheet: row R, column C" for a position below 1 or beyond the limits.
void EnsureGridSize(ExcelSheet& sheet, int32_t row, int32_t column);

// Position of the text in the workbook's shared strings, added when new (byte-equal
// search). Throws "Invalid workbook index." for a slot that is not live.
int32_t Excel_AddSharedString2(int32_t slot, std::string_view text);
// Copy of shared string `index`. Throws "Invalid workbook index." and "Invalid shared
// string index.".
std::string Excel_GetSharedString(int32_t slot, int32_t index);

// The position of the format a cell named `name` gets, its use count raised. A name
// without a comma names one style ("Style not found: " + name); "primary, secondary"
// (blanks removed) gives the style "primary_secondary", made on first use from the
// primary with the secondary's border sides where the primary has none ("Primary style
// not found: ", "Secondary style not found: ").
int32_t GetOrCreateCombinedStyleIndex(ExcelWorkbook& workbook, const std::string& name);

// The position of the variant of style `name` that shows `kind`: the style itself when
// it already does, else "<name>_Date" (built-in format 14), "_Time" (21), "_TimeStamp"
// (custom "d/m/yy\ hh:mm:ss;@") or "_xx", made on first use. Throws "Style '" + name +
// "' not found in workbook.".
int32_t GetDateTimeStyle(ExcelWorkbook& workbook, const std::string& name,
                         ExcelStyle::StyleType kind);

// True when the format code holds any of the letters d, m, y, h, s in either case.
bool IsDateNumFmt(std::string_view code);

// Stores `value` with format `styleName` ("Default" is style 0) in the cell (row, column)
// of `sheet`, the sheet `sheetID` names; the cell must exist (EnsureGridSize). This is
// where a script value becomes a cell: an int, long or double a number, a text a shared
// string (an empty text leaves the cell without a value), a date, time or timestamp its
// seconds with the matching date format, and any other type is refused. Throws
// "Invalid SheetID or workbook is not active.", "No default style found.", the style
// errors above and "Unsupported value type for cell".
void SetCellValue(int32_t sheetID, ExcelSheet& sheet, int32_t row, int32_t column,
                  const SheetValue& value, const std::string& styleName);

// Stores `formula` (one leading "=" dropped) with format `styleName` in the cell (row,
// column) of `sheet`, the sheet `sheetID` names: the cell becomes a number cell with that
// formula, its number kept as the cached result, and a `Formulas` record with the
// formula's references is appended to the sheet. Same errors as SetCellValue.
void SetCellFormula(int32_t sheetID, ExcelSheet& sheet, int32_t row, int32_t column,
                    const std::string& formula, const std::string& styleName);

// The cell-setting operations of the language: each resolves the sheet, refuses a
// protected one, makes every target cell exist and stores the values. Values of a row
// go to (row, firstColumn + i), values of a column to (firstRow + i, column); they stop
// at the first value that fails, keeping the ones stored before it. An empty list
// stores nothing.
void SetCell(int32_t sheetID, int32_t row, int32_t column, const SheetValue& value,
             const std::string& styleName = "Default");
void SetCellsInRow(int32_t sheetID, int32_t row, int32_t firstColumn,
                   std::span<const SheetValue> values, const std::string& styleName = "Default");
void SetCellsInColumn(int32_t sheetID, int32_t firstRow, int32_t column,
                      std::span<const SheetValue> values,
                      const std::string& styleName = "Default");

void SetFormula(int32_t sheetID, int32_t row, int32_t column, const std::string& formula,
                const std::string& styleName = "Default");

// Width of a column and height of a row of the sheet `sheetID` names; the lists grow
// with 10.0 (widths) and 0.0 (heights). Throws "Invalid SheetID or workbook is not
// active.", "Invalid sheet index in SheetID.", the protection error, "Invalid column
// number. Must be greater than 0." and "Invalid Row number. Must be greater than 0.".
void SetColumnWidth(int32_t sheetID, int32_t column, double width);
void SetRowHeight(int32_t sheetID, int32_t row, double height);

}  // namespace zyl
