// Workbooks other programs wrote, opened by ZYL code through the plug-in in the host
// simulator, changed in one cell and saved under another name: openpyxl reads back the
// same row heights, hidden rows, freeze panes, booleans, data validations, hyperlinks,
// page margins and set-up, column widths, sheet format and table column formulas as in
// the file that was read, and the copy names the same writing program. The files are
// made by the test with python3's openpyxl, and by LibreOffice from openpyxl's file.
// Charts a script places are converted to ODS by LibreOffice: lines stay straight and
// the markers are those the script set.
#include "e2e_support.h"
#include "tests/support/other_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = R"ZYL(package roundtrip;
function copy(string path, string target)
  int b;
  b = excel_open(path, "r");
  excel_setcell(excel_getsheetid(b, 1), 8, 6, "changed");
  excel_saveasworkbook(b, target);
  excel_close(b);
  return "copied";
end
function charts(string path)
  int b;
  int r;
  b = excel_create(path, "Data");
  for (r = 1, 6)
    excel_setcell(b, r, 1, r);
    excel_setcell(b, r, 2, (r - 3) * (r - 3));
  endfor
  excel_placechart(b, json("{\"type\": \"line\", \"series\": [{\"name\": \"Squares\", \"values\": \"Data!$B$1:$B$6\", \"style\": {\"marker\": {\"type\": \"diamond\", \"size\": 9, \"rgb\": \"FF0000\"}}}]}"));
  excel_placechart(b, json("{\"type\": \"scatter\", \"anchor\": {\"row\": 20}, \"series\": [{\"name\": \"Points\", \"xValues\": \"Data!$A$1:$A$6\", \"yValues\": \"Data!$B$1:$B$6\", \"style\": {\"marker\": {\"type\": \"square\", \"size\": 7, \"rgb\": \"0000FF\"}}}]}"));
  excel_close(b);
  return "saved";
end
)ZYL";

// Writes op.xlsx with openpyxl: a sheet with every kind of layout a save must keep and a
// table with a calculated column and a column format.
const std::string kMaker = R"PY(
import sys, openpyxl
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table, TableFormula, TableStyleInfo
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles import Font
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Kept'
ws['A1'] = 'name'; ws['B1'] = 'count'; ws['C1'] = True; ws['D1'] = 'pick'; ws['E1'] = False
ws['A2'] = 'a'; ws['B2'] = 1; ws['A3'] = 'b'; ws['B3'] = 2
ws['A5'] = 'link'; ws['A5'].hyperlink = 'https://example.com/page'
ws.row_dimensions[2].height = 30; ws.row_dimensions[4].hidden = True
ws.column_dimensions['A'].width = 25; ws.column_dimensions['C'].width = 7.5
ws.sheet_format.defaultColWidth = 12; ws.freeze_panes = 'B2'
dv = DataValidation(type='list', formula1='"x,y,z"', allow_blank=True); dv.add('D2:D4'); ws.add_data_validation(dv)
ws.page_margins.left = 1.1; ws.page_margins.right = 0.9; ws.page_margins.top = 1.2
ws.page_setup.orientation = 'landscape'
t = wb.create_sheet('Table')
for row in [('k', 'v', 'twice'), ('a', 1, None), ('b', 2, None)]: t.append(row)
t['C2'] = '=Sums[[#This Row],[v]]*2'; t['C3'] = '=Sums[[#This Row],[v]]*2'
wb._differential_styles.append(DifferentialStyle(font=Font(bold=True)))
table = Table(displayName='Sums', ref='A1:C3', tableStyleInfo=TableStyleInfo(name='TableStyleLight9', showRowStripes=True))
table._initialise_columns()
for column, name in zip(table.tableColumns, ('k', 'v', 'twice')): column.name = name
table.tableColumns[2].calculatedColumnFormula = TableFormula(attr_text='Sums[[#This Row],[v]]*2')
table.tableColumns[2].dataDxfId = 0
t.add_table(table)
wb.save(sys.argv[1])
# The table named relative to its sheet, as spreadsheet programs name it.
import shutil, zipfile
shutil.move(sys.argv[1], sys.argv[1] + '.tmp')
with zipfile.ZipFile(sys.argv[1] + '.tmp') as zin, zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'xl/worksheets/_rels/sheet2.xml.rels':
            data = data.replace(b'Target="/xl/tables/', b'Target="../tables/')
        zout.writestr(item, data)
)PY";

