// Spreadsheet statements and functions written in ZYL source, compiled and run: the
// values the compiler pushes for EXCEL_OP meet what the dispatcher takes, and the
// workbooks are read back from the registry.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/zip_archives.h"
#include "tests/support/files.h"
#include "tests/workbook/dispatch/dispatch_support.h"
#include "workbook/cell_values.h"

namespace {

using zyl::ExcelCell;

// Rows and columns are counted from 1, as in the scripts, while the stored vectors start at 0. A
// position that was never stored, or row 0, which wraps to a huge index, makes at() throw and
// fails the test instead of reading past the end.
const ExcelCell& cellAt(const zyl::ExcelSheet& sheet, int row, int column) {
  return sheet.cells.at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(column - 1));
}

// Covers both ways of naming a sheet: the workbook handle b, whose values are found in the first
// sheet, and the handle s that excel_add_worksheet returned.
TEST_F(WorkbookDispatch, CreateAddSheetsAndStoreValuesOfEachType) {
  const std::string result = run(
      "  b = excel_create(" + literal("a.xlsx") + ");\n"
      "  s = excel_add_worksheet(b, \"Data\");\n"
      "  long big = 123456789012;\n"
      "  excel_setcell(b, 1, 1, 42);\n"
      "  excel_setcell(b, 1, 2, big);\n"
      "  excel_setcell(b, 1, 3, 2.5);\n"
      "  excel_setcell(b, 2, 1, \"text\");\n"
      "  excel_setcell(s, 3, 2, !2024-02-29!);\n"
      "  excel_setcell(s, 3, 3, !01:30:00!);\n"
      "  excel_setcell(s, 3, 4, !2024-02-29T13:45:00!);\n"
      "  excel_setcellformula(s, 1, 1, \"=SUM(B3:B4)\");\n"
      "  return b;",
      "int b;\nint s;\n");
  // The checks below index cells by the order of the declarations, b at 0 and s at 1, so both
  // globals must be there first.
  ASSERT_EQ(globals.size(), 2u) << result;
  const int32_t b = cells[0].ival;
  EXPECT_EQ(result, "int:" + std::to_string(b));
  // A fresh workbook handle is exactly the ID made from its slot, with nothing added for a sheet.
  // That is why b can also stand for the first sheet, and b + 1 for the second.
  EXPECT_EQ(b, zyl::makeExcelID(zyl::slotOfHandle(b)));
  EXPECT_EQ(cells[1].ival, b + 1);  // the second sheet's SheetID

  const zyl::ExcelWorkbook& book = workbookOf(b);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name, "Sheet1");
  EXPECT_EQ(book.sheets[1].name, "Data");
  EXPECT_EQ(book.zipPrefix.rfind("ZIP", 0), 0u) << book.zipPrefix;
  EXPECT_FALSE(book.readOnly);

  const zyl::ExcelSheet& first = book.sheets[0];
  EXPECT_EQ(cellAt(first, 1, 1).kind, zyl::kCellNumber);
  EXPECT_EQ(cellAt(first, 1, 1).number, 42.0);
  // The value does not fit in 32 bits, so it shows that a long arrives whole. It lies below 2^53,
  // so the double holds it exactly.
  EXPECT_EQ(cellAt(first, 1, 2).number, 123456789012.0);
  EXPECT_EQ(cellAt(first, 1, 3).number, 2.5);
  EXPECT_EQ(cellAt(first, 2, 1).kind, zyl::kCellString);
  // The cell keeps an index into the workbook's shared strings, not the text, so the text is
  // looked up through the slot.
  EXPECT_EQ(zyl::Excel_GetSharedString(zyl::slotOfHandle(b), cellAt(first, 2, 1).sharedStringIndex),
            "text");

  const zyl::ExcelSheet& data = book.sheets[1];
  EXPECT_EQ(cellAt(data, 3, 2).kind, zyl::kCellDate);
  // Midnight UTC of the date in Unix seconds: 1704067200 for 2024-01-01 plus 59 days of 86400
  // seconds gives 1709164800.
  EXPECT_EQ(cellAt(data, 3, 2).dateTime, 1709164800);
  EXPECT_EQ(cellAt(data, 3, 3).kind, zyl::kCellTime);
  // A time of day is stored as seconds since midnight: 1.5 * 3600 = 5400.
  EXPECT_EQ(cellAt(data, 3, 3).dateTime, 5400);
  EXPECT_EQ(cellAt(data, 3, 4).kind, zyl::kCellDateTime);
  // The date's 1709164800 plus 13:45, which is 49500 seconds, gives 1709214300. A result shifted
  // by some hours would point to a local time zone creeping in.
  EXPECT_EQ(cellAt(data, 3, 4).dateTime, 1709214300);
  // The formula is kept without its leading equals sign.
  EXPECT_EQ(cellAt(data, 1, 1).formula(), "SUM(B3:B4)");
  ASSERT_EQ(data.formulas.size(), 1u);
  // The range B3:B4 is recorded as two references, one for each end.
  EXPECT_EQ(data.formulas[0].references.size(), 2u);
}

