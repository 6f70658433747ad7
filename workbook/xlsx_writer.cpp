// Saving a workbook as an xlsx package: the order of the parts, the relationship ids
// of tables and drawing placements, the media copies and the entries of the archive.
#include "workbook/xlsx_writer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "library/zip_archives.h"
#include "workbook/chart_writer.h"
#include "workbook/default_theme.h"
#include "workbook/drawings.h"
#include "workbook/styles_writer.h"
#include "workbook/tables.h"
#include "workbook/workbook_model.h"
#include "workbook/workbook_registry.h"
#include "workbook/worksheet_writer.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_reader.h"

namespace zyl {
namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kTableContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr const char* kEmptyEntryError = "Error allocating source for adding to zip archive";

// A part printed by `print` behind its declaration: `print(text, drain)` prints into
// `text` and hands it to `drain` as it grows, and the pieces are deflated as they come,
// so that a large part is never held whole.
template <class Print>
DeflatedEntry streamedPart(Print print) {
  DeflatedEntry entry;
  std::string text(kXmlDeclaration);
  const std::function<void(std::string&)> drain = [&entry](std::string& piece) {
    entry.append(piece);
    piece.clear();
  };
  print(text, drain);
  return entry;
}

DeflatedEntry worksheetPart(const ExcelSheet& sheet) {
  return streamedPart([&](std::string& text, const std::function<void(std::string&)>& drain) {
    WriteWorksheetXML(sheet, text, drain);
  });
}

DeflatedEntry sharedStringsPart(const SharedStrings& texts) {
  return streamedPart([&](std::string& text, const std::function<void(std::string&)>& drain) {
    WriteSharedStringsXML(texts, text, drain);
  });
}

std::string declared(std::string part) {
  part.insert(0, kXmlDeclaration);
  return part;
}

// One open archive addressed by its prefix, with the errors of the open-file table.
class PackageArchive {
 public:
  PackageArchive(std::vector<ArchiveObject>& archives, const std::string& prefix) {
    std::string rest;
    const int number = isPathInZIP(prefix, rest);
    if (number < 0 || !rest.empty()) throw std::runtime_error("Excel file not opened");
    if (find_archive(&archives, number) == nullptr)
      throw std::runtime_error("Invalid ZIP index: " + std::to_string(number));
    zip_ = open_archive(&archives, number);
    if (!zip_) throw std::runtime_error("ZIP archive not opened: " + std::to_string(number));
  }

  // Every part the writer makes is deflated at the same level, as it is made.
  void write(const std::string& name, const std::string& bytes) {
    DeflatedEntry entry;
    entry.append(bytes);
    write(name, std::move(entry));
  }
  void write(const std::string& name, DeflatedEntry entry) {
    if (entry.size() == 0) throw std::runtime_error(kEmptyEntryError);
    zip_->add_entry(name, std::move(entry), kEmptyEntryError);
  }

  // An entry of `source` carried over as it stands, also an empty one: its stored bytes
  // go from the source file to the target file when the target is written, never whole
  // through memory. An entry the source cannot read fails the save-as now.
  void copyFrom(const PackageArchive& source, const std::string& name) {
    const int64_t index = source.zip_->locate(name);
    if (index < 0) throw std::runtime_error("File does not exists in ZIP archive: " + name);
    zip_->copy_entry(*source.zip_, index, name, "Invalid workbook file: ");
  }

  // A part read whole, with the reader's limit for one part: one that inflates beyond it
  // is refused before it takes the memory.
  std::string readPart(const std::string& name) const {
    const int64_t index = zip_->locate(name);
    if (index < 0) throw std::runtime_error("File does not exists in ZIP archive: " + name);
    return zip_->read_entry_limited(index, kMaxPartBytes);
  }

  bool holds(const std::string& name) const { return zip_->locate(name) >= 0; }

  std::vector<std::string> names() const { return zip_->entry_names(); }

