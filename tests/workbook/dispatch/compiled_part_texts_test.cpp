// Texts through a save and excel_open, written in ZYL source: a cell text comes back as
// it was set (line breaks, controls, a typed "_x0041_", U+FFFE and U+FFFF), a file
// another program wrote with such escapes reads as that program meant, and a text no
// workbook file can hold is refused when it is set, wherever the writer would put it.
// Every part of each saved file is parsed by Python's XML parser.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/workbook/dispatch/dispatch_support.h"

namespace {

// Parses every XML part of the workbook argv[1] (exit status 1 and the part's name when
// one is not XML) and prints the names of the parts holding the text argv[2] (JSON) in
// an element's text or an attribute's value, joined by ",". openpyxl loads the whole
// workbook when it is there.
constexpr const char kCheckParts[] = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
path, wanted = sys.argv[1], json.loads(sys.argv[2])
found = []
with zipfile.ZipFile(path) as z:
    for name in sorted(z.namelist()):
        if not (name.endswith(".xml") or name.endswith(".rels")):
            continue
        try:
            root = ET.fromstring(z.read(name))
        except ET.ParseError as error:
            sys.exit("not XML: %s: %s" % (name, error))
        if wanted and any(wanted in (e.text or "") or any(wanted in v for v in e.attrib.values())
                          for e in root.iter()):
            found.append(name)
try:
    import openpyxl
except ImportError:
    openpyxl = None
if openpyxl:
    openpyxl.load_workbook(path)
print(",".join(found))
)PY";

// Writes the workbooks another program makes: the same texts as shared strings, as
// inline strings (its constant-memory mode), and as rich-text runs in both.
constexpr const char kOtherProgram[] = R"PY(
import sys, xlsxwriter
texts = ["line1\rline2", "a\x01b", "keep _x0041_ as typed", "crlf\r\nend"]
for memory, name in ((False, "shared.xlsx"), (True, "inline.xlsx")):
    book = xlsxwriter.Workbook(sys.argv[1] + "/" + name, {"constant_memory": memory})
    sheet = book.add_worksheet("Data")
    bold = book.add_format({"bold": True})
    for row, text in enumerate(texts):
        sheet.write_string(row, 0, text)
    sheet.write_rich_string(len(texts), 0, "r\r1 ", bold, "_x0041_ b", " \x02c")
    book.close()
)PY";

class PartTexts : public WorkbookDispatch {
 protected:
  void SetUp() override {
    WorkbookDispatch::SetUp();
    python = pythonImporting("openpyxl, xlsxwriter");
  }

  bool needPython() {
    if (!python.empty()) return true;
    if (underMakeTest()) ADD_FAILURE() << "python3 with openpyxl and xlsxwriter is missing";
    return false;
  }

  // The parts of `file` holding `text`, after every part has parsed; "not XML: ..."
  // for a part that does not.
  std::string partsHolding(const std::string& file, const std::string& text) {
    const std::string script = pathOf("check_parts.py");
    std::ofstream(script) << kCheckParts;
    std::string argument;  // JSON in ASCII, without the quote that ends it for the shell
    for (const char c : nlohmann::json(text).dump(-1, ' ', true))
      argument += c == '\'' ? std::string("\\u0027") : std::string(1, c);
    const auto [output, status] =
        shell(python + " '" + script + "' '" + pathOf(file) + "' '" + argument + "'");
    std::string result = output;
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return status == 0 ? result : "failed: " + result;
  }

  std::string python;
};

#define NEED_PYTHON_OR_SKIP()                                                               \
  if (!needPython()) {                                                                      \
    if (HasFailure()) return;                                                               \
    GTEST_SKIP() << "python3 cannot import openpyxl and xlsxwriter; install python3-openpyxl " \
                    "python3-xlsxwriter (scripts/install-deps --with-tests)";               \
  }

