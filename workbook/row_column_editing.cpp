// Row and column editing: the grid moves, then formula references, formula records and
// conditional-format ranges follow it.
#include "workbook/row_column_editing.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/cell_references.h"
#include "workbook/cell_values.h"
#include "workbook/workbook_registry.h"

namespace zyl {
namespace {

// Inserts, deletes and shifts rows and columns while keeping cells, row spans, column widths,
// formula records and conditional-format ranges in step. An edit named by a sheet id is resolved
// and checked first, so a refused call changes nothing. Edits inside the used area then adjust
// ranges and references, and only after that move the cells and the records' own positions,
// because a formula's cell is looked up by its old position. Row and column arguments and
// references count from 1, grid indexes and record positions from 0. EditTarget refers into the
// workbook registry and owns nothing.
struct EditTarget {
  ExcelWorkbook& workbook;
  int32_t sheetIndex;
  ExcelSheet& sheet;
};

// Resolves a Sheet_ID and refuses a protected sheet.
EditTarget resolveForEdit(int32_t sheetID) {
  const int32_t slot = slotOfHandle(sheetID);
  if (sheetID < 0 || static_cast<size_t>(slot) >= workbookVector.size())
    throw std::out_of_range("Invalid workbook index");
  ExcelWorkbook& workbook = workbookVector[static_cast<size_t>(slot)];
  const int32_t position = positionOfHandle(sheetID);
  if (static_cast<size_t>(position) >= workbook.sheets.size())
    throw std::out_of_range("Invalid sheet index");
  ExcelSheet& sheet = workbook.sheets[static_cast<size_t>(position)];
  verifySheetNotProtected(sheet);
  return {workbook, position, sheet};
}

// Names stand in sheet order, so a name's position in the list is the index of its sheet.
std::vector<std::string> sheetNamesOf(const ExcelWorkbook& workbook) {
  std::vector<std::string> names;
  names.reserve(workbook.sheets.size());
  for (const ExcelSheet& sheet : workbook.sheets) names.push_back(sheet.name);
  return names;
}

// Takes indexes from 0 and answers null for a position the grid does not hold, since rows can be
// shorter than the sheet is wide. The pointer is good only until the row or the grid changes size.
ExcelCell* cellOf(ExcelSheet& sheet, int32_t rowIndex, int32_t columnIndex) {
  if (rowIndex < 0 || columnIndex < 0 || static_cast<size_t>(rowIndex) >= sheet.cells.size())
    return nullptr;
  auto& row = sheet.cells[static_cast<size_t>(rowIndex)];
  if (static_cast<size_t>(columnIndex) >= row.size()) return nullptr;
  return &row[static_cast<size_t>(columnIndex)];
}

// Both tests are needed: a blank made by blankLike keeps the kind of its model, and only noValue
// tells that it is unused.
bool hasValue(const ExcelCell& cell) { return cell.kind != kCellEmpty && !cell.noValue; }

// A cell without a value with the kind and format of `model`.
ExcelCell blankLike(const ExcelCell& model) {
  ExcelCell cell;
  cell.kind = model.kind;
  cell.styleIndex = model.styleIndex;
  cell.noValue = true;
  return cell;
}

// What an edit does to one reference to the edited sheet.
struct RefAction {
  enum Kind { Keep, Move, Drop } kind = Keep;
  // The new position, counted from 1; read only when the kind is Move.
  int row = 0;
  int column = 0;
};

// Rewrites one text with the references of `before` taken from it (flag `shared`) and
// hands the new text to `store`; a text none of whose references moved stays as it is.
template <typename Store>
void rewriteText(std::string_view text, const std::vector<CellReference>& before,
                 const std::vector<CellReference>& after, bool shared, Store store) {
  std::vector<CellReference> from, to;
  // Entry i of both lists is the same reference before and after the edit, so the lists must agree
  // in length and order. One record covers two texts, the formula and the shared range, and the
  // flag picks the references that belong to this one.
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].inSharedRange != shared) continue;
    from.push_back(before[i]);
    to.push_back(after[i]);
  }
  if (from == to) return;
  std::string rewritten(text);
  rewriteCellRefs(rewritten, from, to);
  store(std::move(rewritten));
}

