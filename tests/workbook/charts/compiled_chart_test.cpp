// Charts placed from compiled ZYL scripts: the chart and its placement stored on the
// sheet, the checks of the handle and the sheet, options that fail leaving the workbook
// as it was; then workbooks saved with one chart of each kind, read by tools that share
// no code with the writer: xmllint checks each chart part against the project's schema
// subset, openpyxl reports the chart groups, series references, titles and anchors it
// loads, and LibreOffice converts each workbook to ODS with an embedded chart of the
// expected class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/workbook/dispatch/dispatch_support.h"

namespace {

using json = nlohmann::json;

// Decides whether a missing tool fails a test or lets it skip. Any value counts, even an empty
// one, because the variable is tested for presence alone.
bool underMakeTest() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Tries the python3 on the PATH first and then the system one, since openpyxl may be installed for
// one and not the other. The first that can import it wins; an empty string means neither can, and
// callers must test for that before building a command.
std::string pythonWithOpenpyxl() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (have(std::string(python) + " -c 'import openpyxl'")) return python;
  return {};
}

TEST_F(WorkbookDispatch, PlaceChartStoresTheChartAndItsPlacement) {
  const std::string options = zylText(
      R"({"type": "pie", "name": "Share", "anchor": {"row": 3, "col": 2, "width": 90},
          "series": [{"categories": "Data!$A$2:$A$4", "values": "Data!$B$2:$B$4"}]})");
  // The second call passes an empty object, so this also shows that a chart needs no options at
  // all. Both calls use s, the added sheet, and not b, the handle of the workbook's first sheet.
  ASSERT_EQ(run("  b = excel_create(" + literal("c.xlsx") + ");\n"
                "  s = excel_add_worksheet(b, \"Data\");\n"
                "  json o = json(" + options + ");\n"
                "  excel_placechart(s, o);\n"
                "  excel_placechart(s, json(\"{}\"));",
                "int b;\nint s;\n"),
            "text:No result");
  // The cells follow the order of the declarations passed to run: cells[0] is b and cells[1] is s.
  // Swapping the declarations would swap the handles read here.
  const zyl::ExcelWorkbook& workbook = workbookOf(cells[0].ival);
  ASSERT_EQ(workbook.charts.size(), 2u);
  EXPECT_EQ(workbook.charts[0].type, zyl::kChartPie);
  EXPECT_EQ(workbook.charts[0].name, "Share");
  EXPECT_EQ(workbook.charts[0].series.at(0).values, "Data!$B$2:$B$4");
  const zyl::ExcelSheet& sheet = sheetOf(cells[1].ival);
  // The charts live in one list on the workbook, and a sheet's drawing points into it by
  // objectIndex. The two calls therefore give indexes 0 and 1 in the order they were made.
  ASSERT_EQ(sheet.drawings.size(), 2u);
  EXPECT_EQ(sheet.drawings[0].type, zyl::DrawingObjectPlacement::Chart);
  EXPECT_EQ(sheet.drawings[0].objectIndex, 0);
  EXPECT_EQ(sheet.drawings[0].row, 3);
  EXPECT_EQ(sheet.drawings[0].column, 2);
  EXPECT_DOUBLE_EQ(sheet.drawings[0].width, 90.0);
  EXPECT_DOUBLE_EQ(sheet.drawings[0].height, 0.0);  // none given: drawn 288 pixels high
  EXPECT_EQ(sheet.drawings[1].objectIndex, 1);
  // The first sheet must stay empty, which proves the placement went by the sheet in the handle
  // and not merely by its workbook.
  EXPECT_TRUE(workbook.sheets[0].drawings.empty());
}

