// excel_open and save-as written in ZYL source, on files other programs wrote: python3's
// xlsxwriter and openpyxl (tests/workbook/dispatch/make_workbooks.py) and LibreOffice
// (a CSV converted headless). The copies save-as writes are read back with openpyxl,
// unzip and xmllint; damaged and hostile packages must fail cleanly and leave neither a
// workbook slot nor the file open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tests/workbook/dispatch/dispatch_support.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Open descriptors of this process on `file`.
int descriptorsOn(const fs::path& file) {
  int count = 0;
  std::error_code ignored;
  const fs::path target = fs::weakly_canonical(file, ignored);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    std::error_code failed;
    if (fs::read_symlink(entry.path(), failed) == target) ++count;
  }
  return count;
}

int liveSlots() {
  int live = 0;
  for (const zyl::ExcelWorkbook& workbook : zyl::workbookVector) live += workbook.inUse ? 1 : 0;
  return live;
}

class OpenWorkbook : public WorkbookDispatch {
 protected:
  void SetUp() override {
    WorkbookDispatch::SetUp();
    python = pythonImporting("openpyxl, xlsxwriter");
  }

  // Writes the files of make_workbooks.py into the scratch folder; false (and the test
  // skipped or failed) when python3 with both libraries is missing.
  bool makeWorkbooks() {
    if (python.empty()) {
      if (underMakeTest()) ADD_FAILURE() << "python3 with openpyxl and xlsxwriter is missing";
      return false;
    }
    const auto [output, status] =
        shell(python + " '" ZYL_TEST_SOURCE_DIR "/make_workbooks.py' '" + folder.string() + "'");
    EXPECT_EQ(status, 0) << output;
    return status == 0;
  }

  // Each part of `from` is in `to` byte for byte.
  void expectCopied(const std::string& from, const std::string& to,
                    std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
      const auto [before, s1] = shell("unzip -p '" + pathOf(from) + "' '" + part + "'");
      const auto [after, s2] = shell("unzip -p '" + pathOf(to) + "' '" + part + "'");
      EXPECT_EQ(s2, 0) << part;
      EXPECT_FALSE(after.empty()) << part;
      EXPECT_EQ(after, before) << part;
    }
  }

  // Opens `file` and writes it with save-as to `copy`, in ZYL: the run's result.
  std::string saveAs(const std::string& file, const std::string& copy) {
    return run("  int b = excel_open(" + literal(file) + ", \"r\");\n"
               "  excel_saveasworkbook(b, " + literal(copy) + ");\n"
               "  excel_close(b);");
  }

  std::string python;
};

// Skips the test (outside `make test`) when the files cannot be made.
#define MAKE_WORKBOOKS_OR_SKIP()                                                          \
  if (!makeWorkbooks()) {                                                                 \
    if (HasFailure()) return;                                                             \
    GTEST_SKIP() << "python3 cannot import openpyxl and xlsxwriter; install "             \
                    "python3-openpyxl python3-xlsxwriter (scripts/install-deps --with-tests)"; \
  }

// Reads the cells named in `cells` ("sheet,row,column" separated by ";") of `file`:
// sheet names, the sheet count, the table count and each cell's text joined by "|".
std::string readCells(const std::string& file, const std::string& cells) {
  return "  int b = excel_open(" + file + ", \"r\");\n"
         "  int n = excel_countsheets(b);\n"
         "  string out = string(n) + \"|\" + string(excel_counttables(b));\n"
         "  int i;\n"
         "  for (i = 1, n)\n"
         "    out = out + \"|\" + excel_getsheetname(excel_getsheetid(b, i));\n"
         "  endfor\n"
         "  array string wanted = explode(\"" + cells + "\", \";\");\n"
         "  int k;\n"
         "  for (k = 1, sizeof(wanted))\n"
         "    array string at = explode(wanted[k], \",\");\n"
         "    out = out + \"|\" + excel_getcell(excel_getsheetid(b, int(at[1])), int(at[2]), int(at[3]));\n"
         "  endfor\n"
         "  excel_close(b);\n"
         "  return out;";
}

