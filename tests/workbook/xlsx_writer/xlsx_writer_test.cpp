// Saving workbooks into xlsx packages: a workbook built through the model functions is
// saved into an archive, the archive is closed (which writes the file), and the file is
// checked with tools that share no code with the writer: `unzip` for the archive and
// the order of its entries, python3's openpyxl for what a spreadsheet reader sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "library/zip_archives.h"
#include "tests/support/files.h"
#include "tests/support/openpyxl_checks.h"
#include "workbook/cell_values.h"
#include "workbook/workbook_access.h"
#include "workbook/workbook_registry.h"
#include "workbook/xlsx_writer.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Tells whether a missing external tool is a failure or a skip. The variable only has to exist: an
// empty value counts as set.
bool under_make_test() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Output (stdout and stderr) and exit status of a shell command.
std::pair<std::string, int> run(const std::string& command) {
  // The merged stderr puts a tool's complaint into the text that failing checks print. It also
  // means that a program whose output is parsed must print nothing but its result.
  test_support::CommandResult result = test_support::run_command(command + " 2>&1");
  return {std::move(result.output), result.exit_code};
}

// True when the check exits with 0. It goes through a shell, so a builtin such as command -v works
// as well as a program with arguments.
bool have(const std::string& check) { return test_support::run_command(check + " >/dev/null 2>&1").succeeded(); }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  // Blank lines are dropped, so empty output gives an empty list. A last line without a newline is
  // still taken.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) result.push_back(line);
  return result;
}

class XlsxWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs, and tests of one process, out of each
    // other's files.
    folder = fs::temp_directory_path() /
             ("zyl_workbook_xlsx_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an aborted run may already be here. Its files
    // would count as existing workbooks.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // Archives that a test left open are closed while their folder still exists, because closing
    // writes the file. The folder is removed last.
    zyl::close_all_archives(archives);
    // The registry is global and outlives the fixture, so its slots have to be given back here. A
    // slot may arrive already freed: RefusedSaves frees its own before this runs.
    for (int32_t slot : slots) zyl::Excel_FreeWorkbook(slot);
    fs::remove_all(folder);
  }

  // A new workbook bound to an archive at `name` in the test folder; its Excel_ID.
  int32_t create(const std::string& name, const std::string& sheetName = "Sheet1") {
    // Creating the workbook does not tie it to an archive. That takes the prefix returned by
    // open_zip, stored in zipPrefix, which a save looks up to find where its parts go. The slot is
    // recorded before the archive is opened, so TearDown frees it even if opening throws.
    const std::string path = (folder / name).string();
    const int32_t slot = zyl::slotOfHandle(zyl::Excel_CreateWorkbook(nullptr, path, false, sheetName));
    slots.push_back(slot);
    zyl::workbookVector[static_cast<size_t>(slot)].zipPrefix = zyl::open_zip(archives, path);
    return zyl::makeExcelID(slot);
  }
  // The workbook is looked up through the slot in the id at each call. The tests use the reference
  // within one statement and do not hold it while another workbook is created.
  zyl::ExcelWorkbook& book(int32_t excelID) {
    return zyl::workbookVector[static_cast<size_t>(zyl::slotOfHandle(excelID))];
  }
  // A save leaves its parts pending in the archive, and this call puts them on disk. A test must
  // close before it inspects the file. The workbook itself stays in its slot.
  void close(int32_t excelID) { zyl::close_zip(archives, book(excelID).zipPrefix); }

  // The workbook of the round trip: two sheets, values of every kind, a formula, a
  // merge, column widths and a named style.
  int32_t buildSample(const std::string& name) {
    const int32_t id = create(name, "Summary");
    const int32_t slot = zyl::slotOfHandle(id);
    // Excel_AddSheet gives the sheet's index within the workbook, which makeSheetID joins with the
    // slot to form the id that SetCell takes. The sheet named in create has index 0.
    const int32_t data = zyl::makeSheetID(slot, zyl::Excel_AddSheet(slot, "Data"));
    const int32_t first = zyl::makeSheetID(slot, 0);
    // The style is set up before the cell that names it. Of its two properties the read-back
    // compares the bold font, which A1 has and A2 lacks, and not the fill.
    zyl::direct::Excel_AddStyle(slot, "Heading", "Default");
    zyl::direct::Excel_SetStyleProperties(slot, "Heading", "bold", "true");
    zyl::direct::Excel_SetStyleProperties(slot, "Heading", "fillColor", "FFFF00");

    zyl::SetCell(first, 1, 1, zyl::SheetValue::Text("Report & <totals>"), "Heading");
    zyl::SetCell(first, 2, 1, zyl::SheetValue::Int(42));
    // Too large for 32 bits (the limit is 2147483647), so a value narrowed on its way into the
    // file would read back different.
    zyl::SetCell(first, 2, 2, zyl::SheetValue::Long(123456789012));
    zyl::SetCell(first, 2, 3, zyl::SheetValue::Double(2.5));
    // Dates and timestamps count seconds from 1970-01-01. 1709164800 is 19782 days of 86400
    // seconds, and the timestamp below adds 49500 seconds, which is 13 hours and 45 minutes. The
    // leap day would expose a calendar that is off by one.
    zyl::SetCell(first, 3, 1, zyl::SheetValue::Date(1709164800));       // 2024-02-29
    zyl::SetCell(first, 3, 2, zyl::SheetValue::Time(5400));             // 01:30:00
    zyl::SetCell(first, 3, 3, zyl::SheetValue::Timestamp(1709214300));  // 2024-02-29 13:45:00
    zyl::SetFormula(first, 4, 1, "=SUM(A2:C2)");
    zyl::SetColumnWidth(first, 1, 30.0);
    zyl::SetColumnWidth(first, 2, 12.5);
    // A1:C1 merged: the top-left cell carries the span.
    zyl::EnsureGridSize(book(id).sheets[0], 1, 3);
    // The grid is indexed from 0 here, while SetCell counts rows and columns from 1, so this is
    // the cell set above as 1, 1. The span of 3 counts the corner's own column: A, B and C.
    book(id).sheets[0].cells[0][0].setMergeSpans(0, 3);

    zyl::SetCell(data, 1, 1, zyl::SheetValue::Text("Größe"));
    // A negative power of two has an exact binary form, as 2.5 does, so the read-back can compare
    // for equality without a tolerance.
    zyl::SetCell(data, 2, 1, zyl::SheetValue::Double(-0.125));
    return id;
  }

  fs::path folder;
  // Each test starts with an empty list, so its first archive gets the prefix ZIP<0>:, which
  // RefusedSaves writes out by hand.
  zyl::ArchiveList archives;
  std::vector<int32_t> slots;
};

