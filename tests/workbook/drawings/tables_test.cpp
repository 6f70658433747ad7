// Defining tables from their JSON options and writing the table part.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/workbook/model/workbook_test_support.h"
#include "workbook/cell_values.h"
#include "workbook/tables.h"

namespace {

using nlohmann::json;
using zyl::ExcelTable;

// Defines tables from JSON options in a fresh workbook and checks the resulting table, the
// workbook's shared records and the written XML. The base set-up runs before the workbook is made,
// and its slot is then the key to everything else: the workbook is looked up again on each use
// instead of being held by reference. Successful definitions are read back as the sheet's last
// table, through a reference that is used before the next table is added. Refused ones are turned
// into their error text.
class Tables : public WorkbookTest {
 protected:
  void SetUp() override {
    WorkbookTest::SetUp();
    slot = newWorkbook();
  }
  zyl::ExcelWorkbook& book() { return zyl::workbookVector[static_cast<size_t>(slot)]; }
  const ExcelTable& define(const std::string& options, int32_t sheet = 0) {
    zyl::DefineTable(book(), sheet, json::parse(options));
    return book().sheets[static_cast<size_t>(sheet)].tables.back();
  }
  // Catching std::exception covers JSON errors as well as the module's own. The text "no error"
  // makes an unexpected success show up as a mismatch.
  std::string failure(const std::string& options) {
    try {
      zyl::DefineTable(book(), 0, json::parse(options));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  }
  int32_t slot = 0;
};

TEST_F(Tables, OptionsBecomeTheTable) {
  const ExcelTable& sales = define(R"({"name": "Sales", "ref": "A1:C5", "useHeaderData": false})");
  EXPECT_EQ(sales.id, 1);
  EXPECT_EQ(sales.style, "TableStyleMedium2");
  // Without a filter range of its own the table filters its whole range.
  EXPECT_EQ(sales.autoFilterRef, "A1:C5");
  EXPECT_EQ(sales.displayName, "Sales");
  EXPECT_FALSE(sales.showRowStripes || sales.showColumnStripes || sales.showFirstColumn ||
               sales.showLastColumn || sales.totalsRowShown);
  // This border appears because no "Borders" are given at all; the colour is an index into the
  // palette and not an RGB value.
  EXPECT_EQ(sales.borders.top, "medium");  // the default border
  EXPECT_EQ(sales.borders.topColor.indexed, "64");
  EXPECT_EQ(sales.borders.bottom, "");

  // Columns B to E are four, and the names count from the table's first column, not from the
  // sheet's.
  EXPECT_EQ(define(R"({"name": "T", "ref": "B2:E9", "useHeaderData": false})").columnNames,
            (std::vector<std::string>{"Column1", "Column2", "Column3", "Column4"}));

  // The unrecognised option is passed over without an error, and the flags that are not named stay
  // off.
  const ExcelTable& flagged = define(
      R"({"name": "Flags", "ref": "A1:B2", "columnNames": ["Id", "Name"],
          "options": ["showRowStripes", "unknown"], "style": "TableStyleLight1", "autoFilterRef": "A1:A2"})");
  EXPECT_EQ(flagged.columnNames, (std::vector<std::string>{"Id", "Name"}));
  EXPECT_TRUE(flagged.showRowStripes);
  EXPECT_FALSE(flagged.showColumnStripes || flagged.showFirstColumn || flagged.totalsRowShown);
  EXPECT_EQ(flagged.style, "TableStyleLight1");
  EXPECT_EQ(flagged.autoFilterRef, "A1:A2");