 private:
  std::shared_ptr<ZipArchive> zip_;
};

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A disk file read whole (binary), with the open-file table's failure texts.
std::string readDiskFile(const std::string& path) {
  const std::string expanded = expandPath(path);
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(expanded.c_str(), "rb"));
  if (!stream)
    throw std::system_error(errno, std::system_category(),
                            "failed to open(rb) for file: " + expanded);
  std::string bytes;
  char piece[65536];
  size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, stream.get())) > 0) bytes.append(piece, got);
  if (std::ferror(stream.get()))
    throw std::system_error(errno, std::system_category(), "failed to read file: " + expanded);
  return bytes;
}

ExcelWorkbook& checkedWorkbook(int32_t excelID) {
  const int32_t slot = slotOfHandle(excelID);
  if (excelID < 0 || static_cast<size_t>(slot) >= workbookVector.size() ||
      !workbookVector[static_cast<size_t>(slot)].inUse)
    throw std::runtime_error("Invalid workbook index.");
  ExcelWorkbook& workbook = workbookVector[static_cast<size_t>(slot)];
  if (workbook.zipPrefix.empty()) throw std::runtime_error("Excel file not opened");
  return workbook;
}

std::string imageExtension(const ExcelImages& image) {
  const size_t dot = image.path.rfind('.');
  if (dot == std::string::npos)
    throw std::runtime_error("Excel Embed images: Invalid filename: " + image.path);
  return image.path.substr(dot + 1);
}

void targetImagePlacements(ExcelWorkbook& workbook, int32_t position, const std::string& target) {
  for (ExcelSheet& sheet : workbook.sheets)
    for (DrawingObjectPlacement& placement : sheet.drawings)
      if (placement.type == DrawingObjectPlacement::Image && placement.objectIndex == position)
        placement.target = target;
}

// Appends the Override entry of a table part unless the list already holds one.
void registerTableContentType(ExcelWorkbook& workbook, const std::string& partName) {
  const std::string name = "/" + partName;
  const bool present = std::any_of(
      workbook.contentTypes.begin(), workbook.contentTypes.end(), [&](const ContentType& entry) {
        return entry.kind == ContentType::Override && entry.partName == name;
      });
  if (present) return;
  ContentType entry(ContentType::Override);
  entry.partName = name;
  entry.contentType = kTableContentType;
  workbook.contentTypes.push_back(std::move(entry));
}

// The part a target written in a worksheet's relationships names (relative to
// xl/worksheets/, or absolute); empty for one that leaves the package.
std::string partFromWorksheets(const std::string& target) {
  try {
    return ResolvePartTarget("xl/worksheets/sheet.xml", target);
  } catch (const std::runtime_error&) {
    return {};
  }
}

// The part of a table: its target ../tables/table4.xml, or /xl/tables/table4.xml, gives
// xl/tables/table4.xml.
std::string tablePartName(const ExcelTable& table) {
  const std::string part = partFromWorksheets(table.relTarget);
  if (part.empty()) throw std::runtime_error("Invalid table target: " + table.relTarget);
  return part;
}

std::string sheetNumber(size_t position) { return std::to_string(position + 1); }

std::string DrawingPartName(int number) {
  return "xl/drawings/drawing" + std::to_string(number) + ".xml";
}

// The copy list of save-as: the first entry equal to a name is dropped when written.
void dropName(std::vector<std::string>& names, const std::string& name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) names.erase(found);
}

