// Reading worksheet parts: hand-written parts with every kind of cell (shared and inline
// strings, numbers, booleans, errors, formulas and shared formulas, dates by their cell
// format), merges, column widths, grid lines, protection and table parts; references;
// malformed parts; and round trips through the worksheet and styles writers.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "workbook/styles_reader.h"
#include "workbook/styles_writer.h"
#include "workbook/workbook_model.h"
#include "workbook/worksheet_reader.h"
#include "workbook/worksheet_writer.h"
#include "workbook/xlsx_reader.h"
#include "workbook/xml_scanner.h"

namespace {

using zyl::ExcelCell;
using zyl::ExcelSheet;
using zyl::ExcelStyle;
using zyl::ExcelWorkbook;

// Formats 0 plain, 1 date, 2 time, 3 date-time, 4 plain.
ExcelWorkbook workbookWithFormats() {
  // A cell's s attribute is a position in this list, so the order here is what gives s="1" its
  // meaning of a date in the tests below. Only styleType is set, so these reads depend on the date
  // class alone and not on any number format text.
  ExcelWorkbook book;
  const ExcelStyle::StyleType types[] = {ExcelStyle::NotDateTime, ExcelStyle::Date, ExcelStyle::Time,
                                         ExcelStyle::DateTime, ExcelStyle::NotDateTime};
  for (ExcelStyle::StyleType type : types) {
    ExcelStyle style;
    style.styleType = type;
    book.styles.push_back(style);
  }
  return book;
}

// Both extra pieces are raw XML: before lands ahead of sheetData, as sheetViews and cols do, and
// after lands behind it, as mergeCells does. The root declares the r prefix, without which a
// test's r:id attributes would use an undeclared namespace.
std::string worksheet(const std::string& sheetData, const std::string& before = "",
                      const std::string& after = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
         before + "<sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
}

// The sheet is new on each call but the workbook belongs to the caller, so style use counts add up
// when a test reads several parts with the same book.
ExcelSheet read(const std::string& xml, ExcelWorkbook& book) {
  ExcelSheet sheet;
  zyl::ParseSheetText(xml, sheet, book);
  return sheet;
}

// Serial 25569 is 1970-01-01, so 45000 is 19431 days later, or 1678838400 seconds (2023-03-15).
// The LL suffix keeps the whole product in 64 bits.
constexpr int64_t kSerial45000 = (45000LL - 25569) * 86400;

// One part holds the cell kinds side by side, and the expectations use zero-based indexes:
// cells[3][1] is B4. Changing a reference in the part also moves the row and column counts, the
// formula positions and the style use counts checked further down.
TEST(WorksheetReader, CellsOfEveryKind) {
  ExcelWorkbook book = workbookWithFormats();
  const ExcelSheet sheet = read(worksheet(R"(
    <row r="1" spans="1:4"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3.25</v></c><c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><v>#DIV/0!</v></c></row>
    <row r="2"><c r="C2" s="3" t="s"><v>5</v></c><c r="D2" t="inlineStr"><is><t xml:space="preserve"> in line </t></is></c></row>
    <row r="3"><c r="A3" t="str"><f>CONCAT("a","b")</f><v>ab</v></c><c r="B3" s="1"><f>TODAY()</f><v>45000</v></c><c r="C3" s="4"/></row>
    <row r="4"><c r="B4"><f t="shared" ref="B4:B9" si="0">A4*2</f><v>8</v></c><c r="C4" t="inlineStr"><is><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r></is></c></row>
    <row r="5"><c r="B5"><f t="shared" si="0"/><v>10</v></c></row>
  )"),
                              book);
  // The counts come from the furthest cells, B5 for the rows and D1 for the columns. Rows 4 and 5
  // end before column D, so the column count is not the size of each row.
  ASSERT_EQ(sheet.cells.size(), 5u);
  EXPECT_EQ(sheet.rowCount, 5);
  EXPECT_EQ(sheet.columnCount, 4);

  // A t="s" cell carries only its index into the shared strings. The text stays empty because this
  // read is given no string table to look it up in.
  const ExcelCell& shared = sheet.cells[0][0];
  EXPECT_EQ(shared.kind, zyl::kCellString);
  EXPECT_EQ(shared.sharedStringIndex, 0);
  EXPECT_EQ(shared.text, "");
  EXPECT_EQ(sheet.cells[0][1].kind, zyl::kCellNumber);
  EXPECT_EQ(sheet.cells[0][1].number, 3.25);
  EXPECT_EQ(sheet.cells[0][2].kind, zyl::kCellBoolean);
  EXPECT_EQ(sheet.cells[0][2].number, 1.0);
  EXPECT_EQ(sheet.cells[0][3].kind, zyl::kCellString);  // error value: its text
  EXPECT_EQ(sheet.cells[0][3].text, "#DIV/0!");
  EXPECT_FALSE(sheet.cells[0][3].noValue);

  // Row 2 starts at C2, so A2 and B2 are filled in as kCellEmpty to keep the column number usable
  // as the vector index.
  ASSERT_EQ(sheet.cells[1].size(), 4u);
  EXPECT_EQ(sheet.cells[1][0].kind, zyl::kCellEmpty);
  // The type attribute wins over the format: style 3 is a date-time, yet t="s" keeps the 5 as a
  // string index instead of turning it into a date.
  const ExcelCell& styled = sheet.cells[1][2];
  EXPECT_EQ(styled.kind, zyl::kCellString);
  EXPECT_EQ(styled.sharedStringIndex, 5);
  EXPECT_EQ(styled.styleIndex, 3);
  EXPECT_EQ(sheet.cells[1][3].kind, zyl::kCellString);
  EXPECT_EQ(sheet.cells[1][3].text, " in line ");
  // The text runs of a rich inline string are joined in order, "rich " and "text", and the run
  // properties add nothing to the result.
  EXPECT_EQ(sheet.cells[3][2].text, "rich text");

  const ExcelCell& textFormula = sheet.cells[2][0];
  EXPECT_EQ(textFormula.kind, zyl::kCellString);  // the cached text of the result
  EXPECT_EQ(textFormula.text, "ab");
  EXPECT_EQ(textFormula.formula(), "CONCAT(\"a\",\"b\")");
  // A formula with a date format keeps kCellNumber as its kind, while its cached serial 45000 goes
  // to dateTime and number stays 0. A plain value with the same format becomes kCellDate, as the
  // next test shows, so kind alone does not tell that a formula cell holds a date.
  const ExcelCell& dateFormula = sheet.cells[2][1];
  EXPECT_EQ(dateFormula.kind, zyl::kCellNumber);
  EXPECT_EQ(dateFormula.number, 0.0);
  EXPECT_EQ(dateFormula.dateTime, kSerial45000);
  // A cell that is present with only a style is not the same as padding: it is a kCellNumber with
  // noValue set, so its style survives, whereas a position the part does not name is kCellEmpty.
  const ExcelCell& blank = sheet.cells[2][2];
  EXPECT_EQ(blank.kind, zyl::kCellNumber);
  EXPECT_TRUE(blank.noValue);
  EXPECT_EQ(blank.styleIndex, 4);

  // The first cell of a shared formula holds the text, the range and the index. The follower in B5
  // has only the index, so finding its formula means going back to the cell with the same
  // sharedFormulaIndex.
  const ExcelCell& master = sheet.cells[3][1];
  EXPECT_TRUE(master.sharedFormula);
  EXPECT_EQ(master.sharedFormulaRef(), "B4:B9");
  EXPECT_EQ(master.sharedFormulaIndex, 0);
  EXPECT_EQ(master.formula(), "A4*2");
  EXPECT_EQ(master.number, 8.0);
  const ExcelCell& follower = sheet.cells[4][1];
  EXPECT_TRUE(follower.sharedFormula);
  EXPECT_EQ(follower.sharedFormulaIndex, 0);
  EXPECT_EQ(follower.formula(), "");
  EXPECT_EQ(follower.sharedFormulaRef(), "");

  ASSERT_EQ(sheet.formulas.size(), 3u);  // the follower has no record
  // Zero-based positions in reading order: A3, B3 and B4. The record of B4 also has sharedIndex
  // -1, although the cell itself is the master of shared formula 0.
  const std::pair<int, int> positions[] = {{2, 0}, {2, 1}, {3, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sheet.formulas[i].row, positions[i].first);
    EXPECT_EQ(sheet.formulas[i].column, positions[i].second);
    EXPECT_EQ(sheet.formulas[i].sharedIndex, -1);
    EXPECT_TRUE(sheet.formulas[i].references.empty());
  }
  // A format is counted once per cell that names it: C2 names 3, B3 names 1 and C3 names 4. Cells
  // with no s attribute also end up with style 0 but are not counted, which is why its count stays
  // 0.
  EXPECT_EQ(book.styles[3].useCount, 1);
  EXPECT_EQ(book.styles[1].useCount, 1);
  EXPECT_EQ(book.styles[4].useCount, 1);
  EXPECT_EQ(book.styles[0].useCount, 0);
}

TEST(WorksheetReader, NumbersByTheDateClassOfTheirFormat) {
  // Seconds are (serial - 25569) * 86400, so 0.5 gives -25568.5 * 86400 = -2209118400, and the .25
  // in 45000.25 adds 21600, or six hours. The kind depends on the value as well as on the format:
  // 0.5 under the date-time format and 1 under the date format both come out as kCellTime, while 0
  // under the date format is kCellDate.
  const struct {
    const char* style;  // empty: no s attribute
    // Numbers are read leniently: leading blanks are skipped and parsing stops at the first
    // character that does not fit, so "  -1.5e3xyz" is -1500. Text without a number, an overflow
    // such as 1e999 and "nan" give 0 instead of an error.
    const char* value;
    int kind;
    double number;
    int64_t seconds;
  } cases[] = {
      {"1", "45000", zyl::kCellDate, 0, kSerial45000},
      {"3", "0.5", zyl::kCellTime, 0, -2209118400LL},
      {"1", "1", zyl::kCellTime, 0, -2209075200LL},
      {"1", "0", zyl::kCellDate, 0, -2209161600LL},
      {"2", "45000.25", zyl::kCellTime, 0, kSerial45000 + 21600},
      {"3", "45000.75", zyl::kCellDateTime, 0, kSerial45000 + 64800},
      {"0", "0.5", zyl::kCellNumber, 0.5, 0},
      {"", "0.5", zyl::kCellNumber, 0.5, 0},
      {"9", "45000", zyl::kCellNumber, 45000, 0},  // outside the format list
      {"", "  -1.5e3xyz", zyl::kCellNumber, -1500, 0},
      {"", "abc", zyl::kCellNumber, 0, 0},
      {"", "1e999", zyl::kCellNumber, 0, 0},
      {"", "nan", zyl::kCellNumber, 0, 0},
  };
  for (const auto& c : cases) {
    ExcelWorkbook book = workbookWithFormats();
    // An empty style leaves the attribute out altogether, which is a different input from s="".
    const std::string s = *c.style ? std::string(" s=\"") + c.style + "\"" : "";
    const ExcelSheet sheet =
        read(worksheet("<row r=\"1\"><c r=\"A1\"" + s + "><v>" + c.value + "</v></c></row>"), book);
    const ExcelCell& cell = sheet.cells[0][0];
    EXPECT_EQ(cell.kind, c.kind) << c.style << " " << c.value;
    EXPECT_EQ(cell.number, c.number) << c.style << " " << c.value;
    EXPECT_EQ(cell.dateTime, c.seconds) << c.style << " " << c.value;
    // atoi of the empty string is 0, so the cases with no attribute expect style 0 without a
    // branch of their own. Only 9 needs one, since it lies past the five formats and falls back to
    // 0.
    EXPECT_EQ(cell.styleIndex, std::string(c.style) == "9" ? 0 : std::atoi(c.style)) << c.style;
  }
}

TEST(WorksheetReader, PlacesRowsAndCells) {
  ExcelWorkbook book = workbookWithFormats();
  // Rows 1 and 5 only; cells without a reference follow the cell before them.
  const ExcelSheet sheet = read(worksheet(R"(<row r="1"><c r="B1"><v>1</v></c><c><v>2</v></c><c><f>B1+C1</f><v>3</v></c></row>
      <row r="5"><c r="A5"><v>5</v></c></row>)"),
                                book);
  ASSERT_EQ(sheet.cells.size(), 5u);
  EXPECT_EQ(sheet.rowCount, 5);
  // B1 is named, so the two cells after it take C1 and D1, and the sheet is four columns wide
  // although no reference in the part goes past B.
  EXPECT_EQ(sheet.columnCount, 4);
  ASSERT_EQ(sheet.cells[0].size(), 4u);
  EXPECT_EQ(sheet.cells[0][2].number, 2.0);
  EXPECT_EQ(sheet.cells[0][3].formula(), "B1+C1");
  ASSERT_EQ(sheet.formulas.size(), 1u);
  EXPECT_EQ(sheet.formulas[0].column, 3);  // where the cell landed
  // Rows 2 to 4 do not occur in the part but still get an empty vector each, so that cells[row]
  // stays row number minus one.
  for (int row = 1; row < 4; ++row) EXPECT_TRUE(sheet.cells[row].empty()) << row;
  EXPECT_EQ(sheet.cells[4].size(), 1u);  // not padded to the widest row

  // An empty sheetData reports one row and one column while cells has no rows at all. Loops over
  // the grid must therefore go by the vector sizes and not by rowCount.
  const ExcelSheet empty = read(worksheet(""), book);
  EXPECT_EQ(empty.rowCount, 1);
  EXPECT_EQ(empty.columnCount, 1);
  EXPECT_TRUE(empty.cells.empty());

  // A repeated row number replaces the earlier row and does not merge with it: the 1 in A2 is
  // gone, and that position is now only padding before B2.
  const ExcelSheet replaced =
      read(worksheet(R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="2"><c r="B2"><v>2</v></c></row>)"), book);
  ASSERT_EQ(replaced.cells.size(), 2u);
  EXPECT_EQ(replaced.cells[1][1].number, 2.0);
  EXPECT_EQ(replaced.cells[1][0].kind, zyl::kCellEmpty);
}

// The expected values depend on the grid being three rows by four columns, A1 to D3. Ranges in
// cols and mergeCells that reach past it must not enlarge it.
TEST(WorksheetReader, MergesWidthsGridLinesProtectionAndTables) {
  ExcelWorkbook book = workbookWithFormats();
  const ExcelSheet sheet = read(
      worksheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="D1"><v>1</v></c></row>
        <row r="2"><c r="A2"/></row><row r="3"><c r="A3"/></row>)",
                R"(<sheetViews><sheetView showGridLines="false" workbookViewId="0"/></sheetViews>
        <cols><col min="2" max="3" width="25" customWidth="1"/><col min="4" max="16384"/><col min="0" max="2" width="99"/></cols>)",
                R"(<sheetProtection algorithmName="SHA-512" hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" sheet="1" objects="true" scenarios="0"/>
        <mergeCells count="3"><mergeCell ref="A1:C1"/><mergeCell ref="A2:A3"/><mergeCell ref="D1"/><mergeCell ref="B3:ZZ99"/></mergeCells>
        <conditionalFormatting sqref="A1"><cfRule type="expression" dxfId="0" priority="1"><formula>A1&gt;0</formula></cfRule></conditionalFormatting>
        <tableParts count="2"><tablePart r:id="rId2"/><tablePart/><tablePart r:id="rId7"/></tableParts>)"),
      book);
  EXPECT_EQ(sheet.hideGridLines, 1);
  // Widths are held for the four grid columns only. B and C get 25 from the first range, D has a
  // range without a width and takes the default 10 like A, and the range with min="0" is ignored,
  // since column numbers start at 1.
  EXPECT_EQ(sheet.columnWidths, (std::vector<double>{10, 25, 25, 10}));
  ASSERT_EQ(sheet.conditionalFormats.size(), 1u);  // rules are read from the worksheet
  EXPECT_EQ(sheet.conditionalFormats[0].expression, "A1>0");

  // A span of 0 means the merge does not extend in that direction, so A1:C1 has a row span of 0
  // and not 1, with a column span of 3.
  const ExcelCell& anchor = sheet.cells[0][0];
  EXPECT_EQ(anchor.rowSpan(), 0);
  EXPECT_EQ(anchor.colSpan(), 3);
  EXPECT_FALSE(anchor.merged);
  // B1 and C1 do not occur in the part, yet the cells filled in for them are flagged as covered
  // and point back to A1.
  for (int column : {1, 2}) {
    EXPECT_TRUE(sheet.cells[0][column].merged);
    EXPECT_EQ(sheet.cells[0][column].mergeAnchorRow(), 0);
    EXPECT_EQ(sheet.cells[0][column].mergeAnchorColumn(), 0);
  }
  EXPECT_EQ(sheet.cells[1][0].rowSpan(), 2);
  EXPECT_EQ(sheet.cells[1][0].colSpan(), 0);
  EXPECT_TRUE(sheet.cells[2][0].merged);
  EXPECT_EQ(sheet.cells[2][0].mergeAnchorRow(), 1);
  // A range of a single cell, as with the reference D1, is not a merge and leaves the cell
  // unflagged.
  EXPECT_FALSE(sheet.cells[0][3].merged);
  // B3:ZZ99 covers rows 3 to 99, which is 97, and columns 2 to 702, which is 701. The anchor keeps
  // the full spans even though most of the range lies outside the grid. Row 3 names only A3, so
  // the row also has to grow to hold B3.
  EXPECT_EQ(sheet.cells[2][1].rowSpan(), 97);  // cells beyond the grid are skipped
  EXPECT_EQ(sheet.cells[2][1].colSpan(), 701);

  // The flags accept both spellings, "1" for sheet and "true" for objects, while "0" clears
  // scenarios. Hash and salt are kept as the text in the attribute, without decoding.
  EXPECT_TRUE(sheet.protection.isProtected);
  EXPECT_EQ(sheet.protection.algorithmName, "SHA-512");
  EXPECT_EQ(sheet.protection.hashValue, "aGFzaA==");
  EXPECT_EQ(sheet.protection.saltValue, "c2FsdA==");
  EXPECT_EQ(sheet.protection.spinCount, 100000);
  EXPECT_TRUE(sheet.protection.sheet);
  EXPECT_TRUE(sheet.protection.objects);
  EXPECT_FALSE(sheet.protection.scenarios);

  // The tablePart without an r:id is dropped, so three elements give two tables. The worksheet
  // part supplies only the relationship id, so ref and relTarget are still empty at this point.
  ASSERT_EQ(sheet.tables.size(), 2u);
  EXPECT_EQ(sheet.tables[0].name, "Imported");
  EXPECT_EQ(sheet.tables[0].ref, "");
  EXPECT_EQ(sheet.tables[0].relId, "rId2");
  EXPECT_EQ(sheet.tables[1].relId, "rId7");
  EXPECT_EQ(sheet.tables[1].relTarget, "");

  const ExcelSheet shown = read(
      worksheet("<row r=\"1\"><c r=\"A1\"/></row>",
                "<sheetViews><sheetView showGridLines=\"1\"/></sheetViews><cols><col min=\"1\" max=\"16384\"/></cols>"),
      book);
  EXPECT_EQ(shown.hideGridLines, 0);
  // "0" hides them as "false" does.
  EXPECT_EQ(read(worksheet("", "<sheetViews><sheetView showGridLines=\"0\"/></sheetViews>"), book).hideGridLines, 1);
  // The range runs to column 16384 but the sheet has one column, so a single default width is
  // stored.
  EXPECT_EQ(shown.columnWidths, std::vector<double>{10});
  EXPECT_FALSE(shown.protection.isProtected);
}

