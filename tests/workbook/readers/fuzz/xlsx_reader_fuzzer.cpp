// libFuzzer entry for the xlsx package reader. The first input byte chooses the form:
// even feeds the rest as a whole package file; odd puts the rest in place of one part
// (chosen by the second byte) of a small fixed package that holds every part the reader
// reads (shared strings, styles, two sheets with a merge, a table and a drawing). Each
// input is read as excel_open reads it, from memory (no file is written per input); a
// crash, a sanitizer report, an exception that is not std::exception, or a failed load
// that leaves its slot in use is a finding.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/zip_archives.h"
#include "workbook/workbook_registry.h"
#include "workbook/xlsx_reader.h"

namespace {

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

// The archive over `bytes` in the first record of `archives`, as open_zip would put it
// there; false when libzip does not take the bytes as an archive.
bool openInMemory(zyl::ArchiveList& archives, const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* handle = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!handle) {
    if (source) zip_source_free(source);
    return false;
  }
  zyl::ArchiveObject& record = zyl::claim_archive_record(archives);
  record.zip = std::make_shared<zyl::ZipArchive>(handle, "memory");
  record.is_open = true;
  record.prefix = "ZIP<" + std::to_string(record.id) + ">:";
  return true;
}

// The fixed package with part `replaced` (when inside the list) holding `text`, as the
// bytes of its archive file.
std::string packageBytes(size_t replaced, const std::string& text) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!buffer) std::abort();
  zip_source_keep(buffer);  // still ours once the archive is written into it
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  if (!archive) std::abort();
  for (size_t i = 0; i < kParts.size(); ++i) {
    const std::string& bytes = i == replaced ? text : kParts[i].second;
    zip_source_t* part = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = part ? zip_file_add(archive, kParts[i].first.c_str(), part, 0) : -1;
    // Stored: compressing every part of every input would cost more than reading them.
    if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
      std::abort();
  }
  if (zip_close(archive) != 0) std::abort();
  std::string written;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) std::abort();
  written.resize(stat.size);
  if (zip_source_read(buffer, written.data(), written.size()) != static_cast<zip_int64_t>(stat.size))
    std::abort();
  zip_source_close(buffer);
  zip_source_free(buffer);
  return written;
}

// A file for the registry's existence check; the package itself is never on disk.
const std::string& placeholderFile() {
  static const std::string path = [] {
    std::string name = "/tmp/zyl-fuzz-package-reader-" + std::to_string(::getpid()) + ".xlsx";
    std::ofstream(name, std::ios::binary | std::ios::trunc) << "placeholder";
    return name;
  }();
  return path;
}

void loadOnce(const std::string& bytes) {
  const size_t slotsBefore = zyl::workbookVector.size();
  const int32_t id = zyl::Excel_OpenWorkbook(nullptr, placeholderFile(), "r");
  const int32_t slot = zyl::slotOfHandle(id);
  zyl::ArchiveList archives;
  try {
    if (openInMemory(archives, bytes)) {
      zyl::workbookVector[static_cast<size_t>(slot)].zipPrefix = archives[0].prefix;
      zyl::Excel_LoadWorkbook(archives, id);
    }
  } catch (const std::exception&) {
  }
  zyl::close_all_archives(archives);
  zyl::Excel_FreeWorkbook(slot);
  if (zyl::workbookVector.size() > slotsBefore + 1 || zyl::liveWorkbook(slot) != nullptr) {
    std::cerr << "a workbook slot stayed in use" << std::endl;
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  if ((data[0] & 1) == 0)
    loadOnce(std::string(bytes + 1, size - 1));
  else
    loadOnce(packageBytes(data[1] % (kParts.size() + 1), std::string(bytes + 2, size - 2)));
  return 0;
}
