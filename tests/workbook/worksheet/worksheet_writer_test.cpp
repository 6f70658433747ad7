// The worksheet part and the sheet relationships part: a small sheet with every cell
// kind, a merge, widths and heights, conditional formats, protection, a drawing and
// tables, read back with tinyxml2 and, as an independent reader, python3's xml module.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "workbook/styles_reader.h"
#include "tests/support/process.h"
#include "workbook/styles_writer.h"
#include "workbook/workbook_model.h"
#include "workbook/worksheet_writer.h"

namespace {

using zyl::ExcelCell;
using zyl::ExcelConditionalFormatting;
using zyl::ExcelSheet;
using zyl::ExcelTable;

// In days this is 946684800 / 86400 = 10957 after 1970-01-01. The workbook serial for 1970-01-01
// is 25569, so the date cell built from it must be written as 10957 + 25569 = 36526.
constexpr int64_t kNewYear2000 = 946684800;  // 2000-01-01T00:00:00Z

// Owns the parsed document for as long as a test looks at it. Elements returned by root() belong
// to doc, so keep the Parsed object in a named variable while its element pointers are in use.
struct Parsed {
  tinyxml2::XMLDocument doc;
  explicit Parsed(const std::string& text) {
    // A parse failure is recorded without stopping the test, because a constructor cannot use the
    // ASSERT macros. After malformed input root() may be null, so a test that could meet this
    // should check it before going on.
    EXPECT_EQ(doc.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS) << text;
  }
  const tinyxml2::XMLElement* root() const { return doc.RootElement(); }
};

// Collects direct children only and skips text and comments. Repeated names are kept, so a list
// comparison checks the order and the number of elements at once. The parent must not be null.
std::vector<std::string> childNames(const tinyxml2::XMLElement* parent) {
  std::vector<std::string> names;
  for (auto* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
    names.emplace_back(child->Name());
  return names;
}

// The attributes of an element as "name=value" in document order.
std::vector<std::string> attributes(const tinyxml2::XMLElement* element) {
  // Values come back with XML entities already decoded. Since order is kept, comparing the list
  // fails when the writer merely swaps two attributes, not only when a value changes.
  std::vector<std::string> list;
  for (auto* a = element->FirstAttribute(); a; a = a->Next())
    list.push_back(std::string(a->Name()) + "=" + a->Value());
  return list;
}

// Sets nothing but the kind. Every other field keeps its default, so a test shows exactly which
// fields its expected output depends on.
ExcelCell cellOf(int32_t kind) {
  ExcelCell cell;
  cell.kind = kind;
  return cell;
}

// Four rows by five columns (plus a fifth grid row beyond the row count):
//   row 1: A1 shared string 3 (style 2), B1 3.5, C1 inline text, D1 formula with a cached
//          number, E1 1e-7
//   row 2: A2 date (style 5), B2 time 12:00, C2 date-time, D2 number -0.25,
//          E2 first cell of a shared formula
//   row 3: A3 formula kind without formula, B3 anchor of a 2 x 3 merge, C3 covered
//          (style 4), D3 covered, E3 cell reusing the shared formula
//   row 4: only two grid cells: A4 an empty text (no value), B4 empty
ExcelSheet sampleSheet() {
  ExcelSheet sheet;
  sheet.name = "Data";
  sheet.rowCount = 4;
  sheet.columnCount = 5;
  // The grid gets five rows while rowCount says four. This lets the tests prove that the writer
  // stops at rowCount instead of running to the end of the grid.
  sheet.cells.assign(5, std::vector<ExcelCell>(5));
  auto& r1 = sheet.cells[0];
  r1[0] = cellOf(zyl::kCellString);
  r1[0].sharedStringIndex = 3;
  r1[0].styleIndex = 2;
  r1[1] = cellOf(zyl::kCellNumber);
  r1[1].number = 3.5;
  r1[2] = cellOf(zyl::kCellString);
  // The leading space calls for xml:space="preserve", the "<" needs XML escaping, and the control
  // character 0x01 is not allowed in XML 1.0, so it has to appear as _x0001_.
  r1[2].text = " a<b\x01";
  r1[3] = cellOf(zyl::kCellNumber);
  // The 7 is the cached result of the formula set next. The expected D1 has a formula and no value
  // element, so this number must not reach the output.
  r1[3].number = 7;
  r1[3].setFormula("SUM(B1:B2)");
  r1[4] = cellOf(zyl::kCellNumber);
  r1[4].number = 0.0000001;
  auto& r2 = sheet.cells[1];
  r2[0] = cellOf(zyl::kCellDate);
  r2[0].dateTime = kNewYear2000;
  r2[0].styleIndex = 5;
  r2[1] = cellOf(zyl::kCellTime);
  // Three whole days are added to show that a time cell drops its date: only 43200 / 86400 = 0.5
  // is expected for B2. C2 below has the same time of day but keeps the date and gives 36526.5.
  r2[1].dateTime = kNewYear2000 + 3 * 86400 + 43200;
  r2[2] = cellOf(zyl::kCellDateTime);
  r2[2].dateTime = kNewYear2000 + 43200;
  r2[3] = cellOf(zyl::kCellNumber);
  r2[3].number = -0.25;
  r2[4] = cellOf(zyl::kCellNumber);
  r2[4].setFormula("B2*2");
  // The first cell of a shared formula carries the text, the range and the index. E3 further down
  // has only the flag and index 0, so its output must point back to this cell and hold no formula
  // text of its own.
  r2[4].sharedFormula = true;
  r2[4].setSharedFormulaRef("E2:E3");
  r2[4].sharedFormulaIndex = 0;
  auto& r3 = sheet.cells[2];
  // Formula kind with no formula set: the expected result is an empty value element, not a missing
  // one. In cellSummary this shows as "v:" with nothing after it.
  r3[0] = cellOf(zyl::kCellFormula);
  r3[1] = cellOf(zyl::kCellString);
  r3[1].sharedStringIndex = 1;
  // Two rows by three columns starting at B3 give rows 3 to 4 and columns B to D, so the merge
  // reference is B3:D4.
  r3[1].setMergeSpans(2, 3);
  r3[2] = cellOf(zyl::kCellString);
  // The two covered cells differ on purpose. C3 has a style, which must survive as s="4"; D3 holds
  // the number 9, which must be dropped because a covered cell is written without its value.
  r3[2].merged = true;
  r3[2].noValue = true;
  r3[2].styleIndex = 4;
  r3[3] = cellOf(zyl::kCellNumber);
  r3[3].merged = true;
  r3[3].number = 9;
  r3[4] = cellOf(zyl::kCellNumber);
  r3[4].sharedFormula = true;
  r3[4].sharedFormulaIndex = 0;
  // Shortening this row makes its spans attribute 1:2 where the full rows have 1:5. B4 stays a
  // default cell and is expected to produce no element, while A4 is written even though it has no
  // value.
  sheet.cells[3].resize(2);
  sheet.cells[3][0] = cellOf(zyl::kCellString);
  sheet.cells[3][0].noValue = true;
  sheet.cells[4][0] = cellOf(zyl::kCellNumber);  // beyond the row count: not written
  // Columns 1 and 3 must get no col element: 10.0 is treated as the default width, and 10.0000001
  // is close enough to count as the same. The width 0.7 shows how a number without an exact binary
  // form is printed.
  sheet.columnWidths = {10.0, 12.5, 10.0000001, 0.7, 15.0};
  // The list is shorter than the row count. Row 2 has height 0.0 and rows 3 and 4 have no entry;
  // in both cases the row is expected without ht and customHeight.
  sheet.rowHeights = {20.0, 0.0};
  return sheet;
}

// One line per cell: address|s|t|f attributes and text|v text|inline text.
std::vector<std::string> cellSummary(const tinyxml2::XMLElement* sheetData) {
  // Flattens the cells to strings so that one comparison covers the whole sheet and a failure
  // shows the full difference. The separators are always added, so a missing part leaves an empty
  // field instead of shifting the later ones.
  std::vector<std::string> lines;
  for (auto* row = sheetData->FirstChildElement("row"); row; row = row->NextSiblingElement("row")) {
    for (auto* c = row->FirstChildElement("c"); c; c = c->NextSiblingElement("c")) {
      std::string line = c->Attribute("r");
      line += '|';
      line += c->Attribute("s") ? c->Attribute("s") : "";
      line += '|';
      line += c->Attribute("t") ? c->Attribute("t") : "";
      line += "|";
      if (auto* f = c->FirstChildElement("f")) {
        // Each attribute is followed by a space. A formula element without text therefore ends in
        // one, as in "t=shared si=0 " for E3, and the expected strings must include it.
        for (const std::string& a : attributes(f)) line += a + " ";
        line += f->GetText() ? f->GetText() : "";
      }
      line += "|";
      // The "v:" prefix separates an empty value element from none at all: A3 gives "v:" and A4
      // gives an empty field.
      if (auto* v = c->FirstChildElement("v")) line += std::string("v:") + (v->GetText() ? v->GetText() : "");
      line += "|";
      if (auto* is = c->FirstChildElement("is")) {
        auto* t = is->FirstChildElement("t");
        for (const std::string& a : attributes(t)) line += a + " ";
        line += t->GetText() ? t->GetText() : "";
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The expected texts are the shortest digits that read back to the same double: 0.1 stays "0.1"
// and one third needs sixteen digits. The loop at the end checks that round trip with strtod,
// including the smallest subnormal and the largest finite double.
TEST(WorksheetNumbers, CellValuesKeepEveryDigitWithoutTheLocale) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3.5, "3.5"},
      {100, "100"},
      {0, "0"},
      {-0.25, "-0.25"},
      {0.0000001, "1e-07"},
      {123456.1234567, "123456.1234567"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {36526.5, "36526.5"},
      {1e20, "1e+20"},
      {-1234567890123.0, "-1234567890123"},
  };
  for (const Case& c : cases) EXPECT_EQ(zyl::formatNumericValue(c.value), c.text) << c.value;
  // NaN and infinity have no numeric text, so the formatter returns an empty string. Callers have
  // to deal with that case themselves; for cells, NonFiniteNumbersBecomeErrorValues shows the
  // outcome.
  EXPECT_EQ(zyl::formatNumericValue(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(zyl::formatNumericValue(std::numeric_limits<double>::infinity()), "");

  // Every printed value reads back to the same double.
  for (double value : {M_PI, -M_E * 1e-300, 5e-324, 1.7976931348623157e308, 0.7, 2.0 / 3.0})
    EXPECT_EQ(std::strtod(zyl::formatNumericValue(value).c_str(), nullptr), value);
}

TEST(WorksheetPart, RootAttributesAndElementOrder) {
  ExcelSheet sheet = sampleSheet();
  // Protection, a conditional format, a drawing and a table are added because the plain sample has
  // none of them, and their elements are left out when there is nothing to write. Together they
  // let the order check below cover eleven kinds of child.
  sheet.protection.isProtected = true;
  sheet.protection.algorithmName = "SHA-512";
  sheet.protection.hashValue = "aGFzaA==";
  sheet.protection.saltValue = "c2FsdA==";
  sheet.protection.spinCount = 100000;
  sheet.protection.sheet = true;
  ExcelConditionalFormatting rule;
  rule.type = ExcelConditionalFormatting::Expression;
  rule.targetRange = "A1:E4";
  rule.expression = "MOD(ROW(),2)=0";
  rule.dxfId = 0;
  rule.priority = 1;
  sheet.conditionalFormats.push_back(rule);
  sheet.drawings.emplace_back(0, 1, 1, 100.0, 50.0);
  sheet.tables.emplace_back("Table1", "A1:B4");

  const std::string text = zyl::GenerateWorksheetXML(sheet, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a "does not
  // begin with" test. ReadByPython relies on the missing declaration, since it puts its own in
  // front of the text.
  EXPECT_EQ(text.rfind("<?xml", 0), std::string::npos) << "no declaration";
  // The printer indents four spaces per level. A row sits two levels below the root, hence eight
  // spaces after the line break.
  EXPECT_NE(text.find("\n        <row r=\"1\""), std::string::npos) << "indented printer";
  Parsed part(text);
  const auto* root = part.root();
  // Stops here on a null root, because every check that follows dereferences it.
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Name(), "worksheet");
  EXPECT_EQ(attributes(root),
            (std::vector<std::string>{
                "xmlns=http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                "xmlns:r=http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                "xmlns:mc=http://schemas.openxmlformats.org/markup-compatibility/2006",
                "mc:Ignorable=x14ac xr xr2 xr3",
                "xmlns:x14ac=http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac",
                "xmlns:xr=http://schemas.microsoft.com/office/spreadsheetml/2014/revision",
                "xmlns:xr2=http://schemas.microsoft.com/office/spreadsheetml/2015/revision2",
                "xmlns:xr3=http://schemas.microsoft.com/office/spreadsheetml/2016/revision3"}));
  // The spreadsheet schema defines the children of worksheet as a fixed sequence, so a part with
  // the right elements in another order is invalid. A new element must be inserted at its schema
  // position here and in the writer.
  EXPECT_EQ(childNames(root),
            (std::vector<std::string>{"dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
                                      "sheetProtection", "mergeCells", "conditionalFormatting",
                                      "pageMargins", "drawing", "tableParts"}));

  // The reference comes from the row and column counts, 4 and 5, and not from the grid, whose
  // fifth row would have given E5.
  EXPECT_STREQ(root->FirstChildElement("dimension")->Attribute("ref"), "A1:E4");
  const auto* view = root->FirstChildElement("sheetViews")->FirstChildElement("sheetView");
  EXPECT_EQ(attributes(view), (std::vector<std::string>{"workbookViewId=0", "showGridLines=true"}));
  EXPECT_EQ(attributes(view->FirstChildElement("selection")),
            (std::vector<std::string>{"activeCell=A1", "sqref=A1"}));
  EXPECT_EQ(attributes(root->FirstChildElement("sheetFormatPr")),
            (std::vector<std::string>{"baseColWidth=10", "defaultRowHeight=16", "x14ac:dyDescent=0.2"}));
  // Only the sheet flag was set above, yet objects and scenarios must still be written as 0
  // instead of being left out.
  EXPECT_EQ(attributes(root->FirstChildElement("sheetProtection")),
            (std::vector<std::string>{"algorithmName=SHA-512", "hashValue=aGFzaA==", "saltValue=c2FsdA==",
                                      "spinCount=100000", "sheet=1", "objects=0", "scenarios=0"}));
  EXPECT_EQ(attributes(root->FirstChildElement("pageMargins")),
            (std::vector<std::string>{"left=0.7", "right=0.7", "top=0.75", "bottom=0.75", "header=0.3",
                                      "footer=0.3"}));
  // Ids are handed out to the drawing first and then to the tables, so one drawing and one table
  // get rId1 and rId2. The relationships part must use the same numbers.
  EXPECT_STREQ(root->FirstChildElement("drawing")->Attribute("r:id"), "rId1");
  const auto* tableParts = root->FirstChildElement("tableParts");
  EXPECT_STREQ(tableParts->Attribute("count"), "1");
  EXPECT_STREQ(tableParts->FirstChildElement("tablePart")->Attribute("r:id"), "rId2");
}

TEST(WorksheetPart, ColumnsRowsCellsAndMerges) {
  const ExcelSheet sheet = sampleSheet();
  Parsed part(zyl::GenerateWorksheetXML(sheet));
  const auto* root = part.root();

  std::vector<std::string> cols;
  for (auto* col = root->FirstChildElement("cols")->FirstChildElement(); col; col = col->NextSiblingElement()) {
    std::string line;
    for (const std::string& a : attributes(col)) line += a + " ";
    cols.push_back(line);
  }
  // Widths are printed with up to seventeen significant digits, so 0.7 becomes
  // 0.69999999999999996. Cell values go through formatNumericValue, which would print 0.7; the two
  // formats must not be swapped.
  EXPECT_EQ(cols, (std::vector<std::string>{"min=2 max=2 width=12.5 customWidth=1 ",
                                            "min=4 max=4 width=0.69999999999999996 customWidth=1 ",
                                            "min=5 max=5 width=15 customWidth=1 "}));

  const auto* sheetData = root->FirstChildElement("sheetData");
  std::vector<std::string> rows;
  for (auto* row = sheetData->FirstChildElement(); row; row = row->NextSiblingElement()) {
    std::string line;
    for (const std::string& a : attributes(row)) line += a + " ";
    rows.push_back(line);
  }
  // Heights are printed with six decimals, unlike widths and cell values. The spans follow the
  // number of grid cells in each row, and the absence of a fifth line shows that the extra grid
  // row was not written.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "r=1 spans=1:5 x14ac:dyDescent=0.2 ht=20.000000 customHeight=1 ",
                      "r=2 spans=1:5 x14ac:dyDescent=0.2 ",
                      "r=3 spans=1:5 x14ac:dyDescent=0.2 ",
                      "r=4 spans=1:2 x14ac:dyDescent=0.2 ",
                  }));

  EXPECT_EQ(cellSummary(sheetData),
            (std::vector<std::string>{
                "A1|2|s||v:3|",
                "B1||||v:3.5|",
                "C1||inlineStr|||xml:space=preserve  a<b_x0001_",
                "D1|||SUM(B1:B2)||",
                "E1||||v:1e-07|",
                "A2|5|||v:36526|",
                "B2||||v:0.5|",
                "C2||||v:36526.5|",
                "D2||||v:-0.25|",
                "E2|||t=shared ref=E2:E3 si=0 B2*2||",
                "A3||||v:|",
                "B3||s||v:1|",
                "C3|4||||",
                "D3|||||",
                "E3|||t=shared si=0 ||",
                "A4|||||",
            }));
  // Merge spans live in mergeCells only; the cell element carries no span attributes.
  const auto* b3 = sheetData->FirstChildElement("row")->NextSiblingElement()->NextSiblingElement()
                       ->FirstChildElement("c")->NextSiblingElement("c");
  // Two sibling steps from the first row reach row 3, and one step from A3 reaches B3, the anchor
  // of the merge.
  EXPECT_EQ(attributes(b3), (std::vector<std::string>{"r=B3", "t=s"}));

  const auto* merges = root->FirstChildElement("mergeCells");
  ASSERT_NE(merges, nullptr);
  EXPECT_STREQ(merges->Attribute("count"), "1");
  EXPECT_EQ(childNames(merges), std::vector<std::string>{"mergeCell"});
  EXPECT_STREQ(merges->FirstChildElement()->Attribute("ref"), "B3:D4");
  // The sample has no drawing, table or protection. Their elements must be absent altogether,
  // because an empty one would refer to nothing.
  EXPECT_EQ(root->FirstChildElement("drawing"), nullptr);
  EXPECT_EQ(root->FirstChildElement("tableParts"), nullptr);
  EXPECT_EQ(root->FirstChildElement("sheetProtection"), nullptr);
}

TEST(WorksheetPart, EmptySheetAndHiddenGridLines) {
  ExcelSheet sheet;
  sheet.hideGridLines = 1;
  // Both widths equal the default, so the cols element has to disappear entirely instead of being
  // written without children. The row height has no effect either, as the sheet has no rows.
  sheet.columnWidths = {10.0, 10.0};
  sheet.rowHeights = {0.0};
  Parsed part(zyl::GenerateWorksheetXML(sheet));
  const auto* root = part.root();
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"dimension", "sheetViews", "sheetFormatPr",
                                                        "sheetData", "pageMargins"}));
  EXPECT_STREQ(root->FirstChildElement("dimension")->Attribute("ref"), "A1");
  EXPECT_EQ(root->FirstChildElement("sheetData")->FirstChildElement(), nullptr);
  EXPECT_STREQ(root->FirstChildElement("sheetViews")->FirstChildElement()->Attribute("showGridLines"), "false");