// FAIL and GTEST_SKIP return from this function, not from the test that called it. A test that
// goes on afterwards has to check HasFatalFailure() and IsSkipped() itself and return.
void expectIntactArchive(const fs::path& file) {
  if (!have("command -v unzip")) {
    if (under_make_test()) FAIL() << "unzip is missing";
    GTEST_SKIP() << "unzip is missing; install it with scripts/install-deps --with-tests";
  }
  // The -t option unpacks the entries in memory and compares their checksums, so damaged data is
  // found as well as a damaged directory.
  const auto [output, status] = run("unzip -t '" + file.string() + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
}

// One entry's bytes; unzip reads [ and ] in entry names as wildcards, so they are escaped.
std::string entryText(const fs::path& file, const std::string& name) {
  std::string pattern;
  for (char c : name) {
    // For example, [Content_Types].xml becomes \[Content_Types\].xml. The single quotes around the
    // pattern keep the shell from removing the backslashes before unzip sees them.
    if (c == '[' || c == ']') pattern += '\\';
    pattern += c;
  }
  return run("unzip -p '" + file.string() + "' '" + pattern + "'").first;
}

std::vector<std::string> entryNames(const fs::path& file) {
  // The -Z1 option prints bare names, one to a line, in the order of the archive's directory and
  // without sorting, which is what lets the tests compare the writing order.
  return lines(run("unzip -Z1 '" + file.string() + "'").first);
}

// What openpyxl reads from the file, as JSON; nullopt when openpyxl is missing.
// The first python3 on the PATH that imports openpyxl, else the system's (a Python
// installed beside the system's may not see the Debian package); empty when neither.
std::string pythonWithOpenpyxl() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (have(std::string(python) + " -c 'import openpyxl'")) return python;
  return {};
}

