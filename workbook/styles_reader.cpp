// Reading the styles part of a loaded xlsx package into the workbook's cell formats.
#include "workbook/styles_reader.h"

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "workbook/part_attributes.h"
#include "workbook/xml_scanner.h"

namespace zyl {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

// A decimal int written as the whole attribute text (an optional sign, then digits).
// Anything else, or a number that does not fit an int, fails with a message naming what
// was being read.
int32_t decimalInt(const char* text, const char* what) {
  std::string_view view(text ? text : "");
  // A null text is treated as empty and fails below. std::from_chars accepts a minus sign but not
  // a plus sign, so one leading "+" is taken off first: "+12" is parsed as "12".
  std::string_view digits = view;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Comparing `end` with the end of the text rejects trailing characters: "12px" stops at "p" and
  // fails. from_chars skips no white space, so " 7" fails as well, and 2147483648 fails through
  // `error` because it does not fit an int32_t.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    // The message quotes `view`, not `digits`, so the user sees the text as it stands in the file,
    // sign included.
    throw std::runtime_error(std::string(what) + " is not a whole number: \"" +
                             std::string(view) + "\"");
  }
  return value;
}

// The leading number of a text, read without the process locale; `fallback` when there
// is none or it is not finite or out of range.
double numberOr(const char* text, double fallback) {
  // A null text becomes an empty view, for which from_chars reports an error, so callers can pass
  // a missing attribute straight in and get `fallback`.
  std::string_view view(text ? text : "");
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  double value = 0.0;
  // `end` is not checked here, unlike in decimalInt: "0.5abc" gives 0.5.
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // from_chars also accepts "inf" and "nan" without an error, hence the separate test for a finite
  // value.
  return error == std::errc() && std::isfinite(value) ? value : fallback;
}

// Accepts a null element, so the result of FirstChildElement can be passed without a test. Null
// therefore means either that the element is missing or that it has no "val".
const char* valOf(const XMLElement* element) {
  return element ? element->Attribute("val") : nullptr;
}

// The sides of a `border` element, in the order top, bottom, left, right, diagonal.
ExcelBorders readBorders(const XMLElement* border) {
  ExcelBorders borders;
  struct Side {
    const char* name;
    std::string ExcelBorders::*style;
    colorInfo ExcelBorders::*color;
  };
  // Each row ties an element name to the two members it fills, through pointers to members. Sides
  // are looked up by name, so neither the order of the rows nor the order in the file affects the
  // result.
  static constexpr Side kSides[] = {
      {"top", &ExcelBorders::top, &ExcelBorders::topColor},
      {"bottom", &ExcelBorders::bottom, &ExcelBorders::bottomColor},
      {"left", &ExcelBorders::left, &ExcelBorders::leftColor},
      {"right", &ExcelBorders::right, &ExcelBorders::rightColor},
      {"diagonal", &ExcelBorders::diagonal, &ExcelBorders::diagonalColor},
  };
  for (const Side& side : kSides) {
    const XMLElement* element = border->FirstChildElement(side.name);
    // A side that is not in the file keeps the values a new ExcelBorders starts with. Style and
    // colour are also independent of each other: a side may bring one without the other.
    if (!element) continue;
    if (const char* style = element->Attribute("style")) borders.*side.style = style;
    if (const XMLElement* color = element->FirstChildElement("color")) {
      borders.*side.color = parseColor(color);
    }
  }
  return borders;
}

// QueryBoolAttribute leaves `value` alone when the attribute is missing or is not a boolean, so
// both cases read as false. An attribute whose default is true needs its own presence test, as the
// aboveAverage rule below has. `element` must not be null.
bool boolAttribute(const XMLElement* element, const char* name) {
  bool value = false;
  element->QueryBoolAttribute(name, &value);
  return value;
}

// Whether the whole code matches ".*[<letters>]+.*" without regard to case. As in a
// regular expression, '.' does not match a line break, so a code holding one never matches.
}  // namespace