  // Rows present in the grid but without cells: spans 1:1, still written.
  sheet.rowCount = 2;
  // The counts say 2 by 3 while the grid rows are empty. The dimension must follow the counts and
  // give A1:C2, although no cell is written.
  sheet.columnCount = 3;
  sheet.cells.assign(2, {});
  Parsed rows(zyl::GenerateWorksheetXML(sheet));
  const auto* sheetData = rows.root()->FirstChildElement("sheetData");
  EXPECT_EQ(childNames(sheetData), (std::vector<std::string>{"row", "row"}));
  EXPECT_STREQ(sheetData->FirstChildElement()->Attribute("spans"), "1:1");
  EXPECT_STREQ(rows.root()->FirstChildElement("dimension")->Attribute("ref"), "A1:C2");
}

// Texts kept on a cell are written inline with the shared strings' escaping: a literal
// "_xHHHH_" keeps its meaning wherever it stands, also at the very end of the text, and a
// carriage return survives the reader's line-end normalising.
TEST(WorksheetPart, InlineTextsEscapeAsSharedStringsDo) {
  // Each pair holds the cell text and the text expected in the part. "_x0041_" looks like an
  // escape for "A", so its first underscore is written as _x005F_; "_x0041" lacks the closing
  // underscore, is no escape and stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ends _x0041_", "ends _x005F_x0041_"},
      {"_x0041_", "_x005F_x0041_"},
      {"_x0041", "_x0041"},
      {"a\rb\x02", "a_x000D_b_x0002_"},
  };
  for (const auto& [text, written] : cases) {
    ExcelSheet sheet;
    sheet.rowCount = 1;
    sheet.columnCount = 1;
    sheet.cells = {{cellOf(zyl::kCellString)}};
    sheet.cells[0][0].text = text;
    Parsed part(zyl::GenerateWorksheetXML(sheet));
    // The XML parser does not interpret _xHHHH_ sequences, so the summary shows the escaped form
    // just as it was written. The space inside "ends _x0041_" brings no xml:space attribute,
    // unlike the leading space in the sample's C1.
    EXPECT_EQ(cellSummary(part.root()->FirstChildElement("sheetData")),
              std::vector<std::string>{"A1||inlineStr|||" + written})
        << text;
  }
}

