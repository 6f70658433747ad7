// Cell addresses and the references inside formulas.
//
// Addresses are written in A1 notation: column letters in bijective base 26 (A is 1,
// Z is 26, AA is 27, XFD is 16384) followed by the row number, both counted from 1.
// A "$" before the letters marks the column absolute, one before the digits the row
// ($B$5, B$5, $B5). A range is two addresses joined by ":".
//
// Formulas are kept as text. extractCellRefs lists the cells a formula refers to, and
// rewriteCellRefs moves those references in one pass when rows or columns are inserted,
// deleted or shifted, so that every reference moves exactly once. The scanner behind
// both reads a formula the way a spreadsheet does: texts in double quotes, function
// names (LOG10( ), names that merely contain letters and digits (DEC2HEX, 1.5E10) and
// tokens beyond the sheet limits (column > XFD, row 0 or > 1048576) are not addresses;
// a sheet prefix is either quoted ('My data'!A1, '' inside for a quote) or plain
// (Data!A1).
//
// Nothing here keeps state between calls. Errors are exceptions: std::invalid_argument
// for a malformed address, std::out_of_range for numbers that do not fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyl {

// One reference found in a formula.
struct CellReference {
  int sheet = 0;               // position of the sheet in the workbook's sheet list
  int row = 0;                 // from 1
  int column = 0;              // from 1
  bool inSharedRange = false;  // taken from the cell's shared-formula range text, not its formula

  friend bool operator==(const CellReference&, const CellReference&) = default;
};

// The largest column (XFD) and row of a worksheet.
inline constexpr int kMaxColumn = 16384;
inline constexpr int kMaxRow = 1048576;

// Parses a plain address ("AA10" -> {10, 27}); returns {row, column}, both from 1.
// Only upper-case letters followed by digits are accepted (no "$", no sheet, no blanks);
// anything else throws std::invalid_argument "Invalid cell reference: " + text. A row
// or column too large for an int throws std::out_of_range.
std::pair<int, int> parseCellRef(std::string_view address);

// The parts before and after the first ":"; a text without ":" gives the text twice.
std::pair<std::string, std::string> SplitRange(std::string_view range);

// Last column - first column + 1 of a range ("B2:D9" -> 3, "C3" -> 1); the two ends are
// parsed with parseCellRef.
int GetColumnCountFromRef(std::string_view range);

// The column's letters for a column from 1 ("" for 0 or less).
std::string ColumnLetters(int column);

// The address of (row, column): a negative row or column prints that part absolute
// ((-5, -2) -> "$B$5"); column 0 gives the row part alone ((7, 0) -> "7"); row 0 prints
// as "0".
std::string RowColumnToExcelAddress(int row, int column);

// The references of a formula in the order found: a range gives its start and then its
// end. An address belongs to the sheet its prefix names (the first sheet of that exact
// name in `sheetNames`), otherwise, and when no sheet has that name, to `sheet`, the
// formula's own sheet. When `sharedRange` is not empty, the first address or range in
// it follows, on the own sheet, with inSharedRange set.
std::vector<CellReference> extractCellRefs(std::string_view formula, std::string_view sharedRange,
                                           std::span<const std::string> sheetNames, int sheet);

// Rewrites the addresses of `text` in one pass: the i-th reference found (the order of
// extractCellRefs; sheets play no part) that names before[i]'s row and column is
// replaced by after[i]'s, keeping its "$" marks and sheet prefix. References past the
// end of the two lists, and any whose row or column differs from before[i] (a record
// out of step with its text), are left alone. Used for formula texts, shared-formula
// range texts (pass only the references taken from that text) and range texts.
void rewriteCellRefs(std::string& text, std::span<const CellReference> before,
                     std::span<const CellReference> after);

// Replaces every occurrence of `oldText` by `newText`, searching on after each inserted
// text, so that an inserted text is never searched again. An empty `oldText` changes
// nothing.
void substituteFormula(std::string& text, std::string_view oldText, std::string_view newText);

// Makes every address of the cell (oldRow, oldColumn) in `formula` name (newRow,
// newColumn) instead, keeping its "$" marks (B5, B$5, $B$5, $B5), whatever sheet its
// prefix names. Only whole addresses are changed: A1 is not found inside BA1 or A10.
void updateFormulaReference(std::string& formula, int oldRow, int oldColumn, int newRow, int newColumn);

// Seconds since 1970-01-01 00:00 UTC -> serial date (days since 1899-12-30), the
// double nearest the exact quotient.
double ZYLToExcelDate(std::int64_t seconds);

// The serial of the time of day of `seconds` (its seconds past midnight / 86400), in
// [0, 1).
double TimeOfDaySerial(std::int64_t seconds);

// A serial rounded to the nearest whole microsecond; unchanged when not finite or too
// large to hold a fraction of a microsecond.
double RoundSerialToMicrosecond(double serial);

// Serial date -> seconds since 1970, rounded to the nearest second, halves away from
// zero. A value that is not finite or whose seconds do not fit 64 bits throws
// std::out_of_range "Serial date out of range".
std::int64_t ExcelToZYLDate(double serial);

}  // namespace zyl