// excel_setcolumns spreads an array to the right along one row, excel_setrows spreads it downwards
// in one column. The int, long, string and timestamp arrays each go through one of the two.
TEST_F(WorkbookDispatch, FirstSheetNameStylesAndArraysOfValues) {
  const std::string result = run(
      "  b = excel_create(" + literal("n.xlsx") + ", \"First\");\n"
      "  array string names = {\"a\", \"b\", \"a\"};\n"
      "  array int numbers = {7, 8};\n"
      "  array long wide = {123456789012};\n"
      "  array timestamp moments = {!2024-02-29T13:45:00!};\n"
      "  excel_setcolumns(b, 3, 2, names);\n"
      "  excel_setrows(b, 5, 1, numbers, \"Default\");\n"
      "  excel_setcolumns(b, 7, 2, wide);\n"
      "  excel_setrows(b, 8, 2, moments);\n"
      "  excel_setcell(b, 9, 9, \"x\", \"Default\");",
      "int b;\n");
  // A body that ends without a return gives this text, so it stands for a run without an error.
  ASSERT_EQ(result, "text:No result");
  const int32_t b = cells[0].ival;
  const zyl::ExcelWorkbook& book = workbookOf(b);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "First");
  const zyl::ExcelSheet& sheet = book.sheets[0];
  // The array {a, b, a} starts at row 3, column 2, so its two equal texts land in columns 2 and 4.
  // They must share one index, which shows that repeated strings are stored once.
  EXPECT_EQ(cellAt(sheet, 3, 2).sharedStringIndex, cellAt(sheet, 3, 4).sharedStringIndex);
  EXPECT_EQ(zyl::Excel_GetSharedString(zyl::slotOfHandle(b), cellAt(sheet, 3, 3).sharedStringIndex),
            "b");
  EXPECT_EQ(cellAt(sheet, 5, 1).number, 7.0);
  // The second element of {7, 8} belongs one row further down, in row 6 of the same column.
  EXPECT_EQ(cellAt(sheet, 6, 1).number, 8.0);
  EXPECT_EQ(cellAt(sheet, 7, 2).number, 123456789012.0);
  EXPECT_EQ(cellAt(sheet, 8, 2).kind, zyl::kCellDateTime);
  EXPECT_EQ(cellAt(sheet, 8, 2).dateTime, 1709214300);
  // The cell at row 9, column 9 is the outermost one written, and the sheet's size grows to
  // include it.
  EXPECT_EQ(sheet.rowCount, 9);
  EXPECT_EQ(sheet.columnCount, 9);
}

// Widths come as an array from column 1 or as a single column and value. Heights come as a single
// row, as a range from first to last row, or as an array from a given row.
TEST_F(WorkbookDispatch, ColumnWidthsAndRowHeightsInEveryForm) {
  const std::string result = run(
      "  b = excel_create(" + literal("w.xlsx") + ");\n"
      "  array double widths = {8, 12.5};\n"
      "  array int heights = {11, 12};\n"
      "  excel_setcolumnwidth(b, widths);\n"
      "  excel_setcolumnwidth(b, 5, 20);\n"
      "  excel_setrowheights(b, 2, 30.5);\n"
      "  excel_setrowheights(b, 4, 6, 15);\n"
      "  excel_setrowheights(b, 10, heights);",
      "int b;\n");
  ASSERT_EQ(result, "text:No result");
  const zyl::ExcelSheet& sheet = sheetOf(cells[0].ival);
  // The array fills columns 1 and 2 and the single call sets column 5. Columns 3 and 4 were never
  // named and are filled with the width 10.
  EXPECT_EQ(sheet.columnWidths, (std::vector<double>{8.0, 12.5, 10.0, 10.0, 20.0}));
  EXPECT_EQ(sheet.columnCount, 5);
  // Row 2 gets 30.5, rows 4 to 6 get 15, and the array starting at row 10 gives 11 and 12. Rows in
  // between hold 0.0, unlike the gaps between columns, which hold a real width.
  EXPECT_EQ(sheet.rowHeights,
            (std::vector<double>{0.0, 30.5, 0.0, 15.0, 15.0, 15.0, 0.0, 0.0, 0.0, 11.0, 12.0}));
}