const XMLElement* GetRootElement(const XMLDocument* document, const char* name) {
  if (!document) throw std::runtime_error("Invalid XML document.");
  const XMLElement* root = document->RootElement();
  // The root is checked before its name is read, because a document without elements has none. The
  // whole name is compared, so a prefixed root such as "x:styleSheet" is refused.
  if (!root || std::string_view(root->Name()) != name) {
    throw std::runtime_error(std::string("Invalid or missing root element: ") + name);
  }
  return root;
}

// The attributes are read independently, and a missing one leaves the member at its default. The
// rgb text is stored as written in the file; it is normalised when ExportColor writes it.
colorInfo parseColor(const XMLElement* element) {
  colorInfo color;
  if (!element) return color;
  if (const char* rgb = element->Attribute("rgb")) color.rgb = rgb;
  if (const char* indexed = element->Attribute("indexed")) color.indexed = indexed;
  if (const char* theme = element->Attribute("theme")) color.theme = theme;
  if (const char* tint = element->Attribute("tint")) color.tint = numberOr(tint, 0.0);
  return color;
}

fontInfo ParseFontElement(const XMLElement* font) {
  fontInfo info;
  if (!font) return info;
  if (const XMLElement* name = font->FirstChildElement("name")) {
    const char* val = valOf(name);
    // A name element without "val" empties the name, while a font with no name element keeps the
    // default one.
    info.name = val ? val : "";
  }
  if (font->FirstChildElement("b")) info.bold = true;
  if (const XMLElement* italic = font->FirstChildElement("i")) {
    const char* val = valOf(italic);
    info.italic = !(val && std::string_view(val) == "0");
  }
  if (const XMLElement* underline = font->FirstChildElement("u")) {
    const char* val = valOf(underline);
    // The element alone switches underlining on, and "none" switches it off again. Other kinds,
    // such as "double", are reduced to the same flag.
    info.underline = !(val && std::string_view(val) == "none");
  }
  if (const XMLElement* size = font->FirstChildElement("sz")) {
    info.size = leadingInt(size, "val", info.size);
  }
  if (const XMLElement* color = font->FirstChildElement("color")) info.color = parseColor(color);
  // family and scheme replace the default only when the element is there and has a "val"; valOf
  // covers both conditions.
  if (const char* family = valOf(font->FirstChildElement("family"))) info.family = family;
  if (const char* scheme = valOf(font->FirstChildElement("scheme"))) info.scheme = scheme;
  return info;
}

// Creates one style per xf, in file order and without merging equal ones, because cells name their
// format by its position in this list. The font, fill, border and number format are stored as ids
// here and resolved by the later steps.
void ParseCellXfs(const XMLElement* root, ExcelWorkbook& workbook) {
  // The search for xf is confined to cellXfs because cellStyleXfs holds elements of the same name,
  // which would shift the positions.
  const XMLElement* cellXfs = root->FirstChildElement("cellXfs");
  if (!cellXfs) throw std::runtime_error("cellXfs element not found in the stylesheet.");
  for (const XMLElement* xf = cellXfs->FirstChildElement("xf"); xf;
       xf = xf->NextSiblingElement("xf")) {
    ExcelStyle style;
    // The name comes from the size before the append: the first style is "Default", the second
    // sees a size of 1 and becomes "Style2". This relies on ParseStylesheet having emptied the
    // list.
    style.name = workbook.styles.empty() ? std::string("Default")
                                         : "Style" + std::to_string(workbook.styles.size() + 1);
    style.borderId = leadingInt(xf, "borderId", 0);
    style.fillId = leadingInt(xf, "fillId", 0);
    style.fontId = leadingInt(xf, "fontId", 0);
    // The file's raw id is parked in exportNumFmtId until ParseNumFormats turns it into either a
    // code or a built-in id.
    style.exportNumFmtId = leadingInt(xf, "numFmtId", 0);
    if (const XMLElement* alignment = xf->FirstChildElement("alignment")) {
      if (const char* horizontal = alignment->Attribute("horizontal")) {
        style.horizontalAlignment = horizontal;
      }
      if (const char* vertical = alignment->Attribute("vertical")) style.verticalAlignment = vertical;
      style.wrapText = boolAttribute(alignment, "wrapText");
    }
    // Formats whose font, fill or number format is never found keep these values.
    style.font.bold = false;
    style.font.italic = false;
    style.font.size = 0;
    style.font.color.rgb.clear();
    style.numFmt.clear();
    style.fillColor.rgb.clear();
    style.fillBgColor.rgb.clear();
    style.fillPattern.clear();
    // No step in the styles reader counts cells. Apart from style 0, a style whose count is still
    // zero when the styles are written comes out as an xf with zero ids.
    style.useCount = 0;
    workbook.styles.push_back(std::move(style));
  }
}