// The part whose relationships `rels` holds: xl/drawings/_rels/drawing1.xml.rels ->
// xl/drawings/drawing1.xml, _rels/.rels -> "" (the package); false for a name that is
// not a relationships part.
bool ownerOfRelationships(const std::string& rels, std::string& owner) {
  constexpr std::string_view kFolder = "_rels/";
  constexpr std::string_view kSuffix = ".rels";
  const size_t slash = rels.rfind('/');
  if (slash == std::string::npos || rels.size() < slash + 1 + kSuffix.size() ||
      rels.compare(rels.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  const size_t folder = slash + 1 - kFolder.size();
  if (slash + 1 < kFolder.size() || rels.compare(folder, kFolder.size(), kFolder) != 0 ||
      (folder > 0 && rels[folder - 1] != '/'))
    return false;
  owner = rels.substr(0, folder) +
          rels.substr(slash + 1, rels.size() - slash - 1 - kSuffix.size());
  return true;
}

// Takes out of `parts` each part that a relationship of `rels`, a relationships part the
// copy carries over, names. A part that cannot be read counts as naming them all.
void dropReferenced(const PackageArchive& source, const std::string& rels,
                    std::vector<std::string>& parts) {
  std::string owner;
  if (parts.empty() || !ownerOfRelationships(rels, owner)) return;
  std::unique_ptr<tinyxml2::XMLDocument> document;
  try {
    document = ParsePartText(rels, source.readPart(rels));
  } catch (const std::exception&) {
    parts.clear();
    return;
  }
  const tinyxml2::XMLElement* root = document->RootElement();
  if (!root) return;
  for (const tinyxml2::XMLElement* rel = root->FirstChildElement("Relationship"); rel;
       rel = rel->NextSiblingElement("Relationship")) {
    const char* target = rel->Attribute("Target");
    const char* mode = rel->Attribute("TargetMode");
    if (!target || (mode && std::string_view(mode) == "External")) continue;
    std::string part;
    try {
      part = ResolvePartTarget(owner, target);
    } catch (const std::runtime_error&) {
      continue;  // names nothing inside the package
    }
    dropName(parts, part);
  }
}

// The worksheet and drawing parts of the source that a save-as writing the parts
// `written` leaves behind: not written again, held by no kept sheet and named by no
// relationships part carried over unchanged (those of the source's worksheets and
// drawings are replaced by what the save-as writes).
std::vector<std::string> abandonedParts(const ExcelWorkbook& workbook,
                                        const PackageArchive& source,
                                        const std::vector<std::string>& copyList,
                                        const std::vector<std::string>& written) {
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  std::vector<std::string> replaced = written;
  std::vector<std::string> abandoned;
  for (const auto* parts : {&workbook.worksheetPartPaths, &workbook.worksheetDrawingPartPaths}) {
    for (const std::string& part : *parts) {
      replaced.push_back(RelationshipsPartOf(part));
      if (listed(written, part) || !listed(copyList, part)) continue;
      const bool kept = std::any_of(
          workbook.keptSheets.begin(), workbook.keptSheets.end(),
          [&](const KeptSheet& sheet) { return listed(sheet.parts, part); });
      if (!kept) abandoned.push_back(part);
    }
  }
  if (abandoned.empty()) return abandoned;
  std::vector<std::string> unreferenced = abandoned;
  for (const std::string& name : copyList)
    if (!listed(replaced, name)) dropReferenced(source, name, unreferenced);
  return unreferenced;
}

}  // namespace

void AssignChartParts(ExcelWorkbook& workbook, const std::vector<std::string>& taken) {
  std::vector<std::string> used;
  size_t number = 0;
  for (size_t k = 0; k < workbook.charts.size(); ++k) {
    number = std::max(number, k + 1);
    std::string name;
    for (;; ++number) {
      name = "xl/charts/chart" + std::to_string(number) + ".xml";
      if (std::find(taken.begin(), taken.end(), name) == taken.end()) break;
    }
    ++number;
    const std::string target = "../" + name.substr(3);
    for (ExcelSheet& sheet : workbook.sheets)
      for (DrawingObjectPlacement& placement : sheet.drawings)
        if (placement.type == DrawingObjectPlacement::Chart &&
            placement.objectIndex == static_cast<int32_t>(k))
          placement.target = target;
    workbook.charts[k].partName = std::move(name);
  }
}

std::string GenerateNextRId(int32_t& counter) { return "rId" + std::to_string(counter++); }

tinyxml2::XMLElement* CreateCellElement(tinyxml2::XMLDocument& doc, const char* name,
                                        int32_t value) {
  tinyxml2::XMLElement* element = doc.NewElement(name);
  element->SetText(value);
  return element;
}

void AssignTableRelationships(ExcelSheet& sheet, const std::vector<std::string>& targetsInUse) {
  int32_t counter = sheet.drawings.empty() ? 1 : 2;
  auto held = [&](const std::string& id) {
    return std::any_of(sheet.tables.begin(), sheet.tables.end(),
                       [&](const ExcelTable& table) { return table.relId == id; });
  };
  // Targets are compared by the part they name: ../tables/table1.xml and
  // /xl/tables/table1.xml are one part.
  std::vector<std::string> parts;
  for (const std::string& target : targetsInUse) parts.push_back(partFromWorksheets(target));
  for (const ExcelTable& table : sheet.tables)
    if (!table.relTarget.empty()) parts.push_back(partFromWorksheets(table.relTarget));
  auto taken = [&](const std::string& target) {
    return std::find(parts.begin(), parts.end(), partFromWorksheets(target)) != parts.end();
  };
  for (ExcelTable& table : sheet.tables) {
    if (table.relId.empty()) {
      std::string id;
      do id = GenerateNextRId(counter);
      while (held(id));
      table.relId = id;
    }
    if (table.relTarget.empty()) {
      // Named after the table's id, or the next free number when a table read from a
      // file already holds that name.
      int64_t number = std::max(table.id, 1);
      std::string target;
      do target = "../tables/table" + std::to_string(number++) + ".xml";
      while (taken(target));
      table.relTarget = target;
      parts.push_back(partFromWorksheets(target));
    }
  }
}

std::vector<std::string> TableTargetsInUse(const ExcelWorkbook& workbook) {
  std::vector<std::string> targets;
  for (const ExcelSheet& sheet : workbook.sheets)
    for (const ExcelTable& table : sheet.tables)
      if (!table.relTarget.empty()) targets.push_back(table.relTarget);
  return targets;
}

void NumberDrawingPlacements(ExcelSheet& sheet, bool imagesOnly) {
  int64_t next = 1;
  for (const DrawingObjectPlacement& placement : sheet.drawings) {
    if (placement.relId.rfind("rId", 0) != 0) continue;
    const std::string digits = placement.relId.substr(3);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    next = std::max<int64_t>(next, std::stoll(digits) + 1);
  }
  for (DrawingObjectPlacement& placement : sheet.drawings) {
    if (!placement.relId.empty() || placement.skip || placement.keptAnchor) continue;
    if (imagesOnly && placement.type != DrawingObjectPlacement::Image) continue;
    placement.relId = "rId" + std::to_string(next++);
  }
}

bool Excel_SaveWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID) {
  ExcelWorkbook& workbook = checkedWorkbook(excelID);
  PackageArchive archive(archives, workbook.zipPrefix);

  const size_t imageCount = workbook.images.size();
  for (size_t p = 0; p < imageCount; ++p) {
    const ExcelImages& image = workbook.images[p];
    if (image.embedded) continue;
    const std::string name = "image" + std::to_string(p + 1) + "." + imageExtension(image);
    archive.write("xl/media/" + name, readDiskFile(image.path));
    targetImagePlacements(workbook, static_cast<int32_t>(p), "../media/" + name);
  }

  archive.write("xl/sharedStrings.xml", sharedStringsPart(workbook.sharedStrings));
  archive.write("docProps/core.xml", declared(Excel_GenerateCoreXML(workbook)));
  archive.write("docProps/app.xml", declared(Excel_GenerateAppXML(workbook)));
  archive.write("xl/workbook.xml", declared(Excel_GenerateWorkbookXML(workbook)));
  archive.write("xl/theme/theme1.xml", GetDefaultExcelTheme());
  archive.write("xl/styles.xml", declared(GenerateStylesXML(workbook)));
  archive.write("_rels/.rels", GenerateRootRelsXML());
  AssignChartParts(workbook, {});
  for (const ExcelChart& chart : workbook.charts)
    archive.write(chart.partName, declared(GenerateChartXML(chart)));

  for (size_t n = 0; n < workbook.sheets.size(); ++n) {
    ExcelSheet& sheet = workbook.sheets[n];
    const std::string number = sheetNumber(n);
    AssignTableRelationships(sheet, TableTargetsInUse(workbook));
    if (!sheet.drawings.empty() || !sheet.tables.empty() || !sheet.kept.relationships.empty()) {
      if (!sheet.drawings.empty()) {
        NumberDrawingPlacements(sheet, false);
        archive.write("xl/drawings/drawing" + number + ".xml",
                      declared(GenerateDrawingXML(workbook, sheet, AppendChartFrame)));
      }
      archive.write("xl/worksheets/_rels/sheet" + number + ".xml.rels",
                    declared(GenerateSheetRelsXML(static_cast<int>(n), sheet)));
      if (!sheet.drawings.empty())
        archive.write("xl/drawings/_rels/drawing" + number + ".xml.rels",
                      declared(GenerateDrawingRelsXML(sheet)));
      for (const ExcelTable& table : sheet.tables) {
        archive.write(tablePartName(table), declared(GenerateTableXML(table)));
        registerTableContentType(workbook, tablePartName(table));
      }
    }
    archive.write("xl/worksheets/sheet" + number + ".xml", worksheetPart(sheet));
  }

  archive.write("xl/_rels/workbook.xml.rels", GenerateWorkbookRelsXML(workbook));
  archive.write("[Content_Types].xml", declared(Excel_GenerateContentTypesXML(workbook)));
  return true;
}

