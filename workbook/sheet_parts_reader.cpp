// The drawing, drawing-relationship and table parts of a loaded sheet.
#include "workbook/sheet_parts_reader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace zyl {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Turns the XML of a sheet's drawing, the drawing's relationships and its tables into the
// placements and tables of an ExcelSheet. ParseDrawingXML makes one placement per anchor, holding
// a relationship id; ParseDrawingRels matches those ids to fill in target, type and image index,
// so it has to run second on the same sheet. Tables go the same way: ParseSheetTableRels adds a
// stub for each table relationship, and PopulateTableFromXML fills a table from its own part.
// Elements are matched by local name, whatever their prefix, and each placement keeps a copy of
// its XML.
constexpr const char* kTableRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// The result is a view into `name`, valid as long as that text is; "a:blip" gives "blip" and null
// gives an empty view.
std::string_view localName(const char* name) {
  std::string_view view(name ? name : "");
  const size_t colon = view.find(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

// Looks at direct children only. A null parent gives null, so lookups can be nested without a
// check at each level.
const XMLElement* child(const XMLElement* parent, std::string_view local) {
  if (!parent) return nullptr;
  for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
    if (localName(e->Name()) == local) return e;
  return nullptr;
}

// An attribute by its local name (r:embed, rel:embed ... all give "embed").
const char* attributeNamed(const XMLElement* element, std::string_view local) {
  if (!element) return nullptr;
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    const std::string_view name(a->Name());
    // A name without a prefix is passed over: for id="5" r:id="rId2" a search for "id" gives
    // "rId2", not the plain number.
    if (name.find(':') != std::string_view::npos && localName(a->Name()) == local) return a->Value();
  }
  return nullptr;
}

// The child `local` of `parent`, or where `parent` holds it in alternate content
// (mc:AlternateContent), the first mc:Choice or mc:Fallback that holds it, in order.
const XMLElement* childOrAlternate(const XMLElement* parent, std::string_view local) {
  // A direct child wins over one in alternate content, even when the alternate content comes
  // first.
  if (const XMLElement* found = child(parent, local)) return found;
  if (!parent) return nullptr;
  for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (localName(e->Name()) != "AlternateContent") continue;
    for (const XMLElement* branch = e->FirstChildElement(); branch; branch = branch->NextSiblingElement())
      if (const XMLElement* found = child(branch, local)) return found;
  }
  return nullptr;
}

bool isAnchor(std::string_view name) {
  return name == "twoCellAnchor" || name == "oneCellAnchor" || name == "absoluteAnchor";
}

// The anchor an element of the drawing's root stands for: itself, or for alternate
// content the first anchor of its mc:Choice or mc:Fallback branches, in order; null
// for anything else.
const XMLElement* anchorOf(const XMLElement* element) {
  const std::string_view name = localName(element->Name());
  if (isAnchor(name)) return element;
  if (name != "AlternateContent") return nullptr;
  for (const XMLElement* branch = element->FirstChildElement(); branch; branch = branch->NextSiblingElement())
    for (const XMLElement* e = branch->FirstChildElement(); e; e = e->NextSiblingElement())
      if (isAnchor(localName(e->Name()))) return e;
  return nullptr;
}

// The integer text of a cell number in an anchor's from/to, as std::stoi reads it.
int cellNumber(const XMLElement* marker, std::string_view local) {
  const XMLElement* e = child(marker, local);
  const char* text = e ? e->GetText() : nullptr;
  // A missing element or one without text becomes "", for which std::stoi throws
  // std::invalid_argument; a number too large for int throws std::out_of_range. Either ends the
  // parse of the drawing.
  return std::stoi(text ? text : "");
}

constexpr std::string_view kSpreadsheetDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";

// The namespace `prefix` ("" for the default namespace) names at `node`, from the
// declarations on it and its ancestors.
std::string_view namespaceAt(const tinyxml2::XMLNode* node, std::string_view prefix) {
  // The walk goes from the node outwards, so the nearest declaration wins, as XML scoping asks. An
  // undeclared prefix gives an empty view.
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node->Parent())
    if (const XMLElement* e = node->ToElement())
      if (const char* uri = e->Attribute(declaration.c_str())) return uri;
  return {};
}

