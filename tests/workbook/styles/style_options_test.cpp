// Colour texts, lightness, JSON style options, number-format classes, removal of unused
// styles, colour objects and border words.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/style_options.h"
#include "workbook/styles_writer.h"
#include "workbook/workbook_model.h"

namespace {

using namespace zyl;
using json = nlohmann::json;

// The message of the exception `action` throws, or "" when it throws none.
template <typename Action>
std::string errorOf(Action action) {
  // Exceptions not derived from std::exception pass through to gtest. An exception with an empty
  // message looks the same as none, so callers compare against the full text.
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Style 0 is the pattern that new styles are copied from unless the workbook is read-only. The
// Arial, 000000 and size 11 expected in later tests come from here.
ExcelWorkbook newWorkbook() {
  ExcelWorkbook book;
  book.styles.emplace_back("Default", "Arial", "000000", 11, "", "");
  book.sheets.emplace_back();
  return book;
}

// Returns a reference into book.styles, which a later call that adds a style may leave dangling;
// the tests therefore look the style up again after such calls. A missing name throws and so fails
// the test.
ExcelStyle& styleNamed(ExcelWorkbook& book, const std::string& name) {
  for (auto& style : book.styles) {
    if (style.name == name) return style;
  }
  throw std::logic_error("no style " + name);
}

TEST(ColorText, NormalizesNamesShortFormsAndRejectsMalformedTexts) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The result has eight digits with alpha first. A three-digit text has its digits doubled and
  // gets FF in front: "f0a" becomes FF00AA and then FFFF00AA. Eight digits keep their own alpha, a
  // leading # is dropped even before a name, and an empty text stays empty instead of turning
  // black.
  for (const Case& c : std::vector<Case>{{"Red", "FFFF0000"},
                                         {"#0f0", "FF00FF00"},
                                         {"80FF0000", "80FF0000"},
                                         {"grey", "FF808080"},
                                         {"#NAVY", "FF000080"},
                                         {"f0a", "FFFF00AA"},
                                         {"", ""}}) {
    EXPECT_EQ(NormalizeColor(c.text), c.expected) << c.text;
  }
  // Five digits fail on the length, while #GGHHII has a valid length and fails on its digits. Both
  // messages repeat the text as it was given, including the #.
  EXPECT_EQ(errorOf([] { NormalizeColor("12345"); }), "Invalid color format: 12345");
  EXPECT_EQ(errorOf([] { NormalizeColor("#GGHHII"); }), "Invalid RGB color value: #GGHHII");
}

TEST(ColorText, LightnessIgnoresAlphaAndRejectsOtherLengths) {
  struct Case {
    const char* text;
    bool light;
  };
  // The two greys pin the limit: 0x80, or 128, still counts as dark and 0x81, or 129, as light.
  // FF000080 is judged by its last six digits, and an empty text counts as light.
  for (const Case& c : std::vector<Case>{{"FFFF00", true},
                                         {"000080", false},
                                         {"FF000080", false},
                                         {"#ffffff", true},
                                         {"", true},
                                         {"808080", false},
                                         {"818181", true}}) {
    EXPECT_EQ(isLightColor(c.text), c.light) << c.text;
  }
  // The short form that NormalizeColor accepts is an error here, so a colour has to be expanded
  // before its lightness is asked for.
  EXPECT_EQ(errorOf([] { isLightColor("FFF"); }), "Hex color must be a 6-character string:FFF");
  EXPECT_EQ(errorOf([] { isLightColor("FFGG00"); }), "Invalid hex digit in color.");
  // Bytes outside ASCII stay as they are, so the capital umlaut is not lowered.
  EXPECT_EQ(toLower2("AbC-Ä"), "abc-Ä");
}

TEST(StyleOptions, FillColourMakesTheFontWhiteOnADarkFillUnlessAColourIsGiven) {
  ExcelWorkbook book = newWorkbook();
  SetExcelStyleOptions(book, "Head", json::parse(R"({"FillColor": "navy"})"));
  ASSERT_EQ(book.styles.size(), 2u);
  const ExcelStyle& head = book.styles[1];
  EXPECT_EQ(head.name, "Head");
  EXPECT_EQ(head.font.name, "Arial");  // copied from style 0
  EXPECT_EQ(head.fillColor.rgb, "FF000080");
  EXPECT_EQ(head.fillPattern, "solid");
  // White is set because navy is dark; style 0 would have given 000000.
  EXPECT_EQ(head.font.color.rgb, "FFFFFFFF");

  SetExcelStyleOptions(book, "Red", json::parse(R"({"FillColor": "navy", "Color": "FF0000"})"));
  // An explicit colour wins over the automatic white even on the dark fill. It is stored as
  // written, with six digits, whereas the fill colour is normalized to eight.
  EXPECT_EQ(styleNamed(book, "Red").font.color.rgb, "FF0000");
  SetExcelStyleOptions(book, "Light", json::parse(R"({"FillColor": "yellow"})"));
  EXPECT_EQ(styleNamed(book, "Light").font.color.rgb, "000000");
  // An existing style is changed in place.
  SetExcelStyleOptions(book, "Head", json::parse(R"({"Font": "Calibri", "FontSize": 14})"));
  // Default, Head, Red and Light: the second call for Head added nothing.
  EXPECT_EQ(book.styles.size(), 4u);
  EXPECT_EQ(book.styles[1].font.name, "Calibri");
  EXPECT_EQ(book.styles[1].font.size, 14);
  // Keys that are absent from the options leave their fields alone, so the earlier fill survives.
  EXPECT_EQ(book.styles[1].fillColor.rgb, "FF000080");
}

TEST(StyleOptions, TextKeysSetTheirFields) {
  ExcelWorkbook book = newWorkbook();
  // Indexes and theme numbers arrive as strings, the number format id as a number. A key that is
  // not known is passed over, whatever the type of its value.
  SetExcelStyleOptions(book, "S", json::parse(R"({
      "FontFamily": "2", "FontScheme": "minor", "ColorTheme": "4", "FillPattern": "gray125",
      "FillColorIndex": "9", "FillBgColor": "00ff00", "FillBgColorIndex": "64",
      "NumFormat": "0.0%", "NumFormatCode": -1, "Unknown": [1, 2]})"));
  const ExcelStyle& s = book.styles[1];
  EXPECT_EQ(s.font.family, "2");
  EXPECT_EQ(s.font.scheme, "minor");
  EXPECT_EQ(s.font.color.theme, "4");
  EXPECT_EQ(s.fillPattern, "gray125");
  EXPECT_EQ(s.fillColor.indexed, "9");
  EXPECT_EQ(s.fillBgColor.rgb, "00ff00");  // kept as given
  EXPECT_EQ(s.fillBgColor.indexed, "64");
  EXPECT_EQ(s.numFmt, "0.0%");
  EXPECT_EQ(s.numFmtId, -1);
  EXPECT_EQ(s.styleType, ExcelStyle::NotDateTime);
}

TEST(StyleOptions, AlignmentWords) {
  struct Case {
    const char* text;
    const char* horizontal;
    const char* vertical;
    const char* error;
  };
  // Words are split at commas, lower-cased and stripped of blanks and tabs, even inside a word. An
  // empty piece at the end is ignored, but an empty one before a comma is an error whose message
  // ends after the colon. In "left,,top" the first word is already applied when the second fails,
  // and "top" is not reached.
  for (const Case& c : std::vector<Case>{
           {"Center, TOP", "center", "top", ""},
           {"middle", "", "middle", ""},
           {"left,", "left", "", ""},
           {"", "", "", ""},
           {" r i g h t ,\tbottom", "right", "bottom", ""},
           {"justify", "", "", "Invalid Alignment value: justify"},
           {",left", "", "", "Invalid Alignment value: "},
           {"left,,top", "left", "", "Invalid Alignment value: "},
       }) {
    // A new workbook for each case, so no alignment carries over from the case before.
    ExcelWorkbook book = newWorkbook();
    json options;
    // Assigned directly rather than parsed, because JSON text does not allow the raw tab that one
    // case contains.
    options["Alignment"] = c.text;
    EXPECT_EQ(errorOf([&] { SetExcelStyleOptions(book, "A", options); }), c.error) << c.text;
    // The style is added before its options are read, so back() is "A" even when the call threw.
    EXPECT_EQ(book.styles.back().horizontalAlignment, c.horizontal) << c.text;
    EXPECT_EQ(book.styles.back().verticalAlignment, c.vertical) << c.text;
  }
}

TEST(StyleOptions, DecorationAndTextWrap) {
  ExcelWorkbook book = newWorkbook();
  // Style B starts as a copy of style 0 and so begins italic. The first Decoration must clear that
  // flag, which shows that the key sets both flags and does not just switch on the ones it names.
  book.styles[0].font.italic = true;
  SetExcelStyleOptions(book, "B", json::parse(R"({"Decoration": "Bold"})"));
  EXPECT_TRUE(book.styles[1].font.bold);
  EXPECT_FALSE(book.styles[1].font.italic);
  SetExcelStyleOptions(book, "B", json::parse(R"({"Decoration": "Italic bold"})"));
  EXPECT_FALSE(book.styles[1].font.bold);  // case-sensitive
  EXPECT_TRUE(book.styles[1].font.italic);

  struct Case {
    const char* options;
    bool wrap;
  };
  // Numbers count as true unless they are zero. Values that are neither booleans nor numbers
  // switch wrapping on, even the text "no" and null.
  for (const Case& c : std::vector<Case>{{R"({"TextWrap": true})", true},
                                         {R"({"TextWrap": false})", false},
                                         {R"({"TextWrap": 0})", false},
                                         {R"({"TextWrap": 2.5})", true},
                                         {R"({"TextWrap": "no"})", true},
                                         {R"({"TextWrap": null})", true}}) {
    // Starts from the opposite value, so the check passes only if the call really writes the
    // field.
    book.styles[1].wrapText = !c.wrap;
    SetExcelStyleOptions(book, "B", json::parse(c.options));
    EXPECT_EQ(book.styles[1].wrapText, c.wrap) << c.options;
  }
}

TEST(StyleOptions, BorderColoursFollowTheFill) {
  ExcelWorkbook book = newWorkbook();
  SetExcelStyleOptions(book, "Dark", json::parse(R"({"FillColor": "000080"})"));
  // A separate call without a fill: the border colour is chosen from the fill that the style
  // already holds. The automatic white has six digits here, not the eight of the automatic font
  // colour.
  SetExcelStyleOptions(book, "Dark", json::parse(R"({"Borders": {"Top": "thin"}})"));
  const ExcelBorders& dark = book.styles[1].borders;
  EXPECT_EQ(dark.top, "thin");
  EXPECT_EQ(dark.topColor.rgb, "FFFFFF");
  // Only the side that was given a line style gets an automatic colour.
  EXPECT_TRUE(dark.bottom.empty());
  EXPECT_TRUE(dark.bottomColor.empty());

  SetExcelStyleOptions(book, "Given",
                       json::parse(R"({"Borders": {"Top": "thin", "TopColor": "FF0000",
                                                   "Diagonal": "dashed"}})"));
  const ExcelBorders& given = styleNamed(book, "Given").borders;
  EXPECT_EQ(given.topColor.rgb, "FF0000");
  EXPECT_EQ(given.diagonal, "dashed");
  EXPECT_EQ(given.diagonalColor.rgb, "000000");  // no fill: black

