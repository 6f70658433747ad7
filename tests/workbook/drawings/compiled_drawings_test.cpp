// excel_definetable, excel_setconditionalformatting, excel_addimage and
// excel_placeimage written in ZYL source: what they record, their refusals, and the
// parts of saved files: relationship ids and media names that stay the same when a
// workbook is saved again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tests/workbook/dispatch/dispatch_support.h"

namespace {

// Scripts get this path pasted between quotes without escaping, so it must not contain quotes or
// backslashes.
const std::string kFixtures = std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/";

// Uses both sheets, because the handle b stands for the workbook in some calls and for its first
// sheet in others. The globals b, s and i are declared in that order and come back as cells[0] to
// cells[2].
TEST_F(WorkbookDispatch, TablesRulesAndImagesFromScripts) {
  const std::string result = run(
      "  b = excel_create(" + literal("t.xlsx") + ");\n"
      "  s = excel_add_worksheet(b, \"Two\");\n"
      "  excel_definetable(b, json(\"{\\\"name\\\": \\\"Sales\\\", \\\"ref\\\": \\\"A1:B4\\\"}\"));\n"
      "  excel_definetable(s, json(\"{\\\"name\\\": \\\"TTTXT\\\", \\\"ref\\\": \\\"C1:C4\\\"}\"));\n"
      "  excel_setconditionalformatting(s, json(\"{\\\"Type\\\": \\\"DataBars\\\", \\\"TargetRange\\\": \\\"C2:C4\\\"}\"));\n"
      "  i = excel_addimage(b, \"" + kFixtures + "picture_144x72.png\");\n"
      "  excel_placeimage(s, i, 3, 4, 12.5, 0);\n"
      "  excel_placeimage(b, i, 1, 1, 10, 5, 2, 3, 0.5, 0.25);\n"
      "  return excel_counttables(b);",
      "int b;\nint s;\nint i;\n");
  // The count covers the whole workbook: one table on each sheet makes 2, although b also names
  // the first sheet.
  EXPECT_EQ(result, "int:2");
  const zyl::ExcelWorkbook& book = workbookOf(cells[0].ival);
  // Image IDs are built on the workbook's handle, so the first image has the same number as the
  // workbook itself.
  EXPECT_EQ(cells[2].ival, cells[0].ival);  // the first image of the workbook
  EXPECT_EQ(book.images.at(0).width, 144);
  // The script named this table TTTXT, but it is stored as Table2. It is the first table of its
  // sheet and the second of the workbook.
  EXPECT_EQ(book.sheets[1].tables.at(0).name, "Table2");
  EXPECT_EQ(book.sheets[1].conditionalFormats.at(0).type, zyl::ExcelConditionalFormatting::DataBars);
  // This is the ten-value form: after the position and the size 10, 5 come the offsets 2, 3 and
  // the scales 0.5, 0.25. Distinct numbers make a swapped pair show.
  const zyl::DrawingObjectPlacement& full = book.sheets[0].drawings.at(0);
  EXPECT_EQ(full.offsetX, 2.0);
  EXPECT_EQ(full.scaleX, 0.5);
  EXPECT_EQ(full.scaleY, 0.25);
  // In the six-value form the fifth value, 12.5, is the width.
  EXPECT_EQ(book.sheets[1].drawings.at(0).width, 12.5);
}

TEST_F(WorkbookDispatch, RefusalsOfTheOperations) {
  const std::string create = "  b = excel_create(" + literal("r.xlsx") + ");\n";
  // Several cases fix the order of checks as well as the text. The svg file does not exist, yet
  // its type is refused first, while bmp passes that check and fails on reading. With the workbook
  // -1 the index is refused before the path matters. A SheetID past the sheets of a live workbook
  // and one whose workbook is not active get different texts.
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {create + "  excel_sheetprotection(b, \"pw\");\n"
                "  excel_setconditionalformatting(b, json(\"{\\\"Type\\\": \\\"IconSet\\\", \\\"TargetRange\\\": \\\"A1\\\"}\"));\n"
                "  excel_definetable(b, json(\"{\\\"name\\\": \\\"T\\\", \\\"ref\\\": \\\"A1:B2\\\"}\"));",
       "error:Cannot modify a protected sheet. Either unprotect it with the Excel_SheetProtection "
       "function, or open the document in excel and unprotect it first"},
      {create + "  excel_definetable(b + 5, json(\"{\\\"name\\\": \\\"T\\\", \\\"ref\\\": \\\"A1:B2\\\"}\"));",
       "error:Invalid SheetID"},
      {"  excel_definetable(70000000, json(\"{\\\"name\\\": \\\"T\\\", \\\"ref\\\": \\\"A1:B2\\\"}\"));",
       "error:Invalid SheetID or workbook is not active."},
      {create + "  excel_definetable(b, json(\"{\\\"name\\\": \\\"T\\\"}\"));",
       "error:DefineTable: Missing required fields (name, ref)"},
      {create + "  excel_setconditionalformatting(b, json(\"{\\\"Type\\\": \\\"Bars\\\"}\"));",
       "error:SetConditionalFormatting: Invalid or unsupported Type"},
      {create + "  i = excel_addimage(b, \"" + kFixtures + "picture_144x72.png\");\n"
                "  c = excel_create(" + literal("other.xlsx") + ");\n"
                "  excel_placeimage(c, i, 1, 1, 0, 0);",
       "error:ImageID belongs to a different workbook."},
      {create + "  i = excel_addimage(b, \"" + kFixtures + "picture_144x72.png\");\n"
                "  excel_placeimage(b, i + 1, 1, 1, 0, 0);",
       "error:Invalid ImageID."},
      {create + "  i = excel_addimage(b, \"/no/such/picture.bmp\");",
       "error:Cannot read image file: /no/such/picture.bmp (No such file or directory)"},
      {create + "  i = excel_addimage(b, \"/p/picture.svg\");", "error:Unsupported image type: svg"},
      {"  i = excel_addimage(-1, \"/p/a.png\");", "error:Invalid workbook index."},
  };
  // Every body is compiled with the same three globals, whether it uses them or not, and the body
  // is printed on failure to tell the cases apart.
  for (const auto& c : cases)
    EXPECT_EQ(run(c.body, "int b;\nint c;\nint i;\n"), c.expected) << c.body;
}

