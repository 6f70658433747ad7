// Reading the styles part: a hand-written part as real files have it, the date class of
// number formats, colours, differential formats, table-style defaults, conditional-format
// rules, malformed parts, and a round trip through the styles writer.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/styles_reader.h"
#include "workbook/styles_writer.h"
#include "workbook/workbook_model.h"

namespace {

using zyl::ExcelConditionalFormatting;
using zyl::ExcelSheet;
using zyl::ExcelStyle;
using zyl::ExcelWorkbook;

// Drives the styles reader with XML text and checks the records it fills in. ParseStylesheetText
// puts cell formats, differential formats and table-style defaults into an ExcelWorkbook,
// ClassifyStyles decides whether a number format shows a date, a time or both, and
// ParseConditionalFormats adds rules to an ExcelSheet. The round-trip test passes
// GenerateStylesXML output back to the reader twice. The part below is irregular on purpose, with
// a repeated format id, ids beyond their lists and values that are not numbers, and the first test
// depends on these positions.
constexpr const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
  <numFmts count="4">
    <numFmt numFmtId="164" formatCode="dd/mm/yyyy hh:mm"/>
    <numFmt numFmtId="165" formatCode="mmm-yy"/>
    <numFmt numFmtId="166" formatCode="0.00"/>
    <numFmt numFmtId="166" formatCode="[h]:mm:ss"/>
  </numFmts>
  <fonts count="3">
    <font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>
    <font><b val="0"/><i val="0"/><u val="none"/><sz val="10.5"/><color rgb="FFFF0000" tint="x"/><name val="Arial"/></font>
    <font><i/><u/><sz val="big"/><color indexed="12" tint="-0.25"/><name/></font>
  </fonts>
  <fills count="3">
    <fill><patternFill patternType="none"/></fill>
    <fill><patternFill patternType="gray125"/></fill>
    <fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill></fill>
  </fills>
  <borders count="2">
    <border><left/><right/><top/><bottom/><diagonal/></border>
    <border outline="0"><left style="thin"><color auto="1"/></left><right/><top style="double"><color rgb="FF0000FF"/></top><bottom style="thick"/><diagonal/></border>
  </borders>
  <cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
  <cellXfs count="6">
    <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
    <xf numFmtId="14" fontId="1" fillId="2" borderId="1" xfId="0" applyNumberFormat="1"/>
    <xf numFmtId="164" fontId="2" fillId="1" borderId="0" xfId="0">
      <alignment horizontal="center" vertical="top" wrapText="1"/>
    </xf>
    <xf numFmtId="165" fontId="9" fillId="7" borderId="5"/>
    <xf numFmtId="166"/>
    <xf numFmtId="170" fontId="-1"/>
  </cellXfs>
  <cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
  <dxfs count="1">
    <dxf><font><b/><color rgb="FF9C0006"/></font><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill>
      <border outline="0"><bottom style="thin"/></border></dxf>
  </dxfs>
  <tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>
</styleSheet>
)";