  // "TTTXT" asks for a generated name; ids follow the highest present.
  book().sheets[0].tables.emplace_back("Loaded", "K1:L2");
  // The table is put in directly, as if loaded, so it takes a place on the sheet but gets no entry
  // in tableReferences.
  book().sheets[0].tables.back().id = 40;
  // The new id is the highest present plus one, 40 + 1, even though only four tables exist, and
  // the generated name uses the same number.
  EXPECT_EQ(define(R"({"name": "TTTXT", "ref": "H1:H3"})").name, "Table41");
  EXPECT_EQ(book().tableReferences.back().tableId, 41);
  // The index is the place in the sheet's list, counted from 0: three defined tables and the
  // loaded one come before it.
  EXPECT_EQ(book().tableReferences.back().tableIndex, 4);
}

TEST_F(Tables, ColumnNamesComeFromTheHeaderRow) {
  zyl::ExcelSheet& sheet = book().sheets[0];
  // The grid has to reach the column before a value is stored in it, so the size is ensured first.
  auto set = [&](int32_t column, const zyl::SheetValue& value) {
    zyl::EnsureGridSize(sheet, 1, column);
    zyl::SetCellValue(zyl::makeSheetID(slot, 0), sheet, 1, column, value, "Default");
  };
  set(1, zyl::SheetValue::Text("Region"));
  set(2, zyl::SheetValue::Int(2024));
  set(4, zyl::SheetValue::Text("region"));
  // An empty cell (C1), a repeated name (D1, case ignored) and a column beyond the
  // header's cells (E1) take "Column" + their position; so do missing given names.
  EXPECT_EQ(define(R"({"name": "H", "ref": "A1:E4"})").columnNames,
            (std::vector<std::string>{"Region", "2024", "Column3", "Column4", "Column5"}));
  // Three columns take at most three names: the empty one becomes Column2, "a" repeats "A" and
  // becomes Column3, and the surplus "D" is dropped.
  EXPECT_EQ(define(R"({"name": "G", "ref": "A10:C12", "columnNames": ["A", "", "a", "D"]})").columnNames,
            (std::vector<std::string>{"A", "Column2", "Column3"}));

  // Repeats that differ only in case give way to the first, each after it numbered by
  // its own position.
  set(6, zyl::SheetValue::Text("Qty"));
  set(7, zyl::SheetValue::Text("Qty"));
  set(8, zyl::SheetValue::Text("QTY"));
  EXPECT_EQ(define(R"({"name": "Q", "ref": "F1:H4"})").columnNames,
            (std::vector<std::string>{"Qty", "Column2", "Column3"}));
}

TEST_F(Tables, BordersAndTheirDifferentialFormats) {
  // Giving "Borders" switches the default border off, so a side that is not named stays empty. A
  // style without a colour gets black.
  const ExcelTable& thin = define(R"({"name": "A", "ref": "A1:B2", "Borders": {"Top": "thin", "Bottom": "hair"}})");
  EXPECT_EQ(thin.borders.top, "thin");
  EXPECT_EQ(thin.borders.topColor.rgb, "000000");
  EXPECT_EQ(thin.borders.bottom, "");  // "hair" is not a border style here
  EXPECT_TRUE(thin.borders.bottomColor.empty());

  const ExcelTable& left = define(
      R"({"name": "B", "ref": "D1:E2", "Borders": {"Left": "dashed", "LeftColor": {"rgb": "80FF0000"}, "RightColor": "00FF00"}})");
  EXPECT_EQ(left.borders.left, "dashed");
  EXPECT_EQ(left.borders.leftColor.rgb, "80FF0000");
  // Eight digits put the opacity first: 80 in hexadecimal is 128, so alpha is 128 / 255, about
  // 0.5.
  EXPECT_NEAR(left.borders.leftColor.alpha, 128.0 / 255.0, 1e-9);
  EXPECT_EQ(left.borders.right, "");
  // A colour is kept even when its side has no style.
  EXPECT_EQ(left.borders.rightColor.rgb, "00FF00");

  // Equal borders share one differential format.
  const int32_t first = define(R"({"name": "Third", "ref": "G1:H2", "Borders": {"Top": "thin"}})").borderDxfId;
  // The id of the earlier table was copied as a number, because its table may move when this one
  // is appended.
  const ExcelTable& second = define(R"({"name": "Fourth", "ref": "J1:K2", "Borders": {"Top": "thin"}})");
  EXPECT_EQ(second.borderDxfId, first);
  EXPECT_EQ(second.id, 4);
  // Four tables need two formats: the first, third and fourth all come down to a thin top, since
  // the first one's unknown bottom style was dropped, and the second has its own.
  EXPECT_EQ(book().dxfStyles.size(), 2u);
  EXPECT_EQ(book().dxfStyles[static_cast<size_t>(first)].borders.top, "thin");
}

TEST_F(Tables, RefusedOptionsRecordNothing) {
  define(R"({"name": "Taken", "ref": "A1:B2"})");
  // Table names and defined names share one name space, so "TOTALS" is refused below because of
  // this entry, with case ignored.
  book().definedNames.emplace_back("Totals", "Sheet1!$A$1", false);
  // In a range the bad corner is named alone, as with the lower-case b2, but a range running
  // backwards is quoted whole. AB12 and T2 read as cells in the A1 style, R1C1 as one in the
  // row-and-column style. The bad border colour comes with a valid name and range, and even then
  // nothing may be recorded.
  const struct {
    const char* options;
    std::string message;
  } cases[] = {
      {R"({"ref": "A1:B2"})", "DefineTable: Missing required fields (name, ref)"},
      {R"(["name", "ref"])", "DefineTable: Missing required fields (name, ref)"},
      {R"({"name": "X", "ref": "A1:b2"})", "Invalid cell reference: b2"},
      {R"({"name": "X", "ref": "C1:A2"})", "Invalid cell reference: C1:A2"},
      {R"({"name": "taken", "ref": "D1:E2"})", "Invalid table name: taken"},
      {R"({"name": "TOTALS", "ref": "D1:E2"})", "Invalid table name: TOTALS"},
      {R"({"name": "My Table", "ref": "D1:E2"})", "Invalid table name: My Table"},
      {R"({"name": "AB12", "ref": "D1:E2"})", "Invalid table name: AB12"},
      {R"({"name": "R1C1", "ref": "D1:E2"})", "Invalid table name: R1C1"},
      {R"({"name": "T2", "ref": "D1:E2"})", "Invalid table name: T2"},
      {R"({"name": "X", "ref": "D1:E2", "Borders": {"TopColor": "XYZ"}})", "Invalid RGB color value: XYZ"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.options), c.message) << c.options;
  // Values of the wrong JSON type are not converted: a number is no name, and a single string does
  // not stand for a list of options.
  EXPECT_THROW(zyl::DefineTable(book(), 0, json::parse(R"({"name": 5, "ref": "A1:B2"})")), json::type_error);
  EXPECT_THROW(zyl::DefineTable(book(), 0, json::parse(R"({"name": "X", "ref": "D1:E2", "options": "showRowStripes"})")),
               json::type_error);
  // The one table and the one reference are those of "Taken", so no refused definition got as far
  // as either list.
  EXPECT_EQ(book().sheets[0].tables.size(), 1u);
  EXPECT_EQ(book().tableReferences.size(), 1u);
  EXPECT_TRUE(zyl::IsValidTableName("_Sales.2024"));
  // Letters and digits are a cell reference, and so no name, up to the last column XFD.
  for (const char* reference : {"ABC1", "XFD1", "xfd1048576", "A1"}) {
    // The name check and DefineTable are both asked, so that they cannot come to differ.
    EXPECT_FALSE(zyl::IsValidTableName(reference)) << reference;
    EXPECT_EQ(failure(std::string(R"({"ref": "P1:Q2", "name": ")") + reference + "\"}"),
              std::string("Invalid table name: ") + reference);
  }
  // XFE is the first column past the last, ZZZ lies further out, and ABCD has four letters, so
  // none of them can be a cell.
  for (const char* name : {"XFE1", "ABCD1", "ZZZ1"}) EXPECT_TRUE(zyl::IsValidTableName(name)) << name;
}

TEST_F(Tables, TablePart) {
  const ExcelTable& table = define(
      R"({"name": "Sales", "ref": "A1:C5", "columnNames": ["A", "B & C", "C"], "options": ["showRowStripes"]})");
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(zyl::GenerateTableXML(table).c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* root = doc.RootElement();
  std::string attributes;
  for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next())
    attributes += std::string(a->Name()) + "=" + a->Value() + " ";
  // The border format is number 0, the first in the workbook, so 0 is a real reference here and
  // cannot stand for "none".
  EXPECT_EQ(attributes,
            "xmlns=http://schemas.openxmlformats.org/spreadsheetml/2006/main "
            "xmlns:mc=http://schemas.openxmlformats.org/markup-compatibility/2006 mc:Ignorable=xr xr3 "
            "xmlns:xr=http://schemas.microsoft.com/office/spreadsheetml/2014/revision "
            "xmlns:xr3=http://schemas.microsoft.com/office/spreadsheetml/2016/revision3 "
            "id=1 name=Sales displayName=Sales ref=A1:C5 totalsRowShown=0 tableBorderDxfId=0 ");
  EXPECT_STREQ(root->FirstChildElement("autoFilter")->Attribute("ref"), "A1:C5");
  const tinyxml2::XMLElement* columns = root->FirstChildElement("tableColumns");
  EXPECT_STREQ(columns->Attribute("count"), "3");
  // The ampersand has to be escaped in the written text; the parser gives it back as it was in the
  // options.
  EXPECT_STREQ(columns->FirstChildElement()->NextSiblingElement()->Attribute("name"), "B & C");
  // Column ids count from 1 in the order of the columns, so the last id equals the count.
  EXPECT_STREQ(columns->LastChildElement()->Attribute("id"), "3");
  const tinyxml2::XMLElement* style = root->FirstChildElement("tableStyleInfo");
  EXPECT_STREQ(style->Attribute("name"), "TableStyleMedium2");
  EXPECT_STREQ(style->Attribute("showRowStripes"), "1");
  // Flags that are off are written out as "0" and not left away.
  for (const char* flag : {"showFirstColumn", "showLastColumn", "showColumnStripes"})
    EXPECT_STREQ(style->Attribute(flag), "0") << flag;

  // A table read from a file has no border format of its own: no attribute points at one.
  ExcelTable loaded("Imported", "A1:A2");
  EXPECT_EQ(zyl::GenerateTableXML(loaded).find("tableBorderDxfId"), std::string::npos);
}

}  // namespace
