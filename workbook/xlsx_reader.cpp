// The load sequence of an xlsx package and the readers of its package-level and
// workbook-level parts.
#include "workbook/xlsx_reader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <utility>

#include "library/zip_archives.h"
#include "workbook/cell_references.h"
#include "workbook/sheet_parts_reader.h"
#include "workbook/string_items.h"
#include "workbook/styles_reader.h"
#include "workbook/workbook_registry.h"
#include "workbook/worksheet_reader.h"
#include "workbook/xml_namespaces.h"
#include "workbook/xml_scanner.h"

namespace zyl {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

using xlsx_ns::kOfficeRelationships;

// Shared by ParsePartText and StreamedPart::countCellMarkup, so a part parsed whole and a part
// read in pieces fail with the same message.
[[noreturn]] void failTooMuchMarkup(std::string_view part) {
  throw std::runtime_error("Part " + std::string(part) + " holds too much markup");
}

// One prefix binding in scope; the chain of a node's ancestors ends in null.
struct Binding {
  // Both views point into the attribute text of the document being walked, so a binding is valid
  // only while that document lives and its xmlns attributes stay unchanged.
  std::string_view prefix;
  std::string_view uri;
  const Binding* outer;
};

// Walks from the innermost binding outwards, so a prefix declared again on an inner element hides
// the outer one. An unbound prefix gives an empty view.
std::string_view lookup(const Binding* scope, std::string_view prefix) {
  for (; scope; scope = scope->outer)
    if (scope->prefix == prefix) return scope->uri;
  return {};
}

// A missing attribute and an empty one both come back as "". Callers that must tell them apart ask
// the element directly.
std::string attributeText(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value ? value : "";
}

// The text of a string item or inline string: its own `t`, or the `t` of each run, with
// the escapes of the format read back.
std::string itemText(const XMLElement* item) {
  std::string text;
  // Only direct `t` and `r` children count, so phonetic runs add nothing. An item with the runs
  // "ab" and "c" gives "abc", and an item without either child gives an empty string.
  for (const XMLElement* e = item->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string_view name(e->Name());
    if (name == "t") {
      // GetText returns null for an empty `t`, which therefore has to be tested before the text is
      // appended.
      if (e->GetText()) AppendDecodedStringItem(text, e->GetText());
    } else if (name == "r") {
      if (const XMLElement* t = e->FirstChildElement("t"); t && t->GetText())
        AppendDecodedStringItem(text, t->GetText());
    }
  }
  return text;
}

// The number of the pattern rId(\d+) in an Id; 0 without one. Overflow throws.
int relationshipNumber(const std::string& id) {
  static const std::regex pattern("rId(\\d+)");
  std::smatch match;
  // This is a search, not a full match, so "xrId12b" gives 12. Ids without the pattern share the
  // number 0 and sort before rId1.
  if (!std::regex_search(id, match, pattern)) return 0;
  try {
    // The match holds at least one digit, so stoi can fail only by range. That case is turned into
    // the std::runtime_error the other load failures here use.
    return std::stoi(match[1].str());
  } catch (const std::out_of_range&) {
    throw std::runtime_error("Relationship id out of range: " + id);
  }
}

// The parts of one workbook's archive, read with the size limits of a load.
class PackageSource {
 public:
  // All checks on the package as a whole run here, before any part is read: the archive must open,
  // the number of entries must be within its limit, the entry names must be acceptable and the
  // declared sizes must fit. A constructed source therefore always has an archive.
  PackageSource(std::vector<ArchiveObject>& archives, const std::string& prefix) {
    std::string rest;
    // The prefix is mapped to an archive number; a negative number means there is none to open.
    // The remaining path is an output the call demands and is not used afterwards.
    const int number = isPathInZIP(prefix, rest);
    archive_ = number < 0 ? nullptr : open_archive(&archives, number);
    if (!archive_) throw std::runtime_error("Excel file not opened.");
    names_ = archive_->entry_names();
    if (names_.size() > kMaxPackageEntries)
      throw std::runtime_error("Too many entries in package: " + std::to_string(names_.size()));
    for (const std::string& name : names_)
      if (is_unsafe_entry_name(name))
        throw std::runtime_error("Unsafe entry name in package: " + name);
    // Parts that are never read (save-as copies them through) count as well.
    uint64_t declared = 0;
    for (int64_t index = 0, count = archive_->entry_count(); index < count; ++index) {
      // Each size is cut to one byte above the limit before it is added. The sum is at most the
      // limit before every step, so it cannot wrap around. With a limit of 100, sizes of 60 and
      // 5000 add up as 60 + 101 = 161, which still fails.
      declared += std::min(archive_->declared_size(index), kMaxPackageBytes + 1);
      if (declared > kMaxPackageBytes) failTooLarge();
    }
  }

