// Inserting, deleting and shifting rows and columns: cells, formula texts and records,
// conditional-format ranges and column widths follow every edit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editing_test_support.h"
#include "workbook/cell_references.h"
#include "workbook/row_column_editing.h"

namespace {

using namespace zyl;

// Runs the insert, delete and shift calls on the fixture's in-memory workbook, then reads cells,
// formula texts, reference records, rule ranges and widths back from the model. Most tests first
// fill a block with row * 100 + column, so a number found after an edit tells which cell it came
// from: 301 began in row 3, column 1. Calls and references count rows and columns from 1, while a
// formula record keeps its own position counted from 0. Steps inside a test build on each other,
// so later expectations hold only after the earlier edits.
class RowColumnEditingTest : public EditingTest {
 protected:
  // Writes the rule straight into the sheet's list with just a type and a range text, so the range
  // is exactly what the test gave until an edit changes it. ruleRanges returns the texts in this
  // order of insertion.
  void addRule(const std::string& range) {
    ExcelConditionalFormatting rule;
    rule.type = ExcelConditionalFormatting::Expression;
    rule.targetRange = range;
    sheet().conditionalFormats.push_back(rule);
  }
  std::vector<std::string> ruleRanges() {
    std::vector<std::string> ranges;
    for (const auto& rule : sheet().conditionalFormats) ranges.push_back(rule.targetRange);
    return ranges;
  }
  // Takes 1-based positions and compares them with the record's 0-based ones; null means that no
  // record stands for the cell. The pointer leads into the sheet's formula list, so fetch it again
  // after an edit that can move or remove records.
  const Formulas* recordAt(int row, int column, int position = 0) {
    for (const Formulas& record : sheet(position).formulas)
      if (record.row == row - 1 && record.column == column - 1) return &record;
    return nullptr;
  }
};

TEST_F(RowColumnEditingTest, InsertingRowsBeyondTheUsedRowsOnlyGrowsTheSheet) {
  fill(5, 2);
  formula(1, 3, "=A5");
  // With five used rows, row 506 is refused while 505 is accepted further down: the insertion row
  // may lie up to 500 rows past the last used one.
  EXPECT_EQ(errorText([&] { InsertRows(id(), 506, 2); }),
            "Row number out of range: row=506, numberofrows=2");
  EXPECT_EQ(sheet().rowCount, 5);
  InsertRows(id(), 7, 2);
  // The count is the insertion row plus the new rows, 7 + 2 = 9, and not 5 + 2: the unused rows 6
  // and 7 become part of the used extent too.
  EXPECT_EQ(sheet().rowCount, 9);
  EXPECT_GE(sheet().cells.size(), 9u);
  EXPECT_EQ(cell(1, 3).formula(), "A5");
  EXPECT_EQ(sheet().formulas[0].references[0].row, 5);

  fill(5, 2);
  // Resets only the used extent; the grid keeps the rows it already has. Row 505 is then exactly 5
  // + 500, the last one accepted.
  sheet().rowCount = 5;
  InsertRows(id(), 505, 2);
  EXPECT_EQ(sheet().rowCount, 507);
  // The new rows hold no cells but span the sheet's width.
  EXPECT_TRUE(sheet().cells[506].empty());
  // Index 506 is row 507, the last new row. Its width is kept as a span apart from the cells it
  // holds, so an empty row still counts as wide as the sheet.
  EXPECT_EQ(RowSpan(sheet(), 506), static_cast<size_t>(sheet().columnCount));
}

TEST_F(RowColumnEditingTest, InsertingRowsMovesEveryReferenceOnceOnEverySheet) {
  fill(9, 2);
  formula(10, 2, "=SUM(B2:B9)");
  formula(10, 1, "=SUM(A2:A3)+Other!A5");
  formula(1, 1, "='Data'!B5+A5", 1);
  // With before set, the new row takes number 3 and the old row 3 becomes 4, so references to row
  // 3 and below move by one: A2:A3 turns into A2:A4.
  InsertRows(id(), 3, 1, /*before=*/true);

  EXPECT_EQ(sheet().rowCount, 11);
  EXPECT_EQ(cell(11, 2).formula(), "SUM(B2:B10)");
  EXPECT_EQ(cell(11, 1).formula(), "SUM(A2:A4)+Other!A5");
  ASSERT_NE(recordAt(11, 2), nullptr);
  // The references of a range are its two corners, so index 1 is the end B9, now in row 10. Text
  // and record have to agree, or the next edit would start from stale positions.
  EXPECT_EQ(recordAt(11, 2)->references[1].row, 10);
  EXPECT_EQ(recordAt(10, 2), nullptr);
  // A reference without a sheet name belongs to the sheet that holds the formula. On "Other",
  // 'Data'!B5 therefore moves to B6 while the plain A5 stays.
  EXPECT_EQ(cell(1, 1, 1).formula(), "'Data'!B6+A5");
  EXPECT_EQ(sheet(1).formulas[0].references[0].row, 6);
  EXPECT_EQ(sheet(1).formulas[0].references[1].row, 5);
  // The rows moved down; the new row has no values.
  EXPECT_EQ(cell(4, 1).number, 301);
  EXPECT_EQ(cell(2, 1).number, 201);
  EXPECT_TRUE(cell(3, 1).noValue);

  // A shared formula's range text moves with the references flagged as taken from it.
  formula(12, 1, "=A1+A9");
  cell(12, 1).setSharedFormulaRef("A12:B12");
  // The record is rebuilt with the shared range included: A1 and A9 take indexes 0 and 1, and the
  // corners of A12:B12 follow from index 2. That is why index 2 is expected in row 14 after two
  // rows are added.
  sheet().formulas.back().references =
      extractCellRefs("A1+A9", "A12:B12", std::vector<std::string>{"Data", "Other"}, 0);
  InsertRows(id(), 2, 2);
  EXPECT_EQ(cell(14, 1).formula(), "A1+A11");
  EXPECT_EQ(cell(14, 1).sharedFormulaRef(), "A14:B14");
  EXPECT_EQ(sheet().formulas.back().references[2].row, 14);
  EXPECT_EQ(cell(13, 2).formula(), "SUM(B2:B12)");

  // A range whose end lands on its start's old address still moves each end once.
  formula(1, 3, "=SUM(A5:A6)");
  // Both ends need moving in one pass. Replacing A5 by A6 and afterwards A6 by A7 would catch the
  // start a second time and give SUM(A7:A7).
  InsertRows(id(), 5, 1, true);
  EXPECT_EQ(cell(1, 3).formula(), "SUM(A6:A7)");
}

TEST_F(RowColumnEditingTest, NewRowsAndColumnsCopyKindAndFormatWithoutValues) {
  fill(5, 2);
  text(4, 1, "label");
  cell(4, 2).styleIndex = 3;
  // Without before, the new row 5 follows row 4 and takes kind and style from it. The old row 5
  // goes to row 6, which is where 502 is found.
  InsertRows(id(), 4, 1);
  EXPECT_EQ(cell(5, 1).kind, kCellString);
  EXPECT_TRUE(cell(5, 1).noValue);
  EXPECT_EQ(cell(5, 2).kind, kCellNumber);
  EXPECT_EQ(cell(5, 2).styleIndex, 3);
  EXPECT_TRUE(cell(5, 2).noValue);
  EXPECT_EQ(cell(6, 2).number, 502);
  EXPECT_FALSE(cell(4, 2).noValue);

  // Both new columns, 3 and 4, copy column 2, the one they follow. Row 4 shows it through style 3,
  // which the source cell got above.
  InsertColumns(id(), 2, 2);
  EXPECT_EQ(cell(4, 3).styleIndex, 3);
  EXPECT_EQ(cell(4, 4).styleIndex, 3);
  EXPECT_TRUE(cell(4, 3).noValue);
  EXPECT_EQ(cell(1, 2).number, 102);
  EXPECT_EQ(sheet().columnCount, 4);
}

TEST_F(RowColumnEditingTest, InsertingColumnsMovesReferencesAndWidths) {
  fill(3, 4);
  SetColumnWidth(id(), 1, 20.0);
  formula(5, 1, "=B1+A1+$C$2+Other!B1");
  addRule("B1:D3");
  // The new column takes number 2, so B1 becomes C1 and the absolute $C$2 becomes $D$2: dollar
  // signs don't pin a reference against an insertion. A1 lies left of the edit, and Other!B1 is on
  // another sheet.
  InsertColumns(id(), 2, 1, /*before=*/true);

  EXPECT_EQ(sheet().columnCount, 5);
  // Just column 1 had been given a width. After the edit the list has one entry for each of the
  // five columns, with 10.0 where none was set.
  EXPECT_EQ(sheet().columnWidths, (std::vector<double>{20.0, 10.0, 10.0, 10.0, 10.0}));
  EXPECT_EQ(cell(5, 1).formula(), "C1+A1+$D$2+Other!B1");
  EXPECT_EQ(cell(1, 3).number, 102);
  EXPECT_TRUE(cell(1, 2).noValue);
  EXPECT_EQ(ruleRanges(), std::vector<std::string>{"C1:E3"});

  // Beyond the used columns: only the rows' spans grow, not the cells they hold.
  InsertColumns(id(), 8, 2);
  EXPECT_EQ(sheet().columnCount, 10);
  for (int r = 1; r <= 5; ++r) {
    // The span grows to 8 + 2 = 10 in each row, while the stored cells stay at five or fewer. Code
    // that walks the cells must therefore not use the span as its limit.
    EXPECT_EQ(RowSpan(sheet(), r - 1), 10u);
    EXPECT_LE(sheet().cells[r - 1].size(), 5u);
  }
  EXPECT_EQ(cell(5, 1).formula(), "C1+A1+$D$2+Other!B1");
}

TEST_F(RowColumnEditingTest, DeletingRowsMovesReferencesBelowAndDropsThoseInside) {
  fill(9, 2);
  formula(1, 1, "=A5");
  formula(10, 1, "=A2+A5");
  formula(2, 2, "=B3");          // its own row is deleted: goes with it
  formula(1, 1, "=Data!A9", 1);  // another sheet: moves
  formula(2, 1, "=Data!A3", 1);  // refers into the block: dropped
  // Both bounds are inclusive: rows 2 and 3 go, ten used rows become eight, and A5 turns into A3.
  DeleteRows(id(), 2, 3);

  EXPECT_EQ(sheet().rowCount, 8);
  EXPECT_EQ(cell(1, 1).formula(), "A3");
  // One reference into the deleted block is enough to drop the whole formula, although A5 could
  // have moved. The cell itself survives without a value, so no outdated cached result is left in
  // it.
  EXPECT_EQ(cell(8, 1).formula(), "");
  EXPECT_TRUE(cell(8, 1).noValue);
  ASSERT_EQ(sheet().formulas.size(), 1u);
  EXPECT_EQ(sheet().formulas[0].references[0].row, 3);
  EXPECT_EQ(cell(2, 1).number, 401);
  EXPECT_EQ(cell(1, 1, 1).formula(), "Data!A7");
  EXPECT_EQ(cell(2, 1, 1).formula(), "");
  EXPECT_TRUE(cell(2, 1, 1).noValue);
  ASSERT_EQ(sheet(1).formulas.size(), 1u);

  // An end of -1 stands for the last used row, here 8, so rows 4 to 8 go and three remain.
  DeleteRows(id(), 4, -1);
  EXPECT_EQ(sheet().rowCount, 3);
  EXPECT_EQ(cell(3, 1).number, 501);
}

TEST_F(RowColumnEditingTest, DeletingColumnsMovesReferencesWidthsAndRecords) {
  fill(2, 5);
  SetColumnWidth(id(), 4, 30.0);
  formula(1, 5, "=C1*2");
  formula(2, 5, "=D2+A2");
  // Formulas of column 5 land in column 4. The one that used C1 loses its text and record, the
  // other turns D2 into C2. The width of column 4 moves along to place 3.
  DeleteColumns(id(), 3, 3);

  EXPECT_EQ(sheet().columnCount, 4);
  EXPECT_EQ(cell(1, 4).formula(), "");
  EXPECT_TRUE(cell(1, 4).noValue);
  EXPECT_EQ(cell(2, 4).formula(), "C2+A2");
  ASSERT_EQ(sheet().formulas.size(), 1u);
  // The record counts from 0, so 3 means the fourth column, matching the cell read above.
  EXPECT_EQ(sheet().formulas[0].column, 3);
  EXPECT_EQ(sheet().columnWidths, (std::vector<double>{10.0, 10.0, 30.0}));
  EXPECT_EQ(cell(1, 3).number, 104);

  DeleteColumns(id(), 2, -1);
  EXPECT_EQ(sheet().columnCount, 1);
  EXPECT_EQ(sheet().cells[0].size(), 1u);
}

TEST_F(RowColumnEditingTest, ConditionalFormatRangesFollowRowEdits) {
  fill(10, 1);
  addRule("A5:A9");
  addRule("A1:A2");
  InsertRows(id(), 5, 1, true);
  EXPECT_EQ(ruleRanges(), (std::vector<std::string>{"A6:A10", "A1:A2"}));
  // Row 7 lies between the corners of A6:A10, so the start stays and the end moves up to A9.
  // Deleting row 6 next removes a corner, and that drops the rule instead of shrinking its range.
  DeleteRows(id(), 7, 7);  // only the corners of a range are looked at
  EXPECT_EQ(ruleRanges(), (std::vector<std::string>{"A6:A9", "A1:A2"}));
  DeleteRows(id(), 6, 6);
  EXPECT_EQ(ruleRanges(), std::vector<std::string>{"A1:A2"});
}

TEST_F(RowColumnEditingTest, InsertingAfterARowOrColumnLeavesARangeStartingThereInPlace) {
  fill(10, 5);
  addRule("A3:B5");  // starts at the row the new rows follow: only its end moves
  addRule("A4:A6");  // starts below it: moves whole
  addRule("A1:A3");  // ends there: stays
  // Rows greater than 3 move by two, and row 3 itself stays. A3:B5 thus grows to A3:B7, whereas
  // A4:A6 keeps its height as A6:A8.
  InsertRows(id(), 3, 2, /*before=*/false);
  EXPECT_EQ(ruleRanges(), (std::vector<std::string>{"A3:B7", "A6:A8", "A1:A3"}));

  // Removes the ranges already moved by the row edit, so the next list holds just the three column
  // cases.
  sheet().conditionalFormats.clear();
  addRule("B1:D2");
  addRule("C3:C4");
  addRule("A1:B1");
  InsertColumns(id(), 2, 1, /*before=*/false);
  EXPECT_EQ(ruleRanges(), (std::vector<std::string>{"B1:E2", "D3:D4", "A1:B1"}));
}

TEST_F(RowColumnEditingTest, ShiftingRightAndBackRestoresTheBlock) {
  fill(4, 3);
  formula(5, 1, "=C2+C4");
  formula(2, 3, "=A1");
  // Moves columns 2 and up by two, in rows 1 to 3 alone. A reference follows if its cell is in
  // those rows: C2 becomes E2, but C4 stays.
  Excel_ShiftLeftRight(id(), 2, 2, 1, 3, /*left=*/false);

  EXPECT_EQ(sheet().columnCount, 5);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(cell(r, 1).number, r * 100 + 1);
    EXPECT_TRUE(cell(r, 2).noValue);
    EXPECT_TRUE(cell(r, 3).noValue);
    EXPECT_EQ(cell(r, 4).number, r * 100 + 2);
  }
  EXPECT_EQ(cell(1, 5).number, 103);
  EXPECT_EQ(cell(2, 5).formula(), "A1");
  EXPECT_NE(recordAt(2, 5), nullptr);
  EXPECT_EQ(cell(4, 2).number, 402);  // rows outside the block stay
  EXPECT_EQ(cell(5, 1).formula(), "E2+C4");