// Applies `decide(reference, holderSheet, record)` to every reference to `edited` in
// every formula record of the workbook: moved references are rewritten in their texts
// (each exactly once) and stored; a formula with a dropped reference loses its text and
// its record.
template <typename Decide>
void moveReferences(ExcelWorkbook& workbook, int32_t edited, Decide decide) {
  // Every sheet is visited, not only the edited one, because a formula on another sheet can refer
  // to it.
  for (size_t s = 0; s < workbook.sheets.size(); ++s) {
    ExcelSheet& holder = workbook.sheets[s];
    std::vector<Formulas> kept;
    kept.reserve(holder.formulas.size());
    for (Formulas& record : holder.formulas) {
      // Positions change on a copy, since the rewriting needs the old references beside the new
      // ones, and the callback still sees the record as it was.
      std::vector<CellReference> after = record.references;
      bool drop = false;
      bool changed = false;
      for (CellReference& reference : after) {
        if (reference.sheet != edited) continue;
        const RefAction action = decide(reference, static_cast<int32_t>(s), record);
        // One lost reference costs the whole formula, so the remaining ones need no decision.
        if (action.kind == RefAction::Drop) {
          drop = true;
          break;
        }
        if (action.kind == RefAction::Move) {
          reference.row = action.row;
          reference.column = action.column;
          changed = true;
        }
      }
      // The record still holds its position from before the edit, so callers must run this before
      // they move cells or renumber records; otherwise the text of another cell would be
      // rewritten.
      ExcelCell* cell = cellOf(holder, record.row, record.column);
      if (drop) {
        // The cell itself stays in the grid, marked as having no value; the record disappears
        // because it is not carried over to the kept list.
        if (cell != nullptr) {
          cell->setFormula(std::string_view());
          cell->noValue = true;
        }
        continue;
      }
      // The record takes its new references even when the grid holds no cell for it; only the
      // texts need one.
      if (changed) {
        if (cell != nullptr) {
          rewriteText(cell->formula(), record.references, after, false,
                      [cell](std::string&& text) { cell->setFormula(std::move(text)); });
          rewriteText(cell->sharedFormulaRef(), record.references, after, true,
                      [cell](std::string&& text) { cell->setSharedFormulaRef(text); });
        }
        record.references = std::move(after);
      }
      kept.push_back(std::move(record));
    }
    holder.formulas = std::move(kept);
  }
}

// Rewrites or removes conditional formats of one sheet: `decide(row, column)` for each
// corner reference of a rule's range.
template <typename Decide>
void moveRanges(ExcelWorkbook& workbook, int32_t sheetIndex, Decide decide) {
  // An index outside the workbook is passed over without an error.
  if (sheetIndex < 0 || static_cast<size_t>(sheetIndex) >= workbook.sheets.size()) return;
  const std::vector<std::string> names = sheetNamesOf(workbook);
  auto& rules = workbook.sheets[static_cast<size_t>(sheetIndex)].conditionalFormats;
  std::vector<size_t> removed;
  for (size_t i = 0; i < rules.size(); ++i) {
    std::string& range = rules[i].targetRange;
    const std::vector<CellReference> before = extractCellRefs(range, "", names, sheetIndex);
    std::vector<CellReference> after = before;
    bool remove = false;
    for (CellReference& reference : after) {
      const RefAction action = decide(reference.row, reference.column);
      // A rule is removed as soon as one corner is dropped, even if its other corner would only
      // have moved or stayed.
      if (action.kind == RefAction::Drop) {
        remove = true;
        break;
      }
      if (action.kind == RefAction::Move) {
        reference.row = action.row;
        reference.column = action.column;
      }
    }
    if (remove) {
      removed.push_back(i);
    } else if (after != before) {
      rewriteCellRefs(range, before, after);
    }
  }
  // Erasing from the last to the first keeps the indexes that are still to be erased valid.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it)
    rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(*it));
}