TEST_F(OpenWorkbook, FilesOfOtherLibrariesAnswerTheirCells) {
  MAKE_WORKBOOKS_OR_SKIP();
  const struct {
    const char* file;
    const char* cells;
    const char* expected;
  } cases[] = {
      // Shared, rich and error texts, a boolean, cached formula results, a date, number
      // formats that only look like dates, a merge, a second sheet with a table.
      {"xw.xlsx", "1,1,1;1,1,2;1,1,3;1,1,4;1,1,5;1,1,6;1,2,1;1,2,2;1,2,3;1,2,4;1,3,1;2,1,1;2,5,2",
       "text:2|1|Alpha|Beta|shared & <text>|2.500000|1.000000|5.000000|#N/A|ab|29.02.2024|"
       "0.500000|3.000000|rich text end|merged|beta|7.000000"},
      // The sheet list against the relationship ids: names and cells stay together.
      {"reordered.xlsx", "1,1,1;2,1,1", "text:2|1|Beta|Alpha|beta|shared & <text>"},
      // Inline strings (blanks kept) and the 1904 date system; "yyyy-mm-dd" and
      // "dd.mm.yyyy" are dates (m between d and y is a month).
      {"xw_inline.xlsx", "1,1,1;1,2,1", "text:1|0|Inline| spaced |29.02.2024"},
      // openpyxl: inline strings, an error value, an uncached formula, absolute targets,
      // no title list in docProps/app.xml.
      {"op.xlsx", "1,1,1;1,1,2;1,1,3;1,1,4;1,1,5;1,2,1;2,2,1",
       "text:2|1|Data|Zweite|from openpyxl|42.000000|0.000000|#N/A|0.000000|29.02.2024|x"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(readCells(literal(c.file), c.cells)), c.expected) << c.file;

  EXPECT_EQ(run("  int b = excel_open(" + literal("xw.xlsx") + ", \"r\");\n"
                "  return excel_getcellformula(b, 1, 4) + \"|\" + excel_getcellformula(b, 1, 6);"),
            "text:B1*2|\"a\"&\"b\"");
}

TEST_F(OpenWorkbook, LibreOfficeFileAnswersItsCells) {
  if (!have("command -v soffice")) {
    if (underMakeTest()) FAIL() << "soffice is missing";
    GTEST_SKIP() << "soffice is missing; install libreoffice-calc-nogui (scripts/install-deps --with-tests)";
  }
  std::ofstream(folder / "lo.csv") << "name,count,price\nalpha,3,2.5\nbeta,=B2*2,x y\n";
  const std::string profile = "file://" + (folder / "profile").string();
  const auto [output, status] =
      shell("timeout 180 soffice -env:UserInstallation=" + profile +
            " --headless --convert-to xlsx --outdir '" + folder.string() + "' '" +
            (folder / "lo.csv").string() + "'");
  ASSERT_EQ(status, 0) << output;
  ASSERT_TRUE(fs::exists(folder / "lo.xlsx")) << output;
  EXPECT_EQ(run(readCells(literal("lo.xlsx"), "1,1,1;1,2,2;1,2,3;1,3,1;1,3,2;1,3,3")),
            "text:1|0|lo|name|3.000000|2.500000|beta|6.000000|x y");
  EXPECT_EQ(run("  int b = excel_open(" + literal("lo.xlsx") + ", \"r\");\n"
                "  return excel_getcellformula(b, 3, 2) + \"|\" + string(excel_getrowcount(b)) + "
                "\"|\" + string(excel_getcolcount(b));"),
            "text:B2*2|3|3");
}

// Open, then save-as: openpyxl reads the same values, formulas, merges, sheet names and
// defined names (with their sheet scope); parts the reader does not model come over
// byte for byte; every XML part of the copy is well-formed.
TEST_F(OpenWorkbook, SaveAsKeepsWhatWasRead) {
  MAKE_WORKBOOKS_OR_SKIP();
  ASSERT_EQ(saveAs("plain.xlsx", "copy.xlsx"), "text:No result");
  const std::string script = pathOf("read.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": {}, "merges": {},
       "names": sorted([(d.name, d.attr_text, d.localSheetId) for d in book.defined_names.definedName])}
for ws in book.worksheets:
    out["cells"][ws.title] = [[c.value for c in row] for row in ws.iter_rows()]
    out["merges"][ws.title] = sorted(str(r) for r in ws.merged_cells.ranges)
    for name, d in getattr(ws, "defined_names", {}).items():
        out["names"].append((name, d.attr_text, ws.title))
print(json.dumps(out, default=str))
)PY";
  const auto read = [&](const std::string& file) {
    const auto [output, status] = shell(python + " '" + script + "' '" + pathOf(file) + "'");
    EXPECT_EQ(status, 0) << output;
    return nlohmann::json::parse(output, nullptr, false);
  };
  const nlohmann::json original = read("plain.xlsx");
  const nlohmann::json copy = read("copy.xlsx");
  ASSERT_FALSE(copy.is_discarded());
  EXPECT_EQ(copy["sheets"], nlohmann::json({"First", "Second sheet"}));
  EXPECT_EQ(copy["sheets"], original["sheets"]);
  EXPECT_EQ(copy["cells"], original["cells"]);
  EXPECT_EQ(copy["merges"], original["merges"]);
  EXPECT_EQ(copy["names"], original["names"]);
  EXPECT_EQ(copy["cells"]["First"][0], nlohmann::json({"one", 1.25, "=B1*4"}));

  expectCopied("plain.xlsx", "copy.xlsx",
               {"xl/printerSettings/printerSettings1.bin", "xl/media/unused.png",
                "docProps/custom.xml", "docProps/core.xml"});
  if (!have("command -v xmllint")) {
    if (underMakeTest()) FAIL() << "xmllint is missing";
    return;
  }
  const auto [names, status] = shell("unzip -Z1 '" + pathOf("copy.xlsx") + "'");
  ASSERT_EQ(status, 0);
  std::istringstream list(names);
  for (std::string name; std::getline(list, name);) {
    if (name.size() < 4 || (name.compare(name.size() - 4, 4, ".xml") != 0 &&
                            name.compare(name.size() - 5, 5, ".rels") != 0))
      continue;
    std::string pattern;  // unzip reads [ and ] as wildcards
    for (char c : name) {
      if (c == '[' || c == ']') pattern += '\\';
      pattern += c;
    }
    const auto [lint, ok] = shell("unzip -p '" + pathOf("copy.xlsx") + "' '" + pattern +
                                  "' | xmllint --noout -");
    EXPECT_EQ(ok, 0) << name << ": " << lint;
  }
}

// openpyxl names the parts of a sheet by absolute targets (/xl/tables/table1.xml);
// another file holds the sheet and its drawing in other folders and names every part
// relative to the part that holds it. Save-as writes the table to the part its target
// names and gives a table defined on the opened workbook a part of its own; the
// comment, link, picture and chart stay where their targets say. openpyxl reads them
// all from the copy.
TEST_F(OpenWorkbook, SaveAsFollowsAbsoluteAndRelativeTargets) {
  MAKE_WORKBOOKS_OR_SKIP();
  const auto [rels, unzipped] = shell("unzip -p '" + pathOf("op_targets.xlsx") +
                                      "' xl/worksheets/_rels/sheet1.xml.rels");
  ASSERT_NE(rels.find("Target=\"/xl/tables/table1.xml\""), std::string::npos) << rels;
  const std::string script = pathOf("targets.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, zipfile, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({"tables": {name: ref for name, ref in ws.tables.items()},
                  "comment": ws["D1"].comment.text if ws["D1"].comment else None,
                  "link": ws["D2"].hyperlink.target if ws["D2"].hyperlink else None,
                  "pictures": len(ws._images), "charts": len(ws._charts),
                  "tableParts": sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist()
                                       if n.startswith("xl/tables/"))}))
)PY";
  for (const std::string file : {"op_targets", "op_moved"}) {
    ASSERT_EQ(run("  int b = excel_open(" + literal(file + ".xlsx") + ", \"r\");\n"
                  "  int s = excel_getsheetid(b, 1);\n"
                  "  excel_setcell(s, 10, 1, \"key\");\n"
                  "  excel_setcell(s, 10, 2, \"value\");\n"
                  "  excel_definetable(s, json(\"{\\\"name\\\": \\\"Added\\\", \\\"ref\\\": "
                  "\\\"A10:B11\\\", \\\"useHeaderData\\\": true}\"));\n"
                  "  excel_saveasworkbook(b, " + literal(file + "_copy.xlsx") + ");\n"
                  "  excel_close(b);"),
              "text:No result")
        << file;
    const auto [output, status] =
        shell(python + " '" + script + "' '" + pathOf(file + "_copy.xlsx") + "'");
    ASSERT_EQ(status, 0) << file << ": " << output;
    const nlohmann::json copy = nlohmann::json::parse(output, nullptr, false);
    EXPECT_EQ(copy, nlohmann::json::parse(R"({"tables": {"T1": "A1:B3", "Added": "A10:B11"},
        "comment": "checked", "link": "https://example.com/a", "pictures": 1, "charts": 1,
        "tableParts": ["xl/tables/table1.xml", "xl/tables/table2.xml"]})"))
        << file << ": " << output;
  }
}

// A large part the reader does not read comes over on save-as as it was stored: the
// same bytes, compressed the same way.
TEST_F(OpenWorkbook, SaveAsCopiesUnreadPartsAsStored) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string script = pathOf("large.py");
  std::ofstream(script) << R"PY(