// There are three outcomes: nullopt when no suitable Python is found, which the caller turns into
// a skip or a failure; the parsed JSON; or an exception carrying the script's output when the
// workbook cannot be read.
std::optional<json> readWithOpenpyxl(const fs::path& file) {
  const std::string python = pythonWithOpenpyxl();
  if (python.empty()) return std::nullopt;
  const fs::path script = file.parent_path() / "read.py";
  // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
  // and closed before Python runs it.
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def show(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)): return v.isoformat()
    return v
out = {"sheets": book.sheetnames, "cells": {}, "merges": {}, "widths": {}, "fonts": {}}
for ws in book.worksheets:
    out["cells"][ws.title] = {c.coordinate: show(c.value) for row in ws.iter_rows() for c in row
                              if c.value is not None}
    out["merges"][ws.title] = sorted(str(r) for r in ws.merged_cells.ranges)
    out["widths"][ws.title] = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    out["fonts"][ws.title] = {c.coordinate: bool(c.font.b) for row in ws.iter_rows() for c in row
                              if c.value is not None}
print(json.dumps(out))
)PY";
  const auto [output, status] = run(python + " '" + script.string() + "' '" + file.string() + "'");
  // With exceptions turned off, text that is not JSON gives a discarded value. The error below can
  // then show what Python printed, such as a traceback, instead of a parser message.
  json parsed = json::parse(output, nullptr, false);
  if (status != 0 || parsed.is_discarded())
    throw std::runtime_error("openpyxl could not read the workbook: " + output);
  return parsed;
}

TEST_F(XlsxWriter, SavedWorkbookReadsBackWithIndependentTools) {
  const int32_t id = buildSample("sample.xlsx");
  // The result only tells that the parts were accepted into the archive. The file is there to be
  // checked after the close that follows.
  EXPECT_TRUE(zyl::Excel_SaveWorkbook(archives, id));
  close(id);
  const fs::path file = folder / "sample.xlsx";
  ASSERT_TRUE(fs::exists(file));
  expectIntactArchive(file);
  if (HasFatalFailure() || IsSkipped()) return;

  const std::optional<json> read = readWithOpenpyxl(file);
  if (!read) {
    if (under_make_test()) FAIL() << "python3 with openpyxl is missing";
    GTEST_SKIP() << "python3 cannot import openpyxl; install python3-openpyxl "
                    "(scripts/install-deps --with-tests)";
  }
  const json& r = *read;
  // A braced list of two plain strings makes a JSON array. It would become an object only if each
  // element were itself a pair starting with a string.
  EXPECT_EQ(r["sheets"], json({"Summary", "Data"}));
  const json& summary = r["cells"]["Summary"];
  EXPECT_EQ(summary["A1"], "Report & <totals>");
  EXPECT_EQ(summary["A2"], 42);
  EXPECT_EQ(summary["B2"], 123456789012);
  EXPECT_EQ(summary["C2"], 2.5);
  // A date cell comes back from openpyxl as a datetime at midnight, so its ISO text has a time
  // part although the cell was set as a date.
  EXPECT_EQ(summary["A3"], "2024-02-29T00:00:00");
  EXPECT_EQ(summary["C3"], "2024-02-29T13:45:00");
  // The time cell is checked for presence, not for its value.
  ASSERT_TRUE(summary.contains("B3"));
  // The workbook is loaded without data_only, so a formula cell reads as its text and not as a
  // calculated result.
  EXPECT_EQ(summary["A4"], "=SUM(A2:C2)");
  EXPECT_EQ(r["merges"]["Summary"], json({"A1:C1"}));
  // The script lists a width only where the column is marked as custom, so this also checks that
  // mark.
  EXPECT_EQ(r["widths"]["Summary"]["A"], 30.0);
  EXPECT_EQ(r["widths"]["Summary"]["B"], 12.5);
  EXPECT_EQ(r["fonts"]["Summary"]["A1"], true);   // the named style's bold font
  EXPECT_EQ(r["fonts"]["Summary"]["A2"], false);
  EXPECT_EQ(r["cells"]["Data"]["A1"], "Größe");
  EXPECT_EQ(r["cells"]["Data"]["A2"], -0.125);
}