// The saved file's relationship parts, as unzip prints them.
std::string part(const std::string& file, const std::string& name) {
  // The exit status is dropped. A missing part therefore shows up as text that lacks what the
  // caller searches for, not as an error here.
  return shell("unzip -p '" + file + "' '" + name + "'").first;
}

// Writes the same workbook three times: two copies, then its own file on closing. Numbers handed
// out during one save must not move on in the next.
TEST_F(WorkbookDispatch, SavingAgainKeepsIdsAndNames) {
  // The png is added first but placed second, so that numbering by adding and numbering by placing
  // give different results.
  ASSERT_EQ(run("  b = excel_create(" + literal("again.xlsx") + ");\n"
                "  excel_definetable(b, json(\"{\\\"name\\\": \\\"One\\\", \\\"ref\\\": \\\"A1:B4\\\"}\"));\n"
                "  excel_definetable(b, json(\"{\\\"name\\\": \\\"Two\\\", \\\"ref\\\": \\\"D1:E4\\\"}\"));\n"
                "  i = excel_addimage(b, \"" + kFixtures + "picture_144x72.png\");\n"
                "  j = excel_addimage(b, \"" + kFixtures + "picture_16x8.jpg\");\n"
                "  excel_placeimage(b, j, 6, 1, 0, 0);\n"
                "  excel_placeimage(b, i, 9, 1, 0, 0);\n"
                "  excel_saveasworkbook(b, " + literal("first.xlsx") + ");\n"
                "  excel_saveasworkbook(b, " + literal("second.xlsx") + ");\n"
                "  excel_close(b);",
                "int b;\nint i;\nint j;\n"),
            "text:No result");
  // The drawing takes rId1 even though the tables were defined before it, and the tables follow in
  // the order of their definition.
  const std::string sheetRels = part(pathOf("again.xlsx"), "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(sheetRels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
                           "Target=\"../drawings/drawing1.xml\""),
            std::string::npos)
      << sheetRels;
  EXPECT_NE(sheetRels.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
                           "Target=\"../tables/table1.xml\""),
            std::string::npos);
  EXPECT_NE(sheetRels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
                           "Target=\"../tables/table2.xml\""),
            std::string::npos);
  // Relationship ids follow the placing and media names the adding: the jpg, placed first but
  // added second, is rId1 with image2, and the png is rId2 with image1.
  const std::string drawingRels = part(pathOf("again.xlsx"), "xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_NE(drawingRels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                             "Target=\"../media/image2.jpg\""),
            std::string::npos)
      << drawingRels;
  EXPECT_NE(drawingRels.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                             "Target=\"../media/image1.png\""),
            std::string::npos);
  // The copies are compared as whole texts, so an extra, missing or reordered relationship fails
  // as well.
  for (const char* name : {"first.xlsx", "second.xlsx"}) {
    EXPECT_EQ(part(pathOf(name), "xl/worksheets/_rels/sheet1.xml.rels"), sheetRels) << name;
    EXPECT_EQ(part(pathOf(name), "xl/drawings/_rels/drawing1.xml.rels"), drawingRels) << name;
  }
  // unzip reads a member name as a pattern in which brackets form a character class. The
  // backslashes make them literal, and the single quotes keep the shell from touching them.
  const std::string types = part(pathOf("again.xlsx"), "\\[Content_Types\\].xml");
  size_t overrides = 0;
  // Counts each mention of the first table's part by searching on from one character past the last
  // hit. Entries added anew by each of the three saves would make this 3 instead of 1.
  for (size_t at = types.find("/xl/tables/table1.xml"); at != std::string::npos;
       at = types.find("/xl/tables/table1.xml", at + 1))
    ++overrides;
  EXPECT_EQ(overrides, 1u) << types;
  EXPECT_NE(types.find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"), std::string::npos);
  EXPECT_NE(types.find("<Override PartName=\"/xl/drawings/drawing1.xml\""), std::string::npos);
  // The -Z1 option prints bare entry names, one to a line, so finding a name proves the entry is
  // in the archive.
  const std::string listing = shell("unzip -Z1 '" + pathOf("again.xlsx") + "'").first;
  for (const char* entry : {"xl/media/image1.png", "xl/media/image2.jpg", "xl/tables/table1.xml",
                            "xl/tables/table2.xml", "xl/drawings/drawing1.xml"})
    EXPECT_NE(listing.find(entry), std::string::npos) << entry;
}

}  // namespace