// What openpyxl reads from a file, as JSON; the cell the copy changed (F8) apart.
const std::string kReader = std::string(test_support::kOpenpyxlChecks) + R"PY(
import json, re, sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
ws = book.worksheets[0]
out = {"rows": {r: [ws.row_dimensions[r].height, bool(ws.row_dimensions[r].hidden),
                    bool(ws.row_dimensions[r].customHeight)] for r in range(1, 7)},
       "freeze": ws.freeze_panes,
       "values": [[c.value for c in row] for row in ws.iter_rows(min_row=1, max_row=6, max_col=5)],
       "changed": ws["F8"].value,
       "validations": [[str(d.sqref), d.type, d.formula1, bool(d.allow_blank)] for d in ws.data_validations.dataValidation],
       "links": [[c.coordinate, c.hyperlink.target] for row in ws.iter_rows() for c in row if c.hyperlink],
       "margins": [ws.page_margins.left, ws.page_margins.right, ws.page_margins.top, ws.page_margins.bottom,
                   ws.page_margins.header, ws.page_margins.footer],
       "orientation": ws.page_setup.orientation,
       "widths": {k: [d.width, bool(d.customWidth), bool(d.hidden)] for k, d in sorted(ws.column_dimensions.items())},
       "format": [ws.sheet_format.baseColWidth, ws.sheet_format.defaultColWidth, ws.sheet_format.defaultRowHeight],
       "tables": {}}
for sheet in book.worksheets:
    for name in sheet.tables:
        table = sheet.tables[name]
        out["tables"][name] = [table.ref, [[c.name, c.calculatedColumnFormula.attr_text if c.calculatedColumnFormula else None,
                                            c.dataDxfId] for c in table.tableColumns]]
with zipfile.ZipFile(sys.argv[1]) as z:
    app = z.read("docProps/app.xml").decode()
out["application"] = re.findall(r"<(Application|AppVersion)>([^<]*)<", app)
print(json.dumps(out))
)PY";

class WorkbookRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    host.text("ZYL_CompileText", {kProgram});
    host.take_console();
  }

  nlohmann::json readBack(const fs::path& file) {
    return test_support::python_json(reader, kReader, home.path() / "read.py", {file.string()});
  }

  // LibreOffice converts `file` into `format` in the folder `into`; false when it cannot.
  bool convert(const fs::path& file, const char* format, const fs::path& into) {
    const auto [status, log] = test_support::convert_with_libreoffice(file, format, into, home.path() / "lo-profile", 180);
    EXPECT_EQ(status, 0) << log;
    return status == 0;
  }

  // Opens `file`, changes one cell and saves it as `copy`; openpyxl reads the copy as it
  // read the file.
  void expectKept(const fs::path& file, const fs::path& copy) {
    EXPECT_EQ(host.text("ZYL_run", {"copy", file.string(), copy.string()}), "copied");
    nlohmann::json before = readBack(file);
    nlohmann::json after = readBack(copy);
    ASSERT_TRUE(after.is_object()) << copy;
    EXPECT_EQ(after["changed"], "changed");
    after["changed"] = before["changed"];
    for (const auto& [key, value] : before.items()) EXPECT_EQ(after[key], value) << file << ": " << key;
  }

  std::string reader;
  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(WorkbookRoundTrip, SaveAsKeepsWhatOtherProgramsWrote) {
  test_support::find_python(reader);
  if (reader.empty()) return;
  const fs::path made = home.path() / "op.xlsx";
  const auto [status, output] = test_support::run_python(reader, kMaker, home.path() / "make.py", {made.string()});
  ASSERT_EQ(status, 0) << output;

  // What the test relies on is in openpyxl's file.
  const nlohmann::json original = readBack(made);
  ASSERT_TRUE(original.is_object());
  EXPECT_EQ(original["rows"]["2"], nlohmann::json::parse("[30.0, false, true]"));
  EXPECT_EQ(original["rows"]["4"], nlohmann::json::parse("[null, true, false]"));
  EXPECT_EQ(original["freeze"], "B2");
  EXPECT_EQ(original["values"][0], nlohmann::json::parse(R"(["name", "count", true, "pick", false])"));
  EXPECT_EQ(original["links"], nlohmann::json::parse(R"([["A5", "https://example.com/page"]])"));
  EXPECT_EQ(original["format"], nlohmann::json::parse("[8, 12.0, 15]"));
  EXPECT_EQ(original["tables"]["Sums"][1][2],
            nlohmann::json::parse(R"(["twice", "Sums[[#This Row],[v]]*2", 0])"));
  expectKept(made, home.path() / "op_copy.xlsx");

  if (!test_support::have_libreoffice()) return;
  const fs::path converted = home.path() / "lo";
  ASSERT_TRUE(convert(made, "xlsx", converted));
  const nlohmann::json office = readBack(converted / "op.xlsx");
  ASSERT_TRUE(office.is_object());
  EXPECT_EQ(office["application"][0][1].get<std::string>().rfind("LibreOffice", 0), 0u) << office;
  expectKept(converted / "op.xlsx", home.path() / "lo_copy.xlsx");
}

TEST_F(WorkbookRoundTrip, ChartsAsTheScriptSetThem) {
  const fs::path file = home.path() / "charts.xlsx";
  EXPECT_EQ(host.text("ZYL_run", {"charts", file.string()}), "saved");
  const auto [s1, line] = test_support::unzip_entry(file, "xl/charts/chart1.xml");
  ASSERT_EQ(s1, 0) << line;
  EXPECT_NE(line.find("<c:symbol val=\"diamond\"/>"), std::string::npos) << line;
  EXPECT_NE(line.find("<c:smooth val=\"0\"/>"), std::string::npos) << line;
  const auto [s2, scatter] = test_support::unzip_entry(file, "xl/charts/chart2.xml");
  ASSERT_EQ(s2, 0) << scatter;
  EXPECT_NE(scatter.find("<c:symbol val=\"square\"/>"), std::string::npos) << scatter;

  if (!test_support::have_libreoffice()) return;
  const fs::path converted = home.path() / "ods";
  ASSERT_TRUE(convert(file, "ods", converted));
  const fs::path ods = converted / "charts.ods";
  // Each chart is an object of its own: its series' style says how it is drawn.
  for (const auto& [object, symbol, kind] :
       {std::tuple{"Object 1", "diamond", "chart:line"}, std::tuple{"Object 2", "square", "chart:scatter"}}) {
    const auto [status, content] = test_support::unzip_entry(ods, std::string(object) + "/content.xml");
    ASSERT_EQ(status, 0) << content;
    EXPECT_NE(content.find(std::string("chart:class=\"") + kind + "\""), std::string::npos) << object;
    EXPECT_EQ(content.find("chart:interpolation=\"cubic-spline\""), std::string::npos) << object;
    EXPECT_EQ(content.find("chart:interpolation=\"b-spline\""), std::string::npos) << object;
    EXPECT_NE(content.find(std::string("chart:symbol-name=\"") + symbol + "\""), std::string::npos)
        << object << "\n" << content;
  }
  // The scatter series has no line: its points stand alone.
  const auto [status, points] = test_support::unzip_entry(ods, "Object 2/content.xml");
  ASSERT_EQ(status, 0);
  const std::regex series("<style:style style:name=\"([^\"]+)\" style:family=\"chart\"[^>]*>"
                          "<style:chart-properties[^>]*chart:symbol-name=\"square\"[^>]*/>"
                          "<style:graphic-properties([^>]*)/>");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(points, found, series)) << points;
  EXPECT_NE(found[2].str().find("draw:stroke=\"none\""), std::string::npos) << found[0];
}

}  // namespace
