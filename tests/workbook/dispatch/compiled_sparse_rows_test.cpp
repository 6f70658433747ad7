// Rows hold only the cells a script writes, not the sheet's whole width: a cell far out
// costs one row, and ragged sheets edited and saved read and write as they always have.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/workbook/dispatch/dispatch_support.h"

namespace {

// Bytes the sheet's cell storage takes: row records, the cells' room and the row spans.
size_t storageBytes(const zyl::ExcelSheet& sheet) {
  size_t bytes = sheet.cells.capacity() * sizeof(sheet.cells[0]) +
                 sheet.rowSpans.capacity() * sizeof(int32_t);
  for (const auto& row : sheet.cells) bytes += row.capacity() * sizeof(zyl::ExcelCell);
  return bytes;
}

// The first and the last cell of the sheet's limits in a new workbook: the grid spans
// 1,048,576 x 16,384 cells, but holds the two given and the row of the second.
TEST_F(WorkbookDispatch, CellsAtOppositeCornersKeepTheSheetSmall) {
  ASSERT_EQ(run("  b = excel_create(" + literal("corners.xlsx") + ");\n"
                "  excel_setcell(b, 1, 1, 7);\n"
                "  int last = 1048576;\n"
                "  excel_setcell(b, last, 16384, \"far\");\n"
                "  excel_saveasworkbook(b, " + literal("saved.xlsx") + ");\n"
                "  string size = string(excel_getrowcount(b)) + \"|\" + string(excel_getcolcount(b));\n"
                "  return size + \"|\" + excel_getcell(b, last, 16384) + \"|\" + excel_getcell(b, 1, 1);",
                "int b;\n"),
            "text:1048576|16384|far|7.000000");
  const int32_t b = cells[0].ival;
  const zyl::ExcelSheet& sheet = sheetOf(b);
  size_t held = 0;
  for (const auto& row : sheet.cells) held += row.size();
  EXPECT_EQ(held, 1u + 16384u);  // A1, and row 1048576 up to column XFD
  EXPECT_LT(storageBytes(sheet), 48u << 20);

  // Another program reads both values and the extent back.
  const std::string check =
      std::string(test_support::kOpenpyxlChecks) +
      "import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
      "rows = list(ws.iter_rows(min_row=1, max_row=1, max_col=1, values_only=True))\n"
      "last = next(ws.iter_rows(min_row=1048576, max_row=1048576, min_col=16384, values_only=True))\n"
      "print(ws.calculate_dimension(), rows[0][0], last[0])\n";
  const std::string python = pythonImporting("openpyxl");
  if (python.empty()) {
    if (underMakeTest()) ADD_FAILURE() << "python3 with openpyxl is missing";
    GTEST_SKIP() << "python3 cannot import openpyxl (scripts/install-deps --with-tests)";
  }
  const auto [output, status] =
      shell(python + " -c '" + std::string(check) + "' '" + pathOf("saved.xlsx") + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "A1:XFD1048576 7 far\n");

  // So does excel_open.
  EXPECT_EQ(run("  int b = excel_open(" + literal("saved.xlsx") + ", \"r\");\n"
                "  int last = 1048576;\n"
                "  string out = excel_getcell(b, 1, 1) + \"|\" + excel_getcell(b, last, 16384);\n"
                "  excel_close(b);\n"
                "  return out;"),
            "text:7.000000|far");
}

// A ragged sheet: rows made while the sheet was narrower or wider, a row inserted after
// a short one and columns deleted. Each row's spans, the cells written and the answers
// for cells a row spans without holding (the format "Default") or does not span (none)
// are those the sheet always gave.
TEST_F(WorkbookDispatch, RaggedRowsInsertedAndColumnsDeletedAnswerAsBefore) {
  ASSERT_EQ(run("  b = excel_create(" + literal("ragged.xlsx") + ");\n"
                "  excel_setcell(b, 1, 1, 1);\n"
                "  excel_setcell(b, 1, 6, 16);\n"
                "  excel_setcell(b, 3, 2, 32);\n"
                "  excel_setcell(b, 60, 1, 601);\n"
                "  excel_setcell(b, 61, 4, 614);\n"
                "  excel_insertrows(b, 3);\n"
                "  excel_deletecolumns(b, 2, 3);\n"
                "  string out;\n"
                "  array string at = {\"2,2\", \"4,3\", \"5,1\", \"62,2\", \"62,5\"};\n"
                "  int k;\n"
                "  for (k = 1, sizeof(at))\n"
                "    array string rc = explode(at[k], \",\");\n"
                "    int r = int(rc[1]);\n"
                "    int c = int(rc[2]);\n"
                "    out = out + at[k] + \"=\" + excel_getcell(b, r, c) + \":\" + excel_getcellstyle(b, r, c) + \" \";\n"
                "  endfor\n"
                "  excel_close(b);\n"
                "  return out;",
                "int b;\n"),
            "text:2,2=: 4,3=:Default 5,1=:Default 62,2=614.000000:Default 62,5=: ");

  const auto [xml, status] = shell("unzip -p '" + pathOf("ragged.xlsx") + "' xl/worksheets/sheet1.xml");
  ASSERT_EQ(status, 0) << xml;
  std::string seen;
  const std::regex element(R"re(<row r="(\d+)" spans="([0-9:]+)"|<c r="([A-Z]+\d+)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const int row = m[1].matched ? std::stoi(m[1].str()) : 0;
    if (m[3].matched) seen += m[3].str() + " ";
    else if (row <= 5 || (row >= 51 && row <= 52) || row >= 61) seen += m[1].str() + "=" + m[2].str() + " ";
  }
  EXPECT_EQ(seen, "1=1:4 A1 D1 2=1:1 3=1:4 4=1:4 5=1:1 51=1:1 52=1:4 61=1:4 A61 62=1:4 B62 ");
}

}  // namespace