  SetExcelStyleOptions(book, "ColourOnly", json::parse(R"({"Borders": {"LeftColor": "FF0000"}})"));
  const ExcelBorders& colourOnly = styleNamed(book, "ColourOnly").borders;
  // A colour alone is stored but does not switch the border on.
  EXPECT_TRUE(colourOnly.left.empty());
  EXPECT_EQ(colourOnly.leftColor.rgb, "FF0000");
}

TEST(StyleOptions, WronglyTypedValuesThrowTheJsonTypeErrorAndKeepEarlierKeys) {
  ExcelWorkbook book = newWorkbook();
  const json options = json::parse(R"({"Font": "Courier", "FontSize": "big"})");
  // Font is applied before FontSize fails, and nothing is rolled back: the style keeps the new
  // name next to the size 11 copied from style 0.
  EXPECT_THROW(SetExcelStyleOptions(book, "T", options), json::type_error);
  ASSERT_EQ(book.styles.size(), 2u);  // the new style stays
  EXPECT_EQ(book.styles[1].font.name, "Courier");
  EXPECT_EQ(book.styles[1].font.size, 11);

  // The type is checked on the Borders value itself and also on the entries inside it. Null is not
  // taken for an empty colour.
  for (const char* bad : {R"({"Borders": "thin"})", R"({"Borders": {"Top": 1}})",
                          R"({"Alignment": 3})", R"({"FillColor": null})"}) {
    EXPECT_THROW(SetExcelStyleOptions(book, "T", json::parse(bad)), json::type_error) << bad;
  }
  // The type is right but four digits are not a colour, so this is the error of NormalizeColor and
  // not a JSON one.
  EXPECT_EQ(errorOf([&] { SetExcelStyleOptions(book, "T", json::parse(R"({"FillColor": "1234"})")); }),
            "Invalid color format: 1234");
  // Options that are not an object change nothing but still create the style.
  SetExcelStyleOptions(book, "Plain", json::parse("[1]"));
  EXPECT_EQ(book.styles.back().name, "Plain");
}

