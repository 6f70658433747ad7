// Writing the styles part of an xlsx package from the workbook's styles.
#include "workbook/styles_writer.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "platform/color_text.h"
#include "workbook/conditional_formats.h"
#include "workbook/workbook_model.h"

namespace zyl {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Serves two purposes: tints closer together than this compare as equal, and a tint no larger than
// this is left out of the file. So -0.249977 and -0.24998 share one entry.
constexpr double kTintEpsilon = 0.00001;

// A double with up to 17 significant digits.
std::string formatDouble(double value) {
  char buffer[32];
  // Seventeen significant digits are enough to get the same double back on reading. The longest
  // result, with sign and three-digit exponent, is 24 characters and fits the buffer.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The document owns the new node, so `parent` must belong to the same document. The child goes
// last, which makes the order of the calls the order of the elements in the file.
XMLElement* appendChild(XMLDocument& doc, XMLElement* parent, const char* name) {
  XMLElement* child = doc.NewElement(name);
  parent->InsertEndChild(child);
  return child;
}

void setCount(XMLElement* element, std::size_t count) {
  // The cast picks one SetAttribute overload explicitly, as std::size_t does not match one exactly
  // on every platform.
  element->SetAttribute("count", static_cast<int64_t>(count));
}

// The sides as the border element lists them.
struct BorderSide {
  const char* element;
  std::string ExcelBorders::*style;
  colorInfo ExcelBorders::*color;
};
// Here the order matters, unlike in the reader's table: the file format expects left, right, top,
// bottom, diagonal in this sequence.
constexpr std::array<BorderSide, 5> kElementSides{{
    {"left", &ExcelBorders::left, &ExcelBorders::leftColor},
    {"right", &ExcelBorders::right, &ExcelBorders::rightColor},
    {"top", &ExcelBorders::top, &ExcelBorders::topColor},
    {"bottom", &ExcelBorders::bottom, &ExcelBorders::bottomColor},
    {"diagonal", &ExcelBorders::diagonal, &ExcelBorders::diagonalColor},
}};

// The five side elements of a `border`, each always present.
void writeBorderSides(XMLDocument& doc, XMLElement* border, const ExcelBorders& borders) {
  for (const BorderSide& side : kElementSides) {
    XMLElement* element = appendChild(doc, border, side.element);
    const std::string& style = borders.*(side.style);
    if (!style.empty()) element->SetAttribute("style", style.c_str());
    // Writes nothing for an empty colour, so a side with just a style becomes a single element
    // with one attribute.
    ExportColor(doc, element, borders.*(side.color), "color");
  }
}

// The prepare steps and writeCellFormats share this test and must agree: a style skipped while the
// ids are assigned is the one written later with zero ids.
bool isUsed(const ExcelStyle& style) { return style.useCount != 0; }

// Export number format ids: custom codes numbered from 164 in order of first use.
std::vector<std::string> prepareNumberFormats(std::vector<ExcelStyle>& styles) {
  std::vector<std::string> codes;
  for (ExcelStyle& style : styles) {
    if (!isUsed(style)) continue;
    if (style.numFmt.empty()) {
      // A negative id names a custom code; without the code only "General" is sound.
      style.exportNumFmtId = style.numFmtId < 0 ? 0 : style.numFmtId;
      continue;
    }
    // Styles with the same code share one entry. The second distinct code is found or added at
    // position 1 and gets id 165.
    std::size_t position = 0;
    while (position < codes.size() && codes[position] != style.numFmt) ++position;
    if (position == codes.size()) codes.push_back(style.numFmt);
    style.exportNumFmtId = static_cast<int32_t>(164 + position);
  }
  return codes;
}

// Returns pointers into `styles` rather than copies, so the vector must not grow or shrink until
// writeFonts has finished. Equal fonts share the entry of the first style that uses them.
std::vector<const fontInfo*> prepareFonts(std::vector<ExcelStyle>& styles) {
  std::vector<const fontInfo*> fonts;
  for (ExcelStyle& style : styles) {
    if (!isUsed(style)) continue;
    std::size_t position = 0;
    while (position < fonts.size() && !(*fonts[position] == style.font)) ++position;
    if (position == fonts.size()) fonts.push_back(&style.font);
    style.fontId = static_cast<int32_t>(position);
  }
  return fonts;
}

// The fill list begins with the two fills every styles part has.
std::vector<ExcelStyle> prepareFills(std::vector<ExcelStyle>& styles) {
  std::vector<ExcelStyle> fills(2);
  fills[0].fillPattern = "none";
  fills[1].fillPattern = "gray125";
  for (ExcelStyle& style : styles) {
    if (!isUsed(style)) continue;
    // A style without a pattern and a fill colour takes fill 0, the "none" entry, and adds nothing
    // to the list.
    if (style.fillPattern.empty() && style.fillColor.empty()) {
      style.fillId = 0;
      continue;
    }
    std::size_t position = 0;
    while (position < fills.size() && !CompareFills(fills[position], style)) ++position;
    if (position == fills.size()) {
      // Only the three members that CompareFills and writeFills look at are copied; the rest of
      // this ExcelStyle is not used.
      ExcelStyle fill;
      fill.fillColor = style.fillColor;
      fill.fillPattern = style.fillPattern;
      fill.fillBgColor = style.fillBgColor;
      fills.push_back(std::move(fill));
    }
    style.fillId = static_cast<int32_t>(position);
  }
  return fills;
}

void writeNumberFormats(XMLDocument& doc, XMLElement* root,
                        const std::vector<std::string>& codes) {
  // The element is left out when there are no custom codes, while the font, fill and border lists
  // are written even when empty.
  if (codes.empty()) return;
  XMLElement* numFmts = appendChild(doc, root, "numFmts");
  setCount(numFmts, codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    XMLElement* numFmt = appendChild(doc, numFmts, "numFmt");
    // Has to use the same base and order as prepareNumberFormats, because the styles already hold
    // ids computed as 164 plus the position.
    numFmt->SetAttribute("numFmtId", static_cast<int64_t>(164 + i));
    numFmt->SetAttribute("formatCode", codes[i].c_str());
  }
}

void writeFonts(XMLDocument& doc, XMLElement* root, const std::vector<const fontInfo*>& fonts) {
  XMLElement* element = appendChild(doc, root, "fonts");
  setCount(element, fonts.size());
  for (const fontInfo* font : fonts) {
    XMLElement* f = appendChild(doc, element, "font");
    appendChild(doc, f, "name")->SetAttribute("val", font->name.c_str());
    if (!font->family.empty()) appendChild(doc, f, "family")->SetAttribute("val", font->family.c_str());
    appendChild(doc, f, "sz")->SetAttribute("val", font->size);
    ExportColor(doc, f, font->color, "color");
    if (!font->scheme.empty()) appendChild(doc, f, "scheme")->SetAttribute("val", font->scheme.c_str());
    if (font->bold) appendChild(doc, f, "b");
    if (font->italic) appendChild(doc, f, "i");
    if (font->underline) appendChild(doc, f, "u");
  }
}

void writeFills(XMLDocument& doc, XMLElement* root, const std::vector<ExcelStyle>& fills) {
  XMLElement* element = appendChild(doc, root, "fills");
  setCount(element, fills.size());
  for (const ExcelStyle& fill : fills) {
    XMLElement* pattern = appendChild(doc, appendChild(doc, element, "fill"), "patternFill");
    if (!fill.fillPattern.empty()) pattern->SetAttribute("patternType", fill.fillPattern.c_str());
    ExportColor(doc, pattern, fill.fillColor, "fgColor");
    if (!fill.fillBgColor.empty()) {
      ExportColor(doc, pattern, fill.fillBgColor, "bgColor");
    } else if (!fill.fillColor.empty()) {
      // A fill with a foreground colour but no background gets the indexed colour 64, the system's
      // default background, as its bgColor.
      appendChild(doc, pattern, "bgColor")->SetAttribute("indexed", "64");
    }
  }
}

// Writes the list in the order ExcelPrepareExportBorders built it, since each borderId is a
// position in it. The outline text is written for differential formats only.
void writeBorders(XMLDocument& doc, XMLElement* root, const std::vector<ExcelBorders>& borders) {
  XMLElement* element = appendChild(doc, root, "borders");
  setCount(element, borders.size());
  for (const ExcelBorders& border : borders) {
    writeBorderSides(doc, appendChild(doc, element, "border"), border);
  }
}

void writeZeroXfIds(XMLElement* xf) {
  xf->SetAttribute("numFmtId", 0);
  xf->SetAttribute("fontId", 0);
  xf->SetAttribute("fillId", 0);
  xf->SetAttribute("borderId", 0);
}

void writeCellFormats(XMLDocument& doc, XMLElement* root, const std::vector<ExcelStyle>& styles) {
  XMLElement* styleXfs = appendChild(doc, root, "cellStyleXfs");
  // A single base format is written, and the xfId 0 of every cell format and of the "Normal" style
  // below refers to it.
  styleXfs->SetAttribute("count", 1);
  writeZeroXfIds(appendChild(doc, styleXfs, "xf"));

  XMLElement* cellXfs = appendChild(doc, root, "cellXfs");
  setCount(cellXfs, styles.size());
  for (const ExcelStyle& style : styles) {
    XMLElement* xf = appendChild(doc, cellXfs, "xf");
    // Unused styles still get an xf, because cells refer to formats by position. If style 1 of
    // three were left out, cells using style 2 would point past the end.
    if (!isUsed(style)) {
      writeZeroXfIds(xf);
      xf->SetAttribute("xfId", 0);
      continue;
    }
    xf->SetAttribute("numFmtId", style.exportNumFmtId);
    xf->SetAttribute("fontId", style.fontId);
    xf->SetAttribute("fillId", style.fillId);
    xf->SetAttribute("borderId", style.borderId);
    xf->SetAttribute("xfId", 0);
    // The apply flags tell the reading program to use this format's own ids. Id 0 is the default
    // entry and gets no flag.
    if (style.fontId > 0) xf->SetAttribute("applyFont", "1");
    if (style.borderId > 0) xf->SetAttribute("applyBorder", "1");
    if (style.fillId > 0) xf->SetAttribute("applyFill", "1");
    if (style.exportNumFmtId > 0) xf->SetAttribute("applyNumberFormat", "1");
    if (style.horizontalAlignment.empty() && style.verticalAlignment.empty() && !style.wrapText) {
      // Ends the work on this style, so anything that must be written for every xf belongs above
      // this test.
      continue;
    }
    xf->SetAttribute("applyAlignment", "1");
    XMLElement* alignment = appendChild(doc, xf, "alignment");
    if (!style.horizontalAlignment.empty()) {
      alignment->SetAttribute("horizontal", style.horizontalAlignment.c_str());
    }
    if (!style.verticalAlignment.empty()) {
      // The model may hold the word "middle", for which the file format says "center"; other words
      // are written as they stand.
      const bool middle = style.verticalAlignment == "middle";
      alignment->SetAttribute("vertical", middle ? "center" : style.verticalAlignment.c_str());
    }
    if (style.wrapText) alignment->SetAttribute("wrapText", "1");
  }

  XMLElement* cellStyles = appendChild(doc, root, "cellStyles");
  cellStyles->SetAttribute("count", 1);
  XMLElement* normal = appendChild(doc, cellStyles, "cellStyle");
  normal->SetAttribute("name", "Normal");
  normal->SetAttribute("xfId", 0);
  normal->SetAttribute("builtinId", 0);
}

}  // namespace

// The texts are compared exactly, without normalising, so two spellings of one colour count as
// different and merely take separate entries. Tints are compared with a tolerance to absorb
// rounding.
bool operator==(const colorInfo& a, const colorInfo& b) {
  return a.rgb == b.rgb && a.indexed == b.indexed && a.theme == b.theme &&
         std::fabs(a.tint - b.tint) < kTintEpsilon;
}

// Covers the same eight properties that writeFonts writes. A property added there must be added
// here too, or prepareFonts would merge fonts that differ in it.
bool operator==(const fontInfo& a, const fontInfo& b) {
  return a.name == b.name && a.family == b.family && a.size == b.size && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline && a.scheme == b.scheme &&
         a.color == b.color;
}

bool operator==(const ExcelBorders& a, const ExcelBorders& b) {
  return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right &&
         a.diagonal == b.diagonal && a.topColor == b.topColor &&
         a.bottomColor == b.bottomColor && a.leftColor == b.leftColor &&
         a.rightColor == b.rightColor && a.diagonalColor == b.diagonalColor;
}

bool CompareFonts(const ExcelStyle& a, const ExcelStyle& b) { return a.font == b.font; }

bool CompareFills(const ExcelStyle& a, const ExcelStyle& b) {
  return a.fillColor == b.fillColor && a.fillPattern == b.fillPattern &&
         a.fillBgColor == b.fillBgColor;
}

// Compares what a cell looks like. The name, the use count and the ids assigned for export are
// left out, so two styles with different names can be equal.
bool CompareStyles(const ExcelStyle& a, const ExcelStyle& b) {
  return CompareFonts(a, b) && CompareFills(a, b) && a.borders == b.borders &&
         a.numFmt == b.numFmt && a.numFmtId == b.numFmtId &&
         a.horizontalAlignment == b.horizontalAlignment &&
         a.verticalAlignment == b.verticalAlignment && a.wrapText == b.wrapText;
}

// Adds to `borders` without clearing it, and entries already there are reused. The result is the
// size of the list afterwards; each used style gets the position of its match as borderId.
int32_t ExcelPrepareExportBorders(std::vector<ExcelStyle>& styles,
                                  std::vector<ExcelBorders>& borders) {
  for (ExcelStyle& style : styles) {
    if (!isUsed(style)) continue;
    std::size_t position = 0;
    while (position < borders.size() && !(borders[position] == style.borders)) ++position;
    if (position == borders.size()) borders.push_back(style.borders);
    style.borderId = static_cast<int32_t>(position);
  }
  return static_cast<int32_t>(borders.size());
}

// Gives each rule created in the workbook a differential format with its colour. New formats are
// only appended, because rules read from a file keep a dxfId that points into the earlier entries.
// With three formats loaded, a new colour gets id 3, and a second rule with that colour gets 3 as
// well. Running it again finds the same entries.
void BuildDxfsTable(ExcelWorkbook& workbook) {
  const ExcelBorders noBorders;
  auto& dxfs = workbook.dxfStyles;
  for (ExcelSheet& sheet : workbook.sheets) {
    for (ExcelConditionalFormatting& rule : sheet.conditionalFormats) {
      // A rule read from a file keeps the format it names.
      if (!RuleUsesDifferentialFormat(rule.type) || rule.keptRule) continue;
      const colorInfo& color = RuleFormatColor(rule);
      std::size_t position = 0;
      while (position < dxfs.size() && !(dxfs[position].borders == noBorders &&
                                         dxfs[position].fillColor == color)) {
        ++position;
      }
      if (position == dxfs.size()) dxfs.emplace_back(noBorders, color);
      rule.dxfId = static_cast<int32_t>(position);
    }
  }
}

// The returned element is not attached to anything yet; the caller inserts it where it belongs. It
// is returned even when there are no formats, with a count of 0.
XMLElement* GenerateDxfsTable(XMLDocument& doc, const ExcelWorkbook& workbook) {
  const ExcelBorders noBorders;
  XMLElement* dxfs = doc.NewElement("dxfs");
  setCount(dxfs, workbook.dxfStyles.size());
  for (const ExcelStyle& format : workbook.dxfStyles) {
    // A format with neither fill nor borders still yields an empty dxf, so that the positions
    // match the dxfId values of the rules.
    XMLElement* dxf = appendChild(doc, dxfs, "dxf");
    if (!format.fillColor.empty()) {
      XMLElement* pattern = appendChild(doc, appendChild(doc, dxf, "fill"), "patternFill");
      ExportColor(doc, pattern, format.fillColor, "bgColor");
    }
    if (!(format.borders == noBorders)) {
      XMLElement* border = appendChild(doc, dxf, "border");
      if (!format.borders.outline.empty()) {
        border->SetAttribute("outline", format.borders.outline.c_str());
      }
      writeBorderSides(doc, border, format.borders);
    }
  }
  return dxfs;
}

// Writes one format per colour without merging, so the index in `colors` is the dxfId. The texts
// are written as given, without the normalising that ExportColor does, so they must already be in
// the file's form.
XMLElement* GenerateDxfsTable(XMLDocument& doc, const std::vector<std::string>& colors) {
  XMLElement* dxfs = doc.NewElement("dxfs");
  setCount(dxfs, colors.size());
  for (const std::string& color : colors) {
    XMLElement* dxf = appendChild(doc, dxfs, "dxf");
    XMLElement* pattern = appendChild(doc, appendChild(doc, dxf, "fill"), "patternFill");
    appendChild(doc, pattern, "bgColor")->SetAttribute("rgb", color.c_str());
  }
  return dxfs;
}

void ExportColor(XMLDocument& doc, XMLElement* parent, const colorInfo& color, const char* name) {
  // An empty colour adds no element at all, which lets callers pass optional colours without
  // testing them.
  if (color.empty()) return;
  XMLElement* element = doc.NewElement(name);
  if (!color.rgb.empty()) element->SetAttribute("rgb", NormalizeColor(color.rgb).c_str());
  if (!color.theme.empty()) element->SetAttribute("theme", color.theme.c_str());
  if (!color.indexed.empty()) element->SetAttribute("indexed", color.indexed.c_str());
  // A tint such as 0.000005 counts as none and is omitted.
  if (std::fabs(color.tint) > kTintEpsilon) {
    element->SetAttribute("tint", formatDouble(color.tint).c_str());
  }
  parent->InsertEndChild(element);
}

void WriteTableStyles(XMLDocument& doc, XMLElement* parent, const TableStyles& styles) {
  XMLElement* element = appendChild(doc, parent, "tableStyles");
  if (!styles.defaultTableStyle.empty()) {
    element->SetAttribute("defaultTableStyle", styles.defaultTableStyle.c_str());
  }
  if (!styles.defaultPivotStyle.empty()) {
    element->SetAttribute("defaultPivotStyle", styles.defaultPivotStyle.c_str());
  }
  // The count has to be right, because ParseTableStyles reads the names only when it is at least
  // 1.
  setCount(element, styles.styleNames.size());
  for (const std::string& name : styles.styleNames) {
    appendChild(doc, element, "style")->SetAttribute("name", name.c_str());
  }
}

// Changes the workbook as well as reading it: style 0 may be marked as used, every style gets new
// export ids, and BuildDxfsTable may add formats and set the dxfId of rules.
std::string GenerateStylesXML(ExcelWorkbook& workbook) {
  auto& styles = workbook.styles;
  // Marking style 0 as used makes its font and border the first entries, at position 0. The zero
  // ids written for unused styles and for the base format then refer to something that exists.
  if (!styles.empty() && styles[0].useCount == 0) styles[0].useCount = 1;
  for (ExcelStyle& style : styles) {
    // The prepare steps skip unused styles, which would otherwise keep ids from a loaded file that
    // mean nothing in the new lists.
    style.borderId = style.fillId = style.fontId = style.exportNumFmtId = 0;
  }
  std::vector<ExcelBorders> borders;
  // The four prepare steps do not depend on each other, but all must be done before
  // writeCellFormats, which writes the ids they assign.
  ExcelPrepareExportBorders(styles, borders);
  const std::vector<std::string> codes = prepareNumberFormats(styles);
  const std::vector<const fontInfo*> fonts = prepareFonts(styles);
  const std::vector<ExcelStyle> fills = prepareFills(styles);

  XMLDocument doc;
  XMLElement* root = doc.NewElement("styleSheet");
  doc.InsertEndChild(root);
  root->SetAttribute("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
  root->SetAttribute("xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006");
  root->SetAttribute("xmlns:x14ac", "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac");
  root->SetAttribute("xmlns:x16r2",
                     "http://schemas.microsoft.com/office/spreadsheetml/2015/02/main");
  root->SetAttribute("xmlns:xr", "http://schemas.microsoft.com/office/spreadsheetml/2014/revision");
  // Each prefix listed here must be declared on the element, as the three attributes above do; a
  // program that does not know one of them may then ignore its content.
  root->SetAttribute("mc:Ignorable", "x14ac x16r2 xr");

  // From here to extLst the calls follow the element order the file format prescribes for a
  // stylesheet, so they cannot be rearranged freely.
  writeNumberFormats(doc, root, codes);
  writeFonts(doc, root, fonts);
  writeFills(doc, root, fills);
  writeBorders(doc, root, borders);
  writeCellFormats(doc, root, styles);
  // Must come before GenerateDxfsTable, which writes the list this call completes. It also gives
  // the sheets' new rules the dxfId that matches this list.
  BuildDxfsTable(workbook);
  root->InsertEndChild(GenerateDxfsTable(doc, workbook));
  WriteTableStyles(doc, root, workbook.tableStyles);
  appendChild(doc, root, "extLst");

  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // CStrSize counts the terminating null character, which must not become part of the returned
  // text.
  return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

}  // namespace zyl