// Gives every element of the spreadsheet-drawing namespace in `copy` the prefix "xdr",
// the one the drawing writer binds on the part it writes the copy into; `source` is the
// element it was copied from, whose ancestors hold the declarations in scope.
void useDrawingPrefix(XMLElement* copy, const XMLElement* source) {
  // An element of the copy with the element it was cloned from.
  struct Pending {
    XMLElement* copy;
    const XMLElement* source;
  };
  // Both trees are walked in step. The copy is a deep clone, so the n-th child element on one side
  // belongs to the n-th on the other; renaming changes no structure and keeps the pairs aligned.
  std::vector<Pending> stack{{copy, source}};
  while (!stack.empty()) {
    const auto [element, original] = stack.back();
    stack.pop_back();
    // Name and prefix are read from the source because its ancestors hold the declarations; the
    // copy may have lost the one this prefix needs.
    const std::string_view name(original->Name());
    const size_t colon = name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? "" : name.substr(0, colon);
    // With the drawing namespace as the default one, "from" becomes "xdr:from", while "a:blip"
    // keeps its name because its prefix names another namespace.
    if (prefix != "xdr" && namespaceAt(original, prefix) == kSpreadsheetDrawingNs)
      element->SetName(("xdr:" + std::string(localName(original->Name()))).c_str());
    const XMLElement* from = original->FirstChildElement();
    for (XMLElement* to = element->FirstChildElement(); to && from;
         to = to->NextSiblingElement(), from = from->NextSiblingElement())
      stack.push_back({to, from});
  }
}

// A deep copy of `element` as the root of a document of its own, with the prefixes in
// scope at `element` declared on it (but the drawing namespace's).
KeptXmlElement keepCopy(const XMLElement* element) {
  auto document = std::make_shared<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  // The clone's nodes belong to the new document, so the copy stays valid after the parsed drawing
  // is gone. It is not part of the tree until it is inserted.
  XMLElement* copy = element->DeepClone(document.get())->ToElement();
  document->InsertEndChild(copy);
  DeclareNamespacesInScope(*copy, *element);
  // The drawing namespace's own prefix is not carried: its elements now use "xdr".
  std::vector<std::string> unused;
  // Names are gathered first and deleted afterwards, since deleting an attribute during the walk
  // would free the node the loop stands on. A declaration written on the element itself stays;
  // only one taken over from an ancestor goes.
  for (const tinyxml2::XMLAttribute* a = copy->FirstAttribute(); a; a = a->Next())
    if (a->Value() == kSpreadsheetDrawingNs && !element->Attribute(a->Name())) unused.emplace_back(a->Name());
  for (const std::string& name : unused) copy->DeleteAttribute(name.c_str());
  useDrawingPrefix(copy, element);
  return document;
}

// Returns the position in workbook.images of an entry for `target`. With `search` the first entry
// with the same path is reused, compared as plain text; without it a new entry is appended even
// when the path is already listed.
int32_t imageEntry(ExcelWorkbook& workbook, const std::string& target, bool search) {
  if (search) {
    for (size_t i = 0; i < workbook.images.size(); ++i)
      if (workbook.images[i].path == target) return static_cast<int32_t>(i);
  }
  ExcelImages image;
  image.path = target;
  image.embedded = true;
  workbook.images.push_back(std::move(image));
  return static_cast<int32_t>(workbook.images.size() - 1);
}

bool boolAttribute(const XMLElement* element, const char* name, bool fallback) {
  // The query leaves `value` alone when the attribute is missing or not a boolean, so the fallback
  // stands in both cases.
  bool value = fallback;
  if (element) element->QueryBoolAttribute(name, &value);
  return value;
}

}  // namespace