import hashlib, json, sys, zipfile
if sys.argv[1] == "make":
    with zipfile.ZipFile(sys.argv[2]) as zin, zipfile.ZipFile(sys.argv[3], "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            zout.writestr(item, zin.read(item.filename))
        zout.writestr("xl/media/large.bin", b"".join(i.to_bytes(4, "little") * 64 for i in range(1 << 17)))
    sys.exit(0)
with zipfile.ZipFile(sys.argv[2]) as z:
    item = z.getinfo("xl/media/large.bin")
    print(json.dumps([item.file_size, item.compress_size, item.CRC,
                      hashlib.sha256(z.read(item)).hexdigest(), z.testzip()]))
)PY";
  const auto [made, status] = shell(python + " '" + script + "' make '" + pathOf("plain.xlsx") +
                                    "' '" + pathOf("large.xlsx") + "'");
  ASSERT_EQ(status, 0) << made;
  ASSERT_EQ(saveAs("large.xlsx", "large_copy.xlsx"), "text:No result");
  const auto [before, s1] = shell(python + " '" + script + "' read '" + pathOf("large.xlsx") + "'");
  const auto [after, s2] = shell(python + " '" + script + "' read '" + pathOf("large_copy.xlsx") + "'");
  ASSERT_EQ(s1, 0) << before;
  ASSERT_EQ(s2, 0) << after;
  EXPECT_EQ(after, before);
  EXPECT_NE(after.find("[33554432, "), std::string::npos) << after;
  EXPECT_NE(after.find(", null]"), std::string::npos) << after;
}

// A chart sheet between two worksheets: scripts see the two worksheets only, and
// save-as keeps the chart sheet at its place with its name, its parts (the sheet, its
// relationships, its drawing and chart) byte for byte and its content type; the chart
// of the second worksheet gets a drawing of its own, and a name scoped by its place in
// the whole sheet list stays with its sheet. openpyxl and LibreOffice read the copy,
// both charts included (the worksheet's drawing, written by openpyxl in the default
// namespace, is written back with its anchors in the drawing namespace).
TEST_F(OpenWorkbook, SaveAsKeepsChartSheets) {
  MAKE_WORKBOOKS_OR_SKIP();
  EXPECT_EQ(run(readCells(literal("chartsheet.xlsx"), "1,2,2;2,1,1")),
            "text:2|0|Values|Notes|1.000000|after the chart");
  ASSERT_EQ(saveAs("chartsheet.xlsx", "charts_copy.xlsx"), "text:No result");
  EXPECT_EQ(run(readCells(literal("charts_copy.xlsx"), "1,2,2;2,1,1")),
            "text:2|0|Values|Notes|1.000000|after the chart");

  const std::string script = pathOf("charts.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, posixpath, re, sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": [(ws.title, type(ws).__name__, len(ws._charts)) for ws in book._sheets],
       "names": sorted([(d.name, d.attr_text, d.localSheetId) for d in book.defined_names.definedName]),
       "values": [[c.value for c in row] for row in book["Values"].iter_rows()]}
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    ids = re.findall(r'Id="([^"]+)"', z.read("xl/_rels/workbook.xml.rels").decode())
    types = z.read("[Content_Types].xml").decode()
    referenced = set()
    for rels in (n for n in names if n.endswith(".rels")):
        base = posixpath.dirname(posixpath.dirname(rels))
        for t in re.findall(r'Target="([^"]+)"', z.read(rels).decode()):
            referenced.add(t[1:] if t.startswith("/") else posixpath.normpath(posixpath.join(base, t)))
out["unique_ids"] = len(ids) == len(set(ids))
out["untyped"] = [n for n in names if not n.endswith(("/", ".rels"))
                  and 'PartName="/' + n + '"' not in types
                  and 'Extension="' + n.rsplit(".", 1)[-1] + '"' not in types]
out["unreferenced_drawings"] = [n for n in names if re.fullmatch(r"xl/drawings/[^/]+", n)
                                and n not in referenced]
out["typed_but_missing"] = [p for p in re.findall(r'PartName="/([^"]+)"', types) if p not in names]
print(json.dumps(out))
)PY";
  const auto read = [&](const std::string& file) {
    const auto [output, status] = shell(python + " '" + script + "' '" + file + "'");
    EXPECT_EQ(status, 0) << output;
    return nlohmann::json::parse(output, nullptr, false);
  };
  const nlohmann::json original = read(pathOf("chartsheet.xlsx"));
  const nlohmann::json copy = read(pathOf("charts_copy.xlsx"));
  ASSERT_FALSE(copy.is_discarded());
  EXPECT_EQ(copy["sheets"], nlohmann::json::parse(
                                R"([["Values","Worksheet",0],["Plot","Chartsheet",1],["Notes","Worksheet",1]])"));
  EXPECT_EQ(copy["sheets"], original["sheets"]);
  EXPECT_EQ(copy["names"], original["names"]);
  EXPECT_EQ(copy["values"], original["values"]);
  EXPECT_EQ(copy["unique_ids"], true);
  EXPECT_EQ(copy["untyped"], nlohmann::json::array());
  // The worksheet's drawing is written anew under another name (the chart sheet's
  // drawing holds its old one's successor): its old part is not carried along.
  EXPECT_EQ(original["unreferenced_drawings"], nlohmann::json::array());
  EXPECT_EQ(copy["unreferenced_drawings"], nlohmann::json::array());
  EXPECT_EQ(copy["typed_but_missing"], nlohmann::json::array());

  // The chart sheet's drawing names chart2.
  expectCopied("chartsheet.xlsx", "charts_copy.xlsx",
               {"xl/chartsheets/sheet1.xml", "xl/chartsheets/_rels/sheet1.xml.rels",
                "xl/drawings/drawing2.xml", "xl/drawings/_rels/drawing2.xml.rels",
                "xl/charts/chart2.xml"});

  // A chart sheet stored under a name save-as gives a worksheet part: the save-as is
  // refused, naming the sheet, and writes nothing.
  const std::string moved = pathOf("move.py");
  std::ofstream(moved) << R"PY(
import sys, zipfile
renames = {'xl/worksheets/sheet2.xml': 'xl/worksheets/sheet3.xml',
           'xl/worksheets/_rels/sheet2.xml.rels': 'xl/worksheets/_rels/sheet3.xml.rels',
           'xl/chartsheets/sheet1.xml': 'xl/worksheets/sheet2.xml',
           'xl/chartsheets/_rels/sheet1.xml.rels': 'xl/worksheets/_rels/sheet2.xml.rels'}
