// The styles part: shared fonts, fills, borders and number formats, one cell format per
// style, differential formats, table styles, and the equality rules behind them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "workbook/styles_writer.h"
#include "tests/support/process.h"
#include "workbook/workbook_model.h"

namespace {

using namespace zyl;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Builds small workbooks, lets GenerateStylesXML turn them into the styles part, and checks both
// the XML and the ids that the call writes back into the workbook. MixedStylesTest generates and
// parses the part once in SetUp, so its tests only read the finished tree and the ids in book_.
// Elements are flattened into strings, so one comparison covers names, values and order. A python3
// run reads the same part with a second parser, and the last tests cover error cases and the
// equality rules that decide what is shared.
ExcelWorkbook newWorkbook() {
  ExcelWorkbook book;
  book.styles.emplace_back("Default", "Arial", "000000", 11, "", "");
  book.sheets.emplace_back();
  return book;
}

// Same font as the default style, so a test sees a second font only where it changes one. The use
// count of 1 matters: a style with a count of 0 adds no font, fill, border or number format to the
// part.
ExcelStyle usedStyle(const std::string& name) {
  ExcelStyle style(name, "Arial", "000000", 11, "", "");
  style.useCount = 1;
  return style;
}

// The attributes of `element` as "name=value" in document order, joined by blanks.
std::string attributesOf(const XMLElement* element) {
  // The element must not be null. Values are not quoted, so one that contains blanks, such as
  // mc:Ignorable, runs on into the text without a mark.
  std::string out;
  for (auto* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    if (!out.empty()) out += ' ';
    out += std::string(a->Name()) + "=" + a->Value();
  }
  return out;
}

// The names of the child elements of `element`, joined by blanks.
std::string childNames(const XMLElement* element) {
  std::string out;
  for (auto* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    if (!out.empty()) out += ' ';
    out += c->Name();
  }
  return out;
}

// Gives access by index. The pointers belong to the document and end with it.
std::vector<const XMLElement*> children(const XMLElement* element) {
  std::vector<const XMLElement*> out;
  for (auto* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    out.push_back(c);
  }
  return out;
}

// Standard output of python3 reading `xml` with its own parser, or nullopt when python3
// is not there.
std::optional<std::string> pythonSummary(const std::string& xml, const char* script) {
  const auto folder = std::filesystem::temp_directory_path() / "zyl_workbook_styles";
  std::filesystem::create_directories(folder);
  const auto file = folder / "styles.xml";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before python3 starts. The script below is written in the same way.
  std::ofstream(file, std::ios::binary) << xml;
  const auto scriptFile = folder / "summary.py";
  std::ofstream(scriptFile) << script;
  test_support::CommandResult run = test_support::run_command(
      "python3 " + test_support::shell_quoted(scriptFile.string()) + " " + test_support::shell_quoted(file.string()));
  if (!run.succeeded()) return std::nullopt;
  // A member of a local object is not moved on return by itself, so the move saves a copy of the
  // output.
  return std::move(run.output);
}

// Every list element's count against its children, then each cell format's ids.
constexpr const char* kSummaryScript = R"(import sys
import xml.etree.ElementTree as ET
ns = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
root = ET.parse(sys.argv[1]).getroot()
for child in root:
    name = child.tag.replace(ns, '')
    if 'count' in child.attrib:
        print(name, child.attrib['count'], len(list(child)))
    else:
        print(name)
for xf in root.find(ns + 'cellXfs'):
    print('xf', xf.get('numFmtId'), xf.get('fontId'), xf.get('fillId'), xf.get('borderId'))
)";

