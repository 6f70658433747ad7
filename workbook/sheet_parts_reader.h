// Reading what hangs off a loaded sheet through its relationships: drawing parts (each
// anchor kept as a copy of its element, so that it can be written back unchanged, with
// the relationship of the picture or chart it shows), the images they name (registered
// by their target, bytes not read), and table parts.
//
// Drawing elements are matched by local name (xdr:wsDr, a:blip ... whatever their
// prefixes); the anchors are copied as they stand. Failures are std::runtime_error with
// the messages given at each function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook_model.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

// The segments of a "/"-separated path with "." and empty segments dropped and ".."
// removing the segment before it; a ".." with nothing before it is passed over, or with
// `refuseAbove` makes the answer false.
bool WalkPathSegments(std::string_view path, bool refuseAbove, std::vector<std::string_view>& segments);

// base + "/" + the segments of base + "/" + relative as WalkPathSegments gives them:
// ("xl", "../drawings/drawing1.xml") -> "xl/drawings/drawing1.xml".
std::string NormalizeZipPath(std::string_view base, std::string_view relative);

// Appends one placement per two-cell, one-cell or absolute anchor of a drawing part (an
// absolute anchor counts as cell A1, one cell large), and per alternate content
// (mc:AlternateContent, kept whole and placed by the first anchor it holds): kind 0 for
// a picture (Id from its blip's r:embed), 1 for a graphic frame (Id of the chart
// element), 3 for anything else; either may stand in alternate content in the anchor. "Invalid drawing XML format." when the root is not
// wsDr; a cell number that is not a decimal integer fails with the conversion's text.
void ParseDrawingXML(const tinyxml2::XMLDocument* document, const std::string& path,
                     ExcelSheet& sheet, ExcelWorkbook& workbook);

// Applies a drawing's relationships to the sheet's placements (kind, target, type) and
// registers images in the workbook by target. "Invalid drawing .rels file.".
void ParseDrawingRels(const tinyxml2::XMLDocument* document, ExcelSheet& sheet,
                      ExcelWorkbook& workbook);

// Fills a table from its table part. "Invalid table XML: Missing <table> root element".
void PopulateTableFromXML(const tinyxml2::XMLDocument* document, ExcelTable& table);

// Appends a table per table relationship of a sheet's relationships part. Throws
// std::out_of_range "ParseSheetTableRels: Invalid sheet index", "Invalid sheet rels
// XML: Missing <Relationships> root element", "Invalid <Relationship>: Missing
// required attributes (Id, Target)".
void ParseSheetTableRels(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook,
                         int sheetIndex);

}  // namespace zyl