TEST_F(XlsxWriter, PartsOfAOneSheetWorkbookInWritingOrder) {
  const int32_t id = create("empty.xlsx");
  zyl::Excel_SaveWorkbook(archives, id);
  zyl::Excel_SaveWorkbook(archives, id);  // a part written again replaces the pending one
  close(id);
  const fs::path file = folder / "empty.xlsx";
  if (!have("command -v unzip")) GTEST_SKIP() << "unzip is missing";
  // The names are compared as a whole list, so a part left twice by the second save would show.
  // The content types come last here, while a save-as puts them first.
  EXPECT_EQ(entryNames(file),
            (std::vector<std::string>{"xl/sharedStrings.xml", "docProps/core.xml",
                                      "docProps/app.xml", "xl/workbook.xml",
                                      "xl/theme/theme1.xml", "xl/styles.xml", "_rels/.rels",
                                      "xl/worksheets/sheet1.xml", "xl/_rels/workbook.xml.rels",
                                      "[Content_Types].xml"}));
  // The declaration goes in front of every part but the theme (it has its own) and the
  // two relationship parts.
  const std::string declaration =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  for (const std::string& name : entryNames(file)) {
    const std::string text = entryText(file, name);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that does not scan the whole part.
    const bool declared = text.rfind(declaration, 0) == 0;
    const bool relationships = name == "_rels/.rels" || name == "xl/_rels/workbook.xml.rels";
    if (relationships) {
      EXPECT_FALSE(declared) << name;
    } else if (name != "xl/theme/theme1.xml") {
      EXPECT_TRUE(declared) << name;
    }
    // This covers the theme too, which the branches above leave out: it must begin with an XML
    // declaration, though not necessarily the same one. The relationship parts must begin with
    // none.
    EXPECT_EQ(text.rfind("<?xml", 0), relationships ? std::string::npos : 0u) << name;
  }
  expectIntactArchive(file);
}

TEST_F(XlsxWriter, ImagesAreCopiedUnderTheirPositionWithTheirExtension) {
  const fs::path picture = folder / "photo.JPEG";
  // The bytes above 0x7F and the upper-case extension would reveal a copy that converts its data
  // or changes the case of the name.
  std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 not really", 14);
  const int32_t id = create("images.xlsx");
  zyl::ExcelImages kept;
  // No file is created at this path, so the save has to succeed without reading it.
  kept.path = (folder / "kept.png").string();
  kept.embedded = true;  // already in the package: not copied again
  zyl::ExcelImages fresh;
  fresh.path = picture.string();
  // An image's number is its place in this list counted from 1, and an embedded image still uses
  // up its number. That makes the new picture image2 although it is the only one copied.
  book(id).images = {kept, fresh};
  zyl::Excel_SaveWorkbook(archives, id);
  close(id);
  if (!have("command -v unzip")) GTEST_SKIP() << "unzip is missing";
  const fs::path file = folder / "images.xlsx";
  const std::vector<std::string> names = entryNames(file);
  ASSERT_FALSE(names.empty());
  // Being first shows that images go into the archive before the XML parts.
  EXPECT_EQ(names.front(), "xl/media/image2.JPEG");
  EXPECT_EQ(std::count(names.begin(), names.end(), "xl/media/image1.png"), 0);
  EXPECT_EQ(entryText(file, "xl/media/image2.JPEG"),
            test_support::read_file(picture));
}

TEST_F(XlsxWriter, SaveAsWritesTheTargetAndCopiesWhatItDoesNotProduce) {
  const int32_t id = buildSample("source.xlsx");
  zyl::Excel_SaveWorkbook(archives, id);
  // A part the writer does not know, kept by save-as.
  std::string rest;
  // The archive's number is taken out of the workbook's prefix so that an entry can be added
  // behind the writer's back. The remaining path is not needed.
  const int number = zyl::isPathInZIP(book(id).zipPrefix, rest);
  zyl::open_archive(&archives, number)->add_entry("docProps/custom.xml", "<Properties/>", "x");
  const std::string target = zyl::open_zip(archives, (folder / "copy.xlsx").string());

  // The source is still open here and its parts are pending, not yet on disk, so the copied parts
  // must be found among those entries. It is closed after the target.
  EXPECT_TRUE(zyl::Excel_SaveAsWorkbook(archives, id, target));
  zyl::close_zip(archives, target);
  close(id);
  const fs::path file = folder / "copy.xlsx";
  expectIntactArchive(file);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<std::string> names = entryNames(file);
  // The parts that the writer produces come first, and the unknown one follows at the end. Both
  // sheets have a relationships part here, unlike the sheet of the empty workbook tested above.
  const std::vector<std::string> expected{
      "[Content_Types].xml", "xl/sharedStrings.xml", "docProps/core.xml", "docProps/app.xml",
      "xl/workbook.xml", "xl/theme/theme1.xml", "xl/styles.xml", "_rels/.rels",
      "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
      "xl/worksheets/sheet2.xml", "xl/worksheets/_rels/sheet2.xml.rels",
      "xl/_rels/workbook.xml.rels", "docProps/custom.xml"};
  EXPECT_EQ(names, expected);
  // Copied parts are the source's bytes.
  EXPECT_EQ(entryText(file, "docProps/core.xml"),
            entryText(folder / "source.xlsx", "docProps/core.xml"));

  const std::optional<json> read = readWithOpenpyxl(file);
  if (!read) GTEST_SKIP() << "python3 cannot import openpyxl";
  EXPECT_EQ((*read)["sheets"], json({"Summary", "Data"}));
  EXPECT_EQ((*read)["cells"]["Summary"]["A4"], "=SUM(A2:C2)");
  EXPECT_EQ((*read)["merges"]["Summary"], json({"A1:C1"}));
}