TEST(WorksheetPart, NonFiniteNumbersBecomeErrorValues) {
  ExcelSheet sheet;
  sheet.rowCount = 1;
  sheet.columnCount = 1;
  sheet.cells = {{cellOf(zyl::kCellNumber)}};
  // Infinity has no numeric text, so the cell must switch to the error type "e" with #NUM! as its
  // value.
  sheet.cells[0][0].number = std::numeric_limits<double>::infinity();
  Parsed part(zyl::GenerateWorksheetXML(sheet));
  EXPECT_EQ(cellSummary(part.root()->FirstChildElement("sheetData")),
            std::vector<std::string>{"A1||e||v:#NUM!|"});
}

TEST(WorksheetPart, ConditionalFormats) {
  ExcelSheet sheet;
  // The returned reference points into the vector, and the next push_back may move the elements.
  // Finish setting up one rule before adding another. The priority is the size before insertion
  // plus one, so rules are numbered from 1.
  auto add = [&](ExcelConditionalFormatting::RuleType type, const char* range) -> ExcelConditionalFormatting& {
    ExcelConditionalFormatting rule;
    rule.type = type;
    rule.targetRange = range;
    rule.priority = static_cast<int32_t>(sheet.conditionalFormats.size()) + 1;
    sheet.conditionalFormats.push_back(rule);
    return sheet.conditionalFormats.back();
  };
  auto& two = add(ExcelConditionalFormatting::TwoColorSliding, "B2:B20");
  // The model's names differ from the file's: "Min" is written as min without a value, and "Value"
  // becomes num with val set to maxValue.
  two.minType = "Min";
  two.maxType = "Value";
  two.maxValue = 0.7;
  // Colours are brought to eight digits with an opaque alpha in front: "FFFFFF" becomes FFFFFFFF,
  // and the short form "#f00" loses its hash, doubles each digit and becomes FFFF0000.
  two.minColor.rgb = "FFFFFF";
  two.maxColor.rgb = "#f00";
  auto& three = add(ExcelConditionalFormatting::ThreeColorSliding, "A1:A9");
  three.minType = "percent";
  three.minValue = 10;
  three.midType = "percentile";
  three.midValue = 50;
  // With the type "formula" the threshold is taken from expression and not from maxValue, so val
  // is $C$1.
  three.maxType = "formula";
  three.expression = "$C$1";
  // A colour with a theme is written as theme and tint, with no rgb attribute.
  three.minColor.theme = "4";
  three.minColor.tint = -0.25;
  three.maxColor.rgb = "00FF00";  // the medium colour is empty: the scale's default
  auto& expression = add(ExcelConditionalFormatting::Expression, "A2:F40");
  expression.expression = "=MOD(ROW(),2)=0";  // one leading "=" is dropped
  expression.dxfId = 3;
  auto& top = add(ExcelConditionalFormatting::TopBottom, "C1:C9");
  top.rule = "Bottom";
  top.count = 5;
  add(ExcelConditionalFormatting::DataBars, "D1:D9");
  auto& icons = add(ExcelConditionalFormatting::IconSet, "E1:E9");
  // The four icons of this set need four thresholds, spaced 100 / 4 = 25 percent apart: 0, 25, 50
  // and 75.
  icons.iconStyle = "4Arrows";
  icons.reverseOrder = true;
  add(ExcelConditionalFormatting::DuplicateValues, "F1:F9");
  add(ExcelConditionalFormatting::AboveBelowAverage, "G1:G9").averageRule = "BelowAverage";

  Parsed part(zyl::GenerateWorksheetXML(sheet));
  std::vector<std::string> lines;
  for (auto* cf = part.root()->FirstChildElement("conditionalFormatting"); cf;
       cf = cf->NextSiblingElement("conditionalFormatting")) {
    std::string line = std::string(cf->Attribute("sqref")) + ":";
    // Reads one cfRule per element, which matches the writer giving each rule a
    // conditionalFormatting element of its own.
    const auto* rule = cf->FirstChildElement("cfRule");
    for (const std::string& a : attributes(rule)) line += " " + a;
    for (auto* child = rule->FirstChildElement(); child; child = child->NextSiblingElement()) {
      line += std::string(" <") + child->Name();
      if (child->GetText()) line += std::string(">") + child->GetText();
      for (auto* grand = child->FirstChildElement(); grand; grand = grand->NextSiblingElement()) {
        line += std::string(" ") + grand->Name() + "(";
        for (const std::string& a : attributes(grand)) line += a + ",";
        line += ")";
      }
    }
    lines.push_back(line);
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "B2:B20: type=colorScale priority=1 <colorScale cfvo(type=min,) "
                "cfvo(type=num,val=0.69999999999999996,) color(rgb=FFFFFFFF,) color(rgb=FFFF0000,)",
                "A1:A9: type=colorScale priority=2 <colorScale cfvo(type=percent,val=10,) "
                "cfvo(type=percentile,val=50,) cfvo(type=formula,val=$C$1,) color(theme=4,tint=-0.25,) "
                "color(rgb=FFFFEB84,) color(rgb=FF00FF00,)",
                "A2:F40: type=expression priority=3 dxfId=3 <formula>MOD(ROW(),2)=0",
                "C1:C9: type=top10 priority=4 dxfId=0 rank=5 bottom=1",
                "D1:D9: type=dataBar priority=5 <dataBar cfvo(type=min,) cfvo(type=max,) color(rgb=FF638EC6,)",
                "E1:E9: type=iconSet priority=6 <iconSet cfvo(type=percent,val=0,) cfvo(type=percent,val=25,) "
                "cfvo(type=percent,val=50,) cfvo(type=percent,val=75,)",
                "F1:F9: type=duplicateValues priority=7 dxfId=0",
                "G1:G9: type=aboveAverage priority=8 dxfId=0 aboveAverage=0",
            }));
  const auto* iconSet = part.root()->FirstChildElement("conditionalFormatting");
  // Five steps from the first element lead to the sixth rule, the icon set. Its own attributes
  // need this separate check because the lines above list a child's name and grandchildren but not
  // the child's attributes.
  for (int i = 0; i < 5; ++i) iconSet = iconSet->NextSiblingElement("conditionalFormatting");
  EXPECT_EQ(attributes(iconSet->FirstChildElement()->FirstChildElement("iconSet")),
            (std::vector<std::string>{"iconSet=4Arrows", "reverse=1"}));

  // Index 2 is the expression rule. A negative format id there must make the writer throw instead
  // of producing a rule with a bad reference; reaching ADD_FAILURE means that nothing was thrown.
  sheet.conditionalFormats[2].dxfId = -1;
  try {
    zyl::GenerateWorksheetXML(sheet);
    ADD_FAILURE() << "negative dxfId accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid dxfId for expression-based conditional formatting rule.");
  }
}