// The texts a cell takes, each compared after a save and excel_open with the text set.
TEST_F(PartTexts, CellTextsReadBackAsSet) {
  NEED_PYTHON_OR_SKIP();
  const std::vector<std::string> texts = {
      "\"line1\" + char(13) + \"line2\"",
      "\"a\" + char(1) + \"b\"",
      "\"keep _x0041_ as typed\"",
      "\"_x005F_ and _x000d_ and _x00\"",
      "\"crlf\" + char(13) + char(10) + \"tab\" + char(9) + \"end\"",
      "\"nul\" + char(0) + char(31) + char(127)",
      "\"a\" + char(65534) + \"b\" + char(65535)",
      "\"Grüße \" + char(128512)",
  };
  std::string set, compare;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string row = std::to_string(i + 1);
    set += "  string t" + row + " = " + texts[i] + ";\n  excel_setcell(s, " + row + ", 1, t" + row + ");\n";
    compare += "  out = out + (excel_getcell(r, " + row + ", 1) == t" + row + " ? \"=\" : \"#" + row + "\");\n";
  }
  const std::string result = run(
      "  int b = excel_create(" + literal("cells.xlsx") + ");\n"
      "  int s = excel_getsheetid(b, 1);\n" + set +
      "  excel_close(b);\n"
      "  int o = excel_open(" + literal("cells.xlsx") + ", \"r\");\n"
      "  int r = excel_getsheetid(o, 1);\n"
      "  string out = \"\";\n" + compare +
      "  excel_saveasworkbook(o, " + literal("copy.xlsx") + ");\n"
      "  excel_close(o);\n"
      "  o = excel_open(" + literal("copy.xlsx") + ", \"r\");\n"
      "  r = excel_getsheetid(o, 1);\n" + compare +
      "  excel_close(o);\n"
      "  return out;");
  EXPECT_EQ(result, "text:" + std::string(2 * texts.size(), '='));
  EXPECT_EQ(partsHolding("cells.xlsx", "Grüße \U0001F600"), "xl/sharedStrings.xml");
  const auto [stored, status] = shell("unzip -p '" + pathOf("cells.xlsx") + "' xl/sharedStrings.xml");
  EXPECT_NE(stored.find("<t>a_xFFFE_b_xFFFF_</t>"), std::string::npos) << stored;
  EXPECT_NE(stored.find("keep _x005F_x0041_ as typed"), std::string::npos) << stored;
}

// A file another program wrote, with "_x000D_" for a carriage return, "_x005F_" before
// a typed escape and escapes inside rich-text runs, in shared and in inline strings;
// save-as writes the inline strings back, and they read the same again.
TEST_F(PartTexts, OtherProgramsEscapesAreReadBack) {
  NEED_PYTHON_OR_SKIP();
  const std::string script = pathOf("other.py");
  std::ofstream(script) << kOtherProgram;
  const auto [made, status] = shell(python + " '" + script + "' '" + folder.string() + "'");
  ASSERT_EQ(status, 0) << made;
  // The files hold what this test is about.
  const auto [shared, s1] = shell("unzip -p '" + pathOf("shared.xlsx") + "' xl/sharedStrings.xml");
  const auto [inlined, s2] = shell("unzip -p '" + pathOf("inline.xlsx") + "' xl/worksheets/sheet1.xml");
  for (const std::string* part : {&shared, &inlined}) {
    EXPECT_NE(part->find("line1_x000D_line2"), std::string::npos) << *part;
    EXPECT_NE(part->find("<t>_x005F_x0041_ b</t>"), std::string::npos) << *part;
  }
  EXPECT_EQ(inlined.find("sharedStrings"), std::string::npos);

  const std::string expected = "line1\rline2|a\x01" "b|keep _x0041_ as typed|crlf\r\nend|r\r1 _x0041_ b \x02" "c|";
  const auto cells = [&](const std::string& file) {
    return run("  int b = excel_open(" + literal(file) + ", \"r\");\n"
               "  int s = excel_getsheetid(b, 1);\n"
               "  string out = \"\";\n"
               "  int row;\n"
               "  for (row = 1, 5)\n"
               "    out = out + excel_getcell(s, row, 1) + \"|\";\n"
               "  endfor\n"
               "  excel_saveasworkbook(b, " + literal(file + "_copy.xlsx") + ");\n"
               "  excel_close(b);\n"
               "  return out;");
  };
  for (const std::string file : {"shared.xlsx", "inline.xlsx"}) {
    EXPECT_EQ(cells(file), "text:" + expected) << file;
    EXPECT_EQ(cells(file + "_copy.xlsx"), "text:" + expected) << file;
    EXPECT_EQ(partsHolding(file + "_copy.xlsx", ""), "") << file;
  }
}

