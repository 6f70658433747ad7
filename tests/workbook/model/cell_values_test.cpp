// Cell values, grid growth, shared strings, cell formats, widths and heights.
#include <gtest/gtest.h>

#include <vector>

#include "workbook/cell_values.h"
#include "workbook_test_support.h"

namespace {

using namespace zyl;

// Sets values, formulas, widths and heights through the public calls and inspects the resulting
// cells, string table and style list. A value passes several stages: the position is checked, the
// grid grows, a style is chosen or derived, and then the value is stored. The failure tests pin
// down how far a refused call gets, since some of them leave changes behind. Styles are found by
// name and combined or dated ones are appended to the list, so the indexes expected in a test
// depend on the order of the calls before.
class CellValuesTest : public WorkbookTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the workbook is made, because newWorkbook belongs to it.
    WorkbookTest::SetUp();
    slot_ = newWorkbook();
    // The workbook handle also serves as the id of its first sheet: the sheet position sits in the
    // low bits and is 0 there.
    sheetID_ = makeExcelID(slot_);
  }
  ExcelWorkbook& book() { return workbookVector[slot_]; }
  ExcelSheet& sheet() { return book().sheets[0]; }
  ExcelCell& cell(int row, int column) { return sheet().cells.at(row - 1).at(column - 1); }
  // Adds a named style whose borders are the given sides.
  void addStyle(const std::string& name, const std::string& top, const std::string& left) {
    ExcelStyle style(name, "Calibri", "FF0000", 12, "00FF00", "solid");
    style.borders.top = top;
    // The color text is built from the style's name, as in "HeadTop", so a combined style shows
    // which of the two a side came from. A side left empty gets no color.
    style.borders.topColor.rgb = top.empty() ? "" : name + "Top";
    style.borders.left = left;
    style.borders.leftColor.rgb = left.empty() ? "" : name + "Left";
    book().styles.push_back(style);
  }

  int32_t slot_ = 0;
  int32_t sheetID_ = 0;
};

TEST_F(CellValuesTest, GridGrowsInBlocksAndRowsHoldOnlyTheCellsGiven) {
  // A request for one row allocates 50, but the addressed row receives just the one cell and the
  // used extent is 1 by 1. Allocated rows must not be mistaken for used ones.
  EnsureGridSize(sheet(), 1, 1);
  EXPECT_EQ(sheet().cells.size(), 50u);
  EXPECT_EQ(sheet().cells[0].size(), 1u);
  for (size_t j = 1; j < 50; ++j) {
    ASSERT_TRUE(sheet().cells[j].empty());
    ASSERT_EQ(RowSpan(sheet(), j), 1u);  // new rows span the sheet's width
  }
  EXPECT_EQ(sheet().rowCount, 1);
  EXPECT_EQ(sheet().columnCount, 1);

  EnsureGridSize(sheet(), 3, 5);
  // Asks for more columns in row 1 after row 3 was used. Row 1 grows to seven cells, row 3 keeps
  // its five, and the extent takes the larger value in each direction: 3 rows, 7 columns.
  EnsureGridSize(sheet(), 1, 7);
  EXPECT_EQ(sheet().cells[0].size(), 7u);
  EXPECT_TRUE(sheet().cells[1].empty());  // row 2 was never addressed
  EXPECT_EQ(RowSpan(sheet(), 1), 1u);
  EXPECT_EQ(sheet().cells[2].size(), 5u);
  EXPECT_EQ(sheet().rowCount, 3);
  EXPECT_EQ(sheet().columnCount, 7);
  // A row addressed beyond its span spans the sheet's width; it holds the cells given.
  EnsureGridSize(sheet(), 2, 3);
  EXPECT_EQ(sheet().cells[1].size(), 3u);
  EXPECT_EQ(RowSpan(sheet(), 1), 7u);

  EnsureRows(sheet(), 51);  // one row more than the grid has: 50 more
  EXPECT_EQ(sheet().cells.size(), 100u);
  EXPECT_TRUE(sheet().cells[99].empty());
  EXPECT_EQ(RowSpan(sheet(), 99), 7u);
  // From 100 rows a further block of 50 wouldn't reach 300, so the grid grows to the number asked
  // for.
  EnsureRows(sheet(), 300);
  EXPECT_EQ(sheet().cells.size(), 300u);
  EXPECT_EQ(sheet().rowCount, 3);  // EnsureRows leaves the used extent alone
}