TEST_F(WorkbookDispatch, PlaceChartErrors) {
  // Each case starts with this line, so a case never sees the protection or charts of the one
  // before it.
  const std::string create = "  b = excel_create(" + literal("e.xlsx") + ");\n";
  struct Case {
    std::string body;
    std::string result;
  };
  // The two handle messages come from different checks. b + 65536 * 300 and -1 fail to reach an
  // active workbook, while b + 1 reaches the workbook just created and fails on the sheet, with
  // the shorter text. The last case has a valid handle and valid options, so the protection alone
  // makes it fail.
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
  // The whole message is compared, so its spacing matters: one text has a space after
  // "PlaceChart:" and the other has none. The script is printed on a mismatch to tell which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.body, "int b;\n"), c.result) << c.body;

  // A wrongly typed key fails with the JSON library's text; nothing is kept.
  const std::string result =
      run(create + "  excel_placechart(b, json(" + zylText(R"({"series": [{"name": 7}]})") + "));",
          "int b;\n");
  // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of the
  // message is searched for a fragment, so the text the library puts around it may change without
  // breaking the test.
  EXPECT_EQ(result.rfind("error:", 0), 0u) << result;
  EXPECT_NE(result.find("type must be string, but is number"), std::string::npos) << result;
  // Both lists are checked because a chart is recorded in two places. A chart kept without its
  // drawing, or a drawing whose index has no chart, would mean the failed call had stopped
  // halfway.
  EXPECT_TRUE(workbookOf(cells[0].ival).charts.empty());
  EXPECT_TRUE(sheetOf(cells[0].ival).drawings.empty());
}

// One row of the table below. The name also becomes the file name of the saved workbook and the
// key under which the openpyxl results are looked up, so it must be unique and fit for use in a
// path.
struct Kind {
  std::string name;
  std::string options;   // chart options; the data is Sheet1!A1:D5
  std::string groups;    // openpyxl classes of the chart groups, joined by "+"
  std::string odsClass;  // chart:class of the embedded chart in the ODS file
};

// A bare key and value without braces, to be spliced into the raw strings below. It has to stay
// above kKinds, since globals in one file are initialised from top to bottom and the table copies
// its text.
const std::string kCats = R"("categories": "Sheet1!$A$2:$A$5")";
// Some rows pin down less obvious results: a chart without a type comes out as columns, "area" is
// also written as a bar chart, and a series on the secondary axis splits the chart into two
// groups. In "stacked" and "percent" the first series alone carries the stack option, yet it sets
// the grouping of the chart.
const std::vector<Kind> kKinds = {
    {"column", R"({"type": "column", "series": [{"name": "North", )" + kCats +
                   R"(, "values": "Sheet1!$B$2:$B$5"}, {"name": "South", "values": "Sheet1!$C$2:$C$5"}]})",
     "BarChart", "chart:bar"},
    {"bar", R"({"type": "bar", "series": [{"values": "Sheet1!$B$2:$B$5"}]})", "BarChart", "chart:bar"},
    {"stacked", R"({"series": [{"values": "Sheet1!$B$2:$B$5", "stack": "stacked"},
                               {"values": "Sheet1!$C$2:$C$5"}]})",
     "BarChart", "chart:bar"},
    {"percent", R"({"series": [{"values": "Sheet1!$B$2:$B$5", "stack": "percent-stacked"},
                               {"values": "Sheet1!$C$2:$C$5"}]})",
     "BarChart", "chart:bar"},
    {"line", R"({"type": "line", "series": [{)" + kCats + R"(, "values": "Sheet1!$B$2:$B$5"}]})",
     "LineChart", "chart:line"},
    {"pie", R"({"type": "pie", "series": [{)" + kCats + R"(, "values": "Sheet1!$B$2:$B$5"}]})",
     "PieChart", "chart:circle"},
    {"doughnut", R"({"type": "donut", "series": [{"values": "Sheet1!$B$2:$B$5"}]})",
     "DoughnutChart", "chart:ring"},
    {"scatter", R"({"type": "scatter", "series": [{"xValues": "Sheet1!$B$2:$B$5",
                                                    "yValues": "Sheet1!$C$2:$C$5"}]})",
     "ScatterChart", "chart:scatter"},
    {"area", R"({"type": "area", "series": [{"values": "Sheet1!$B$2:$B$5"}]})", "BarChart",
     "chart:bar"},
    {"secondary", R"({"series": [{"values": "Sheet1!$B$2:$B$5"},
                                 {"values": "Sheet1!$D$2:$D$5", "axis": "secondary"}],
                      "axes": {"secondaryValue": {"title": "Share"}}})",
     "BarChart+BarChart", "chart:bar"},
    {"labels", R"({"series": [{"values": "Sheet1!$B$2:$B$5",
                               "dataLabels": {"show": true, "showValue": true}}]})",
     "BarChart", "chart:bar"},
    {"colours", R"({"series": [{"values": "Sheet1!$B$2:$B$5", "colors": ["red", "lime", "blue"]}]})",
     "BarChart", "chart:bar"},
    {"titles", R"({"name": "Sales", "series": [{"values": "Sheet1!$B$2:$B$5"}],
                   "axes": {"category": {"title": "Quarter"}, "value": {"title": "Units"}}})",
     "BarChart", "chart:bar"},
    {"dates", R"({"type": "line", "series": [{)" + kCats + R"(, "values": "Sheet1!$B$2:$B$5"}],
                  "axes": {"category": {"type": "date", "majorUnit": 1}}})",
     "LineChart", "chart:line"},
};