TEST(StylesPart, NewWorkbookGivesTheFixedMinimalPart) {
  ExcelWorkbook book = newWorkbook();
  const std::string xml = GenerateStylesXML(book);
  // Generation changes the workbook: it marks style 0 as used and, as later tests show, stores the
  // export ids in the styles.
  EXPECT_EQ(book.styles[0].useCount, 1);
  // Compared character by character, including the four-blank indent and the final line break. The
  // text starts at the root element, without an XML declaration. Colour 000000 comes out as
  // FF000000, and the second fill is written although no style uses it.
  EXPECT_EQ(xml, R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" xmlns:x16r2="http://schemas.microsoft.com/office/spreadsheetml/2015/02/main" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" mc:Ignorable="x14ac x16r2 xr">
    <fonts count="1">
        <font>
            <name val="Arial"/>
            <sz val="11"/>
            <color rgb="FF000000"/>
        </font>
    </fonts>
    <fills count="2">
        <fill>
            <patternFill patternType="none"/>
        </fill>
        <fill>
            <patternFill patternType="gray125"/>
        </fill>
    </fills>
    <borders count="1">
        <border>
            <left/>
            <right/>
            <top/>
            <bottom/>
            <diagonal/>
        </border>
    </borders>
    <cellStyleXfs count="1">
        <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>
    </cellStyleXfs>
    <cellXfs count="1">
        <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
    </cellXfs>
    <cellStyles count="1">
        <cellStyle name="Normal" xfId="0" builtinId="0"/>
    </cellStyles>
    <dxfs count="0"/>
    <tableStyles count="0"/>
    <extLst/>
</styleSheet>
)");
}

// A workbook with shared and distinct fonts, fills, borders and number formats, an
// unused style in the middle, expression rules and a differential format read from a file.
class MixedStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    book_ = newWorkbook();
    auto& styles = book_.styles;
    // The trailing numbers below are positions in the style list, which the tests use as indexes.
    // Inserting a style in between would shift them.
    styles[0].useCount = 4;

    ExcelStyle percent = usedStyle("Percent");  // 1
    percent.numFmt = "0.0%";
    // Percent sets the custom id -1 and Red leaves its id alone. Both must end with the same
    // exported id, because they share a code.
    percent.numFmtId = -1;
    styles.push_back(percent);

    ExcelStyle red = usedStyle("Red");  // 2
    red.numFmt = "0.0%";
    red.fillPattern = "solid";
    red.fillColor.rgb = "FFFF0000";
    styles.push_back(red);

    // Its values occur in no other style, so a zzz code, a thick border or a third font in the
    // output would show that an unused style was collected.
    ExcelStyle unused = usedStyle("Unused");  // 3
    unused.useCount = 0;
    unused.numFmt = "zzz";
    unused.font.bold = true;
    unused.fillPattern = "solid";
    unused.fillColor.rgb = "00FF00";
    unused.borders.top = "thick";
    styles.push_back(unused);

    ExcelStyle thousands = usedStyle("Thousands");  // 4
    thousands.numFmt = "#,##0.000";
    // A pattern without colours, equal to the second fixed fill, so it should lead to no new
    // entry.
    thousands.fillPattern = "gray125";
    thousands.horizontalAlignment = "center";
    // The model's word differs from the file's: "middle" has to be written as "center".
    thousands.verticalAlignment = "middle";
    thousands.wrapText = true;
    thousands.borders.top = "thin";
    thousands.borders.topColor.rgb = "f00";
    styles.push_back(thousands);

    ExcelStyle themed = usedStyle("Themed");  // 5
    // Clears the 000000 that usedStyle sets, so that theme and tint are what is left to write.
    themed.font.color = colorInfo{};
    themed.font.color.theme = "4";
    themed.font.color.tint = -0.25;
    themed.font.family = "2";
    themed.font.scheme = "minor";
    themed.font.bold = true;
    themed.font.italic = true;
    themed.numFmtId = 14;
    styles.push_back(themed);

    ExcelStyle tiny = usedStyle("Tiny");  // 6: same font as style 0 up to a tint below 1e-5
    tiny.font.color.tint = 0.000001;
    tiny.fillPattern = "solid";
    tiny.fillColor.theme = "3";
    tiny.fillBgColor.indexed = "9";
    tiny.verticalAlignment = "top";
    styles.push_back(tiny);

    ExcelSheet& sheet = book_.sheets[0];
    // Yellow, green and yellow again: three rules, but two distinct formats.
    for (const char* color : {"FFFFFF00", "FF00FF00", "FFFFFF00"}) {
      ExcelConditionalFormatting rule;
      rule.type = ExcelConditionalFormatting::Expression;
      rule.minColor.rgb = color;
      sheet.conditionalFormats.push_back(rule);
    }
    ExcelConditionalFormatting other;
    other.type = ExcelConditionalFormatting::DataBars;
    other.minColor.rgb = "FF123456";
    // An arbitrary id that generation must leave as it is, because this rule is not an expression.
    other.dxfId = 7;
    sheet.conditionalFormats.push_back(other);

    ExcelBorders loaded;
    loaded.outline = "0";
    loaded.bottom = "double";
    loaded.bottomColor.indexed = "64";
    colorInfo fill;
    fill.rgb = "FFABCDEF";
    // Takes position 0 in the list, so formats made for the rules start at 1.
    book_.dxfStyles.emplace_back(loaded, fill);

    book_.tableStyles.defaultTableStyle = "TableStyleMedium2";
    book_.tableStyles.defaultPivotStyle = "PivotStyleLight16";
    book_.tableStyles.styleNames = {"Mine", "Yours"};

    // Must come after the last change to book_, as the tests compare this text with the ids it
    // left in the styles and rules.
    xml_ = GenerateStylesXML(book_);
    ASSERT_EQ(doc_.Parse(xml_.c_str()), tinyxml2::XML_SUCCESS) << xml_;
    root_ = doc_.RootElement();
  }

  // EXPECT_NE and not ASSERT_NE, because the fatal form can only be used in functions that return
  // void. A missing element is reported and null is returned.
  const XMLElement* part(const char* name) const {
    const XMLElement* element = root_->FirstChildElement(name);
    EXPECT_NE(element, nullptr) << name;
    return element;
  }

  ExcelWorkbook book_;
  std::string xml_;
  XMLDocument doc_;
  const XMLElement* root_ = nullptr;
};