TEST_F(WorkbookDispatch, MetadataFromJson) {
  const std::string result = run(
      "  b = excel_create(" + literal("m.xlsx") + ");\n"
      "  json m = json(\"{\\\"Author\\\": \\\"Ann\\\", \\\"Created\\\": \\\"2024-01-02 03:04:05\\\", "
      "\\\"Changed\\\": 86400}\");\n"
      "  excel_setmetadata(b, m);\n"
      "  c = excel_create(" + literal("m2.xlsx") + ");\n"
      "  json odd = json(\"{\\\"Created\\\": 1.5, \\\"Changed\\\": \\\"not a time\\\", "
      "\\\"ChangedBy\\\": \\\"\\\"}\");\n"
      "  excel_setmetadata(c, odd);\n"
      "  d = excel_create(" + literal("m3.xlsx") + ", \"Only\", true);\n"
      "  json outer = json(\"{\\\"meta\\\": {\\\"Author\\\": \\\"Bo\\\"}}\");\n"
      "  excel_setmetadata(d, outer[\"meta\"]);",
      "int b;\nint c;\nint d;\n");
  ASSERT_EQ(result, "text:No result");
  const zyl::ExcelWorkbook& book = workbookOf(cells[0].ival);
  EXPECT_EQ(book.author, "Ann");
  EXPECT_EQ(book.lastModifiedBy, "ZYL-Plugin for FileMaker");  // set at creation
  // The text is read as UTC: 1704153600 for 2024-01-02 plus 11045 seconds for 03:04:05.
  EXPECT_EQ(book.created, 1704164645);
  // An integer in the JSON is taken directly as Unix seconds, while a string is parsed as a time.
  EXPECT_EQ(book.modified, 86400);
  // A floating-point "Created" is ignored; an unreadable time gives -1; an emptied
  // last-modified-by takes the author.
  const zyl::ExcelWorkbook& other = workbookOf(cells[1].ival);
  // The workbook keeps the time it was given at creation. Had the 1.5 been used, it would have to
  // be told apart from a real time, so any positive value serves here.
  EXPECT_GT(other.created, 0);
  EXPECT_EQ(other.modified, -1);
  EXPECT_EQ(other.lastModifiedBy, other.author);
  // Three arguments (the compiler's bool after the name) and metadata by reference.
  const zyl::ExcelWorkbook& third = workbookOf(cells[2].ival);
  EXPECT_EQ(third.sheets.at(0).name, "Only");
  EXPECT_EQ(third.author, "Bo");
}

TEST_F(WorkbookDispatch, StyleOptionsAndUnusedStyles) {
  const std::string result = run(
      "  b = excel_create(" + literal("s.xlsx") + ");\n"
      "  json red = json(\"{\\\"FillColor\\\": \\\"FF0000\\\"}\");\n"
      "  excel_setstyleoptions(b, \"Red\", red);\n"
      "  excel_setstyleoptions(b, \"Unused\", red);\n"
      "  excel_setcell(b, 1, 1, 5, \"Red\");\n"
      "  excel_cleanunusedstyles(b);",
      "int b;\n");
  ASSERT_EQ(result, "text:No result");
  const zyl::ExcelWorkbook& book = workbookOf(cells[0].ival);
  // Two styles were added and one of them was used by a cell. What remains is the style at index 0
  // and Red, so Unused has gone.
  ASSERT_EQ(book.styles.size(), 2u);
  EXPECT_EQ(book.styles[1].name, "Red");
  // The six digits given in the script are stored with FF put in front, as eight digits of alpha,
  // red, green and blue.
  EXPECT_EQ(book.styles[1].fillColor.rgb, "FFFF0000");
  // The cell's index must still lead to Red after the cleaning; a removal that shifts styles
  // without adjusting the cells would show up here.
  EXPECT_EQ(cellAt(book.sheets[0], 1, 1).styleIndex, 1);
}