// Splits `path` at slashes, dropping empty and "." segments and letting ".." remove the segment
// before it: "a/b/../c//d" gives a, c, d. A ".." with nothing left to remove makes the result
// false when `refuseAbove`, and is ignored otherwise. The segments are views into `path`, whose
// text must outlive them.
bool WalkPathSegments(std::string_view path, bool refuseAbove, std::vector<std::string_view>& segments) {
  segments.clear();
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "..") {
      if (segments.empty()) {
        if (refuseAbove) return false;
      } else {
        segments.pop_back();
      }
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // Without a further slash the segment just handled was the last one. An empty path also ends
    // here, with no segments.
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::string NormalizeZipPath(std::string_view base, std::string_view relative) {
  std::string joined(base);
  joined += '/';
  joined += relative;
  std::vector<std::string_view> stack;
  // With `refuseAbove` false the walk cannot fail, so its result is not looked at. The views point
  // into `joined`.
  WalkPathSegments(joined, false, stack);
  std::string result(base);
  for (std::string_view segment : stack) {
    result += '/';
    result += segment;
  }
  return result;
}

void ParseDrawingXML(const XMLDocument* document, const std::string& /*path*/, ExcelSheet& sheet,
                     ExcelWorkbook& /*workbook*/) {
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || localName(root->Name()) != "wsDr") throw std::runtime_error("Invalid drawing XML format.");
  // Alternate content (mc:AlternateContent) is kept whole, with all its branches; its
  // placement is drawn from the first anchor it holds.
  for (const XMLElement* element = root->FirstChildElement(); element;
       element = element->NextSiblingElement()) {
    const bool alternate = localName(element->Name()) == "AlternateContent";
    // An absolute anchor has neither from nor to: it counts as one cell at A1.
    const XMLElement* anchor = anchorOf(element);
    // Other children of the root are skipped. Alternate content without an anchor goes on with a
    // null anchor, which the lookups below accept, and becomes a one-cell placement at row 0,
    // column 0.
    if (!anchor && !alternate) continue;
    // The numbers are cast to ObjectType and must match its values: 0 for a picture, 1 for a
    // graphic frame, 3 for anything else. ParseDrawingRels uses the same numbers, and 2 for custom
    // XML.
    int kind = 3;
    std::string id;
    if (const XMLElement* pic = childOrAlternate(anchor, "pic")) {
      kind = 0;
      if (const char* embed = attributeNamed(child(child(pic, "blipFill"), "blip"), "embed"))
        id = embed;
    } else if (const XMLElement* frame = childOrAlternate(anchor, "graphicFrame")) {
      kind = 1;
      const XMLElement* data = child(child(frame, "graphic"), "graphicData");
      // The id sits on the first element inside graphicData, whatever that element is called.
      // Without one the id stays empty.
      if (const char* rid = attributeNamed(data ? data->FirstChildElement() : nullptr, "id"))
        id = rid;
    }
    const XMLElement* from = child(anchor, "from");
    const XMLElement* to = child(anchor, "to");
    const int fromRow = from ? cellNumber(from, "row") : 0;
    const int fromColumn = from ? cellNumber(from, "col") : 0;
    // An anchor without a "to" marker ends in the cell where it starts.
    const int toRow = to ? cellNumber(to, "row") : fromRow;
    const int toColumn = to ? cellNumber(to, "col") : fromColumn;
    DrawingObjectPlacement placement(static_cast<DrawingObjectPlacement::ObjectType>(kind), id, "");
    placement.row = fromRow;
    placement.column = fromColumn;
    // The size counts cells with both ends included: from column 2 to column 5 gives 5 - 2 + 1 =
    // 4. Working in double keeps extreme cell numbers from overflowing int.
    placement.width = static_cast<double>(toColumn) - fromColumn + 1;
    placement.height = static_cast<double>(toRow) - fromRow + 1;
    placement.offsetX = 0.0;
    placement.offsetY = 0.0;
    placement.keptAnchor = keepCopy(element);
    sheet.drawings.push_back(std::move(placement));
  }
}

void ParseDrawingRels(const XMLDocument* document, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || localName(root->Name()) != "Relationships")
    throw std::runtime_error("Invalid drawing .rels file.");
  for (const XMLElement* rel = root->FirstChildElement(); rel; rel = rel->NextSiblingElement()) {
    if (localName(rel->Name()) != "Relationship") continue;
    const char* id = rel->Attribute("Id");
    const char* type = rel->Attribute("Type");
    const char* target = rel->Attribute("Target");
    // An incomplete relationship is skipped here, whereas ParseSheetTableRels throws for an
    // incomplete table relationship.
    if (!id || !type || !target) continue;
    const std::string_view typeText(type);
    // The type is judged by a word inside its URI, tested in this order, so "image" wins over the
    // others.
    const int kind = typeText.find("image") != std::string_view::npos       ? 0
                     : typeText.find("chart") != std::string_view::npos     ? 1
                     : typeText.find("customXml") != std::string_view::npos ? 2
                                                                            : 3;
    DrawingObjectPlacement* found = nullptr;
    for (DrawingObjectPlacement& placement : sheet.drawings) {
      if (placement.relId == id) {
        found = &placement;
        break;
      }
    }
    const char* mode = rel->Attribute("TargetMode");
    const bool external = mode && std::string_view(mode) == "External";
    if (found) {
      // The relationship's type replaces the one ParseDrawingXML took from the shape of the
      // anchor.
      found->type = static_cast<DrawingObjectPlacement::ObjectType>(kind);
      found->target = target;
      found->relType = type;
      found->externalTarget = external;
      if (kind == 0) found->objectIndex = imageEntry(workbook, target, true);
    } else {
      DrawingObjectPlacement placement(static_cast<DrawingObjectPlacement::ObjectType>(kind), id,
                                       target);
      placement.relType = type;
      placement.externalTarget = external;
      // No anchor names this relationship, so the placement has no kept anchor; it carries the id,
      // type and target and is marked with `skip`.
      placement.skip = true;
      if (kind == 0) placement.objectIndex = imageEntry(workbook, target, false);
      sheet.drawings.push_back(std::move(placement));
    }
  }
}