TEST(WorksheetReader, References) {
  // Results are zero-based and each half fails separately: "B" has a column but no row, "12" has a
  // row but no column, and the absent half is -1. Letters count in base 26 without a zero digit,
  // so AA is 26 + 1 = 27 and index 26. Dollar signs are not accepted.
  const struct {
    const char* text;
    int row, column;
  } cases[] = {{"A1", 0, 0}, {"Z9", 8, 25}, {"AA10", 9, 26}, {"B3", 2, 1}, {"XFD1048576", 1048575, 16383},
               {"B", -1, 1}, {"12", 11, -1}, {"", -1, -1}, {"$A$1", -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(zyl::ConvertCellReference(c.text), std::make_pair(c.row, c.column)) << c.text;
    EXPECT_EQ(zyl::ConvertCellReferenceToIndex(c.text), c.column) << c.text;
  }
  // A null reference is answered like one without a column, so a caller may pass an attribute that
  // is not there.
  EXPECT_EQ(zyl::ConvertCellReferenceToIndex(nullptr), -1);
  // Long letter and digit runs saturate instead of overflowing.
  const std::string huge(40, 'Z');
  // It is enough that the result stays above the sheet limit, because range checks then reject it.
  // A wrapped value could fall back inside the sheet and address the wrong cell.
  EXPECT_GT(zyl::ConvertCellReferenceToIndex(huge.c_str()), 16384);
  EXPECT_GT(zyl::ConvertCellReference("A99999999999999999999999").first, 1048576);

  // Both maps are keyed by the reference text. anchors holds the size of the merge as rows and
  // columns, while covered holds the zero-based position of the anchor, so B3, C2 and C3 all map
  // to {1, 1}, which is B2.
  std::map<std::string, std::pair<int, int>> covered, anchors;
  zyl::ParseMergeRange("B2:C3", covered, anchors);
  zyl::ParseMergeRange("E5", covered, anchors);
  // A merge over the whole sheet would need 1048576 * 16384, or about 17 billion, covered entries,
  // so only its spans are recorded. It uses its own maps because the exact comparisons below allow
  // nothing but B2:C3.
  std::map<std::string, std::pair<int, int>> hugeCovered, hugeAnchors;
  zyl::ParseMergeRange("A1:XFD1048576", hugeCovered, hugeAnchors);
  EXPECT_EQ(hugeAnchors.at("A1"), std::make_pair(1048576, 16384));
  EXPECT_TRUE(hugeCovered.empty());
  EXPECT_EQ(anchors, (std::map<std::string, std::pair<int, int>>{{"B2", {2, 2}}}));
  EXPECT_EQ(covered, (std::map<std::string, std::pair<int, int>>{
                         {"B3", {1, 1}}, {"C2", {1, 1}}, {"C3", {1, 1}}}));
}

TEST(WorksheetReader, MalformedPartsFailWithClearMessages) {
  // Most values sit just past a limit: row 1048577, column XFE after XFD, and an unnamed cell
  // after XFD1, which would be column 16385. The string index 4294967296 is 2 to the power 32 and
  // would become 0 if cut to 32 bits. 1e300 fails only because its cell has a date format, as the
  // seconds do not fit an integer.
  const struct {
    // This is a std::string and not a pointer because worksheet() returns a temporary, whose
    // characters would be gone before the loop runs.
    std::string xml;
    const char* message;
  } cases[] = {
      {"<worksheet><sheetData>", "Failed to parse XML content: "},
      {"<sheet/>", "Invalid or missing worksheet root element."},
      {"<worksheet><cols/></worksheet>", "Missing sheetData element in worksheet."},
      {worksheet("<row><c r=\"A1\"/></row>"), "A row of the worksheet has no row number."},
      {worksheet("<row r=\"0\"/>"), "Invalid row number in worksheet: \"0\""},
      {worksheet("<row r=\"-4\"/>"), "Invalid row number in worksheet: \"-4\""},
      {worksheet("<row r=\"1048577\"/>"), "Invalid row number in worksheet: \"1048577\""},
      {worksheet("<row r=\"x\"/>"), "Invalid row number in worksheet: \"x\""},
      {worksheet("<row r=\"99999999999999\"/>"), "Invalid row number in worksheet: \"99999999999999\""},
      {worksheet("<row r=\"1\"><c r=\"1A\"/></row>"), "Invalid cell reference in worksheet: \"1A\""},
      {worksheet("<row r=\"1\"><c r=\"XFE1\"/></row>"), "Invalid cell reference in worksheet: \"XFE1\""},
      {worksheet("<row r=\"1\"><c r=\"A0\"/></row>"), "Invalid cell reference in worksheet: \"A0\""},
      {worksheet("<row r=\"1\"><c r=\"B00\"/></row>"), "Invalid cell reference in worksheet: \"B00\""},
      {worksheet("<row r=\"1\"><c r=\"C1048577\"/></row>"), "Invalid cell reference in worksheet: \"C1048577\""},
      {worksheet("<row r=\"1\"><c r=\"ZZZZZZZZZZZZZZZZ1\"/></row>"),
       "Invalid cell reference in worksheet: \"ZZZZZZZZZZZZZZZZ1\""},
      {worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>x</v></c></row>"),
       "Invalid shared-string index in cell A1: \"x\""},
      {worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"),
       "Invalid shared-string index in cell A1: \"-1\""},
      {worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>4294967296</v></c></row>"),
       "Invalid shared-string index in cell A1: \"4294967296\""},
      {worksheet("<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"a\"/></c></row>"),
       "Invalid shared-formula index in cell B2: \"a\""},
      {worksheet("<row r=\"1\"><c r=\"A1\" s=\"one\"/></row>"), "Invalid style index in cell A1: \"one\""},
      {worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1e300</v></c></row>"),
       "Date value out of range in cell A1: \"1e300\""},
      {worksheet("<row r=\"1\"><c r=\"XFD1\"/><c/></row>"),
       "Row 1 of the worksheet has more than 16384 cells."},
  };
  for (const auto& c : cases) {
    // Workbook and sheet are new for each case, so whatever a failed read left half filled cannot
    // affect the next one.
    ExcelWorkbook book = workbookWithFormats();
    ExcelSheet sheet;
    try {
      zyl::ParseSheetText(c.xml, sheet, book);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << c.xml;
    } catch (const std::runtime_error& e) {
      // rfind with position 0 can match only at the start, so this compares prefixes. That leaves
      // room for the parser's own description after "Failed to parse XML content: ".
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  ExcelWorkbook book;
  ExcelSheet sheet;
  try {
    // A null document is reported by an exception too, so callers have one kind of error to
    // handle.
    zyl::ParseSheet(nullptr, sheet, book);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid XML document for sheet.");
  }
}

TEST(WorksheetReader, NegativeStyleIndexesAndOddMergesAreHarmless) {
  ExcelWorkbook book = workbookWithFormats();
  const ExcelSheet sheet = read(
      worksheet("<row r=\"1\"><c r=\"A1\" s=\"-3\"><v>2</v></c><c r=\"B1\" s=\"2147483647\"><v>3</v></c></row>", "",
                "<mergeCells><mergeCell ref=\"1:2\"/><mergeCell ref=\"B:C\"/><mergeCell ref=\"B1:A1\"/>"
                "<mergeCell ref=\"C1:A3\"/><mergeCell/><mergeCell ref=\":\"/></mergeCells>"
                "<cols><col min=\"2\" max=\"2147483647\" width=\"5\"/><col min=\"3\" max=\"1\" width=\"7\"/></cols>"),
      book);
  // Unlike a style index that is not a number, which is an error, a number outside the format list
  // is accepted and becomes style 0. The value is still read, as B1 shows.
  EXPECT_EQ(sheet.cells[0][0].styleIndex, 0);
  EXPECT_EQ(sheet.cells[0][1].styleIndex, 0);
  EXPECT_EQ(sheet.cells[0][1].number, 3.0);
  // The cols element stands after sheetData here and is still applied. Its max of 2147483647 is
  // cut to the two columns of the sheet, and the range with min greater than max is skipped.
  EXPECT_EQ(sheet.columnWidths, (std::vector<double>{10, 5}));
  // None of the ranges is a usable merge: "1:2" has no columns, "B:C" has no rows, "B1:A1" and
  // "C1:A3" run backwards, and the last two have no reference on either side.
  for (const auto& row : sheet.cells)
    for (const ExcelCell& cell : row) EXPECT_FALSE(cell.merged);
}

TEST(WorksheetReader, RoundTripThroughTheWriters) {
  // The order of the styles matters, since the cells below refer to them by position: 0 default, 1
  // date, 2 date-time, 3 bold.
  ExcelWorkbook book;
  book.styles.emplace_back("Default", "Arial", "FF000000", 11, "", "");
  ExcelStyle date("Date", "Arial", "FF000000", 11, "", "");
  date.numFmtId = 14;
  book.styles.push_back(date);
  ExcelStyle stamp("Stamp", "Arial", "FF000000", 11, "", "");
  // An id of -1 goes with a format given as text, in contrast to the built-in id 14 above. The
  // text has to survive the styles part, because the reader needs it to recognise the cells of
  // this style as dates.
  stamp.numFmtId = -1;
  stamp.numFmt = "yyyy-mm-dd hh:mm:ss";
  book.styles.push_back(stamp);
  ExcelStyle bold("Bold", "Arial", "FF000000", 11, "", "");
  bold.font.bold = true;
  book.styles.push_back(bold);

  ExcelSheet sheet;
  sheet.rowCount = 4;
  sheet.columnCount = 4;
  sheet.cells.assign(4, std::vector<ExcelCell>(4));
  auto& cells = sheet.cells;
  cells[0][0].kind = zyl::kCellString;
  // No string table is involved, so the index only has to come back unchanged and need not refer
  // to a real string.
  cells[0][0].sharedStringIndex = 2;
  cells[0][1].kind = zyl::kCellNumber;
  // The sum is 0.30000000000000004 and comes back equal only if the writer emits enough digits for
  // an exact double. The -1e-300 in the next cell does the same for very small values.
  cells[0][1].number = 0.1 + 0.2;
  cells[0][1].styleIndex = 3;
  cells[0][2].kind = zyl::kCellNumber;
  cells[0][2].number = -1e-300;
  cells[0][3].kind = zyl::kCellString;
  // Leading blanks are lost unless they are marked as preserved, and the markup characters have to
  // be escaped and restored.
  cells[0][3].text = "  spaced & <marked>";
  cells[1][0].kind = zyl::kCellDate;
  cells[1][0].dateTime = 946684800;  // 2000-01-01
  cells[1][0].styleIndex = 1;
  cells[1][1].kind = zyl::kCellDateTime;
  // 3723 seconds are 1:02:03 after midnight.
  cells[1][1].dateTime = 946684800 + 3723;
  cells[1][1].styleIndex = 2;
  cells[1][2].kind = zyl::kCellTime;
  // -2209161600 is serial 0, so this is a time without a day. It uses the same date-time style as
  // the cell before it and must return as kCellTime because its serial is below 1.
  cells[1][2].dateTime = -2209161600LL + 45296;  // 12:34:56
  cells[1][2].styleIndex = 2;
  cells[2][0].kind = zyl::kCellNumber;
  cells[2][0].setFormula("SUM(B1:C1)");
  cells[2][1].kind = zyl::kCellNumber;
  cells[2][1].setFormula("A3*2");
  // B3 is the master with text and range, and C3 below is a follower with the index alone, the two
  // forms in which the reader returns shared formulas.
  cells[2][1].sharedFormula = true;
  cells[2][1].setSharedFormulaRef("B3:C3");
  cells[2][1].sharedFormulaIndex = 0;
  cells[2][2].kind = zyl::kCellNumber;
  cells[2][2].sharedFormula = true;
  cells[2][2].sharedFormulaIndex = 0;
  cells[3][0].kind = zyl::kCellNumber;
  cells[3][0].number = 7;
  // This is A4:B4 in the model's terms, with 0 for the row direction and 2 columns. The cell after
  // it is the covered half and points back to row 3, column 0.
  cells[3][0].setMergeSpans(0, 2);
  cells[3][1].kind = zyl::kCellNumber;
  cells[3][1].merged = true;
  cells[3][1].noValue = true;
  cells[3][1].setMergeAnchor(3, 0);
  sheet.columnWidths = {12.5, 10, 8.25, 30};
  sheet.hideGridLines = 1;

  // This sheet was built by hand and not read, so nothing has counted the uses of its styles. The
  // counts are set here, before the styles part is written.
  for (ExcelStyle& style : book.styles) style.useCount = 1;
  const std::string stylesXml = zyl::GenerateStylesXML(book);
  const std::string sheetXml = zyl::GenerateWorksheetXML(sheet);
  ExcelWorkbook loadedBook;
  // The styles must be loaded before the sheet, because the reader decides from them whether a
  // number is a date, a time or a plain number.
  zyl::ParseStylesheetText(stylesXml, loadedBook);
  ExcelSheet loaded;
  zyl::ParseSheetText(sheetXml, loaded, loadedBook);

  EXPECT_EQ(loaded.rowCount, sheet.rowCount);
  EXPECT_EQ(loaded.columnCount, sheet.columnCount);
  EXPECT_EQ(loaded.columnWidths, sheet.columnWidths);
  EXPECT_EQ(loaded.hideGridLines, 1);
  ASSERT_EQ(loaded.cells.size(), 4u);
  for (size_t r = 0; r < 4; ++r) {
    // A row may end before the widest column: the cells it lacks are empty.
    ASSERT_LE(loaded.cells[r].size(), 4u) << r;
    for (size_t c = 0; c < 4; ++c) {
      const ExcelCell empty;
      const ExcelCell& a = c < loaded.cells[r].size() ? loaded.cells[r][c] : empty;
      const ExcelCell& b = sheet.cells[r][c];
      const std::string where = "cell " + std::to_string(r) + "," + std::to_string(c) + "\n" + sheetXml;
      EXPECT_EQ(a.kind, b.kind) << where;
      EXPECT_EQ(a.text, b.text) << where;
      EXPECT_EQ(a.sharedStringIndex, b.sharedStringIndex) << where;
      // The comparison is exact on purpose. A tolerance would hide digits lost in writing.
      EXPECT_EQ(a.number, b.number) << where;
      EXPECT_EQ(a.dateTime, b.dateTime) << where;
      EXPECT_EQ(a.styleIndex, b.styleIndex) << where;
      EXPECT_EQ(a.formula(), b.formula()) << where;
      EXPECT_EQ(a.sharedFormula, b.sharedFormula) << where;
      EXPECT_EQ(a.sharedFormulaRef(), b.sharedFormulaRef()) << where;
      EXPECT_EQ(a.sharedFormulaIndex, b.sharedFormulaIndex) << where;
      EXPECT_EQ(a.rowSpan(), b.rowSpan()) << where;
      EXPECT_EQ(a.colSpan(), b.colSpan()) << where;
      EXPECT_EQ(a.merged, b.merged) << where;
      // The anchor position has a meaning only for covered cells, so it is compared only there.
      // The noValue flag is not compared anywhere in this loop.
      if (b.merged) {
        EXPECT_EQ(a.mergeAnchorRow(), b.mergeAnchorRow()) << where;
        EXPECT_EQ(a.mergeAnchorColumn(), b.mergeAnchorColumn()) << where;
      }
    }
  }
  // Three cells carry formula data, but the follower C3 gets no record. The second record is the
  // shared master B3.
  ASSERT_EQ(loaded.formulas.size(), 2u);
  EXPECT_EQ(loaded.formulas[1].row, 2);
  EXPECT_EQ(loaded.formulas[1].column, 1);
  // Written again, the loaded sheet gives the same part, but for the spans of rows that
  // end before the widest column.
  const std::regex spans(" spans=\"[0-9:]*\"");
  // This covers what the field checks above leave out: anything the reader changed that the writer
  // emits shows up as a difference in the text.
  EXPECT_EQ(std::regex_replace(zyl::GenerateWorksheetXML(loaded), spans, ""),
            std::regex_replace(sheetXml, spans, ""));
}

}  // namespace

namespace {

// Every attribute value and element text of a realistic part replaced in turn by odd
// values: each read either succeeds or fails with a runtime_error, and never reads out of
// bounds (run under the sanitizers to see the latter).
template <typename Read>
void readEveryMutation(const std::string& part, Read read) {
  // The values cover empty text, negative numbers, zero, a number too large for 32 bits, text
  // without digits, a huge double, the smallest 32-bit integer, and a reference with too many
  // letters and row 0.
  const char* replacements[] = {"", "-1", "0", "99999999999", "x", "1e308", "-2147483648", "ZZZZ0"};
  // The positions refer to the unchanged part and are collected once. Each mutation replaces one
  // span in a new copy, so they stay valid however long the replacement is.
  std::vector<std::pair<size_t, size_t>> spans;  // value positions: attribute values and texts
  for (size_t i = 0; i < part.size(); ++i) {
    // Jumping to the closing quote keeps a '>' inside an attribute value from being taken for the
    // end of a tag. The loop's own increment then steps past the quote.
    if (part[i] == '"') {
      const size_t end = part.find('"', i + 1);
      if (end == std::string::npos) break;
      spans.emplace_back(i + 1, end);
      i = end;
    } else if (part[i] == '>') {
      // Adjacent tags have nothing between them and are skipped, but line breaks between tags
      // count as text and are replaced as well.
      const size_t end = part.find('<', i + 1);
      if (end != std::string::npos && end > i + 1) spans.emplace_back(i + 1, end);
    }
  }
  for (const auto& [begin, end] : spans) {
    for (const char* replacement : replacements) {
      const std::string mutated = part.substr(0, begin) + replacement + part.substr(end);
      // Only runtime_error is swallowed. Any other exception, such as an out_of_range from a
      // string or vector, leaves the function and fails the test.
      try {
        read(mutated);
      } catch (const std::runtime_error&) {
      }
    }
  }
}

// A part another program wrote, read and written again: the elements the model does
// not hold come back as read, in the order the format gives (whatever order the part
// had them in), with the namespaces they use; booleans stay booleans, rows keep their
// heights and hidden flags, and the views follow the sheet's grid-line setting.
TEST(WorksheetReader, WritesBackWhatTheModelDoesNotHold) {
  ExcelWorkbook book = workbookWithFormats();
  // pageMargins and hyperlinks stand before dataValidations here, the reverse of the order in
  // which they are expected to be written. That shows the writer sorts what it kept instead of
  // copying it through.
  const std::string part =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
      "xmlns:xr6=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision6\" mc:Ignorable=\"xr6\">"
      "<sheetPr><tabColor rgb=\"FFFF0000\"/></sheetPr><dimension ref=\"A1:C3\"/>"
      "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane xSplit=\"1\" ySplit=\"1\" "
      "topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultColWidth=\"9.14\" defaultRowHeight=\"15\"/>"
      "<cols><col min=\"1\" max=\"1\" width=\"25\" customWidth=\"1\"/><col min=\"4\" max=\"9\" width=\"3\" hidden=\"1\"/></cols>"
      "<sheetData><row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\" s=\"1\"><v>0</v></c></row>"
      "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>2</v></c></row>"
      "<row r=\"3\" ht=\"12.8\" customHeight=\"false\"><c r=\"C3\"><v>3</v></c></row></sheetData>"
      "<pageMargins left=\"1.1\" right=\"1.2\" top=\"1.3\" bottom=\"1.4\" header=\"0.5\" footer=\"0.6\"/>"
      "<hyperlinks><hyperlink ref=\"A2\" r:id=\"rId3\"/></hyperlinks>"
      "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"C1:C3\" xr6:uid=\"{1}\"><formula1>\"a,b\"</formula1></dataValidation></dataValidations>"
      "<pageSetup orientation=\"landscape\"/><legacyDrawing r:id=\"rId4\"/>"
      "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls/></mc:Choice></mc:AlternateContent>"
      "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\"><x14:dataValidations count=\"0\"/></ext></extLst>"
      "</worksheet>";
  ExcelSheet sheet = read(part, book);
  EXPECT_EQ(sheet.cells[0][0].kind, zyl::kCellBoolean);
  EXPECT_EQ(sheet.cells[0][1].kind, zyl::kCellBoolean);  // a date format does not make it a date
  // There is one height per row, with 0 for row 2, which has no ht attribute.
  EXPECT_EQ(sheet.rowHeights, (std::vector<double>{30, 0, 12.8}));
  // The flag marks the exception, a height that is explicitly not custom. Row 1 with
  // customHeight="1" therefore has no flag, and the writer adds that attribute only for row 1.
  EXPECT_EQ(sheet.rowFlags, (std::vector<uint8_t>{0, zyl::kRowHidden, zyl::kRowHeightNotCustom}));

  // Parsing the text also proves that the written part is well formed. EXPECT is used because the
  // ASSERT macros cannot appear in a lambda that returns a value.
  auto rootChildren = [](const std::string& text) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
      names.emplace_back(e->Name());
    return names;
  };
  const std::string written = zyl::GenerateWorksheetXML(sheet);
  // The elements now come in the fixed order, with dataValidations ahead of hyperlinks and
  // pageMargins.
  EXPECT_EQ(rootChildren(written),
            (std::vector<std::string>{"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
                                      "dataValidations", "hyperlinks", "pageMargins", "pageSetup",
                                      "legacyDrawing", "mc:AlternateContent", "extLst"}));
  // The fragments also cover what is merged or recomputed: xr6 joins the prefixes the writer
  // itself lists in mc:Ignorable, spans follow the cells in each row, and heights are written with
  // six decimals.
  for (const char* kept :
       {"<tabColor rgb=\"FFFF0000\"/>", "state=\"frozen\"", "<sheetFormatPr defaultColWidth=\"9.14\" defaultRowHeight=\"15\"/>",
        "<col min=\"4\" max=\"9\" width=\"3\" hidden=\"1\"/>", "<hyperlink ref=\"A2\" r:id=\"rId3\"/>",
        "xr6:uid=\"{1}\"", "<pageMargins left=\"1.1\" right=\"1.2\" top=\"1.3\" bottom=\"1.4\" header=\"0.5\" footer=\"0.6\"/>",
        "<legacyDrawing r:id=\"rId4\"/>", "<x14:dataValidations count=\"0\"/>",
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"",
        "mc:Ignorable=\"x14ac xr xr2 xr3 xr6\"",
        "<c r=\"A1\" t=\"b\">\n                <v>1</v>", "<c r=\"B1\" s=\"1\" t=\"b\">\n                <v>0</v>",
        "<row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.2\" ht=\"30.000000\" customHeight=\"1\">",
        "<row r=\"2\" spans=\"1:1\" x14ac:dyDescent=\"0.2\" hidden=\"1\">",
        "<row r=\"3\" spans=\"1:3\" x14ac:dyDescent=\"0.2\" ht=\"12.800000\">"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
  // The source does not mention grid lines and they are shown by default, so writing must not add
  // the attribute.
  EXPECT_EQ(written.find("showGridLines"), std::string::npos) << written;

  // Read back, the copy holds the same.
  ExcelSheet again = read(written, book);
  // The first write may differ from the source in layout and order, but from then on reading and
  // writing change nothing.
  EXPECT_EQ(zyl::GenerateWorksheetXML(again), written);

  // Hidden grid lines reach the kept views; changed widths replace the kept columns.
  sheet.hideGridLines = 1;
  // Column A was 25 wide, so the kept cols element no longer agrees with the model and is replaced
  // as a whole, including its hidden range for columns 4 to 9.
  sheet.columnWidths[0] = 12;
  const std::string changed = zyl::GenerateWorksheetXML(sheet);
  EXPECT_NE(changed.find("<sheetView tabSelected=\"1\" workbookViewId=\"0\" showGridLines=\"0\">"),
            std::string::npos) << changed;
  EXPECT_NE(changed.find("<col min=\"1\" max=\"1\" width=\"12\" customWidth=\"1\"/>"), std::string::npos) << changed;
  // The self-closing "/>" makes this match only a col element. Row 2 is also hidden, but its tag
  // ends in ">" because it holds a cell.
  EXPECT_EQ(changed.find("hidden=\"1\"/>"), std::string::npos) << changed;
}

TEST(WorksheetReader, OddValuesAnywhereNeverCrash) {
  // The part is small but touches dates, shared strings, inline text, a shared formula, widths,
  // protection, merges and table parts, so each of their values gets its turn at being replaced.
  const std::string part = worksheet(
      R"(<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>x</t></is></c></row><row r="3"><c r="B3" s="3"><f t="shared" ref="B3:B4" si="0">A1</f><v>45000</v></c></row>)",
      R"(<sheetViews><sheetView showGridLines="false"/></sheetViews><cols><col min="1" max="3" width="12"/></cols>)",
      R"(<sheetProtection spinCount="10" sheet="1"/><mergeCells><mergeCell ref="A1:B3"/></mergeCells><tableParts><tablePart r:id="rId1"/></tableParts>)");
  readEveryMutation(part, [](const std::string& text) {
    // A new workbook per mutation keeps one damaged read from influencing the next.
    ExcelWorkbook book = workbookWithFormats();
    ExcelSheet sheet;
    zyl::ParseSheetText(text, sheet, book);
  });
}

TEST(StylesReaderRobustness, OddValuesAnywhereNeverCrash) {
  // The indexes inside the xf element are the values that matter most here, as replacing them
  // makes the format point at fonts, fills, borders or number formats that do not exist.
  const std::string part = R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="d/m/yy"/></numFmts>
<fonts><font><b/><sz val="11"/><color rgb="FF000000" tint="0.5"/><name val="Arial"/></font></fonts>
<fills><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>
<borders><border outline="0"><top style="thin"><color indexed="64"/></top></border></borders>
<cellXfs><xf numFmtId="164" fontId="0" fillId="0" borderId="0"><alignment horizontal="left" wrapText="1"/></xf></cellXfs>
<dxfs><dxf><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf></dxfs>
<tableStyles count="1" defaultTableStyle="T"><style name="S"/></tableStyles></styleSheet>)";
  readEveryMutation(part, [](const std::string& text) {
    ExcelWorkbook book;
    zyl::ParseStylesheetText(text, book);
  });
}

}  // namespace

namespace {

// A part handed over in pieces of the given sizes (in turn), parsed like ParseSheetText's
// or, with `localNames`, like the xlsx reader's parts.
class PieceSource final : public zyl::SheetPartSource {
 public:
  // sizes must not be empty, since next() takes the call count modulo its length.
  PieceSource(std::string text, std::vector<size_t> sizes, bool localNames)
      : text_(std::move(text)), sizes_(std::move(sizes)), localNames_(localNames) {}
  bool next(std::string& text) override {
    // False means the end and leaves the text untouched. The test is >= because the last step may
    // carry the position past the end of the part.
    if (at_ >= text_.size()) return false;
    // The sizes repeat in turn, so {2, 3, 5} cuts pieces of 2, 3, 5, 2, 3 and so on, which moves
    // the cuts around within the tags.
    const size_t size = sizes_[turn_++ % sizes_.size()];
    // The piece is added to the text the caller already holds, not put in its place. append stops
    // at the end of the part, so an oversized piece is harmless.
    text.append(text_, at_, size);
    at_ += size;
    return true;
  }
  std::unique_ptr<tinyxml2::XMLDocument> parse(std::string_view text, size_t) override {
    return parseLikeTheReader(text, localNames_);
  }
  bool localNames() const override { return localNames_; }

  // This is static so that the tree side of a comparison can parse without a source. Both sides
  // then use the same parser settings and can differ only in how the part is read.
  static std::unique_ptr<tinyxml2::XMLDocument> parseLikeTheReader(std::string_view text, bool localNames) {
    if (localNames) return zyl::ParsePartText("sheet.xml", text);
    // The flags turn on entity decoding and keep white space, without which texts consisting of or
    // starting with blanks would not match.
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    // The length is passed because a string_view need not end in a null character.
    if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
      throw std::runtime_error(std::string("Failed to parse XML content: ") + document->ErrorStr());
    return document;
  }

 private:
  std::string text_;
  std::vector<size_t> sizes_;
  bool localNames_;
  size_t at_ = 0;
  size_t turn_ = 0;
};

// Everything a read puts into the sheet and the formats, or the error (parse errors by
// their common start only: the descriptions of the two readers differ).
template <typename Read>
std::string outcome(Read read) {
  ExcelWorkbook book = workbookWithFormats();
  ExcelSheet sheet;
  // After an error only the message counts. Whatever the two readers had already stored in the
  // sheet by then is not compared.
  try {
    read(sheet, book);
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    const std::string parse = "Failed to parse XML content: ";
    // Other messages are kept in full, so both readers must reject the same cell for the same
    // reason.
    return "error: " + (message.rfind(parse, 0) == 0 ? parse : message);
  }
  std::ostringstream out;
  out << "rows " << sheet.rowCount << " columns " << sheet.columnCount << " grid " << sheet.hideGridLines
      << " protected " << sheet.protection.isProtected << " spin " << sheet.protection.spinCount
      << " rules " << sheet.conditionalFormats.size() << "\n";
  for (double width : sheet.columnWidths) out << width << " ";
  for (const zyl::ExcelTable& table : sheet.tables) out << table.relId << " ";
  for (const zyl::Formulas& formula : sheet.formulas) out << formula.row << ":" << formula.column << " ";
  // The use counts are included so that a cell read twice, or a format counted twice, shows up
  // even when the cells look right.
  for (const ExcelStyle& style : book.styles) out << style.useCount << " ";
  out << "\n";
  for (size_t r = 0; r < sheet.cells.size(); ++r) {
    for (size_t c = 0; c < sheet.cells[r].size(); ++c) {
      const ExcelCell& cell = sheet.cells[r][c];
      // int{} prints the kind as a number whatever integer type it is stored in. A new ExcelCell
      // field is only compared between the readers once it is added here.
      out << r << "," << c << ": " << int{cell.kind} << " [" << cell.text << "] " << cell.sharedStringIndex
          << " " << cell.number << " " << cell.dateTime << " " << cell.styleIndex << " ["
          << cell.formula() << "] " << cell.noValue << cell.sharedFormula << " ["
          << cell.sharedFormulaRef() << "] " << cell.sharedFormulaIndex << " " << cell.rowSpan()
          << " " << cell.colSpan() << " " << cell.mergeAnchorRow() << " " << cell.mergeAnchorColumn()
          << " " << cell.merged << "\n";
    }
  }
  return out.str();
}

// The streamed reader, fed in pieces of every size given, reads each part exactly as the
// tree reader reads the parsed document.
void expectSameAsTree(const std::string& part, bool localNames = false) {
  // The tree result is computed once and serves as the reference for the piece sizes below. This
  // checks that the readers agree, not that the values are right, which the earlier tests do.
  const std::string tree = outcome([&](ExcelSheet& sheet, ExcelWorkbook& book) {
    const auto document = PieceSource::parseLikeTheReader(part, localNames);
    zyl::ParseSheet(document.get(), sheet, book);
  });
  // Pieces of one byte cut every tag, entity and line end in two, while the last entry hands over
  // the whole part at once. The sizes between put the cuts at varying places.
  const std::vector<std::vector<size_t>> pieces = {{1}, {2, 3, 5}, {7}, {64}, {part.size() + 1}};
  for (const auto& sizes : pieces) {
    const std::string streamed = outcome([&](ExcelSheet& sheet, ExcelWorkbook& book) {
      // A source is used up by one read, so each size needs its own.
      PieceSource source(part, sizes, localNames);
      zyl::ReadSheetPart(source, sheet, book);
    });
    // A failed ASSERT leaves only this function, so the calling test goes on to its next part.
    ASSERT_EQ(streamed, tree) << "pieces of " << sizes[0] << ":\n" << part;
  }
}

TEST(StreamedWorksheetReader, ReadsEveryPartAsTheTreeReader) {
  const std::string cells =
      R"(<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>x</t></is></c></row>)"
      R"(<row r="3"><c r="B3" s="3"><f t="shared" ref="B3:B4" si="0">A1</f><v>45000</v></c></row>)";
  const std::string before =
      R"(<sheetViews><sheetView showGridLines="false"/></sheetViews><cols><col min="1" max="3" width="12"/></cols>)";
  const std::string after =
      R"(<sheetProtection spinCount="10" sheet="1"/><mergeCells><mergeCell ref="A1:B3"/></mergeCells>)"
      R"(<tableParts><tablePart r:id="rId1"/></tableParts>)";
  // The failing parts also fix which error wins. In the one with row 0 and a second, unclosed
  // sheetData, the tree reader sees the parse error first because it parses everything before
  // reading a row, so the streamed reader must report that and not the row number it met earlier.
  const std::string cases[] = {
      worksheet(cells, before, after),
      // Texts as the parser reads them: entities, character references, CDATA, line ends,
      // comments and instructions between and inside elements, blanks in tags.
      worksheet("\r\n<!-- rows -->\n"
                R"(<row r="1" ><c r='A1' t="str"><v>a&amp;b&lt;&#65;&#x42;&#x1F600;&bogus;&#xZ;&#12</v></c>)"
                R"(<c r="B1" t="inlineStr"><is><r><t>one&#10;</t></r><r><rPr/><t xml:space="preserve"> two</t></r></is></c>)"
                "<c r=\"C1\" t=\"inlineStr\"><is><t><![CDATA[<not markup>\r\n]]></t></is></c>"
                "<c r=\"D1\"><!-- c --><v>1</v></c><c r=\"E1\"><v><!-- v -->2</v></c>"
                "<c r=\"F1\" t=\"e\"><v>\r#N/A\n\r</v></c><c r=\"G1\"><f>SUM(A1:B1)</f><extLst><x><y/></x></extLst></c>"
                "</row ><other r=\"9\"><c r=\"A9\"><v>9</v></c></other>text<row r=\"2\"><c><v>1</v></c><c/><c><v>3</v></c></row>"),
      worksheet("<row r=\"1\"/><row r=\"1\"><c r=\"B1\"><v>5</v></c></row><row r=\"4\" spans=\"1:2\">\n  <c r=\"A4\" s=\"2\"><v>0.5</v></c>\n</row>"),
      worksheet(""),
      worksheet(cells, "", "<sheetData><row r=\"7\"><c r=\"A7\"><v>7</v></c></row></sheetData>"),
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE worksheet><worksheet><sheetData><row r=\"2\"><c r=\"B2\"><v>2</v></c></row></sheetData></worksheet>",
      // Parts read whole as a tree, and parts that fail.
      "<worksheet><sheetData/></worksheet>",
      "<worksheet><cols/></worksheet>",
      "<sheet><sheetData><row r=\"1\"/></sheetData></sheet>",
      "",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</c></row></sheetData></worksheet>",
      "<worksheet><sheetData><row r=\"1\" r=\"2\"/></sheetData></worksheet>",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><cols></worksheet>",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"x\"/></row></sheetData><sheetProtection spinCount=\"-1\"/></worksheet>",
      "<worksheet><sheetData><row r=\"0\"/></sheetData><sheetData></worksheet>",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row/></sheetData></worksheet>",
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- open </sheetData></worksheet>",
      "<worksheet><sheetData><row r=\"1\"><?pi x?><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>",
      "<worksheet><sheetData><?pi x?><row r=\"1\"/></sheetData></worksheet>",
  };
  for (const std::string& part : cases) expectSameAsTree(part);

  // Prefixed names count by their namespace, as the xlsx reader reads them.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // The prefixes x and z both stand for the main namespace, so their cells A1 and C1 are
  // spreadsheet cells. The y prefix belongs to another namespace, and its c element must not be
  // taken for one.
  expectSameAsTree("<x:worksheet xmlns:x=\"" + main + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>4</x:v></x:c>"
                   "<y:c xmlns:y=\"urn:other\" r=\"B1\"><y:v>5</y:v></y:c><z:c xmlns:z=\"" + main +
                   "\" r=\"C1\"><z:v>6</z:v></z:c></x:row></x:sheetData></x:worksheet>",
                   true);
  expectSameAsTree(worksheet(cells, before, after), true);

  // Nesting as deep as the tree parser allows and deeper; a row far longer than a piece.
  for (int depth : {94, 95, 200}) {
    // The nested elements lie below worksheet, sheetData, row and c, so a depth of 94 is really 98
    // levels and 95 is 99. The streamed reader has to count those four outer levels as well to
    // fail at the same depth.
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<x>";
    for (int i = 0; i < depth; ++i) nested += "</x>";
    expectSameAsTree(worksheet("<row r=\"1\"><c r=\"A1\">" + nested + "<v>1</v></c></row>"));
  }
  std::string wide = "<row r=\"2\">";
  // The cells have no references and are placed by counting. 3000 of them take over 42000 bytes,
  // many times the 64-byte piece, and stay below the limit of 16384 columns.
  for (int i = 0; i < 3000; ++i) wide += "<c><v>" + std::to_string(i) + "</v></c>";
  expectSameAsTree(worksheet(wide + "</row>"));
}

TEST(StreamedWorksheetReader, DamagedPartsAsTheTreeReader) {
  const std::string part = worksheet(
      R"(<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>x</t></is></c></row><row r="3"><c r="B3" s="3"><f t="shared" ref="B3:B4" si="0">A1</f><v>45000</v></c></row>)",
      R"(<sheetViews><sheetView showGridLines="false"/></sheetViews><cols><col min="1" max="3" width="12"/></cols>)",
      R"(<sheetProtection spinCount="10" sheet="1"/><mergeCells><mergeCell ref="A1:B3"/></mergeCells><tableParts><tablePart r:id="rId1"/></tableParts>)");
  readEveryMutation(part, [](const std::string& text) { expectSameAsTree(text); });
  // Cut short anywhere, or with any one byte left out.
  for (size_t n = 0; n < part.size(); ++n) {
    expectSameAsTree(part.substr(0, n));
    expectSameAsTree(part.substr(0, n) + part.substr(n + 1));
  }
  // Here the damage also hits the prefixes and the namespace declaration, so one lost byte can
  // change which elements count as spreadsheet elements. Both readers have to draw the same
  // conclusion.
  const std::string prefixed =
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
      "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c></x:row></x:sheetData>"
      "<x:mergeCells><x:mergeCell ref=\"A1:B2\"/></x:mergeCells></x:worksheet>";
  for (size_t n = 0; n < prefixed.size(); ++n) {
    expectSameAsTree(prefixed.substr(0, n), true);
    expectSameAsTree(prefixed.substr(0, n) + prefixed.substr(n + 1), true);
  }
}

}  // namespace