RefAction keep() { return {}; }
RefAction moveTo(int row, int column) { return {RefAction::Move, row, column}; }
RefAction dropIt() { return {RefAction::Drop, 0, 0}; }

[[noreturn]] void rowRangeError(int32_t fromRow, int32_t toRow, int32_t rowCount) {
  throw std::runtime_error("Row range out of bounds: fromRow=" + std::to_string(fromRow) +
                           ", toRow=" + std::to_string(toRow) +
                           ", numberOfRows=" + std::to_string(rowCount));
}

[[noreturn]] void columnCountError(int32_t column, int32_t count) {
  throw std::runtime_error("Column number out of range: column=" + std::to_string(column) +
                           ", numberofcols=" + std::to_string(count));
}

// Adds empty rows up to `rows`, each spanning the sheet's width.
void addRows(ExcelSheet& sheet, size_t rows) {
  const size_t first = sheet.cells.size();
  // Rows are only added, never cut off, so a caller can ask for the rows it needs without knowing
  // how many the grid holds.
  if (first >= rows) return;
  sheet.cells.resize(rows);
  WidenRows(sheet, first, rows, sheet.columnCount);
}

// What removing columns [from, to] (from 1) leaves of a row `length` columns long.
size_t lengthWithout(size_t length, int32_t from, int32_t to) {
  // A row that ends before the removed block keeps its length. With columns 3 to 5 removed, a
  // length of 2 stays 2, a length of 4 loses columns 3 and 4 and becomes 2, and a length of 10
  // becomes 7.
  if (length < static_cast<size_t>(from)) return length;
  return length - (std::min(length, static_cast<size_t>(to)) - static_cast<size_t>(from) + 1);
}

}  // namespace

int32_t LastUsedCellInRow(const ExcelSheet& sheet, int32_t rowIndex) {
  if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= sheet.cells.size()) return 0;
  const auto& row = sheet.cells[static_cast<size_t>(rowIndex)];
  // Scans from the right and answers a column counted from 1, so 0 is free to mean that the row
  // has no value. Formatted blanks at the end of the row do not count.
  for (size_t i = row.size(); i > 0; --i)
    if (hasValue(row[i - 1])) return static_cast<int32_t>(i);
  return 0;
}

void ProcessConditionalFormulaRanges(ExcelWorkbook& workbook, int32_t sheet, bool rows,
                                     bool before, bool deleteBlock, int32_t start,
                                     int32_t count) {
  moveRanges(workbook, sheet, [&](int row, int column) {
    const int v = rows ? row : column;
    // Deleting rows 3 to 5 comes in as start 3 and count 3: a corner in row 4 is dropped, one in
    // row 8 moves to 5 and one in row 2 stays. As this test takes the block first, the comparison
    // below only has to find what lies after it.
    if (deleteBlock && v >= start && v - start < count) return dropIt();
    // For an insert, `before` decides whether the named line itself moves. Two rows put before row
    // 4 send row 4 to 6; put after it, they leave row 4 alone and send row 5 to 7.
    if ((before && v >= start) || (!before && v > start)) {
      const int moved = deleteBlock ? v - count : v + count;
      return rows ? moveTo(moved, column) : moveTo(row, moved);
    }
    return keep();
  });
}