texts = {'xl/_rels/workbook.xml.rels', '[Content_Types].xml'}
with zipfile.ZipFile(sys.argv[1]) as zin, zipfile.ZipFile(sys.argv[2], 'w') as zout:
    for name in zin.namelist():
        data = zin.read(name)
        if name in texts:
            text = data.decode().replace('worksheets/sheet2.xml', 'worksheets/sheet3.xml')
            data = text.replace('chartsheets/sheet1.xml', 'worksheets/sheet2.xml').encode()
        zout.writestr(renames.get(name, name), data)
)PY";
  const auto [made, moveStatus] = shell(python + " '" + moved + "' '" +
                                        pathOf("chartsheet.xlsx") + "' '" + pathOf("moved.xlsx") + "'");
  ASSERT_EQ(moveStatus, 0) << made;
  EXPECT_EQ(run(readCells(literal("moved.xlsx"), "2,1,1")), "text:2|0|Values|Notes|after the chart");
  EXPECT_EQ(run("  int b = excel_open(" + literal("moved.xlsx") + ", \"r\");\n"
                "  excel_saveasworkbook(b, " + literal("moved_copy.xlsx") + ");"),
            "error:Save as cannot keep the sheet \"Plot\": its part xl/worksheets/sheet2.xml would "
            "be overwritten");
  EXPECT_FALSE(fs::exists(folder / "moved_copy.xlsx"));

  if (!have("command -v soffice")) {
    if (underMakeTest()) FAIL() << "soffice is missing";
    return;
  }
  const fs::path converted = folder / "lo";
  const std::string profile = "file://" + (folder / "profile").string();
  const auto [output, status] =
      shell("timeout 180 soffice -env:UserInstallation=" + profile +
            " --headless --convert-to xlsx --outdir '" + converted.string() + "' '" +
            pathOf("charts_copy.xlsx") + "'");
  ASSERT_EQ(status, 0) << output;
  const nlohmann::json again = read((converted / "charts_copy.xlsx").string());
  ASSERT_FALSE(again.is_discarded()) << output;
  // LibreOffice turns the chart sheet into a worksheet holding the chart; the chart of
  // the worksheet after it must come through too.
  std::vector<std::string> titles;
  std::vector<int> charts;
  for (const auto& sheet : again["sheets"]) {
    titles.push_back(sheet[0]);
    charts.push_back(sheet[2]);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Values", "Plot", "Notes"}));
  EXPECT_EQ(charts, (std::vector<int>{0, 1, 1}));
}

// A worksheet stored under another name than save-as gives it (xl/worksheets/sheet7.xml
// for the second sheet), with its drawing: the copy holds the sheet and the drawing
// under their new names only, and its content types name no part it lacks.
TEST_F(OpenWorkbook, SaveAsLeavesRenamedPartsBehind) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string script = pathOf("rename.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, re, sys, zipfile, openpyxl
if sys.argv[1] == "make":
    with zipfile.ZipFile(sys.argv[2]) as zin, zipfile.ZipFile(sys.argv[3], "w") as zout:
        for name in zin.namelist():
            data = zin.read(name)
            if name in ("xl/_rels/workbook.xml.rels", "[Content_Types].xml"):
                data = data.replace(b"worksheets/sheet2.xml", b"worksheets/sheet7.xml")
            zout.writestr(name.replace("sheet2.xml", "sheet7.xml"), data)
    sys.exit(0)
book = openpyxl.load_workbook(sys.argv[2])
with zipfile.ZipFile(sys.argv[2]) as z:
    names = z.namelist()
    types = z.read("[Content_Types].xml").decode()
print(json.dumps({"parts": sorted(n for n in names if re.match(r"xl/(worksheets|drawings)/", n)),
                  "typed_but_missing": [p for p in re.findall(r'PartName="/([^"]+)"', types) if p not in names],
                  "beta": [len(book["Beta"]._images), len(book["Beta"].tables), book["Beta"]["B5"].value]}))
)PY";
  const auto [made, status] = shell(python + " '" + script + "' make '" + pathOf("xw.xlsx") + "' '" +
                                    pathOf("renamed.xlsx") + "'");
  ASSERT_EQ(status, 0) << made;
  ASSERT_EQ(saveAs("renamed.xlsx", "renamed_copy.xlsx"), "text:No result");
  const auto [output, read] = shell(python + " '" + script + "' read '" + pathOf("renamed_copy.xlsx") + "'");
  ASSERT_EQ(read, 0) << output;
  const nlohmann::json copy = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(copy.is_discarded()) << output;
  EXPECT_EQ(copy["parts"], nlohmann::json({"xl/drawings/_rels/drawing2.xml.rels", "xl/drawings/drawing2.xml",
                                           "xl/worksheets/_rels/sheet1.xml.rels",
                                           "xl/worksheets/_rels/sheet2.xml.rels",
                                           "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
  EXPECT_EQ(copy["typed_but_missing"], nlohmann::json::array());
  EXPECT_EQ(copy["beta"], nlohmann::json({1, 1, 7}));
}

// An old worksheet drawing that something else still refers to comes over unchanged:
// one named by another part's relationships, and one the chart sheet's relationships
// name too (the worksheet was given the chart sheet's drawing). A drawing no worksheet
// named is a part the reader does not model, and comes over as well.
TEST_F(OpenWorkbook, SaveAsKeepsOldDrawingsStillReferenced) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string edit = pathOf("edit.py");
  std::ofstream(edit) << R"PY(
import sys, zipfile
source, held, shared = sys.argv[1:4]
holder = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="urn:holder" Target="../drawings/drawing1.xml"/></Relationships>')
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(held, 'w') as h, zipfile.ZipFile(shared, 'w') as s:
    for name in zin.namelist():
        data = zin.read(name)
        h.writestr(name, data)
        if name == 'xl/worksheets/_rels/sheet2.xml.rels':
            data = data.replace(b'drawing1.xml', b'drawing2.xml')
        s.writestr(name, data)
    h.writestr('xl/extra/holder.xml', '<holder/>')
    h.writestr('xl/extra/_rels/holder.xml.rels', holder)
)PY";
  const auto [edited, editStatus] = shell(python + " '" + edit + "' '" + pathOf("chartsheet.xlsx") +
                                          "' '" + pathOf("held.xlsx") + "' '" + pathOf("shared.xlsx") + "'");
  ASSERT_EQ(editStatus, 0) << edited;
  for (const char* file : {"held", "shared"}) {
    const std::string copy = std::string(file) + "_copy.xlsx";
    ASSERT_EQ(run("  int b = excel_open(" + literal(std::string(file) + ".xlsx") + ", \"r\");\n"
                  "  excel_saveasworkbook(b, " + literal(copy) + ");\n"
                  "  excel_close(b);"),
              "text:No result")
        << file;
    expectCopied(std::string(file) + ".xlsx", copy,
                 {"xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels",
                  "xl/drawings/drawing2.xml", "xl/drawings/_rels/drawing2.xml.rels"});
    const auto [types, status] = shell("unzip -p '" + pathOf(copy) + "' '\\[Content_Types\\].xml'");
    EXPECT_EQ(status, 0);
    EXPECT_NE(types.find("PartName=\"/xl/drawings/drawing1.xml\""), std::string::npos) << file;
  }
}