// Each body fails with the text; a caught failure leaves the stack usable.
TEST_F(WorkbookDispatch, HandleAndArgumentErrors) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::string create = "  int b = excel_create(" + literal("e.xlsx") + ");\n";
  // The last slot a handle can name, far beyond the registry.
  const std::string kFar = "  int far = 2147418112;\n";
  // The wording differs between operations for the same kind of bad handle, so each text is tied
  // to its own operation. b + 7 keeps the workbook but names a sheet it does not have, while b +
  // 65536 * 300 moves 300 slots on. The empty array in the last case fails as a column number that
  // is not above 0.
  const Case cases[] = {
      {"  return excel_add_worksheet(-1, \"x\");", "Excel ID out of range"},
      {kFar + "  return excel_add_worksheet(far, \"x\");", "Excel ID out of range"},
      {kFar + "  json m = json(\"{}\");\n  excel_setmetadata(far, m);",
       "Invalid Excel_ID or workbook is not active."},
      {create + "  excel_setcell(b + 7, 1, 1, 1);", "Invalid Sheet Index"},
      {kFar + "  excel_setcell(far, 1, 1, 1);", "Invalid Workbook Index"},
      {create + "  excel_setcell(b, 1, 1, true);", "Unsupported value type for cell"},
      {create + "  excel_setcell(b, 0, 1, 1);", "Cell outside the sheet: row 0, column 1"},
      {create + "  excel_setcell(b, 1, 1, 1, \"Missing\");", "Style not found: Missing"},
      {create + "  array string w = {\"8\"};\n  excel_setcolumnwidth(b, w);",
       "Array must contain numerical values for column widths."},
      {create + "  array string h = {\"8\"};\n  excel_setrowheights(b, 1, h);",
       "Array must contain numerical values for row heights."},
      {create + "  json o = json(\"{}\");\n  excel_setstyleoptions(b + 65536 * 300, \"S\", o);",
       "Invalid Excel_ID or workbook is not active."},
      {"  int bad = -1;\n  excel_cleanunusedstyles(bad);", "Invalid workbook ID"},
      {create + "  array double w;\n  excel_setcolumnwidth(b, w);",
       "Invalid column number. Must be greater than 0."},
  };
  // The bodies run one after another in the same fixture, so a failure that damaged shared state
  // could also surface in a later case. The body is printed to tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.body), "error:" + c.error) << c.body;
}

// A text as a ZYL string literal.
std::string quotedText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Without the added backslash, a name such as a\b would be changed by the script's own escape
    // rules before it reached the check for sheet names.
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

size_t liveWorkbooks() {
  // Counts by the inUse flag and not by the size of the vector, because a released workbook may
  // leave its slot behind.
  return static_cast<size_t>(std::count_if(zyl::workbookVector.begin(), zyl::workbookVector.end(),
                                           [](const zyl::ExcelWorkbook& w) { return w.inUse; }));
}

