// Reading one worksheet part of a loaded package ("xl/worksheets/sheetN.xml") into a
// sheet: cells with their values, styles and formulas (shared formulas included), date
// and time values by the date class of their cell format, merged ranges, column widths,
// grid lines, sheet protection and the references of the sheet's table parts.
//
// The workbook's cell formats must have been read before (workbook/styles_reader.h):
// the reader counts their uses and takes their date class from them. Element and
// attribute names are matched as the document (or the source, see SheetPartSource)
// gives them. A package's worksheet part is read as it inflates (ReadSheetPart): its
// cells never become a document tree, so a large sheet costs little more than its cells.
// Every failure throws std::runtime_error with a message for the user and leaves the
// sheet half-filled; the caller drops it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "workbook/workbook_model.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

class SheetPartSource;  // workbook/xml_scanner.h

// Reads a worksheet part from `source` into `sheet` as ParseSheet reads its document,
// with the same results and errors, but the cells are scanned row by row as the bytes
// arrive: neither the part's text nor a tree of its cells is ever held whole. A part
// that is not well-formed fails with "Failed to parse XML content: " and a description
// (the parser's for faults outside the cells). A part whose root is not a worksheet, or
// that has no sheetData with content, is read whole as a tree.
void ReadSheetPart(SheetPartSource& source, ExcelSheet& sheet, ExcelWorkbook& workbook);

// Reads a shared-strings part from `source` as it inflates: each item's text (its own
// `t`, or the `t` of every run) is appended to the workbook's shared strings as the scan
// reaches it, so that neither the part's text nor a tree of its items is ever held
// whole. What surrounds the items goes to `readDocument` as one small document (the
// items left out), which checks its root and adds nothing; a part whose prolog or root
// the scan does not expect goes to it whole. An item that is not well-formed fails with
// "Failed to parse XML content: " and a description.
void ReadSharedStringsPart(SheetPartSource& source, ExcelWorkbook& workbook,
                           const std::function<void(const tinyxml2::XMLDocument*)>& readDocument);

// Reads the worksheet document into `sheet` (constructed just before by the caller),
// using the workbook's cell formats. Does not read the sheet name, row heights or inline
// strings.
void ParseSheet(const tinyxml2::XMLDocument* document, ExcelSheet& sheet, ExcelWorkbook& workbook);

// Reads `text` (a whole worksheet part) with ReadSheetPart; names are taken as they stand.
// A part that is not well-formed XML fails with "Failed to parse XML content: " and a
// description.
void ParseSheetText(std::string_view text, ExcelSheet& sheet, ExcelWorkbook& workbook);

// The 0-based column of a reference from its leading letters (A1 -> 0, AA10 -> 26); -1
// for a null pointer or a reference that does not begin with a letter. Very long letter
// runs saturate instead of overflowing (the result is then far beyond any sheet).
int ConvertCellReferenceToIndex(const char* reference);

// (row, column), both 0-based: B3 -> (2, 1). No digits give row -1, no letters column -1.
std::pair<int, int> ConvertCellReference(std::string_view reference);

// The merge step for callers that keep merges in maps: anchors[start address] = (row
// span, column span); covered[address] = (start row, start column) for every other cell
// of the range. Does nothing for a range without ':' or one whose start is not a cell
// address. The covered cells of a range that reaches beyond the sheet, or holds more
// than 16,777,216 cells, are not listed (its anchor is).
void ParseMergeRange(std::string_view range, std::map<std::string, std::pair<int, int>>& covered,
                     std::map<std::string, std::pair<int, int>>& anchors);

}  // namespace zyl