// A cell format's place in cellXfs is its index in book.styles, and its font, fill and border ids
// are zero-based positions in their own lists. The second format, with fontId 1, fillId 2 and
// borderId 1, thus takes the Arial font, the solid fill and the border with a thin left side.
TEST(StylesReader, ReadsAPartAsFilesHaveIt) {
  ExcelWorkbook book;
  // This style must be gone after parsing: the count below is 6, not 7, so reading replaces the
  // list and does not add to it.
  book.styles.emplace_back("Old", "Arial", "", 11, "", "");
  zyl::ParseStylesheetText(kStyles, book);
  ASSERT_EQ(book.styles.size(), 6u);
  std::vector<std::string> names;
  for (const ExcelStyle& style : book.styles) names.push_back(style.name);
  // The names come from the position, counted from 1 after "Default"; the "Normal" in the part's
  // cellStyles is not used.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Style2", "Style3", "Style4", "Style5", "Style6"}));

  const ExcelStyle& plain = book.styles[0];
  EXPECT_EQ(plain.font.name, "Calibri");
  EXPECT_EQ(plain.font.family, "2");
  EXPECT_EQ(plain.font.scheme, "minor");
  EXPECT_EQ(plain.font.size, 11);
  EXPECT_EQ(plain.font.color.theme, "1");
  EXPECT_EQ(plain.fillPattern, "none");
  EXPECT_EQ(plain.styleType, ExcelStyle::NotDateTime);

  const ExcelStyle& dated = book.styles[1];
  EXPECT_TRUE(dated.font.bold);  // a b element counts whatever its val
  EXPECT_FALSE(dated.font.italic);
  // An underline element with the value "none" does not count as underlined, although the bold
  // element above counts by being present.
  EXPECT_FALSE(dated.font.underline);
  // The part says 10.5; the size is kept as a whole number and the fraction is dropped.
  EXPECT_EQ(dated.font.size, 10);
  EXPECT_EQ(dated.font.color.rgb, "FFFF0000");
  // The tint "x" is not a number, so the tint stays at zero and the rest of the colour is still
  // read.
  EXPECT_EQ(dated.font.color.tint, 0.0);
  EXPECT_EQ(dated.numFmtId, 14);
  // Id 14 is built in and has no code in the part, so the code stays empty and the date class
  // below comes from the id alone.
  EXPECT_EQ(dated.numFmt, "");
  EXPECT_EQ(dated.exportNumFmtId, 14);
  EXPECT_EQ(dated.styleType, ExcelStyle::Date);
  EXPECT_EQ(dated.fillPattern, "solid");
  EXPECT_EQ(dated.fillColor.rgb, "FFFFFF00");
  // For cell formats the foreground colour goes to fillColor and the background colour to
  // fillBgColor. Differential formats differ, as checked further down.
  EXPECT_EQ(dated.fillBgColor.indexed, "64");
  EXPECT_EQ(dated.borders.left, "thin");
  EXPECT_TRUE(dated.borders.leftColor.empty());  // automatic colour
  EXPECT_EQ(dated.borders.top, "double");
  EXPECT_EQ(dated.borders.topColor.rgb, "FF0000FF");
  EXPECT_EQ(dated.borders.bottom, "thick");
  EXPECT_EQ(dated.borders.right, "");
  EXPECT_EQ(dated.borders.outline, "");  // not read for cell formats

  const ExcelStyle& custom = book.styles[2];
  EXPECT_TRUE(custom.font.italic);
  EXPECT_TRUE(custom.font.underline);
  EXPECT_FALSE(custom.font.bold);
  EXPECT_EQ(custom.font.size, 11);  // not numeric: unchanged
  EXPECT_EQ(custom.font.name, "");
  EXPECT_EQ(custom.font.color.indexed, "12");
  EXPECT_DOUBLE_EQ(custom.font.color.tint, -0.25);
  EXPECT_EQ(custom.numFmt, "dd/mm/yyyy hh:mm");
  // Once the code for id 164 is found, the text stands for the format and the id becomes -1. An id
  // whose code is missing is kept instead, as the last style shows with 170.
  EXPECT_EQ(custom.numFmtId, -1);
  EXPECT_EQ(custom.styleType, ExcelStyle::DateTime);
  EXPECT_EQ(custom.horizontalAlignment, "center");
  EXPECT_EQ(custom.verticalAlignment, "top");
  EXPECT_TRUE(custom.wrapText);
  EXPECT_EQ(custom.fillPattern, "gray125");

  // Ids past the end of the lists leave the formats as the cell-format step made them.
  const ExcelStyle& dangling = book.styles[3];
  // The part asks for font 9 out of 3. The size is 0 here, while a font that was found but had an
  // unreadable size gives 11, so the two cases can be told apart.
  EXPECT_EQ(dangling.font.size, 0);
  EXPECT_EQ(dangling.fillPattern, "");
  EXPECT_EQ(dangling.numFmt, "mmm-yy");
  EXPECT_EQ(dangling.styleType, ExcelStyle::Date);
  EXPECT_EQ(book.styles[4].numFmt, "[h]:mm:ss");  // a repeated id keeps the last code
  EXPECT_EQ(book.styles[4].styleType, ExcelStyle::Time);
  EXPECT_EQ(book.styles[5].numFmtId, 170);  // custom id without its code
  EXPECT_EQ(book.styles[5].numFmt, "");
  // This format has fontId -1; a negative id is treated like one past the end of the list.
  EXPECT_EQ(book.styles[5].font.size, 0);

  ASSERT_EQ(book.dxfStyles.size(), 1u);
  const ExcelStyle& dxf = book.dxfStyles[0];
  // The part gives this colour as the background of the pattern, yet it is expected in fillColor:
  // a differential format's background is its visible fill.
  EXPECT_EQ(dxf.fillColor.rgb, "FFFFC7CE");
  EXPECT_TRUE(dxf.font.bold);
  EXPECT_EQ(dxf.font.color.rgb, "FF9C0006");
  // The outline flag is kept for differential formats, unlike for the cell formats above.
  EXPECT_EQ(dxf.borders.outline, "0");
  EXPECT_EQ(dxf.borders.bottom, "thin");
  EXPECT_EQ(dxf.name, "");

  EXPECT_EQ(book.tableStyles.defaultTableStyle, "TableStyleMedium2");
  EXPECT_EQ(book.tableStyles.defaultPivotStyle, "PivotStyleLight16");
  // The element has a count of 0 and no children, so there are no names to read.
  EXPECT_TRUE(book.tableStyles.styleNames.empty());
}

