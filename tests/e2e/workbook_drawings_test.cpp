// A workbook with pictures, tables and conditional formats built by ZYL code through the
// plug-in in the host simulator: a PNG added by its path and a JPEG passed in as a
// container argument, placed with offsets and sizes on two sheets. The saved file is
// checked with readers that share no code with the writer: python3's openpyxl for the
// tables, image anchors and rules, its zipfile module for content types and
// relationship targets, and LibreOffice, which must convert it without an error. The
// file is then opened again, added to and saved under another name: the copy keeps
// all three, and what was added takes ids and part names of its own.
#include "e2e_support.h"
#include "tests/support/other_programs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = R"ZYL(package sheets;
function build(string path, string png, container jpg)
  int b;
  int pics;
  int logo;
  int photo;
  int r;
  b = excel_create(path, "Data");
  pics = excel_add_worksheet(b, "Pictures");
  excel_setcell(b, 1, 1, "Region");
  excel_setcell(b, 1, 2, "Units");
  excel_setcell(b, 1, 3, "Price");
  for (r = 2, 9)
    excel_setcell(b, r, 1, "R" + r);
    excel_setcell(b, r, 2, r * 3);
    excel_setcell(b, r, 3, r * 1.5);
  endfor
  json sales = json("{\"name\": \"Sales\", \"ref\": \"A1:C9\", \"options\": [\"showRowStripes\", \"showFirstColumn\"], \"Borders\": {\"Top\": \"thin\", \"Bottom\": \"double\", \"BottomColor\": \"FF0000\"}}");
  excel_definetable(b, sales);
  json plan = json("{\"name\": \"Plan\", \"ref\": \"E2:G6\", \"useHeaderData\": false, \"columnNames\": [\"Month\", \"Target\"], \"style\": \"TableStyleLight9\", \"options\": [\"showColumnStripes\", \"showLastColumn\"]}");
  excel_definetable(b, plan);
  excel_setconditionalformatting(b, json("{\"Type\": \"TwoColorSliding\", \"MinColor\": \"FFFFFF\", \"MaxColor\": \"FF0000\", \"TargetRange\": \"B2:B9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"ThreeColorSliding\", \"MediumType\": \"percentile\", \"MediumValue\": 50, \"TargetRange\": \"C2:C9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"Expression\", \"Expression\": \"=MOD(ROW(),2)=0\", \"Color\": \"DDEBF7\", \"TargetRange\": \"A2:C9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"TopBottom\", \"Rule\": \"Bottom\", \"Count\": 3, \"Color\": \"FFC7CE\", \"TargetRange\": \"B2:B9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"DataBars\", \"Color\": \"638EC6\", \"TargetRange\": \"C2:C9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"IconSet\", \"IconStyle\": \"4Arrows\", \"ReverseOrder\": true, \"TargetRange\": \"B2:B9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"DuplicateValues\", \"Color\": \"FFEB9C\", \"TargetRange\": \"A2:A9\"}"));
  excel_setconditionalformatting(b, json("{\"Type\": \"AboveBelowAverage\", \"Rule\": \"BelowAverage\", \"Color\": \"C6EFCE\", \"TargetRange\": \"C2:C9\"}"));
  logo = excel_addimage(b, png);
  photo = excel_addimage(b, jpg);
  excel_placeimage(b, logo, 12, 1, 0, 0);
  excel_placeimage(b, logo, 3, 2, 40, 0, 25, 1.5);
  excel_placeimage(pics, photo, 2, 3, 30, 15, -15, 0);
  excel_placeimage(pics, logo, 10, 1, 20, 10);
  excel_close(b);
  return "saved";
end
function reopen(string path, string copy, string png)
  int b;
  int data;
  int logo;
  b = excel_open(path, "r");
  data = excel_getsheetid(b, "Data");
  excel_definetable(data, json("{\"name\": \"Extra\", \"ref\": \"K1:L3\", \"useHeaderData\": false}"));
  excel_setconditionalformatting(data, json("{\"Type\": \"Expression\", \"Expression\": \"$K1>0\", \"Color\": \"FF0000\", \"TargetRange\": \"K2:L3\"}"));
  logo = excel_addimage(b, png);
  excel_placeimage(data, logo, 20, 2, 10, 5);
  excel_saveasworkbook(b, copy);
  excel_close(b);
  return "copied";