TEST_F(CellValuesTest, PositionsOutsideTheSheetAreRefused) {
  // Zero, negative and one past the limit, for rows and columns; the two limits themselves are the
  // last valid positions.
  const struct {
    int32_t row, column;
  } cases[] = {{0, 1}, {1, 0}, {-3, 2}, {kMaxSheetRows + 1, 1}, {1, kMaxSheetColumns + 1}};
  for (const auto& c : cases) {
    EXPECT_THROW(EnsureGridSize(sheet(), c.row, c.column), std::out_of_range);
    EXPECT_THROW(SetCell(sheetID_, c.row, c.column, SheetValue::Int(1)), std::out_of_range);
  }
  // The position is checked before the grid grows, so a refused call leaves the sheet without a
  // single row.
  EXPECT_TRUE(sheet().cells.empty());
  EXPECT_EQ(sheet().rowCount, 0);
  const std::vector<SheetValue> values(3, SheetValue::Int(1));
  // Three values from the last column but one would end one column past the limit. The whole run
  // is refused, including the two values that would fit.
  EXPECT_THROW(SetCellsInRow(sheetID_, 1, kMaxSheetColumns - 1, values), std::out_of_range);
  // The start is the largest 32-bit number, so adding the length in that type would overflow. The
  // call has to refuse it and not wrap to a negative row.
  EXPECT_THROW(SetCellsInColumn(sheetID_, 0x7FFFFFFF, 1, values), std::out_of_range);
  EXPECT_TRUE(sheet().cells.empty());
}

TEST_F(CellValuesTest, ValuesOfEveryType) {
  const struct {
    SheetValue value;
    int32_t kind;
    double number;
    int64_t seconds;
  } cases[] = {
      {SheetValue::Int(-7), kCellNumber, -7.0, 0},
      {SheetValue::Long(5000000000), kCellNumber, 5e9, 0},
      {SheetValue::Double(2.5), kCellNumber, 2.5, 0},
      {SheetValue::Date(86400 * 3), kCellDate, 0.0, 86400 * 3},
      {SheetValue::Time(3600), kCellTime, 0.0, 3600},
      {SheetValue::Timestamp(1700000000), kCellDateTime, 0.0, 1700000000},
  };
  // Gives each value a column of its own in row 2, so the style checks after the loop can address
  // them by position: column 4 is the date, 5 the time, 6 the timestamp.
  int column = 1;
  for (const auto& c : cases) {
    SetCell(sheetID_, 2, column, c.value);
    const ExcelCell& stored = cell(2, column);
    EXPECT_EQ(stored.kind, c.kind) << column;
    EXPECT_FALSE(stored.noValue);
    // A number and a date live in different fields of the cell, and the kind says which of them is
    // valid.
    if (c.kind == kCellNumber) EXPECT_DOUBLE_EQ(stored.number, c.number) << column;
    else EXPECT_EQ(stored.dateTime, c.seconds) << column;
    ++column;
  }
  EXPECT_EQ(book().styles[cell(2, 1).styleIndex].name, "Default");
  EXPECT_EQ(book().styles[cell(2, 4).styleIndex].name, "Default_Date");
  EXPECT_EQ(book().styles[cell(2, 5).styleIndex].name, "Default_Time");
  EXPECT_EQ(book().styles[cell(2, 6).styleIndex].name, "Default_TimeStamp");
  // All six calls count on "Default", also the three whose cells end up with a style derived from
  // it.
  EXPECT_EQ(book().styles[0].useCount, 6);
}

