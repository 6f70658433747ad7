// Sheet queries, style cloning, grid lines and merging.
#include "workbook/sheet_queries.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "library/date_time.h"
#include "workbook/cell_references.h"
#include "workbook/cell_values.h"
#include "workbook/workbook_registry.h"

namespace zyl {
namespace {

// The cell at (row, column); an empty cell where the row spans the column without
// holding it; null outside the grid.
const ExcelCell* cellAt(const ExcelSheet& sheet, int32_t row, int32_t column) {
  // One shared cell serves all such answers, so the returned pointer stays valid after the call.
  // It is const because a change would show up in every sheet.
  static const ExcelCell kEmptyCell;
  // The tests for values below 1 come first, since a negative number cast to size_t would turn
  // into a huge index.
  if (row < 1 || column < 1 || static_cast<size_t>(row) > sheet.cells.size()) return nullptr;
  const auto& cells = sheet.cells[static_cast<size_t>(row) - 1];
  if (static_cast<size_t>(column) <= cells.size()) return &cells[static_cast<size_t>(column) - 1];
  // RowSpan takes the row counted from 0. With 3 cells held and a span of 5, column 3 gives the
  // held cell, column 4 the empty cell and column 6 null.
  if (static_cast<size_t>(column) <= RowSpan(sheet, static_cast<size_t>(row) - 1)) return &kEmptyCell;
  return nullptr;
}

// Both tests are needed: a cell covered by a merge has the kind of a text cell but is marked as
// having no value.
bool hasValue(const ExcelCell& cell) { return cell.kind != kCellEmpty && !cell.noValue; }

std::string sixDecimals(double number) {
  char buffer[400];  // the longest double printed with %.6f needs 317 characters
  const int length = std::snprintf(buffer, sizeof buffer, "%.6f", number);
  // snprintf returns a negative length on failure, which becomes an empty text here. 2.5 gives
  // "2.500000".
  return std::string(buffer, static_cast<size_t>(std::max(length, 0)));
}

std::string defaultDateTimeText(int64_t seconds, int32_t valueType) {
  // Type 6 is a date and 7 a time; any other type gets the full timestamp.
  const char* format = valueType == 6 ? "%Y-%m-%d" : valueType == 7 ? "%H:%M:%S"
                                                                    : "%Y-%m-%d %H:%M:%S";
  // Seconds that utc_text cannot format give an empty text, not an error.
  return zyl::utc_text(seconds, format).value_or(std::string());
}

// The text a text cell shows: its inline text, else its shared string.
std::string stringOf(int32_t slot, const ExcelCell& cell) {
  // Inline text wins over the index, so code that gives a cell a shared string must also clear its
  // inline text, as Excel_MergeCells does.
  if (!cell.text.empty()) return cell.text;
  return Excel_GetSharedString(slot, cell.sharedStringIndex);
}

// The workbook of an Excel_ID for the sub-operations that word it "Excel ID ...".
ExcelWorkbook& workbookForSheetLookup(int32_t excelID) {
  const int32_t slot = slotOfHandle(excelID);
  // The range is checked before the vector is indexed, and a closed workbook is told apart from an
  // unknown one by its own message.
  if (excelID < 0 || static_cast<size_t>(slot) >= workbookVector.size())
    throw std::runtime_error("Excel ID out of range");
  ExcelWorkbook& workbook = workbookVector[static_cast<size_t>(slot)];
  if (!workbook.inUse) throw std::runtime_error("Excel ID not opened anymore");
  return workbook;
}

// The caller supplies the error text, so each operation keeps its own wording. Negative handles
// are turned away before they are split into a slot.
ExcelWorkbook& liveOrThrow(int32_t excelID, const char* message) {
  ExcelWorkbook* workbook = excelID < 0 ? nullptr : liveWorkbook(slotOfHandle(excelID));
  if (workbook == nullptr) throw std::runtime_error(message);
  return *workbook;
}

// The comparison is exact, and the first entry wins when a name occurs twice. The pointer leads
// into the style list and does not survive growth of that list.
const ExcelStyle* firstStyleNamed(const ExcelWorkbook& workbook, const std::string& name) {
  for (const ExcelStyle& style : workbook.styles)
    if (style.name == name) return &style;
  return nullptr;
}

// The text a merged cell contributes: formula, number or text values only.
std::string mergeTextOf(int32_t slot, const ExcelCell& cell) {
  if (!hasValue(cell)) return {};
  // Booleans, dates and times fall to the default and add nothing to the merged text. A number
  // comes with six decimals, so 3 contributes "3.000000".
  switch (cell.kind) {
    case kCellFormula: return "=" + cell.formula();
    case kCellNumber: return sixDecimals(cell.number);
    case kCellString: return stringOf(slot, cell);
    default: return {};
  }
}

}  // namespace

std::string CellText(int32_t slot, const ExcelSheet& sheet, int32_t row, int32_t column,
                     const DateTimeText& dateTimeText) {
  const ExcelCell* cell = cellAt(sheet, row, column);
  // A position outside the grid and a cell without a value both give an empty text, so the caller
  // cannot tell them apart.
  if (cell == nullptr || cell->noValue) return {};
  switch (cell->kind) {
    case kCellString: return stringOf(slot, *cell);
    case kCellNumber:
    case kCellBoolean: return sixDecimals(cell->number);
    case kCellFormula: return "=" + cell->formula();
    case kCellDate:
    case kCellTime:
    case kCellDateTime: {
      // The sum relies on the three date kinds being numbered in this order; renumbering them
      // would break the mapping.
      const int32_t type = cell->kind + 2;  // 4, 5, 6 -> date 6, time 7, timestamp 8
      // The caller's formatter is used when one is set; otherwise the text is made in UTC.
      return dateTimeText ? dateTimeText(cell->dateTime, type)
                          : defaultDateTimeText(cell->dateTime, type);
    }
    default: return {};
  }
}

std::string Excel_GetCell(int32_t sheetID, int32_t row, int32_t column,
                          const DateTimeText& dateTimeText) {
  const ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  // The slot is passed along with the sheet because shared strings belong to the workbook, not to
  // the sheet.
  return CellText(slotOfHandle(sheetID), sheet, row, column, dateTimeText);
}

std::vector<std::string> Excel_GetRows(int32_t sheetID, int32_t column, int32_t firstRow,
                                       int32_t lastRow, const DateTimeText& dateTimeText) {
  const ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  std::vector<std::string> texts;
  // The counter has 64 bits so that a lastRow of 2147483647 still ends the loop. Each row asked
  // for gives one entry, empty outside the grid, and a first row after the last gives an empty
  // list.
  for (int64_t row = firstRow; row <= lastRow; ++row)
    texts.push_back(CellText(slotOfHandle(sheetID), sheet, static_cast<int32_t>(row), column,
                             dateTimeText));
  return texts;
}

std::vector<std::string> Excel_GetColumns(int32_t sheetID, int32_t row, int32_t firstColumn,
                                          int32_t lastColumn, const DateTimeText& dateTimeText) {
  const ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  std::vector<std::string> texts;
  // Counted in 64 bits for the same reason as the rows in Excel_GetRows; the list has one entry
  // per column asked for.
  for (int64_t column = firstColumn; column <= lastColumn; ++column)
    texts.push_back(CellText(slotOfHandle(sheetID), sheet, row, static_cast<int32_t>(column),
                             dateTimeText));
  return texts;
}

std::string Excel_GetCellFormula(int32_t sheetID, int32_t row, int32_t column) {
  const ExcelCell* cell = cellAt(GetSheetFromSheetID(sheetID), row, column);
  if (cell == nullptr || !hasValue(*cell)) return {};
  // The formula comes without the leading "=" that CellText adds.
  return cell->formula();
}

std::string Excel_GetCellStyle(int32_t sheetID, int32_t row, int32_t column) {
  const ExcelCell* cell = cellAt(GetSheetFromSheetID(sheetID), row, column);
  // Outside the grid the answer is empty, while a style index outside the list gives a fixed text
  // instead of an error. A column that is only spanned reports the style of a default cell.
  if (cell == nullptr) return {};
  const auto& styles = workbookVector[static_cast<size_t>(slotOfHandle(sheetID))].styles;
  if (cell->styleIndex < 0 || static_cast<size_t>(cell->styleIndex) >= styles.size())
    return "Invalid Style Index";
  return styles[static_cast<size_t>(cell->styleIndex)].name;
}

// These counts are the ones recorded in the sheet; the grid is not scanned for them.
int32_t Excel_GetRowCount(int32_t sheetID) { return GetSheetFromSheetID(sheetID).rowCount; }
int32_t Excel_GetColumnCount(int32_t sheetID) { return GetSheetFromSheetID(sheetID).columnCount; }
std::string Excel_GetSheetName(int32_t sheetID) { return GetSheetFromSheetID(sheetID).name; }

int32_t Excel_GetSheetIDByName(int32_t excelID, std::string_view name) {
  const ExcelWorkbook& workbook = workbookForSheetLookup(excelID);
  int32_t found = -1;
  for (size_t i = 0; i < workbook.sheets.size(); ++i)
    if (workbook.sheets[i].name == name) found = static_cast<int32_t>(i);
  if (found < 0) return -1;
  return makeSheetID(slotOfHandle(excelID), found);
}

int32_t Excel_GetSheetIDByNumber(int32_t excelID, int64_t number) {
  const ExcelWorkbook& workbook = workbookForSheetLookup(excelID);
  // Numbers start at 1 while positions in the handle start at 0, so number 1 becomes position 0.
  // Checking the range in 64 bits first makes the later narrowing harmless.
  if (number < 1 || static_cast<uint64_t>(number) > workbook.sheets.size()) return -1;
  return makeSheetID(slotOfHandle(excelID), static_cast<int32_t>(number - 1));
}

int32_t Excel_CountSheets(int32_t excelID) {
  return static_cast<int32_t>(workbookForSheetLookup(excelID).sheets.size());
}

int32_t Excel_CountTables(int32_t excelID) {
  return static_cast<int32_t>(liveOrThrow(excelID, "Invalid Excel_ID.").tableReferences.size());
}

std::vector<std::string> Excel_ListStyles(int32_t excelID) {
  const ExcelWorkbook& workbook = liveOrThrow(excelID, "Invalid Excel_ID.");
  std::vector<std::string> names;
  names.reserve(workbook.styles.size());
  // Names come in list order, with repeated names repeated.
  for (const ExcelStyle& style : workbook.styles) names.push_back(style.name);
  return names;
}

std::string Excel_SheetAddress(int32_t argumentCount, std::string_view sheetName, int32_t row,
                               int32_t column, int32_t lastRow, int32_t lastColumn) {
  // The count picks the form, and anything outside 2 to 5 counts as 2. For row 2, column 3 to row
  // 5, column 4 on sheet S: 2 gives C2, 3 gives 'S'!C2, 4 gives C2:D5 and 5 gives 'S'!C2:D5.
  if (argumentCount < 2 || argumentCount > 5) argumentCount = 2;
  std::string address;
  if (argumentCount == 3 || argumentCount == 5) {
    address += '\'';
    address += sheetName;
    address += "'!";
  }
  address += RowColumnToExcelAddress(row, column);
  if (argumentCount >= 4) {
    address += ':';
    address += RowColumnToExcelAddress(lastRow, lastColumn);
  }
  return address;
}

void Excel_AddStyle(int32_t excelID, const std::string& newName, const std::string& sourceName) {
  ExcelWorkbook& workbook = liveOrThrow(excelID, "Invalid Excel_ID or workbook is not active.");
  const ExcelStyle* source = nullptr;
  // An empty name and "Default" both mean the first style in the list, whatever that style is
  // called.
  if (sourceName.empty() || sourceName == "Default") {
    if (workbook.styles.empty()) throw std::runtime_error("No default style found.");
    source = &workbook.styles.front();
  } else {
    source = firstStyleNamed(workbook, sourceName);
    if (source == nullptr) throw std::runtime_error("Style not found: " + sourceName);
  }
  ExcelStyle copy = *source;  // copied before the list may grow
  copy.name = newName;
  // The use count and the part ids start again from zero, so the clone does not carry over values
  // that were worked out for its source.
  copy.useCount = 0;
  copy.borderId = 0;
  copy.fillId = 0;
  copy.fontId = 0;
  copy.exportNumFmtId = 0;
  // A name already in the list is accepted; firstStyleNamed then goes on finding the earlier
  // entry.
  workbook.styles.push_back(std::move(copy));
}

nlohmann::json Excel_GetStyleOptions(int32_t excelID, const std::string& name) {
  const ExcelWorkbook& workbook = liveOrThrow(excelID, "Invalid Excel workbook ID.");
  const ExcelStyle* style = firstStyleNamed(workbook, name);
  if (style == nullptr) throw std::runtime_error("Style not found: " + name);

  nlohmann::json options = nlohmann::json::object();  // members kept sorted by name
  // Empty values are left out, so a missing key tells the reader that the style does not set that
  // option.
  const auto putText = [&](const char* key, const std::string& value) {
    if (!value.empty()) options[key] = value;
  };
  putText("StyleName", style->name);
  putText("Font", style->font.name);
  if (style->font.size > 0) options["FontSize"] = style->font.size;
  putText("FontFamily", style->font.family);
  putText("FontScheme", style->font.scheme);
  if (style->font.bold && style->font.italic) options["Decoration"] = "Bold, Italic";
  else if (style->font.bold) options["Decoration"] = "Bold";
  else if (style->font.italic) options["Decoration"] = "Italic";
  if (!style->font.color.empty()) options["Color"] = style->font.color.rgb;
  putText("ColorTheme", style->font.color.theme);
  const std::string& horizontal = style->horizontalAlignment;
  const std::string& vertical = style->verticalAlignment;
  // Two set alignments are joined with the horizontal one first, such as "center, top"; a single
  // one stands alone, and none gives no key.
  if (!horizontal.empty() && !vertical.empty()) options["Alignment"] = horizontal + ", " + vertical;
  else putText("Alignment", horizontal.empty() ? vertical : horizontal);
  if (style->wrapText) options["TextWrap"] = true;

  // The members refer to the style's own strings and colours without copying them, so the table
  // must not outlive this call.
  struct Side {
    const char* name;
    const char* colorName;
    const std::string& style;
    const colorInfo& color;
  };
  const ExcelBorders& b = style->borders;
  const Side sides[] = {{"Top", "TopColor", b.top, b.topColor},
                        {"Bottom", "BottomColor", b.bottom, b.bottomColor},
                        {"Left", "LeftColor", b.left, b.leftColor},
                        {"Right", "RightColor", b.right, b.rightColor},
                        {"Diagonal", "DiagonalColor", b.diagonal, b.diagonalColor}};
  nlohmann::json borders = nlohmann::json::object();
  for (const Side& side : sides) {
    if (!side.style.empty()) borders[side.name] = side.style;
    if (!side.color.empty()) borders[side.colorName] = side.color.rgb;
  }
  // The key appears only when at least one side has a line style or a colour.
  if (!borders.empty()) options["Borders"] = std::move(borders);

  putText("FillPattern", style->fillPattern);
  if (!style->fillColor.empty()) options["FillColor"] = style->fillColor.rgb;
  putText("FillColorIndex", style->fillColor.indexed);
  putText("FillBgColor", style->fillBgColor.rgb);
  putText("FillBgColorIndex", style->fillBgColor.indexed);
  putText("NumFormat", style->numFmt);
  // Here -1 means that no id is set, so an id of 0 is still reported.
  if (style->numFmtId != -1) options["NumFormatCode"] = style->numFmtId;
  return options;
}

void Excel_SetGridLines(int32_t sheetID, int64_t show) {
  const int32_t slot = slotOfHandle(sheetID);
  // The handle is checked here step by step, first the workbook and then the sheet, so that both
  // failures carry this operation's own message.
  if (sheetID < 0 || static_cast<size_t>(slot) >= workbookVector.size())
    throw std::runtime_error("Excel_SetGridLines: Invalid Sheet ID");
  ExcelWorkbook& workbook = workbookVector[static_cast<size_t>(slot)];
  const size_t position = static_cast<size_t>(positionOfHandle(sheetID));
  if (position >= workbook.sheets.size())
    throw std::runtime_error("Excel_SetGridLines: Invalid Sheet ID");
  ExcelSheet& sheet = workbook.sheets[position];
  verifySheetNotProtected(sheet);
  // The stored flag has the opposite sense of the argument: any value but 0 shows the lines and
  // stores 0.
  sheet.hideGridLines = show == 0 ? 1 : 0;
}

void Excel_MergeCells(int32_t sheetID, int32_t row, int32_t column, int32_t rows,
                      int32_t columns) {
  ExcelSheet& sheet = GetSheetFromSheetID(sheetID);
  verifySheetNotProtected(sheet);
  // A single cell needs no merge. The protection check comes before this, so a protected sheet
  // raises its error even for such a call.
  if (rows <= 1 && columns <= 1) return;
  const int32_t slot = slotOfHandle(sheetID);
  // The sum is done in 64 bits so that large arguments cannot overflow before the limit check. A
  // count below 1 is taken as 1: row 2 with 3 rows ends at row 4, with 0 rows at row 2.
  const int64_t lastRow = int64_t{row} + std::max(rows, 1) - 1;
  const int64_t lastColumn = int64_t{column} + std::max(columns, 1) - 1;
  if (row < 1 || column < 1 || lastRow > kMaxSheetRows || lastColumn > kMaxSheetColumns) {
    // The message names the first corner when that one is outside, otherwise the last.
    const bool firstOutside = row < 1 || column < 1;
    throw std::out_of_range("Cell outside the sheet: row " +
                            std::to_string(firstOutside ? row : lastRow) + ", column " +
                            std::to_string(firstOutside ? column : lastColumn));
  }
  const auto R = static_cast<int32_t>(lastRow);
  const auto C = static_cast<int32_t>(lastColumn);

  // Merges must not overlap: a covered cell or the top-left cell of another merge inside
  // the range would make the file's merge list contradict itself.
  for (int32_t r = row; r <= R; ++r)
    for (int32_t c = column; c <= C; ++c) {
      // Cells outside the grid come back as null and count as free, so a merge may reach past the
      // data held so far.
      const ExcelCell* cell = cellAt(sheet, r, c);
      // Covered cells are known by `merged` and top-left cells by their spans, so both have to be
      // tested.
      if (cell != nullptr && (cell->merged || cell->rowSpan() > 0 || cell->colSpan() > 0))
        throw std::runtime_error("Merge range overlaps an existing merge: " +
                                 RowColumnToExcelAddress(row, column) + ":" +
                                 RowColumnToExcelAddress(R, C));
    }

  // The merged text is read first, so that a failure changes no cell: the texts of the
  // cells that have one, joined by a blank within a row and a carriage return where
  // the next text is in a later row. Empty cells add nothing.
  const ExcelCell* anchorBefore = cellAt(sheet, row, column);
  std::string text = anchorBefore != nullptr ? mergeTextOf(slot, *anchorBefore) : std::string();
  // Zero means that no text has been found yet, which keeps a separator from being put before the
  // first one.
  int32_t textRow = text.empty() ? 0 : row;
  bool othersHaveText = false;
  for (int32_t r = row; r <= R; ++r)
    for (int32_t c = column; c <= C; ++c) {
      if (r == row && c == column) continue;
      const ExcelCell* cell = cellAt(sheet, r, c);
      const std::string part = cell != nullptr ? mergeTextOf(slot, *cell) : std::string();
      if (part.empty()) continue;
      // With "a" in A1, "b" in B1 and "c" in A2 the result is "a b", a carriage return, then "c".
      // Skipped rows still add just one carriage return.
      if (textRow != 0) text += r > textRow ? '\r' : ' ';
      text += part;
      textRow = r;
      othersHaveText = true;
    }
  // Looked up before any cell is changed, because the joined text goes into this workbook's shared
  // strings further down and a failure there would leave a half-made merge.
  ExcelWorkbook* workbook = liveWorkbook(slot);
  if (workbook == nullptr) throw std::runtime_error("Invalid workbook index.");

  // The code below indexes the rows directly, so every row of the range must really hold its cells
  // up to column C.
  for (int32_t r = R; r >= row; --r) EnsureGridSize(sheet, r, C);
  // This reference is taken only after the grid has grown, since growth may move the cells in
  // memory.
  ExcelCell& anchor = sheet.cells[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1];
  // A direction of one cell is stored as 0, not 1: 3 rows by 1 column gives spans of 3 and 0. The
  // overlap test above counts on at least one span being above 0.
  anchor.setMergeSpans(rows >= 2 ? rows : 0, columns >= 2 ? columns : 0);
  const int32_t styleIndex = anchor.styleIndex;
  for (int32_t r = row; r <= R; ++r)
    for (int32_t c = column; c <= C; ++c) {
      if (r == row && c == column) continue;
      ExcelCell& cell = sheet.cells[static_cast<size_t>(r) - 1][static_cast<size_t>(c) - 1];
      // The covered cell points back to the top-left cell and takes its style. Its old content is
      // hidden by `noValue` rather than erased, so CellText returns an empty text for it.
      cell.merged = true;
      cell.setMergeAnchor(row, column);
      cell.styleIndex = styleIndex;
      cell.noValue = true;
      cell.kind = kCellString;
    }
  // With no other text to join, the top-left cell keeps its value as it was; an empty
  // one becomes an empty text, so that it is written and carries the merge.
  if (!othersHaveText) {
    if (anchor.kind == kCellEmpty) {
      anchor.kind = kCellString;
      anchor.noValue = true;
    }
    return;
  }
  // The top-left cell becomes plain text even if it held a number or formula: 2 beside "kg" turns
  // into "2.000000 kg".
  anchor.kind = kCellString;
  // Cleared because stringOf would otherwise go on returning the old inline text instead of the
  // joined one.
  anchor.text.clear();
  anchor.sharedStringIndex = workbook->sharedStrings.add(text);
  anchor.merged = false;
  // The top-left cell may have been empty before, so it has to be marked as holding a value or its
  // new text would not be read.
  anchor.noValue = false;
}

}  // namespace zyl