TEST(SheetRelationships, DrawingAndTablesGetDistinctIds) {
  const char* kDrawingType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
  const char* kTableType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
  // Returns strings and not element pointers, because the parsed document is destroyed when the
  // lambda ends.
  auto relationships = [](const std::string& text) {
    Parsed part(text);
    EXPECT_STREQ(part.root()->Name(), "Relationships");
    EXPECT_STREQ(part.root()->Attribute("xmlns"), "http://schemas.openxmlformats.org/package/2006/relationships");
    std::vector<std::string> lines;
    for (auto* r = part.root()->FirstChildElement(); r; r = r->NextSiblingElement()) {
      std::string line;
      for (const std::string& a : attributes(r)) line += a + " ";
      lines.push_back(line);
    }
    return lines;
  };

  ExcelSheet sheet;
  // A sheet with neither drawing nor tables still yields a valid root element, only without
  // children.
  EXPECT_TRUE(relationships(zyl::GenerateSheetRelsXML(0, sheet)).empty());

  // Two new tables on a sheet with a picture: drawing rId1, tables rId2 and rId3.
  sheet.drawings.emplace_back(0, 1, 1, 100.0, 50.0);
  sheet.tables.emplace_back("T1", "A1:B2");
  sheet.tables.back().relTarget = "../tables/table1.xml";
  sheet.tables.emplace_back("T2", "D1:E2");
  sheet.tables.back().relTarget = "../tables/table2.xml";
  // The first argument is the sheet's zero-based index, and the drawing file is numbered from one,
  // so index 2 leads to drawing3.xml.
  EXPECT_EQ(relationships(zyl::GenerateSheetRelsXML(2, sheet)),
            (std::vector<std::string>{
                std::string("Id=rId1 Type=") + kDrawingType + " Target=../drawings/drawing3.xml ",
                std::string("Id=rId2 Type=") + kTableType + " Target=../tables/table1.xml ",
                std::string("Id=rId3 Type=") + kTableType + " Target=../tables/table2.xml ",
            }));

  // A table read with the id rId1: the drawing and the new table take the free ids, and
  // the worksheet names the same ids as the relationships part.
  sheet.tables[0].relId = "rId1";
  const zyl::SheetRelationshipIds ids = zyl::AssignSheetRelationshipIds(sheet);
  EXPECT_EQ(ids.drawing, "rId2");
  EXPECT_EQ(ids.tables, (std::vector<std::string>{"rId1", "rId3"}));
  const auto lines = relationships(zyl::GenerateSheetRelsXML(0, sheet));
  // Must hold before the lines are indexed, so a wrong count ends the test here. The order stays
  // drawing first and then tables, even though the ids are no longer ascending.
  ASSERT_EQ(lines.size(), 3u);
  // The eight characters include the space after the id, so rId2 cannot be mistaken for something
  // like rId20.
  EXPECT_EQ(lines[0].substr(0, 8), "Id=rId2 ");
  EXPECT_EQ(lines[1].substr(0, 8), "Id=rId1 ");
  EXPECT_EQ(lines[2].substr(0, 8), "Id=rId3 ");
  Parsed worksheet(zyl::GenerateWorksheetXML(sheet));
  EXPECT_STREQ(worksheet.root()->FirstChildElement("drawing")->Attribute("r:id"), "rId2");
  const auto* part = worksheet.root()->FirstChildElement("tableParts")->FirstChildElement();
  EXPECT_STREQ(part->Attribute("r:id"), "rId1");
  EXPECT_STREQ(part->NextSiblingElement()->Attribute("r:id"), "rId3");

  // Tables only: numbered from rId1.
  sheet.drawings.clear();
  sheet.tables[0].relId.clear();
  EXPECT_EQ(zyl::AssignSheetRelationshipIds(sheet).tables, (std::vector<std::string>{"rId1", "rId2"}));
}