// The same workbook as LibreOffice writes it: a carriage return as a character
// reference, the other controls and a typed escape as "_xHHHH_", the runs joined.
TEST_F(PartTexts, LibreOfficeEscapesAreReadBack) {
  NEED_PYTHON_OR_SKIP();
  if (!have("command -v soffice")) {
    if (underMakeTest()) FAIL() << "soffice is missing";
    GTEST_SKIP() << "soffice is missing; install libreoffice-calc-nogui (scripts/install-deps --with-tests)";
  }
  const std::string script = pathOf("other.py");
  std::ofstream(script) << kOtherProgram;
  const auto [made, status] = shell(python + " '" + script + "' '" + folder.string() + "'");
  ASSERT_EQ(status, 0) << made;
  const std::string profile = "file://" + (folder / "profile").string();
  const auto [output, converted] =
      shell("timeout 180 soffice -env:UserInstallation=" + profile + " --headless --convert-to xlsx --outdir '" +
            pathOf("lo") + "' '" + pathOf("shared.xlsx") + "'");
  ASSERT_EQ(converted, 0) << output;
  const auto [stored, s1] = shell("unzip -p '" + pathOf("lo/shared.xlsx") + "' xl/sharedStrings.xml");
  EXPECT_NE(stored.find("a_x0001_b"), std::string::npos) << stored;
  EXPECT_NE(stored.find("keep _x005F_x0041_ as typed"), std::string::npos) << stored;

  EXPECT_EQ(run("  int b = excel_open(" + literal("lo/shared.xlsx") + ", \"r\");\n"
                "  int s = excel_getsheetid(b, 1);\n"
                "  string out = \"\";\n"
                "  int row;\n"
                "  for (row = 1, 5)\n"
                "    out = out + excel_getcell(s, row, 1) + \"|\";\n"
                "  endfor\n"
                "  excel_close(b);\n"
                "  return out;"),
            "text:line1\rline2|a\x01" "b|keep _x0041_ as typed|crlf\nend|r\n1 _x0041_ b \x02" "c|");
}

// Every place a script sets a text the writer puts into a part: a text XML cannot hold,
// and one that is not UTF-8, are refused when set, naming the place; a good text is
// saved, every part parses, and the part holds it.
TEST_F(PartTexts, EveryPlaceRefusesWhatNoPartCanHoldAndKeepsTheRest) {
  NEED_PYTHON_OR_SKIP();
  struct Place {
    const char* name;
    std::string setting;  // ZYL statements using b (Excel_ID), s (SheetID) and t
    const char* place;    // in the refusal
    const char* part;     // that holds a good text
    const char* cellFirst = nullptr;  // the place refusing a text that is not UTF-8, when a cell takes it first
  };
  const std::string chart = "json(\"{\\\"type\\\": \\\"bar\\\", \\\"series\\\": [{\\\"values\\\": \\\"Sheet1!$A$2:$A$3\\\"}]}\")";
  const std::vector<Place> places = {
      {"sheet name", "  int added = excel_add_worksheet(b, t);\n", "the sheet name", "xl/workbook.xml"},
      {"first sheet", "  excel_close(b);\n  b = excel_create(" + literal("second.xlsx") + ", t);\n",
       "the sheet name", "docProps/app.xml"},
      {"formula", "  excel_setcellformula(s, 1, 1, t);\n", "the formula for cell A1",
       "xl/worksheets/sheet1.xml"},
      {"metadata", "  json m = json(\"{}\");\n  m[\"Author\"] = t;\n  excel_setmetadata(b, m);\n",
       "the metadata \"Author\"", "docProps/core.xml"},
      {"number format",
       "  json o = json(\"{}\");\n  o[\"NumFormat\"] = t;\n  excel_addstyle(b, \"f\", o);\n"
       "  excel_setcell(s, 1, 1, 5, \"f\");\n",
       "the style options \"NumFormat\"", "xl/styles.xml"},
      {"font", "  json o = json(\"{}\");\n  o[\"Font\"] = t;\n  excel_setstyleoptions(b, \"Default\", o);\n",
       "the style options \"Font\"", "xl/styles.xml"},
      {"table column",
       "  excel_setcell(s, 1, 1, t);\n  excel_setcell(s, 2, 1, 1);\n"
       "  excel_definetable(s, json(\"{\\\"name\\\": \\\"Tbl\\\", \\\"ref\\\": \\\"A1:A2\\\"}\"));\n",
       "the name of table column 1", "xl/tables/table1.xml", "the text for cell A1"},
      {"table style",
       "  json o = json(\"{\\\"name\\\": \\\"Tbl\\\", \\\"ref\\\": \\\"A1:A2\\\"}\");\n  o[\"style\"] = t;\n"
       "  excel_definetable(s, o);\n",
       "the table options \"style\"", "xl/tables/table1.xml"},
      {"chart title", "  json o = " + chart + ";\n  o[\"name\"] = t;\n  excel_placechart(s, o);\n",
       "the chart options \"name\"", "xl/charts/chart1.xml"},
      {"axis title", "  json o = " + chart + ";\n  o[\"axes.category.title\"] = t;\n  excel_placechart(s, o);\n",
       "the chart options \"axes\" \"category\" \"title\"", "xl/charts/chart1.xml"},
      {"series name", "  json o = " + chart + ";\n  o[\"series[1].name\"] = t;\n  excel_placechart(s, o);\n",
       "the chart options \"series\"[0] \"name\"", "xl/charts/chart1.xml"},
      {"conditional format",
       "  json o = json(\"{\\\"Type\\\": \\\"Expression\\\", \\\"TargetRange\\\": \\\"A1:A3\\\"}\");\n"
       "  o[\"Expression\"] = t;\n  excel_setconditionalformatting(s, o);\n",
       "the conditional format options \"Expression\"", "xl/worksheets/sheet1.xml"},
  };
  struct Text {
    const char* zyl;
    const char* refusal;  // the message before the place
    const char* after;    // after it
  };
  const std::vector<Text> badTexts = {
      {"\"a\" + char(65535)", "Character U+FFFF in ", " cannot be stored in a workbook file"},
      {"\"a\" + char(65534)", "Character U+FFFE in ", " cannot be stored in a workbook file"},
      {"\"a\" + char(1)", "Character U+0001 in ", " cannot be stored in a workbook file"},
      {"from_utf(\"Grüße\", \"ISO-8859-1\")", "Text not UTF-8 in ", " (byte 0xFC at position 3)"},
  };
  const std::string good = "Grüße € <&>'\U0001F600";
  const auto body = [&](const Place& place, const std::string& text, const std::string& file) {
    return "  int b = excel_create(" + literal(file) + ");\n"
           "  int s = excel_getsheetid(b, 1);\n"
           "  excel_setcell(s, 2, 1, 1);\n"
           "  string t = " + text + ";\n" + place.setting +
           "  excel_close(b);\n"
           "  return \"saved\";";
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    for (const Text& bad : badTexts) {
      const bool cellFirst = place.cellFirst && std::string(bad.refusal).starts_with("Text not");
      EXPECT_EQ(run(body(place, bad.zyl, "bad.xlsx")),
                std::string("error:") + bad.refusal + (cellFirst ? place.cellFirst : place.place) +
                    bad.after)
          << bad.zyl;
    }
    const std::string file = std::string(place.name) + ".xlsx";
    std::string saved = run(body(place, zylText(good), file));
    ASSERT_EQ(saved, "text:saved");
    const std::string written = place.name == std::string("first sheet") ? "second.xlsx" : file;
    const std::string holding = partsHolding(written, good);
    EXPECT_NE(("," + holding + ",").find(std::string(",") + place.part + ","), std::string::npos)
        << holding;
  }
}

