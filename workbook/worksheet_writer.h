// The worksheet part of a saved workbook ("xl/worksheets/sheetN.xml") and the sheet's
// relationships part ("xl/worksheets/_rels/sheetN.xml.rels"), both built from one
// `ExcelSheet`. The xlsx writer chooses the part names and stores the texts.
//
// Both texts are printed with tinyxml2's indented printer, without an XML
// declaration (the xlsx writer puts it in front). Numbers are printed without the
// process locale: cell values in their shortest form that reads back to the same double
// (at most 17 significant digits), column widths and colour-scale values with 17
// significant digits, row heights with six decimals.
//
// Contract with the styles writer: a cell's `styleIndex` is written unchanged as its `s`
// attribute, because the styles part holds one cell format per style, in style order.
// Conditional-format rules that colour cells (expression, top/bottom, duplicate values,
// above/below average) must have their `dxfId` assigned (by the styles writer) before
// the worksheet is written. Rules read from a file are written back as they were read;
// a rule without a type is left out. So are the elements of a loaded part the model
// does not hold; its views, sheet format, page margins and (while the sheet's widths
// are those read) columns replace the ones the writer would make.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

struct ExcelSheet;

// A cell value as the text of its `v` element: the shortest decimal form that reads back
// to the same double (3.5 -> "3.5", 100 -> "100", 1e-07 -> "1e-07", -0.25 -> "-0.25").
// Not-a-number and infinities give the empty text (the writer stores them as #NUM!).
std::string formatNumericValue(double value);

// The relationship ids of a sheet's drawing and tables, shared by the worksheet part
// (its `drawing` and `tablePart` elements) and the sheet's relationships part. Ids kept
// on the tables are used as they are; the drawing takes "rId1" and tables without an id
// take "rId" + the next number, skipping every id already in use, so that no id is
// given twice.
struct SheetRelationshipIds {
  std::string drawing;              // empty when the sheet has no placements
  std::vector<std::string> tables;  // one per table, in table order
};
SheetRelationshipIds AssignSheetRelationshipIds(const ExcelSheet& sheet);

// The text of the sheet's worksheet part. Throws std::runtime_error "Invalid dxfId for
// expression-based conditional formatting rule." for an expression rule whose
// differential-format index is negative. The int is not used.
std::string GenerateWorksheetXML(const ExcelSheet& sheet, int unused = 0);
// The same text appended to `out`: the cells are printed straight into it, one after
// another, without a document tree or a second copy of the part.
void WriteWorksheetXML(const ExcelSheet& sheet, std::string& out);
// The same text handed to `drain` piece by piece: each piece is printed into `out`,
// which `drain` takes and empties, so that the part is never held whole.
void WriteWorksheetXML(const ExcelSheet& sheet, std::string& out,
                       const std::function<void(std::string&)>& drain);

// Whether the sheet's worksheet part holds a formula. Formulas are written without a
// cached value, so a workbook holding one asks to be calculated when it is opened.
bool WritesFormulas(const ExcelSheet& sheet);

// The place of a worksheet element among the others, in the order the file format
// gives them (sheetPr 0, dimension 1, sheetViews 2, ... tableParts 37, extLst 38); -1
// for a name it does not list. Elements kept from a loaded part (`ExcelSheet::kept`)
// are written back at their place among those the writer makes.
int WorksheetElementRank(std::string_view name);

// The text of the sheet's relationships part; `sheetPosition` is 0-based and names the
// drawing part ("../drawings/drawing" + (position + 1) + ".xml"). A sheet without
// placements and tables gives an empty `Relationships` element. The relationships kept
// from a loaded part come first, under their own ids.
std::string GenerateSheetRelsXML(int sheetPosition, const ExcelSheet& sheet);

}  // namespace zyl
