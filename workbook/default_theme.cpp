// The fixed theme part every saved package carries.
#include "workbook/default_theme.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

// The theme is written from the tables below in one fixed form: attributes in the order
// listed, empty elements as "<x/>", no white space between elements.

namespace zyl {
namespace {

// Builds the theme text by appending to one string: constant tables hold the colours, fonts and
// widths, and ThemeWriter turns them into XML. GetDefaultExcelTheme drives it, calling the section
// methods in document order on a single writer, so the order of the calls is the order of the
// elements. Each method opens and closes its own elements, and the shared state is the growing
// text. Nothing depends on a workbook, so each call yields the same bytes. A NamedColor pairs a
// scheme slot with its finished markup.
struct NamedColor {
  std::string_view element;
  std::string_view color;  // the whole colour element
};

// The order is the sequence the DrawingML schema requires inside a:clrScheme, so entries must not
// be sorted or moved. The first two slots hold a:sysClr and the others a:srgbClr, which is why a
// whole element is stored instead of a hex value.
constexpr std::array<NamedColor, 12> kColorScheme{{
    {"dk1", R"(<a:sysClr val="windowText" lastClr="000000"/>)"},
    {"lt1", R"(<a:sysClr val="window" lastClr="FFFFFF"/>)"},
    {"dk2", R"(<a:srgbClr val="0E2841"/>)"},
    {"lt2", R"(<a:srgbClr val="E8E8E8"/>)"},
    {"accent1", R"(<a:srgbClr val="156082"/>)"},
    {"accent2", R"(<a:srgbClr val="E97132"/>)"},
    {"accent3", R"(<a:srgbClr val="196B24"/>)"},
    {"accent4", R"(<a:srgbClr val="0F9ED5"/>)"},
    {"accent5", R"(<a:srgbClr val="A02B93"/>)"},
    {"accent6", R"(<a:srgbClr val="4EA72E"/>)"},
    {"hlink", R"(<a:srgbClr val="467886"/>)"},
    {"folHlink", R"(<a:srgbClr val="96607D"/>)"},
}};

struct ScriptFont {
  std::string_view script;
  std::string_view major;
  std::string_view minor;
};

// The names are copied into a part declared as UTF-8, so the non-Latin literals must reach the
// program as UTF-8 bytes. Keep the array size equal to the number of rows: a size too large
// compiles and leaves blank entries, which font() would write as a:font elements with no script.
constexpr std::array<ScriptFont, 47> kScriptFonts{{
    {"Jpan", "游ゴシック Light", "游ゴシック"},
    {"Hang", "맑은 고딕", "맑은 고딕"},
    {"Hans", "等线 Light", "等线"},
    {"Hant", "新細明體", "新細明體"},
    {"Arab", "Times New Roman", "Arial"},
    {"Hebr", "Times New Roman", "Arial"},
    {"Thai", "Tahoma", "Tahoma"},
    {"Ethi", "Nyala", "Nyala"},
    {"Beng", "Vrinda", "Vrinda"},
    {"Gujr", "Shruti", "Shruti"},
    {"Khmr", "MoolBoran", "DaunPenh"},
    {"Knda", "Tunga", "Tunga"},
    {"Guru", "Raavi", "Raavi"},
    {"Cans", "Euphemia", "Euphemia"},
    {"Cher", "Plantagenet Cherokee", "Plantagenet Cherokee"},
    {"Yiii", "Microsoft Yi Baiti", "Microsoft Yi Baiti"},
    {"Tibt", "Microsoft Himalaya", "Microsoft Himalaya"},
    {"Thaa", "MV Boli", "MV Boli"},
    {"Deva", "Mangal", "Mangal"},
    {"Telu", "Gautami", "Gautami"},
    {"Taml", "Latha", "Latha"},
    {"Syrc", "Estrangelo Edessa", "Estrangelo Edessa"},
    {"Orya", "Kalinga", "Kalinga"},
    {"Mlym", "Kartika", "Kartika"},
    {"Laoo", "DokChampa", "DokChampa"},
    {"Sinh", "Iskoola Pota", "Iskoola Pota"},
    {"Mong", "Mongolian Baiti", "Mongolian Baiti"},
    {"Viet", "Times New Roman", "Arial"},
    {"Uigh", "Microsoft Uighur", "Microsoft Uighur"},
    {"Geor", "Sylfaen", "Sylfaen"},
    {"Armn", "Arial", "Arial"},
    {"Bugi", "Leelawadee UI", "Leelawadee UI"},
    {"Bopo", "Microsoft JhengHei", "Microsoft JhengHei"},
    {"Java", "Javanese Text", "Javanese Text"},
    {"Lisu", "Segoe UI", "Segoe UI"},
    {"Mymr", "Myanmar Text", "Myanmar Text"},
    {"Nkoo", "Ebrima", "Ebrima"},
    {"Olck", "Nirmala UI", "Nirmala UI"},
    {"Osma", "Ebrima", "Ebrima"},
    {"Phag", "Phagspa", "Phagspa"},
    {"Syrn", "Estrangelo Edessa", "Estrangelo Edessa"},
    {"Syrj", "Estrangelo Edessa", "Estrangelo Edessa"},
    {"Syre", "Estrangelo Edessa", "Estrangelo Edessa"},
    {"Sora", "Nirmala UI", "Nirmala UI"},
    {"Tale", "Microsoft Tai Le", "Microsoft Tai Le"},
    {"Talu", "Microsoft New Tai Lue", "Microsoft New Tai Lue"},
    {"Tfng", "Ebrima", "Ebrima"},
}};

constexpr std::string_view kPanose = "02110004020202020204";

// A colour modifier of the format scheme (a:lumMod, a:satMod, a:tint, a:shade).
struct Modifier {
  std::string_view name;
  std::string_view value;
};
using Modifiers = std::initializer_list<Modifier>;

// Positions are in thousandths of a percent, so "50000" is the middle of the gradient.
// gradientFill pairs them with its stops by index.
constexpr std::array<std::string_view, 3> kStopPositions{"0", "50000", "100000"};
// Widths are in EMU, 12700 to a point: 1, 1.5 and 2 points. formatScheme writes one a:ln for each,
// in this order, and style references pick a line by that position.
constexpr std::array<std::string_view, 3> kLineWidths{"12700", "19050", "25400"};

class ThemeWriter {
 public:
  std::string text;