  const std::vector<std::string>& names() const { return names_; }
  // Compares names byte for byte, case included, by a linear search. Optional parts are tested
  // with this first, because parse throws for a name the archive lacks.
  bool holds(const std::string& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
  }

  // Never returns null: a part that is absent, too large or not well formed throws. Nothing is
  // cached, so parsing a part twice reads it twice and counts its bytes twice towards the package
  // limit.
  std::unique_ptr<XMLDocument> parse(const std::string& name) {
    return ParsePartText(name, read(name));
  }

  // A worksheet part, read as it inflates (the cells are never a tree).
  void readSheet(const std::string& name, ExcelSheet& sheet, ExcelWorkbook& workbook) {
    // The streamed part refers back to this source and lives only for this call. The limit for a
    // single part goes to the piece reader, while the package limit is applied in
    // StreamedPart::next.
    StreamedPart part(*this, name, archive_->read_entry_pieces(locate(name), kMaxPartBytes));
    ReadSheetPart(part, sheet, workbook);
  }

  // The shared strings, read as they inflate (the items are never a tree).
  void readSharedStrings(const std::string& name, ExcelWorkbook& workbook) {
    StreamedPart part(*this, name, archive_->read_entry_pieces(locate(name), kMaxPartBytes));
    // The callback gives a parsed document to ParseSharedStrings, so the root check and the item
    // rules are the same as for a table parsed as a whole.
    ReadSharedStringsPart(part, workbook, [&](const XMLDocument* document) {
      ParseSharedStrings(document, workbook);
    });
  }

 private:
  // The pieces of one part with the limits of whole parts: the bytes count towards the
  // package, and the "<" of the cells and of the rest together towards the part's markup.
  class StreamedPart final : public SheetPartSource {
   public:
    StreamedPart(PackageSource& package, std::string name, std::function<bool(std::string&)> pieces)
        : package_(package), name_(std::move(name)), pieces_(std::move(pieces)) {}
    bool next(std::string& text) override {
      // `text` may still hold bytes from earlier calls. Only the growth made by this call is
      // counted; counting the whole size would charge the same bytes again.
      const size_t before = text.size();
      const bool more = pieces_(text);
      package_.count(text.size() - before);
      return more;
    }
    std::unique_ptr<XMLDocument> parse(std::string_view text, size_t cellMarkup) override {
      // Adds the "<" of the remaining text to those already met in the cells, so splitting a part
      // does not raise its limit. With a limit of 1000, 700 in the cells and 400 in the rest fail,
      // though each alone would pass.
      countCellMarkup(cellMarkup + static_cast<size_t>(std::count(text.begin(), text.end(), '<')));
      return ParsePartText(name_, text);
    }
    // Takes the total so far, not an increment; nothing is accumulated here.
    void countCellMarkup(size_t markup) override {
      if (markup > kMaxPartMarkup) failTooMuchMarkup(name_);
    }
    // True because parse goes through ParsePartText, which finishes with UseLocalNames.
    bool localNames() const override { return true; }

   private:
    // A reference, so a streamed part must not outlive the source that made it.
    PackageSource& package_;
    std::string name_;
    std::function<bool(std::string&)> pieces_;
  };

  // Turns the negative index of an unknown name into an exception, so its callers can pass the
  // result straight to the archive.
  int64_t locate(const std::string& name) const {
    const int64_t index = archive_->locate(name);
    if (index < 0) throw std::runtime_error("File does not exists in ZIP archive: " + name);
    return index;
  }

  // Adds up the bytes really inflated over all parts read through this source, apart from the
  // declared sizes checked in the constructor.
  void count(uint64_t bytes) {
    total_ += bytes;
    if (total_ > kMaxPackageBytes) failTooLarge();
  }

  [[noreturn]] static void failTooLarge() {
    throw std::runtime_error("Package expands beyond " + std::to_string(kMaxPackageBytes) +
                             " bytes");
  }

  std::string read(const std::string& name) {
    std::string bytes = archive_->read_entry_limited(locate(name), kMaxPartBytes);
    count(bytes.size());
    return bytes;
  }

  std::shared_ptr<ZipArchive> archive_;
  std::vector<std::string> names_;
  // Bytes inflated so far by whole reads and streamed pieces together; it only grows.
  uint64_t total_ = 0;
};

// A null document, a document without a root and a root of another name all give the caller's
// message. The comparison uses the plain name, which works for prefixed files because
// UseLocalNames has already run.
void requireRoot(const XMLDocument* document, const char* name, const char* message) {
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || std::strcmp(root->Name(), name) != 0) throw std::runtime_error(message);
}

// The folder of a part ("" at the package root).
std::string_view folderOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

