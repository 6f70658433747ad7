// Reading the styles part of a loaded package ("xl/styles.xml") into the workbook: one
// cell format per `xf` with its font, fill, border and number format resolved into it,
// the differential formats, the table-style defaults and the date/time class of every
// format. Also the colour reader shared by every style element and the reader of
// conditional-format rules.
//
// Element and attribute names are matched exactly as they stand (namespaces are not
// resolved). Every failure throws std::runtime_error with a message for the user.
#pragma once

#include <string_view>
#include <vector>

#include "workbook/workbook_model.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

namespace zyl {

// Replaces the workbook's cell formats and appends its differential formats and
// table-style defaults from a parsed styles document. A failure may leave the cell
// formats already replaced; the caller abandons the load.
void ParseStylesheet(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);

// Parses `text` (a whole styles part) and reads it with ParseStylesheet. A part that is
// not well-formed XML fails with "Failed to parse XML content: " and the parser's message.
void ParseStylesheetText(std::string_view text, ExcelWorkbook& workbook);

// The document's root element when it is named `name`. No document: "Invalid XML
// document."; another root or none: "Invalid or missing root element: " + name.
const tinyxml2::XMLElement* GetRootElement(const tinyxml2::XMLDocument* document,
                                           const char* name);

// The steps of ParseStylesheet, in the order it runs them.
void ParseCellXfs(const tinyxml2::XMLElement* root, ExcelWorkbook& workbook);
void ParseFonts(const tinyxml2::XMLElement* root, ExcelWorkbook& workbook);
void ParseBorders(const tinyxml2::XMLElement* root, ExcelWorkbook& workbook);
void ParseFills(const tinyxml2::XMLElement* root, ExcelWorkbook& workbook);
void ParseNumFormats(const tinyxml2::XMLElement* root, ExcelWorkbook& workbook);
void ParseDxfs(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);
void ParseTableStyles(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);

// One `font` element (size 11 and the default colour where it says nothing).
fontInfo ParseFontElement(const tinyxml2::XMLElement* font);

// The date/time class of a number-format code, read as spreadsheet programs read it: d
// and y are dates; h, s and AM/PM times; m (or mm, mmm…) is a minute right after an hour
// or right before seconds, a month otherwise ("yyyy-mm-dd" is a date, "h:mm" and
// "mm:ss" times, "d/m/yy hh:mm" a date-time). Quoted texts, escaped characters and
// bracketed sections ([Red], [>=100], [$-409]) do not count, elapsed time ([h], [mm])
// does; a code with a line break is no date.
ExcelStyle::StyleType ClassifyNumberFormatCode(std::string_view code);

// The class of a format's number format: its code when it has one (that is what is
// written and shown), else its built-in id's through numFormatLookup().
ExcelStyle::StyleType ClassifyNumberFormat(const ExcelStyle& style);

// Sets the StyleType of every format by ClassifyNumberFormat.
void ClassifyStyles(std::vector<ExcelStyle>& styles);

// The colour of an element (rgb, indexed and theme as texts, tint as a number; a tint
// that is not a number reads as 0). A null element gives the default colour.
colorInfo parseColor(const tinyxml2::XMLElement* element);

// Appends to the sheet one rule per `cfRule` of every `conditionalFormatting` element
// among the children of `node` (for a document: of its root element). Each rule keeps a
// copy of its element, which the worksheet writer writes back unchanged, so rules of
// every kind survive a save-as; the fields read are those the model has (colour-scale
// points and colours, formula, rank and bottom, bar colour, icon set, average side,
// dxfId). A priority or dxfId that is not a whole number fails.
void ParseConditionalFormats(const tinyxml2::XMLNode* node, ExcelSheet& sheet);
// The points and colours of a rule's colorScale (two points: a two-colour scale), and
// the colour of its dataBar.
void ParseColorScale(const tinyxml2::XMLElement* rule, ExcelConditionalFormatting& format);
void ParseDataBar(const tinyxml2::XMLElement* rule, ExcelConditionalFormatting& format);

}  // namespace zyl