// python3's xml module reads the part independently: element order and the cell table.
TEST(WorksheetPart, ReadByPython) {
  // Probes for the interpreter together with the module the script needs, so a machine without
  // them skips the test instead of failing it.
  if (!test_support::run_command("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1").succeeded())
    GTEST_SKIP() << "python3 is not available";
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("zyl_worksheet_" + std::to_string(::getpid()) + ".xml");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before python opens it.
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      << zyl::GenerateWorksheetXML(sampleSheet());
  // Prints the root's child names and then one line per cell as address, style, type, value,
  // formula and inline text. The value comes before the formula here, the reverse of cellSummary.
  // The repr call makes the leading space in C1 visible.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "print(' '.join(child.tag.replace(ns, '') for child in root))\n"
      "for c in root.iter(ns + 'c'):\n"
      "    v = c.find(ns + 'v'); f = c.find(ns + 'f'); t = c.find(ns + 'is/' + ns + 't')\n"
      "    print('|'.join([c.get('r'), c.get('s', ''), c.get('t', ''), '' if v is None else (v.text or ''),\n"
      "                    '' if f is None else (f.text or ''), '' if t is None else repr(t.text)]))\n";
  // The quoted 'EOF' stops the shell from expanding anything in the script, so its quotes and
  // backslashes arrive unchanged. The closing EOF must stand alone on its line, which the line
  // breaks around it ensure.
  const std::string command = "python3 -c \"$(cat <<'EOF'\n" + script + "EOF\n)\" " + path.string();
  const test_support::CommandResult run = test_support::run_command(command);
  EXPECT_EQ(run.exit_code, 0);
  const std::string& output = run.output;
  // Removed before the output is compared, and the exit code check above does not stop the test,
  // so the file is deleted even when an expectation fails.
  std::filesystem::remove(path);
  EXPECT_EQ(output,
            "dimension sheetViews sheetFormatPr cols sheetData mergeCells pageMargins\n"
            "A1|2|s|3||\n"
            "B1|||3.5||\n"
            "C1||inlineStr|||' a<b_x0001_'\n"
            "D1||||SUM(B1:B2)|\n"
            "E1|||1e-07||\n"
            "A2|5||36526||\n"
            "B2|||0.5||\n"
            "C2|||36526.5||\n"
            "D2|||-0.25||\n"
            "E2||||B2*2|\n"
            "A3|||||\n"
            "B3||s|1||\n"
            "C3|4||||\n"
            "D3|||||\n"
            "E3|||||\n"
            "A4|||||\n");
}

}  // namespace