// The folders that relationship targets are written from when the workbook is saved. Targets of
// parts loaded from elsewhere are rewritten to resolve from here.
constexpr std::string_view kWorksheetsFolder = "xl/worksheets";
constexpr std::string_view kDrawingsFolder = "xl/drawings";

// The internal targets of a relationships part of `part`, made to name the same parts
// from `writtenFolder`; a target leaving the package is left for its reader to refuse.
void targetsFromFolder(XMLDocument& rels, std::string_view part, std::string_view writtenFolder) {
  // Relative targets already resolve correctly when the folders agree, so they keep their original
  // spelling.
  if (folderOf(part) == writtenFolder) return;
  XMLElement* root = rels.RootElement();
  for (XMLElement* rel = root ? root->FirstChildElement() : nullptr; rel;
       rel = rel->NextSiblingElement()) {
    const char* target = rel->Attribute("Target");
    if (!target || attributeText(rel, "TargetMode") == "External") continue;
    try {
      // For a part "xl/other/d1.xml", the target "../media/a.png" becomes "/xl/media/a.png", which
      // names the same part from any folder. When resolving throws, the attribute keeps its old
      // value.
      rel->SetAttribute("Target", TargetFromFolder(part, target, writtenFolder).c_str());
    } catch (const std::runtime_error&) {
    }
  }
}

// The relationships of one sheet: drawings are read, table targets recorded.
void readSheetRelationships(PackageSource& source, const std::string& sheetPart,
                            const XMLDocument& rels, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  // The sheet must have been read already, because table relationships are matched against the
  // entries in sheet.tables. Unlike the package and workbook relationships, a wrong root or an
  // incomplete Relationship is passed over here and does not fail the load.
  const XMLElement* root = rels.RootElement();
  if (!root || std::string_view(root->Name()) != "Relationships") return;
  for (const XMLElement* rel = root->FirstChildElement("Relationship"); rel;
       rel = rel->NextSiblingElement("Relationship")) {
    const char* id = rel->Attribute("Id");
    const char* type = rel->Attribute("Type");
    const char* target = rel->Attribute("Target");
    if (!id || !type || !target) continue;
    const char* mode = rel->Attribute("TargetMode");
    const std::string_view typeText(type);
    // External targets are not parts of the package, so they are kept as written, before anything
    // tries to resolve them.
    if (mode && std::string_view(mode) == "External") {
      sheet.kept.relationships.push_back({id, type, target, true});
      continue;
    }
    // The search is case-sensitive: a type ending in "/vmlDrawing" does not contain "drawing" and
    // reaches the last branch, where it is kept. In the same way "pivotTable" does not match
    // "table" below.
    if (typeText.find("drawing") != std::string_view::npos) {
      const std::string drawingPart = ResolvePartTarget(sheetPart, target);
      ParseDrawingXML(source.parse(drawingPart).get(), drawingPart, sheet, workbook);
      std::vector<std::string>& drawings = workbook.worksheetDrawingPartPaths;
      // Two sheets may name the same drawing part; it is parsed for each of them but listed once.
      if (std::find(drawings.begin(), drawings.end(), drawingPart) == drawings.end())
        drawings.push_back(drawingPart);
      const std::string drawingRels = RelationshipsPartOf(drawingPart);
      if (source.holds(drawingRels)) {
        const std::unique_ptr<XMLDocument> document = source.parse(drawingRels);
        // Must happen before ParseDrawingRels, so that it receives targets that already resolve
        // from the drawings folder.
        targetsFromFolder(*document, drawingPart, kDrawingsFolder);
        ParseDrawingRels(document.get(), sheet, workbook);
      }
    } else if (typeText.find("table") != std::string_view::npos) {
      for (ExcelTable& table : sheet.tables) {
        if (table.relId == id) {
          // Only the target is recorded here. The table part itself is read later by
          // readSheetTables, which resolves this value against the same sheet part.
          table.relTarget = TargetFromFolder(sheetPart, target, kWorksheetsFolder);
          break;
        }
      }
    } else {
      // Comments, printer settings, ...: kept for the elements that name them.
      std::string kept;
      try {
        kept = TargetFromFolder(sheetPart, target, kWorksheetsFolder);
      } catch (const std::runtime_error&) {
        continue;  // names nothing inside the package
      }
      sheet.kept.relationships.push_back({id, type, std::move(kept), false});
    }
  }
}