TEST_F(CellValuesTest, SharedStringsAreDeduplicated) {
  SetCell(sheetID_, 1, 1, SheetValue::Text("Grün"));
  SetCell(sheetID_, 2, 1, SheetValue::Text("Other"));
  SetCell(sheetID_, 3, 1, SheetValue::Text("Grün"));
  SetCell(sheetID_, 4, 1, SheetValue::Text(""));
  // Strings keep the order of their first use. The repeated text shares index 0, and the empty one
  // isn't stored: its cell has the text kind and no value.
  EXPECT_EQ(book().sharedStrings.toVector(), (std::vector<std::string>{"Grün", "Other"}));
  EXPECT_EQ(cell(1, 1).kind, kCellString);
  EXPECT_EQ(cell(1, 1).sharedStringIndex, 0);
  EXPECT_EQ(cell(3, 1).sharedStringIndex, 0);
  EXPECT_EQ(cell(2, 1).sharedStringIndex, 1);
  EXPECT_EQ(cell(4, 1).kind, kCellString);
  EXPECT_TRUE(cell(4, 1).noValue);

  EXPECT_EQ(Excel_AddSharedString2(slot_, "Other"), 1);
  // Comparison is exact, so a lower-case spelling becomes a new entry at index 2. Valid indexes
  // are then 0 to 2, which makes 3 the first invalid one.
  EXPECT_EQ(Excel_AddSharedString2(slot_, "other"), 2);
  EXPECT_EQ(Excel_GetSharedString(slot_, 0), "Grün");
  for (int32_t index : {-1, 3})
    EXPECT_EQ(errorText([&] { Excel_GetSharedString(slot_, index); }),
              "Invalid shared string index.");
  for (int32_t bad : {-1, 5})
    EXPECT_EQ(errorText([&] { Excel_GetSharedString(bad, 0); }), "Invalid workbook index.");
  // A released workbook is refused with the same message as a slot that never existed.
  Excel_FreeWorkbook(slot_);
  EXPECT_EQ(errorText([&] { Excel_AddSharedString2(slot_, "x"); }), "Invalid workbook index.");
}

TEST_F(CellValuesTest, NewValueKeepsUnusedFieldsAndDropsFormula) {
  // The comma expression grows the grid first, because cell uses checked access and would throw on
  // an empty sheet. The reference stays usable since the later call addresses the same cell and
  // needs no growth.
  ExcelCell& target = (EnsureGridSize(sheet(), 1, 1), cell(1, 1));
  target.setFormula("A2*2");
  target.number = 4.0;
  target.noValue = true;
  // A timestamp writes the seconds and leaves the old number 4.0 where it is. Readers must go by
  // the kind, as the other field may hold a leftover.
  SetCell(sheetID_, 1, 1, SheetValue::Timestamp(10));
  EXPECT_TRUE(target.formula().empty());
  EXPECT_FALSE(target.noValue);
  EXPECT_DOUBLE_EQ(target.number, 4.0);
  EXPECT_EQ(target.dateTime, 10);
}

TEST_F(CellValuesTest, UnsupportedTypesFailAfterTheFormatIsChosen) {
  SetCell(sheetID_, 1, 1, SheetValue::Int(3));
  cell(1, 1).setFormula("B1");
  // The style is chosen and counted before the type is looked at. The first call and these eight
  // failures make a use count of 9, and the formula is gone too, although kind and number are
  // unchanged.
  for (int32_t type : {4, 9, 10, 11, 12, 13, 14, 0})
    EXPECT_EQ(errorText([&] { SetCell(sheetID_, 1, 1, SheetValue::OfType(type)); }),
              "Unsupported value type for cell")
        << type;
  EXPECT_EQ(cell(1, 1).kind, kCellNumber);
  EXPECT_DOUBLE_EQ(cell(1, 1).number, 3.0);
  EXPECT_TRUE(cell(1, 1).formula().empty());
  EXPECT_EQ(book().styles[0].useCount, 9);
}