namespace {

// Rules read from a file are written back as they were, also those the model has no
// type for, and keep the differential formats they name.
TEST(WorksheetPart, ReadRulesAreWrittenBackUnchanged) {
  tinyxml2::XMLDocument read;
  ASSERT_EQ(read.Parse(R"(<worksheet><conditionalFormatting sqref="B1:B5">
    <cfRule type="containsText" dxfId="4" priority="2" operator="containsText" text="x"><formula>NOT(ISERROR(SEARCH("x",B1)))</formula></cfRule>
    </conditionalFormatting></worksheet>)"),
            tinyxml2::XML_SUCCESS);
  zyl::ExcelWorkbook book;
  book.sheets.emplace_back();
  // This reference stays valid only while no further sheet is added to the book, since growing the
  // vector may move its elements.
  ExcelSheet& sheet = book.sheets[0];
  zyl::ParseConditionalFormats(&read, sheet);
  // Only the range is changed. The writer must take sqref from the model and everything else from
  // the rule as read, which is why the expected formula still names B1.
  sheet.conditionalFormats[0].targetRange = "B2:B6";  // moved by a row insertion
  sheet.conditionalFormats.emplace_back();  // a rule without a type is left out
  // Runs before the part is generated, so a changed format id would show in the output. The rule
  // already names format 4, and the table must neither gain an entry for it nor renumber it.
  zyl::BuildDxfsTable(book);
  EXPECT_TRUE(book.dxfStyles.empty());

  Parsed part(zyl::GenerateWorksheetXML(sheet));
  const auto* formatting = part.root()->FirstChildElement("conditionalFormatting");
  ASSERT_NE(formatting, nullptr);
  EXPECT_STREQ(formatting->Attribute("sqref"), "B2:B6");
  const auto* rule = formatting->FirstChildElement("cfRule");
  // The order is the one from the input, with dxfId before priority. Rules built from the model
  // have priority first, so this also shows that the rule was not regenerated.
  EXPECT_EQ(attributes(rule), (std::vector<std::string>{"type=containsText", "dxfId=4", "priority=2",
                                                          "operator=containsText", "text=x"}));
  EXPECT_STREQ(rule->FirstChildElement("formula")->GetText(), "NOT(ISERROR(SEARCH(\"x\",B1)))");
  EXPECT_EQ(formatting->NextSiblingElement("conditionalFormatting"), nullptr);
}

}  // namespace

