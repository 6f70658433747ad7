// The parts of an xlsx package that belong to the workbook as a whole: the content-type
// list "[Content_Types].xml", the package relationships "_rels/.rels", the document
// properties "docProps/core.xml" and "docProps/app.xml", the workbook part
// "xl/workbook.xml" with its relationships "xl/_rels/workbook.xml.rels", and the
// shared-string table "xl/sharedStrings.xml".
//
// Every generator builds one XML document and returns it printed by the indented
// printer (four blanks per level, a line feed after the root element), WITHOUT an XML
// declaration. The xlsx writer puts the fixed declaration line
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>  followed by a line feed
// in front of "[Content_Types].xml", "xl/sharedStrings.xml", "docProps/core.xml",
// "docProps/app.xml" and "xl/workbook.xml", and writes "_rels/.rels" and
// "xl/_rels/workbook.xml.rels" exactly as returned.
//
// Numbering: the workbook part names sheet N (from 1) "rId" N, and the workbook
// relationships give "rId" N to "worksheets/sheet" N ".xml", then styles, shared strings
// and theme the next three numbers and the kept sheets the numbers after them, so both
// parts must come from the same model.
//
// Only the content-type generator changes the model (the `processed` flags of its
// content-type list). Failures: `ConvertTimestampToISO8601` (and so the core
// properties) throws std::runtime_error "Invalid timestamp for ISO8601 conversion";
// nothing else fails except for exhausted memory. Single-threaded, like the model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook_model.h"

namespace zyl {

// "[Content_Types].xml": the fixed entries, one Default per image type in use, one
// Override per generated part (charts under their `ChartPartName`), then every entry of
// the workbook's list not replaced by a generated one (kept Default/Override entries and
// other kept elements, without text).
// The drawing of sheet n is "xl/drawings/drawing" + (n + 1) + ".xml", or element n of
// `drawingParts` when the list has one (save-as moves a drawing whose name a kept part
// holds). Clears and then sets the list's processed flags.
std::string Excel_GenerateContentTypesXML(ExcelWorkbook& workbook,
                                          const std::vector<std::string>& drawingParts = {});

// Sets the processed flag of the first entry of `kind` whose key (extension for
// Default, part name for Override) equals `key` byte for byte; other kinds mark nothing.
void MarkContentTypeProcessed(ExcelWorkbook& workbook, std::string_view key,
                              ContentType::types kind);

// The part name of the chart at `position` of the workbook's charts (without a leading
// "/"): the name its last save gave it, else "xl/charts/chart" + (position + 1) + ".xml".
std::string ChartPartName(const ExcelWorkbook& workbook, size_t position);

// "xl/sharedStrings.xml": one `si`/`t` per text in list order, count = uniqueCount =
// number of texts. Characters XML cannot carry (controls other than tab and line feed,
// and carriage return) are written as "_xHHHH_", and a literal "_xHHHH_" in a text gets
// its underscore written as "_x005F_", so a reader decoding these escapes gets the text
// back unchanged.
std::string Excel_GenerateSharedStringsXML(const std::vector<std::string>& texts);
std::string Excel_GenerateSharedStringsXML(const SharedStrings& texts);
// The same text appended to `out` and handed to `drain` piece by piece, as
// WriteWorksheetXML does with a sheet.
void WriteSharedStringsXML(const SharedStrings& texts, std::string& out,
                           const std::function<void(std::string&)>& drain);

// "docProps/core.xml": author, last-modified-by, created and modified times.
std::string Excel_GenerateCoreXML(const ExcelWorkbook& workbook);

// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ" in UTC. Throws std::runtime_error
// "Invalid timestamp for ISO8601 conversion" when the time cannot be broken down or
// does not fit that form.
std::string ConvertTimestampToISO8601(int64_t time);

// "docProps/app.xml": fixed application properties and the sheet names as titles.
std::string Excel_GenerateAppXML(const ExcelWorkbook& workbook);

// "xl/workbook.xml": fixed version and view settings, the sheets with ids and
// relationship ids "rId" 1.. (kept sheets of a loaded file at their places among them,
// with the ids of KeptSheetRelationshipId), defined names when there are any,
// calculation settings and the extension list.
std::string Excel_GenerateWorkbookXML(const ExcelWorkbook& workbook);

// The workbook relationship id of kept sheet k: the numbers after the theme's.
std::string KeptSheetRelationshipId(const ExcelWorkbook& workbook, size_t position);

// "_rels/.rels": workbook part rId1, core properties rId2, application properties rId3.
std::string GenerateRootRelsXML();

// "xl/_rels/workbook.xml.rels": sheets rId1..rIdS, then styles, shared strings, theme,
// then the kept sheets of a loaded file with their own types.
std::string GenerateWorkbookRelsXML(const ExcelWorkbook& workbook);

}  // namespace zyl