TEST_F(CellValuesTest, NamedAndCombinedFormats) {
  addStyle("Head", "thin", "");
  addStyle("Box", "medium", "dashed");
  SetCell(sheetID_, 1, 1, SheetValue::Int(1), "Head");
  EXPECT_EQ(cell(1, 1).styleIndex, 1);
  EXPECT_EQ(book().styles[1].useCount, 1);

  // Blanks and tabs are removed even inside the names, so this reads as "Head" and "Box"; what
  // follows the second comma is ignored. The result is appended as "Head_Box" at index 3, after
  // "Default", "Head" and "Box".
  SetCell(sheetID_, 1, 2, SheetValue::Int(2), " He ad ,\tB o x, ignored");
  ASSERT_EQ(book().styles.size(), 4u);
  const ExcelStyle& combined = book().styles[3];
  EXPECT_EQ(combined.name, "Head_Box");
  EXPECT_EQ(cell(1, 2).styleIndex, 3);
  EXPECT_EQ(combined.borders.top, "thin");  // the primary's own side wins
  EXPECT_EQ(combined.borders.topColor.rgb, "HeadTop");
  EXPECT_EQ(combined.borders.left, "dashed");  // taken from the secondary
  EXPECT_EQ(combined.borders.leftColor.rgb, "BoxLeft");
  EXPECT_EQ(combined.font.name, "Calibri");
  EXPECT_EQ(combined.useCount, 2);  // the primary's count + 1

  // The pair now resolves to the style already in the list, so its count rises to 3 and the list
  // doesn't grow.
  SetCell(sheetID_, 1, 3, SheetValue::Int(3), "Head,Box");
  EXPECT_EQ(cell(1, 3).styleIndex, 3);
  EXPECT_EQ(book().styles.size(), 4u);
  EXPECT_EQ(book().styles[3].useCount, 3);

  const struct {
    const char* name;
    const char* error;
  } failures[] = {
      {"Nope", "Style not found: Nope"},
      {"No pe, Box", "Primary style not found: Nope"},
      {"Head, Gone", "Secondary style not found: Gone"},
      {"Nope, Gone", "Primary style not found: Nope"},
      {"default", "Style not found: default"},
  };
  for (const auto& f : failures) {
    // Starts from index 2 so that the fallback shows: a failed lookup leaves the cell with style
    // 0, while its number stays 1.0. If both names are unknown, the first one is reported.
    cell(1, 1).styleIndex = 2;
    EXPECT_EQ(errorText([&] { SetCell(sheetID_, 1, 1, SheetValue::Int(9), f.name); }), f.error);
    EXPECT_EQ(cell(1, 1).styleIndex, 0);
    EXPECT_DOUBLE_EQ(cell(1, 1).number, 1.0);
  }
}