  // Columns 4 and 5 go back to 2 and 3. The column count stays at 5 afterwards, since a shift to
  // the left doesn't reduce the used extent.
  Excel_ShiftLeftRight(id(), 4, 2, 1, 3, /*left=*/true);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(cell(r, 2).number, r * 100 + 2);
    if (r != 2) {
      EXPECT_EQ(cell(r, 3).number, r * 100 + 3);
    }
  }
  EXPECT_EQ(cell(2, 3).formula(), "A1");
  EXPECT_NE(recordAt(2, 3), nullptr);
  EXPECT_EQ(cell(5, 1).formula(), "C2+C4");
  EXPECT_EQ(sheet().columnCount, 5);
}

TEST_F(RowColumnEditingTest, ShiftingLeftDropsFormulasOfOverwrittenCellsAndMovesRules) {
  fill(6, 3);
  formula(6, 1, "=A2");  // column A is overwritten in rows 1..2
  formula(6, 2, "=C2");
  formula(6, 3, "=B1+A5");
  addRule("B1:C2");
  addRule("A1:A2");
  addRule("B5:B6");
  // Cells B1:C2 move onto A1:B2. Whatever pointed at the overwritten A1:A2 is dropped, both the
  // formula =A2 and the rule on that range; B5:B6 is outside the rows and remains.
  Excel_ShiftLeftRight(id(), 2, 1, 1, 2, /*left=*/true);

  EXPECT_EQ(cell(6, 1).formula(), "");
  EXPECT_TRUE(cell(6, 1).noValue);
  EXPECT_EQ(cell(6, 2).formula(), "B2");
  EXPECT_EQ(cell(6, 3).formula(), "A1+A5");
  EXPECT_EQ(sheet().formulas.size(), 2u);
  EXPECT_EQ(ruleRanges(), (std::vector<std::string>{"A1:B2", "B5:B6"}));
  EXPECT_EQ(cell(1, 1).number, 102);
  // The shifted row now holds two cells instead of three, yet the sheet still counts three columns
  // because rows 3 to 6 were not shifted.
  EXPECT_EQ(sheet().cells[0].size(), 2u);
  EXPECT_EQ(sheet().columnCount, 3);
}