TEST_F(XlsxWriter, SaveAsOfAWorkbookNeverSavedGeneratesPropertiesAndTheme) {
  const int32_t id = buildSample("unsaved.xlsx");
  const std::string target = zyl::open_zip(archives, (folder / "fresh.xlsx").string());
  // The source archive has no entries at this point, so there is nothing to copy the properties or
  // the theme from. It stays open until TearDown closes it.
  EXPECT_TRUE(zyl::Excel_SaveAsWorkbook(archives, id, target));
  zyl::close_zip(archives, target);
  expectIntactArchive(folder / "fresh.xlsx");
  if (HasFatalFailure() || IsSkipped()) return;
  const std::optional<json> read = readWithOpenpyxl(folder / "fresh.xlsx");
  if (!read) GTEST_SKIP() << "python3 cannot import openpyxl";
  EXPECT_EQ((*read)["cells"]["Data"]["A1"], "Größe");
}

TEST_F(XlsxWriter, SavingOverAFileKeepsTheOldFileUntilTheArchiveIsWritten) {
  const int32_t first = create("over.xlsx");
  zyl::Excel_SaveWorkbook(archives, first);
  close(first);
  const std::string before = test_support::read_file(folder / "over.xlsx");

  // This opens an archive on the path of a file that already exists, with a workbook whose
  // contents differ from the empty one saved there, so the bytes must change once it is closed.
  const int32_t second = buildSample("over.xlsx");
  zyl::Excel_SaveWorkbook(archives, second);
  EXPECT_EQ(test_support::read_file(folder / "over.xlsx"), before);  // pending entries only
  close(second);
  EXPECT_NE(test_support::read_file(folder / "over.xlsx"), before);
  expectIntactArchive(folder / "over.xlsx");
}

TEST_F(XlsxWriter, RefusedSaves) {
  const int32_t id = create("refused.xlsx");
  // The cases run in order on one workbook, and each builds on the state left by those before it,
  // so they cannot be reordered freely.
  const struct {
    const char* what;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"negative id", [&] { zyl::Excel_SaveWorkbook(archives, -1); }, "Invalid workbook index."},
      {"slot beyond the registry",
       [&] { zyl::Excel_SaveWorkbook(archives, zyl::makeExcelID(30000)); },
       "Invalid workbook index."},
      {"save-as of a bad id", [&] { zyl::Excel_SaveAsWorkbook(archives, -5, "ZIP<0>:"); },
       "Invalid workbook index."},
      {"no archive",
       [&] {
         book(id).zipPrefix.clear();
         zyl::Excel_SaveWorkbook(archives, id);
       },
       "Excel file not opened"},
      {"image without extension",
       [&] {
         // Puts back the prefix that the case before cleared. Otherwise the save would stop at the
         // missing archive and never reach the image.
         book(id).zipPrefix = "ZIP<0>:";
         zyl::ExcelImages image;
         image.path = (folder / "picture").string();
         book(id).images = {image};
         zyl::Excel_SaveWorkbook(archives, id);
       },
       "Excel Embed images: Invalid filename: " + (folder / "picture").string()},
      {"unknown target archive",
       [&] {
         // Without this the image that has no extension would still be in the list and could raise
         // its own error in place of the one about the target.
         book(id).images.clear();
         zyl::Excel_SaveAsWorkbook(archives, id, "ZIP<7>:");
       },
       "Invalid ZIP index: 7"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // This records a failure without throwing, so the handler below does not catch it and the
      // remaining cases still run.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::exception& error) {
      EXPECT_EQ(error.what(), c.message) << c.what;
    }
  }
  // After this the id is unchanged but its slot is free, and a save through it must be refused
  // like one that never existed.
  zyl::Excel_FreeWorkbook(zyl::slotOfHandle(id));
  EXPECT_THROW(zyl::Excel_SaveWorkbook(archives, id), std::runtime_error);
}

