// Reading sheets, cells and styles back, cloning a style, the grid-line switch and
// merging a cell range: the model side of the spreadsheet queries of the language.
//
// Handles: an Excel_ID is slot << 16, a SheetID slot << 16 | sheet position. Sheet
// handles go through GetSheetFromSheetID (workbook/workbook_registry.h) and its error
// texts unless a function says otherwise. Rows and columns count from 1. Failures are
// std::runtime_error with the texts given at each function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "workbook/workbook_model.h"

namespace zyl {

// Prints a date, time or timestamp cell: seconds since 1970 and the language's value
// type (6 date, 7 time, 8 timestamp). The caller supplies the language's own printing
// (it depends on the runtime's date format).
using DateTimeText = std::function<std::string(int64_t seconds, int32_t valueType)>;

// The text of a cell as the queries show it: empty outside the grid (row or column below
// 1, beyond the grid's rows or the row's cells) and for a cell without a value; a text
// cell's inline text or its shared string ("Invalid shared string index." passes
// through); a number with six decimals ("2.000000"); "=" + formula; a date, time or
// timestamp printed by `dateTimeText` (when it is empty: "%Y-%m-%d", "%H:%M:%S" and
// "%Y-%m-%d %H:%M:%S"); empty for any other kind. `slot` is the workbook's slot (its
// shared strings).
std::string CellText(int32_t slot, const ExcelSheet& sheet, int32_t row, int32_t column,
                     const DateTimeText& dateTimeText);

// excel_getcell: the text of cell (row, column) of the sheet `sheetID` names.
std::string Excel_GetCell(int32_t sheetID, int32_t row, int32_t column,
                          const DateTimeText& dateTimeText);
// excel_getrows: the texts of the column's cells from firstRow to lastRow (empty list
// when firstRow > lastRow).
std::vector<std::string> Excel_GetRows(int32_t sheetID, int32_t column, int32_t firstRow,
                                       int32_t lastRow, const DateTimeText& dateTimeText);
// excel_getcolumns: the texts of the row's cells from firstColumn to lastColumn.
std::vector<std::string> Excel_GetColumns(int32_t sheetID, int32_t row, int32_t firstColumn,
                                          int32_t lastColumn, const DateTimeText& dateTimeText);
// excel_getcellformula: the cell's formula without "=", empty outside the grid or for a
// cell without a value.
std::string Excel_GetCellFormula(int32_t sheetID, int32_t row, int32_t column);
// excel_getcellstyle: the name of the cell's style; empty outside the grid; the text
// "Invalid Style Index" (a result, not an error) for a style index outside the styles.
std::string Excel_GetCellStyle(int32_t sheetID, int32_t row, int32_t column);

// excel_getrowcount / excel_getcolcount: the sheet's rowCount / columnCount.
int32_t Excel_GetRowCount(int32_t sheetID);
int32_t Excel_GetColumnCount(int32_t sheetID);
// excel_getsheetname: the sheet's name.
std::string Excel_GetSheetName(int32_t sheetID);

// excel_getsheetid with a text: the SheetID of the LAST sheet with exactly that name, -1
// when none. With a number n (from 1): the SheetID of sheet n, -1 outside 1..sheet count.
// Both throw "Excel ID out of range" (negative Excel_ID, slot outside the registry) and
// "Excel ID not opened anymore" (released slot).
int32_t Excel_GetSheetIDByName(int32_t excelID, std::string_view name);
int32_t Excel_GetSheetIDByNumber(int32_t excelID, int64_t number);
// excel_countsheets: the number of sheets; errors as Excel_GetSheetIDByName.
int32_t Excel_CountSheets(int32_t excelID);
// excel_counttables: the number of tables of the workbook. Throws "Invalid Excel_ID.".
int32_t Excel_CountTables(int32_t excelID);
// excel_liststyles: the style names in style order. Throws "Invalid Excel_ID.".
std::vector<std::string> Excel_ListStyles(int32_t excelID);

// excel_sheetaddress: `argumentCount` (the script's argument count) selects the form:
// 2 row, column; 3 sheet name, row, column; 4 row, column, last row, last column; 5 sheet
// name and the four numbers; any other count is taken as 2. A sheet name gives the
// prefix "'" + name + "'!" (not escaped); a range is joined with ":". Unused arguments
// are ignored.
std::string Excel_SheetAddress(int32_t argumentCount, std::string_view sheetName, int32_t row,
                               int32_t column, int32_t lastRow = 0, int32_t lastColumn = 0);

// excel_addstyle with a source style name (two script arguments: "Default"): appends a
// copy of the source named `newName`, its use count and part ids reset to 0. The source
// is style 0 for "" and "Default" ("No default style found." when there is none), else
// the first style of that name ("Style not found: " + name). A style of the same name is
// not replaced (lookups find the earlier one). Throws "Invalid Excel_ID or workbook is
// not active." first. (With options JSON the caller uses SetExcelStyleOptions instead.)
void Excel_AddStyle(int32_t excelID, const std::string& newName,
                    const std::string& sourceName = "Default");

// excel_getstyleoptions: the options of the first style named `name` as a JSON object,
// members sorted by name, each present only when set ("StyleName", "Font",
// "FontSize", "FontFamily", "FontScheme", "Decoration", "Color", "ColorTheme",
// "Alignment", "TextWrap", "Borders", "FillPattern", "FillColor", "FillColorIndex",
// "FillBgColor", "FillBgColorIndex", "NumFormat", "NumFormatCode"). Throws "Invalid Excel
// workbook ID." and "Style not found: " + name.
nlohmann::json Excel_GetStyleOptions(int32_t excelID, const std::string& name);

// excel_setgridlines: hides the sheet's grid lines when `show` is 0, shows them
// otherwise. Throws "Excel_SetGridLines: Invalid Sheet ID" for a negative SheetID or a
// slot or sheet position outside the registry (a released slot whose sheet still exists
// is accepted), then the protection error.
void Excel_SetGridLines(int32_t sheetID, int64_t show);

// excel_mergecells: merges `rows` x `columns` cells from (row, column); nothing happens
// unless rows > 1 or columns > 1. The top-left cell gets the spans and, as a shared
// string, the texts of the cells with text, number or formula values joined with blanks
// within a row and carriage returns between rows; the other cells become merged-away
// cells without values and take its format. Refuses, before anything changes, a
// protected sheet, a first row or column below 1 or a range beyond the sheet
// (std::out_of_range "Cell outside the sheet: row R, column C") and a range that
// overlaps an existing merge ("Merge range overlaps an existing merge: " + range).
void Excel_MergeCells(int32_t sheetID, int32_t row, int32_t column, int32_t rows,
                      int32_t columns);

}  // namespace zyl
