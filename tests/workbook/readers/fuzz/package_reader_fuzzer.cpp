// libFuzzer entry for the xlsx package reader. The first input byte chooses the form:
// even feeds the rest as a whole package file; odd puts the rest in place of one part
// (chosen by the second byte) of a small fixed package that holds every part the reader
// reads (shared strings, styles, two sheets with a merge, a table and a drawing). Each
// input is read as excel_open reads it; a crash, a sanitizer report, an exception that
// is not std::exception, or a failed load that leaves its slot in use is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "library/zip_archives.h"
#include "workbook/package_reader.h"
#include "workbook/workbook_registry.h"

namespace {

// Turns one fuzz input into a file on disk, loads that file as a workbook and checks that the
// registry lets go of it. LLVMFuzzerTestOneInput writes the file, directly or through
// writePackage, and loadOnce then opens, loads and frees it. The list pairs entry names with their
// XML, and its order counts: the second input byte picks by index, so moving or adding an entry
// changes what saved inputs mean. The registry is global to the process, so a slot left behind by
// one input would still be there for the next.
const std::vector<std::pair<std::string, std::string>> kParts = {
    {"[Content_Types].xml",
     R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Other x="1">t</Other></Types>)"},
    {"_rels/.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
    {"xl/workbook.xml",
     R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:workbookPr date1904="1"/><x:sheets><x:sheet name="B" sheetId="2" r:id="rId2"/><x:sheet name="A" sheetId="1" r:id="rId1"/></x:sheets><x:definedNames><x:definedName name="N" localSheetId="1">A!$A$1</x:definedName></x:definedNames></x:workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"},
    {"xl/sharedStrings.xml",
     R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>a</t></si><si><r><t>b</t></r><r><t>c</t></r></si></sst>)"},
    {"xl/styles.xml",
     R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="[Red]0.0 &quot;d&quot;"/></numFmts><fonts count="1"><font><sz val="11"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
    {"xl/worksheets/sheet1.xml",
     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><v>45000</v></c><c r="C1" t="e"><v>#N/A</v></c><c r="D1" t="str"><f>"x"</f><v>x</v></c></row><row r="3"><c r="B3"><f t="shared" ref="B3:B4" si="0">A1*2</f><v>2</v></c></row></sheetData><mergeCells><mergeCell ref="A5:C6"/></mergeCells><drawing r:id="rId1"/><tableParts count="1"><tablePart r:id="rId2"/></tableParts></worksheet>)"},
    {"xl/worksheets/_rels/sheet1.xml.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>)"},
    {"xl/drawings/drawing1.xml",
     R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:row>9</xdr:row></xdr:to><xdr:pic><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor></xdr:wsDr>)"},
    {"xl/drawings/_rels/drawing1.xml.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/></Relationships>)"},
    {"xl/tables/table1.xml",
     R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" ref="A1:B3"><autoFilter ref="A1:B3"/><tableColumns count="2"><tableColumn id="1" name="K"/><tableColumn id="2" name="V"/></tableColumns><tableStyleInfo name="TableStyleMedium2"/></table>)"},
    {"xl/worksheets/sheet2.xml",
     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="A2" t="inlineStr"><is><t>i</t></is></c></row></sheetData></worksheet>)"},
    {"docProps/app.xml",
     R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><TitlesOfParts><vt:vector size="2" baseType="lpstr"><vt:lpstr>A</vt:lpstr><vt:lpstr>B</vt:lpstr></vt:vector></TitlesOfParts></Properties>)"},
};

// The process id keeps fuzzing processes that run side by side on separate files. Within one
// process the name stays the same, so each input overwrites the last.
std::string scratchFile() {
  return "/tmp/zyl-fuzz-package-reader-" + std::to_string(::getpid()) + ".xlsx";
}

// Writes the fixed package with part `replaced` (when inside the list) holding `text`.
void writePackage(const std::string& path, size_t replaced, const std::string& text) {
  // Clears what the previous input left, which may be arbitrary bytes from the whole-file form.
  // The result is ignored because on a first run there may be nothing to remove.
  std::remove(path.c_str());
  zyl::ArchiveList archives;
  // The returned prefix identifies this archive within the list and is what close_zip needs to
  // close it.
  const std::string prefix = zyl::open_zip(archives, path, zyl::ZipOpenMode::Replace);
  // The list was empty before the open, so the new archive is its first record.
  const std::shared_ptr<zyl::ZipArchive> archive = archives[0].zip;
  // An index equal to kParts.size() matches no entry, and the package is then written unchanged.
  for (size_t i = 0; i < kParts.size(); ++i)
    archive->add_entry(kParts[i].first, i == replaced ? text : kParts[i].second, "source");
  // The archive has to be closed before the caller loads the path, since libzip writes its
  // contents out on closing.
  zyl::close_zip(archives, prefix);
}

// The file must already exist when this is called. Opening the workbook happens outside the try
// block, so an exception there is not absorbed, while one from opening the archive or loading it
// counts as a normal refusal of bad input. Closing and freeing come after the block and so run on
// both outcomes.
void loadOnce(const std::string& path) {
  const size_t slotsBefore = zyl::workbookVector.size();
  const int32_t id = zyl::Excel_OpenWorkbook(nullptr, path, "r");
  // Two numbers are in play: loading takes the handle, while indexing the vector, freeing and the
  // live check take the slot.
  const int32_t slot = zyl::slotOfHandle(id);
  zyl::ArchiveList archives;
  try {
    // The prefix is stored in the slot before loading because Excel_LoadWorkbook is given just the
    // archive list and the handle, not the archive's prefix.
    zyl::workbookVector[static_cast<size_t>(slot)].zipPrefix =
        zyl::open_zip(archives, path, zyl::ZipOpenMode::ReadOnly);
    zyl::Excel_LoadWorkbook(archives, id);
  } catch (const std::exception&) {
  }
  zyl::close_all_archives(archives);
  zyl::Excel_FreeWorkbook(slot);
  // Growth by one is accepted, since a freed slot may stay in the vector as an empty entry for
  // reuse. More growth, or a slot that still counts as live after being freed, is an error.
  if (zyl::workbookVector.size() > slotsBefore + 1 || zyl::liveWorkbook(slot) != nullptr) {
    std::cerr << "a workbook slot stayed in use" << std::endl;
    // libFuzzer treats the abort as a crash and saves the input that led to it.
    std::abort();
  }
}

}  // namespace

// Two bytes are the least that both forms can use: the odd form reads a form byte and a part byte.
// With exactly two, it replaces the chosen part with empty text, and the even form writes a file
// of one byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string path = scratchFile();
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  if ((data[0] & 1) == 0) {
    // The whole-file form starts at byte 1, not 2, because it has no part byte. The temporary
    // stream closes at the end of the statement, so the data is on disk before loadOnce runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    // The extra value in the modulus stands for "replace nothing". With the 13 parts above, a byte
    // of 20 gives 6, the first worksheet, and 27 gives 13, which leaves the package whole.
    writePackage(path, data[1] % (kParts.size() + 1), rest);
  }
  loadOnce(path);
  return 0;
}