TEST_F(MixedStylesTest, ElementsComeInTheirOrderWithMatchingCounts) {
  EXPECT_EQ(childNames(root_),
            "numFmts fonts fills borders cellStyleXfs cellXfs cellStyles dxfs tableStyles extLst");
  // extLst is left out because it carries no count.
  for (const char* list : {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                           "cellStyles", "dxfs", "tableStyles"}) {
    const XMLElement* element = part(list);
    EXPECT_EQ(element->UnsignedAttribute("count"), children(element).size()) << list;
  }
  // Unused styles keep their place too, so a style's position in the list is also its position in
  // cellXfs.
  EXPECT_EQ(children(part("cellXfs")).size(), book_.styles.size());
}

TEST_F(MixedStylesTest, NumberFormatsAreNumberedFrom164InOrderOfFirstUse) {
  const auto formats = children(part("numFmts"));
  ASSERT_EQ(formats.size(), 2u);  // the unused style's code is not collected
  // Ids below 164 are reserved for built-in formats. Percent comes first and takes 164, Red has
  // the same code and reuses it, and Thousands gets 165.
  EXPECT_EQ(attributesOf(formats[0]), "numFmtId=164 formatCode=0.0%");
  EXPECT_EQ(attributesOf(formats[1]), "numFmtId=165 formatCode=#,##0.000");
  EXPECT_EQ(book_.styles[1].exportNumFmtId, 164);
  EXPECT_EQ(book_.styles[2].exportNumFmtId, 164);
  EXPECT_EQ(book_.styles[4].exportNumFmtId, 165);
  // A built-in id without a code passes through unchanged and needs no entry in numFmts.
  EXPECT_EQ(book_.styles[5].exportNumFmtId, 14);
}

TEST_F(MixedStylesTest, FontsAreSharedAndWrittenInTheirChildOrder) {
  const auto fonts = children(part("fonts"));
  // Five of the used styles share font 0 and only Themed needs its own. The bold font of the
  // unused style is missing.
  ASSERT_EQ(fonts.size(), 2u);
  // Family, scheme, b and i appear because this font sets them; the plain font of the minimal part
  // has just name, sz and color.
  EXPECT_EQ(childNames(fonts[1]), "name family sz color scheme b i");
  EXPECT_EQ(attributesOf(fonts[1]->FirstChildElement("color")), "theme=4 tint=-0.25");
  EXPECT_EQ(book_.styles[5].fontId, 1);
  EXPECT_EQ(book_.styles[6].fontId, 0);  // tint below 1e-5 counts as none
}