TEST(StyleOptions, ReadOnlyWorkbookReusesLoadedFormats) {
  // Built by hand to look like a loaded file: a style in use, a second one in use that can be
  // matched, and a third that no cell refers to. Each step below uses up one way of finding a
  // place for the new style.
  ExcelWorkbook book;
  book.readOnly = true;
  book.styles.emplace_back("Style0", "Calibri", "", 11, "", "");
  book.styles[0].useCount = 3;
  ExcelStyle loaded;  // a loaded format equal to a fresh style with a bold font
  loaded.name = "Style1";
  loaded.font.bold = true;
  loaded.useCount = 2;
  book.styles.push_back(loaded);
  ExcelStyle unused("Style2", "Times", "", 9, "", "");
  book.styles.push_back(unused);

  // Equal to Style1: renamed.
  SetExcelStyleOptions(book, "Strong", json::parse(R"({"Decoration": "Bold"})"));
  ASSERT_EQ(book.styles.size(), 3u);
  EXPECT_EQ(book.styles[1].name, "Strong");
  // Renaming leaves the index and the use count alone, so cells that refer to the format still do.
  EXPECT_EQ(book.styles[1].useCount, 2);

  // No equal format: the unused loaded format is overwritten.
  SetExcelStyleOptions(book, "Date", json::parse(R"({"NumFormatCode": 14})"));
  ASSERT_EQ(book.styles.size(), 3u);
  EXPECT_EQ(book.styles[2].name, "Date");
  // The whole style is replaced by a fresh one, so "Times" is gone. The empty name also shows that
  // a read-only workbook does not copy style 0, whose font is Calibri.
  EXPECT_EQ(book.styles[2].font.name, "");
  EXPECT_EQ(book.styles[2].numFmtId, 14);
  EXPECT_EQ(book.styles[2].styleType, ExcelStyle::Date);

  // Nothing left to reuse: appended.
  SetExcelStyleOptions(book, "Wide", json::parse(R"({"FontSize": 20})"));
  ASSERT_EQ(book.styles.size(), 4u);
  EXPECT_EQ(book.styles[3].name, "Wide");
  EXPECT_EQ(book.styles[3].font.size, 20);

  // An equal style whose name does not begin with "Style" is not renamed.
  SetExcelStyleOptions(book, "Wide2", json::parse(R"({"FontSize": 20})"));
  // Wide and Wide2 are equal in format and still stay separate, so a name given by a caller is not
  // taken over by a later one.
  ASSERT_EQ(book.styles.size(), 5u);
  EXPECT_EQ(book.styles[3].name, "Wide");
}