// A sheet entry whose relationship names a part other than a worksheet (a chart,
// dialog or macro sheet): recorded with every part it reaches, so that save-as can
// write it again. An entry without a relationship or part has nothing to keep.
void keepOtherSheet(PackageSource& source, const XMLDocument& workbookRels,
                    const std::string& workbookPart, const WorkbookSheetEntry& entry,
                    size_t worksheetsBefore, ExcelWorkbook& workbook) {
  // The root is used without a test because ParseWorkbookRelsFile has already required a
  // Relationships root in this same document.
  const XMLElement* rel = workbookRels.RootElement()->FirstChildElement("Relationship");
  for (; rel; rel = rel->NextSiblingElement("Relationship"))
    if (entry.relId == attributeText(rel, "Id")) break;
  if (!rel || attributeText(rel, "TargetMode") == "External") return;
  KeptSheet kept;
  kept.name = entry.name;
  kept.state = entry.state;
  kept.relationshipType = attributeText(rel, "Type");
  kept.partName = ResolvePartTarget(workbookPart, attributeText(rel, "Target"));
  // The position among the worksheets: for a list of worksheet A, chart sheet C and worksheet B, C
  // gets 1 and so belongs between A and B.
  kept.worksheetsBefore = worksheetsBefore;
  if (!source.holds(kept.partName)) return;
  // Each part once; only parts with relationships of their own are parsed.
  std::vector<std::string>& parts = kept.parts;
  parts.push_back(kept.partName);
  // `parts` is both the result and the work queue: parts found in the loop are appended and
  // visited later by the same loop. Since a name is added only when it is not there yet, parts
  // that refer to each other in a circle still end the walk.
  for (size_t next = 0; next < parts.size(); ++next) {
    // A copy is needed, because the push_back calls below can move the vector's storage and leave
    // a reference dangling.
    const std::string part = parts[next];
    const std::string rels = RelationshipsPartOf(part);
    if (!source.holds(rels) || std::find(parts.begin(), parts.end(), rels) != parts.end()) continue;
    // The relationships part goes in ahead of the parts it names, even if its root turns out to be
    // of another kind. It is visited as well, but adds something only if the package holds
    // relationships for it in turn.
    parts.push_back(rels);
    const std::unique_ptr<XMLDocument> document = source.parse(rels);
    const XMLElement* root = document->RootElement();
    if (!root || std::string_view(root->Name()) != "Relationships") continue;
    for (const XMLElement* r = root->FirstChildElement("Relationship"); r;
         r = r->NextSiblingElement("Relationship")) {
      const char* target = r->Attribute("Target");
      if (!target || attributeText(r, "TargetMode") == "External") continue;
      // A target that leaves the package throws and fails the load, while one that merely names an
      // absent part is skipped by the test below.
      const std::string reached = ResolvePartTarget(part, target);
      if (source.holds(reached) && std::find(parts.begin(), parts.end(), reached) == parts.end())
        parts.push_back(reached);
    }
  }
  workbook.keptSheets.push_back(std::move(kept));
}

// Depends on readSheetRelationships having filled relTarget. A table whose relationship was not
// found, or whose part the package lacks, stays as the sheet part described it.
void readSheetTables(PackageSource& source, const std::string& sheetPart, ExcelSheet& sheet) {
  for (ExcelTable& table : sheet.tables) {
    if (table.relTarget.empty()) continue;
    const std::string tablePart = ResolvePartTarget(sheetPart, table.relTarget);
    if (source.holds(tablePart)) PopulateTableFromXML(source.parse(tablePart).get(), table);
  }
}

}  // namespace

// Turns a relationship target into an entry name without a leading slash. From
// "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml" gives "xl/drawings/drawing1.xml"; a
// target starting with "/" ignores the source's folder. An empty source part stands for the
// package root, as used for the targets of "_rels/.rels".
std::string ResolvePartTarget(std::string_view sourcePart, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = target;
  } else {
    joined = folderOf(sourcePart);
    joined += '/';
    joined += target;
  }
  // The segments are views into `joined`, which must stay alive and unchanged until the result has
  // been put together.
  std::vector<std::string_view> stack;
  if (!WalkPathSegments(joined, true, stack))
    throw std::runtime_error("Relationship target leaves the package: " + std::string(target));
  std::string result;
  for (std::string_view segment : stack) {
    if (!result.empty()) result += '/';
    result += segment;
  }
  return result;
}

std::string TargetFromFolder(std::string_view sourcePart, std::string_view target,
                             std::string_view writtenFolder) {
  // With equal folders the target is returned as written, without being resolved or checked.
  // Otherwise the result is rooted with "/", so it no longer depends on where it is written.
  if (folderOf(sourcePart) == writtenFolder) return std::string(target);
  return "/" + ResolvePartTarget(sourcePart, target);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and a part at the root such as "a.xml"
// gives "_rels/a.xml.rels".
std::string RelationshipsPartOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  std::string result;
  if (slash != std::string_view::npos) result.append(part.substr(0, slash)).append("/");
  result += "_rels/";
  result += slash == std::string_view::npos ? part : part.substr(slash + 1);
  result += ".rels";
  return result;
}