TEST_F(MixedStylesTest, FillsStartWithTheTwoFixedOnes) {
  const auto fills = children(part("fills"));
  ASSERT_EQ(fills.size(), 4u);
  struct Expected {
    const char* pattern;
    const char* children;
  };
  // The first two fills are there whether used or not, so the first fill of a style's own gets id
  // 2.
  const std::array<Expected, 4> expected{{{"patternType=none", ""},
                                          {"patternType=gray125", ""},
                                          {"patternType=solid", "fgColor bgColor"},
                                          {"patternType=solid", "fgColor bgColor"}}};
  for (std::size_t i = 0; i < fills.size(); ++i) {
    const XMLElement* pattern = fills[i]->FirstChildElement("patternFill");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(attributesOf(pattern), expected[i].pattern) << i;
    EXPECT_EQ(childNames(pattern), expected[i].children) << i;
  }
  const XMLElement* red = fills[2]->FirstChildElement("patternFill");
  EXPECT_EQ(attributesOf(red->FirstChildElement("fgColor")), "rgb=FFFF0000");
  // Red gives no background colour, and indexed=64 is written in its place.
  EXPECT_EQ(attributesOf(red->FirstChildElement("bgColor")), "indexed=64");
  const XMLElement* themed = fills[3]->FirstChildElement("patternFill");
  EXPECT_EQ(attributesOf(themed->FirstChildElement("fgColor")), "theme=3");
  EXPECT_EQ(attributesOf(themed->FirstChildElement("bgColor")), "indexed=9");
  EXPECT_EQ(book_.styles[2].fillId, 2);
  EXPECT_EQ(book_.styles[4].fillId, 1);  // gray125 without colours is the fixed fill
  EXPECT_EQ(book_.styles[6].fillId, 3);
}

TEST_F(MixedStylesTest, BordersHaveFiveSidesEach) {
  const auto borders = children(part("borders"));
  // The empty border at 0 and the one from Thousands. The thick border of the unused style is not
  // collected.
  ASSERT_EQ(borders.size(), 2u);
  for (const XMLElement* border : borders) {
    EXPECT_EQ(childNames(border), "left right top bottom diagonal");
  }
  const XMLElement* top = borders[1]->FirstChildElement("top");
  EXPECT_EQ(attributesOf(top), "style=thin");
  // The short form "f00" is normalized on writing: doubled to FF0000, then FF in front.
  EXPECT_EQ(attributesOf(top->FirstChildElement("color")), "rgb=FFFF0000");
  EXPECT_EQ(book_.styles[4].borderId, 1);
}

TEST_F(MixedStylesTest, CellFormatsFollowTheStyleOrder) {
  const auto xfs = children(part("cellXfs"));
  ASSERT_EQ(xfs.size(), 7u);
  // An apply flag is written only where the id differs from 0 or an alignment is set. Thousands
  // has all but applyFont, and its fill counts even though it is the fixed one. The unused style
  // in fourth place falls back to zeros without flags, which keeps the positions of those after
  // it.
  const std::array<const char*, 7> expected{
      "numFmtId=0 fontId=0 fillId=0 borderId=0 xfId=0",
      "numFmtId=164 fontId=0 fillId=0 borderId=0 xfId=0 applyNumberFormat=1",
      "numFmtId=164 fontId=0 fillId=2 borderId=0 xfId=0 applyFill=1 applyNumberFormat=1",
      "numFmtId=0 fontId=0 fillId=0 borderId=0 xfId=0",
      "numFmtId=165 fontId=0 fillId=1 borderId=1 xfId=0 applyBorder=1 applyFill=1 "
      "applyNumberFormat=1 applyAlignment=1",
      "numFmtId=14 fontId=1 fillId=0 borderId=0 xfId=0 applyFont=1 applyNumberFormat=1",
      "numFmtId=0 fontId=0 fillId=3 borderId=0 xfId=0 applyFill=1 applyAlignment=1",
  };
  for (std::size_t i = 0; i < xfs.size(); ++i) EXPECT_EQ(attributesOf(xfs[i]), expected[i]) << i;
  EXPECT_EQ(attributesOf(xfs[4]->FirstChildElement("alignment")),
            "horizontal=center vertical=center wrapText=1");
  EXPECT_EQ(attributesOf(xfs[6]->FirstChildElement("alignment")), "vertical=top");
  // The unused style has no alignment child.
  EXPECT_EQ(xfs[3]->FirstChildElement(), nullptr);
}