TEST_F(CellValuesTest, DateFormatsAreDerivedOnce) {
  SetCell(sheetID_, 1, 1, SheetValue::Date(0));
  SetCell(sheetID_, 2, 1, SheetValue::Date(86400));
  SetCell(sheetID_, 3, 1, SheetValue::Timestamp(90000));
  // Three styles for three values: the second date finds "Default_Date" by name, and the timestamp
  // adds one of its own.
  ASSERT_EQ(book().styles.size(), 3u);
  const ExcelStyle& date = book().styles[1];
  EXPECT_EQ(date.name, "Default_Date");
  // Id 14 is the built-in date format of spreadsheet files and needs no text. The timestamp has
  // its own format text instead, and -1 marks that no built-in id applies.
  EXPECT_EQ(date.numFmtId, 14);
  EXPECT_TRUE(date.numFmt.empty());
  EXPECT_EQ(date.styleType, ExcelStyle::Date);
  EXPECT_EQ(cell(2, 1).styleIndex, 1);
  // Both references lead into the style list. They are read before the next derivation appends a
  // style, which could move the list.
  const ExcelStyle& stamp = book().styles[2];
  EXPECT_EQ(stamp.name, "Default_TimeStamp");
  EXPECT_EQ(stamp.numFmtId, -1);
  EXPECT_EQ(stamp.numFmt, "d/m/yy\\ hh:mm:ss;@");
  EXPECT_EQ(stamp.styleType, ExcelStyle::DateTime);

  const int32_t time = GetDateTimeStyle(book(), "Default", ExcelStyle::Time);
  EXPECT_EQ(book().styles[time].numFmtId, 21);
  // A style that already shows dates is returned as it is, so repeated use can't pile up names
  // such as "Default_Date_Date".
  EXPECT_EQ(GetDateTimeStyle(book(), "Default_Date", ExcelStyle::Date), 1);  // already a date
  const int32_t other = GetDateTimeStyle(book(), "Default", ExcelStyle::NotDateTime);
  EXPECT_EQ(other, 0);  // the style already shows no date
  // Turns the default into a date style, so that asking for no date now has something to remove.
  // The derived copy has no format id, and its name ends in "_xx".
  book().styles[0].styleType = ExcelStyle::Date;
  const int32_t xx = GetDateTimeStyle(book(), "Default", ExcelStyle::NotDateTime);
  EXPECT_EQ(book().styles[xx].name, "Default_xx");
  EXPECT_EQ(book().styles[xx].numFmtId, -1);
  EXPECT_EQ(errorText([&] { GetDateTimeStyle(book(), "Gone", ExcelStyle::Date); }),
            "Style 'Gone' not found in workbook.");
}

TEST_F(CellValuesTest, DatesWithACombinedFormatKeepItsBorders) {
  addStyle("Head", "", "");
  addStyle("Box", "thin", "");
  // The two names are combined first and the date style is derived from the result, hence
  // "Head_Box_Date". The top border comes from "Box", because "Head" has none.
  SetCell(sheetID_, 1, 1, SheetValue::Date(0), "Head, Box");
  const ExcelStyle& style = book().styles[cell(1, 1).styleIndex];
  EXPECT_EQ(style.name, "Head_Box_Date");
  EXPECT_EQ(style.borders.top, "thin");
  EXPECT_EQ(style.numFmtId, 14);
}

TEST_F(CellValuesTest, DefaultNeedsAStyleList) {
  EnsureGridSize(sheet(), 1, 1);
  // Even the default format needs an entry in the list; with none there, setting a value fails
  // instead of leaving the cell without a style.
  book().styles.clear();
  EXPECT_EQ(errorText([&] { SetCell(sheetID_, 1, 1, SheetValue::Int(1)); }),
            "No default style found.");
  const int32_t released = newWorkbook();
  Excel_FreeWorkbook(released);
  // This sheet belongs to no workbook. The id alone decides about the styles, so the released
  // workbook is refused although the sheet can be written.
  ExcelSheet loose;
  EnsureGridSize(loose, 1, 1);
  EXPECT_EQ(errorText([&] {
              SetCellValue(makeExcelID(released), loose, 1, 1, SheetValue::Int(1), "Default");
            }),
            "Invalid SheetID or workbook is not active.");
}