// Works in two passes: the whole font list is read first, then each style's fontId is used as an
// index into it. Styles receive copies, so several of them can share one id and still be changed
// separately.
void ParseFonts(const XMLElement* root, ExcelWorkbook& workbook) {
  const XMLElement* fonts = root->FirstChildElement("fonts");
  if (!fonts) throw std::runtime_error("No <fonts> element found in the stylesheet.");
  std::vector<fontInfo> list;
  for (const XMLElement* font = fonts->FirstChildElement("font"); font;
       font = font->NextSiblingElement("font")) {
    list.push_back(ParseFontElement(font));
  }
  for (ExcelStyle& style : workbook.styles) {
    // An id that is negative or past the end is not an error; the style keeps the blank font
    // values that ParseCellXfs gave it.
    if (style.fontId >= 0 && static_cast<size_t>(style.fontId) < list.size()) {
      style.font = list[static_cast<size_t>(style.fontId)];
    }
  }
}

// Resolves borderId as ParseFonts resolves fontId. A missing borders element fails the load, but
// an id outside the list just leaves the default borders.
void ParseBorders(const XMLElement* root, ExcelWorkbook& workbook) {
  const XMLElement* borders = root->FirstChildElement("borders");
  if (!borders) throw std::runtime_error("No <borders> element found in the stylesheet.");
  std::vector<ExcelBorders> list;
  for (const XMLElement* border = borders->FirstChildElement("border"); border;
       border = border->NextSiblingElement("border")) {
    list.push_back(readBorders(border));
  }
  for (ExcelStyle& style : workbook.styles) {
    if (style.borderId >= 0 && static_cast<size_t>(style.borderId) < list.size()) {
      style.borders = list[static_cast<size_t>(style.borderId)];
    }
  }
}

void ParseFills(const XMLElement* root, ExcelWorkbook& workbook) {
  const XMLElement* fills = root->FirstChildElement("fills");
  if (!fills) throw std::runtime_error("No <fills> element found in the stylesheet.");
  struct Fill {
    std::string pattern;
    colorInfo foreground, background;
  };
  std::vector<Fill> list;
  // Every fill gets an entry, even one without a patternFill (a gradient, for example), since
  // skipping it would make later fillId values point at the wrong fill.
  for (const XMLElement* fill = fills->FirstChildElement("fill"); fill;
       fill = fill->NextSiblingElement("fill")) {
    Fill entry;
    if (const XMLElement* pattern = fill->FirstChildElement("patternFill")) {
      if (const char* type = pattern->Attribute("patternType")) entry.pattern = type;
      if (const XMLElement* fg = pattern->FirstChildElement("fgColor")) entry.foreground = parseColor(fg);
      if (const XMLElement* bg = pattern->FirstChildElement("bgColor")) entry.background = parseColor(bg);
    }
    list.push_back(std::move(entry));
  }
  for (ExcelStyle& style : workbook.styles) {
    if (style.fillId >= 0 && static_cast<size_t>(style.fillId) < list.size()) {
      const Fill& fill = list[static_cast<size_t>(style.fillId)];
      // For a cell format the foreground colour becomes fillColor and the background colour
      // fillBgColor. Differential formats are read the other way round; see ParseDxfs.
      style.fillPattern = fill.pattern;
      style.fillColor = fill.foreground;
      style.fillBgColor = fill.background;
    }
  }
}