end
)ZYL";

// What openpyxl and zipfile see in the file, as JSON.
const std::string kReader = std::string(test_support::kOpenpyxlChecks) + R"PY(
import json, posixpath, sys, zipfile, openpyxl
path = sys.argv[1]
book = openpyxl.load_workbook(path)
out = {}
for ws in book.worksheets:
    sheet = {"tables": {}, "images": [], "rules": []}
    for name in ws.tables:
        table = ws.tables[name]
        info = table.tableStyleInfo
        sheet["tables"][name] = {
            "ref": table.ref, "id": table.id, "columns": [c.name for c in table.tableColumns],
            "style": info.name, "firstColumn": bool(info.showFirstColumn),
            "lastColumn": bool(info.showLastColumn), "rowStripes": bool(info.showRowStripes),
            "columnStripes": bool(info.showColumnStripes), "autoFilter": table.autoFilter.ref}
    for image in ws._images:
        a = image.anchor
        sheet["images"].append([a._from.col, a._from.colOff, a._from.row, a._from.rowOff,
                                a.to.col, a.to.colOff, a.to.row, a.to.rowOff])
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            sheet["rules"].append([str(cf.sqref), rule.type, rule.priority, rule.dxfId])
    out[ws.title] = sheet
archive = zipfile.ZipFile(path)
names = archive.namelist()
types = archive.read("[Content_Types].xml").decode()
import xml.etree.ElementTree as ET
ct = ET.fromstring(types)
ns = "{http://schemas.openxmlformats.org/package/2006/content-types}"
defaults = {e.get("Extension").lower() for e in ct.findall(ns + "Default")}
overrides = {e.get("PartName") for e in ct.findall(ns + "Override")}
out["untyped"] = [n for n in names if not n.endswith("/") and "/" + n not in overrides
                  and n.rsplit(".", 1)[-1].lower() not in defaults]
out["dangling"] = []
out["media"] = sorted(n for n in names if n.startswith("xl/media/"))
for n in names:
    if not n.endswith(".rels"):
        continue
    base = posixpath.dirname(posixpath.dirname(n))
    for rel in ET.fromstring(archive.read(n)):
        if rel.get("TargetMode") == "External":
            continue
        target = posixpath.normpath(posixpath.join(base, rel.get("Target"))).lstrip("/")
        if target not in names:
            out["dangling"].append(n + " -> " + rel.get("Target"))
print(json.dumps(out))
)PY";

class WorkbookDrawings : public testing::Test {
 protected:
  // What the reader script sees in `file`; null when it fails.
  nlohmann::json readBack(const std::string& reader, const fs::path& file) {
    return test_support::python_json(reader, kReader, home.path() / "read.py", {file.string()});
  }