void ProcessConditionalFormulaRangesForColumnShift(ExcelWorkbook& workbook, int32_t sheet,
                                                   int32_t column, int32_t count,
                                                   int32_t fromRow, int32_t toRow, bool right) {
  moveRanges(workbook, sheet, [&](int row, int col) {
    // Only the given rows shift, so a corner outside them keeps its place whatever its column.
    if (row < fromRow || row > toRow) return keep();
    if (right) return col >= column ? moveTo(row, col + count) : keep();
    // A left shift overwrites the `count` columns before `column`. With column 5 and count 2,
    // corners in columns 3 and 4 are dropped and a corner in column 5 moves to 3.
    if (col >= column - count && col <= column - 1) return dropIt();
    return col >= column ? moveTo(row, col - count) : keep();
  });
}

void InsertRows(int32_t sheetID, int32_t row, int32_t count, bool before) {
  EditTarget target = resolveForEdit(sheetID);
  ExcelSheet& sheet = target.sheet;
  // A row may be named up to 500 past the last one. The sums are made in 64 bits, so a huge row or
  // count is refused by the sheet limit instead of overflowing.
  if (count <= 0 || row <= 0 || static_cast<int64_t>(row) > int64_t{sheet.rowCount} + 500 ||
      int64_t{std::max(row, sheet.rowCount)} + count > kMaxSheetRows)
    throw std::runtime_error("Row number out of range: row=" + std::to_string(row) +
                             ", numberofrows=" + std::to_string(count));

  // Past the last row no cells move and references stay; the sheet only grows. Two rows at row 15
  // of a sheet with 10 rows make 17 rows, whatever `before` says.
  if (row > sheet.rowCount) {
    addRows(sheet, static_cast<size_t>(row) + static_cast<size_t>(count));
    sheet.rowCount = row + count;
    return;
  }

  const int32_t first = before ? row : row + 1;  // the first new row
  ProcessConditionalFormulaRanges(target.workbook, target.sheetIndex, true, before, false, row,
                                  count);
  moveReferences(target.workbook, target.sheetIndex,
                 [&](const CellReference& reference, int32_t, const Formulas&) {
                   return reference.row >= first ? moveTo(reference.row + count, reference.column)
                                                 : keep();
                 });

  // The named row is the template (row <= rowCount here; the grid may be shorter): the
  // new rows hold blanks of its cells and span as many columns as it does.
  std::vector<ExcelCell> newRow;
  size_t newSpan = 0;
  if (static_cast<size_t>(row) <= sheet.cells.size()) {
    for (const ExcelCell& cell : sheet.cells[static_cast<size_t>(row) - 1])
      newRow.push_back(blankLike(cell));
    newSpan = RowSpan(sheet, static_cast<size_t>(row) - 1);
  }
  // The grid can hold fewer rows than rowCount. Without the rows above the insert, the insert
  // position would lie past the end of the grid.
  addRows(sheet, static_cast<size_t>(first) - 1);
  sheet.cells.insert(sheet.cells.begin() + (first - 1), static_cast<size_t>(count), newRow);
  auto& spans = sheet.rowSpans;
  // The span list can be shorter than the grid. It needs an entry here only if the new rows have a
  // span of their own or if later entries must move down with their rows; in the first case the
  // gap is filled with 0.
  if (newSpan > 0 || spans.size() > static_cast<size_t>(first) - 1) {
    if (spans.size() < static_cast<size_t>(first) - 1) spans.resize(static_cast<size_t>(first) - 1, 0);
    spans.insert(spans.begin() + (first - 1), static_cast<size_t>(count),
                 static_cast<int32_t>(newSpan));
  }

  sheet.rowCount += count;
  // Records count from 0, so first - 1 is the index of the first row that moved. With 2 rows
  // inserted before row 4, a record at index 3 goes to 5, where its cell now is.
  for (Formulas& record : sheet.formulas)
    if (record.row >= first - 1) record.row += count;
}