// The options with the anchor every chart of these workbooks gets: F3.
std::string withAnchor(const std::string& options) {
  // Parsing and setting a key avoids splicing text into options of differing shapes. The nested
  // braces become a JSON object because each inner pair starts with a string.
  json parsed = json::parse(options);
  parsed["anchor"] = {{"row", 3}, {"col", 6}};
  return parsed.dump();
}

class SavedCharts : public WorkbookDispatch {
 protected:
  // Saves one workbook per kind, the chart anchored at F3 (row 3, column 6).
  void saveAll() {
    for (const Kind& kind : kKinds) {
      // Row 1 holds the headings and the loop fills the rows the chart references name: r = 2
      // writes Q1, 20, 14 and 0.2, and r = 5 writes Q4, 50, 35 and 0.5. Dividing by 10.0 keeps the
      // fraction. The script has no separate save call, so the file must be complete once
      // excel_close returns.
      const std::string body =
          "  b = excel_create(" + literal(kind.name + ".xlsx") + ");\n"
          "  excel_setcell(b, 1, 1, \"Quarter\");\n  excel_setcell(b, 1, 2, \"North\");\n"
          "  excel_setcell(b, 1, 3, \"South\");\n  excel_setcell(b, 1, 4, \"Share\");\n"
          "  int r;\n"
          "  for (r = 2, 5)\n"
          "    excel_setcell(b, r, 1, \"Q\" + (r - 1));\n"
          "    excel_setcell(b, r, 2, r * 10);\n    excel_setcell(b, r, 3, r * 7);\n"
          "    excel_setcell(b, r, 4, r / 10.0);\n"
          "  endfor\n"
          "  excel_placechart(b, json(" + zylText(withAnchor(kind.options)) + "));\n"
          "  excel_close(b);";
      ASSERT_EQ(run(body, "int b;\n"), "text:No result") << kind.name;
    }
  }
};