// Splits the id parked in exportNumFmtId into one of two forms. With an entry for id 165 and the
// code "0.000", the style gets that code and numFmtId -1; an id 14 without an entry gives an empty
// code and numFmtId 14.
void ParseNumFormats(const XMLElement* root, ExcelWorkbook& workbook) {
  std::map<int32_t, std::string> codes;
  if (const XMLElement* numFmts = root->FirstChildElement("numFmts")) {
    for (const XMLElement* numFmt = numFmts->FirstChildElement("numFmt"); numFmt;
         numFmt = numFmt->NextSiblingElement("numFmt")) {
      const int32_t id = leadingInt(numFmt, "numFmtId", -1);
      const char* code = numFmt->Attribute("formatCode");
      // -1 stands for a missing id, and such entries are ignored. If an id occurs twice, the later
      // code replaces the earlier one.
      if (id != -1 && code) codes[id] = code;
    }
  }
  for (ExcelStyle& style : workbook.styles) {
    const auto found = codes.find(style.exportNumFmtId);
    // The file's own codes are consulted first, so an entry that redefines a built-in id takes
    // precedence over the built-in meaning.
    if (found != codes.end()) {
      style.numFmt = found->second;
      style.numFmtId = -1;
    } else {
      style.numFmt.clear();
      style.numFmtId = style.exportNumFmtId;
    }
  }
}

void ParseDxfs(const XMLDocument* document, ExcelWorkbook& workbook) {
  const XMLElement* root = GetRootElement(document, "styleSheet");
  const XMLElement* dxfs = root->FirstChildElement("dxfs");
  // Differential formats are optional, so a missing list is no failure here, unlike a missing
  // fonts, fills or borders list.
  if (!dxfs) return;
  for (const XMLElement* dxf = dxfs->FirstChildElement("dxf"); dxf;
       dxf = dxf->NextSiblingElement("dxf")) {
    // Even a dxf with nothing recognised in it is appended, because conditional-format rules refer
    // to these formats by position through their dxfId.
    ExcelStyle format;
    if (const XMLElement* border = dxf->FirstChildElement("border")) {
      format.borders = readBorders(border);
      if (const char* outline = border->Attribute("outline")) format.borders.outline = outline;
    }
    if (const XMLElement* font = dxf->FirstChildElement("font")) format.font = ParseFontElement(font);
    if (const XMLElement* fill = dxf->FirstChildElement("fill")) {
      if (const XMLElement* pattern = fill->FirstChildElement("patternFill")) {
        // In a differential format the visible fill colour is the pattern's bgColor, so that one
        // is stored as fillColor. GenerateDxfsTable mirrors this and writes fillColor back as
        // bgColor.
        if (const XMLElement* bg = pattern->FirstChildElement("bgColor")) {
          format.fillColor = parseColor(bg);
        }
      }
    }
    workbook.dxfStyles.push_back(std::move(format));
  }
}

void ParseTableStyles(const XMLDocument* document, ExcelWorkbook& workbook) {
  const XMLElement* root = GetRootElement(document, "styleSheet");
  const XMLElement* tableStyles = root->FirstChildElement("tableStyles");
  if (!tableStyles) return;
  if (const char* table = tableStyles->Attribute("defaultTableStyle")) {
    workbook.tableStyles.defaultTableStyle = table;
  }
  if (const char* pivot = tableStyles->Attribute("defaultPivotStyle")) {
    workbook.tableStyles.defaultPivotStyle = pivot;
  }
  const char* count = tableStyles->Attribute("count");
  // The style names are read only when the declared count is at least 1; a missing count or "0"
  // ends here with the two defaults already stored. A count that is not a whole number throws from
  // decimalInt.
  if (!count || decimalInt(count, "The table-style count") < 1) return;
  for (const XMLElement* style = tableStyles->FirstChildElement("style"); style;
       style = style->NextSiblingElement("style")) {
    if (const char* name = style->Attribute("name")) workbook.tableStyles.styleNames.push_back(name);
  }
}