void InsertColumns(int32_t sheetID, int32_t column, int32_t count, bool before) {
  EditTarget target = resolveForEdit(sheetID);
  ExcelSheet& sheet = target.sheet;
  if (count <= 0 || column <= 0 ||
      static_cast<int64_t>(column) > int64_t{sheet.columnCount} + 1000 ||
      int64_t{std::max(column, sheet.columnCount)} + count > kMaxSheetColumns)
    columnCountError(column, count);

  // Beyond the used width only the row spans and the column count grow, to column + count; no
  // cell, reference or column width moves.
  if (column > sheet.columnCount) {
    WidenRows(sheet, 0, sheet.cells.size(), column + count);
    sheet.columnCount = column + count;
    return;
  }

  const int32_t first = before ? column : column + 1;
  ProcessConditionalFormulaRanges(target.workbook, target.sheetIndex, false, before, false,
                                  column, count);
  moveReferences(target.workbook, target.sheetIndex,
                 [&](const CellReference& reference, int32_t, const Formulas&) {
                   return reference.column >= first
                              ? moveTo(reference.row, reference.column + count)
                              : keep();
                 });

  // Every row spans the sheet's width and the new columns. A row not holding the named
  // column has no cells to move, and its blanks would be empty cells.
  sheet.rowSpans.resize(sheet.cells.size(), 0);
  for (size_t j = 0; j < sheet.cells.size(); ++j) {
    // Taken before the cells are inserted, so that the new columns are added to the span exactly
    // once, below.
    const size_t spanned = std::max(RowSpan(sheet, j), static_cast<size_t>(sheet.columnCount));
    auto& cells = sheet.cells[j];
    // This length also makes the insert position valid: when inserting after the last cell held,
    // first - 1 equals the size and the blanks go at the end.
    if (cells.size() >= static_cast<size_t>(column)) {
      // Each row takes its own cell in the named column as the model, so formats can differ from
      // row to row.
      const ExcelCell blank = blankLike(cells[static_cast<size_t>(column) - 1]);
      cells.insert(cells.begin() + (first - 1), static_cast<size_t>(count), blank);
    }
    sheet.rowSpans[j] = static_cast<int32_t>(spanned) + count;
  }

  auto& widths = sheet.columnWidths;
  // The list may stop short of the sheet's width. Filling it with the default width of 10 first
  // makes sure that it reaches the insert position.
  if (widths.size() < static_cast<size_t>(sheet.columnCount))
    widths.resize(static_cast<size_t>(sheet.columnCount), 10.0);
  widths.insert(widths.begin() + (first - 1), static_cast<size_t>(count), 10.0);

  // Raised only now, because the spans and widths above are worked out from the old count.
  sheet.columnCount += count;
  for (Formulas& record : sheet.formulas)
    if (record.column >= first - 1) record.column += count;
}