  // LibreOffice converts `file` to ODS without an error.
  void expectLibreOfficeConverts(const fs::path& file) {
    if (!test_support::have_libreoffice()) return;
    const fs::path converted = home.path() / "converted";
    const auto [status, log] =
        test_support::convert_with_libreoffice(file, "ods", converted, home.path() / "lo-profile", 120);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(converted / (file.stem().string() + ".ods"))) << log;
  }

  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(WorkbookDrawings, PicturesTablesAndRulesAsReadersSeeThem) {
  std::string reader;
  test_support::find_python(reader);
  if (reader.empty()) return;
  const std::string fixtures = std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/";
  const fs::path file = home.path() / "pictures.xlsx";
  host.text("ZYL_CompileText", {kProgram});
  host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"build", file.string(), fixtures + "picture_144x72.png",
                                  "file:" + fixtures + "picture_16x8.jpg"}),
            "saved");

  // The container's picture went through a temporary file, removed by the close.
  const std::string console = host.take_console();
  const std::string announced = "\nAddImageFromContainer: picture_16x8.jpg\nSize:16,8\nSavedAs:";
  const size_t at = console.find(announced);
  ASSERT_NE(at, std::string::npos) << console;
  const size_t start = at + announced.size();
  const std::string temporary = console.substr(start, console.find('\n', start) - start);
  EXPECT_NE(temporary.find("/img_"), std::string::npos);
  EXPECT_EQ(temporary.substr(temporary.size() - 4), ".jpg");
  EXPECT_FALSE(fs::exists(temporary));

  const nlohmann::json read = readBack(reader, file);
  ASSERT_TRUE(read.is_object());
  const nlohmann::json& data = read["Data"];
  EXPECT_EQ(data["tables"]["Sales"],
            nlohmann::json::parse(R"({"ref": "A1:C9", "id": 1, "columns": ["Region", "Units", "Price"],
              "style": "TableStyleMedium2", "firstColumn": true, "lastColumn": false,
              "rowStripes": true, "columnStripes": false, "autoFilter": "A1:C9"})"));
  EXPECT_EQ(data["tables"]["Plan"],
            nlohmann::json::parse(R"({"ref": "E2:G6", "id": 2, "columns": ["Month", "Target", "Column3"],
              "style": "TableStyleLight9", "firstColumn": false, "lastColumn": true,
              "rowStripes": false, "columnStripes": true, "autoFilter": "E2:G6"})"));
  // Anchors as [from col, colOff, row, rowOff, to col, colOff, row, rowOff], 0-based, EMU
  // of 1/9525 pixel: columns are 10 units and 80 pixels wide, rows 16 / 6.5 units and
  // 21 pixels high. The 144x72 picture at A12 with its own size is 144 by 72 pixels: it
  // ends 64 pixels into column B and 9 into row 15. At B3 with width 40 (four columns,
  // 320 pixels; 160 high from the aspect ratio) and offsets 25 and 1.5 the offset passes
  // two columns: it starts 5 units (40 pixels) into D.
  const nlohmann::json expectedData = nlohmann::json::parse(R"([
      [0, 0, 11, 0, 1, 609600, 14, 85725],
      [3, 381000, 2, 121890, 7, 381000, 10, 45690]])");
  EXPECT_EQ(data["images"], expectedData);
  const nlohmann::json expectedRules = nlohmann::json::parse(R"([
      ["B2:B9", "colorScale", 1, null], ["C2:C9", "colorScale", 2, null],
      ["A2:C9", "expression", 3, 2], ["B2:B9", "top10", 4, 3], ["C2:C9", "dataBar", 5, null],
      ["B2:B9", "iconSet", 6, null], ["A2:A9", "duplicateValues", 7, 4],
      ["C2:C9", "aboveAverage", 8, 5]])");
  nlohmann::json rules = data["rules"];
  std::sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
  EXPECT_EQ(rules, expectedRules);

  const nlohmann::json& pictures = read["Pictures"];
  EXPECT_TRUE(pictures["tables"].empty());
  // The photo at C2 with offset -15 starts 5 units into A.
  EXPECT_EQ(pictures["images"], nlohmann::json::parse(R"([
      [0, 381000, 1, 0, 3, 381000, 7, 18752],
      [0, 0, 9, 0, 1, 762000, 13, 12502]])"));
  EXPECT_EQ(read["media"], nlohmann::json::parse(R"(["xl/media/image1.png", "xl/media/image2.jpg"])"));
  EXPECT_EQ(read["untyped"], nlohmann::json::array());
  EXPECT_EQ(read["dangling"], nlohmann::json::array());

  expectLibreOfficeConverts(file);

  // Opened again and saved under another name, the file keeps its tables, pictures and
  // rules; what is added to it takes ids, names and formats of its own.
  const fs::path copy = home.path() / "copy.xlsx";
  EXPECT_EQ(host.text("ZYL_run", {"reopen", file.string(), copy.string(), fixtures + "picture_144x72.png"}),
            "copied");
  const nlohmann::json again = readBack(reader, copy);
  ASSERT_TRUE(again.is_object());
  EXPECT_EQ(again["Data"]["tables"]["Sales"], data["tables"]["Sales"]);
  EXPECT_EQ(again["Data"]["tables"]["Plan"], data["tables"]["Plan"]);
  EXPECT_EQ(again["Data"]["tables"]["Extra"]["id"], 3);
  EXPECT_EQ(again["Data"]["tables"]["Extra"]["columns"], nlohmann::json::parse(R"(["Column1", "Column2"])"));
  nlohmann::json images = expectedData;
  images.push_back(nlohmann::json::parse("[1, 0, 19, 0, 1, 762000, 21, 6251]"));
  EXPECT_EQ(again["Data"]["images"], images);
  EXPECT_EQ(again["Pictures"]["images"], pictures["images"]);
  nlohmann::json rulesAgain = again["Data"]["rules"];
  std::sort(rulesAgain.begin(), rulesAgain.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
  nlohmann::json moreRules = expectedRules;
  moreRules.push_back(nlohmann::json::parse(R"(["K2:L3", "expression", 9, 6])"));
  EXPECT_EQ(rulesAgain, moreRules);
  EXPECT_EQ(again["media"],
            nlohmann::json::parse(R"(["xl/media/image1.png", "xl/media/image2.jpg", "xl/media/image3.png"])"));
  EXPECT_EQ(again["untyped"], nlohmann::json::array());
  EXPECT_EQ(again["dangling"], nlohmann::json::array());
  expectLibreOfficeConverts(copy);
}


