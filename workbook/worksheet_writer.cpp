// Worksheet and sheet-relationship parts of a saved workbook.
#include "workbook/worksheet_writer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/color_text.h"
#include "workbook/cell_references.h"
#include "workbook/conditional_formats.h"
#include "workbook/sheet_protection.h"
#include "workbook/string_items.h"
#include "workbook/workbook_model.h"
#include "workbook/xml_namespaces.h"
#include "workbook/xml_text_printer.h"

namespace zyl {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr const char* kX14acNamespace = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
constexpr const char* kXr3Namespace = "http://schemas.microsoft.com/office/spreadsheetml/2016/revision3";
constexpr const char* kDrawingRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
constexpr const char* kTableRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// WriteWorksheetXML leaves out the col element of any column whose width is within 0.000001 of
// this value.
constexpr double kDefaultColumnWidth = 10.0;

// The worksheet's elements in the order the file format gives them.
constexpr std::string_view kWorksheetElements[] = {
    "sheetPr",         "dimension",       "sheetViews",     "sheetFormatPr",
    "cols",            "sheetData",       "sheetCalcPr",    "sheetProtection",
    "protectedRanges", "scenarios",       "autoFilter",     "sortState",
    "dataConsolidate", "customSheetViews", "mergeCells",    "phoneticPr",
    "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins",     "pageSetup",       "headerFooter",   "rowBreaks",
    "colBreaks",       "customProperties", "cellWatches",   "ignoredErrors",
    "smartTags",       "drawing",         "legacyDrawing",  "legacyDrawingHF",
    "drawingHF",       "picture",         "oleObjects",     "controls",
    "webPublishItems", "tableParts",      "extLst"};

// Doubles printed into a small stack buffer, independent of the process locale.
struct NumberText {
  // The formatting functions pass one byte less than the buffer's size to to_chars, so length is
  // at most 63 and c_str() has room for its terminator. A value whose text does not fit leaves
  // length 0, that is, an empty text.
  char buffer[64];
  size_t length = 0;
  std::string_view view() const { return {buffer, length}; }
  // Writes the terminator on demand because to_chars adds none. The pointer leads into this
  // object: called on a temporary, it is valid until the end of the full expression, which is long
  // enough for an argument of a call that copies the text.
  const char* c_str() {
    buffer[length] = '\0';
    return buffer;
  }
};

NumberText shortestText(double value) {
  NumberText text;
  auto [end, ec] = std::to_chars(text.buffer, text.buffer + sizeof text.buffer - 1, value);
  text.length = ec == std::errc() ? static_cast<size_t>(end - text.buffer) : 0;
  return text;
}

// "%.17g" without the locale: 0.7 -> 0.69999999999999996, 15 -> 15.
NumberText seventeenDigitText(double value) {
  NumberText text;
  auto [end, ec] = std::to_chars(text.buffer, text.buffer + sizeof text.buffer - 1, value,
                                 std::chars_format::general, 17);
  text.length = ec == std::errc() ? static_cast<size_t>(end - text.buffer) : 0;
  return text;
}

// "%f" without the locale: 20 -> 20.000000.
NumberText sixDecimalText(double value) {
  NumberText text;
  auto [end, ec] = std::to_chars(text.buffer, text.buffer + sizeof text.buffer - 1, value,
                                 std::chars_format::fixed, 6);
  text.length = ec == std::errc() ? static_cast<size_t>(end - text.buffer) : 0;
  return text;
}

// Takes the text by value so that c_str() can terminate its own copy; SetAttribute copies the
// characters into the document, so nothing points at the buffer afterwards.
void setNumberAttribute(XMLElement* element, const char* name, NumberText text) {
  element->SetAttribute(name, text.c_str());
}

// Blanks at either end count, inner ones do not: " a" and "a\n" give true, "a b" gives false. The
// test for empty text comes first because front() and back() need at least one character.
bool needsSpacePreserved(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// A colour element of a colour scale; nothing for an empty colour. Same form as the
// styles part writes its colours.
void appendColor(XMLDocument& doc, XMLElement* parent, const colorInfo& color, const char* name) {
  if (color.empty()) return;
  XMLElement* element = doc.NewElement(name);
  if (!color.rgb.empty()) element->SetAttribute("rgb", NormalizeColor(color.rgb).c_str());
  if (!color.theme.empty()) element->SetAttribute("theme", color.theme.c_str());
  if (!color.indexed.empty()) element->SetAttribute("indexed", color.indexed.c_str());
  // A tint this close to zero changes nothing visible and is left out: 0.000001 is dropped, -0.25
  // is written.
  if (std::fabs(color.tint) > 0.00001) setNumberAttribute(element, "tint", seventeenDigitText(color.tint));
  parent->InsertEndChild(element);
}

// The value element of a colour-scale point.
void appendValuePoint(XMLDocument& doc, XMLElement* parent, const std::string& pointType, double value,
                      const std::string& expression) {
  std::string type = pointType;
  // Only ASCII capitals are lowered, independent of the locale, so "Percent" and "PERCENT" both
  // reach the percent case below.
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  XMLElement* cfvo = doc.NewElement("cfvo");
  if (type == "value" || type == "num" || type == "number") {
    cfvo->SetAttribute("type", "num");
    setNumberAttribute(cfvo, "val", seventeenDigitText(value));
  } else if (type == "percent" || type == "percentile") {
    cfvo->SetAttribute("type", type.c_str());
    setNumberAttribute(cfvo, "val", seventeenDigitText(value));
  } else if (type == "formula") {
    // The rule has one expression, and the callers pass it for each point; two points of the type
    // "formula" therefore get the same formula.
    cfvo->SetAttribute("type", "formula");
    cfvo->SetAttribute("val", expression.c_str());
  } else {
    // Other types, such as "min" and "max", get no val, since their position follows from the
    // cells' values.
    cfvo->SetAttribute("type", type.c_str());
  }
  parent->InsertEndChild(cfvo);
}

// A null value leaves the val attribute out, which is how the data bar's "min" and "max" ends are
// written; the icon thresholds pass a number.
void appendFixedPoint(XMLDocument& doc, XMLElement* parent, const char* type, const char* value) {
  XMLElement* cfvo = doc.NewElement("cfvo");
  cfvo->SetAttribute("type", type);
  if (value != nullptr) cfvo->SetAttribute("val", value);
  parent->InsertEndChild(cfvo);
}

// Number of icons of an icon-set name ("3Arrows" -> 3); 3 when the name does not say.
int iconCount(const std::string& iconStyle) {
  // Looks at the first character alone: "5Quarters" gives 5, while a name starting with a letter,
  // or with a digit outside 3 to 5, gives 3.
  if (!iconStyle.empty() && iconStyle.front() >= '3' && iconStyle.front() <= '5')
    return iconStyle.front() - '0';
  return 3;
}

// Colours of a scale's ends and middle when the rule names none: a scale needs one
// colour per point.
constexpr const char* kScaleLowColor = "FFF8696B";
constexpr const char* kScaleMiddleColor = "FFFFEB84";
constexpr const char* kScaleHighColor = "FF63BE7B";

// The result is not empty as long as the fallback is not. That matters because appendColor writes
// nothing for an empty colour, and the scale would then have fewer colours than points.
colorInfo scaleColor(const colorInfo& given, const char* fallback) {
  if (!given.empty()) return given;
  colorInfo color;
  color.rgb = fallback;
  return color;
}

void appendConditionalFormat(XMLDocument& doc, XMLElement* root, const ExcelConditionalFormatting& rule) {
  // A rule counts as kept when it holds a document with a root element. It is then copied as it
  // stands, and its type, priority and dxfId members are not consulted; the target range still
  // comes from the rule object.
  const bool kept = rule.keptRule && rule.keptRule->RootElement();
  // A rule without a type would make the part invalid.
  if (!kept && *ConditionalFormattingTypeToXML(rule.type) == '\0') return;
  XMLElement* formatting = doc.NewElement("conditionalFormatting");
  formatting->SetAttribute("sqref", rule.targetRange.c_str());
  if (kept) {
    root->InsertEndChild(formatting);
    formatting->InsertEndChild(CloneKeptElement(*rule.keptRule->RootElement(), doc, formatting));
    return;
  }
  XMLElement* cfRule = doc.NewElement("cfRule");
  cfRule->SetAttribute("type", ConditionalFormattingTypeToXML(rule.type));
  cfRule->SetAttribute("priority", rule.priority);
  formatting->InsertEndChild(cfRule);

  switch (rule.type) {
    case ExcelConditionalFormatting::TwoColorSliding: {
      XMLElement* scale = doc.NewElement("colorScale");
      // The points come before the colours, as the file format orders them, and the two lists are
      // matched by position: the first colour belongs to the first point. Keep both in the order
      // low, middle, high when changing either.
      appendValuePoint(doc, scale, rule.minType, rule.minValue, rule.expression);
      appendValuePoint(doc, scale, rule.maxType, rule.maxValue, rule.expression);
      appendColor(doc, scale, scaleColor(rule.minColor, kScaleLowColor), "color");
      appendColor(doc, scale, scaleColor(rule.maxColor, kScaleHighColor), "color");
      cfRule->InsertEndChild(scale);
      break;
    }
    case ExcelConditionalFormatting::ThreeColorSliding: {
      XMLElement* scale = doc.NewElement("colorScale");
      appendValuePoint(doc, scale, rule.minType, rule.minValue, rule.expression);
      appendValuePoint(doc, scale, rule.midType, rule.midValue, rule.expression);
      appendValuePoint(doc, scale, rule.maxType, rule.maxValue, rule.expression);
      appendColor(doc, scale, scaleColor(rule.minColor, kScaleLowColor), "color");
      appendColor(doc, scale, scaleColor(rule.midColor, kScaleMiddleColor), "color");
      appendColor(doc, scale, scaleColor(rule.maxColor, kScaleHighColor), "color");
      cfRule->InsertEndChild(scale);
      break;
    }
    case ExcelConditionalFormatting::Expression: {
      // The exception ends the whole write. WriteWorksheetXML builds its conditional formats
      // before it prints, so the output string has not been touched by then, and the elements made
      // so far are freed with the document.
      if (rule.dxfId < 0)
        throw std::runtime_error("Invalid dxfId for expression-based conditional formatting rule.");
      cfRule->SetAttribute("dxfId", rule.dxfId);
      // The file holds formulas without their leading "=".
      XMLElement* formula = doc.NewElement("formula");
      const char* expression = rule.expression.c_str();
      // One leading "=" is removed: "=A1>5" is stored as "A1>5", and an expression without it is
      // stored unchanged. An empty expression is handled too, as its first character is then the
      // terminator.
      formula->SetText(*expression == '=' ? expression + 1 : expression);
      cfRule->InsertEndChild(formula);
      break;
    }
    case ExcelConditionalFormatting::TopBottom:
      cfRule->SetAttribute("dxfId", rule.dxfId);
      // A count of zero or less means the default rank of 10.
      cfRule->SetAttribute("rank", rule.count > 0 ? rule.count : 10);
      // The comparison is exact, so any rule text other than "Top", the empty one included,
      // selects the bottom values.
      if (rule.rule != "Top") cfRule->SetAttribute("bottom", "1");
      break;
    case ExcelConditionalFormatting::DuplicateValues:
      cfRule->SetAttribute("dxfId", rule.dxfId);
      break;
    case ExcelConditionalFormatting::DataBars: {
      // A data bar needs its two end points and a colour.
      XMLElement* bar = doc.NewElement("dataBar");
      appendFixedPoint(doc, bar, "min", nullptr);
      appendFixedPoint(doc, bar, "max", nullptr);
      colorInfo color = rule.barColor;
      if (color.empty()) color.rgb = "FF638EC6";
      appendColor(doc, bar, color, "color");
      cfRule->InsertEndChild(bar);
      break;
    }
    case ExcelConditionalFormatting::IconSet: {
      XMLElement* icons = doc.NewElement("iconSet");
      const std::string style = rule.iconStyle.empty() ? std::string("3Arrows") : rule.iconStyle;
      icons->SetAttribute("iconSet", style.c_str());
      if (rule.reverseOrder) icons->SetAttribute("reverse", "1");
      // Equal shares of the percent scale, one threshold per icon.
      const int count = iconCount(style);
      for (int i = 0; i < count; ++i) {
        // With 3 icons the thresholds are 0, 33 and 67 (66.67 rounded), with 4 they are 0, 25, 50
        // and 75, with 5 they go from 0 to 80 in steps of 20. The first is 0, so each value falls
        // to some icon. The text is a named variable because the next line uses a pointer into it.
        NumberText value = shortestText(std::round(100.0 * i / count));
        appendFixedPoint(doc, icons, "percent", value.c_str());
      }
      cfRule->InsertEndChild(icons);
      break;
    }
    case ExcelConditionalFormatting::AboveBelowAverage:
      cfRule->SetAttribute("dxfId", rule.dxfId);
      // The attribute's default is true, so it is written for the below-average case alone.
      if (rule.averageRule == "BelowAverage") cfRule->SetAttribute("aboveAverage", "0");
      break;
    default:
      break;
  }
  root->InsertEndChild(formatting);
}

// An int as decimal text (as "%d" gives it).
struct IntText {
  // Holds 15 characters and the terminator, enough for each 32-bit value (-2147483648 takes 11). A
  // longer 64-bit number would give an empty text. As with NumberText, a pointer to the buffer of
  // a temporary lasts until the end of the full expression.
  char buffer[16];
  explicit IntText(int64_t value) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    *(ec == std::errc() ? end : buffer) = '\0';
  }
};

// The value element of a number: non-finite numbers cannot be stored as numbers and
// become the error value #NUM! (the cell then has the type "e", see cellType).
void printNumberValue(XmlTextPrinter& printer, double value) {
  if (std::isfinite(value)) {
    printer.textElement("v", shortestText(value).c_str());
  } else {
    printer.textElement("v", "#NUM!");
  }
}

// The number a value-only cell of a date or time kind stores: a time its time of day.
// Rounded to the microsecond, a serial shows the minute it was written with in every
// program, and reads back to the same second.
double dateSerial(const ExcelCell& cell) {
  return RoundSerialToMicrosecond(cell.kind == kCellTime ? TimeOfDaySerial(cell.dateTime)
                                                         : ZYLToExcelDate(cell.dateTime));
}

// The cell's `t` attribute; null when it has none.
const char* cellType(const ExcelCell& cell) {
  // The tests here must follow the same order as in printCellContent: shared formula, then own
  // formula, then kind. If they differed, a cell could announce one type and hold content of
  // another. A formula cell gets no type, whatever its kind.
  if (cell.sharedFormula || !cell.formula().empty()) return nullptr;
  switch (cell.kind) {
    case kCellString:
      // Text on the cell itself wins over the shared string index. A string cell without text is
      // taken as a reference into the shared strings, so an empty string has to be stored there to
      // be written.
      return cell.text.empty() ? "s" : "inlineStr";
    case kCellNumber:
      return std::isfinite(cell.number) ? nullptr : "e";
    case kCellBoolean:
      return "b";
    case kCellDate:
    case kCellDateTime:
    case kCellTime:
      // Works out the serial just as printCellContent does, so that the type "e" appears exactly
      // when printNumberValue writes #NUM! in place of the number.
      return std::isfinite(dateSerial(cell)) ? nullptr : "e";
    default:
      return nullptr;
  }
}

// The cell's content (formula or value), as the cell kind asks.
void printCellContent(XmlTextPrinter& printer, const ExcelCell& cell) {
  // The cell that carries the range is the master: it gets ref, si and the formula text, for
  // example ref "B1:B5", si 0 and "A1*2". The other cells of the group get si alone, and any
  // formula text they hold is not written; readers derive their formula from the master with the
  // same si.
  if (cell.sharedFormula) {
    printer.OpenElement("f");
    printer.PushAttribute("t", "shared");
    if (!cell.sharedFormulaRef().empty()) {
      printer.PushAttribute("ref", cell.sharedFormulaRef().c_str());
      printer.PushAttribute("si", IntText(cell.sharedFormulaIndex).buffer);
      if (!cell.formula().empty()) printer.PushText(cell.formula().c_str());
    } else {
      printer.PushAttribute("si", IntText(cell.sharedFormulaIndex).buffer);
    }
    printer.CloseElement();
    return;
  }
  if (!cell.formula().empty()) {
    // No v element is written next to the formula, so the part holds no stored result and a
    // program that opens it has to calculate one.
    printer.textElement("f", cell.formula().c_str());
    return;
  }
  switch (cell.kind) {
    case kCellString:
      if (!cell.text.empty()) {
        // A text kept on the cell itself is written inline.
        printer.OpenElement("is");
        printer.OpenElement("t");
        // Attributes must be pushed before the text, since the text closes the start tag. Without
        // this one, programs may strip the blanks at the ends of the string.
        if (needsSpacePreserved(cell.text)) printer.PushAttribute("xml:space", "preserve");
        printer.PushText(EscapeStringItem(cell.text).c_str());
        printer.CloseElement();
        printer.CloseElement();
      } else {
        printer.textElement("v", IntText(cell.sharedStringIndex).buffer);
      }
      break;
    case kCellNumber:
      printNumberValue(printer, cell.number);
      break;
    case kCellBoolean:
      // Booleans are kept in the number member: any value other than 0 is written as 1.
      printer.textElement("v", cell.number != 0.0 ? "1" : "0");
      break;
    case kCellFormula:
      printer.textElement("v", "");  // the formula is empty on this path
      break;
    case kCellDate:
    case kCellDateTime:
    case kCellTime:
      printNumberValue(printer, dateSerial(cell));
      break;
    default:
      break;
  }
}

// The rows and cells the part holds: rows up to the row count, cells up to the column
// count. A row's `spans` end at its span; it holds cells up to its cell limit.
size_t rowLimit(const ExcelSheet& sheet) {
  // The count is raised to 0 before the cast, because a negative int would become a huge size_t.
  // The stored rows limit it as well: a row count of 5 with 3 stored rows gives 3, so callers can
  // index sheet.cells without further checks.
  return std::min(static_cast<size_t>(std::max(sheet.rowCount, 0)), sheet.cells.size());
}
size_t spanLimit(const ExcelSheet& sheet, size_t row) {
  return std::min(static_cast<size_t>(std::max(sheet.columnCount, 0)), RowSpan(sheet, row));
}
size_t columnLimit(const ExcelSheet& sheet, size_t row) {
  // Indexes sheet.cells directly, so the row must be below rowLimit. Rows may have different
  // lengths; each is cut at its own size or at the column count, whichever is smaller.
  return std::min(static_cast<size_t>(std::max(sheet.columnCount, 0)), sheet.cells[row].size());
}

// The ranges of the merges anchored on written cells, in cell order; `cells` counts the
// written cells.
std::vector<std::string> mergeRanges(const ExcelSheet& sheet, size_t& cells) {
  std::vector<std::string> ranges;
  cells = 0;
  for (size_t j = 0, rows = rowLimit(sheet); j < rows; ++j) {
    const std::vector<ExcelCell>& row = sheet.cells[j];
    for (size_t i = 0, m = columnLimit(sheet, j); i < m; ++i) {
      const ExcelCell& cell = row[i];
      if (cell.kind == kCellEmpty) continue;
      ++cells;
      // One span above zero is enough to make an anchor, and a span of 0 or less in the other
      // direction counts as 1. For B3 with row span 2 and column span 0, r is 3 and c is 2, the
      // end is row 3 - 1 + 2 = 4 and column 2 - 1 + 1 = 2, and the range is B3:B4.
      if (cell.rowSpan() > 0 || cell.colSpan() > 0) {
        const int r = static_cast<int>(j) + 1;
        const int c = static_cast<int>(i) + 1;
        ranges.push_back(RowColumnToExcelAddress(r, c) + ":" +
                         RowColumnToExcelAddress(r - 1 + std::max(cell.rowSpan(), 1),
                                                 c - 1 + std::max(cell.colSpan(), 1)));
      }
    }
  }
  return ranges;
}

// Whether a cell of the sheet data gets content, and of that a formula.
bool writesContent(const ExcelCell& cell) {
  // A cell without a value or covered by a merge still gets its c element with reference and style
  // in printRows; it just stays without type and content. This keeps, for instance, the borders of
  // covered cells.
  return cell.kind != kCellEmpty && !cell.noValue && !cell.merged;
}
bool writesFormula(const ExcelCell& cell) {
  return writesContent(cell) && (cell.sharedFormula || !cell.formula().empty());
}

// The `row` elements of the sheet data, printed one cell after another.
void printRows(XmlTextPrinter& printer, const ExcelSheet& sheet) {
  std::string spans;
  for (size_t j = 0, rows = rowLimit(sheet); j < rows; ++j) {
    const std::vector<ExcelCell>& cells = sheet.cells[j];
    const size_t m = columnLimit(sheet, j);
    const size_t spanned = spanLimit(sheet, j);
    const int row = static_cast<int>(j) + 1;

    // A row element is written even when the row has no cells, so that its height and hidden state
    // are not lost.
    printer.OpenElement("row");
    printer.PushAttribute("r", IntText(row).buffer);
    spans = "1:";
    // An empty row gets "1:1", since "1:0" would not be a range.
    spans += IntText(static_cast<int64_t>(spanned == 0 ? 1 : spanned)).buffer;
    printer.PushAttribute("spans", spans.c_str());
    printer.PushAttribute("x14ac:dyDescent", "0.2");
    // The flags and heights may cover fewer rows than the cells do. A row beyond them has no flags
    // and no height of its own.
    const uint8_t flags = j < sheet.rowFlags.size() ? sheet.rowFlags[j] : 0;
    if (j < sheet.rowHeights.size() && sheet.rowHeights[j] > 0) {
      printer.PushAttribute("ht", sixDecimalText(sheet.rowHeights[j]).c_str());
      // A written height counts as set by the user unless the flag says otherwise; without
      // customHeight, programs are free to fit the row to its content again.
      if (!(flags & kRowHeightNotCustom)) printer.PushAttribute("customHeight", "1");
    }
    if (flags & kRowHidden) printer.PushAttribute("hidden", "1");
    for (size_t i = 0; i < m; ++i) {
      const ExcelCell& cell = cells[i];
      if (cell.kind == kCellEmpty) continue;
      printer.OpenElement("c");
      printer.PushAttribute("r", RowColumnToExcelAddress(row, static_cast<int>(i) + 1).c_str());
      if (cell.styleIndex > 0) printer.PushAttribute("s", IntText(cell.styleIndex).buffer);
      if (writesContent(cell)) {
        if (const char* type = cellType(cell)) printer.PushAttribute("t", type);
        printCellContent(printer, cell);
      }
      printer.CloseElement();
    }
    printer.CloseElement();
    // The output is offered to the drain between rows, so it can grow past the drain size by what
    // one row adds. A wide row therefore sets how much memory is needed.
    printer.drainIfFull();
  }
}

// Whether a sheetView shows grid lines (its showGridLines, shown when absent).
bool showsGridLines(const XMLElement* view) {
  bool shown = true;
  // The query leaves the variable alone when the attribute is missing or not a boolean, so the
  // starting value true is the default.
  view->QueryBoolAttribute("showGridLines", &shown);
  return shown;
}

// The root's namespace declarations and ignorable prefixes, with those of a loaded part
// that the kept elements may use.
void declareKeptNamespaces(XMLElement* root, const KeptWorksheet& kept) {
  for (const auto& [prefix, uri] : kept.namespaces) {
    const std::string name = "xmlns:" + prefix;
    // A prefix the root already declares keeps its own address. The attributes this writer puts on
    // the root and in the rows rely on those declarations.
    if (root->Attribute(name.c_str()) == nullptr) root->SetAttribute(name.c_str(), uri.c_str());
  }
  // The attribute must already be on the root, because a std::string cannot be made from a null
  // pointer. WriteWorksheetXML sets it when it creates the root.
  std::string ignorable = root->Attribute("mc:Ignorable");
  const std::string_view listed(kept.ignorable);
  for (size_t start = 0; start < listed.size();) {
    size_t end = listed.find(' ', start);
    if (end == std::string_view::npos) end = listed.size();
    const std::string prefix(listed.substr(start, end - start));
    start = end + 1;
    // A prefix listed as ignorable must be declared, or the part is invalid; one without a
    // declaration is dropped. Two spaces in a row give an empty prefix, which is dropped here too.
    if (prefix.empty() || root->Attribute(("xmlns:" + prefix).c_str()) == nullptr) continue;
    // The blanks around both sides make this a comparison of whole words: "xr" is not found in
    // "xr2 xr3", but it is found in "x14ac xr xr2".
    if ((" " + ignorable + " ").find(" " + prefix + " ") != std::string::npos) continue;
    ignorable += " " + prefix;
  }
  root->SetAttribute("mc:Ignorable", ignorable.c_str());
}

// Puts the elements kept from a loaded part among the root's children, each before the
// first one the file format orders after it. Kept views, sheet format and page margins
// take the place of the ones made, and so do kept columns while the sheet's widths are
// the ones read; the views then show or hide the grid lines as the sheet does.
void placeKeptElements(XMLDocument& doc, XMLElement* root, const ExcelSheet& sheet) {
  const KeptWorksheet& kept = sheet.kept;
  // If the widths were changed since loading, the cols element made from them stays and the kept
  // one is skipped further down. If they are equal, the kept one replaces it, along with whatever
  // other column attributes it carries.
  const bool columnsKept = sheet.columnWidths == kept.columnWidths;
  auto replaces = [&](std::string_view name) {
    return name == "sheetViews" || name == "sheetFormatPr" || name == "pageMargins" ||
           (name == "cols" && columnsKept);
  };
  for (const KeptWorksheet::Element& element : kept.elements) {
    const char* name = element.element->RootElement()->Name();
    if (!replaces(name)) continue;
    if (XMLElement* made = root->FirstChildElement(name)) root->DeleteChild(made);
  }
  // The list is built after the replaced elements are deleted, so that it holds no pointer to a
  // deleted one. It mirrors the root's children in document order, each with its rank.
  std::vector<std::pair<XMLElement*, int32_t>> placed;
  for (XMLElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    placed.emplace_back(child, WorksheetElementRank(child->Name()));
  for (const KeptWorksheet::Element& element : kept.elements) {
    const XMLElement* source = element.element->RootElement();
    const std::string_view name(source->Name());
    if (name == "cols" && !columnsKept) continue;
    XMLElement* copy = CloneKeptElement(*source, doc, root);
    if (name == "sheetViews") {
      // True when the view contradicts the sheet. A view that shows grid lines while the sheet
      // hides them gives true == true and gets "0"; a view that already agrees is left untouched,
      // even if it has no such attribute.
      if (XMLElement* view = copy->FirstChildElement("sheetView");
          view && showsGridLines(view) == (sheet.hideGridLines != 0))
        view->SetAttribute("showGridLines", sheet.hideGridLines ? "0" : "1");
    }
    // Finds the first child ranked after this element. A kept element of rank 18 (hyperlinks)
    // passes conditionalFormatting (16) and lands before pageMargins (20). Elements of equal rank
    // are passed too, so a kept one follows those already there.
    const auto at = std::find_if(placed.begin(), placed.end(),
                                 [&](const auto& entry) { return entry.second > element.rank; });
    if (at == placed.end()) root->InsertEndChild(copy);
    else if (at == placed.begin()) root->InsertFirstChild(copy);
    else root->InsertAfterChild(std::prev(at)->first, copy);
    // Recording the copy at the same position keeps the list in step with the root's children, and
    // kept elements of equal rank stay in their loaded order.
    placed.insert(at, {copy, element.rank});
  }
}

std::string printDocument(XMLDocument& doc) {
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // The printer's size includes the terminating null character, which does not belong in the
  // string.
  return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

}  // namespace

// The rank is the position in kWorksheetElements: 0 for sheetPr, 5 for sheetData, 14 for
// mergeCells. Names are compared exactly, and one that is not listed gives -1. Changing the order
// of the table changes where kept elements are placed.
int WorksheetElementRank(std::string_view name) {
  for (size_t i = 0; i < std::size(kWorksheetElements); ++i)
    if (kWorksheetElements[i] == name) return static_cast<int>(i);
  return -1;
}

// Infinities and NaN give an empty string here, whereas a number cell of the sheet data is written
// as #NUM!.
std::string formatNumericValue(double value) {
  if (!std::isfinite(value)) return {};
  return std::string(shortestText(value).view());
}

// The ids depend on nothing but the sheet, which is not changed. WriteWorksheetXML and
// GenerateSheetRelsXML each call this and must get the same ids, so drawings, tables and kept
// relationships have to stay the same between the two calls.
SheetRelationshipIds AssignSheetRelationshipIds(const ExcelSheet& sheet) {
  SheetRelationshipIds ids;
  ids.tables.reserve(sheet.tables.size());
  // An id is taken if the drawing, a kept relationship, a table's own id or an id given earlier
  // uses it. Tables later in the list count as well, so a new id cannot collide with one that is
  // still to come.
  auto inUse = [&](const std::string& id) {
    if (id == ids.drawing) return true;
    for (const KeptRelationship& kept : sheet.kept.relationships)
      if (kept.id == id) return true;
    for (const ExcelTable& table : sheet.tables)
      if (table.relId == id) return true;
    for (const std::string& given : ids.tables)
      if (given == id) return true;
    return false;
  };
  long long next = 1;
  auto nextFree = [&] {
    std::string id;
    do {
      // The counter goes on from the last number tried. With rId1 kept and a table that brings
      // rId2, the drawing gets rId3 and a table without an id gets rId4.
      id = "rId" + std::to_string(next++);
    } while (inUse(id));
    return id;
  };
  if (!sheet.drawings.empty()) ids.drawing = nextFree();
  // One id per table in the order of sheet.tables; GenerateSheetRelsXML relies on this when it
  // pairs the two by index.
  for (const ExcelTable& table : sheet.tables)
    ids.tables.push_back(table.relId.empty() ? nextFree() : table.relId);
  return ids;
}

// Walks the same rows and cells as printRows with the same limits, so the answer agrees with
// whether the part will hold an f element. It stops at the first one found.
bool WritesFormulas(const ExcelSheet& sheet) {
  for (size_t j = 0, rows = rowLimit(sheet); j < rows; ++j) {
    const std::vector<ExcelCell>& cells = sheet.cells[j];
    for (size_t i = 0, m = columnLimit(sheet, j); i < m; ++i)
      if (writesFormula(cells[i])) return true;
  }
  return false;
}

std::string GenerateWorksheetXML(const ExcelSheet& sheet, int /*unused*/) {
  std::string text;
  WriteWorksheetXML(sheet, text);
  return text;
}

void WriteWorksheetXML(const ExcelSheet& sheet, std::string& out) {
  // The empty function means no draining: the whole part stays in `out`, appended to what was
  // there.
  WriteWorksheetXML(sheet, out, {});
}

void WriteWorksheetXML(const ExcelSheet& sheet, std::string& out,
                       const std::function<void(std::string&)>& drain) {
  // The small elements around the cells are a document tree; the cells, nearly all of
  // the part, are printed straight into `out` when the printer reaches sheetData.
  XMLDocument doc;
  XMLElement* root = doc.NewElement("worksheet");
  root->SetAttribute("xmlns", xlsx_ns::kSpreadsheetMain);
  root->SetAttribute("xmlns:r", xlsx_ns::kOfficeRelationships);
  root->SetAttribute("xmlns:mc", xlsx_ns::kMarkupCompatibility);
  // Each prefix named here is declared on the root in the lines that follow. declareKeptNamespaces
  // later extends this list, so it has to be set before the kept elements are handled.
  root->SetAttribute("mc:Ignorable", "x14ac xr xr2 xr3");
  root->SetAttribute("xmlns:x14ac", kX14acNamespace);
  root->SetAttribute("xmlns:xr", xlsx_ns::kXr);
  root->SetAttribute("xmlns:xr2", xlsx_ns::kXr2);
  root->SetAttribute("xmlns:xr3", kXr3Namespace);
  doc.InsertEndChild(root);

  // An empty sheet covers the single cell A1 ("A1:0" would not be a range).
  XMLElement* dimension = doc.NewElement("dimension");
  const std::string ref = sheet.rowCount > 0 && sheet.columnCount > 0
                              ? "A1:" + RowColumnToExcelAddress(sheet.rowCount, sheet.columnCount)
                              : std::string("A1");
  dimension->SetAttribute("ref", ref.c_str());
  root->InsertEndChild(dimension);

  XMLElement* views = doc.NewElement("sheetViews");
  XMLElement* view = doc.NewElement("sheetView");
  view->SetAttribute("workbookViewId", "0");
  view->SetAttribute("showGridLines", sheet.hideGridLines ? "false" : "true");
  XMLElement* selection = doc.NewElement("selection");
  selection->SetAttribute("activeCell", "A1");
  selection->SetAttribute("sqref", "A1");
  view->InsertEndChild(selection);
  views->InsertEndChild(view);
  root->InsertEndChild(views);

  XMLElement* format = doc.NewElement("sheetFormatPr");
  format->SetAttribute("baseColWidth", "10");
  format->SetAttribute("defaultRowHeight", "16");
  format->SetAttribute("x14ac:dyDescent", "0.2");
  root->InsertEndChild(format);

  XMLElement* cols = nullptr;
  for (size_t i = 0; i < sheet.columnWidths.size(); ++i) {
    const double width = sheet.columnWidths[i];
    // Written as a negated comparison so that a width that is not a number is skipped too; a plain
    // "less than" test would let it through.
    if (!(std::fabs(width - kDefaultColumnWidth) > 0.000001)) continue;
    // Made at the first column that needs it, because a cols element without any col is not valid.
    if (cols == nullptr) cols = doc.NewElement("cols");
    XMLElement* col = doc.NewElement("col");
    const int column = static_cast<int>(i) + 1;
    col->SetAttribute("min", column);
    col->SetAttribute("max", column);
    setNumberAttribute(col, "width", seventeenDigitText(width));
    col->SetAttribute("customWidth", "1");
    cols->InsertEndChild(col);
  }
  if (cols != nullptr) root->InsertEndChild(cols);

  size_t cells = 0;
  // Also counts the cells to be written, which sizes the reservation before printing.
  const std::vector<std::string> merges = mergeRanges(sheet, cells);
  // Stays empty in the tree: it marks the place where the printer calls printRows. It must remain
  // in the document until printing is done.
  XMLElement* sheetData = doc.NewElement("sheetData");
  root->InsertEndChild(sheetData);

  // Called between sheetData and mergeCells because the file format puts sheetProtection there;
  // the other elements are likewise appended in the order of kWorksheetElements.
  write_sheet_protection_to_xml(sheet, doc);

  if (!merges.empty()) {
    XMLElement* mergeCells = doc.NewElement("mergeCells");
    mergeCells->SetAttribute("count", static_cast<unsigned>(merges.size()));
    for (const std::string& range : merges) {
      XMLElement* merge = doc.NewElement("mergeCell");
      merge->SetAttribute("ref", range.c_str());
      mergeCells->InsertEndChild(merge);
    }
    root->InsertEndChild(mergeCells);
  }

  for (const ExcelConditionalFormatting& rule : sheet.conditionalFormats)
    appendConditionalFormat(doc, root, rule);

  XMLElement* margins = doc.NewElement("pageMargins");
  margins->SetAttribute("left", "0.7");
  margins->SetAttribute("right", "0.7");
  margins->SetAttribute("top", "0.75");
  margins->SetAttribute("bottom", "0.75");
  margins->SetAttribute("header", "0.3");
  margins->SetAttribute("footer", "0.3");
  root->InsertEndChild(margins);

  const SheetRelationshipIds ids = AssignSheetRelationshipIds(sheet);
  if (!sheet.drawings.empty()) {
    // One drawing element stands for all the sheet's drawings, which share a single relationship
    // and drawing part.
    XMLElement* drawing = doc.NewElement("drawing");
    drawing->SetAttribute("r:id", ids.drawing.c_str());
    root->InsertEndChild(drawing);
  }
  if (!sheet.tables.empty()) {
    XMLElement* parts = doc.NewElement("tableParts");
    parts->SetAttribute("count", static_cast<unsigned>(sheet.tables.size()));
    for (const std::string& id : ids.tables) {
      XMLElement* part = doc.NewElement("tablePart");
      part->SetAttribute("r:id", id.c_str());
      parts->InsertEndChild(part);
    }
    root->InsertEndChild(parts);
  }
  // Comes after all elements of the sheet itself are in place, since the kept ones are sorted in
  // among them or replace them.
  if (!sheet.kept.empty() || !sheet.kept.namespaces.empty()) {
    declareKeptNamespaces(root, sheet.kept);
    placeKeptElements(doc, root, sheet);
  }
  // Pages never touched are not memory in use, so a generous reservation costs nothing
  // and spares the copies of growing.
  constexpr size_t kDrainBytes = size_t{1} << 16;
  // Without a drain the guess is 96 bytes per cell: 1000 cells reserve 4096 + 96000 = 100096 bytes
  // beyond the text already there. With a drain, the cell count does not matter, as the text is
  // handed on in pieces of about 64 KiB.
  out.reserve(out.size() + 4096 + (drain ? kDrainBytes : cells * 96));
  // The function refers to the printer that is being constructed, which is fine as long as it runs
  // later, during doc.Print below.
  XmlTextPrinter printer(out, sheetData, [&] { printRows(printer, sheet); });
  if (drain) printer.drainWith(drain, kDrainBytes);
  doc.Print(&printer);
  // Hands over what is left since the last drain within the rows, including the elements after
  // sheetData.
  if (drain) drain(out);
}

std::string GenerateSheetRelsXML(int sheetPosition, const ExcelSheet& sheet) {
  XMLDocument doc;
  XMLElement* root = doc.NewElement("Relationships");
  root->SetAttribute("xmlns", xlsx_ns::kPackageRelationships);
  doc.InsertEndChild(root);

  // Kept relationships go out with their ids unchanged; AssignSheetRelationshipIds chooses the new
  // ids around them.
  for (const KeptRelationship& kept : sheet.kept.relationships) {
    XMLElement* relationship = doc.NewElement("Relationship");
    relationship->SetAttribute("Id", kept.id.c_str());
    relationship->SetAttribute("Type", kept.type.c_str());
    relationship->SetAttribute("Target", kept.target.c_str());
    // Without TargetMode a target is a part inside the package, so the attribute is needed for
    // external targets alone.
    if (kept.external) relationship->SetAttribute("TargetMode", "External");
    root->InsertEndChild(relationship);
  }
  const SheetRelationshipIds ids = AssignSheetRelationshipIds(sheet);
  if (!sheet.drawings.empty()) {
    XMLElement* relationship = doc.NewElement("Relationship");
    relationship->SetAttribute("Id", ids.drawing.c_str());
    relationship->SetAttribute("Type", kDrawingRelationshipType);
    // The position is 0-based and part names count from 1: position 0 gives
    // ../drawings/drawing1.xml. The drawing part has to be saved under the same number.
    const std::string target = "../drawings/drawing" + std::to_string(sheetPosition + 1) + ".xml";
    relationship->SetAttribute("Target", target.c_str());
    root->InsertEndChild(relationship);
  }
  for (size_t i = 0; i < sheet.tables.size(); ++i) {
    XMLElement* relationship = doc.NewElement("Relationship");
    relationship->SetAttribute("Id", ids.tables[i].c_str());
    relationship->SetAttribute("Type", kTableRelationshipType);
    relationship->SetAttribute("Target", sheet.tables[i].relTarget.c_str());
    root->InsertEndChild(relationship);
  }
  return printDocument(doc);
}

}  // namespace zyl