// Absolute anchors (a chart, a picture and a shape placed by position and extent) come
// over on save-as with the relationships they use, beside a picture placed by the
// script, whose relationship id does not collide with theirs. openpyxl and LibreOffice
// see both pictures and the chart.
TEST_F(OpenWorkbook, SaveAsKeepsAbsoluteAnchors) {
  MAKE_WORKBOOKS_OR_SKIP();
  ASSERT_EQ(run("  int b = excel_open(" + literal("absolute.xlsx") + ", \"r\");\n"
                "  int image = excel_addimage(b, " + literal("dot.png") + ");\n"
                "  excel_placeimage(excel_getsheetid(b, 1), image, 8, 2, 10, 10);\n"
                "  excel_saveasworkbook(b, " + literal("absolute_copy.xlsx") + ");\n"
                "  excel_close(b);"),
            "text:No result");
  const std::string script = pathOf("anchors.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, posixpath, re, sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
ws = book.worksheets[0]
out = {"images": sorted(type(i.anchor).__name__ for i in ws._images),
       "charts": [type(c.anchor).__name__ for c in ws._charts]}
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    drawing = z.read("xl/drawings/drawing1.xml").decode()
    out["absolute"] = drawing.count("<xdr:absoluteAnchor>")
    out["shape"] = '<xdr:cNvPr id="9" name="Box"/>' in drawing
    rels = z.read("xl/drawings/_rels/drawing1.xml.rels").decode()
    ids = re.findall(r'Id="([^"]+)"', rels)
    out["unique_ids"] = len(ids) == len(set(ids))
    used = re.findall(r'r:(?:embed|id)="([^"]+)"', drawing)
    out["unresolved"] = sorted(set(used) - set(ids))
    targets = [t if t.startswith("/") else posixpath.normpath("/xl/drawings/" + t)
               for t in re.findall(r'Target="([^"]+)"', rels)]
    out["missing"] = [t for t in targets if t[1:] not in names]
print(json.dumps(out))
)PY";
  const auto [output, status] = shell(python + " '" + script + "' '" + pathOf("absolute_copy.xlsx") + "'");
  ASSERT_EQ(status, 0) << output;
  const nlohmann::json copy = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(copy.is_discarded()) << output;
  EXPECT_EQ(copy["images"], nlohmann::json({"AbsoluteAnchor", "TwoCellAnchor"}));
  EXPECT_EQ(copy["charts"], nlohmann::json({"AbsoluteAnchor"}));
  EXPECT_EQ(copy["absolute"], 3);
  EXPECT_EQ(copy["shape"], true);
  EXPECT_EQ(copy["unique_ids"], true);
  EXPECT_EQ(copy["unresolved"], nlohmann::json::array());
  EXPECT_EQ(copy["missing"], nlohmann::json::array());

  if (!have("command -v soffice")) {
    if (underMakeTest()) FAIL() << "soffice is missing";
    return;
  }
  const fs::path converted = folder / "lo";
  const std::string profile = "file://" + (folder / "profile").string();
  const auto [converting, done] =
      shell("timeout 180 soffice -env:UserInstallation=" + profile +
            " --headless --convert-to xlsx --outdir '" + converted.string() + "' '" +
            pathOf("absolute_copy.xlsx") + "'");
  ASSERT_EQ(done, 0) << converting;
  const auto [again, read] =
      shell(python + " -c '" + test_support::kOpenpyxlChecks +
            "import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
            "print(len(ws._images), len(ws._charts))' '" +
            (converted / "absolute_copy.xlsx").string() + "'");
  EXPECT_EQ(read, 0) << again;
  EXPECT_EQ(again, "2 1\n");
}