TEST(StyleOptions, ClassifiesNumberFormats) {
  struct Case {
    int32_t id;
    const char* code;
    ExcelStyle::StyleType type;
  };
  // A code is what is written and shown, so it decides whatever the id; without one
  // the built-in id does.
  for (const Case& c : std::vector<Case>{{-1, "hh:mm", ExcelStyle::Time},
                                         {-1, "dd.mm.yyyy hh:mm", ExcelStyle::DateTime},
                                         {-1, "hh:ss", ExcelStyle::Time},
                                         {-1, "yyyy", ExcelStyle::Date},
                                         {-1, "YYYY-MM-DD", ExcelStyle::Date},
                                         {-1, "0.00", ExcelStyle::NotDateTime},
                                         {-1, "", ExcelStyle::NotDateTime},
                                         {14, "", ExcelStyle::Date},
                                         {14, "0.00", ExcelStyle::NotDateTime},
                                         {0, "yyyy-mm-dd", ExcelStyle::Date},
                                         {0, "", ExcelStyle::NotDateTime}}) {
    ExcelStyle style;
    style.numFmtId = c.id;
    style.numFmt = c.code;
    // A leftover value, so that a plain number format has to reset the type to NotDateTime.
    style.styleType = ExcelStyle::Time;
    ClassifyOneStyle(style);
    EXPECT_EQ(style.styleType, c.type) << c.id << " " << c.code;
  }
}

