// Inserting, deleting and shifting rows and columns of a sheet.
//
// Every edit moves the cells of one sheet and keeps the workbook consistent with the
// move: the references inside the formulas of every sheet (each reference in a text moves
// exactly once), the formula records of the edited sheet, the target ranges of the
// edited sheet's conditional formats and, for column edits, its column widths (a new
// column is 10.0 wide). A formula that refers to a deleted or overwritten cell loses its
// text: the text becomes empty, the cell gets the no-value flag and its record is
// dropped. Merged cells travel with their top-left cell; row heights, drawings, tables,
// defined names and other sheets' conditional formats are left alone.
//
// Rows and columns count from 1. A Sheet_ID is slot << 16 | sheet position. Every edit
// first resolves the Sheet_ID (std::out_of_range "Invalid workbook index" / "Invalid sheet
// index"), refuses a protected sheet and checks its numbers (std::runtime_error with the
// texts given at each function); nothing changes when a check fails.
#pragma once

#include <cstdint>

#include "workbook/workbook_model.h"

namespace zyl {

// Inserts `count` empty rows after `row`, or before it when `before`. A row beyond the
// used rows only grows the grid to row + count rows. New rows copy the kind and format of
// the named row's cells, without values. Throws "Row number out of range: row=R,
// numberofrows=N" unless count > 0 and 0 < row <= row count + 500 (and the sheet stays
// within its 1048576 rows).
void InsertRows(int32_t sheetID, int32_t row, int32_t count = 1, bool before = false);

// Inserts `count` empty columns after `column`, or before it when `before`; as
// InsertRows for columns. Throws "Column number out of range: column=C, numberofcols=N"
// unless count > 0 and 0 < column <= column count + 1000 (and the sheet stays within its
// 16384 columns).
void InsertColumns(int32_t sheetID, int32_t column, int32_t count = 1, bool before = false);

// Deletes the rows fromRow..toRow (toRow -1: the last row). Throws "Row range out of
// bounds: fromRow=F, toRow=T, numberOfRows=N" unless 0 < fromRow <= toRow <= row count.
void DeleteRows(int32_t sheetID, int32_t fromRow, int32_t toRow);

// Deletes the columns fromColumn..toColumn (toColumn -1: the last column). Throws
// "Column range out of bounds: fromCol=F, toCol=T, numberOfColumns=N" unless
// 0 < fromColumn <= toColumn <= column count.
void DeleteColumns(int32_t sheetID, int32_t fromColumn, int32_t toColumn);

// In the rows fromRow..toRow, moves the cells from `column` onwards `count` columns to
// the right, or to the left when `left` (the `count` cells before the column are
// overwritten). Checks, in order: "Row range out of bounds: ..." unless
// 0 < fromRow <= toRow <= row count; "Column out of bounds: column=C, numberOfColumns=N"
// unless 1 <= column <= column count; "Column number out of range: column=C,
// numberofcols=N" for a negative count or a right shift past column 16384; for a left
// shift "numberOfColumns cant be greather than Column: column=C, numberOfColumns=N"
// unless count < column. A count of 0 changes nothing.
void Excel_ShiftLeftRight(int32_t sheetID, int32_t column, int32_t count, int32_t fromRow,
                          int32_t toRow, bool left);

// The two directions of Excel_ShiftLeftRight, without its checks (the caller has made
// them): `sheet` is the sheet position in `workbook`.
void ShiftColumnsRight(ExcelWorkbook& workbook, int32_t sheet, int32_t column, int32_t count,
                       int32_t fromRow, int32_t toRow);
void ShiftColumnsLeft(ExcelWorkbook& workbook, int32_t sheet, int32_t column, int32_t count,
                      int32_t fromRow, int32_t toRow);

// The column (from 1) of the last cell of row `rowIndex` (from 0) that has a value (kind
// not empty and no-value flag clear); 0 when none or when the row is outside the grid.
int32_t LastUsedCellInRow(const ExcelSheet& sheet, int32_t rowIndex);

// Moves or removes the conditional formats of sheet `sheet` for an insertion (delete
// false) or deletion of `count` rows (rows true) or columns at `start`. A rule with a
// corner reference in a deleted block is removed; a corner at or after `start` (when
// `before`) or after it (otherwise) moves by `count`.
void ProcessConditionalFormulaRanges(ExcelWorkbook& workbook, int32_t sheet, bool rows,
                                     bool before, bool deleteBlock, int32_t start, int32_t count);

// The same for a shift of the rows fromRow..toRow: corners at or after `column` move by
// `count` (right or left); for a left shift a corner in the overwritten columns
// column - count .. column - 1 removes the rule. Corners in other rows are not moved.
void ProcessConditionalFormulaRangesForColumnShift(ExcelWorkbook& workbook, int32_t sheet,
                                                   int32_t column, int32_t count,
                                                   int32_t fromRow, int32_t toRow, bool right);

}  // namespace zyl