// Quoted text, characters after a backslash, and colours, conditions or locales in brackets must
// not count as date letters, but a bracketed [h] or [mm] is elapsed time and does. So in yyyy"h"mm
// the h is literal, the mm stays a month and the result is Date. In "mm/dd hh" the mm comes before
// the hour, so it is a month too and the code is a DateTime.
TEST(StylesReader, ClassifiesCustomCodesByTheirLetters) {
  // "m" is a minute right after an hour or right before seconds, a month otherwise.
  const struct {
    const char* code;
    ExcelStyle::StyleType type;
  } cases[] = {
      {"0.00", ExcelStyle::NotDateTime}, {"yyyy", ExcelStyle::Date},
      {"ss", ExcelStyle::Time},          {"dd/mm/yyyy", ExcelStyle::Date},
      {"yyyy-mm-dd", ExcelStyle::Date},  {"mmm d, yyyy", ExcelStyle::Date},
      {"hh:mm", ExcelStyle::Time},       {"[h]:mm:ss", ExcelStyle::Time},
      {"mm:ss", ExcelStyle::Time},       {"mmss.0", ExcelStyle::Time},
      {"h:mm AM/PM", ExcelStyle::Time},  {"h:mm a/p", ExcelStyle::Time},
      {"yyyy-mm-dd hh:mm", ExcelStyle::DateTime}, {"d/m/yy\\ hh:mm:ss;@", ExcelStyle::DateTime},
      {"mm/dd hh", ExcelStyle::DateTime}, {"yyyy;mm", ExcelStyle::Date},
      {"0.0\" days\"", ExcelStyle::NotDateTime}, {"YYYY", ExcelStyle::Date},
      {"yyyy\"h\"mm", ExcelStyle::Date}, {"yyyy\\hmm", ExcelStyle::Date},
      {"#,##0", ExcelStyle::NotDateTime}, {"[Red]0.00", ExcelStyle::NotDateTime},
      {"[Red]yyyy-mm-dd", ExcelStyle::Date}, {"[>=100]mm-dd", ExcelStyle::Date},
      {"#,##0.00 \"USD\"", ExcelStyle::NotDateTime}, {"0\\h", ExcelStyle::NotDateTime},
      {"[$-409]d-mmm-yy", ExcelStyle::Date}, {"[mm]:ss", ExcelStyle::Time},
      {"_-* #,##0_-", ExcelStyle::NotDateTime}, {"General", ExcelStyle::NotDateTime},
  };
  for (const auto& c : cases) {
    std::vector<ExcelStyle> styles(1);
    // The value -1 makes the code text decide the class; it is the same mark the reader leaves on
    // a custom format.
    styles[0].numFmtId = -1;
    styles[0].numFmt = c.code;
    zyl::ClassifyStyles(styles);
    // The code is printed with a failure because the cases share this one line.
    EXPECT_EQ(styles[0].styleType, c.type) << c.code;
  }
  std::vector<ExcelStyle> builtin(3);
  builtin[0].numFmtId = 22;   // date and time
  builtin[1].numFmtId = 21;   // time
  builtin[2].numFmtId = 200;  // custom id without a code
  builtin[2].numFmt = "";
  zyl::ClassifyStyles(builtin);
  // The expected value is looked up, not written out, so this checks that ClassifyStyles agrees
  // with builtinFormatStyleType for built-in ids.
  EXPECT_EQ(builtin[0].styleType, zyl::builtinFormatStyleType(22));
  EXPECT_EQ(builtin[1].styleType, zyl::builtinFormatStyleType(21));
  // With no code to go by and an id that is not built in, the format falls back to a plain number.
  EXPECT_EQ(builtin[2].styleType, ExcelStyle::NotDateTime);
}

