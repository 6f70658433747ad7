// Reading an xlsx package into a workbook: the load sequence over the parts of the
// workbook's archive, and the readers of the package-level and workbook-level parts
// (content types, relationships, the workbook part, shared strings, extended
// properties). Styles, worksheets and what hangs off a sheet (drawings, tables) have
// readers of their own (workbook/styles_reader.h, worksheet_reader.h,
// sheet_parts_reader.h).
//
// Parts are found through relationships: a Target is a package path, relative to the
// folder of the part whose relationships hold it, or absolute with a leading "/".
// Element names are matched by their local name, whatever prefix binds them to their
// namespace. Sheet order and names come from the `sheets` list of the workbook part,
// each sheet's cells from the part its own relationship id names; a workbook part
// without that list falls back to the worksheet relationships in id order, named from
// the title list of docProps/app.xml. Only worksheets become sheets of the model;
// chart, dialog and macro sheets of the list are recorded as kept sheets (with the
// parts they reach) so that save-as writes them again.
//
// Untrusted sizes are capped before memory is spent on them: every part's uncompressed
// size (as the archive's directory states it and while it inflates), the bytes of all
// parts together (the sizes the directory states for every entry, also those no reader
// reads and save-as copies through, and the bytes read), the markup of one part, the
// number of entries, the attributes of one element (max_xml_attributes). Worksheet parts are
// read piece by piece as they inflate, the others whole. Entry names that
// leave the package (a ".." component or a leading "/") refuse the whole package.
//
// Failures are std::runtime_error with the messages given below; excel_open reports
// them after "Invalid workbook file: ".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook_model.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace zyl {

struct ArchiveObject;

// Limits of one load.
inline constexpr uint64_t kMaxPartBytes = uint64_t{128} << 20;     // one part, inflated
inline constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 30;    // all parts read
inline constexpr size_t kMaxPartMarkup = size_t{16} << 20;         // "<" in one part
inline constexpr size_t kMaxPackageEntries = 65536;

// Reads the archive of the workbook `excelID` (registered, its archive open, its lists
// empty) into the workbook. Result true. Throws "Invalid workbook index." and "Excel
// file not opened.", the messages of the part readers, "File does not exists in ZIP
// archive: " + name for a missing required part, "Failed to parse XML content: " + the
// parser's message, and for hostile packages "Unsafe entry name in package: " + name,
// "Too many entries in package: " + count, "Entry ... is larger than ... bytes",
// "Package expands beyond " + bytes + " bytes", "Part " + name + " holds too much
// markup", "Relationship target leaves the package: " + target. A failure leaves in
// the record what the earlier steps stored; excel_open then releases the slot.
bool Excel_LoadWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID);

// The package path a relationship Target names: relative to the folder of `sourcePart`
// ("" for the package relationships), or absolute with a leading "/"; "." and ".."
// segments resolved. Throws "Relationship target leaves the package: " + target.
std::string ResolvePartTarget(std::string_view sourcePart, std::string_view target);

// A relationship target of `sourcePart` as a part in the folder `writtenFolder` names
// the same part: unchanged when `sourcePart` lies in that folder, else absolute ("/" +
// the part it names). Throws as ResolvePartTarget. Save-as writes the worksheets into
// xl/worksheets and the drawings into xl/drawings, whatever folders the source used.
std::string TargetFromFolder(std::string_view sourcePart, std::string_view target,
                             std::string_view writtenFolder);

// The relationships part of a part: xl/worksheets/sheet1.xml -> xl/worksheets/_rels/
// sheet1.xml.rels ("" -> "_rels/.rels").
std::string RelationshipsPartOf(std::string_view part);

// Renames every element whose prefix binds one of the SpreadsheetML, package or
// document-property namespaces to its local name, and gives every attribute in the
// office relationships namespace an "r:" twin, so that readers match plain names.
void UseLocalNames(tinyxml2::XMLDocument& document);

// The part readers. Each takes the parsed part (its names made local) and fills the
// workbook.
// "[Content_Types].xml is invalid or missing <Types> root element."
void ParseContentTypes(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);
// Package relationships: "Invalid XML document for relationships.", "Invalid or missing
// Relationships root element.", "Malformed Relationship element in .rels file.".
void ParseRelsFile(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);

// A sheet entry of the workbook part.
struct WorkbookSheetEntry {
  std::string name;
  std::string relId;
  std::string state;  // "hidden", "veryHidden"; empty when visible
};
// The workbook part: defined names (with their sheet scope), the date system, and the
// sheet list (returned).
std::vector<WorkbookSheetEntry> ParseWorkbookFile(const tinyxml2::XMLDocument* document,
                                                  ExcelWorkbook& workbook);
// Workbook relationships: "Invalid XML document for workbook relationships.", "Invalid
// or missing Relationships root element.", "Malformed Relationship element in workbook
// .rels file.". Returns the worksheet relationships (Id, part path) in document order;
// sets the shared-strings, styles and theme paths.
std::vector<std::pair<std::string, std::string>> ParseWorkbookRelsFile(
    const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook,
    std::string_view workbookPart = "xl/workbook.xml");
// "Invalid XML document for shared strings.", "Invalid or missing sst root element in
// shared strings file.". A rich-text item gives the text of all its runs.
void ParseSharedStrings(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);
// Sheet names by position from the title list: "Invalid XML document for app.xml.",
// "Invalid or missing Properties root element.", "Missing TitlesOfParts element in
// app.xml.", "Invalid or missing vector element in TitlesOfParts.".
void ParseAppXML(const tinyxml2::XMLDocument* document, ExcelWorkbook& workbook);

// Parses a part's text the way every part is read (entities processed, whitespace kept,
// names made local): "Failed to parse XML content: " + the parser's message; a part
// with more than kMaxPartMarkup "<" fails before it is parsed, and so does one with an
// element of more than max_xml_attributes attributes (checkPartAttributes).
std::unique_ptr<tinyxml2::XMLDocument> ParsePartText(std::string_view name, std::string_view text);

}  // namespace zyl