  // Appends the text as it is, without escaping. A table value containing an ampersand, an angle
  // bracket or a quote would have to be stored already escaped.
  void add(std::string_view part) { text += part; }

  // a:schemeClr "phClr" with its modifiers in order.
  void placeholderColor(Modifiers modifiers) {
    // With no modifiers the element has no children, so it takes the short empty form. For
    // example, solidFill() without arguments ends up here.
    if (modifiers.size() == 0) {
      add(R"(<a:schemeClr val="phClr"/>)");
      return;
    }
    add(R"(<a:schemeClr val="phClr">)");
    // The list order is kept because colour transforms apply one after another. Some stops put
    // satMod before lumMod, so the order must not be normalised.
    for (const Modifier& modifier : modifiers) {
      add("<a:");
      add(modifier.name);
      add(R"( val=")");
      add(modifier.value);
      add(R"("/>)");
    }
    add("</a:schemeClr>");
  }

  void solidFill(Modifiers modifiers = {}) {
    add("<a:solidFill>");
    placeholderColor(modifiers);
    add("</a:solidFill>");
  }

  // A gradient with stops at 0, 50000 and 100000 and a vertical linear direction.
  void gradientFill(Modifiers first, Modifiers middle, Modifiers last) {
    add(R"(<a:gradFill rotWithShape="1"><a:gsLst>)");
    // Copying an initializer_list copies only a reference to its elements. That is enough here
    // because the braced lists at the call live until gradientFill returns; they must not be
    // stored for longer.
    const std::array<Modifiers, 3> stops{first, middle, last};
    for (std::size_t i = 0; i < stops.size(); ++i) {
      add(R"(<a:gs pos=")");
      add(kStopPositions[i]);
      add(R"(">)");
      placeholderColor(stops[i]);
      add("</a:gs>");
    }
    add(R"(</a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill>)");
  }

  void colorScheme() {
    add(R"(<a:clrScheme name="Office">)");
    for (const NamedColor& entry : kColorScheme) {
      add("<a:");
      add(entry.element);
      add(">");
      add(entry.color);
      add("</a:");
      add(entry.element);
      add(">");
    }
    add("</a:clrScheme>");
  }

  // Writes one font collection: the Latin face first, then the empty ea and cs faces, then one
  // a:font per script. The flag only picks the table column: for Khmr, majorFont gets MoolBoran
  // and minorFont gets DaunPenh.
  void font(std::string_view element, std::string_view latin, bool major) {
    add("<a:");
    add(element);
    add(R"(><a:latin typeface=")");
    add(latin);
    add(R"(" panose=")");
    add(kPanose);
    add(R"("/><a:ea typeface=""/><a:cs typeface=""/>)");
    for (const ScriptFont& entry : kScriptFonts) {
      add(R"(<a:font script=")");
      add(entry.script);
      add(R"(" typeface=")");
      add(major ? entry.major : entry.minor);
      add(R"("/>)");
    }
    add("</a:");
    add(element);
    add(">");
  }

  void fontScheme() {
    add(R"(<a:fontScheme name="Office">)");
    font("majorFont", "Aptos Display", true);
    font("minorFont", "Aptos Narrow", false);
    add("</a:fontScheme>");
  }