// Lets the readers look for plain element names and "r:" attributes whatever prefixes a file
// chose. The walk keeps its own stack instead of recursing, so deeply nested markup does not use
// up the call stack.
void UseLocalNames(XMLDocument& document) {
  struct Pending {
    XMLElement* element;
    const Binding* scope;
  };
  std::vector<Pending> stack;
  // Each binding is allocated by itself because scopes and inner bindings point to it; elements
  // stored directly in the vector would move when it grows.
  std::vector<std::unique_ptr<Binding>> bindings;  // alive while the walk runs
  if (XMLElement* root = document.RootElement()) stack.push_back({root, nullptr});
  std::vector<std::pair<std::string, std::string>> twins;
  while (!stack.empty()) {
    auto [element, scope] = stack.back();
    stack.pop_back();
    twins.clear();
    // All declarations of the element are collected in a first pass, since an attribute may use a
    // prefix that is declared after it in the same tag. A default xmlns is not collected, as
    // unprefixed names need no change.
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
      const std::string_view name(a->Name());
      if (name.size() > 6 && name.compare(0, 6, "xmlns:") == 0) {
        bindings.push_back(std::make_unique<Binding>(Binding{name.substr(6), a->Value(), scope}));
        scope = bindings.back().get();
      }
    }
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
      const std::string_view name(a->Name());
      // Attributes already spelled "r:" are what the readers ask for, and the declarations
      // themselves are no data, so both are left alone.
      const size_t colon = name.find(':');
      if (colon == std::string_view::npos || name.compare(0, colon, "r") == 0 ||
          name.compare(0, colon, "xmlns") == 0)
        continue;
      // With xmlns:rel bound to the relationships namespace, rel:id="rId3" gains a twin
      // r:id="rId3"; the original attribute remains.
      if (lookup(scope, name.substr(0, colon)) == kOfficeRelationships)
        twins.emplace_back("r:" + std::string(name.substr(colon + 1)), a->Value());
    }
    // The twins are added after the loop because SetAttribute extends the very list the loop was
    // walking.
    for (const auto& [name, value] : twins) element->SetAttribute(name.c_str(), value.c_str());
    const std::string_view name(element->Name());
    // Renames "x:sheet" to "sheet" only when its prefix is bound to one of the accepted
    // namespaces, so foreign elements keep their prefix and are not mistaken for the format's own.
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && IsLocalNamespace(lookup(scope, name.substr(0, colon))))
      element->SetName(std::string(name.substr(colon + 1)).c_str());
    // Children get the scope including this element's bindings. They are popped last first, which
    // does no harm because each carries its own scope.
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
      stack.push_back({child, scope});
  }
}

std::unique_ptr<XMLDocument> ParsePartText(std::string_view name, std::string_view text) {
  // The "<" are counted before parsing because the tree needs far more memory than the text it is
  // built from. After a "<" as the last character the remaining length is 0, memchr returns null
  // and the loop ends.
  size_t markup = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))); ++p) {
    if (++markup > kMaxPartMarkup) failTooMuchMarkup(name);
  }
  checkPartAttributes(text);
  // Whitespace is preserved because blanks at the ends of cell texts and shared strings are data;
  // entities are decoded by the parser.
  auto document = std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    throw std::runtime_error(std::string("Failed to parse XML content: ") + document->ErrorStr());
  UseLocalNames(*document);
  return document;
}

void ParseContentTypes(const XMLDocument* document, ExcelWorkbook& workbook) {
  requireRoot(document, "Types", "[Content_Types].xml is invalid or missing <Types> root element.");
  for (const XMLElement* e = document->RootElement()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const std::string_view name(e->Name());
    if (name == "Default") {
      ContentType entry(ContentType::Default);
      entry.extension = attributeText(e, "Extension");
      entry.contentType = attributeText(e, "ContentType");
      workbook.contentTypes.push_back(std::move(entry));
    } else if (name == "Override") {
      ContentType entry(ContentType::Override);
      entry.partName = attributeText(e, "PartName");
      entry.contentType = attributeText(e, "ContentType");
      workbook.contentTypes.push_back(std::move(entry));
    } else {
      ContentType entry(ContentType::Other);
      // tinyxml2 nodes belong to the document that created them, and the source document is gone
      // soon after this call. The element therefore gets a document of its own, shared by copies
      // of the entry.
      auto copy = std::make_shared<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
      XMLElement* kept = copy->NewElement(e->Name());
      for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
        kept->SetAttribute(a->Name(), a->Value());
      // Prefixes declared on ancestors would be unbound in the copy, so the declarations in scope
      // are brought along.
      DeclareNamespacesInScope(*kept, *e);
      if (e->GetText()) kept->SetText(e->GetText());
      copy->InsertEndChild(kept);
      entry.keptElement = std::move(copy);
      workbook.contentTypes.push_back(std::move(entry));
    }
  }
}