// Sheet names spreadsheet programs refuse are refused when given, by excel_add_worksheet
// and by excel_create (which then leaves no workbook and no file); names at the limits
// are taken.
TEST_F(WorkbookDispatch, SheetNamesOtherProgramsRefuseAreRefused) {
  const std::string create = "  int b = excel_create(" + literal("n.xlsx") + ");\n";
  const std::string longest(31, 'x');
  std::string wide;  // 16 characters beyond the basic plane: 32 UTF-16 units
  // Each character takes four bytes in UTF-8 and two units in UTF-16, so 16 of them make 32 units,
  // one above the limit of 31. Counting characters would wrongly let the name pass.
  for (int i = 0; i < 16; ++i) wide += "\xF0\x9F\x93\x8A";
  // Covers the separators and wildcards, the empty name, a length of 32, and an apostrophe at
  // either end.
  const std::vector<std::string> refused = {"Q1/Q2", "a\\b",     "why?",    "x*",
                                            "[x]",   "a:b",      "",        longest + "y",
                                            wide,    "'quoted", "quoted'"};
  for (const std::string& name : refused) {
    EXPECT_EQ(run(create + "  return excel_add_worksheet(b, " + quotedText(name) + ");"),
              "error:Invalid sheet name: " + name);
    // Counted after the run above, which created a workbook of its own, so that only a workbook
    // left behind by the refused excel_create can change the number.
    const size_t live = liveWorkbooks();
    EXPECT_EQ(run("  return excel_create(" + literal("r.xlsx") + ", " + quotedText(name) + ");"),
              "error:Invalid sheet name: " + name);
    EXPECT_EQ(liveWorkbooks(), live) << name;
  }
  // Archives still open are written when they are released, so the check for the file only means
  // something after this call.
  clear_all_packages();
  EXPECT_FALSE(std::filesystem::exists(pathOf("r.xlsx")));

  // 31 characters, 31 umlauts, 15 characters beyond the basic plane, an apostrophe
  // inside, a blank: all taken.
  std::string umlauts;
  // Each umlaut takes two bytes, 62 in total, but one UTF-16 unit, so a limit counted in bytes
  // would refuse this name.
  for (int i = 0; i < 31; ++i) umlauts += "\xC3\xBC";
  // Dropping the first four bytes of wide removes one whole character and leaves 15, or 30 units.
  const std::vector<std::string> taken = {longest, umlauts, wide.substr(4), "it's", "Q1 Q2"};
  // The first name goes to excel_create and the others to excel_add_worksheet in order, so
  // position i in taken is also sheet i in the workbook.
  std::string body = "  int b = excel_create(" + literal("ok.xlsx") + ", " + quotedText(longest) + ");\n";
  for (size_t i = 1; i < taken.size(); ++i)
    body += "  int s" + std::to_string(i) + " = excel_add_worksheet(b, " + quotedText(taken[i]) + ");\n";
  const std::string result = run(body + "  return b;");
  ASSERT_EQ(result.rfind("int:", 0), 0u) << result;
  // The result reads "int:" followed by the handle; skipping four characters leaves the number.
  const zyl::ExcelWorkbook& workbook = workbookOf(std::stoi(result.substr(4)));
  ASSERT_EQ(workbook.sheets.size(), taken.size());
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(workbook.sheets[i].name, taken[i]);
}

TEST_F(WorkbookDispatch, FreedWorkbooksAreRefused) {
  ASSERT_EQ(run("  b = excel_create(" + literal("f.xlsx") + ");", "int b;\n"), "text:No result");
  const int32_t b = cells[0].ival;
  // Frees the workbook directly, without a script's excel_close, so the old handle now names a
  // slot that is no longer in use.
  zyl::Excel_FreeWorkbook(zyl::slotOfHandle(b));
  const std::string id = "id";
  // The handle is passed to the later scripts as a plain number, since each of them is a separate
  // run.
  const std::string declare = "  int id = " + std::to_string(b) + ";\n";
  EXPECT_EQ(run(declare + "  return excel_add_worksheet(" + id + ", \"x\");"),
            "error:Excel ID not opened anymore");
  EXPECT_EQ(run(declare + "  excel_setcell(" + id + ", 1, 1, 1);"), "error:Excel archive inactive");
  EXPECT_EQ(run(declare + "  json m = json(\"{}\");\n  excel_setmetadata(" + id + ", m);"),
            "error:Invalid Excel_ID or workbook is not active.");
}

// A spreadsheet operation that fails raises a runtime error a script can catch.
TEST_F(WorkbookDispatch, FailingOperationsCanBeCaught) {
  const std::string create = "  int b = excel_create(" + literal("u.xlsx") + ");\n";
  const std::string options = "  json o = json(\"{}\");\n";
  EXPECT_EQ(run(create + options + "  excel_placechart(b + 7, o);"), "error:PlaceChart:Invalid SheetID");
  // The same call as above, now inside try: the script goes on after endtry and returns 5, and the
  // message is left in the global g.
  EXPECT_EQ(run(create + options +
                    "  try excel_placechart(b + 7, o); catch g = last_error; endtry\n  return 5;",
                "string g;\n"),
            "int:5");
  ASSERT_EQ(cells.size(), 1u);
  // If g does not hold a text, the printed form of the global is compared instead, so that the
  // failure shows what was there.
  EXPECT_EQ(error_text(cells[0]).value_or(globals[0]), "PlaceChart:Invalid SheetID");
}