void DeleteRows(int32_t sheetID, int32_t fromRow, int32_t toRow) {
  EditTarget target = resolveForEdit(sheetID);
  ExcelSheet& sheet = target.sheet;
  // -1 stands for the last row. On a sheet without rows this gives 0, which the next test refuses
  // because fromRow is at least 1.
  if (toRow == -1) toRow = sheet.rowCount;
  if (fromRow <= 0 || fromRow > toRow || toRow > sheet.rowCount)
    rowRangeError(fromRow, toRow, sheet.rowCount);
  const int32_t n = toRow - fromRow + 1;

  ProcessConditionalFormulaRanges(target.workbook, target.sheetIndex, true, false, true, fromRow,
                                  n);
  const int32_t edited = target.sheetIndex;
  moveReferences(target.workbook, edited,
                 [&](const CellReference& reference, int32_t holder, const Formulas& record) {
                   if (reference.row < fromRow) return keep();
                   if (reference.row > toRow) return moveTo(reference.row - n, reference.column);
                   // A formula that lies in the deleted rows itself needs no change here, as its
                   // cell and its record are erased below. Any other formula that refers to a
                   // deleted row is dropped.
                   const bool ownCellDeleted =
                       holder == edited && record.row >= fromRow - 1 && record.row <= toRow - 1;
                   return ownCellDeleted ? keep() : dropIt();
                 });

  // Only rows the grid holds can be erased. Deleting rows 8 to 12 with 10 rows held erases three
  // of them, while rowCount still falls by 5.
  const size_t end = std::min(sheet.cells.size(), static_cast<size_t>(toRow));
  if (static_cast<size_t>(fromRow) - 1 < end) {
    sheet.cells.erase(sheet.cells.begin() + (fromRow - 1),
                      sheet.cells.begin() + static_cast<std::ptrdiff_t>(end));
    auto& spans = sheet.rowSpans;
    // The span list has its own length and is cut to it, but by the same row indexes, so each
    // remaining span stays with its row.
    if (static_cast<size_t>(fromRow) - 1 < spans.size())
      spans.erase(spans.begin() + (fromRow - 1),
                  spans.begin() + static_cast<std::ptrdiff_t>(std::min(spans.size(), end)));
  }
  sheet.rowCount -= n;

  // Erased before the rest is renumbered. When rows 3 to 5 go, the record of row 6 moves from
  // index 5 to 2, inside the deleted range 2 to 4, and would be lost if the order were turned
  // round.
  std::erase_if(sheet.formulas, [&](const Formulas& record) {
    return record.row >= fromRow - 1 && record.row <= toRow - 1;
  });
  for (Formulas& record : sheet.formulas)
    if (record.row > toRow - 1) record.row -= n;
}

void DeleteColumns(int32_t sheetID, int32_t fromColumn, int32_t toColumn) {
  EditTarget target = resolveForEdit(sheetID);
  ExcelSheet& sheet = target.sheet;
  // -1 stands for the last column; a sheet without columns gets 0 and is refused by the test
  // below.
  if (toColumn == -1) toColumn = sheet.columnCount;
  if (fromColumn <= 0 || fromColumn > toColumn || toColumn > sheet.columnCount)
    throw std::runtime_error("Column range out of bounds: fromCol=" + std::to_string(fromColumn) +
                             ", toCol=" + std::to_string(toColumn) +
                             ", numberOfColumns=" + std::to_string(sheet.columnCount));
  const int32_t n = toColumn - fromColumn + 1;

  ProcessConditionalFormulaRanges(target.workbook, target.sheetIndex, false, false, true,
                                  fromColumn, n);
  const int32_t edited = target.sheetIndex;
  moveReferences(target.workbook, edited,
                 [&](const CellReference& reference, int32_t holder, const Formulas& record) {
                   if (reference.column < fromColumn) return keep();
                   if (reference.column > toColumn)
                     return moveTo(reference.row, reference.column - n);
                   // As with rows, a formula inside the deleted columns is left alone because it
                   // is erased with its cell further down.
                   const bool ownCellDeleted = holder == edited &&
                                               record.column >= fromColumn - 1 &&
                                               record.column <= toColumn - 1;
                   return ownCellDeleted ? keep() : dropIt();
                 });

  for (auto& cells : sheet.cells) {
    // Rows differ in length: one that ends before the block has nothing to lose, and one that ends
    // inside it loses only the cells it holds.
    if (cells.size() < static_cast<size_t>(fromColumn)) continue;
    const size_t end = std::min(cells.size(), static_cast<size_t>(toColumn));
    cells.erase(cells.begin() + (fromColumn - 1),
                cells.begin() + static_cast<std::ptrdiff_t>(end));
  }
  for (int32_t& spanned : sheet.rowSpans)
    spanned = static_cast<int32_t>(
        lengthWithout(static_cast<size_t>(std::max(spanned, 0)), fromColumn, toColumn));
  auto& widths = sheet.columnWidths;
  // Widths go with their columns, so the columns after the block keep their own; a list that ends
  // before the block stays as it is.
  if (widths.size() >= static_cast<size_t>(fromColumn)) {
    const size_t end = std::min(widths.size(), static_cast<size_t>(toColumn));
    widths.erase(widths.begin() + (fromColumn - 1),
                 widths.begin() + static_cast<std::ptrdiff_t>(end));
  }
  sheet.columnCount -= n;

  // Records inside the block must go before the later ones move left, or a moved record could land
  // in the block and be erased with it.
  std::erase_if(sheet.formulas, [&](const Formulas& record) {
    return record.column >= fromColumn - 1 && record.column <= toColumn - 1;
  });
  for (Formulas& record : sheet.formulas)
    if (record.column > toColumn - 1) record.column -= n;
}