namespace {

// Each Relationship of a relationships part, its target recorded in the workbook's
// relationship targets by id, then handed to `take` (element, id, type, target). The
// part's own messages name it for a missing document or a relationship without an id,
// a type or a target.
template <class Take>
void forEachRelationship(const XMLDocument* document, ExcelWorkbook& workbook, const char* missingDocument,
                         const char* malformed, Take take) {
  if (!document) throw std::runtime_error(missingDocument);
  requireRoot(document, "Relationships", "Invalid or missing Relationships root element.");
  for (const XMLElement* rel = document->RootElement()->FirstChildElement("Relationship"); rel;
       rel = rel->NextSiblingElement("Relationship")) {
    const char* id = rel->Attribute("Id");
    const char* type = rel->Attribute("Type");
    const char* target = rel->Attribute("Target");
    if (!id || !type || !target) throw std::runtime_error(malformed);
    // Stores the target as written, external ones included. Package and workbook relationships
    // share this map, so an id used in both ends up with the workbook's target, which is read
    // later.
    workbook.relationshipTargets[id] = target;
    take(*rel, id, std::string_view(type), target);
  }
}

}  // namespace

// The paths are stored unresolved; Excel_LoadWorkbook resolves the workbook and application paths
// from the package root. ParseWorkbookRelsFile differs in storing resolved part names.
void ParseRelsFile(const XMLDocument* document, ExcelWorkbook& workbook) {
  forEachRelationship(document, workbook, "Invalid XML document for relationships.",
                      "Malformed Relationship element in .rels file.",
                      [&](const XMLElement&, const char*, std::string_view typeText, const char* target) {
    if (typeText.find("core-properties") != std::string_view::npos)
      workbook.corePartPath = target;
    else if (typeText.find("extended-properties") != std::string_view::npos)
      workbook.appPartPath = target;
    else if (typeText.find("theme") != std::string_view::npos)
      workbook.themePartPath = target;
    else if (typeText.size() >= 15 &&
             typeText.compare(typeText.size() - 15, 15, "/officeDocument") == 0)
      workbook.workbookPartPath = target;  // every office type holds "officeDocument"
  });
}

std::vector<WorkbookSheetEntry> ParseWorkbookFile(const XMLDocument* document,
                                                  ExcelWorkbook& workbook) {
  std::vector<WorkbookSheetEntry> sheets;
  // A missing document or root gives an empty sheet list, which makes the loader fall back to the
  // worksheet relationships.
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root) return sheets;
  if (const XMLElement* properties = root->FirstChildElement("workbookPr")) {
    // QueryBoolAttribute leaves its argument untouched when the attribute is absent, so the
    // starting value is the default.
    bool date1904 = false;
    properties->QueryBoolAttribute("date1904", &date1904);
    workbook.date1904 = date1904;
  }
  if (const XMLElement* views = root->FirstChildElement("bookViews"))
    workbook.bookViews = KeepXmlElement(*views);
  if (const XMLElement* list = root->FirstChildElement("sheets")) {
    for (const XMLElement* sheet = list->FirstChildElement("sheet"); sheet;
         sheet = sheet->NextSiblingElement("sheet"))
      sheets.push_back({attributeText(sheet, "name"), attributeText(sheet, "r:id"),
                        attributeText(sheet, "state")});
  }
  if (const XMLElement* names = root->FirstChildElement("definedNames")) {
    for (const XMLElement* defined = names->FirstChildElement("definedName"); defined;
         defined = defined->NextSiblingElement("definedName")) {
      const char* name = defined->Attribute("name");
      const char* text = defined->GetText();
      if (!name || !text) continue;
      const char* hidden = defined->Attribute("hidden");
      DefinedName entry(name, text, hidden && std::string_view(hidden) == "1");
      // An absent, unreadable or negative sheet index leaves the entry's localSheetId at its
      // initial value.
      int scope = -1;
      if (defined->QueryIntAttribute("localSheetId", &scope) == tinyxml2::XML_SUCCESS && scope >= 0)
        entry.localSheetId = scope;
      workbook.definedNames.push_back(std::move(entry));
    }
  }
  return sheets;
}

