// Sheet queries, style cloning, grid lines, merges and row/column editing written in ZYL
// source: the functions' results (ints, texts, arrays, JSON) reach the script.
#include <gtest/gtest.h>

#include <string>

#include "tests/workbook/dispatch/dispatch_support.h"

namespace {

// The handle b serves as the workbook and as its first sheet, so cells go to that sheet while
// Data, the second, only answers the ID, name and address queries. The script writes a, 2, a date
// and a formula down column 1, and 1 in the style Blue at row 1, column 2: hence 4 rows and 2
// columns.
TEST_F(WorkbookDispatch, QueriesAnswerInts_TextsArraysAndJson) {
  const std::string result = run(
      "  int b = excel_create(" + literal("q.xlsx") + ");\n"
      "  int s = excel_add_worksheet(b, \"Data\");\n"
      "  excel_setcell(b, 1, 1, \"a\");\n"
      "  excel_setcell(b, 2, 1, 2);\n"
      "  excel_setcell(b, 3, 1, !2024-02-29!);\n"
      "  excel_setcellformula(b, 4, 1, \"=A2*2\");\n"
      "  excel_addstyle(b, \"Copy\");\n"
      "  excel_addstyle(b, \"Blue\", \"Copy\");\n"
      "  json o = json(\"{\\\"FillColor\\\": \\\"0000FF\\\"}\");\n"
      "  excel_addstyle(b, \"Opt\", o);\n"
      "  excel_setcell(b, 1, 2, 1, \"Blue\");\n"
      "  array string column = excel_getrows(b, 1, 1, 3);\n"
      "  array string rest = excel_getrows(b, 1, 2);\n"
      "  array string row = excel_getcolumns(b, 1, 1, 2);\n"
      "  array string styles = excel_liststyles(b);\n"
      "  json opt = excel_getstyleoptions(b, \"Opt\");\n"
      "  return string(excel_getrowcount(b)) + \"|\" + string(excel_getcolcount(b)) + \"|\" +\n"
      "    excel_getcell(b, 2, 1) + \"|\" + excel_getcell(b, 3, 1) + \"|\" +\n"
      "    excel_getcellformula(b, 4, 1) + \"|\" + excel_getcellstyle(b, 1, 2) + \"|\" +\n"
      "    implode(\",\", column) + \"|\" + implode(\",\", rest) + \"|\" + implode(\",\", row) + \"|\" +\n"
      "    implode(\",\", styles) + \"|\" + string(excel_getsheetid(b, \"Data\") == s) + \"|\" +\n"
      "    string(excel_getsheetid(b, 2) == s) + \"|\" + string(excel_getsheetid(b, 9)) + \"|\" +\n"
      "    string(excel_countsheets(b)) + \"|\" + excel_getsheetname(s) + \"|\" +\n"
      "    string(excel_counttables(b)) + \"|\" + excel_sheetaddress(2, 3) + \"|\" +\n"
      "    excel_sheetaddress(\"Data\", 1, 1, 2, 2) + \"|\" + string(opt[\"FillColor\"]);");
  // excel_getrows walks down one column: rows 1 to 3 give three texts, and without an end row it
  // runs from row 2 to the last row, where the formula, never calculated, reads 0.000000. An
  // unknown sheet position answers -1 instead of an error, and 0000FF comes back with FF in front.
  EXPECT_EQ(result,
            "text:4|2|2.000000|29.02.2024|A2*2|Blue|a,2.000000,29.02.2024|2.000000,29.02.2024,0.000000"
            "|a,1.000000|Default,Default_Date,Copy,Blue,Opt|T|T|-1|2|Data|0|C2|'Data'!A1:B2|FF0000FF");
}

// Each editing step is undone by the next, so that the argument order of each shows in
// where the texts are in between.
TEST_F(WorkbookDispatch, GridLinesMergesAndEditing) {
  // Two rows inserted at the top put x in row 3, one column puts it in column 2, and so does the
  // shift right. Each probe adds one x to t, giving xxx, and the last read finds x,y,z back in row
  // 1.
  const std::string result = run(
      "  b = excel_create(" + literal("g.xlsx") + ");\n"
      "  array string v = {\"x\", \"y\", \"z\"};\n"
      "  excel_setcolumns(b, 1, 1, v);\n"
      "  excel_setgridlines(b, false);\n"
      "  excel_mergecells(b, 5, 1, 2, 2);\n"
      "  excel_insertrows(b, 1, 2, true);\n"
      "  string t = excel_getcell(b, 3, 1);\n"
      "  excel_deleterows(b, 1, 2);\n"
      "  excel_insertcolumns(b, 1, 1, true);\n"
      "  t = t + excel_getcell(b, 1, 2);\n"
      "  excel_deletecolumns(b, 1, 1);\n"
      "  excel_shiftright(b, 1, 1, 1, 1);\n"
      "  t = t + excel_getcell(b, 1, 2);\n"
      "  excel_shiftleft(b, 2, 1, 1, 1);\n"
      "  array string r = excel_getcolumns(b, 1, 1, 3);\n"
      "  return t + \"|\" + implode(\",\", r);",
      "int b;\n");
  EXPECT_EQ(result, "text:xxx|x,y,z") << result;
  // The script leaves the workbook open, so the sheet can still be looked up through the global b.
  const zyl::ExcelSheet& sheet = sheetOf(cells.at(0).ival);
  EXPECT_EQ(sheet.hideGridLines, 1);
  // Indices here count from 0: the merge made at row 5, column 1 must be back there after the rows
  // above it came and went.
  EXPECT_EQ(sheet.cells.at(4).at(0).rowSpan(), 2);
}

TEST_F(WorkbookDispatch, QueryErrors) {
  const std::string create = "  int b = excel_create(" + literal("qe.xlsx") + ");\n";
  // A SheetID carries a sheet position too, so b + 5 points past the only sheet.
  EXPECT_EQ(run(create + "  return excel_getcell(b + 5, 1, 1);"), "error:Invalid Sheet Index");
  EXPECT_EQ(run(create + "  excel_addstyle(b, \"X\", \"Missing\");"),
            "error:Style not found: Missing");
  EXPECT_EQ(run(create + "  int bad = -1;\n  return excel_countsheets(bad);"),
            "error:Excel ID out of range");
}

}  // namespace