bool Excel_SaveAsWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID,
                          const std::string& targetPrefix) {
  ExcelWorkbook& workbook = checkedWorkbook(excelID);
  PackageArchive source(archives, workbook.zipPrefix);
  PackageArchive target(archives, targetPrefix);

  std::vector<std::string> copyList = source.names();
  std::vector<std::string> mediaList;
  for (const std::string& name : copyList)
    if (name.rfind("xl/media/", 0) == 0) mediaList.push_back(name);

  // Parts of kept sheets (chart, dialog and macro sheets of the source) are copied as
  // they stand; a generated part never takes one of their names.
  auto keptSheetHolding = [&](const std::string& name) -> const KeptSheet* {
    for (const KeptSheet& kept : workbook.keptSheets)
      if (std::find(kept.parts.begin(), kept.parts.end(), name) != kept.parts.end()) return &kept;
    return nullptr;
  };
  auto put = [&](const std::string& name, auto bytes) {
    if (const KeptSheet* kept = keptSheetHolding(name))
      throw std::runtime_error("Save as cannot keep the sheet \"" + kept->name + "\": its part " +
                               name + " would be overwritten");
    target.write(name, std::move(bytes));
    dropName(copyList, name);
  };
  // Each sheet's drawing: "xl/drawings/drawing" + (n + 1) + ".xml", or the next number
  // up that no kept part and no earlier drawing holds.
  std::vector<int> drawingNumbers;
  std::vector<std::string> drawingParts;
  for (int n = 0, number = 1; n < static_cast<int>(workbook.sheets.size()); ++n) {
    number = std::max(number, n + 1);
    while (keptSheetHolding(DrawingPartName(number)) != nullptr) ++number;
    drawingNumbers.push_back(number);
    drawingParts.push_back(DrawingPartName(number++));
  }
  // The worksheets and drawings of a loaded file are written anew under the names of
  // their sheets; an old part under another name that nothing else refers to is not
  // carried along, nor are its relationships and content type.
  {
    std::vector<std::string> written{"xl/_rels/workbook.xml.rels"};
    for (size_t n = 0; n < workbook.sheets.size(); ++n) {
      written.push_back("xl/worksheets/sheet" + sheetNumber(n) + ".xml");
      written.push_back("xl/worksheets/_rels/sheet" + sheetNumber(n) + ".xml.rels");
      if (workbook.sheets[n].drawings.empty()) continue;
      written.push_back(drawingParts[n]);
      written.push_back(RelationshipsPartOf(drawingParts[n]));
    }
    for (const std::string& part : abandonedParts(workbook, source, copyList, written)) {
      dropName(copyList, part);
      dropName(copyList, RelationshipsPartOf(part));
      const std::string partName = "/" + part;
      std::erase_if(workbook.contentTypes, [&](const ContentType& entry) {
        return entry.kind == ContentType::Override && entry.partName == partName;
      });
    }
  }
  // The document properties and the theme are kept from the source; a workbook made in
  // memory and never saved has neither in its archive, and gets them generated.
  auto copyOr = [&](const std::string& name, auto generate) {
    put(name, source.holds(name) ? source.readPart(name) : generate());
  };

  const size_t imageCount = workbook.images.size();
  for (size_t p = 0; p < imageCount; ++p) {
    const ExcelImages& image = workbook.images[p];
    if (image.embedded) continue;
    const std::string extension = imageExtension(image);
    size_t n = p + 1;
    std::string name;
    for (;; ++n) {
      name = "xl/media/image" + std::to_string(n) + "." + extension;
      if (std::find(mediaList.begin(), mediaList.end(), name) == mediaList.end()) break;
    }
    mediaList.push_back(name);
    target.write(name, readDiskFile(image.path));
    targetImagePlacements(workbook, static_cast<int32_t>(p), "../" + name.substr(3));
  }

  for (ExcelSheet& sheet : workbook.sheets) {
    AssignTableRelationships(sheet, TableTargetsInUse(workbook));
    for (const ExcelTable& table : sheet.tables)
      registerTableContentType(workbook, tablePartName(table));
  }
  // Charts placed on a loaded workbook must not take the names of the source's own
  // chart parts, which are copied.
  AssignChartParts(workbook, copyList);

  put("[Content_Types].xml", declared(Excel_GenerateContentTypesXML(workbook, drawingParts)));
  put("xl/sharedStrings.xml", sharedStringsPart(workbook.sharedStrings));
  copyOr("docProps/core.xml", [&] { return declared(Excel_GenerateCoreXML(workbook)); });
  put("docProps/app.xml", declared(Excel_GenerateAppXML(workbook)));
  put("xl/workbook.xml", declared(Excel_GenerateWorkbookXML(workbook)));
  copyOr("xl/theme/theme1.xml", [] { return GetDefaultExcelTheme(); });
  put("xl/styles.xml", declared(GenerateStylesXML(workbook)));
  put("_rels/.rels", GenerateRootRelsXML());
  for (const ExcelChart& chart : workbook.charts)
    put(chart.partName, declared(GenerateChartXML(chart)));

  for (size_t n = 0; n < workbook.sheets.size(); ++n) {
    const ExcelSheet& sheet = workbook.sheets[n];
    const std::string number = sheetNumber(n);
    put("xl/worksheets/sheet" + number + ".xml", worksheetPart(sheet));
    put("xl/worksheets/_rels/sheet" + number + ".xml.rels",
        declared(GenerateSheetRelsXML(drawingNumbers[n] - 1, sheet)));
    for (const ExcelTable& table : sheet.tables)
      put(tablePartName(table), declared(GenerateTableXML(table)));
  }
  for (size_t n = 0; n < workbook.sheets.size(); ++n) {
    ExcelSheet& sheet = workbook.sheets[n];
    if (sheet.drawings.empty()) continue;
    NumberDrawingPlacements(sheet, false);
    put(drawingParts[n], declared(GenerateDrawingXML(workbook, sheet, AppendChartFrame)));
    put(RelationshipsPartOf(drawingParts[n]), declared(GenerateDrawingRelsXML(sheet)));
  }

  put("xl/_rels/workbook.xml.rels", GenerateWorkbookRelsXML(workbook));

  // Entries whose names would leave the package, or that no new entry may have (folder
  // entries, empty components, drive letters), are not carried over.
  const std::vector<std::string> remaining = copyList;
  for (const std::string& name : remaining)
    if (!is_invalid_new_entry_name(name)) target.copyFrom(source, name);
  return true;
}

}  // namespace zyl