// A workbook created over an existing file replaces it whole; a save-as that fails
// leaves the file it would have replaced as it was.
TEST_F(OpenWorkbook, ReplacingAFileLeavesNothingOfItBehind) {
  MAKE_WORKBOOKS_OR_SKIP();
  fs::copy_file(folder / "plain.xlsx", folder / "target.xlsx");
  const std::string before = test_support::read_file(folder / "target.xlsx");
  // A picture whose file is gone by the time of saving cannot be written: the save-as fails.
  fs::copy_file(std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/picture_144x72.png", folder / "gone.png");
  const std::string failed = run("  int b = excel_open(" + literal("xw.xlsx") + ", \"r\");\n"
                                 "  int i = excel_addimage(b, \"" + pathOf("gone.png") + "\");\n"
                                 "  string gone = delete_file(\"" + pathOf("gone.png") + "\");\n"
                                 "  excel_saveasworkbook(b, " + literal("target.xlsx") + ");");
  EXPECT_EQ(failed.rfind("error:", 0), 0u) << failed;
  EXPECT_NE(failed.find("gone.png"), std::string::npos) << failed;
  EXPECT_EQ(test_support::read_file(folder / "target.xlsx"), before);

  ASSERT_EQ(run("  int b = excel_create(" + literal("target.xlsx") + ", \"New\");\n"
                "  excel_setcell(b, 1, 1, \"fresh\");\n"
                "  excel_close(b);"),
            "text:No result");
  const auto [names, status] = shell("unzip -Z1 '" + pathOf("target.xlsx") + "'");
  ASSERT_EQ(status, 0) << names;
  for (const char* old : {"printerSettings", "custom.xml", "unused.png", "sheet2.xml"})
    EXPECT_EQ(names.find(old), std::string::npos) << old << " survived:\n" << names;
  EXPECT_EQ(run(readCells(literal("target.xlsx"), "1,1,1")), "text:1|0|New|fresh");
}

// Damaged and hostile packages fail with "Invalid workbook file: " and what is wrong,
// and leave no workbook slot in use and no descriptor on the file.
TEST_F(OpenWorkbook, DamagedAndHostilePackagesFailCleanly) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string valid = test_support::read_file(folder / "plain.xlsx");
  std::ofstream(folder / "truncated.xlsx", std::ios::binary) << valid.substr(0, valid.size() / 2);

  const std::string hostile = pathOf("hostile.py");
  std::ofstream(hostile) << R"PY(
import sys, os, zipfile, zlib
out = sys.argv[1]
base = zipfile.ZipFile(os.path.join(out, 'plain.xlsx'))
parts = {i.filename: base.read(i.filename) for i in base.infolist()}
def write(name, changes, extra=()):
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for part, data in parts.items():
            z.writestr(part, changes.get(part, data))
        for part, data in extra:
            z.writestr(part, data)
sheet = parts['xl/worksheets/sheet1.xml'].decode()
write('bomb.xlsx', {'xl/worksheets/sheet1.xml': sheet.encode() + b' ' * (300 << 20)})
write('rows.xlsx', {'xl/worksheets/sheet1.xml': sheet.replace('<row r="1"', '<row r="1048577"', 1).encode()})
write('column.xlsx', {'xl/worksheets/sheet1.xml': sheet.replace('r="A1"', 'r="XFE1"', 1).encode()})
write('row_zero.xlsx', {'xl/worksheets/sheet1.xml': sheet.replace('r="A1"', 'r="A0"', 1).encode()})
write('dotdot.xlsx', {}, [('../evil.txt', b'x')])
write('absolute.xlsx', {}, [('/etc/evil.txt', b'x')])
write('spin.xlsx', {'xl/worksheets/sheet1.xml': sheet.replace('<sheetData', '<sheetProtection sheet="1" spinCount="2000000000"/><sheetData', 1).encode()})
rels = parts['xl/_rels/workbook.xml.rels'].decode()
write('escape.xlsx', {'xl/_rels/workbook.xml.rels': rels.replace('worksheets/sheet1.xml', '../../../etc/passwd', 1).encode()})
# Header fields of one entry changed in place: the central directory's (and the local
# header's) "encrypted" flag, or the size the central directory declares.
def patch(name, part, flag=False, local=False, size=None):
    path = os.path.join(out, name)
    data = bytearray(open(path, 'rb').read())
    end = data.rfind(b'PK\x05\x06')
    at = int.from_bytes(data[end + 16:end + 20], 'little')
    for _ in range(int.from_bytes(data[end + 10:end + 12], 'little')):
        lengths = [int.from_bytes(data[at + k:at + k + 2], 'little') for k in (28, 30, 32)]
        if data[at + 46:at + 46 + lengths[0]] == part.encode():
            if flag:
                data[at + 8] |= 1
            if local:
                data[int.from_bytes(data[at + 42:at + 46], 'little') + 6] |= 1
            if size is not None:
                data[at + 24:at + 28] = size.to_bytes(4, 'little')
        at += 46 + sum(lengths)
    open(path, 'wb').write(data)
for name, local in (('locked.xlsx', True), ('locked_directory.xlsx', False)):
    write(name, {})
    patch(name, 'xl/styles.xml', flag=True, local=local)
write('locked_extra.xlsx', {})
patch('locked_extra.xlsx', 'docProps/custom.xml', flag=True, local=True)
# Two parts that each declare 600 MB: together beyond what a package may expand to.
write('declared.xlsx', {})
for part in ('xl/media/unused.png', 'xl/printerSettings/printerSettings1.bin'):
    patch('declared.xlsx', part, size=600 << 20)
)PY";
  const auto [made, status] = shell(python + " '" + hostile + "' '" + folder.string() + "'");
  ASSERT_EQ(status, 0) << made;

  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"truncated.xlsx", "Invalid workbook file: Failed to open zip file: "},
      {"bomb.xlsx", "Invalid workbook file: Entry xl/worksheets/sheet1.xml is larger than 134217728 bytes"},
      {"rows.xlsx", "Invalid workbook file: Invalid row number in worksheet: \"1048577\""},
      {"column.xlsx", "Invalid workbook file: Invalid cell reference in worksheet: \"XFE1\""},
      {"row_zero.xlsx", "Invalid workbook file: Invalid cell reference in worksheet: \"A0\""},
      {"dotdot.xlsx", "Invalid workbook file: Unsafe entry name in package: ../evil.txt"},
      {"absolute.xlsx", "Invalid workbook file: Unsafe entry name in package: /etc/evil.txt"},
      {"spin.xlsx", "Invalid workbook file: Invalid spin count in sheet protection: 2000000000"},
      {"escape.xlsx", "Invalid workbook file: Relationship target leaves the package: ../../../etc/passwd"},
      {"locked.xlsx", "Invalid workbook file: No password provided"},
      {"locked_directory.xlsx", "Invalid workbook file: No password provided"},
      {"declared.xlsx", "Invalid workbook file: Package expands beyond 1073741824 bytes"},
  };
  for (const auto& c : cases) {
    const int slots = liveSlots();
    const std::string result = run("  return excel_open(" + literal(c.file) + ", \"r\");");
    EXPECT_EQ(result.substr(0, 6 + std::string(c.error).size()), std::string("error:") + c.error)
        << c.file << ": " << result;
    EXPECT_EQ(liveSlots(), slots) << c.file;
    EXPECT_EQ(descriptorsOn(folder / c.file), 0) << c.file;
  }

  // A part the reader does not read opens, and save-as refuses to copy it: the file
  // it would have written is not made, and the workbook closes.
  {
    const int slots = liveSlots();
    EXPECT_EQ(run("  int b = excel_open(" + literal("locked_extra.xlsx") + ", \"r\");\n"
                  "  try excel_saveasworkbook(b, " + literal("locked_copy.xlsx") + ");\n"
                  "  catch failure = last_error; endtry\n"
                  "  excel_close(b);",
                  "string failure;\n"),
              "text:No result");
    EXPECT_EQ(error_text(cells.at(0)).value_or(globals.at(0)),
              "Invalid workbook file: No password provided");
    EXPECT_FALSE(fs::exists(folder / "locked_copy.xlsx"));
    EXPECT_EQ(liveSlots(), slots);
  }

  // Bit flips anywhere in a valid package: each copy opens or fails with the prefix.
  std::mt19937 random(20);
  int failed = 0;
  for (int n = 0; n < 60; ++n) {
    std::string damaged = valid;
    for (int flips = 0; flips < 3; ++flips)
      damaged[random() % damaged.size()] ^= static_cast<char>(1u << (random() % 8));
    const std::string name = "flip" + std::to_string(n) + ".xlsx";
    std::ofstream(folder / name, std::ios::binary) << damaged;
    const int slots = liveSlots();
    const std::string result = run("  int b = excel_open(" + literal(name) + ", \"r\");\n"
                                   "  excel_close(b);\n  return b;");
    if (result.rfind("int:", 0) == 0) continue;
    ++failed;
    EXPECT_EQ(result.rfind("error:Invalid workbook file: ", 0), 0u) << name << ": " << result;
    EXPECT_EQ(liveSlots(), slots) << name;
    EXPECT_EQ(descriptorsOn(folder / name), 0) << name;
  }
  EXPECT_GT(failed, 0);
}

// Elements written back as they were read carry the namespace declarations that were in
// scope where they were read: a drawing whose root declares the chart prefix its anchor
// uses, a rule and an extension of a worksheet using prefixes of their parents, a
// content-type entry of a namespace declared on the root. openpyxl opens the copy and
// finds the chart, and every part of it is namespace-well-formed (the chart sheet's
// drawing, copied as it was, holds the other chart).
TEST_F(OpenWorkbook, SaveAsKeepsTheNamespacesOfWhatItKeeps) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string hoist = pathOf("hoist.py");
  std::ofstream(hoist) << R"PY(