TEST_F(SavedCharts, EveryKindPassesTheSchemaSubsetAndLoadsInOtherPrograms) {
  saveAll();
  // A failed ASSERT inside saveAll returns from saveAll alone, not from the test. Without this
  // check the tools below would run on workbooks that were never written.
  if (HasFatalFailure()) return;

  // The chart parts against the schema subset.
  const bool xmllint = have("command -v xmllint") && have("command -v unzip");
  // Outside make test, a missing tool skips just this block, and the openpyxl and LibreOffice
  // checks still run.
  if (!xmllint && underMakeTest()) FAIL() << "xmllint or unzip is missing";
  if (xmllint) {
    for (const Kind& kind : kKinds) {
      // The part is unpacked to a file of its own for xmllint to read. Its name inside the
      // workbook is chart1.xml for each kind, because each workbook holds a single chart.
      const std::string part = pathOf(kind.name + "-chart1.xml");
      ASSERT_EQ(shell("unzip -p '" + pathOf(kind.name + ".xlsx") + "' xl/charts/chart1.xml > '" +
                      part + "'").second, 0);
      const auto [output, status] = shell(
          "xmllint --noout --schema '" ZYL_SOURCE_DIR "/tests/workbook/charts/chart_subset.xsd' '" +
          part + "'");
      EXPECT_EQ(status, 0) << kind.name << ": " << output;
    }
  }

  // openpyxl: the chart groups, series references, titles and anchor.
  const std::string python = pythonWithOpenpyxl();
  if (python.empty()) {
    if (underMakeTest()) FAIL() << "python3 with openpyxl is missing";
  } else {
    const std::string script = pathOf("charts.py");
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it. In the script, a combined chart lists its groups in _charts and a
    // plain one stands for itself, which lets both pass through the same loop. Series are listed
    // group by group, and missing references are reported as null.
    std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, openpyxl
def text(title):
    if title is None or title.tx is None or title.tx.rich is None: return None
    return "".join(r.t for p in title.tx.rich.p for r in (p.r or []))
out = {}
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path).worksheets[0]
    charts = []
    for c in ws._charts:
        groups = c._charts if getattr(c, "_charts", None) else [c]
        series = []
        for g in groups:
            for s in g.series:
                series.append({"val": s.val.numRef.f if s.val else None,
                               "cat": s.cat.strRef.f if s.cat and s.cat.strRef else None,
                               "x": s.xVal.numRef.f if getattr(s, "xVal", None) else None,
                               "y": s.yVal.numRef.f if getattr(s, "yVal", None) else None,
                               "labels": bool(s.dLbls and s.dLbls.showVal),
                               "points": len(s.dPt)})
        entry = {"groups": "+".join(type(g).__name__ for g in groups), "series": series,
                 "title": text(c.title), "from": [c.anchor._from.col, c.anchor._from.row]}
        if hasattr(c, "grouping"): entry["grouping"] = c.grouping
        if hasattr(c, "x_axis"):
            entry["xAxis"] = type(c.x_axis).__name__
            entry["xTitle"] = text(c.x_axis.title)
            entry["yTitle"] = text(c.y_axis.title)
        charts.append(entry)
    out[path.rsplit("/", 1)[-1]] = charts
print(json.dumps(out))
)PY";
    std::string command = python + " '" + script + "'";
    // All workbooks go to one Python process, which prints a single JSON object keyed by file name
    // without its directory.
    for (const Kind& kind : kKinds) command += " '" + pathOf(kind.name + ".xlsx") + "'";
    const auto [output, status] = shell(command);
    ASSERT_EQ(status, 0) << output;
    // The last argument turns exceptions off: output that is not JSON gives a discarded value, so
    // the next line can fail with the output shown.
    const json read = json::parse(output, nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << output;
    for (const Kind& kind : kKinds) {
      const json& charts = read[kind.name + ".xlsx"];
      ASSERT_EQ(charts.size(), 1u) << kind.name;
      EXPECT_EQ(charts[0]["groups"], kind.groups) << kind.name;
      // openpyxl counts from zero and the script puts the column first, so row 3, column 6 reads
      // back as 5, 2. These braces make a JSON array, as the elements are plain numbers.
      EXPECT_EQ(charts[0]["from"], json({5, 2})) << kind.name;
      EXPECT_FALSE(charts[0]["series"].empty()) << kind.name;
    }
    const auto chart = [&](const std::string& name) { return read[name + ".xlsx"][0]; };
    EXPECT_EQ(chart("column")["series"][0]["val"], "Sheet1!$B$2:$B$5");
    EXPECT_EQ(chart("column")["series"][0]["cat"], "Sheet1!$A$2:$A$5");
    EXPECT_EQ(chart("column")["series"][1]["val"], "Sheet1!$C$2:$C$5");
    EXPECT_EQ(chart("stacked")["grouping"], "stacked");
    EXPECT_EQ(chart("percent")["grouping"], "percentStacked");
    EXPECT_EQ(chart("scatter")["series"][0]["x"], "Sheet1!$B$2:$B$5");
    EXPECT_EQ(chart("scatter")["series"][0]["y"], "Sheet1!$C$2:$C$5");
    // Index 1 is the series of the second group, since the script appends the groups one after
    // another into a single list.
    EXPECT_EQ(chart("secondary")["series"][1]["val"], "Sheet1!$D$2:$D$5");
    EXPECT_EQ(chart("labels")["series"][0]["labels"], true);
    // Three colours are given for the four cells B2 to B5, so three points carry formatting of
    // their own.
    EXPECT_EQ(chart("colours")["series"][0]["points"], 3);
    EXPECT_EQ(chart("titles")["title"], "Sales");
    EXPECT_EQ(chart("titles")["xTitle"], "Quarter");
    EXPECT_EQ(chart("titles")["yTitle"], "Units");
    EXPECT_EQ(chart("dates")["xAxis"], "DateAxis");
  }

  // LibreOffice: each workbook converted to ODS holds an embedded chart of its class.
  if (!have("command -v soffice") || !have("command -v unzip")) {
    if (underMakeTest()) FAIL() << "LibreOffice (soffice) or unzip is missing";
    GTEST_SKIP() << "soffice is missing; install libreoffice-calc-nogui";
  }
  // A profile inside the test's own directory keeps the conversion apart from the user's settings
  // and from a LibreOffice that is already running. The timeout ends a hung conversion after 240
  // seconds with a non-zero status, which the assertion below reports.
  std::string convert = "timeout 240 soffice -env:UserInstallation=file://" + pathOf("lo-profile") +
                        " --headless --convert-to ods --outdir '" + pathOf("ods") + "'";
  for (const Kind& kind : kKinds) convert += " '" + pathOf(kind.name + ".xlsx") + "'";
  const auto [converted, status] = shell(convert);
  ASSERT_EQ(status, 0) << converted;
  for (const Kind& kind : kKinds) {
    const std::string ods = pathOf("ods/" + kind.name + ".ods");
    // An ODS file stores an embedded chart as a document of its own under "Object 1", apart from
    // the sheet's content.xml. The exit status is not used: if the entry is absent the text is
    // empty and the search below fails.
    const std::string content = shell("unzip -p '" + ods + "' 'Object 1/content.xml'").first;
    EXPECT_NE(content.find("chart:class=\"" + kind.odsClass + "\""), std::string::npos)
        << kind.name << ": " << content.substr(0, 300);
    // The class alone cannot tell one axis from two, so this kind is also checked for a series
    // attached to the second one.
    if (kind.name == "secondary") {
      EXPECT_NE(content.find("chart:attached-axis=\"secondary-y\""), std::string::npos);
    }
  }
}