// Entry names of an archive file, or empty when it does not open.
std::vector<std::string> entriesOf(const std::string& path) {
  // open_zip can also start a new archive at a path, as another test here uses it, so a missing
  // file has to be caught before the call.
  if (!std::filesystem::exists(path)) return {};
  zyl::ArchiveList archives;
  const std::string prefix = zyl::open_zip(archives, path);
  std::vector<std::string> names = archives.at(0).zip->entry_names();
  zyl::close_zip(archives, prefix);
  return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Close writes the workbook file and releases the handle; save-as writes a second
// file and keeps the workbook open.
TEST_F(WorkbookDispatch, CloseAndSaveAsWriteWorkbookFiles) {
  // The save-as comes between two cell writes, so the second write and the close also show that
  // the workbook stayed usable after it.
  const std::string result = run(
      "  b = excel_create(" + literal("c.xlsx") + ");\n"
      "  excel_setcell(b, 1, 1, \"hello\");\n"
      "  excel_saveasworkbook(b, " + literal("copy.xlsx") + ");\n"
      "  excel_setcell(b, 2, 1, 2);\n"
      "  excel_close(b);",
      "int b;\n");
  ASSERT_EQ(result, "text:No result");
  const int32_t b = cells[0].ival;
  EXPECT_EQ(zyl::liveWorkbook(zyl::slotOfHandle(b)), nullptr);
  for (const char* name : {"c.xlsx", "copy.xlsx"}) {
    const std::vector<std::string> names = entriesOf(pathOf(name));
    EXPECT_TRUE(holds(names, "xl/workbook.xml")) << name;
    EXPECT_TRUE(holds(names, "xl/worksheets/sheet1.xml")) << name;
    EXPECT_TRUE(holds(names, "[Content_Types].xml")) << name;
  }
  // The handle was released by the first close, so closing it again must be an error and must not
  // write the file a second time.
  EXPECT_EQ(run("  int id = " + std::to_string(b) + ";\n  excel_close(id);"),
            "error:Invalid workbook index.");
}

// Formulas are written without a cached value: a workbook holding one asks to be
// calculated when it is opened, also as the save-as of an opened file; one without
// does not.
TEST_F(WorkbookDispatch, FormulasAskForCalculationOnOpening) {
  // f has a formula, g has only a number, and h is saved from f after opening it with "r", which
  // sends the formula through reading and writing again.
  ASSERT_EQ(run("  int b = excel_create(" + literal("f.xlsx") + ");\n"
                "  excel_setcell(b, 1, 1, 2);\n"
                "  excel_setcellformula(b, 1, 2, \"=A1*2\");\n"
                "  excel_close(b);\n"
                "  int c = excel_create(" + literal("g.xlsx") + ");\n"
                "  excel_setcell(c, 1, 1, 2);\n"
                "  excel_close(c);\n"
                "  int o = excel_open(" + literal("f.xlsx") + ", \"r\");\n"
                "  excel_saveasworkbook(o, " + literal("h.xlsx") + ");\n"
                "  excel_close(o);"),
            "text:No result");
  // Cuts the calcPr element out of the workbook part, including its closing "/>". When the element
  // is missing, the whole part is returned so that the failed comparison prints it. The unzip
  // program must be installed.
  const auto calculation = [&](const std::string& file) {
    const auto [part, status] = shell("unzip -p '" + pathOf(file) + "' xl/workbook.xml");
    EXPECT_EQ(status, 0) << part;
    const size_t at = part.find("<calcPr");
    return at == std::string::npos ? part : part.substr(at, part.find("/>", at) + 2 - at);
  };
  EXPECT_EQ(calculation("f.xlsx"), "<calcPr calcId=\"181029\" fullCalcOnLoad=\"1\"/>");
  EXPECT_EQ(calculation("h.xlsx"), "<calcPr calcId=\"181029\" fullCalcOnLoad=\"1\"/>");
  EXPECT_EQ(calculation("g.xlsx"), "<calcPr calcId=\"181029\"/>");
}

// Creating a workbook over an existing workbook file keeps the old file untouched
// until the new one is saved; a file that is no workbook is refused before anything.
TEST_F(WorkbookDispatch, CreatingOverAnExistingFileLosesNothing) {
  const std::string existing = pathOf("old.xlsx");
  {
    zyl::ArchiveList archives;
    const std::string prefix = zyl::open_zip(archives, existing);
    // The archive holds only this entry and no workbook parts; its bytes serve to show any change
    // to the old file.
    archives.at(0).zip->add_entry("keep.txt", "old contents", "cannot add");
    zyl::close_zip(archives, prefix);
  }
  const std::string before = test_support::read_file(existing);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(run("  return excel_create(" + literal("old.xlsx") + ");").rfind("int:", 0), 0u);
  // Checked twice: here right after the run that created the workbook, and again once its archives
  // are released without a save.
  EXPECT_EQ(test_support::read_file(existing), before);
  clear_all_packages();  // the run's archives are released
  EXPECT_EQ(test_support::read_file(existing), before);

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // script runs.
  std::ofstream(pathOf("notes.txt")) << "keep me";
  const size_t slots = zyl::workbookVector.size();
  EXPECT_EQ(run("  return excel_create(" + literal("notes.txt") + ");"),
            "error:Can only remove files with extention '.xlsx' with this function: " +
                pathOf("notes.txt"));
  EXPECT_EQ(test_support::read_file(pathOf("notes.txt")), "keep me");
  // The refusal must come before a slot is taken, so the vector may not have grown.
  EXPECT_EQ(zyl::workbookVector.size(), slots);
}

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to make them comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Writes of this process to files stop at `bytes` while it lives, as on a full disk
// (the limit binds root too).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can report. This has to be
    // in place before the limit drops.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back up before the old signal handling returns, so no write can meet the low
    // limit with the default action active.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A close whose file cannot be written (its folder is missing, the disk is full) raises
// the error and still releases the workbook; the old file stays as it was, nothing is
// left beside it, and no archive of the failed save-as or close is written later.
TEST_F(WorkbookDispatch, FailedCloseStillReleasesTheWorkbook) {
  // The failed save-as is caught and its message kept in the global failure, so the script reaches
  // excel_close. That error is not caught and becomes the result of the run, which lets one script
  // check both.
  const std::string script =
      "  b = excel_create(PATH);\n"
      "  excel_setcell(b, 1, 1, \"kept nowhere\");\n"
      "  try excel_saveasworkbook(b, COPY); catch failure = last_error; endtry\n"
      "  excel_close(b);";
  const auto scriptFor = [&](const std::string& path, const std::string& copy) {
    std::string text = script;
    // PATH is replaced first, and the search for COPY then runs over the result, so the path put
    // in must not contain the word COPY.
    text.replace(text.find("PATH"), 4, literal(path));
    text.replace(text.find("COPY"), 4, literal(copy));
    return text;
  };
  const std::string declarations = "int b;\nstring failure;\n";
  // Takes the handle from cells before starting its own run, so it is called after the checks on
  // the failed run's globals.
  const auto closedAgain = [&] {
    return run("  int id = " + std::to_string(cells.at(0).ival) + ";\n  excel_close(id);");
  };

  // The folder gone does not exist, so neither the copy nor the workbook itself can be written.
  const std::string missing = run(scriptFor("gone/w.xlsx", "gone/copy.xlsx"), declarations);
  EXPECT_EQ(missing.rfind("error:Failed to close zip: ", 0), 0u) << missing;
  EXPECT_EQ(error_text(cells.at(1)).value_or("").rfind("Failed to close zip: ", 0), 0u)
      << globals.at(1);
  EXPECT_EQ(zyl::liveWorkbook(zyl::slotOfHandle(cells.at(0).ival)), nullptr);
  EXPECT_EQ(closedAgain(), "error:Invalid workbook index.");

  // Writes a complete file first, which gives the second half both an old file to protect and a
  // size to derive the limit from.
  ASSERT_EQ(run("  int b = excel_create(" + literal("old.xlsx") + ");\n  excel_close(b);"),
            "text:No result");
  const std::string before = test_support::read_file(pathOf("old.xlsx"));
  std::string full;
  {
    // Half the size of a finished workbook is too little for either file. The block ends the limit
    // before the checks, so the later runs and the release of archives write without it.
    FileSizeLimit limit(before.size() / 2);
    full = run(scriptFor("old.xlsx", "copy.xlsx"), declarations);
  }
  EXPECT_EQ(full.rfind("error:Failed to close zip: ", 0), 0u) << full;
  EXPECT_EQ(error_text(cells.at(1)).value_or("").rfind("Failed to close zip: ", 0), 0u)
      << globals.at(1);
  EXPECT_EQ(zyl::liveWorkbook(zyl::slotOfHandle(cells.at(0).ival)), nullptr);
  EXPECT_EQ(closedAgain(), "error:Invalid workbook index.");
  clear_all_packages();  // archives still open would be written now
  // Compared inside EXPECT_TRUE so that a difference does not print the binary contents of both
  // files.
  EXPECT_TRUE(test_support::read_file(pathOf("old.xlsx")) == before) << "old.xlsx changed";
  // The list also rules out copy.xlsx, a partly written temporary file and a folder gone created
  // along the way.
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"old.xlsx"});
}

}  // namespace