import sys, os, zipfile
out = sys.argv[1]
xdr = 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing'
drawing = ('<xdr:wsDr xmlns:xdr="' + xdr + '" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
           ' xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"'
           ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
           '<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>'
           '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="5400000" cy="2700000"/><xdr:graphicFrame macro="">'
           '<xdr:nvGraphicFramePr><xdr:cNvPr id="1" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>'
           '<xdr:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
           '<c:chart r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>'
           '</xdr:oneCellAnchor></xdr:wsDr>')
rule = ('<conditionalFormatting xmlns:q="urn:q" sqref="A2"><cfRule type="expression" priority="1" q:note="n">'
        '<formula>TRUE</formula></cfRule></conditionalFormatting>')
extension = ('<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings>'
             '<x14:conditionalFormatting><x14:cfRule type="dataBar" id="{00000000-0000-0000-0000-000000000001}">'
             '<x14:dataBar minLength="0" maxLength="100"><x14:cfvo type="autoMin"/><x14:cfvo type="autoMax"/>'
             '</x14:dataBar></x14:cfRule><xm:sqref>A2</xm:sqref></x14:conditionalFormatting>'
             '</x14:conditionalFormattings></ext></extLst>')
with zipfile.ZipFile(os.path.join(out, 'chartsheet.xlsx')) as zin, \
        zipfile.ZipFile(os.path.join(out, 'hoisted.xlsx'), 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename).decode()
        if item.filename == 'xl/drawings/drawing1.xml':
            data = drawing
        elif item.filename == 'xl/worksheets/sheet2.xml':
            data = data.replace('<worksheet ', '<worksheet xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"'
                                ' xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main" ', 1)
            data = data.replace('<pageMargins', rule + '<pageMargins', 1).replace('</worksheet>', extension + '</worksheet>')
        elif item.filename == '[Content_Types].xml':
            data = data.replace('<Types ', '<Types xmlns:q="urn:q" ', 1).replace('</Types>', '<q:Extra q:a="1"/></Types>')
        zout.writestr(item, data)
)PY";
  const auto [made, status] = shell(python + " '" + hoist + "' '" + folder.string() + "'");
  ASSERT_EQ(status, 0) << made;
  ASSERT_EQ(saveAs("hoisted.xlsx", "hoisted_copy.xlsx"), "text:No result");
  const std::string script = pathOf("namespaces.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, warnings, zipfile, openpyxl
import xml.etree.ElementTree as ET
warnings.simplefilter("ignore")  # openpyxl drops the extension with a warning
book = openpyxl.load_workbook(sys.argv[1])
out = {"charts": len(book["Notes"]._charts), "unbound": [], "found": []}
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                ET.fromstring(z.read(name))
            except ET.ParseError as error:
                out["unbound"].append(name + ": " + str(error))
    # Parts are found by folder: save-as numbers drawings anew.
    for folder, path in (("xl/drawings/", ".//{http://schemas.openxmlformats.org/drawingml/2006/chart}chart"),
                         ("xl/worksheets/", ".//*[@{urn:q}note]"),
                         ("xl/worksheets/", ".//{http://schemas.microsoft.com/office/excel/2006/main}sqref"),
                         ("[Content_Types]", "{urn:q}Extra")):
        out["found"].append(sum(len(ET.fromstring(z.read(name)).findall(path)) for name in z.namelist()
                                if name.startswith(folder) and name.endswith(".xml")))
print(json.dumps(out))
)PY";
  const auto [output, read] = shell(python + " '" + script + "' '" + pathOf("hoisted_copy.xlsx") + "'");
  ASSERT_EQ(read, 0) << output;
  EXPECT_EQ(nlohmann::json::parse(output, nullptr, false),
            nlohmann::json::parse(R"({"charts": 1, "unbound": [], "found": [2, 1, 1, 1]})"))
      << output;
}

// Objects in alternate content (mc:AlternateContent), as spreadsheet programs write
// what older readers cannot draw: a chart's whole anchor wrapped, and a chart's frame
// wrapped inside its anchor (make_workbooks.py). Save-as writes both back as read, each
// branch with the namespaces it names, and every relationship any branch names resolves
// to a part of the copy (or, for a shape's link, stays external); openpyxl (which
// reads the plain chart only) opens the copy, and LibreOffice draws all three charts
// from it, as from the file read.
TEST_F(OpenWorkbook, SaveAsKeepsAlternateContent) {
  MAKE_WORKBOOKS_OR_SKIP();
  ASSERT_EQ(saveAs("wrapped.xlsx", "wrapped_copy.xlsx"), "text:No result");
  const std::string script = pathOf("wrapped.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, posixpath, re, sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
out = {"charts": len(openpyxl.load_workbook(sys.argv[1])["Data"]._charts), "alternates": [],
       "unresolved": [], "links": []}
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    for name in (n for n in names if re.fullmatch(r"xl/drawings/[^/]+\.xml", n)):
        text = z.read(name).decode()
        folder, base = posixpath.split(name)
        rels = ET.fromstring(z.read(folder + "/_rels/" + base + ".rels"))
        targets = {r.get("Id"): posixpath.normpath(posixpath.join(folder, r.get("Target"))).lstrip("/")
                   for r in rels if r.get("TargetMode") != "External"}
        out["external"] = [[r.get("Id"), r.get("Target")] for r in rels if r.get("TargetMode") == "External"]
        root = ET.fromstring(text)
        for alternate in root.iter(MC + "AlternateContent"):
            out["alternates"].append([[child.tag[len(MC):], child.get("Requires")] for child in alternate])
        for element in root.iter():
            for key, value in element.attrib.items():
                if key == R + "id" and element.tag.endswith("}hlinkClick"):
                    out["links"].append(value)
                elif key.startswith(R) and targets.get(value) not in names:
                    out["unresolved"].append(name + ": " + value)
        out["chartex_declared"] = text.count('xmlns:cx1="http://schemas.microsoft.com/office/drawing/2015/9/8/chartex"')
print(json.dumps(out))
)PY";
  const auto [output, status] = shell(python + " '" + script + "' '" + pathOf("wrapped_copy.xlsx") + "'");
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(nlohmann::json::parse(output, nullptr, false), nlohmann::json::parse(R"({"charts": 1,
      "alternates": [[["Choice", "cx1"], ["Fallback", null]], [["Choice", "cx1"], ["Fallback", null]]],
      "unresolved": [], "chartex_declared": 2, "links": ["rId9"],
      "external": [["rId9", "https://example.com/box"]]})"))
      << output;

  if (!have("command -v soffice")) {
    if (underMakeTest()) FAIL() << "soffice is missing";
    return;
  }
  const std::string count = pathOf("count.py");
  std::ofstream(count) << test_support::kOpenpyxlChecks << R"PY(
import sys, openpyxl
print(len(openpyxl.load_workbook(sys.argv[1])["Data"]._charts))
)PY";
  const std::string profile = "file://" + (folder / "profile").string();
  for (const std::string file : {"wrapped", "wrapped_copy"}) {
    const fs::path converted = folder / ("lo_" + file);
    const auto [converting, converted_status] =
        shell("timeout 180 soffice -env:UserInstallation=" + profile + " --headless --convert-to xlsx " +
              "--outdir '" + converted.string() + "' '" + pathOf(file + ".xlsx") + "'");
    ASSERT_EQ(converted_status, 0) << converting;
    const auto [charts, counted] =
        shell(python + " '" + count + "' '" + (converted / (file + ".xlsx")).string() + "'");
    EXPECT_EQ(counted, 0) << charts;
    EXPECT_EQ(charts, "3\n") << file;
  }
}