// A cell takes U+FFFE and U+FFFF (written escaped) but not bytes that are not UTF-8:
// refused naming the cell, before the cell changes; a row fill stops at that element.
TEST_F(PartTexts, CellTextThatIsNotUtf8IsRefusedNamingTheCell) {
  const std::string create = "  b = excel_create(" + literal("latin.xlsx") + ");\n"
                             "  s = excel_getsheetid(b, 1);\n"
                             "  excel_setcell(s, 2, 3, \"kept\");\n";
  EXPECT_EQ(run(create + "  excel_setcell(s, 2, 3, from_utf(\"Grüße\", \"ISO-8859-1\"));",
                "int b;\nint s;\n"),
            "error:Text not UTF-8 in the text for cell C2 (byte 0xFC at position 3)");
  const zyl::ExcelWorkbook& first = workbookOf(cells[0].ival);
  const zyl::ExcelCell& kept = sheetOf(cells[1].ival).cells.at(1).at(2);
  EXPECT_EQ(first.sharedStrings[static_cast<size_t>(kept.sharedStringIndex)], "kept");
  EXPECT_EQ(first.sharedStrings.size(), 1u);

  EXPECT_EQ(run(create + "  array string v = {\"a\", from_utf(\"é\", \"ISO-8859-1\")};\n"
                         "  excel_setcolumns(s, 4, 1, v);",
                "int b;\nint s;\n"),
            "error:Text not UTF-8 in the text for cell B4 (byte 0xE9 at position 1)");
  const zyl::ExcelWorkbook& second = workbookOf(cells[0].ival);
  EXPECT_EQ(second.sharedStrings.size(), 2u);  // "kept" and "a"
  EXPECT_EQ(second.sharedStrings[1], "a");
}

}  // namespace