void Excel_ShiftLeftRight(int32_t sheetID, int32_t column, int32_t count, int32_t fromRow,
                          int32_t toRow, bool left) {
  EditTarget target = resolveForEdit(sheetID);
  ExcelSheet& sheet = target.sheet;
  if (fromRow <= 0 || fromRow > toRow || toRow > sheet.rowCount)
    rowRangeError(fromRow, toRow, sheet.rowCount);
  if (column < 1 || column > sheet.columnCount)
    throw std::runtime_error("Column out of bounds: column=" + std::to_string(column) +
                             ", numberOfColumns=" + std::to_string(sheet.columnCount));
  if (count < 0) columnCountError(column, count);
  if (left) {
    // Moving the cells of `column` itself to column 0 is refused as well.
    if (count >= column)
      throw std::runtime_error("numberOfColumns cant be greather than Column: column=" +
                               std::to_string(column) +
                               ", numberOfColumns=" + std::to_string(count));
    if (count == 0) return;
    ShiftColumnsLeft(target.workbook, target.sheetIndex, column, count, fromRow, toRow);
  } else {
    if (count == 0) return;
    // The limit is tested against the last column the shift will need: the last cell with a value,
    // moved by `count`, or the last new blank if nothing is used from `column` on.
    int32_t used = 0;
    for (int32_t r = fromRow; r <= toRow; ++r)
      used = std::max(used, LastUsedCellInRow(sheet, r - 1));
    if (int64_t{std::max(used, column - 1)} + count > kMaxSheetColumns)
      columnCountError(column, count);
    ShiftColumnsRight(target.workbook, target.sheetIndex, column, count, fromRow, toRow);
  }
}

// Expects rows and columns already checked, as Excel_ShiftLeftRight does; only the sheet index is
// tested here, by `at`, which throws.
void ShiftColumnsRight(ExcelWorkbook& workbook, int32_t sheetIndex, int32_t column, int32_t count,
                       int32_t fromRow, int32_t toRow) {
  ExcelSheet& sheet = workbook.sheets.at(static_cast<size_t>(sheetIndex));
  int32_t used = 0;
  for (int32_t r = fromRow; r <= toRow; ++r)
    used = std::max(used, LastUsedCellInRow(sheet, r - 1));

  ProcessConditionalFormulaRangesForColumnShift(workbook, sheetIndex, column, count, fromRow,
                                                toRow, true);
  moveReferences(workbook, sheetIndex, [&](const CellReference& reference, int32_t, const Formulas&) {
    return reference.column >= column && reference.row >= fromRow && reference.row <= toRow
               ? moveTo(reference.row, reference.column + count)
               : keep();
  });

  // Set before the rows are added and widened, since both take their width from it. The last term
  // makes room for the blanks when no row has a value from `column` on.
  sheet.columnCount = std::max({sheet.columnCount, used + count, column - 1 + count});
  // Makes sure the grid holds every row up to toRow, since the loop below indexes it directly.
  addRows(sheet, static_cast<size_t>(toRow));
  WidenRows(sheet, static_cast<size_t>(fromRow) - 1, static_cast<size_t>(toRow),
            sheet.columnCount);
  for (int32_t r = fromRow; r <= toRow; ++r) {
    // Cells the row does not hold are empty: only those it holds up to `used` move, and
    // a row not holding `column` has none.
    const size_t index = static_cast<size_t>(r) - 1;
    const int32_t last =
        static_cast<int32_t>(std::min(static_cast<size_t>(used), sheet.cells[index].size()));
    if (last < column) continue;
    auto& cells = GrowRow(sheet, index, static_cast<size_t>(last + count));
    // Copied before the cells move, because the cell it is modelled on is moved away by the next
    // loop.
    const ExcelCell blank = blankLike(cells[static_cast<size_t>(column) - 1]);
    // Goes from right to left so that no cell is overwritten before it has moved. With column 2,
    // count 1 and last 4, cell 4 goes to 5, 3 to 4 and 2 to 3, and column 2 is then filled with
    // the blank.
    for (int32_t c = last; c >= column; --c)
      cells[static_cast<size_t>(c + count) - 1] = std::move(cells[static_cast<size_t>(c) - 1]);
    for (int32_t c = column; c < column + count; ++c) cells[static_cast<size_t>(c) - 1] = blank;
  }

  for (Formulas& record : sheet.formulas)
    if (record.row >= fromRow - 1 && record.row <= toRow - 1 && record.column >= column - 1)
      record.column += count;
}