// The book views of a file read come back on save-as: its active tab is the sheet a
// program opening the copy shows.
TEST_F(OpenWorkbook, SaveAsKeepsTheBookViews) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string script = pathOf("views.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, re, sys, zipfile, openpyxl
if sys.argv[1] == "make":
    with zipfile.ZipFile(sys.argv[2]) as zin, zipfile.ZipFile(sys.argv[3], "w") as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = data.replace(b'windowHeight="9660"', b'windowHeight="9660" tabRatio="720" activeTab="1"')
            zout.writestr(item, data)
    sys.exit(0)
with zipfile.ZipFile(sys.argv[2]) as z:
    views = re.findall(r"<workbookView[^>]*>", z.read("xl/workbook.xml").decode())
print(json.dumps([openpyxl.load_workbook(sys.argv[2]).active.title] + views))
)PY";
  const auto [made, status] = shell(python + " '" + script + "' make '" + pathOf("plain.xlsx") + "' '" +
                                    pathOf("views.xlsx") + "'");
  ASSERT_EQ(status, 0) << made;
  ASSERT_EQ(saveAs("views.xlsx", "views_copy.xlsx"), "text:No result");
  for (const char* file : {"views.xlsx", "views_copy.xlsx"}) {
    const auto [output, read] = shell(python + " '" + script + "' read '" + pathOf(file) + "'");
    ASSERT_EQ(read, 0) << output;
    EXPECT_EQ(nlohmann::json::parse(output, nullptr, false),
              nlohmann::json::parse(R"(["Second sheet", "<workbookView xWindow=\"240\" yWindow=\"15\" )"
                                    R"(windowWidth=\"16095\" windowHeight=\"9660\" tabRatio=\"720\" activeTab=\"1\"/>"])"))
        << file << ": " << output;
  }
}

// An element with thousands of attributes in any part the reader parses (the streamed
// worksheet and its cells, the shared strings, the workbook, relationships, styles,
// content types, a drawing) fails the open before the XML parser, whose cost grows with
// the square of their count, reads it; elements at the limit of 1,000 open.
TEST_F(OpenWorkbook, ElementsWithThousandsOfAttributesAreRefused) {
  MAKE_WORKBOOKS_OR_SKIP();
  const std::string crowd = pathOf("crowd.py");
  std::ofstream(crowd) << R"PY(
import sys, os, re, zipfile
out = sys.argv[1]
def parts(name):
    with zipfile.ZipFile(os.path.join(out, name)) as z:
        return {i.filename: z.read(i.filename) for i in z.infolist()}
def crowd(data, tag, total):
    # The first tag starting with `tag` gets attributes x0, x1, ... until it holds `total`.
    text = data.decode()
    start = text.index(tag)
    end = text.index('>', start)
    if text[end - 1] == '/':
        end -= 1
    held = len(re.findall(r'\s[\w:]+="', text[start:end]))
    return (text[:end] + ''.join(' x%d="%d"' % (i, i) for i in range(total - held)) + text[end:]).encode()
def write(name, source, changes):
    files = parts(source)
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for part, data in files.items():
            for changed, tag, total in changes:
                if part == changed:
                    data = crowd(data, tag, total)
            z.writestr(part, data)
for name, source, part, tag in (
        ('root', 'plain.xlsx', 'xl/worksheets/sheet1.xml', '<worksheet'),
        ('cell', 'plain.xlsx', 'xl/worksheets/sheet1.xml', '<c '),
        ('strings', 'plain.xlsx', 'xl/sharedStrings.xml', '<si'),
        ('workbook', 'plain.xlsx', 'xl/workbook.xml', '<workbook'),
        ('rels', 'plain.xlsx', 'xl/_rels/workbook.xml.rels', '<Relationships'),
        ('styles', 'plain.xlsx', 'xl/styles.xml', '<styleSheet'),
        ('types', 'plain.xlsx', '[Content_Types].xml', '<Types'),
        ('drawing', 'chartsheet.xlsx', 'xl/drawings/drawing1.xml', '<oneCellAnchor')):
    write('crowded_' + name + '.xlsx', source, [(part, tag, 20000)])
write('at_limit.xlsx', 'plain.xlsx', [('xl/worksheets/sheet1.xml', '<worksheet', 1000),
                                      ('xl/worksheets/sheet1.xml', '<c ', 1000),
                                      ('xl/workbook.xml', '<workbook', 1000)])
)PY";
  const auto [made, status] = shell(python + " '" + crowd + "' '" + folder.string() + "'");
  ASSERT_EQ(status, 0) << made;
  for (const char* part : {"root", "cell", "strings", "workbook", "rels", "styles", "types", "drawing"}) {
    const std::string file = std::string("crowded_") + part + ".xlsx";
    const int slots = liveSlots();
    EXPECT_EQ(run("  return excel_open(" + literal(file) + ", \"r\");"),
              "error:Invalid workbook file: Failed to parse XML content: XML element with more than 1000 attributes")
        << file;
    EXPECT_EQ(liveSlots(), slots) << file;
  }
  EXPECT_EQ(run(readCells(literal("at_limit.xlsx"), "1,1,1;1,1,2")), "text:2|0|First|Second sheet|one|1.250000");
}

TEST_F(WorkbookDispatch, OpenChecksModeAndFileFirst) {
  EXPECT_EQ(run("  return excel_open(" + literal("none.xlsx") + ", \"R\");"),
            "error:This version of the ZYL-plugin allows import only, access mode must be 'r'");
  EXPECT_EQ(run("  return excel_open(" + literal("none.xlsx") + ", \"\");"),
            "error:This version of the ZYL-plugin allows import only, access mode must be 'r'");
  EXPECT_EQ(run("  return excel_open(" + literal("none.xlsx") + ", \"r\");"),
            "error:No such file: " + pathOf("none.xlsx"));
}

}  // namespace