TEST_F(MixedStylesTest, ExpressionRulesShareDifferentialFormats) {
  const auto& rules = book_.sheets[0].conditionalFormats;
  // Position 0 is the format read from the file. The first yellow rule adds 1, green adds 2, and
  // the second yellow finds 1 again.
  EXPECT_EQ(rules[0].dxfId, 1);
  EXPECT_EQ(rules[1].dxfId, 2);
  EXPECT_EQ(rules[2].dxfId, 1);
  EXPECT_EQ(rules[3].dxfId, 7);  // a data bar colours no cell through a format
  // One loaded and two added: generation appends the new formats to the workbook's own list.
  ASSERT_EQ(book_.dxfStyles.size(), 3u);

  const auto dxfs = children(part("dxfs"));
  ASSERT_EQ(dxfs.size(), 3u);
  EXPECT_EQ(childNames(dxfs[0]), "fill border");
  // In a differential format the fill colour is written as bgColor, not as the fgColor that cell
  // fills use.
  EXPECT_EQ(attributesOf(dxfs[0]->FirstChildElement("fill")
                             ->FirstChildElement("patternFill")
                             ->FirstChildElement("bgColor")),
            "rgb=FFABCDEF");
  const XMLElement* border = dxfs[0]->FirstChildElement("border");
  EXPECT_EQ(attributesOf(border), "outline=0");
  // The loaded border sets only its bottom, yet the five sides are written.
  EXPECT_EQ(childNames(border), "left right top bottom diagonal");
  EXPECT_EQ(attributesOf(border->FirstChildElement("bottom")->FirstChildElement("color")),
            "indexed=64");
  EXPECT_EQ(childNames(dxfs[1]), "fill");

  // Saving again adds nothing and gives the same part.
  EXPECT_EQ(GenerateStylesXML(book_), xml_);
  EXPECT_EQ(book_.dxfStyles.size(), 3u);
}

TEST_F(MixedStylesTest, TableStylesAndRootAttributes) {
  const XMLElement* tableStyles = part("tableStyles");
  EXPECT_EQ(attributesOf(tableStyles),
            "defaultTableStyle=TableStyleMedium2 defaultPivotStyle=PivotStyleLight16 count=2");
  const auto names = children(tableStyles);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(attributesOf(names[1]), "name=Yours");
  EXPECT_EQ(childNames(part("extLst")), "");
  EXPECT_EQ(attributesOf(root_),
            "xmlns=http://schemas.openxmlformats.org/spreadsheetml/2006/main "
            "xmlns:mc=http://schemas.openxmlformats.org/markup-compatibility/2006 "
            "xmlns:x14ac=http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac "
            "xmlns:x16r2=http://schemas.microsoft.com/office/spreadsheetml/2015/02/main "
            "xmlns:xr=http://schemas.microsoft.com/office/spreadsheetml/2014/revision "
            "mc:Ignorable=x14ac x16r2 xr");
}

TEST_F(MixedStylesTest, PythonReadsTheSamePart) {
  const auto summary = pythonSummary(xml_, kSummaryScript);
  if (!summary) GTEST_SKIP() << "reference tool missing: python3";
  // A list line shows the written count and then the number of children python3 found, so both
  // must agree; extLst has no count and prints its name alone. An xf line gives number format,
  // font, fill and border: "xf 165 0 1 1" is Thousands.
  EXPECT_EQ(*summary,
            "numFmts 2 2\nfonts 2 2\nfills 4 4\nborders 2 2\ncellStyleXfs 1 1\ncellXfs 7 7\n"
            "cellStyles 1 1\ndxfs 3 3\ntableStyles 2 2\nextLst\n"
            "xf 0 0 0 0\nxf 164 0 0 0\nxf 164 0 2 0\nxf 0 0 0 0\nxf 165 0 1 1\nxf 14 1 0 0\n"
            "xf 0 0 3 0\n");
}