TEST_F(CellValuesTest, RowsAndColumnsOfValues) {
  const std::vector<SheetValue> values{SheetValue::Int(1), SheetValue::Text("two"),
                                      SheetValue::Double(3.5)};
  // Three values from column 3 reach column 5, so the row holds five cells, the first two of them
  // empty.
  SetCellsInRow(sheetID_, 2, 3, values);
  EXPECT_EQ(sheet().cells[1].size(), 5u);
  EXPECT_DOUBLE_EQ(cell(2, 3).number, 1.0);
  EXPECT_EQ(cell(2, 4).kind, kCellString);
  EXPECT_DOUBLE_EQ(cell(2, 5).number, 3.5);

  // The column starts in rows that are shorter than the target column.
  SetCell(sheetID_, 8, 1, SheetValue::Int(0));
  SetCellsInColumn(sheetID_, 5, 9, values);
  EXPECT_DOUBLE_EQ(cell(5, 9).number, 1.0);
  EXPECT_EQ(cell(6, 9).kind, kCellString);
  EXPECT_DOUBLE_EQ(cell(7, 9).number, 3.5);
  EXPECT_EQ(sheet().rowCount, 8);
  EXPECT_EQ(sheet().columnCount, 9);

  const std::vector<SheetValue> failing{SheetValue::Int(1), SheetValue::OfType(4),
                                       SheetValue::Int(3)};
  // The grid is extended for all three values first, and then they are written one by one. The
  // first stays, the second fails, and the third cell exists but is empty; the row count is
  // already 22. There is no rollback.
  EXPECT_EQ(errorText([&] { SetCellsInColumn(sheetID_, 20, 1, failing); }),
            "Unsupported value type for cell");
  EXPECT_DOUBLE_EQ(cell(20, 1).number, 1.0);
  EXPECT_EQ(cell(22, 1).kind, kCellEmpty);
  EXPECT_EQ(sheet().rowCount, 22);

  const size_t rows = sheet().cells.size();
  // An empty list changes nothing, not even the grid.
  SetCellsInRow(sheetID_, 1, 1, {});
  SetCellsInColumn(sheetID_, 1, 1, {});
  EXPECT_EQ(sheet().cells.size(), rows);
}

TEST_F(CellValuesTest, ProtectedSheetsRefuseValuesAndSizes) {
  sheet().protection.isProtected = true;
  const std::vector<SheetValue> one{SheetValue::Int(1)};
  const std::function<void()> actions[] = {
      [&] { SetCell(sheetID_, 1, 1, SheetValue::Int(1)); },
      [&] { SetCellsInRow(sheetID_, 1, 1, one); },
      [&] { SetCellsInColumn(sheetID_, 1, 1, one); },
      [&] { SetColumnWidth(sheetID_, 1, 5.0); },
      [&] { SetRowHeight(sheetID_, 1, 5.0); },
  };
  for (const auto& action : actions)
    EXPECT_EQ(errorText(action).rfind("Cannot modify a protected sheet.", 0), 0u);
  // Protection is checked before anything is allocated, so neither rows nor widths appear.
  EXPECT_TRUE(sheet().cells.empty());
  EXPECT_TRUE(sheet().columnWidths.empty());
}

TEST_F(CellValuesTest, FormulasAreIndexedWithTheirReferences) {
  // The sheet has to exist before the formula is set, so that the name in 'Data'!C4 resolves to
  // position 1.
  Excel_AddSheet(slot_, "Data");
  SetCell(sheetID_, 2, 3, SheetValue::Double(7.5));
  // Clears the value on purpose: setting a formula must mark the cell as holding one again, with
  // 7.5 kept as its cached result.
  cell(2, 3).noValue = true;
  SetFormula(sheetID_, 2, 3, "=SUM(A1:B2)+'Data'!C4");
  const ExcelCell& target = cell(2, 3);
  EXPECT_EQ(target.kind, kCellNumber);
  EXPECT_EQ(target.formula(), "SUM(A1:B2)+'Data'!C4");
  EXPECT_DOUBLE_EQ(target.number, 7.5);  // the cached result stays
  EXPECT_FALSE(target.noValue);
  ASSERT_EQ(sheet().formulas.size(), 1u);
  const Formulas& record = sheet().formulas[0];
  // The record counts its own place from 0, so C2 is row 1, column 2. The references below count
  // from 1: B2 is sheet 0, row 2, column 2, and C4 on "Data" is sheet 1, row 4, column 3.
  EXPECT_EQ(record.row, 1);
  EXPECT_EQ(record.column, 2);
  EXPECT_EQ(record.sharedIndex, -1);
  const std::vector<CellReference> expected{
      {0, 1, 1, false}, {0, 2, 2, false}, {1, 4, 3, false}};
  EXPECT_EQ(record.references, expected);

  // On the second sheet, references without a prefix belong to that sheet; setting a
  // formula again appends a further record.
  const int32_t data = makeSheetID(slot_, 1);
  SetFormula(data, 1, 1, "A2*2");
  SetFormula(data, 1, 1, "A3*2");
  const ExcelSheet& second = book().sheets[1];
  // The older record isn't replaced, so one cell can have two. The cell's text and the last record
  // agree on A3; the first still refers to A2.
  ASSERT_EQ(second.formulas.size(), 2u);
  EXPECT_EQ(second.formulas[1].references, (std::vector<CellReference>{{1, 3, 1, false}}));
  EXPECT_EQ(second.cells[0][0].formula(), "A3*2");

  // The style lookup fails before a record is added, so the count stays at one.
  EXPECT_EQ(errorText([&] { SetFormula(sheetID_, 1, 1, "A1", "Gone"); }), "Style not found: Gone");
  EXPECT_EQ(sheet().formulas.size(), 1u);
  EXPECT_EQ(errorText([&] { SetFormula(makeSheetID(slot_, 2), 1, 1, "A1"); }),
            "Invalid Sheet Index");
}

