// Reading cells, formulas, styles and sheets back; addresses; style cloning and style
// options; grid lines; merging cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editing_test_support.h"
#include "workbook/row_column_editing.h"
#include "workbook/sheet_queries.h"

namespace {

using namespace zyl;

// Builds small sheets, partly through the setters and partly by writing cell fields directly, and
// checks what the query calls return for them, along with style cloning, grid lines and merges.
// Direct writes produce states the setters don't, such as a cell of the formula kind or a style
// index without a style. Reads of a position outside the sheet answer with empty text, whereas an
// invalid id raises an error. Merging changes several cells at once, so its tests look at the
// top-left cell, the covered cells and the string table together.
class SheetQueriesTest : public EditingTest {
 protected:
  // Passes an empty date printer, so dates come out in the built-in form. Tests of a caller's own
  // printer call Excel_GetCell directly.
  std::string get(int row, int column) { return Excel_GetCell(id(), row, column, {}); }
  int32_t excelID() const { return makeExcelID(slot_); }
};

TEST_F(SheetQueriesTest, CellTextsOfEveryKind) {
  number(1, 1, 2);
  text(1, 2, "word");
  formula(1, 3, "=SUM(A1)");
  // The cell helper uses checked access and throws if the row doesn't hold the column, so row 2
  // needs its four cells before their fields are written.
  EnsureGridSize(sheet(), 2, 4);
  // SetFormula leaves a cell of the number kind, which reads as its cached number. Setting the
  // formula kind by hand reaches the other case, where the text comes back with a leading equals
  // sign.
  cell(2, 1).kind = kCellFormula;
  cell(2, 1).setFormula("A1*2");
  cell(2, 2).kind = kCellDate;
  cell(2, 2).dateTime = 86400;
  cell(2, 3).kind = kCellTime;
  cell(2, 3).dateTime = 86399;
  cell(2, 4).kind = kCellDateTime;
  // Seconds count from the start of 1970: 86400 is one full day and 3661 is one hour, one minute
  // and one second, giving 1970-01-02 01:01:01.
  cell(2, 4).dateTime = 86400 + 3661;
  text(3, 1, "");  // a text cell without a value

  EXPECT_EQ(get(1, 1), "2.000000");
  EXPECT_EQ(get(1, 2), "word");
  EXPECT_EQ(get(1, 3), "0.000000");  // a formula cell shows its cached number
  EXPECT_EQ(get(2, 1), "=A1*2");
  EXPECT_EQ(get(2, 2), "1970-01-02");
  EXPECT_EQ(get(2, 3), "23:59:59");
  EXPECT_EQ(get(2, 4), "1970-01-02 01:01:01");
  EXPECT_EQ(get(3, 1), "");
  // Covers zero, negative and too large positions. A reader gets an empty text for them, so loops
  // over a range need no bounds check of their own.
  for (auto [row, column] : {std::pair{0, 1}, {1, 0}, {1, 9}, {5000, 1}, {-3, -3}})
    EXPECT_EQ(get(row, column), "") << row << "," << column;

  // The language's own date printing is used when given.
  std::vector<int32_t> types;
  // Records the type number of each call, so the test can tell which kind of cell asked. Date,
  // time and date with time arrive as 6, 7 and 8, in the order of the three reads.
  const DateTimeText printer = [&](int64_t seconds, int32_t type) {
    types.push_back(type);
    return std::to_string(seconds);
  };
  EXPECT_EQ(Excel_GetCell(id(), 2, 2, printer), "86400");
  Excel_GetCell(id(), 2, 3, printer);
  Excel_GetCell(id(), 2, 4, printer);
  EXPECT_EQ(types, (std::vector<int32_t>{6, 7, 8}));

  // An index past the string table is an error and not an empty text, unlike a position outside
  // the sheet.
  cell(1, 2).sharedStringIndex = 99;
  EXPECT_EQ(errorText([&] { get(1, 2); }), "Invalid shared string index.");
  EXPECT_EQ(errorText([&] { Excel_GetCell(makeSheetID(slot_, 5), 1, 1, {}); }),
            "Invalid Sheet Index");
}

TEST_F(SheetQueriesTest, RowsColumnsFormulasAndStyles) {
  number(1, 1, 1);
  number(2, 1, 2);
  text(1, 2, "b");
  formula(2, 2, "=A1+A2");
  // The arguments are the column, then the first and last row. The answer has one entry per row
  // asked for, so row 3, which is past the data, gives an empty text. A first row after the last
  // gives an empty list.
  EXPECT_EQ(Excel_GetRows(id(), 1, 1, 3, {}),
            (std::vector<std::string>{"1.000000", "2.000000", ""}));
  EXPECT_TRUE(Excel_GetRows(id(), 1, 3, 1, {}).empty());
  // Here the row comes first, then the columns 0 to 2. Column 0 doesn't exist but still takes its
  // place in the list, so positions in the answer stay aligned with the request.
  EXPECT_EQ(Excel_GetColumns(id(), 1, 0, 2, {}), (std::vector<std::string>{"", "1.000000", "b"}));
  EXPECT_EQ(Excel_GetRowCount(id()), 2);
  EXPECT_EQ(Excel_GetColumnCount(id()), 2);
  EXPECT_EQ(Excel_GetSheetName(id(1)), "Other");

  EXPECT_EQ(Excel_GetCellFormula(id(), 2, 2), "A1+A2");
  EXPECT_EQ(Excel_GetCellFormula(id(), 1, 1), "");
  EXPECT_EQ(Excel_GetCellFormula(id(), 9, 9), "");

  EXPECT_EQ(Excel_GetCellStyle(id(), 1, 1), "Default");
  EXPECT_EQ(Excel_GetCellStyle(id(), 0, 1), "");
  // The workbook has a single style, so neither 7 nor -1 names one. The answer is a text and not
  // an exception, and it differs from the empty one for a position outside the sheet.
  cell(1, 1).styleIndex = 7;
  EXPECT_EQ(Excel_GetCellStyle(id(), 1, 1), "Invalid Style Index");
  cell(1, 1).styleIndex = -1;
  EXPECT_EQ(Excel_GetCellStyle(id(), 1, 1), "Invalid Style Index");
}

TEST_F(SheetQueriesTest, SheetLookupsAndCounts) {
  // Sheet names may repeat. The lookup by name answers with the later sheet, and it tells upper
  // from lower case.
  Excel_AddSheet(slot_, "Data");
  EXPECT_EQ(Excel_GetSheetIDByName(excelID(), "Data"), makeSheetID(slot_, 2));  // the last one
  EXPECT_EQ(Excel_GetSheetIDByName(excelID(), "Other"), makeSheetID(slot_, 1));
  EXPECT_EQ(Excel_GetSheetIDByName(excelID(), "other"), -1);
  // Sheet numbers start at 1 but positions inside an id start at 0, so number 3 is position 2.
  // Numbers 0 and 4 fall outside the three sheets and give -1.
  EXPECT_EQ(Excel_GetSheetIDByNumber(excelID(), 1), makeSheetID(slot_, 0));
  EXPECT_EQ(Excel_GetSheetIDByNumber(excelID(), 3), makeSheetID(slot_, 2));
  EXPECT_EQ(Excel_GetSheetIDByNumber(excelID(), 0), -1);
  EXPECT_EQ(Excel_GetSheetIDByNumber(excelID(), 4), -1);
  EXPECT_EQ(Excel_CountSheets(excelID()), 3);
  EXPECT_EQ(Excel_CountTables(excelID()), 0);
  book().tableReferences.push_back({});
  EXPECT_EQ(Excel_CountTables(excelID()), 1);
  EXPECT_EQ(Excel_ListStyles(excelID()), std::vector<std::string>{"Default"});

  // The registry holds one workbook, so the next slot is free. The calls word their refusal of
  // such a handle differently, and the texts are compared exactly.
  const int32_t other = makeExcelID(slot_ + 1);
  EXPECT_EQ(errorText([&] { Excel_CountSheets(-1); }), "Excel ID out of range");
  EXPECT_EQ(errorText([&] { Excel_GetSheetIDByName(other, "Data"); }), "Excel ID out of range");
  EXPECT_EQ(errorText([&] { Excel_CountTables(other); }), "Invalid Excel_ID.");
  EXPECT_EQ(errorText([&] { Excel_ListStyles(-1); }), "Invalid Excel_ID.");
  // A workbook no longer in use still occupies its slot. The sheet lookup has a separate message
  // for that, while the table count treats it like an unknown handle.
  book().inUse = false;
  EXPECT_EQ(errorText([&] { Excel_GetSheetIDByNumber(excelID(), 1); }),
            "Excel ID not opened anymore");
  EXPECT_EQ(errorText([&] { Excel_CountTables(excelID()); }), "Invalid Excel_ID.");
}

TEST_F(SheetQueriesTest, AddressesByArgumentCount) {
  struct Case {
    int32_t count;
    const char* expected;
  };
  // The count selects the form: 2 a cell, 3 a cell with its sheet, 4 a range, 5 a range with its
  // sheet. Other counts fall back to the single cell. Row 5 and column 2 give B5, row 7 and column
  // 4 give D7.
  for (const Case& each : {Case{2, "B5"}, Case{3, "'My data'!B5"}, Case{4, "B5:D7"},
                           Case{5, "'My data'!B5:D7"}, Case{1, "B5"}, Case{6, "B5"}})
    EXPECT_EQ(Excel_SheetAddress(each.count, "My data", 5, 2, 7, 4), each.expected) << each.count;
  // A negative row or column marks that part as absolute, so -5 and -2 give $B$5.
  EXPECT_EQ(Excel_SheetAddress(2, "", -5, -2), "$B$5");
}

TEST_F(SheetQueriesTest, CloningStylesAndReadingTheirOptions) {
  ExcelStyle source("Heading", "Calibri", "FF0000", 12, "00FF00", "solid");
  source.font.bold = true;
  source.font.italic = true;
  source.font.family = "2";
  source.horizontalAlignment = "center";
  source.verticalAlignment = "top";
  source.wrapText = true;
  source.borders.top = "thin";
  source.borders.topColor.rgb = "000000";
  source.borders.diagonalColor.rgb = "112233";
  source.numFmt = "0.00";
  source.numFmtId = 2;
  // The use count and font id get values other than zero to show that a clone starts both again at
  // 0 while fonts and borders are copied.
  source.useCount = 4;
  source.fontId = 3;
  book().styles.push_back(source);

  Excel_AddStyle(excelID(), "Copy", "Heading");
  Excel_AddStyle(excelID(), "Copy", "");  // a second "Copy", cloned from the default style
  ASSERT_EQ(book().styles.size(), 4u);
  // This reference points into the style list and may dangle once a style is added, so it is read
  // before "Bare" is appended.
  const ExcelStyle& copy = book().styles[2];
  EXPECT_EQ(copy.name, "Copy");
  EXPECT_EQ(copy.font.name, "Calibri");
  EXPECT_EQ(copy.borders.top, "thin");
  EXPECT_EQ(copy.useCount, 0);
  EXPECT_EQ(copy.fontId, 0);
  EXPECT_EQ(book().styles[3].font.name, book().styles[0].font.name);

  // Two styles are called "Copy" by now. The borders in the answer come from "Heading", so the
  // lookup takes the first match, the reverse of the sheet lookup by name. The keys stand in
  // alphabetical order, and the dump is compared as one text.
  EXPECT_EQ(Excel_GetStyleOptions(excelID(), "Copy").dump(),
            R"({"Alignment":"center, top","Borders":{"DiagonalColor":"112233","Top":"thin",)"
            R"("TopColor":"000000"},"Color":"FF0000","Decoration":"Bold, Italic",)"
            R"("FillColor":"00FF00","FillPattern":"solid","Font":"Calibri","FontFamily":"2",)"
            R"("FontSize":12,"NumFormat":"0.00","NumFormatCode":2,"StyleName":"Copy",)"
            R"("TextWrap":true})");
  // Size 0 and format id -1 count as not set. Such options are left out of the answer instead of
  // being listed with empty values.
  ExcelStyle bare;
  bare.name = "Bare";
  bare.font.size = 0;
  bare.numFmtId = -1;
  bare.verticalAlignment = "bottom";
  book().styles.push_back(bare);
  EXPECT_EQ(Excel_GetStyleOptions(excelID(), "Bare").dump(),
            R"({"Alignment":"bottom","StyleName":"Bare"})");

  EXPECT_EQ(errorText([&] { Excel_AddStyle(excelID(), "X", "Missing"); }),
            "Style not found: Missing");
  EXPECT_EQ(errorText([&] { Excel_GetStyleOptions(excelID(), "Missing"); }),
            "Style not found: Missing");
  EXPECT_EQ(errorText([&] { Excel_AddStyle(-1, "X"); }),
            "Invalid Excel_ID or workbook is not active.");
  EXPECT_EQ(errorText([&] { Excel_GetStyleOptions(makeExcelID(slot_ + 1), "Copy"); }),
            "Invalid Excel workbook ID.");
  // With no styles at all, even the default name can't be resolved, and the message differs from
  // the one for an unknown name.
  book().styles.clear();
  EXPECT_EQ(errorText([&] { Excel_AddStyle(excelID(), "X", "Default"); }),
            "No default style found.");
}

TEST_F(SheetQueriesTest, GridLines) {
  Excel_SetGridLines(id(1), 0);
  EXPECT_EQ(sheet(1).hideGridLines, 1);
  // Zero hides the lines and other values show them, while the stored flag has the opposite sense:
  // 5 is kept as 0.
  Excel_SetGridLines(id(1), 5);
  EXPECT_EQ(sheet(1).hideGridLines, 0);
  book().inUse = false;  // the slot is not consulted, only the positions
  Excel_SetGridLines(id(1), 0);
  EXPECT_EQ(sheet(1).hideGridLines, 1);
  for (int32_t bad : {-1, makeSheetID(slot_ + 1, 0), makeSheetID(slot_, 2)})
    EXPECT_EQ(errorText([&] { Excel_SetGridLines(bad, 0); }),
              "Excel_SetGridLines: Invalid Sheet ID");
  sheet().protection.isProtected = true;
  EXPECT_THROW(Excel_SetGridLines(id(), 1), std::runtime_error);
  EXPECT_EQ(sheet().hideGridLines, 0);
}

TEST_F(SheetQueriesTest, MergingJoinsTheTextsIntoTheTopLeftCell) {
  text(1, 1, "a");
  text(1, 2, "b");
  text(2, 1, "c");
  text(2, 2, "d");
  cell(1, 1).styleIndex = 0;
  Excel_MergeCells(id(), 1, 1, 1, 1);  // 1 by 1: nothing
  EXPECT_EQ(cell(1, 1).colSpan(), 0);
  EXPECT_FALSE(cell(1, 2).merged);

  // The arguments after the position are sizes and not end positions. Texts in a row are joined by
  // a space and rows by a carriage return, giving "a b" and "c d".
  Excel_MergeCells(id(), 1, 1, 2, 2);
  EXPECT_EQ(get(1, 1), "a b\rc d");
  EXPECT_EQ(cell(1, 1).rowSpan(), 2);
  EXPECT_EQ(cell(1, 1).colSpan(), 2);
  EXPECT_FALSE(cell(1, 1).merged);
  // Each covered cell is emptied and points back to the top-left cell with 1-based numbers, so a
  // reader can find the merge from any part of it.
  for (auto [r, c] : {std::pair{1, 2}, {2, 1}, {2, 2}}) {
    EXPECT_TRUE(cell(r, c).merged);
    EXPECT_TRUE(cell(r, c).noValue);
    EXPECT_EQ(cell(r, c).kind, kCellString);
    EXPECT_EQ(cell(r, c).mergeAnchorRow(), 1);
    EXPECT_EQ(cell(r, c).mergeAnchorColumn(), 1);
    EXPECT_EQ(get(r, c), "");
  }

  // A column of three: carriage returns only; numbers and formulas give their texts.
  number(1, 4, 2);
  EnsureGridSize(sheet(), 2, 4);
  EnsureGridSize(sheet(), 3, 4);
  cell(2, 4).kind = kCellFormula;
  cell(2, 4).setFormula("A1");
  cell(3, 4).kind = kCellDate;  // dates add nothing
  cell(3, 4).dateTime = 86400;
  cell(1, 4).styleIndex = 0;
  // A different style at the bottom shows that covered cells take over the style of the top-left
  // one, here 0.
  cell(3, 4).styleIndex = 5;
  Excel_MergeCells(id(), 1, 4, 3, 1);
  EXPECT_EQ(get(1, 4), "2.000000\r=A1");
  EXPECT_EQ(cell(1, 4).rowSpan(), 3);
  // A merge one column wide keeps 0 as its column span and not 1; code that uses the span as a
  // width has to allow for that.
  EXPECT_EQ(cell(1, 4).colSpan(), 0);
  EXPECT_EQ(cell(3, 4).styleIndex, 0);

  // Only texts are joined: a title over empty cells stays the title, and the separator
  // before a text is a carriage return only when it starts a later row.
  text(10, 1, "Title");
  Excel_MergeCells(id(), 10, 1, 1, 6);
  EXPECT_EQ(get(10, 1), "Title");
  text(12, 1, "x");
  text(13, 3, "y");
  text(13, 4, "z");
  // y starts row 13 and gets a carriage return although two empty cells precede it; z follows in
  // the same row and gets a space. Row 14 is empty and adds nothing.
  Excel_MergeCells(id(), 12, 1, 3, 4);
  EXPECT_EQ(get(12, 1), "x\ry z");

  // A top-left value with nothing to join keeps its kind: a number stays a number.
  number(16, 1, 2.5);
  Excel_MergeCells(id(), 16, 1, 2, 2);
  EXPECT_EQ(cell(16, 1).kind, kCellNumber);
  EXPECT_EQ(cell(16, 1).number, 2.5);
  EXPECT_EQ(cell(16, 1).rowSpan(), 2);

  // Empty cells: the top-left cell becomes an empty text (written, with the merge); the
  // grid grows to hold the range.
  const size_t strings = book().sharedStrings.size();
  Excel_MergeCells(id(), 20, 20, 2, 2);
  // The last row is 20 + 2 - 1 = 21, and likewise for the columns.
  EXPECT_EQ(sheet().rowCount, 21);
  EXPECT_EQ(sheet().columnCount, 21);
  EXPECT_EQ(cell(20, 20).kind, kCellString);
  EXPECT_TRUE(cell(20, 20).noValue);
  EXPECT_EQ(get(20, 20), "");
  // The empty top-left text isn't entered in the string table, so the number of strings stays the
  // same.
  EXPECT_EQ(book().sharedStrings.size(), strings);

  // A top-left cell without a value (the blank of an inserted row) shows the joined text.
  text(30, 1, "x");
  text(31, 2, "y");
  // The blank row becomes 31 and pushes y down to row 32, inside the range merged next. The blank
  // copied its text kind from row 30 but has no value.
  InsertRows(id(), 30, 1);
  ASSERT_TRUE(cell(31, 1).noValue);
  Excel_MergeCells(id(), 31, 1, 2, 2);
  EXPECT_FALSE(cell(31, 1).noValue);
  EXPECT_EQ(get(31, 1), "y");
}

TEST_F(SheetQueriesTest, MergesThatOverlapOrLeaveTheSheetAreRefused) {
  text(1, 1, "a");
  Excel_MergeCells(id(), 2, 2, 2, 2);
  const size_t strings = book().sharedStrings.size();
  // The existing merge covers B2:C3. The four ranges meet it at its last corner, at its first
  // corner, inside it, and along column C, where C1:C3 crosses it without starting in it.
  for (auto [row, column, rows, columns] :
       {std::tuple{3, 3, 2, 2}, {1, 1, 2, 2}, {2, 2, 1, 2}, {1, 3, 3, 1}})
    EXPECT_EQ(errorText([&] { Excel_MergeCells(id(), row, column, rows, columns); }),
              "Merge range overlaps an existing merge: " +
                  Excel_SheetAddress(4, "", row, column, row + std::max(rows, 1) - 1,
                                     column + std::max(columns, 1) - 1));
  // An unchanged string count shows that the overlap is found before the joined text is stored.
  EXPECT_EQ(book().sharedStrings.size(), strings);
  EXPECT_EQ(cell(1, 1).colSpan(), 0);
  EXPECT_EQ(get(1, 1), "a");

  const int32_t rows = sheet().rowCount;
  EXPECT_EQ(errorText([&] { Excel_MergeCells(id(), 0, 1, 2, 2); }),
            "Cell outside the sheet: row 0, column 1");
  // The range is checked by its last cell: 1048576 + 2 - 1 is row 1048577, one too many although
  // the first row is valid.
  EXPECT_EQ(errorText([&] { Excel_MergeCells(id(), 1048576, 1, 2, 1); }),
            "Cell outside the sheet: row 1048577, column 1");
  EXPECT_EQ(sheet().rowCount, rows);
  sheet().protection.isProtected = true;
  EXPECT_THROW(Excel_MergeCells(id(), 5, 5, 2, 2), std::runtime_error);
  EXPECT_EQ(errorText([&] { Excel_MergeCells(makeSheetID(slot_, 4), 1, 1, 2, 2); }),
            "Invalid Sheet Index");
}

}  // namespace
