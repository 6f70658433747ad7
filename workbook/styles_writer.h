// The styles part of a package ("xl/styles.xml"): one cell format per style at the
// style's own position, with fonts, fills, borders and custom number formats shared
// between styles, the differential formats of conditional formats and tables, and the
// table-style defaults. Also the equality rules of colours, fonts, borders and styles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace zyl {

struct ExcelWorkbook;
struct ExcelStyle;
struct ExcelBorders;
struct colorInfo;
struct fontInfo;
struct TableStyles;

// rgb, indexed and theme texts equal and tints within 1e-5; alpha is not compared.
bool operator==(const colorInfo& a, const colorInfo& b);
// Name, family, size, bold, italic, underline, scheme and colour equal.
bool operator==(const fontInfo& a, const fontInfo& b);
// The five side styles and colours equal; the outline text is not compared.
bool operator==(const ExcelBorders& a, const ExcelBorders& b);

bool CompareFonts(const ExcelStyle& a, const ExcelStyle& b);
// Fill foreground colour, pattern and background colour equal.
bool CompareFills(const ExcelStyle& a, const ExcelStyle& b);
// Fonts, fills, borders, number format code and id, alignments and wrapping equal
// (names, use counts and export ids do not count).
bool CompareStyles(const ExcelStyle& a, const ExcelStyle& b);

// Gives every used style the position of its borders in `borders` (distinct borders in
// order of first use; unused styles keep border id 0). Returns the number of borders.
int32_t ExcelPrepareExportBorders(std::vector<ExcelStyle>& styles,
                                  std::vector<ExcelBorders>& borders);

// Gives every rule of every sheet that colours cells (expression, top/bottom, duplicate
// values, above/below average) the differential format filled with its colour,
// appending one only when no equal entry exists.
void BuildDxfsTable(ExcelWorkbook& workbook);

// A new `dxfs` element (not yet inserted) for the workbook's differential formats.
tinyxml2::XMLElement* GenerateDxfsTable(tinyxml2::XMLDocument& doc,
                                        const ExcelWorkbook& workbook);
// A new `dxfs` element with one fill-only entry per colour text (written as given).
tinyxml2::XMLElement* GenerateDxfsTable(tinyxml2::XMLDocument& doc,
                                        const std::vector<std::string>& colors);

// Appends the element `name` for `color` to `parent` unless the colour is empty:
// rgb (normalised), theme, indexed, tint. Throws NormalizeColor's errors.
void ExportColor(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* parent,
                 const colorInfo& color, const char* name);

// Appends the `tableStyles` element to `parent`.
void WriteTableStyles(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* parent,
                      const TableStyles& styles);

// The styles part's text, without an XML declaration. Sets the styles' export ids,
// gives style 0 a use count of at least 1 and completes the differential formats.
std::string GenerateStylesXML(ExcelWorkbook& workbook);

}  // namespace zyl