// A workbook read from a file keeps its own chart; a chart placed on it is saved beside
// it under a part name and relationship id the source does not use.
TEST_F(SavedCharts, SaveAsOfALoadedWorkbookKeepsItsChartsAndAddsTheNewOne) {
  const std::string python = pythonWithOpenpyxl();
  if (python.empty()) {
    if (underMakeTest()) FAIL() << "python3 with openpyxl is missing";
    GTEST_SKIP() << "python3 cannot import openpyxl";
  }
  const std::string make = pathOf("make.py");
  // With titles_from_data the first cell of the reference, B1, becomes the series title, so the
  // values start one row lower. That is why B2 to B5 is expected below although the reference
  // starts at row 1.
  std::ofstream(make) << R"PY(
import sys, openpyxl
from openpyxl.chart import LineChart, Reference
book = openpyxl.Workbook()
ws = book.active
ws.title = "Data"
for r in range(1, 6): ws.append(["Q%d" % r, r * 10, r * 7])
chart = LineChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
ws.add_chart(chart, "E2")
book.save(sys.argv[1])
)PY";
  const auto [made, madeStatus] = shell(python + " '" + make + "' '" + pathOf("source.xlsx") + "'");
  ASSERT_EQ(madeStatus, 0) << made;

  const std::string options =
      R"({"type": "pie", "anchor": {"row": 10, "col": 2}, "series": [{"values": "Data!$C$2:$C$5"}]})";
  // The copy gets a name of its own so that the source stays available for the comparison of chart
  // parts.
  ASSERT_EQ(run("  b = excel_open(" + literal("source.xlsx") + ", \"r\");\n"
                "  excel_placechart(b, json(" + zylText(options) + "));\n"
                "  excel_saveasworkbook(b, " + literal("copy.xlsx") + ");\n"
                "  excel_close(b);",
                "int b;\n"),
            "text:No result");

  if (!have("command -v unzip")) {
    if (underMakeTest()) FAIL() << "unzip is missing";
    GTEST_SKIP() << "unzip is missing";
  }
  // unzip reads "[" and "]" in entry names as wildcards.
  const auto entry = [&](const std::string& file, const std::string& name) {
    // "[Content_Types].xml" becomes "\[Content_Types\].xml". The single quotes around the pattern
    // stop the shell from removing the backslashes before unzip sees them.
    std::string pattern;
    for (char c : name) {
      if (c == '[' || c == ']') pattern += '\\';
      pattern += c;
    }
    return shell("unzip -p '" + pathOf(file) + "' '" + pattern + "'").first;
  };
  // The source's chart must come through unchanged to the byte, under its old name. The new chart
  // therefore takes the next number, and it must also be listed in the content types for readers
  // to recognise the part.
  EXPECT_EQ(entry("copy.xlsx", "xl/charts/chart1.xml"), entry("source.xlsx", "xl/charts/chart1.xml"));
  EXPECT_NE(entry("copy.xlsx", "xl/charts/chart2.xml").find("<c:pieChart>"), std::string::npos);
  EXPECT_NE(entry("copy.xlsx", "[Content_Types].xml").find("/xl/charts/chart2.xml"), std::string::npos);

  const std::string script = pathOf("read.py");
  std::ofstream(script) << test_support::kOpenpyxlChecks << R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Data"]