TEST(StylesPart, MalformedColourFailsWithTheColourMessage) {
  ExcelWorkbook book = newWorkbook();
  book.styles[0].font.color.rgb = "12345";
  try {
    // The colour is checked when it is written, not when it is set, so the error surfaces here.
    // The handler takes std::invalid_argument; another type would escape and fail the test.
    GenerateStylesXML(book);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid color format: 12345");
  }
}

TEST(StylesPart, CustomIdWithoutACodeIsWrittenAsGeneral) {
  ExcelWorkbook book = newWorkbook();
  // Marks a custom format, but no code is set, so there is nothing to list in numFmts and the id
  // falls back to 0.
  book.styles[0].numFmtId = -1;
  GenerateStylesXML(book);
  EXPECT_EQ(book.styles[0].exportNumFmtId, 0);
}

TEST(StylesPart, ColourListGivesFillOnlyDifferentialFormats) {
  XMLDocument doc;
  // The element is created for this document and has to be inserted into the same one, since
  // tinyxml2 nodes belong to their document.
  doc.InsertEndChild(GenerateDxfsTable(doc, std::vector<std::string>{"FFFF0000", "ff00ff00"}));
  const XMLElement* dxfs = doc.RootElement();
  EXPECT_EQ(attributesOf(dxfs), "count=2");
  const auto entries = children(dxfs);
  ASSERT_EQ(entries.size(), 2u);
  const XMLElement* bg =
      entries[1]->FirstChildElement("fill")->FirstChildElement("patternFill")->FirstChildElement();
  EXPECT_STREQ(bg->Name(), "bgColor");
  EXPECT_EQ(attributesOf(bg), "rgb=ff00ff00");  // as given
}

TEST(StyleEquality, ColoursFontsBordersAndStyles) {
  colorInfo a;
  a.rgb = "FF0000";
  colorInfo b = a;
  b.alpha = 0.5;
  // Alpha takes no part in the comparison, and a tint difference below 1e-5 counts as equal:
  // 0.000005 passes and 0.00002 does not.
  b.tint = 0.000005;
  EXPECT_TRUE(a == b);
  b.tint = 0.00002;
  EXPECT_FALSE(a == b);

  ExcelStyle left = usedStyle("L");
  ExcelStyle right = usedStyle("R");
  // Name, use count, font id and border outline differ here and the styles still compare equal.
  // Book-keeping must not count, or equal formats would not be found again.
  right.useCount = 9;
  right.fontId = 3;
  right.borders.outline = "1";
  EXPECT_TRUE(CompareStyles(left, right));
  // One field per entry, so an entry that still compares equal names the field that the comparison
  // misses. Lambdas without captures convert to plain function pointers.
  const std::vector<void (*)(ExcelStyle&)> changes{
      [](ExcelStyle& s) { s.font.underline = true; },
      [](ExcelStyle& s) { s.font.size = 12; },
      [](ExcelStyle& s) { s.fillBgColor.rgb = "00FF00"; },
      [](ExcelStyle& s) { s.fillPattern = "solid"; },
      [](ExcelStyle& s) { s.borders.diagonalColor.theme.assign(1, '1'); },  // by character:
      [](ExcelStyle& s) { s.numFmt.assign(1, '0'); },  // GCC 12 misreads these literals (-Wrestrict)
      [](ExcelStyle& s) { s.numFmtId = 2; },
      [](ExcelStyle& s) { s.verticalAlignment = "top"; },
      [](ExcelStyle& s) { s.wrapText = true; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // A new copy for each entry keeps the changes from adding up, which would hide a missed field
    // behind an earlier one.
    ExcelStyle changed = right;
    changes[i](changed);
    EXPECT_FALSE(CompareStyles(left, changed)) << i;
  }
  ExcelStyle bold = left;
  bold.font.bold = true;
  EXPECT_FALSE(CompareFonts(left, bold));
  // Both functions take whole styles but look at their own part, so a bold font leaves the fills
  // equal.
  EXPECT_TRUE(CompareFills(left, bold));
}

}  // namespace