std::vector<std::pair<std::string, std::string>> ParseWorkbookRelsFile(
    const XMLDocument* document, ExcelWorkbook& workbook, std::string_view workbookPart) {
  std::vector<std::pair<std::string, std::string>> worksheets;
  forEachRelationship(document, workbook, "Invalid XML document for workbook relationships.",
                      "Malformed Relationship element in workbook .rels file.",
                      [&](const XMLElement& rel, const char* id, std::string_view typeText, const char* target) {
    const char* mode = rel.Attribute("TargetMode");
    // External relationships are not resolved to parts, though forEachRelationship has already
    // recorded their targets.
    if (mode && std::string_view(mode) == "External") return;
    if (typeText.find("worksheet") != std::string_view::npos)
      worksheets.emplace_back(id, ResolvePartTarget(workbookPart, target));
    else if (typeText.find("sharedStrings") != std::string_view::npos)
      workbook.sharedStringsPartPath = ResolvePartTarget(workbookPart, target);
    else if (typeText.find("styles") != std::string_view::npos)
      workbook.stylesPartPath = ResolvePartTarget(workbookPart, target);
    else if (typeText.find("theme") != std::string_view::npos)
      workbook.themePartPath = ResolvePartTarget(workbookPart, target);
  });
  return worksheets;
}

void ParseSharedStrings(const XMLDocument* document, ExcelWorkbook& workbook) {
  if (!document) throw std::runtime_error("Invalid XML document for shared strings.");
  requireRoot(document, "sst", "Invalid or missing sst root element in shared strings file.");
  // Cells refer to shared strings by position, so an empty item is stored as an empty string too;
  // leaving it out would shift all later indexes.
  for (const XMLElement* item = document->RootElement()->FirstChildElement("si"); item;
       item = item->NextSiblingElement("si"))
    workbook.sharedStrings.push_back(itemText(item));
}

// Needs workbook.sheets to be filled, as title k renames sheet k. Excel_LoadWorkbook calls it only
// when the workbook part listed no sheets, the case in which the sheets have no names yet.
void ParseAppXML(const XMLDocument* document, ExcelWorkbook& workbook) {
  if (!document) throw std::runtime_error("Invalid XML document for app.xml.");
  requireRoot(document, "Properties", "Invalid or missing Properties root element.");
  const XMLElement* titles = document->RootElement()->FirstChildElement("TitlesOfParts");
  if (!titles) throw std::runtime_error("Missing TitlesOfParts element in app.xml.");
  const XMLElement* vector = titles->FirstChildElement("vector");
  const char* baseType = vector ? vector->Attribute("baseType") : nullptr;
  if (!baseType || std::string_view(baseType) != "lpstr")
    throw std::runtime_error("Invalid or missing vector element in TitlesOfParts.");
  size_t k = 0;
  for (const XMLElement* title = vector->FirstChildElement("lpstr"); title;
       title = title->NextSiblingElement("lpstr"), ++k) {
    // The titles can go on with other parts, such as named ranges, after the sheets, so extra ones
    // are ignored. An empty title leaves the sheet's name alone.
    if (k >= workbook.sheets.size()) break;
    if (title->GetText() && *title->GetText()) workbook.sheets[k].name = title->GetText();
  }
}

namespace {

// Which program wrote the file, as its extended properties say.
void readApplication(const XMLDocument* document, ExcelWorkbook& workbook) {
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || std::string_view(root->Name()) != "Properties") return;
  // Set as soon as the root is right, even if both texts turn out empty; with another root the
  // workbook's values stay untouched.
  workbook.applicationKept = true;
  auto text = [&](const char* name) {
    const XMLElement* element = root->FirstChildElement(name);
    const char* value = element ? element->GetText() : nullptr;
    return std::string(value ? value : "");
  };
  workbook.application = text("Application");
  workbook.appVersion = text("AppVersion");
}

}  // namespace