// Fills `table` from its part. An absent text attribute leaves the value the table already has, so
// a stub keeps its made-up name when the part gives none.
void PopulateTableFromXML(const XMLDocument* document, ExcelTable& table) {
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || localName(root->Name()) != "table")
    throw std::runtime_error("Invalid table XML: Missing <table> root element");
  if (const char* name = root->Attribute("name")) table.name = name;
  const char* display = root->Attribute("displayName");
  // This must follow the reading of `name`, which is the fallback.
  table.displayName = display ? display : table.name;
  if (const char* ref = root->Attribute("ref")) table.ref = ref;
  if (const char* id = root->Attribute("id")) table.id = std::atoi(id);
  table.totalsRowShown = boolAttribute(root, "totalsRowShown", false);
  if (const XMLElement* filter = child(root, "autoFilter"))
    if (const char* ref = filter->Attribute("ref")) table.autoFilterRef = ref;
  if (const XMLElement* info = child(root, "tableStyleInfo")) {
    if (const char* name = info->Attribute("name")) table.style = name;
    table.showFirstColumn = boolAttribute(info, "showFirstColumn", false);
    table.showLastColumn = boolAttribute(info, "showLastColumn", false);
    // Row stripes are the one flag taken as on when the attribute is missing. Without a
    // tableStyleInfo element none of these flags is touched.
    table.showRowStripes = boolAttribute(info, "showRowStripes", true);
    table.showColumnStripes = boolAttribute(info, "showColumnStripes", false);
  }
  if (const XMLElement* columns = child(root, "tableColumns")) {
    for (const XMLElement* column = columns->FirstChildElement(); column;
         column = column->NextSiblingElement()) {
      if (localName(column->Name()) != "tableColumn") continue;
      // Names are appended in part order and the list is not cleared first, so filling the same
      // table twice would list its columns twice.
      if (const char* name = column->Attribute("name")) table.columnNames.emplace_back(name);
    }
  }
  table.keptTable = KeepXmlElement(*root);
}

void ParseSheetTableRels(const XMLDocument* document, ExcelWorkbook& workbook, int sheetIndex) {
  if (sheetIndex < 0 || static_cast<size_t>(sheetIndex) >= workbook.sheets.size())
    throw std::out_of_range("ParseSheetTableRels: Invalid sheet index");
  const XMLElement* root = document ? document->RootElement() : nullptr;
  if (!root || localName(root->Name()) != "Relationships")
    throw std::runtime_error("Invalid sheet rels XML: Missing <Relationships> root element");
  ExcelSheet& sheet = workbook.sheets[static_cast<size_t>(sheetIndex)];
  for (const XMLElement* rel = root->FirstChildElement(); rel; rel = rel->NextSiblingElement()) {
    if (localName(rel->Name()) != "Relationship") continue;
    const char* type = rel->Attribute("Type");
    // The type is compared in full, and before Id and Target are looked at, so an incomplete
    // relationship of another type does not throw.
    if (!type || std::string_view(type) != kTableRelationshipType) continue;
    const char* id = rel->Attribute("Id");
    const char* target = rel->Attribute("Target");
    if (!id || !target)
      throw std::runtime_error("Invalid <Relationship>: Missing required attributes (Id, Target)");
    // The stub's name is built from the relationship id, for example "TablerId3" for rId3, and
    // stands until PopulateTableFromXML finds a name. Stubs added before a later relationship
    // throws stay in the sheet.
    ExcelTable table(std::string("Table") + id, id);
    table.relTarget = target;
    sheet.tables.push_back(std::move(table));
  }
}

}  // namespace zyl
