// Cell addresses, formula references and their rewriting.
#include "workbook/cell_references.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace zyl {
namespace {

// There is no zero digit: letters count from 1 to 26, so Z is 26 and AA is 1*26+1 = 27. XFD is
// 24*676 + 6*26 + 4 = 16384.
TEST(CellAddress, ParsesColumnsInBijectiveBase26) {
  struct Case {
    const char* address;
    int row;
    int column;
  };
  // The last two rows mark the lenient edges: a leading zero in the row is dropped, and row 0
  // still parses here, although extractCellRefs passes over A0 in a formula.
  const Case cases[] = {
      {"A1", 1, 1},       {"Z9", 9, 26},        {"AA10", 10, 27},         {"AZ1", 1, 52},
      {"BA1", 1, 53},     {"ZZ3", 3, 702},      {"AAA1", 1, 703},         {"XFD1048576", 1048576, 16384},
      {"B05", 5, 2},      {"A0", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCellRef(c.address), std::make_pair(c.row, c.column)) << c.address;
  }
}

TEST(CellAddress, RejectsMalformedAddresses) {
  // The whole text has to be one bare uppercase address. Absolute marks, sheet prefixes, ranges
  // and surrounding blanks are refused here and have to be dealt with before the call.
  for (const char* text : {"a1", "$A$1", "A$1", "A", "1", "", "Sheet1!A1", " A1", "A1 ", "A1:B2", "A-1"}) {
    try {
      parseCellRef(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid cell reference: ") + text);
    }
  }
}

// Well-formed text whose number is too large raises a different type than malformed text. Neither
// exception derives from the other, so a handler for invalid_argument alone lets this one through.
TEST(CellAddress, NumbersBeyondAnIntAreOutOfRange) {
  EXPECT_THROW(parseCellRef("A99999999999"), std::out_of_range);
  EXPECT_THROW(parseCellRef("ZZZZZZZZZZZZZZ1"), std::out_of_range);
}

TEST(CellAddress, PrintsAddressesWithAbsoluteMarks) {
  struct Case {
    int row;
    int column;
    const char* address;
  };
  // The sign carries the absolute mark: -5, -2 prints as $B$5. Column 0 leaves the letters out,
  // giving a bare row such as 7 or $7. The smallest int has no positive counterpart in int, so its
  // magnitude 2147483648 has to be formed in a wider or unsigned type.
  const Case cases[] = {
      {5, 28, "AB5"},  {-5, -2, "$B$5"}, {5, -2, "$B5"},   {-5, 2, "B$5"},        {7, 0, "7"},
      {-7, 0, "$7"},   {1, 702, "ZZ1"},  {1, 703, "AAA1"}, {1, 26, "Z1"},         {1, 27, "AA1"},
      {1, 52, "AZ1"},  {1, 53, "BA1"},   {0, 1, "A0"},     {1048576, 16384, "XFD1048576"},
      {std::numeric_limits<int>::min(), 1, "A$2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowColumnToExcelAddress(c.row, c.column), c.address) << c.row << "," << c.column;
  }
  EXPECT_EQ(ColumnLetters(16384), "XFD");
  EXPECT_EQ(ColumnLetters(0), "");
}

TEST(CellAddress, PrintAndParseAgreeOnEveryColumn) {
  for (int column = 1; column <= kMaxColumn; ++column) {
    const std::string address = RowColumnToExcelAddress(3, column);
    ASSERT_EQ(parseCellRef(address), std::make_pair(3, column)) << address;
  }
}

TEST(CellRange, SplitsAndCountsColumns) {
  EXPECT_EQ(SplitRange("B2:D9"), std::make_pair(std::string("B2"), std::string("D9")));
  EXPECT_EQ(SplitRange("C3"), std::make_pair(std::string("C3"), std::string("C3")));
  // The split is at the first colon and the remainder stays as it is; without a colon the one
  // address serves as both ends.
  EXPECT_EQ(SplitRange("A1:B2:C3"), std::make_pair(std::string("A1"), std::string("B2:C3")));
  EXPECT_EQ(SplitRange(":"), std::make_pair(std::string(), std::string()));
  // Both ends count: B is 2 and D is 4, so 4 - 2 + 1 = 3.
  EXPECT_EQ(GetColumnCountFromRef("B2:D9"), 3);
  EXPECT_EQ(GetColumnCountFromRef("C3"), 1);
  EXPECT_EQ(GetColumnCountFromRef("A1:XFD1"), 16384);
  EXPECT_THROW(GetColumnCountFromRef("$B$2:D9"), std::invalid_argument);
}

// (sheet, row, column, from the shared range)
using Ref = std::tuple<int, int, int, bool>;

std::vector<Ref> refs_of(const std::string& formula, const std::string& shared_range = "") {
  // "Data" is listed twice on purpose: the expected index is 1, so the first sheet of that name
  // wins. References without a prefix come out as sheet 0, the last argument of the call below.
  const std::vector<std::string> sheets{"Sheet1", "Data", "My 'Q1' data", "Data"};
  std::vector<Ref> out;
  for (const CellReference& r : extractCellRefs(formula, shared_range, sheets, 0)) {
    out.emplace_back(r.sheet, r.row, r.column, r.inSharedRange);
  }
  return out;
}

TEST(FormulaReferences, FindsAddressesRangesAndSheetPrefixes) {
  struct Case {
    const char* formula;
    std::vector<Ref> refs;
  };
  // A range gives a record for each of its two corners, not for the cells between. A prefix covers
  // both corners but ends with the range, so C3 after 'Data'!A1:B2 is back on sheet 0, where
  // unknown sheet names land too. A doubled quote inside a quoted name stands for one.
  const Case cases[] = {
      {"=SUM($A$1:B3)*'Data'!C2", {{0, 1, 1, false}, {0, 3, 2, false}, {1, 2, 3, false}}},
      {"=A1+'Data'!B2", {{0, 1, 1, false}, {1, 2, 2, false}}},
      {"='Nope'!C4", {{0, 4, 3, false}}},
      {"='Q1 sales'!A1", {{0, 1, 1, false}}},
      {"='My ''Q1'' data'!B$7", {{2, 7, 2, false}}},
      {"='Data'!A1:B2+C3", {{1, 1, 1, false}, {1, 2, 2, false}, {0, 3, 3, false}}},
      {"=Data!D4+Sheet1!E5+Nope!F6", {{1, 4, 4, false}, {0, 5, 5, false}, {0, 6, 6, false}}},
      {"=$A1*B$2", {{0, 1, 1, false}, {0, 2, 2, false}}},
      {"A1", {{0, 1, 1, false}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(refs_of(c.formula), c.refs) << c.formula;
}

TEST(FormulaReferences, NamesNumbersAndTextsAreNotAddresses) {
  struct Case {
    const char* formula;
    std::vector<Ref> refs;
  };
  // What follows a candidate decides as much as its shape: LOG and TAB are columns within XFD, so
  // only the "(" or "[" behind LOG10 and TAB1 rules them out. An address is also refused inside a
  // longer word or number, in lowercase, or past XFD or row 1048576. An unclosed text runs to the
  // end of the formula.
  const Case cases[] = {
      {"=LOG10(B2)+ATAN2(C3,1)", {{0, 2, 2, false}, {0, 3, 3, false}}},
      {"=DEC2HEX(A1)&\"B2\"&\"say \"\"C3\"\"\"", {{0, 1, 1, false}}},
      {"=1.5E10+E10+xA1+A1B2", {{0, 10, 5, false}}},
      {"=Table1[Col]+TAB1[X]+a1", {}},
      {"=XFE1+A0+A1048577+XFD1048576", {{0, 1048576, 16384, false}}},
      {"=SUM(A1:B)+C1:LOG10(2)", {{0, 1, 1, false}, {0, 1, 3, false}}},
      {"=\"unterminated A1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(refs_of(c.formula), c.refs) << c.formula;
}

// The formula's own references come first, then the corners of the shared range. Only the range up
// to the first blank is used, a single cell gives one record, and a sheet prefix there does not
// change the sheet from 0.
TEST(FormulaReferences, SharedRangeReferencesFollowFlagged) {
  EXPECT_EQ(refs_of("=A2*2", "B2:B10"), (std::vector<Ref>{{0, 2, 1, false}, {0, 2, 2, true}, {0, 10, 2, true}}));
  EXPECT_EQ(refs_of("=A2*2", "$B$2"), (std::vector<Ref>{{0, 2, 1, false}, {0, 2, 2, true}}));
  EXPECT_EQ(refs_of("", "B2 C3:D4"), (std::vector<Ref>{{0, 2, 2, true}}));
  EXPECT_EQ(refs_of("", "'Data'!B2:C3 D4"), (std::vector<Ref>{{0, 2, 2, true}, {0, 3, 3, true}}));
}

// The search resumes behind the inserted text; otherwise replacing A1 by A1A1 would find itself
// forever. Matches are taken from the left without overlap, so "aaa" becomes "ba", and an empty
// pattern changes nothing.
TEST(FormulaRewrite, SubstituteNeverSearchesInsertedText) {
  std::string text = "A1+A1";
  substituteFormula(text, "A1", "A1A1");
  EXPECT_EQ(text, "A1A1+A1A1");
  text = "aaa";
  substituteFormula(text, "aa", "b");
  EXPECT_EQ(text, "ba");
  substituteFormula(text, "", "x");
  EXPECT_EQ(text, "ba");
}

TEST(FormulaRewrite, UpdateReplacesWholeAddressesKeepingMarks) {
  struct Case {
    const char* formula;
    int old_row, old_column, new_row, new_column;
    const char* result;
  };
  // A10 and BA1 contain the text A1 but are other addresses, so a plain text replacement would
  // damage them. Sheet prefixes are not compared: 'Data'!B5 moves along with B5.
  const Case cases[] = {
      {"=A1+A10+BA1", 1, 1, 2, 1, "=A2+A10+BA1"},
      {"=$A$1+A$1+$A1+A1", 1, 1, 2, 1, "=$A$2+A$2+$A2+A2"},
      {"=SUM(B5:C5)", 5, 2, 5, 4, "=SUM(D5:C5)"},
      {"='Data'!B5+\"B5\"+LOG10(B5)", 5, 2, 6, 2, "='Data'!B6+\"B5\"+LOG10(B6)"},
      {"=Z1", 1, 26, 1, 27, "=AA1"},
      {"=C3", 1, 1, 2, 2, "=C3"},
  };
  for (const Case& c : cases) {
    std::string formula = c.formula;
    updateFormulaReference(formula, c.old_row, c.old_column, c.new_row, c.new_column);
    EXPECT_EQ(formula, c.result) << c.formula;
  }
}

// Moves every reference of `formula` on `edited` at or below `from_row` down by `count`,
// as an inserted row does.
std::string insert_rows(const std::string& formula, int edited, int from_row, int count) {
  const std::vector<std::string> sheets{"Sheet1", "Data"};
  const std::vector<CellReference> before = extractCellRefs(formula, "", sheets, 0);
  // The copy keeps order and length, so the record at an index in `after` is the new place of the
  // one at that index in `before`.
  std::vector<CellReference> after = before;
  for (CellReference& r : after) {
    if (r.sheet == edited && r.row >= from_row) r.row += count;
  }
  std::string text = formula;
  rewriteCellRefs(text, before, after);
  return text;
}

TEST(FormulaRewrite, EveryReferenceMovesExactlyOnce) {
  EXPECT_EQ(insert_rows("=SUM(A5:A6)", 0, 5, 1), "=SUM(A6:A7)");
  // Replacing one address after another would turn A5 into A6 and then that A6 into A7, giving
  // =A7+A7+A7.
  EXPECT_EQ(insert_rows("=A5+A6+A5", 0, 5, 1), "=A6+A7+A6");
  EXPECT_EQ(insert_rows("=SUM(B2:B9)", 0, 3, 1), "=SUM(B2:B10)");
  EXPECT_EQ(insert_rows("=A5+'Data'!A5+Data!$A$5", 1, 5, 1), "=A5+'Data'!A6+Data!$A$6");
  EXPECT_EQ(insert_rows("=A5+'Data'!A5", 0, 5, 2), "=A7+'Data'!A5");
  EXPECT_EQ(insert_rows("=LOG10(A9)&\"A9\"", 0, 1, 1), "=LOG10(A10)&\"A9\"");
}

// Records pair with the text's references by position. B2 stands where the record of I9 is due, so
// it stays, and I9 itself is not sought further on and keeps its row.
TEST(FormulaRewrite, RewriteLeavesTextsOutOfStepWithTheirRecords) {
  const std::vector<CellReference> before{{0, 1, 1, false}, {0, 9, 9, false}};
  const std::vector<CellReference> after{{0, 2, 1, false}, {0, 10, 9, false}};
  std::string text = "=A1+B2+I9";
  rewriteCellRefs(text, before, after);
  EXPECT_EQ(text, "=A2+B2+I9");

  std::string range = "$B$2:B10";
  const std::vector<CellReference> shared_before{{0, 2, 2, true}, {0, 10, 2, true}};
  const std::vector<CellReference> shared_after{{0, 2, 3, true}, {0, 10, 3, true}};
  rewriteCellRefs(range, shared_before, shared_after);
  EXPECT_EQ(range, "$C$2:C10");

  std::string lost = "=A1";
  // Row 0 cannot be written as a target. The text must be unchanged after the throw, so a caller
  // that catches it still holds the old formula.
  const std::vector<CellReference> to_nowhere{{0, 0, 1, false}};
  EXPECT_THROW(rewriteCellRefs(lost, std::vector<CellReference>{{0, 1, 1, false}}, to_nowhere),
               std::invalid_argument);
  EXPECT_EQ(lost, "=A1");
}

TEST(SerialDates, ConvertBothWays) {
  // 25569 is the serial of 1970-01-01. 946684800 seconds are 10957 days, and 25569 + 10957 =
  // 36526.
  EXPECT_DOUBLE_EQ(ZYLToExcelDate(0), 25569.0);
  EXPECT_DOUBLE_EQ(ZYLToExcelDate(946684800), 36526.0);  // 2000-01-01
  EXPECT_DOUBLE_EQ(ZYLToExcelDate(-43200), 25568.5);
  EXPECT_EQ(ExcelToZYLDate(25569.5), 43200);
  EXPECT_EQ(ExcelToZYLDate(36526.0), 946684800);
  // 86400 / 256 = 337.5, a tie that rounds away from zero on both sides of the epoch.
  EXPECT_EQ(ExcelToZYLDate(25569.0 + 1.0 / 256), 338);   // 337.5 seconds
  EXPECT_EQ(ExcelToZYLDate(25569.0 - 1.0 / 256), -338);  // -337.5 seconds
  EXPECT_EQ(ExcelToZYLDate(0.0), -2209161600);              // 1899-12-30
  // Casting such values to an integer is undefined in C++, so they have to be refused before the
  // conversion.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_THROW(ExcelToZYLDate(bad), std::out_of_range);
  }
}

// Every second of a day, alone and on a date, is the serial nearest its exact value and
// reads back to itself; rounding to the microsecond keeps it.
TEST(SerialDates, EverySecondOfADayIsExactAndReadsBack) {
  const int64_t day = 1709251200;  // 2024-03-01
  for (int64_t second = 0; second < 86400; ++second) {
    const double time = TimeOfDaySerial(second);
    ASSERT_EQ(time, static_cast<double>(second) / 86400) << second;
    ASSERT_EQ(RoundSerialToMicrosecond(time), time) << second;
    ASSERT_EQ(std::llround(time * 86400), second) << second;
    const double stamp = ZYLToExcelDate(day + second);
    // The seconds are summed as 64-bit integers, since 45352 * 86400 exceeds a 32-bit int, and the
    // single division then rounds only once. 45352 is 25569 + 19783, the serial of the date above.
    ASSERT_EQ(stamp, static_cast<double>(int64_t{45352} * 86400 + second) / 86400) << second;
    ASSERT_EQ(RoundSerialToMicrosecond(stamp), stamp) << second;
    ASSERT_EQ(ExcelToZYLDate(stamp), day + second) << second;
  }
  EXPECT_EQ(TimeOfDaySerial(40860), 0.47291666666666665);  // 11:21
  // Whole days drop out in both directions: -86400 + 40860 = -45540 still gives 11:21.
  EXPECT_EQ(TimeOfDaySerial(86400 + 40860), TimeOfDaySerial(40860));
  EXPECT_EQ(TimeOfDaySerial(-86400 + 40860), TimeOfDaySerial(40860));
  // 0.4 microseconds is less than half a step and rounds away. A serial as large as 1e300 has no
  // fraction to round and has to come back unchanged.
  EXPECT_EQ(RoundSerialToMicrosecond(0.5 + 0.4 / 86400e6), 0.5);
  EXPECT_EQ(RoundSerialToMicrosecond(1e300), 1e300);
}

}  // namespace
}  // namespace zyl