TEST_F(RowColumnEditingTest, BadArgumentsAreRefusedBeforeAnythingChanges) {
  fill(5, 3);
  formula(5, 3, "=A1");
  const ExcelSheet before = sheet();
  struct Case {
    std::function<void()> edit;
    std::string message;
  };
  // An end of -1 is resolved before the check, hence toRow=5 in the message. Upper limits count
  // what is already used: 5 + 1048572 is row 1048577 and 3 + 16382 is column 16385, each one past
  // the sheet. A shift to the left must be smaller than its column, so 2 from column 2 is refused.
  const Case cases[] = {
      {[&] { InsertRows(id(), 0, 1); }, "Row number out of range: row=0, numberofrows=1"},
      {[&] { InsertRows(id(), 2, 0); }, "Row number out of range: row=2, numberofrows=0"},
      {[&] { InsertRows(id(), 5, 1048572); }, "Row number out of range: row=5, numberofrows=1048572"},
      {[&] { InsertColumns(id(), 1004, 1); }, "Column number out of range: column=1004, numberofcols=1"},
      {[&] { InsertColumns(id(), 1, -2); }, "Column number out of range: column=1, numberofcols=-2"},
      {[&] { InsertColumns(id(), 3, 16382); }, "Column number out of range: column=3, numberofcols=16382"},
      {[&] { DeleteRows(id(), 3, 2); }, "Row range out of bounds: fromRow=3, toRow=2, numberOfRows=5"},
      {[&] { DeleteRows(id(), 1, 6); }, "Row range out of bounds: fromRow=1, toRow=6, numberOfRows=5"},
      {[&] { DeleteRows(id(), 0, -1); }, "Row range out of bounds: fromRow=0, toRow=5, numberOfRows=5"},
      {[&] { DeleteColumns(id(), 2, 9); }, "Column range out of bounds: fromCol=2, toCol=9, numberOfColumns=3"},
      {[&] { Excel_ShiftLeftRight(id(), 2, 1, 0, 2, false); }, "Row range out of bounds: fromRow=0, toRow=2, numberOfRows=5"},
      {[&] { Excel_ShiftLeftRight(id(), 4, 1, 1, 2, false); }, "Column out of bounds: column=4, numberOfColumns=3"},
      {[&] { Excel_ShiftLeftRight(id(), 2, 3, 1, 2, true); }, "numberOfColumns cant be greather than Column: column=2, numberOfColumns=3"},
      {[&] { Excel_ShiftLeftRight(id(), 2, 2, 1, 2, true); }, "numberOfColumns cant be greather than Column: column=2, numberOfColumns=2"},
      {[&] { Excel_ShiftLeftRight(id(), 2, -1, 1, 2, false); }, "Column number out of range: column=2, numberofcols=-1"},
      {[&] { Excel_ShiftLeftRight(id(), 2, 16382, 1, 2, false); }, "Column number out of range: column=2, numberofcols=16382"},
      {[&] { InsertRows(makeSheetID(slot_ + 1, 0), 1, 1); }, "Invalid workbook index"},
      {[&] { DeleteRows(-1, 1, 1); }, "Invalid workbook index"},
      {[&] { DeleteColumns(makeSheetID(slot_, 2), 1, 1); }, "Invalid sheet index"},
  };
  // Extent and formula are compared after each refusal, so a partial edit is reported at the case
  // that caused it.
  for (const Case& each : cases) {
    EXPECT_EQ(errorText(each.edit), each.message);
    EXPECT_EQ(sheet().rowCount, before.rowCount);
    EXPECT_EQ(sheet().columnCount, before.columnCount);
    EXPECT_EQ(cell(5, 3).formula(), "A1");
  }
  // Here the exception type counts: bad ids raise out_of_range, a protected sheet raises
  // runtime_error, and neither type derives from the other.
  EXPECT_THROW(InsertRows(-5, 1, 1), std::out_of_range);
  EXPECT_THROW(InsertRows(makeSheetID(slot_, 9), 1, 1), std::out_of_range);

  sheet().protection.isProtected = true;
  EXPECT_EQ(errorText([&] { InsertRows(id(), 1, 1); }),
            "Cannot modify a protected sheet. Either unprotect it with the Excel_SheetProtection "
            "function, or open the document in excel and unprotect it first");
  EXPECT_THROW(Excel_ShiftLeftRight(id(), 1, 1, 1, 1, false), std::runtime_error);
  EXPECT_EQ(sheet().rowCount, 5);
}

TEST_F(RowColumnEditingTest, LastUsedCellSkipsCellsWithoutValues) {
  fill(1, 3);
  text(1, 5, "");  // a text cell without a value
  // The row index counts from 0 but the result is a 1-based column, which leaves 0 free to mean
  // that nothing is used. An index beyond the grid gives 0 as well.
  EXPECT_EQ(LastUsedCellInRow(sheet(), 0), 3);
  EXPECT_EQ(LastUsedCellInRow(sheet(), 1), 0);
  EXPECT_EQ(LastUsedCellInRow(sheet(), 100000), 0);
}

}  // namespace