bool Excel_LoadWorkbook(std::vector<ArchiveObject>& archives, int32_t excelID) {
  // Negative handles are sorted out before the slot is computed, and a handle without a live
  // workbook ends in the same exception.
  ExcelWorkbook* found = excelID < 0 ? nullptr : liveWorkbook(slotOfHandle(excelID));
  if (!found) throw std::runtime_error("Invalid workbook index.");
  ExcelWorkbook& workbook = *found;
  if (workbook.zipPrefix.empty()) throw std::runtime_error("Excel file not opened.");
  PackageSource source(archives, workbook.zipPrefix);

  ParseContentTypes(source.parse("[Content_Types].xml").get(), workbook);
  ParseRelsFile(source.parse("_rels/.rels").get(), workbook);
  // The relationship target wins, and the usual name is only the fallback. This must follow
  // ParseRelsFile, which sets the path.
  const std::string workbookPart = workbook.workbookPartPath.empty()
                                       ? std::string("xl/workbook.xml")
                                       : ResolvePartTarget("", workbook.workbookPartPath);
  const std::vector<WorkbookSheetEntry> entries =
      ParseWorkbookFile(source.parse(workbookPart).get(), workbook);
  // Held in a variable because keepOtherSheet searches the same document again for entries that
  // are not worksheets.
  const std::unique_ptr<XMLDocument> workbookRels =
      source.parse(RelationshipsPartOf(workbookPart));
  std::vector<std::pair<std::string, std::string>> worksheets =
      ParseWorkbookRelsFile(workbookRels.get(), workbook, workbookPart);

  // Each sheet's name and part come from one entry of the sheet list, through its id;
  // without a list, the worksheet relationships in id order are the sheets. Entries
  // naming another kind of sheet are kept for save-as.
  std::vector<std::pair<std::string, std::string>> order;  // (name, part)
  if (!entries.empty()) {
    for (const WorkbookSheetEntry& entry : entries) {
      const auto part = std::find_if(worksheets.begin(), worksheets.end(),
                                     [&](const auto& ws) { return ws.first == entry.relId; });
      if (part != worksheets.end())
        order.emplace_back(entry.name, part->second);
      else
        keepOtherSheet(source, *workbookRels, workbookPart, entry, order.size(), workbook);
    }
  } else {
    // Sorting by number puts rId2 before rId10, which a text comparison would not. The stable sort
    // leaves ids with equal numbers in file order.
    std::stable_sort(worksheets.begin(), worksheets.end(), [](const auto& a, const auto& b) {
      return relationshipNumber(a.first) < relationshipNumber(b.first);
    });
    for (const auto& ws : worksheets) order.emplace_back(std::string(), ws.second);
  }
  // Filled in the same order as workbook.sheets below, so index i means the same sheet in both
  // lists.
  for (const auto& entry : order) workbook.worksheetPartPaths.push_back(entry.second);

  // A workbook without shared strings is accepted, but the styles are parsed unconditionally, so
  // the load fails if their part is not found.
  if (!workbook.sharedStringsPartPath.empty())
    source.readSharedStrings(workbook.sharedStringsPartPath, workbook);
  ParseStylesheet(source.parse(workbook.stylesPartPath).get(), workbook);

  for (const auto& [name, part] : order) {
    ExcelSheet sheet;
    sheet.name = name;
    // The order of the next steps matters: the sheet part yields the tables, its relationships
    // then give them their targets, and only then can the table parts be read.
    source.readSheet(part, sheet, workbook);
    const std::string rels = RelationshipsPartOf(part);
    if (source.holds(rels)) readSheetRelationships(source, part, *source.parse(rels), sheet, workbook);
    readSheetTables(source, part, sheet);
    workbook.sheets.push_back(std::move(sheet));
  }

  // Runs once all sheets are in place, since each reference holds the table's id with its sheet
  // and table index, not a pointer.
  for (size_t i = 0; i < workbook.sheets.size(); ++i)
    for (size_t j = 0; j < workbook.sheets[i].tables.size(); ++j)
      workbook.tableReferences.push_back({workbook.sheets[i].tables[j].id, static_cast<int32_t>(i),
                                          static_cast<int32_t>(j)});

  const std::string app = workbook.appPartPath.empty() ? std::string("docProps/app.xml")
                                                       : ResolvePartTarget("", workbook.appPartPath);
  // Without a sheet list the titles are the source of the sheet names, so errors in this part fail
  // the load.
  if (source.holds(app) && entries.empty()) {
    const std::unique_ptr<XMLDocument> properties = source.parse(app);
    ParseAppXML(properties.get(), workbook);
    readApplication(properties.get(), workbook);
  } else if (source.holds(app)) {
    // Only the sheet names would make a damaged part fail the load.
    try {
      readApplication(source.parse(app).get(), workbook);
    } catch (const std::runtime_error&) {
    }
  }

  // Collected after ParseAppXML, which may have just named the sheets; earlier, the reference
  // extraction could have seen empty names.
  std::vector<std::string> names;
  names.reserve(workbook.sheets.size());
  for (const ExcelSheet& sheet : workbook.sheets) names.push_back(sheet.name);
  for (size_t i = 0; i < workbook.sheets.size(); ++i) {
    ExcelSheet& sheet = workbook.sheets[i];
    // A row given twice replaces the first one's cells: its formula records go too.
    std::erase_if(sheet.formulas, [&](const Formulas& record) {
      // A negative row or column becomes a huge unsigned value and fails the bounds test, so such
      // a record is dropped as well.
      const size_t row = static_cast<size_t>(record.row);
      const size_t column = static_cast<size_t>(record.column);
      return row >= sheet.cells.size() || column >= sheet.cells[row].size() ||
             sheet.cells[row][column].formula().empty();
    });
    for (Formulas& record : sheet.formulas) {
      // Indexes without a test because the erase above left only records whose cell exists and
      // still has a formula.
      const ExcelCell& cell = sheet.cells[static_cast<size_t>(record.row)]
                                         [static_cast<size_t>(record.column)];
      record.references = extractCellRefs(cell.formula(), cell.sharedFormulaRef(), names,
                                          static_cast<int>(i));
    }
  }
  // Success is the only value returned; failures leave as exceptions.
  return true;
}

}  // namespace zyl