// Removes the `count` cells before `column` in each given row and closes the gap. The column count
// stays, as rows outside the block keep their width. `count` must be below `column`, which
// Excel_ShiftLeftRight checks, or the first index to erase would wrap around.
void ShiftColumnsLeft(ExcelWorkbook& workbook, int32_t sheetIndex, int32_t column, int32_t count,
                      int32_t fromRow, int32_t toRow) {
  ExcelSheet& sheet = workbook.sheets.at(static_cast<size_t>(sheetIndex));
  ProcessConditionalFormulaRangesForColumnShift(workbook, sheetIndex, column, count, fromRow,
                                                toRow, false);
  moveReferences(workbook, sheetIndex, [&](const CellReference& reference, int32_t, const Formulas&) {
    if (reference.row < fromRow || reference.row > toRow) return keep();
    if (reference.column >= column - count && reference.column <= column - 1) return dropIt();
    return reference.column >= column ? moveTo(reference.row, reference.column - count) : keep();
  });

  addRows(sheet, static_cast<size_t>(toRow));
  // Gives every edited row an entry in the span list, which the loop writes by index.
  sheet.rowSpans.resize(std::max(sheet.rowSpans.size(), static_cast<size_t>(toRow)), 0);
  for (int32_t r = fromRow; r <= toRow; ++r) {
    // The row spans the sheet's width less the removed columns, and loses the cells it
    // holds among them.
    const size_t index = static_cast<size_t>(r) - 1;
    const size_t spanned = std::max(RowSpan(sheet, index), static_cast<size_t>(sheet.columnCount));
    auto& cells = sheet.cells[index];
    // The index of the first removed cell. Column 5 and count 2 give 2, so indexes 2 and 3,
    // columns 3 and 4, are erased and the old column 5 becomes column 3.
    const size_t from = static_cast<size_t>(column - count) - 1;
    if (cells.size() > from)
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from),
                  cells.begin() + static_cast<std::ptrdiff_t>(
                                      std::min(cells.size(), static_cast<size_t>(column) - 1)));
    sheet.rowSpans[index] = static_cast<int32_t>(spanned) - count;
  }

  const auto inBlock = [&](const Formulas& record) {
    return record.row >= fromRow - 1 && record.row <= toRow - 1;
  };
  // The removed columns counted from 0: for column 5 and count 2 these are 2 and 3. They go first,
  // because the record of column 5 then moves from 4 to 2, an index that this test would erase.
  std::erase_if(sheet.formulas, [&](const Formulas& record) {
    return inBlock(record) && record.column >= column - count - 1 && record.column <= column - 2;
  });
  for (Formulas& record : sheet.formulas)
    if (inBlock(record) && record.column >= column - 1) record.column -= count;
}

}  // namespace zyl