// The cases leave out one required section at a time, or give a table-style count that cannot be
// read. The count 99999999999 is made of digits but does not fit in 32 bits, and it must be
// refused with the same message as "two" and not be cut down to some other number.
TEST(StylesReader, MalformedPartsFailWithClearMessages) {
  const struct {
    const char* xml;
    // Compared as a prefix, so a case can leave out text that follows, such as the XML parser's
    // own detail.
    const char* message;
  } cases[] = {
      {"<styleSheet><cellXfs>", "Failed to parse XML content: "},
      {"<styles/>", "Invalid or missing root element: styleSheet"},
      {"<styleSheet><fonts/><fills/><borders/></styleSheet>",
       "cellXfs element not found in the stylesheet."},
      {"<styleSheet><cellXfs><xf/></cellXfs><fills/><borders/></styleSheet>",
       "No <fonts> element found in the stylesheet."},
      {"<styleSheet><cellXfs/><fonts/><fills/></styleSheet>",
       "No <borders> element found in the stylesheet."},
      {"<styleSheet><cellXfs/><fonts/><borders/></styleSheet>",
       "No <fills> element found in the stylesheet."},
      {"<styleSheet><cellXfs/><fonts/><borders/><fills/><tableStyles count=\"two\"/></styleSheet>",
       "The table-style count is not a whole number: \"two\""},
      {"<styleSheet><cellXfs/><fonts/><borders/><fills/><tableStyles count=\"99999999999\"/></styleSheet>",
       "The table-style count is not a whole number: \"99999999999\""},
  };
  for (const auto& c : cases) {
    // A new workbook for each case keeps a half-finished read from reaching the next one.
    ExcelWorkbook book;
    try {
      zyl::ParseStylesheetText(c.xml, book);
      // ADD_FAILURE records the problem without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error for " << c.xml;
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match at the start alone, which makes this a
      // starts-with test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  ExcelWorkbook book;
  EXPECT_THROW(zyl::ParseStylesheet(nullptr, book), std::runtime_error);
  // The call is repeated to look at the message. If nothing were thrown this block would pass
  // silently, which is why the check above is needed as well.
  try {
    zyl::ParseStylesheet(nullptr, book);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid XML document.");
  }
}

TEST(StylesReader, TableStyleNamesAreReadWhenCounted) {
  ExcelWorkbook book;
  zyl::ParseStylesheetText(
      "<styleSheet><cellXfs/><fonts/><borders/><fills/>"
      "<tableStyles count=\"2\"><style name=\"Mine\"/><tableStyle name=\"Skipped\"/><style name=\"Yours\"/></tableStyles>"
      "</styleSheet>",
      book);
  // Names are taken from the style children; the tableStyle child between them is passed over and
  // does not end the list.
  EXPECT_EQ(book.tableStyles.styleNames, (std::vector<std::string>{"Mine", "Yours"}));
  // An empty cellXfs is valid and gives no styles, unlike a missing one, which is an error.
  EXPECT_TRUE(book.styles.empty());
}

// The four styles cover different paths: plain defaults, a custom date code, a built-in id with
// theme colours, and a custom time code. The first read is compared with the hand-built styles
// field by field, because the writer fills in some values. The second is compared as whole text
// and whole styles, since by then there should be nothing left to fill in.
TEST(StylesReader, RoundTripThroughTheWriter) {
  ExcelWorkbook book;
  book.styles.emplace_back("Default", "Arial", "FF000000", 11, "", "");
  book.styles[0].useCount = 3;
  ExcelStyle date("Date", "Calibri", "FF00FF00", 14, "FFFFFF00", "solid");
  date.numFmtId = -1;
  date.numFmt = "dd.yyyy";
  date.font.bold = true;
  date.font.underline = true;
  date.horizontalAlignment = "right";
  date.wrapText = true;
  date.borders.top = "thin";
  date.borders.topColor.rgb = "FF0000FF";
  date.borders.diagonal = "dashed";
  date.useCount = 1;
  book.styles.push_back(date);
  ExcelStyle builtin("Builtin", "Arial", "FF000000", 9, "", "");
  builtin.numFmtId = 10;
  builtin.font.italic = true;
  // The constructor has set an RGB value; clearing the colour first leaves the theme as its sole
  // source.
  builtin.font.color = zyl::colorInfo{};
  builtin.font.color.theme = "4";
  // One half is exact in binary, so the colour can be compared for equality after going through
  // text.
  builtin.font.color.tint = 0.5;
  builtin.fillPattern = "solid";
  builtin.fillColor.theme = "3";
  // Checked on its own after the loop, because the loop does not compare background colours.
  builtin.fillBgColor.indexed = "64";
  builtin.useCount = 1;
  book.styles.push_back(builtin);
  ExcelStyle time("Time", "Arial", "FF000000", 11, "", "");
  time.numFmtId = -1;
  time.numFmt = "hh:mm";
  time.useCount = 1;
  book.styles.push_back(time);
  zyl::ExcelBorders dxfBorders;
  dxfBorders.outline = "0";
  dxfBorders.bottom = "double";
  zyl::colorInfo dxfFill;
  dxfFill.rgb = "FFABCDEF";
  book.dxfStyles.emplace_back(dxfBorders, dxfFill);
  book.tableStyles.defaultTableStyle = "TableStyleLight9";
  book.tableStyles.defaultPivotStyle = "PivotStyleLight16";
  book.tableStyles.styleNames = {"Mine"};

  const std::string xml = zyl::GenerateStylesXML(book);
  ExcelWorkbook loaded;
  zyl::ParseStylesheetText(xml, loaded);
  // An assertion, not an expectation, because the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(loaded.styles.size(), book.styles.size()) << xml;
  // What the writer keeps comes back; "none" and the default background colour are
  // what the writer puts in for an empty fill.
  for (size_t i = 0; i < book.styles.size(); ++i) {
    // Names are left out of the comparison: the reader names styles by position, so "Date" comes
    // back as "Style2".
    const ExcelStyle& a = loaded.styles[i];
    const ExcelStyle& b = book.styles[i];
    EXPECT_EQ(a.font.name, b.font.name) << i;
    EXPECT_EQ(a.font.size, b.font.size) << i;
    EXPECT_EQ(a.font.bold, b.font.bold) << i;
    EXPECT_EQ(a.font.italic, b.font.italic) << i;
    EXPECT_EQ(a.font.underline, b.font.underline) << i;  // the font's u element
    EXPECT_TRUE(a.font.color == b.font.color) << i;
    EXPECT_EQ(a.numFmt, b.numFmt) << i;
    EXPECT_EQ(a.numFmtId, b.numFmtId) << i;
    EXPECT_EQ(a.horizontalAlignment, b.horizontalAlignment) << i;
    EXPECT_EQ(a.wrapText, b.wrapText) << i;
    EXPECT_TRUE(a.borders == b.borders) << i;
    EXPECT_TRUE(a.fillColor == b.fillColor) << i;
    EXPECT_EQ(a.fillPattern, b.fillPattern.empty() ? "none" : b.fillPattern) << i;
  }
  EXPECT_EQ(loaded.styles[2].fillBgColor.indexed, "64");
  // Written again, the loaded styles give the same part and read back equal.
  for (ExcelStyle& style : loaded.styles) style.useCount = 1;
  // The loaded styles were given a use count first, since the hand-built ones had one as well and
  // the part itself carries none.
  const std::string again = zyl::GenerateStylesXML(loaded);
  // The first style had a use count of 3 in the first writing and has 1 now, so equal text also
  // shows that the size of the count does not reach the part.
  EXPECT_EQ(again, xml);
  ExcelWorkbook reloaded;
  zyl::ParseStylesheetText(again, reloaded);
  ASSERT_EQ(reloaded.styles.size(), loaded.styles.size());
  for (size_t i = 0; i < loaded.styles.size(); ++i) {
    EXPECT_TRUE(zyl::CompareStyles(reloaded.styles[i], loaded.styles[i])) << i;
  }
  EXPECT_EQ(loaded.styles[1].styleType, ExcelStyle::Date);
  // Built-in id 10 is not a date format, and the style has no code that could say otherwise.
  EXPECT_EQ(loaded.styles[2].styleType, ExcelStyle::NotDateTime);
  EXPECT_EQ(loaded.styles[3].styleType, ExcelStyle::Time);  // m after h is a minute
  ASSERT_EQ(loaded.dxfStyles.size(), book.dxfStyles.size());
  EXPECT_EQ(loaded.dxfStyles[0].fillColor.rgb, "FFABCDEF");
  EXPECT_EQ(loaded.dxfStyles[0].borders.bottom, "double");
  EXPECT_EQ(loaded.tableStyles.defaultTableStyle, "TableStyleLight9");
  EXPECT_EQ(loaded.tableStyles.defaultPivotStyle, "PivotStyleLight16");
  EXPECT_EQ(loaded.tableStyles.styleNames, book.tableStyles.styleNames);
}

// The first block holds ten rules with priorities 1 to 10 in document order, so the rule at index
// i has priority i + 1. The second block has no range, and its rule with priority 11 must be
// dropped, which is why ten rules are expected and not eleven.
TEST(StylesReader, ConditionalFormatRules) {
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse(R"(<worksheet>
  <conditionalFormatting sqref="A1:A9">
    <cfRule type="colorScale" priority="1"><colorScale>
      <cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/>
      <color rgb="FFF8696B"/><color rgb="FFFFEB84"/><color rgb="FF63BE7B"/></colorScale></cfRule>
    <cfRule type="expression" dxfId="2" priority="2"><formula>$A1&gt;5</formula></cfRule>
    <cfRule type="top10" dxfId="1" priority="3" rank="5" percent="1"/>
    <cfRule type="top10" priority="4" rank="3" bottom="1"/>
    <cfRule type="iconSet" priority="5"><iconSet iconSet="3Arrows" reverse="1"><cfvo type="percent" val="0"/></iconSet></cfRule>
    <cfRule type="aboveAverage" priority="6"/>
    <cfRule type="containsText" priority="7" operator="containsText" text="x"><formula>NOT(ISERROR(SEARCH("x",A1)))</formula></cfRule>
    <cfRule type="aboveAverage" priority="8" aboveAverage="0"/>
    <cfRule type="colorScale" priority="9"><colorScale><cfvo type="num" val="2"/><cfvo type="max"/>
      <color theme="4"/><color rgb="FF00FF00"/></colorScale></cfRule>
    <cfRule type="dataBar" priority="10"><dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>
  </conditionalFormatting>
  <conditionalFormatting><cfRule type="expression" priority="11"/></conditionalFormatting>
</worksheet>)"),
            tinyxml2::XML_SUCCESS);

  // The rules of a document are those of its root element.
  ExcelSheet fromDocument;
  zyl::ParseConditionalFormats(&doc, fromDocument);
  EXPECT_EQ(fromDocument.conditionalFormats.size(), 10u);

  ExcelSheet sheet;
  // The root element is passed directly here, and it must give the same ten rules as the document
  // did.
  zyl::ParseConditionalFormats(doc.RootElement(), sheet);
  const auto& rules = sheet.conditionalFormats;
  // The checks below index the list up to 9, so the test has to stop here if the count is wrong.
  ASSERT_EQ(rules.size(), 10u);
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].targetRange, "A1:A9");
    EXPECT_EQ(rules[i].priority, static_cast<int>(i) + 1);
    // Has to be an assertion because the next line goes through the pointer.
    ASSERT_TRUE(rules[i].keptRule);  // written back as it was read
    EXPECT_STREQ(rules[i].keptRule->RootElement()->Name(), "cfRule");
  }
  // The number of cfvo entries decides the kind: three give a three-colour scale, and the two in
  // rule 9 give a two-colour one.
  EXPECT_EQ(rules[0].type, ExcelConditionalFormatting::ThreeColorSliding);
  EXPECT_EQ(rules[0].midType, "percentile");
  EXPECT_EQ(rules[0].midValue, 50.0);
  EXPECT_EQ(rules[0].maxColor.rgb, "FF63BE7B");
  EXPECT_EQ(rules[1].type, ExcelConditionalFormatting::Expression);
  // The part holds the escaped form of the greater-than sign; the expression is kept decoded.
  EXPECT_EQ(rules[1].expression, "$A1>5");
  EXPECT_EQ(rules[1].dxfId, 2);
  EXPECT_EQ(rules[2].rule, "Top");
  EXPECT_EQ(rules[2].count, 5);
  EXPECT_EQ(rules[2].dxfId, 1);
  // Both rules have the type top10; the bottom attribute is what separates this one from the rule
  // before it.
  EXPECT_EQ(rules[3].rule, "Bottom");
  EXPECT_EQ(rules[4].iconStyle, "3Arrows");
  EXPECT_TRUE(rules[4].reverseOrder);
  // The rule has no aboveAverage attribute, and a missing one means above. The value "0" two rules
  // further on turns it into below.
  EXPECT_EQ(rules[5].averageRule, "AboveAverage");
  // The reader has no type for containsText, so the rule stays Unset, but it is not lost: the kept
  // XML still carries its original type.
  EXPECT_EQ(rules[6].type, ExcelConditionalFormatting::Unset);
  EXPECT_STREQ(rules[6].keptRule->RootElement()->Attribute("type"), "containsText");
  EXPECT_EQ(rules[7].averageRule, "BelowAverage");
  EXPECT_EQ(rules[8].type, ExcelConditionalFormatting::TwoColorSliding);
  // Limits are assigned by position: the first entry is the lower end even though its own type is
  // "num" and not "min".
  EXPECT_EQ(rules[8].minType, "num");
  EXPECT_EQ(rules[8].minValue, 2.0);
  EXPECT_EQ(rules[8].minColor.theme, "4");
  EXPECT_EQ(rules[8].maxType, "max");
  EXPECT_EQ(rules[8].maxColor.rgb, "FF00FF00");
  EXPECT_EQ(rules[9].barColor.rgb, "FF638EC6");

  tinyxml2::XMLDocument bad;
  ASSERT_EQ(bad.Parse("<w><conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"x\"/>"
                      "</conditionalFormatting></w>"),
            tinyxml2::XML_SUCCESS);
  ExcelSheet failed;
  // A priority that is not a number is an error, unlike a font size or tint, where the reader
  // carries on without the value. The root is named "w" here, so its name is not what causes the
  // failure.
  EXPECT_THROW(zyl::ParseConditionalFormats(bad.RootElement(), failed), std::runtime_error);
}

}  // namespace
