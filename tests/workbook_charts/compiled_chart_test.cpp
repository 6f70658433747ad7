// excel_placechart written in ZYL source: the chart and its placement stored on the
// sheet, the checks of the handle and the sheet, and options that fail leaving the
// workbook as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/workbook_dispatch/dispatch_support.h"

namespace {

// A ZYL string literal of JSON text: quotes escaped.
std::string jsonLiteral(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // For example, {"name": 7} becomes "{\"name\": 7}". Quotes are the one thing escaped, so JSON
    // containing a backslash would need more than this; the texts below have none.
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

TEST_F(WorkbookDispatch, PlaceChartStoresTheChartAndItsPlacement) {
  const std::string options = jsonLiteral(
      R"({"type": "pie", "name": "Share", "anchor": {"row": 3, "col": 2, "width": 90},
          "series": [{"categories": "Data!$A$2:$A$4", "values": "Data!$B$2:$B$4"}]})");
  ASSERT_EQ(run("  b = excel_create(" + literal("c.xlsx") + ");\n"
                "  s = excel_add_worksheet(b, \"Data\");\n"
                "  json o = json(" + options + ");\n"
                "  excel_placechart(s, o);\n"
                "  excel_placechart(s, json(\"{}\"));",
                "int b;\nint s;\n"),
            "text:No result");
  // The program's variables can be read after the run in the order they were declared: cells[0] is
  // b and cells[1] is s.
  const zyl::ExcelWorkbook& workbook = workbookOf(cells[0].ival);
  // The empty options object counts too: it is accepted and stores a chart of its own.
  ASSERT_EQ(workbook.charts.size(), 2u);
  EXPECT_EQ(workbook.charts[0].type, zyl::kChartPie);
  EXPECT_EQ(workbook.charts[0].name, "Share");
  EXPECT_EQ(workbook.charts[0].series.at(0).values, "Data!$B$2:$B$4");
  const zyl::ExcelSheet& sheet = sheetOf(cells[1].ival);
  ASSERT_EQ(sheet.drawings.size(), 2u);
  EXPECT_EQ(sheet.drawings[0].type, zyl::DrawingObjectPlacement::Chart);
  EXPECT_EQ(sheet.drawings[0].objectIndex, 0);
  EXPECT_EQ(sheet.drawings[0].row, 3);
  EXPECT_EQ(sheet.drawings[0].column, 2);
  EXPECT_DOUBLE_EQ(sheet.drawings[0].width, 90.0);
  // The anchor gives a width but no height, so this is the default height.
  EXPECT_DOUBLE_EQ(sheet.drawings[0].height, 200.0);
  // The index is the chart's position in the workbook's list, which its sheets share, and not its
  // position on the sheet.
  EXPECT_EQ(sheet.drawings[1].objectIndex, 1);
  EXPECT_TRUE(workbook.sheets[0].drawings.empty());
}

TEST_F(WorkbookDispatch, PlaceChartErrors) {
  const std::string create = "  b = excel_create(" + literal("e.xlsx") + ");\n";
  struct Case {
    std::string body;
    std::string result;
  };
  // The handle b also stands for the workbook's first sheet. As the expected errors show, adding 1
  // names a sheet that does not exist in the same workbook, while adding a multiple of 65536 names
  // another workbook. The third and fourth cases therefore get past the workbook check.
  const std::vector<Case> cases = {
      {create + "  excel_placechart(b + 65536 * 300, json(\"{}\"));",
       "error:PlaceChart: Invalid SheetID or workbook is not active."},
      {create + "  excel_placechart(-1, json(\"{}\"));",
       "error:PlaceChart: Invalid SheetID or workbook is not active."},
      {create + "  excel_placechart(b + 1, json(\"{}\"));", "error:PlaceChart:Invalid SheetID"},
      {create + "  excel_sheetprotection(b, \"pw\", \"\", 3);\n  excel_placechart(b, json(\"{}\"));",
       "error:Cannot modify a protected sheet. Either unprotect it with the "
       "Excel_SheetProtection function, or open the document in excel and unprotect it first"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.body, "int b;\n"), c.result) << c.body;

  // A wrongly typed key fails with the JSON library's text; nothing is kept.
  const std::string result =
      run(create + "  excel_placechart(b, json(" + jsonLiteral(R"({"series": [{"name": 7}]})") + "));",
          "int b;\n");
  // The library's wording is searched for inside the message, so text around it does not matter.
  EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
  EXPECT_NE(result.find("type must be string, but is number"), std::string::npos) << result;
  // The workbook was created before the failing call, so b still leads to it. Both lists must be
  // empty: a chart without a placement would also be a leftover.
  EXPECT_TRUE(workbookOf(cells[0].ival).charts.empty());
  EXPECT_TRUE(sheetOf(cells[0].ival).drawings.empty());
}

}  // namespace