TEST_F(CellValuesTest, ColumnWidthsAndRowHeights) {
  SetColumnWidth(sheetID_, 4, 25.5);
  // Setting column 4 fills the columns before it with the width 10.0. Rows are filled with 0.0
  // instead, so an unset height can be told from a chosen one.
  EXPECT_EQ(sheet().columnWidths, (std::vector<double>{10.0, 10.0, 10.0, 25.5}));
  SetColumnWidth(sheetID_, 2, 7.0);
  EXPECT_EQ(sheet().columnWidths, (std::vector<double>{10.0, 7.0, 10.0, 25.5}));
  SetRowHeight(sheetID_, 3, 30.0);
  EXPECT_EQ(sheet().rowHeights, (std::vector<double>{0.0, 0.0, 30.0}));

  // Setting the lowest bit of the id selects a second sheet, which this workbook doesn't have. The
  // last two cases go one past the limits, to column 16385 and row 1048577.
  const struct {
    std::function<void()> action;
    const char* error;
  } failures[] = {
      {[&] { SetColumnWidth(sheetID_, 0, 1.0); }, "Invalid column number. Must be greater than 0."},
      {[&] { SetRowHeight(sheetID_, -2, 1.0); }, "Invalid Row number. Must be greater than 0."},
      {[&] { SetColumnWidth(sheetID_ | 1, 1, 1.0); }, "Invalid sheet index in SheetID."},
      {[&] { SetRowHeight(makeExcelID(9), 1, 1.0); }, "Invalid SheetID or workbook is not active."},
      {[&] { SetColumnWidth(-1, 1, 1.0); }, "Invalid SheetID or workbook is not active."},
      {[&] { SetColumnWidth(sheetID_, kMaxSheetColumns + 1, 1.0); },
       "Column outside the sheet: 16385"},
      {[&] { SetRowHeight(sheetID_, kMaxSheetRows + 1, 1.0); }, "Row outside the sheet: 1048577"},
  };
  for (const auto& f : failures) EXPECT_EQ(errorText(f.action), f.error);
}

TEST(DateFormatCodes, LettersOfDatesAndTimes) {
  // A code counts as a date if it has a letter of dates or times, in either case: a lone "S" is
  // enough. Digits, separators, the text sign and an empty code don't.
  const struct {
    const char* code;
    bool date;
  } cases[] = {{"d/m/yy", true}, {"HH:MM", true}, {"[$-409]mmmm", true}, {"S", true},
               {"0.00", false},  {"#,##0", false}, {"", false},           {"@", false}};
  for (const auto& c : cases) EXPECT_EQ(IsDateNumFmt(c.code), c.date) << c.code;
}

}  // namespace