// Pictures and charts on default and custom widths and heights, placed by ZYL code and
// by python's xlsxwriter with the same geometry in pixels (its columns set to the
// widths a spreadsheet program draws ours with: 80 pixels by default, a width w
// trunc((256 w + 18) / 256 * 7); rows of 16 points are 21 pixels): both files anchor
// every object at the same cells and offsets with the same extent.
const std::string kSizes = R"ZYL(package sizes;
function sizes(string path, string png)
  int b;
  int custom;
  int logo;
  b = excel_create(path, "Default");
  custom = excel_add_worksheet(b, "Custom");
  excel_setcell(b, 1, 1, 1);
  excel_setcell(b, 2, 1, 2);
  excel_setcell(b, 3, 1, 3);
  logo = excel_addimage(b, png);
  excel_placeimage(b, logo, 2, 2, 0, 0, 5, 0);
  excel_placechart(b, json("{\"series\": [{\"values\": \"Default!$A$1:$A$3\"}], \"anchor\": {\"row\": 10, \"col\": 1, \"offsetX\": 1}}"));
  excel_setcolumnwidth(custom, 1, 12);
  excel_setcolumnwidth(custom, 2, 15);
  excel_setcolumnwidth(custom, 3, 25);
  excel_setrowheights(custom, 2, 30);
  excel_setrowheights(custom, 3, 45);
  excel_placeimage(custom, logo, 2, 2, 0, 0, 5, 15.0 / 6.5);
  excel_placechart(custom, json("{\"series\": [{\"values\": \"Default!$A$1:$A$3\"}], \"anchor\": {\"row\": 3, \"col\": 3}}"));
  excel_placeimage(custom, logo, 5, 1, 0, 0, 12, 0);
  excel_close(b);
  return "saved";
end
)ZYL";

const std::string kSizesWriter = R"PY(
import sys, xlsxwriter
book = xlsxwriter.Workbook(sys.argv[1])
default = book.add_worksheet("Default")
custom = book.add_worksheet("Custom")
for ws in (default, custom):
    ws.set_default_row(16)
    ws.set_column_pixels(0, 40, 80)
default.write_column(0, 0, [1, 2, 3])
default.insert_image(1, 1, sys.argv[2], {"x_offset": 40})
chart = book.add_chart({"type": "column"})
chart.add_series({"values": "=Default!$A$1:$A$3"})
default.insert_chart(9, 0, chart, {"x_offset": 8})
custom.set_column_pixels(0, 0, 84)
custom.set_column_pixels(1, 1, 105)
custom.set_column_pixels(2, 2, 175)
custom.set_row(1, 30)
custom.set_row(2, 45)
custom.insert_image(1, 1, sys.argv[2], {"x_offset": 35, "y_offset": 20})
chart = book.add_chart({"type": "column"})
chart.add_series({"values": "=Default!$A$1:$A$3"})
custom.insert_chart(2, 2, chart)
book.close()
)PY";