TEST(XlsxWriterIds, RelationshipIdsOfTablesAndPlacements) {
  int32_t counter = 7;
  // The id is made from the counter's present value and the counter moves on afterwards, so a
  // caller starts it at the first free number.
  EXPECT_EQ(zyl::GenerateNextRId(counter), "rId7");
  EXPECT_EQ(counter, 8);

  zyl::ExcelSheet sheet;
  sheet.tables.emplace_back("T1", "A1:B2");
  sheet.tables.back().id = 4;
  sheet.tables.emplace_back("T2", "D1:E2");
  sheet.tables.back().id = 9;
  sheet.tables.back().relId = "rId5";  // read from a file: kept
  sheet.tables.emplace_back("T3", "G1:H2");
  sheet.tables.back().id = 11;
  sheet.drawings.emplace_back(zyl::DrawingObjectPlacement::Image, "rId3", "../media/a.png");
  // An id without a number must neither break the search for the highest one nor be replaced.
  sheet.drawings.emplace_back(zyl::DrawingObjectPlacement::Image, "rIdX", "");
  sheet.drawings.emplace_back(0, 1, 1, 10.0, 10.0);
  sheet.drawings.emplace_back(0, 2, 2, 10.0, 10.0);
  sheet.drawings.back().type = zyl::DrawingObjectPlacement::Chart;
  sheet.drawings.emplace_back(0, 3, 3, 10.0, 10.0);
  sheet.drawings.back().skip = true;

  zyl::AssignTableRelationships(sheet);
  EXPECT_EQ(sheet.tables[0].relId, "rId2");  // rId1 is the drawing's
  EXPECT_EQ(sheet.tables[0].relTarget, "../tables/table4.xml");
  EXPECT_EQ(sheet.tables[1].relId, "rId5");
  // T3 gets rId3 although a placement above also holds rId3: the ids of tables and those of
  // placements are counted apart.
  EXPECT_EQ(sheet.tables[2].relId, "rId3");
  EXPECT_EQ(sheet.tables[2].relTarget, "../tables/table11.xml");

  // Ids held by tables read from a file are passed over, and so are their part names.
  zyl::ExcelSheet loaded;
  loaded.tables.emplace_back("Read", "A1:B2");
  loaded.tables.back().id = 1;
  loaded.tables.back().relId = "rId1";
  loaded.tables.back().relTarget = "../tables/table2.xml";
  loaded.tables.emplace_back("New", "D1:E2");
  loaded.tables.back().id = 2;
  // The second argument names parts already taken elsewhere. The new table has id 2, but
  // table2.xml belongs to the table before it and table3.xml is in this list, so it ends at
  // table4.xml.
  zyl::AssignTableRelationships(loaded, {"../tables/table3.xml"});
  EXPECT_EQ(loaded.tables[1].relId, "rId2");
  EXPECT_EQ(loaded.tables[1].relTarget, "../tables/table4.xml");

  // Copied before any placement is numbered, so the two calls below start from the same state and
  // differ only in whether charts get ids.
  zyl::ExcelSheet imagesOnly = sheet;
  zyl::NumberDrawingPlacements(imagesOnly, true);
  // The highest number among the placements is that of rId3, so counting goes on at 4. The rId5
  // held by a table is not considered.
  EXPECT_EQ(imagesOnly.drawings[2].relId, "rId4");  // after the highest numeric id
  EXPECT_EQ(imagesOnly.drawings[3].relId, "");      // a chart
  zyl::NumberDrawingPlacements(sheet, false);
  EXPECT_EQ(sheet.drawings[1].relId, "rIdX");
  EXPECT_EQ(sheet.drawings[2].relId, "rId4");
  EXPECT_EQ(sheet.drawings[3].relId, "rId5");
  // A skipped placement gets no id and uses up no number.
  EXPECT_EQ(sheet.drawings[4].relId, "");  // skipped
}

}  // namespace