TEST(StyleOptions, CleaningUnusedStylesRenumbersCells) {
  ExcelWorkbook book = newWorkbook();
  // Names follow the position, since size() is read before the append: S1 to S4, of which S2 and
  // S4 are in use.
  for (const int count : {0, 2, 0, 1}) {
    std::string name(1, 'S');
    name += std::to_string(book.styles.size());
    book.styles.emplace_back(name, "Arial", "", 11, "", "");
    book.styles.back().useCount = count;
  }
  book.sheets[0].cells = {{ExcelCell{}, ExcelCell{}, ExcelCell{}}};
  book.sheets[0].cells[0][0].styleIndex = 4;
  book.sheets[0].cells[0][1].styleIndex = 2;
  book.sheets[0].cells[0][2].styleIndex = 9;  // outside the list: kept
  CleanUnusedStyles(book);
  // Default, S2 and S4 close up to 0, 1 and 2, so a cell with index 4 must move to 2 and one with
  // 2 to 1. Without that step the cells would show other styles or point past the end.
  ASSERT_EQ(book.styles.size(), 3u);
  EXPECT_EQ(book.styles[0].name, "Default");
  // Style 0 stays in front and comes out with a use count of 1, although the test never gave it
  // one.
  EXPECT_EQ(book.styles[0].useCount, 1);
  EXPECT_EQ(book.styles[1].name, "S2");
  EXPECT_EQ(book.styles[2].name, "S4");
  EXPECT_EQ(book.sheets[0].cells[0][0].styleIndex, 2);
  EXPECT_EQ(book.sheets[0].cells[0][1].styleIndex, 1);
  EXPECT_EQ(book.sheets[0].cells[0][2].styleIndex, 9);
}

TEST(ColorObjects, ReadsRgbAlphaTintThemeAndIndex) {
  colorInfo color;
  color.alpha = 0.2;
  // With false as the last argument the first two digits move out of rgb into alpha: 0x80 is 128,
  // and 128 / 255 replaces the 0.2 set before. With true, rgb keeps all eight digits.
  ParseColorInfoJSON(json::parse(R"({"rgb": "80FF0000"})"), color, false);
  EXPECT_EQ(color.rgb, "FF0000");
  EXPECT_DOUBLE_EQ(color.alpha, 128.0 / 255.0);
  ParseColorInfoJSON(json::parse(R"({"rgb": "80FF0000"})"), color, true);
  EXPECT_EQ(color.rgb, "80FF0000");

  colorInfo full;
  // The colour texts are normalized first: "#00f" becomes FF0000FF, which splits into 0000FF and
  // full alpha. The separate alpha of 7 is then cut to 1.
  ParseColorInfoJSON(json::parse(R"({"rgb": "red", "color": "#00f", "tint": -0.5,
                                     "alpha": 7, "theme": "3", "indexed": "12"})"),
                     full, false);
  EXPECT_EQ(full.rgb, "0000FF");  // "color" wins
  EXPECT_DOUBLE_EQ(full.tint, -0.5);
  EXPECT_DOUBLE_EQ(full.alpha, 1.0);  // limited to 0..1
  EXPECT_EQ(full.theme, "3");
  EXPECT_EQ(full.indexed, "12");

  colorInfo bad;
  EXPECT_THROW(ParseColorInfoJSON(json::parse(R"({"rgb": 5})"), bad, false), json::type_error);
  EXPECT_THROW(ParseColorInfoJSON(json::parse(R"({"tint": "x"})"), bad, false), json::type_error);
}

TEST(BorderWords, ExactLowerCaseWordsOnly) {
  for (const char* word : {"none", "thin", "medium", "thick", "dotted", "dashed", "double"}) {
    EXPECT_TRUE(IsValidBorderStyle(word)) << word;
  }
  // No trimming and no case folding takes place, and the empty text is not valid either; "none"
  // has to be spelled out.
  for (const char* word : {"Thin", "hair", "", "thin "}) EXPECT_FALSE(IsValidBorderStyle(word)) << word;
}

}  // namespace