  // Writes the four style lists in schema order: fills, lines, effects, background fills. Each
  // holds three entries, the minimum the schema allows, and references find them by 1-based
  // position, so removing or reordering an entry changes what existing indexes mean.
  void formatScheme() {
    add(R"(<a:fmtScheme name="Office"><a:fillStyleLst>)");
    solidFill();
    gradientFill({{"lumMod", "110000"}, {"satMod", "105000"}, {"tint", "67000"}},
                 {{"lumMod", "105000"}, {"satMod", "103000"}, {"tint", "73000"}},
                 {{"lumMod", "105000"}, {"satMod", "109000"}, {"tint", "81000"}});
    gradientFill({{"satMod", "103000"}, {"lumMod", "102000"}, {"tint", "94000"}},
                 {{"satMod", "110000"}, {"lumMod", "100000"}, {"shade", "100000"}},
                 {{"lumMod", "99000"}, {"satMod", "120000"}, {"shade", "78000"}});
    add("</a:fillStyleLst><a:lnStyleLst>");
    for (std::string_view width : kLineWidths) {
      add(R"(<a:ln w=")");
      add(width);
      add(R"(" cap="flat" cmpd="sng" algn="ctr">)");
      solidFill();
      add(R"(<a:prstDash val="solid"/><a:miter lim="800000"/></a:ln>)");
    }
    add("</a:lnStyleLst><a:effectStyleLst>");
    add("<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>");
    // The adjacent literals join into one string. The space that ends the first piece separates
    // two attributes, and without it the XML would be malformed.
    add(R"(<a:effectStyle><a:effectLst><a:outerShdw blurRad="57150" dist="19050" dir="5400000" )"
        R"(algn="ctr" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="63000"/></a:srgbClr>)"
        R"(</a:outerShdw></a:effectLst></a:effectStyle>)");
    add("</a:effectStyleLst><a:bgFillStyleLst>");
    solidFill();
    solidFill({{"tint", "95000"}, {"satMod", "170000"}});
    gradientFill({{"tint", "93000"}, {"satMod", "150000"}, {"shade", "98000"}, {"lumMod", "102000"}},
                 {{"tint", "98000"}, {"satMod", "130000"}, {"shade", "90000"}, {"lumMod", "103000"}},
                 {{"shade", "63000"}, {"satMod", "120000"}});
    add("</a:bgFillStyleLst></a:fmtScheme>");
  }

  // The indexes refer to the lists from formatScheme: lnRef 2 is the second line, 19050 wide,
  // effectRef 1 is the first, empty effect style, and fillRef 0 means no fill.
  void objectDefaults() {
    add(R"(<a:objectDefaults><a:lnDef><a:spPr/><a:bodyPr/><a:lstStyle/><a:style>)"
        R"(<a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef>)"
        R"(<a:fillRef idx="0"><a:schemeClr val="accent1"/></a:fillRef>)"
        R"(<a:effectRef idx="1"><a:schemeClr val="accent1"/></a:effectRef>)"
        R"(<a:fontRef idx="minor"><a:schemeClr val="tx1"/></a:fontRef>)"
        R"(</a:style></a:lnDef></a:objectDefaults>)");
  }

  // The thm15 prefix is declared on the element itself because the root declares only the a
  // prefix.
  void extensions() {
    add(R"(<a:extraClrSchemeLst/><a:extLst><a:ext uri="{05A4C25C-085E-4340-85A3-A5531E510DB2}">)"
        R"(<thm15:themeFamily xmlns:thm15="http://schemas.microsoft.com/office/thememl/2012/main" )"
        R"(name="Office Theme" id="{2E142A2C-CD16-42D6-873A-C26D2A0506FA}" )"
        R"(vid="{1BDDFF52-6CD6-40A5-AB3C-68EB2F1E4D0A}"/></a:ext></a:extLst>)");
  }
};

// Used only to reserve memory up front. A longer text would still be written whole, at the cost of
// a reallocation.
constexpr std::size_t kThemeSize = 8720;

}  // namespace

std::string GetDefaultExcelTheme() {
  ThemeWriter writer;
  writer.text.reserve(kThemeSize);
  // An ordinary literal, since a raw one would write the backslashes of the line ending as text.
  writer.add("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  writer.add(R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office-tema">)");
  writer.add("<a:themeElements>");
  writer.colorScheme();
  writer.fontScheme();
  writer.formatScheme();
  writer.add("</a:themeElements>");
  writer.objectDefaults();
  writer.extensions();
  writer.add("</a:theme>");
  // The text is a member of a local object, not a local itself, so without the explicit move the
  // return would copy it.
  return std::move(writer.text);
}

}  // namespace zyl