// Every anchor of every sheet's drawing, as [from col, colOff, row, rowOff, to col,
// colOff, row, rowOff, cx, cy], sorted; and the picture anchors openpyxl reads.
const std::string kAnchorReader = std::string(test_support::kOpenpyxlChecks) + R"PY(
import json, posixpath, sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
path = sys.argv[1]
archive = zipfile.ZipFile(path)
X = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{http://schemas.openxmlformats.org/package/2006/relationships}"
def rels(part):
    name = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    if name not in archive.namelist():
        return {}
    return {r.get("Id"): posixpath.normpath(posixpath.join(posixpath.dirname(part), r.get("Target")))
            for r in ET.fromstring(archive.read(name)).iter(P + "Relationship")}
workbook = ET.fromstring(archive.read("xl/workbook.xml"))
targets = rels("xl/workbook.xml")
out = {}
for sheet in workbook.iter("{http://schemas.openxmlformats.org/spreadsheetml/2006/main}sheet"):
    part = targets[sheet.get(R + "id")]
    anchors = []
    for target in rels(part).values():
        if "/drawings/" not in target:
            continue
        for anchor in ET.fromstring(archive.read(target)).iter(X + "twoCellAnchor"):
            point = lambda tag: [int(anchor.find(X + tag).find(X + n).text) for n in ("col", "colOff", "row", "rowOff")]
            ext = next(anchor.iter(A + "ext"))
            anchors.append(point("from") + point("to") + [int(ext.get("cx")), int(ext.get("cy"))])
    out[sheet.get("name")] = {"anchors": sorted(anchors), "pictures": []}
for ws in openpyxl.load_workbook(path).worksheets:
    for image in ws._images:
        a = image.anchor
        out[ws.title]["pictures"].append([a._from.col, a._from.colOff, a._from.row, a._from.rowOff,
                                          a.to.col, a.to.colOff, a.to.row, a.to.rowOff])
print(json.dumps(out))
)PY";

TEST_F(WorkbookDrawings, AnchorsAgreeWithXlsxwriterOnTheSameGeometry) {
  std::string reader;
  test_support::find_python(reader, "openpyxl, xlsxwriter");
  if (reader.empty()) return;
  const std::string png = std::string(ZYL_SOURCE_DIR) + "/tests/fixtures/picture_144x72.png";
  const fs::path ours = home.path() / "ours.xlsx";
  const fs::path theirs = home.path() / "theirs.xlsx";
  host.text("ZYL_CompileText", {kSizes});
  host.take_console();
  ASSERT_EQ(host.text("ZYL_run", {"sizes", ours.string(), png}), "saved");
  const auto [status, log] =
      test_support::run_python(reader, kSizesWriter, home.path() / "write.py", {theirs.string(), png});
  ASSERT_EQ(status, 0) << log;

  const auto anchors = [&](const fs::path& file) {
    return test_support::python_json(reader, kAnchorReader, home.path() / "anchors.py", {file.string()});
  };
  const nlohmann::json mine = anchors(ours);
  const nlohmann::json other = anchors(theirs);
  ASSERT_TRUE(mine.is_object() && other.is_object());

  // The cells and offsets, without the extent (xlsxwriter writes a chart frame's as 0).
  const auto cells = [](const nlohmann::json& anchors) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& anchor : anchors) out.push_back(std::vector<nlohmann::json>(anchor.begin(), anchor.begin() + 8));
    return out;
  };
  // The 144 by 72 picture is 144 by 72 pixels of 9525 EMU; 40 pixels into B2 it ends
  // 24 pixels into D5. The chart without a size is 480 by 288 pixels.
  EXPECT_EQ(mine["Default"]["anchors"], nlohmann::json::parse(R"([
      [0, 76200, 9, 0, 6, 76200, 22, 142875, 4572000, 2743200],
      [1, 381000, 1, 0, 3, 228600, 4, 85725, 1371600, 685800]])"));
  EXPECT_EQ(cells(mine["Default"]["anchors"]), cells(other["Default"]["anchors"]));
  // On the custom sheet (A 84, B 105, C 175 pixels wide; rows 2 and 3 40 and 60 pixels
  // high) a picture placed in A with an offset of A's whole width (12 units) stays in A
  // at its far edge; xlsxwriter puts the same place at the start of B. The other
  // objects agree.
  EXPECT_EQ(mine["Custom"]["anchors"], nlohmann::json::parse(R"([
      [0, 800100, 4, 0, 2, 371475, 7, 85725, 1371600, 685800],
      [1, 333375, 1, 190500, 2, 704850, 2, 495300, 1371600, 685800],
      [2, 0, 2, 0, 6, 619125, 13, 171450, 4572000, 2743200]])"));
  nlohmann::json custom = cells(mine["Custom"]["anchors"]);
  ASSERT_EQ(custom.size(), 3u);
  custom.erase(custom.begin());
  EXPECT_EQ(custom, cells(other["Custom"]["anchors"]));
  // openpyxl reads the pictures' anchors as written.
  for (const char* sheet : {"Default", "Custom"}) {
    for (const auto& picture : mine[sheet]["pictures"]) {
      bool found = false;
      for (const auto& anchor : mine[sheet]["anchors"])
        found = found || nlohmann::json(std::vector<nlohmann::json>(anchor.begin(), anchor.begin() + 8)) == picture;
      EXPECT_TRUE(found) << sheet << " " << picture.dump();
    }
    EXPECT_FALSE(mine[sheet]["pictures"].empty());
  }
}