namespace {

// The whole part of a sheet using every feature, byte for byte as the writer has always
// produced it (tests/fixtures/worksheet_part.xml): the text is what other programs and
// earlier saves of the same workbook compare against.
TEST(WorksheetPart, WholePartKeepsItsBytes) {
  ExcelSheet sheet = sampleSheet();
  // Puts the escaping cases into one text: a leading tab, markup characters, both kinds of quotes,
  // a literal _xHHHH_ sequence and a two-byte UTF-8 letter.
  sheet.cells[0][2].text = "\t<x> & \"q\" 'a' _x0041_ \xc3\xa4";
  sheet.cells[1][3].styleIndex = 12;
  sheet.rowHeights = {20.0, 0.0, 13.25};
  sheet.protection.isProtected = true;
  sheet.protection.algorithmName = "SHA-512";
  sheet.protection.hashValue = "aGFzaA==";
  sheet.protection.saltValue = "c2FsdA==";
  sheet.protection.spinCount = 100000;
  sheet.protection.objects = true;
  auto add = [&](ExcelConditionalFormatting::RuleType type, const char* range) -> ExcelConditionalFormatting& {
    ExcelConditionalFormatting rule;
    rule.type = type;
    rule.targetRange = range;
    rule.priority = static_cast<int32_t>(sheet.conditionalFormats.size()) + 1;
    sheet.conditionalFormats.push_back(rule);
    return sheet.conditionalFormats.back();
  };
  // As in ConditionalFormats, each reference is used up before the next rule is added. The five
  // rules take priorities 1 to 5, and the one read from XML below keeps its own 9.
  auto& three = add(ExcelConditionalFormatting::ThreeColorSliding, "A1:A9");
  three.minType = "percent";
  three.minValue = 10;
  three.midType = "Value";
  three.midValue = 0.7;
  three.maxType = "formula";
  three.expression = "$C$1";
  three.minColor.theme = "4";
  three.minColor.tint = -0.25;
  add(ExcelConditionalFormatting::Expression, "A2:F40").expression = "=A1<>\"x\"";
  add(ExcelConditionalFormatting::TopBottom, "C1:C9").rule = "Top";
  add(ExcelConditionalFormatting::DataBars, "D1:D9");
  add(ExcelConditionalFormatting::IconSet, "E1:E9").iconStyle = "5Quarters";
  tinyxml2::XMLDocument read;
  ASSERT_EQ(read.Parse(R"(<worksheet><conditionalFormatting sqref="B1:B5">
    <cfRule type="containsText" dxfId="4" priority="9" operator="containsText" text="x"><formula>NOT(ISERROR(SEARCH("x",B1)))</formula></cfRule>
    </conditionalFormatting></worksheet>)"),
            tinyxml2::XML_SUCCESS);
  zyl::ParseConditionalFormats(&read, sheet);
  sheet.drawings.emplace_back(0, 1, 1, 100.0, 50.0);
  sheet.tables.emplace_back("Table1", "A1:B4");
  sheet.tables.emplace_back("Table2", "D1:E4");
  // The second table already holds rId1, so the drawing and the first table have to move to other
  // ids even though they come earlier.
  sheet.tables.back().relId = "rId1";

  // Binary mode prevents any line-end translation, which would spoil a byte comparison.
  // ZYL_SOURCE_DIR has to be defined by the build as a string.
  std::ifstream fixture(std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/worksheet_part.xml",
                        std::ios::binary);
  ASSERT_TRUE(fixture) << "fixture missing";
  // The stream buffer iterators copy every byte, whitespace included. The extra parentheses around
  // the first argument keep the line from being parsed as a function declaration.
  const std::string expected((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  EXPECT_EQ(zyl::GenerateWorksheetXML(sheet), expected);

  // A default sheet gives the smallest part the writer produces. It is spelled out here in full,
  // so a change to the namespaces, indentation, default values or final line break shows up
  // directly in the failure text.
  ExcelSheet empty;
  EXPECT_EQ(zyl::GenerateWorksheetXML(empty),
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
            "mc:Ignorable=\"x14ac xr xr2 xr3\" "
            "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
            "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
            "xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\" "
            "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\">\n"
            "    <dimension ref=\"A1\"/>\n"
            "    <sheetViews>\n"
            "        <sheetView workbookViewId=\"0\" showGridLines=\"true\">\n"
            "            <selection activeCell=\"A1\" sqref=\"A1\"/>\n"
            "        </sheetView>\n"
            "    </sheetViews>\n"
            "    <sheetFormatPr baseColWidth=\"10\" defaultRowHeight=\"16\" x14ac:dyDescent=\"0.2\"/>\n"
            "    <sheetData/>\n"
            "    <pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
            "footer=\"0.3\"/>\n"
            "</worksheet>\n");
}

}  // namespace
