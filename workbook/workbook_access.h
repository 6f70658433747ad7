// Direct access to the workbooks of the registry by slot and zero-based sheet, row and
// column indexes, for code written against the model (the language goes through the
// handles of the spreadsheet operations instead).
//
// Every function first checks the slot ("Invalid workbook index." unless it is live)
// and, where it takes one, the sheet index ("Invalid sheet index." when negative or not
// below the number of sheets). Failures are std::runtime_error; nothing changes when
// one is raised. The shared-string reader is Excel_GetSharedString of
// workbook/cell_values.h.
//
// They live in namespace zyl::direct: the language's own operations of the same names
// (workbook/sheet_queries.h) take handles instead of slots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/workbook_model.h"

namespace zyl::direct {

// Removes the sheet; later sheets move down by one. Returns true.
bool Excel_DeleteSheet(int32_t slot, int32_t sheet);

// Grows the grid to at least row + 1 rows and that row to at least column + 1 cells and
// copies `cell` into the cell. Row and column counts and style use counts are not
// changed. Returns true. Positions beyond the sheet's limits throw std::out_of_range
// "Cell outside the sheet: row R, column C" (one-based, as the cell setters word it).
bool Excel_SetCellValue(int32_t slot, int32_t sheet, int32_t row, int32_t column,
                        const ExcelCell& cell);

// A copy of the cell; an empty cell outside the grid (negative indexes included).
ExcelCell Excel_GetCellValue(int32_t slot, int32_t sheet, int32_t row, int32_t column);

// Appends a copy of style `cloneFrom` named `newName` and returns its index ("Style to
// clone not found."). Names are not checked for uniqueness.
int32_t Excel_AddStyle(int32_t slot, const std::string& newName, const std::string& cloneFrom);

// Sets one property of a style: "fontName", "fontSize" (decimal integer; the integer
// conversion's error otherwise), "Color" (font colour RGB), "fillColor" (fill
// foreground RGB), "bold" and "italic" (true exactly for "true"). Throws "Style not
// found." and "Invalid option name.".
void Excel_SetStyleProperties(int32_t slot, const std::string& styleName,
                              const std::string& option, const std::string& value);

// Sets the cell's style index (unchecked, use counts untouched) and returns true when
// the cell exists; false outside the grid.
bool Excel_ApplyStyleToCell(int32_t slot, int32_t sheet, int32_t row, int32_t column,
                            int32_t styleIndex);

// The index of an equal shared string (byte for byte), or the text appended.
int32_t Excel_AddSharedString(int32_t slot, std::string_view text);

}  // namespace zyl::direct