namespace {

// Changes just A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through unaltered.
char asciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Only `text` is lower-cased, so `word` must already be in lower case. `at` must not exceed the
// size of `text`, or the unsigned subtraction would wrap round.
bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (asciiLower(text[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

// Runs in two passes: the code is reduced to a short string of date and time parts, then each part
// is judged with its neighbours. "d/m/yy hh:mm" becomes "dmyhm"; the first m has no hour before it
// and counts as a month, the last one follows h and counts as minutes, so the result is DateTime.
// "General" yields no parts and is NotDateTime.
ExcelStyle::StyleType ClassifyNumberFormatCode(std::string_view code) {
  // The date and time parts of the code in order: 'd', 'y', 'h', 's', 'm' (month or
  // minute, decided below), 'n' (a minute for sure: [m], [mm]), 'a' (AM/PM, A/P) and
  // '|' where a section ends, so parts of two sections are never neighbours.
  std::string parts;
  for (size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (ch == '\n' || ch == '\r') return ExcelStyle::NotDateTime;
    if (ch == '"') {  // a quoted text
      const size_t close = code.find('"', i + 1);
      // An unclosed quote ends the scan, but the parts collected before it still count. The same
      // holds for an unclosed bracket below.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (ch == '\\' || ch == '_' || ch == '*') {  // escaped, spacing, fill character
      // Together with the loop's own increment this steps over the following character, so the "d"
      // in "\d" is not taken for a day. At the end of the code it simply ends the loop.
      ++i;
    } else if (ch == '[') {  // colour, condition, locale; elapsed time counts
      const size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      // Only brackets made up entirely of h, m and s are elapsed time. "[Red]" is rejected because
      // of its other letters, although it contains a "d".
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        const char unit = asciiLower(inside.front());
        // Elapsed minutes need no context, so they get their own letter: "[mm]:ss" becomes "ns".
        // Elapsed hours stay "h", which lets "[h]:mm" read its m as minutes.
        parts += unit == 'm' ? 'n' : unit;
      }
      i = close;
    } else if (ch == ';') {
      // The mark keeps an hour in one section from claiming an m in the next: "h;mm" becomes
      // "h|m", and the m counts as a month.
      parts += '|';
    } else if (startsWithIgnoringCase(code, i, "am/pm")) {
      parts += 'a';
      // Four here plus the loop's increment pass the five characters of "am/pm". This branch and
      // the next must come before the single letters, or the m of "am/pm" would be recorded as a
      // month or minute part.
      i += 4;
    } else if (startsWithIgnoringCase(code, i, "a/p")) {
      parts += 'a';
      i += 2;
    } else {
      const char lower = asciiLower(ch);
      if (lower != 'd' && lower != 'm' && lower != 'y' && lower != 'h' && lower != 's') continue;
      // Separators add nothing to `parts`, so the neighbours looked at below are the nearest date
      // or time parts, whatever stands between them.
      if (parts.empty() || parts.back() != lower) parts += lower;  // "yyyy" is one part
    }
  }
  bool date = false;
  bool time = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    switch (parts[i]) {
      case 'd':
      case 'y': date = true; break;
      case 'h':
      case 's':
      case 'n':
      case 'a': time = true; break;
      case 'm': {
        // Minutes right after an hour or right before seconds; a month otherwise.
        const bool afterHour = i > 0 && (parts[i - 1] == 'h');
        // In "mm:ss" the parts are "ms": no hour comes before, but the seconds that follow make
        // the m a minute. In "yyyy-mm-dd" neither condition holds and it is a month.
        const bool beforeSeconds = i + 1 < parts.size() && parts[i + 1] == 's';
        (afterHour || beforeSeconds ? time : date) = true;
        break;
      }
      default: break;
    }
  }
  return date && time ? ExcelStyle::DateTime
         : date       ? ExcelStyle::Date
         : time       ? ExcelStyle::Time
                      : ExcelStyle::NotDateTime;
}

ExcelStyle::StyleType ClassifyNumberFormat(const ExcelStyle& style) {
  // A stored code decides by itself; the built-in id matters only when the code is empty, the
  // state in which ParseNumFormats leaves a style without an entry of its own.
  if (!style.numFmt.empty()) return ClassifyNumberFormatCode(style.numFmt);
  const auto& lookup = numFormatLookup();
  const auto found = lookup.find(style.numFmtId);
  return found != lookup.end() ? found->second : ExcelStyle::NotDateTime;
}

void ClassifyStyles(std::vector<ExcelStyle>& styles) {
  for (ExcelStyle& style : styles) style.styleType = ClassifyNumberFormat(style);
}

void ParseStylesheet(const XMLDocument* document, ExcelWorkbook& workbook) {
  const XMLElement* root = GetRootElement(document, "styleSheet");
  // The root is checked before this line, so a document that is not a stylesheet leaves the
  // existing formats untouched.
  workbook.styles.clear();
  // Must run first, because the four steps after it loop over the styles it creates and would have
  // nothing to fill in.
  ParseCellXfs(root, workbook);
  ParseFonts(root, workbook);
  ParseBorders(root, workbook);
  ParseFills(root, workbook);
  ParseNumFormats(root, workbook);
  ParseDxfs(document, workbook);
  ParseTableStyles(document, workbook);
  // Has to follow ParseNumFormats, which supplies the code or id that the class is derived from.
  // The differential formats are not classified.
  ClassifyStyles(workbook.styles);
}

void ParseStylesheetText(std::string_view text, ExcelWorkbook& workbook) {
  checkPartAttributes(text);
  // Entities must be decoded, as the true argument asks: a format code stores its quotation marks
  // as &quot; and ClassifyNumberFormatCode needs the real character to skip quoted text.
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    throw std::runtime_error(std::string("Failed to parse XML content: ") + document.ErrorStr());
  }
  // The attribute texts belong to the local document and vanish with it, so the steps must copy
  // what they keep into the workbook.
  ParseStylesheet(&document, workbook);
}

void ParseColorScale(const XMLElement* rule, ExcelConditionalFormatting& format) {
  struct Point {
    std::string ExcelConditionalFormatting::*type;
    double ExcelConditionalFormatting::*value;
    colorInfo ExcelConditionalFormatting::*color;
  };
  static constexpr Point kPoints[] = {
      {&ExcelConditionalFormatting::minType, &ExcelConditionalFormatting::minValue,
       &ExcelConditionalFormatting::minColor},
      {&ExcelConditionalFormatting::midType, &ExcelConditionalFormatting::midValue,
       &ExcelConditionalFormatting::midColor},
      {&ExcelConditionalFormatting::maxType, &ExcelConditionalFormatting::maxValue,
       &ExcelConditionalFormatting::maxColor},
  };
  // The points and colours are children of the rule's colorScale element; two points
  // make a two-colour scale, whose second point is the maximum.
  const XMLElement* scale = rule->FirstChildElement("colorScale");
  if (!scale) return;
  // Points and colours are separate sibling lists, paired by position. They are collected first
  // because the number of points decides which member the second one fills.
  std::vector<const XMLElement*> points;
  std::vector<const XMLElement*> colors;
  for (const XMLElement* e = scale->FirstChildElement("cfvo"); e; e = e->NextSiblingElement("cfvo"))
    points.push_back(e);
  for (const XMLElement* e = scale->FirstChildElement("color"); e; e = e->NextSiblingElement("color"))
    colors.push_back(e);
  // Replaces the provisional TwoColorSliding that ParseConditionalFormats sets for every
  // colorScale rule. Any number of points other than two is classed as a three-colour scale.
  format.type = points.size() == 2 ? ExcelConditionalFormatting::TwoColorSliding
                                   : ExcelConditionalFormatting::ThreeColorSliding;
  for (size_t i = 0; i < points.size() && i < 3; ++i) {
    // With two points the indexes 0 and 1 map to the rows 0 and 2, minimum and maximum, and the
    // middle stays at its defaults. With three points each index maps to its own row; further
    // points are ignored.
    const Point& point = kPoints[points.size() == 2 && i == 1 ? 2 : i];
    const char* type = points[i]->Attribute("type");
    format.*point.type = type ? type : "";
    // A point without a value, or with a reference such as "$A$1", is stored as 0.0. Its type
    // tells such a point apart from a numeric zero.
    format.*point.value = numberOr(points[i]->Attribute("val"), 0.0);
    if (i < colors.size()) format.*point.color = parseColor(colors[i]);
  }
}

void ParseDataBar(const XMLElement* rule, ExcelConditionalFormatting& format) {
  const XMLElement* bar = rule->FirstChildElement("dataBar");
  // A missing dataBar or colour passes null to parseColor, which returns the default colour.
  format.barColor = parseColor(bar ? bar->FirstChildElement("color") : nullptr);
}

void ParseConditionalFormats(const XMLNode* node, ExcelSheet& sheet) {
  if (!node) return;
  using Type = ExcelConditionalFormatting::RuleType;
  static const std::map<std::string_view, Type> kTypes = {
      {"colorScale", ExcelConditionalFormatting::TwoColorSliding},
      {"expression", ExcelConditionalFormatting::Expression},
      {"top10", ExcelConditionalFormatting::TopBottom},
      {"dataBar", ExcelConditionalFormatting::DataBars},
      {"iconSet", ExcelConditionalFormatting::IconSet},
      {"duplicateValues", ExcelConditionalFormatting::DuplicateValues},
      {"aboveAverage", ExcelConditionalFormatting::AboveBelowAverage},
  };
  // A document's rules are those of its root element.
  if (const tinyxml2::XMLDocument* document = node->ToDocument()) node = document->RootElement();
  // A document without a root element has no rules and leaves the sheet as it is.
  if (!node) return;
  for (const XMLElement* block = node->FirstChildElement("conditionalFormatting"); block;
       block = block->NextSiblingElement("conditionalFormatting")) {
    const char* sqref = block->Attribute("sqref");
    // Rules need a target range, so a block without one is skipped together with all its rules.
    if (!sqref) continue;
    for (const XMLElement* cfRule = block->FirstChildElement("cfRule"); cfRule;
         cfRule = cfRule->NextSiblingElement("cfRule")) {
      ExcelConditionalFormatting rule;
      // The range belongs to the block, and each of its rules gets it: a block with two rules
      // yields two entries with the same targetRange.
      rule.targetRange = sqref;
      if (const char* priority = cfRule->Attribute("priority")) {
        rule.priority = decimalInt(priority, "The priority of a conditional-format rule");
      }
      if (const char* dxfId = cfRule->Attribute("dxfId")) {
        rule.dxfId = decimalInt(dxfId, "The dxfId of a conditional-format rule");
      }
      const char* typeText = cfRule->Attribute("type");
      // A missing type is looked up as an empty text, which is not in the table, so it ends as
      // Unset like any unknown type.
      const auto found = kTypes.find(typeText ? typeText : "");
      rule.type = found == kTypes.end() ? ExcelConditionalFormatting::Unset : found->second;
      switch (rule.type) {
        case ExcelConditionalFormatting::TwoColorSliding:
          ParseColorScale(cfRule, rule);
          break;
        case ExcelConditionalFormatting::Expression: {
          const XMLElement* formula = cfRule->FirstChildElement("formula");
          // GetText returns null for an empty formula element, so the text is tested before it is
          // assigned. Only the first formula of the rule is read.
          if (formula && formula->GetText()) rule.expression = formula->GetText();
          break;
        }
        case ExcelConditionalFormatting::TopBottom: {
          rule.rule = boolAttribute(cfRule, "bottom") ? "Bottom" : "Top";
          rule.count = leadingInt(cfRule, "rank", 0);
          // The percent flag is kept in the rule's first value.
          rule.minValue = boolAttribute(cfRule, "percent") ? 1.0 : 0.0;
          break;
        }
        case ExcelConditionalFormatting::DataBars:
          ParseDataBar(cfRule, rule);
          break;
        case ExcelConditionalFormatting::IconSet: {
          const XMLElement* icons = cfRule->FirstChildElement("iconSet");
          const char* iconSet = icons ? icons->Attribute("iconSet") : nullptr;
          rule.iconStyle = iconSet ? iconSet : "3TrafficLights1";
          // `icons` is tested first because boolAttribute dereferences its element.
          rule.reverseOrder = icons && boolAttribute(icons, "reverse");
          break;
        }
        case ExcelConditionalFormatting::AboveBelowAverage:
          // The attribute is true when absent.
          rule.averageRule = cfRule->Attribute("aboveAverage") && !boolAttribute(cfRule, "aboveAverage")
                                 ? "BelowAverage"
                                 : "AboveAverage";
          break;
        // Reached for duplicate-value rules and for unknown types. They have no further fields to
        // read and are preserved through keptRule.
        default:
          break;
      }
      // Saved again as it was read, with whatever the model has no place for.
      rule.keptRule = KeepXmlElement(*cfRule);
      sheet.conditionalFormats.push_back(std::move(rule));
    }
  }
}

}  // namespace zyl