// A 24-bit BMP of `width` by `height` pixels; a negative height stores the rows top-down.
std::string bmp(int32_t width, int32_t height) {
  const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixels = row * static_cast<uint32_t>(height < 0 ? -height : height);
  std::string out;
  const auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out += "BM";
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  out.append(pixels, '\x7f');
  return out;
}

const std::string kPictureChecks = R"ZYL(package picturechecks;
function size(string picture)
  return get_imagesize(picture);
end
function place(string path, string picture)
  int b;
  int i;
  b = excel_create(path, "Sheet");
  i = excel_addimage(b, picture);
  excel_placeimage(b, i, 1, 1, 20, 0);
  excel_close(b);
  return "saved";
end
function add(string path, string picture)
  int b;
  string r;
  b = excel_create(path, "Sheet");
  try
    r = "added " + excel_addimage(b, picture);
  catch
    r = between(last_error, "Exception: ", "(pc");
  endtry
  excel_close(b);
  return r;
end
)ZYL";

// The extent of every picture in the saved file's first drawing, as [cx, cy] in EMU.
const std::string kExtentReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
drawing = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/drawings/drawing1.xml"))
print(json.dumps([[int(e.get("cx")), int(e.get("cy"))] for e in drawing.iter(A + "ext")]))
)PY";

// A BMP stored top-down has the size of the same picture stored bottom-up: as text and
// as placed in a workbook (20 units, two default columns of 80 pixels, wide and half as
// high). A file that is no picture, or no file at all, is refused when it is added,
// with its path and why.
TEST_F(WorkbookDrawings, PicturesHavePositiveSizesOrAreRefusedWhenAdded) {
  const fs::path up = home.path() / "up.bmp";
  const fs::path down = home.path() / "down.bmp";
  std::ofstream(up, std::ios::binary) << bmp(20, 10);
  std::ofstream(down, std::ios::binary) << bmp(20, -10);
  host.text("ZYL_CompileText", {kPictureChecks});
  host.take_console();
  EXPECT_EQ(host.text("ZYL_run", {"size", up.string()}), "20x10");
  EXPECT_EQ(host.text("ZYL_run", {"size", down.string()}), "20x10");

  std::string reader;
  test_support::find_python(reader, "zipfile");
  if (!reader.empty()) {
    const fs::path book = home.path() / "bmp.xlsx";
    ASSERT_EQ(host.text("ZYL_run", {"place", book.string(), down.string()}), "saved");
    EXPECT_EQ(test_support::python_json(reader, kExtentReader, home.path() / "extent.py", {book.string()}),
              nlohmann::json::parse("[[1524000, 762000]]"));
  }

  const fs::path text = home.path() / "notes.png";
  std::ofstream(text) << "not a picture\n";
  const fs::path missing = home.path() / "missing.png";
  const fs::path book = home.path() / "refused.xlsx";
  EXPECT_EQ(host.text("ZYL_run", {"add", book.string(), text.string()}),
            "Cannot read image file: " + text.string() + " (not a picture in a known format)");
  EXPECT_EQ(host.text("ZYL_run", {"add", book.string(), missing.string()}),
            "Cannot read image file: " + missing.string() + " (No such file or directory)");
  EXPECT_EQ(host.text("ZYL_run", {"add", book.string(), up.string()}).rfind("added ", 0), 0u);
}

}  // namespace