print(json.dumps(sorted([type(c).__name__, c.anchor._from.col, c.anchor._from.row,
                         c.series[0].val.numRef.f] for c in ws._charts)))
)PY";
  const auto [output, status] = shell(python + " '" + script + "' '" + pathOf("copy.xlsx") + "'");
  ASSERT_EQ(status, 0) << output;
  // The script sorts its list, so the order of the charts in the drawing does not matter. Anchors
  // count from zero: E2 reads as column 4, row 1, and row 10, column 2 as 1, 9. The quotes around
  // Data are in the reference openpyxl wrote; the new chart keeps the text from its options.
  EXPECT_EQ(json::parse(output, nullptr, false),
            json::parse(R"([["LineChart", 4, 1, "'Data'!$B$2:$B$5"], ["PieChart", 1, 9, "Data!$C$2:$C$5"]])"))
      << output;
}

// A picture and a chart on one sheet share its drawing part with relationships of
// their own.
TEST_F(SavedCharts, PictureAndChartShareTheSheetsDrawing) {
  const std::string picture = ZYL_SOURCE_DIR "/tests/fixtures/picture_144x72.png";
  const std::string options = R"({"type": "line", "anchor": {"row": 8, "col": 1},
                                  "series": [{"values": "Sheet1!$B$2:$B$5"}]})";
  // The order of the calls matters to the checks below: the picture is placed first and takes
  // rId1, and the chart takes rId2.
  ASSERT_EQ(run("  b = excel_create(" + literal("both.xlsx") + ");\n"
                "  int i = excel_addimage(b, \"" + picture + "\");\n"
                "  excel_placeimage(b, i, 1, 1, 0, 0);\n"
                "  excel_placechart(b, json(" + zylText(options) + "));\n"
                "  excel_close(b);",
                "int b;\n"),
            "text:No result");
  if (!have("command -v unzip")) {
    if (underMakeTest()) FAIL() << "unzip is missing";
    GTEST_SKIP() << "unzip is missing";
  }
  const std::string rels =
      shell("unzip -p '" + pathOf("both.xlsx") + "' xl/drawings/_rels/drawing1.xml.rels").first;
  EXPECT_NE(rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/image\" Target=\"../media/image1.png\""),
            std::string::npos)
      << rels;
  EXPECT_NE(rels.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/chart\" Target=\"../charts/chart1.xml\""),
            std::string::npos)
      << rels;
  const std::string drawing =
      shell("unzip -p '" + pathOf("both.xlsx") + "' xl/drawings/drawing1.xml").first;
  // The number counts the objects of the drawing, pictures included, so the chart is number 2 here
  // although its part is chart1.xml. The r:id checked next must match the chart's relationship
  // above, or the frame would point at the picture.
  EXPECT_NE(drawing.find("<xdr:cNvPr id=\"2\" name=\"Chart 2\"/>"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("r:id=\"rId2\""), std::string::npos) << drawing;

  const std::string python = pythonWithOpenpyxl();
  if (python.empty()) {
    if (underMakeTest()) FAIL() << "python3 with openpyxl is missing";
    GTEST_SKIP() << "python3 cannot import openpyxl";
  }
  // The script is passed on the command line inside single quotes, so its Python text must use
  // double quotes throughout.
  const auto [output, status] =
      shell(python + " -c '" + test_support::kOpenpyxlChecks +
            "import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
            "print(len(ws._charts), ws._charts[0].anchor._from.row)' '" +
            pathOf("both.xlsx") + "'");
  // One chart, anchored at row 8, which openpyxl reports as 7.
  EXPECT_EQ(output, "1 7\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
