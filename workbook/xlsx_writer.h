// Saving a workbook as an xlsx package.
//
// Save writes every part of the package (shared strings, document properties,
// workbook, theme, styles, charts, worksheets with their tables and drawings, their
// relationships and the content types) as entries of the workbook's own archive, the
// one its ZIP prefix ("ZIP<n>:") names.
// Save-as writes the same parts into a second archive and then copies every entry of
// the workbook's archive that it did not produce itself, so parts this writer does not
// know (custom properties, printer settings, drawings read from a file ...) survive.
// Those entries are not read into memory: libzip takes their stored bytes from the
// workbook's archive when the target is written, so the workbook's archive must stay
// open until then. An entry the workbook's archive cannot read (an encrypted one) fails
// the save-as with "Invalid workbook file: " + libzip's text.
//
// Neither operation writes a file: the entries are pending in libzip until the caller
// closes the archive (close_zip), and only then is the archive file written. libzip
// writes into a temporary file beside the target and renames it over the old file
// only once everything was written, so an existing file survives a failed save.
//
// Failures are std::runtime_error: "Invalid workbook index.", "Excel file not
// opened", "Excel Embed images: Invalid filename: " + path, the archive errors
// ("Invalid ZIP index: n", "ZIP archive not opened: n", "File does not exists in ZIP
// archive: " + name) and the errors of the part generators, unchanged. Nothing is
// rolled back: parts written before a failure stay pending entries, and the ids and
// targets already given stay with the workbook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace zyl {

struct ArchiveObject;
struct ExcelSheet;
struct ExcelWorkbook;

// Writes the workbook `excelID` into its own archive. Result true.
bool Excel_SaveWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID);

// Writes the workbook `excelID` into the archive `targetPrefix` ("ZIP<n>:"), then
// copies the entries of the workbook's own archive that were not written. Result true.
bool Excel_SaveAsWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID,
                          const std::string& targetPrefix);

// "rId" + counter; the counter is then incremented.
std::string GenerateNextRId(int32_t& counter);

// A new element `name` whose text is `value` in decimal (not attached).
tinyxml2::XMLElement* CreateCellElement(tinyxml2::XMLDocument& doc, const char* name,
                                        int32_t value);

// Gives tables without a relationship id "rId" + a counter starting at 1 (2 when the
// sheet has drawing placements, whose drawing holds "rId1"), passing over ids other
// tables of the sheet hold, and tables without a target "../tables/table" + id +
// ".xml", or the next free number when that target is among `targetsInUse` or held by
// another table of the sheet. Ids and targets already set stay.
void AssignTableRelationships(ExcelSheet& sheet, const std::vector<std::string>& targetsInUse = {});
// The targets of every table of the workbook that has one.
std::vector<std::string> TableTargetsInUse(const ExcelWorkbook& workbook);

// Gives chart k its part name: "xl/charts/chart" + (k + 1) + ".xml", or the next
// number up whose name `taken` (the entries of the source archive of a save-as) does
// not hold and no earlier chart took; the workbook's chart placements get the target
// "../charts/chart" N ".xml" of their chart.
void AssignChartParts(ExcelWorkbook& workbook, const std::vector<std::string>& taken);

// Numbers the placements that have no relationship id, no skip flag and no kept
// anchor after the highest "rId<n>" already held; with `imagesOnly` only image
// placements are numbered.
void NumberDrawingPlacements(ExcelSheet& sheet, bool imagesOnly);

}  // namespace zyl
