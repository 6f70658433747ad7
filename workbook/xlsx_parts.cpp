// The xlsx parts of the workbook as a whole: content types, relationships, properties,
// the workbook part and the shared strings.
#include "workbook/xlsx_parts.h"
#include "library/date_time.h"
#include "workbook/string_items.h"
#include "workbook/worksheet_writer.h"
#include "workbook/xml_namespaces.h"
#include "workbook/xml_text_printer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace zyl {
namespace {

// Namespaces of the package conventions, SpreadsheetML and the extensions.
constexpr const char* kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kCorePropertiesNs =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kExtendedPropertiesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kVariantTypesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr const char* kDublinCoreNs = "http://purl.org/dc/elements/1.1/";
constexpr const char* kDcmiTermsNs = "http://purl.org/dc/terms/";
constexpr const char* kDcmiTypeNs = "http://purl.org/dc/dcmitype/";
constexpr const char* kSchemaInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kX15Ns = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
constexpr const char* kX15acNs = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac";
constexpr const char* kXr6Ns =
    "http://schemas.microsoft.com/office/spreadsheetml/2016/revision6";
constexpr const char* kXr10Ns =
    "http://schemas.microsoft.com/office/spreadsheetml/2016/revision10";
constexpr const char* kCalcFeaturesNs =
    "http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures";

// Relationship types.
constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kCorePropertiesRel =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr const char* kExtendedPropertiesRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
constexpr const char* kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kStylesRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kSharedStringsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr const char* kThemeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";

// Content types of the generated parts.
constexpr const char* kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kChartType =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// For a Default entry `name` is a bare extension such as "png"; for an Override it is an absolute
// part name such as "/xl/styles.xml". The two are never mixed within one table.
struct PartType {
  const char* name;  // extension or part name
  const char* contentType;
};

// These two come first in the part, ahead of the image extensions, and replace entries of the same
// extension in the workbook's list.
constexpr std::array<PartType, 2> kFixedDefaults{{
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"xml", "application/xml"},
}};

// Image extensions (lower case) that get a Default entry; others get none.
constexpr std::array<PartType, 6> kImageDefaults{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"pdf", "application/pdf"},
}};

// Kept apart from `kFixedOverrides` because it is written before the worksheets, while those come
// after them.
constexpr PartType kWorkbookOverride{
    "/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"};

// Overrides written after the worksheets, in this order.
constexpr std::array<PartType, 5> kFixedOverrides{{
    {"/xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
    {"/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
    {"/xl/sharedStrings.xml",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"},
    {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
    {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
}};

// Calculation features the workbook part declares, in this order.
constexpr std::array<const char*, 7> kCalcFeatures{{
    "microsoft.com:RD",
    "microsoft.com:Single",
    "microsoft.com:FV",
    "microsoft.com:CNMTM",
    "microsoft.com:LET_WF",
    "microsoft.com:LAMBDA_WF",
    "microsoft.com:ARRAYTEXT_WF",
}};

using Attributes = std::initializer_list<std::pair<const char*, std::string_view>>;

// Appends element `name` to `parent` with the attributes in the order given.
tinyxml2::XMLElement* AddElement(tinyxml2::XMLNode* parent, const char* name,
                                 Attributes attributes = {}) {
  // `GetDocument` also works when `parent` is the document itself, which is how the callers create
  // their root element.
  tinyxml2::XMLElement* element = parent->GetDocument()->NewElement(name);
  for (const auto& [attribute, value] : attributes) {
    // A `string_view` need not end in a null character, so the value goes through a `std::string`
    // before tinyxml2 copies it.
    element->SetAttribute(attribute, std::string(value).c_str());
  }
  parent->InsertEndChild(element);
  return element;
}

// Appends element `name` holding `text` (an empty text gives an empty element).
tinyxml2::XMLElement* AddTextElement(tinyxml2::XMLNode* parent, const char* name,
                                     std::string_view text, Attributes attributes = {}) {
  tinyxml2::XMLElement* element = AddElement(parent, name, attributes);
  if (!text.empty()) element->SetText(std::string(text).c_str());
  return element;
}

// The returned text is an owned copy, since the printer's buffer disappears with the printer at
// the end of the function.
std::string PrintDocument(const tinyxml2::XMLDocument& document) {
  tinyxml2::XMLPrinter printer;
  document.Print(&printer);
  // `CStrSize` counts the terminating null, so one is taken off; otherwise the part would end in a
  // zero byte.
  return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

// Numbers start at 1 in the callers: 1 gives "rId1". The workbook part and its relationships part
// both build their ids here, which keeps the two in step.
std::string RelationshipId(size_t number) { return "rId" + std::to_string(number); }

void AddRelationship(tinyxml2::XMLElement* root, size_t number, const char* type,
                     std::string_view target) {
  // The temporary id string lives until this full expression ends, so the views in the attribute
  // list stay valid while `AddElement` copies them.
  AddElement(root, "Relationship",
             {{"Id", RelationshipId(number)}, {"Type", type}, {"Target", target}});
}

// --- Content types ---------------------------------------------------------------------

// Text after the last "." of `path`, ASCII lower case; empty when there is no ".".
std::string LowerCaseExtension(const std::string& path) {
  // "media/Photo.PNG" gives "png". A path ending in a dot gives the empty text, just like a path
  // without one, and the caller skips both.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// The comparison is exact, so the extension must already be in lower case. The result points into
// the constant table and stays valid for the whole run; null means the extension has no entry.
const PartType* FindImageType(std::string_view extension) {
  for (const PartType& type : kImageDefaults) {
    if (extension == type.name) return &type;
  }
  return nullptr;
}

// Builds the `Types` document and keeps the workbook's own list in step: every entry added through
// `AddDefault` or `AddOverride` also marks its match in that list as processed. `AddKeptEntries`
// then writes what is still unmarked, so it has to run after the generated entries. The workbook
// is held by reference and changed, and must outlive the writer.
class ContentTypesWriter {
 public:
  explicit ContentTypesWriter(ExcelWorkbook& workbook) : workbook_(workbook) {
    root_ = AddElement(&document_, "Types", {{"xmlns", kContentTypesNs}});
  }

  void AddDefault(std::string_view extension, std::string_view contentType) {
    AddElement(root_, "Default", {{"Extension", extension}, {"ContentType", contentType}});
    // When the workbook's list has no such extension, this does nothing; the element has been
    // written either way.
    MarkContentTypeProcessed(workbook_, extension, ContentType::Default);
  }

  void AddOverride(std::string_view partName, std::string_view contentType) {
    AddElement(root_, "Override", {{"PartName", partName}, {"ContentType", contentType}});
    MarkContentTypeProcessed(workbook_, partName, ContentType::Override);
  }

  // One Default per image type in use, at the type's first appearance.
  void AddImageDefaults() {
    std::vector<std::string> seen;
    for (const ExcelImages& image : workbook_.images) {
      std::string extension = LowerCaseExtension(image.path);
      if (extension.empty()) continue;
      bool already_seen = false;
      // A plain search is enough here because the list holds distinct extensions, not images.
      // "jpg" and "jpeg" count as different and get one entry each, with the same content type.
      for (const std::string& known : seen) already_seen = already_seen || known == extension;
      if (already_seen) continue;
      // Recorded before the type is looked up, so an extension without a known type is also looked
      // up just once.
      seen.push_back(extension);
      if (const PartType* type = FindImageType(extension)) AddDefault(extension, type->contentType);
    }
  }

  // Entries of the list that no generated entry replaced, in list order.
  void AddKeptEntries() {
    // The calls below mark entries while this loop runs. That is harmless to the iteration,
    // because marking sets a flag and never adds, removes or moves entries.
    for (const ContentType& entry : workbook_.contentTypes) {
      if (entry.processed) continue;
      switch (entry.kind) {
        case ContentType::Override:
          AddOverride(entry.partName, entry.contentType);
          break;
        case ContentType::Default:
          AddDefault(entry.extension, entry.contentType);
          break;
        case ContentType::Other:
          AddKeptElement(entry);
          break;
      }
    }
  }

  std::string Print() const { return PrintDocument(document_); }

 private:
  // The kept element's name and attributes in their order; its text is not written.
  void AddKeptElement(const ContentType& entry) {
    // An entry without a stored document, or whose document has no root element, is dropped
    // without an error.
    if (!entry.keptElement) return;
    const tinyxml2::XMLElement* kept = entry.keptElement->RootElement();
    if (kept == nullptr) return;
    // A tinyxml2 node belongs to the document that created it, so the element is made anew in this
    // document and its attributes are copied over. Child elements are not copied.
    tinyxml2::XMLElement* element = AddElement(root_, kept->Name());
    for (const tinyxml2::XMLAttribute* attribute = kept->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      element->SetAttribute(attribute->Name(), attribute->Value());
    }
  }

  ExcelWorkbook& workbook_;
  tinyxml2::XMLDocument document_;
  // Points into `document_`, which owns the element; it is set in the constructor and must not be
  // deleted separately.
  tinyxml2::XMLElement* root_ = nullptr;
};

// --- Shared strings --------------------------------------------------------------------

// Printed item by item: a workbook may hold a great many texts. With a drain the text
// is handed over piece by piece.
template <typename Texts>
void PrintSharedStrings(const Texts& texts, std::string& part,
                        const std::function<void(std::string&)>& drain) {
  // The printer writes into `part` itself. Without a drain, `part` holds the full text at the end;
  // with one, it is a buffer that is emptied along the way.
  XmlTextPrinter printer(part);
  if (drain) printer.drainWith(drain);
  // `count` and `uniqueCount` get the same number, the length of the list, since one `si` is
  // written for each text in it. The position of an item is what cells refer to, so the list order
  // must be kept and empty texts still need their item.
  const std::string count = std::to_string(texts.size());
  printer.OpenElement("sst");
  printer.PushAttribute("xmlns", xlsx_ns::kSpreadsheetMain);
  printer.PushAttribute("count", count.c_str());
  printer.PushAttribute("uniqueCount", count.c_str());
  std::string escaped;
  for (const std::string& text : texts) {
    printer.OpenElement("si");
    printer.OpenElement("t");
    if (!text.empty()) {
      // `escaped` has to stay alive through the `PushText` call, which is given a pointer into it.
      escaped = EscapeStringItem(text);
      printer.PushText(escaped.c_str());
    }
    printer.CloseElement();
    printer.CloseElement();
    // Offered once per finished item, so the buffer can be emptied during a long list and not just
    // at its end.
    printer.drainIfFull();
  }
  printer.CloseElement();
  // Hands over what has gathered since the last drain, including the closing tag. Without this
  // call the end of the part would remain in `part`.
  if (drain) drain(part);
}

template <typename Texts>
std::string GenerateSharedStrings(const Texts& texts) {
  std::string part;
  size_t bytes = 64;
  // An estimate to avoid regrowing the string: 48 bytes of markup per text on top of 64 for the
  // frame. Texts of 5 and 10 bytes reserve 64 + 53 + 58 = 175. Escaping can make the result
  // longer, in which case the string simply grows.
  for (const std::string& text : texts) bytes += text.size() + 48;
  part.reserve(bytes);
  PrintSharedStrings(texts, part, {});
  return part;
}

// --- Workbook part ---------------------------------------------------------------------

// The window views: those of a loaded file as read, else one window. A view whose
// active (or first shown) tab names no sheet the workbook has (sheets were deleted)
// shows the first; a new workbook shows its second sheet, or its first when it has
// only one.
void AddBookViews(tinyxml2::XMLElement* root, const ExcelWorkbook& workbook) {
  // Kept sheets count as tabs too, because they are listed in the same `sheets` element as the
  // worksheets.
  const size_t tabs = workbook.sheets.size() + workbook.keptSheets.size();
  if (const tinyxml2::XMLElement* kept = workbook.bookViews ? workbook.bookViews->RootElement() : nullptr) {
    // The views are cloned into the new document, so the corrections below change the copy and
    // leave the loaded workbook as it was.
    tinyxml2::XMLElement* views = CloneKeptElement(*kept, *root->GetDocument(), root);
    root->InsertEndChild(views);
    for (tinyxml2::XMLElement* view = views->FirstChildElement("workbookView"); view;
         view = view->NextSiblingElement("workbookView")) {
      for (const char* attribute : {"activeTab", "firstSheet"}) {
        unsigned tab = 0;
        // Tabs are numbered from 0: with three tabs 0 to 2 stay as they are and 3 becomes 0. An
        // attribute that is absent or not a number fails the query and is left alone.
        if (view->QueryUnsignedAttribute(attribute, &tab) == tinyxml2::XML_SUCCESS && tab >= tabs)
          view->SetAttribute(attribute, "0");
      }
    }
    return;
  }
  tinyxml2::XMLElement* views = AddElement(root, "bookViews");
  AddElement(views, "workbookView",
             {{"xWindow", "11580"},
              {"yWindow", "5400"},
              {"windowWidth", "28040"},
              {"windowHeight", "17440"},
              {"activeTab", tabs > 1 ? "1" : "0"}});
}

// SpreadsheetML fixes the order of the workbook's children, so these elements, the book views last
// among them, must be added before `sheets`.
void AddWorkbookHeader(tinyxml2::XMLElement* root, const ExcelWorkbook& workbook) {
  AddElement(root, "fileVersion",
             {{"appName", "xl"}, {"lastEdited", "7"}, {"lowestEdited", "7"}, {"rupBuild", "11110"}});
  AddElement(root, "workbookPr", {{"defaultThemeVersion", "202300"}});
  tinyxml2::XMLElement* alternate =
      AddElement(root, "mc:AlternateContent", {{"xmlns:mc", xlsx_ns::kMarkupCompatibility}});
  // `Requires` names a namespace prefix, not an address, so "x15" has to be declared in scope; the
  // root element of the workbook part does that.
  tinyxml2::XMLElement* choice = AddElement(alternate, "mc:Choice", {{"Requires", "x15"}});
  AddElement(choice, "x15ac:absPath",
             {{"xmlns:x15ac", kX15acNs}, {"url", "/path/to/excel-project/"}});
  AddBookViews(root, workbook);
}

void AddWorkbookExtensions(tinyxml2::XMLElement* root) {
  tinyxml2::XMLElement* extensions = AddElement(root, "extLst");
  tinyxml2::XMLElement* x15 = AddElement(
      extensions, "ext", {{"xmlns:x15", kX15Ns}, {"uri", "{140A7094-0E35-4892-8432-C4D2E57EDEB5}"}});
  AddElement(x15, "x15:workbookPr", {{"chartTrackingRefBase", "1"}});
  // The prefix is declared on the `ext` element itself, which puts it in scope for the `xcalcf`
  // elements nested inside.
  tinyxml2::XMLElement* calc = AddElement(
      extensions, "ext",
      {{"xmlns:xcalcf", kCalcFeaturesNs}, {"uri", "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}"}});
  tinyxml2::XMLElement* features = AddElement(calc, "xcalcf:calcFeatures");
  for (const char* feature : kCalcFeatures) {
    AddElement(features, "xcalcf:feature", {{"name", feature}});
  }
}

}  // namespace

void MarkContentTypeProcessed(ExcelWorkbook& workbook, std::string_view key,
                              ContentType::types kind) {
  // Entries of the kind `Other` have no key to compare, so they are never marked and
  // `AddKeptEntries` writes them back.
  if (kind != ContentType::Default && kind != ContentType::Override) return;
  for (ContentType& entry : workbook.contentTypes) {
    if (entry.kind != kind) continue;
    // The kind decides which field is the key: "png" as a Default is compared with `extension`,
    // "/xl/styles.xml" as an Override with `partName`. The match is exact, including case and the
    // leading slash.
    const std::string& entry_key =
        kind == ContentType::Default ? entry.extension : entry.partName;
    if (entry_key != key) continue;
    entry.processed = true;
    return;
  }
}

std::string Excel_GenerateContentTypesXML(ExcelWorkbook& workbook,
                                          const std::vector<std::string>& drawingParts) {
  // The flags may still be set from an earlier save. Without this reset, kept entries written then
  // would count as replaced now and would be missing from the second file.
  for (ContentType& entry : workbook.contentTypes) entry.processed = false;

  ContentTypesWriter writer(workbook);
  for (const PartType& type : kFixedDefaults) writer.AddDefault(type.name, type.contentType);
  writer.AddImageDefaults();
  writer.AddOverride(kWorkbookOverride.name, kWorkbookOverride.contentType);
  // The names must follow the same numbering as the targets in `GenerateWorkbookRelsXML`: the
  // first sheet is "sheet1.xml" in both.
  for (size_t n = 1; n <= workbook.sheets.size(); ++n) {
    writer.AddOverride("/xl/worksheets/sheet" + std::to_string(n) + ".xml", kWorksheetType);
  }
  for (const PartType& type : kFixedOverrides) writer.AddOverride(type.name, type.contentType);
  for (size_t n = 1; n <= workbook.sheets.size(); ++n) {
    // `n` counts sheets, not drawings: if only the third sheet has drawings, the entry uses
    // `drawingParts[2]`, or "drawing3.xml" when that list is shorter.
    if (workbook.sheets[n - 1].drawings.empty()) continue;
    writer.AddOverride(n <= drawingParts.size()
                           ? "/" + drawingParts[n - 1]
                           : "/xl/drawings/drawing" + std::to_string(n) + ".xml",
                       kDrawingType);
  }
  for (size_t k = 0; k < workbook.charts.size(); ++k) {
    // `ChartPartName` gives the name without a leading slash, while an Override needs an absolute
    // part name.
    std::string name(1, '/');
    name += ChartPartName(workbook, k);
    writer.AddOverride(name, kChartType);
  }
  // Must stay last: by now the generated entries have marked their matches, so a loaded entry for
  // the same extension or part is not written a second time.
  writer.AddKeptEntries();
  return writer.Print();
}

std::string ChartPartName(const ExcelWorkbook& workbook, size_t position) {
  // `position` is 0-based and `at` throws `std::out_of_range` beyond the last chart. A given name
  // wins; otherwise position 0 becomes "xl/charts/chart1.xml".
  const std::string& given = workbook.charts.at(position).partName;
  return given.empty() ? "xl/charts/chart" + std::to_string(position + 1) + ".xml" : given;
}

std::string Excel_GenerateSharedStringsXML(const std::vector<std::string>& texts) {
  return GenerateSharedStrings(texts);
}

std::string Excel_GenerateSharedStringsXML(const SharedStrings& texts) {
  return GenerateSharedStrings(texts);
}

void WriteSharedStringsXML(const SharedStrings& texts, std::string& out,
                           const std::function<void(std::string&)>& drain) {
  // `out` is the printer's buffer and `drain` must empty it. An empty `drain` is allowed and
  // leaves the whole text in `out`.
  PrintSharedStrings(texts, out, drain);
}

std::string ConvertTimestampToISO8601(int64_t time) {
  std::optional<std::string> text = utc_text(time, "%Y-%m-%dT%H:%M:%SZ");
  // A text such as "2024-01-31T08:05:09Z" has 20 characters, so up to 24 leaves room for a longer
  // year. A time that cannot be converted gives no text and throws as well.
  if (!text || text->size() >= 25) throw std::runtime_error("Invalid timestamp for ISO8601 conversion");
  // The move takes the string out of the optional; returning `*text` alone would copy it.
  return std::move(*text);
}

std::string Excel_GenerateCoreXML(const ExcelWorkbook& workbook) {
  // Both times are converted first, so a bad time fails before anything is built.
  const std::string created = ConvertTimestampToISO8601(workbook.created);
  const std::string modified = ConvertTimestampToISO8601(workbook.modified);

  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root = AddElement(&document, "cp:coreProperties",
                                          {{"xmlns:cp", kCorePropertiesNs},
                                           {"xmlns:dc", kDublinCoreNs},
                                           {"xmlns:dcterms", kDcmiTermsNs},
                                           {"xmlns:dcmitype", kDcmiTypeNs},
                                           {"xmlns:xsi", kSchemaInstanceNs}});
  AddTextElement(root, "dc:creator", workbook.author);
  AddTextElement(root, "cp:lastModifiedBy", workbook.lastModifiedBy);
  // The value of `xsi:type` is itself a prefixed name, so both the `xsi` and `dcterms`
  // declarations on the root are needed for it to resolve.
  AddTextElement(root, "dcterms:created", created, {{"xsi:type", "dcterms:W3CDTF"}});
  AddTextElement(root, "dcterms:modified", modified, {{"xsi:type", "dcterms:W3CDTF"}});
  return PrintDocument(document);
}

std::string Excel_GenerateAppXML(const ExcelWorkbook& workbook) {
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root = AddElement(
      &document, "Properties", {{"xmlns", kExtendedPropertiesNs}, {"xmlns:vt", kVariantTypesNs}});
  // Three cases: a workbook without a kept application gets the fixed name, a kept one is written
  // as it is, and a kept but empty one gets no element. `AppVersion` below follows the same rule.
  if (!workbook.applicationKept)
    AddTextElement(root, "Application", "Microsoft Macintosh Excel");
  else if (!workbook.application.empty())
    AddTextElement(root, "Application", workbook.application);
  AddTextElement(root, "DocSecurity", "0");
  AddTextElement(root, "ScaleCrop", "false");

  const std::string sheet_count = std::to_string(workbook.sheets.size());
  // The vector holds one pair, a label and its count, hence the size of 2. The number of sheets
  // does not change this size.
  tinyxml2::XMLElement* pairs = AddElement(
      AddElement(root, "HeadingPairs"), "vt:vector", {{"size", "2"}, {"baseType", "variant"}});
  AddTextElement(AddElement(pairs, "vt:variant"), "vt:lpstr", "Regneark");
  AddTextElement(AddElement(pairs, "vt:variant"), "vt:i4", sheet_count);

  // The declared size has to equal the number of `vt:lpstr` entries. Both come from
  // `workbook.sheets`, as does the count in the heading pair, so the three change together.
  tinyxml2::XMLElement* titles = AddElement(AddElement(root, "TitlesOfParts"), "vt:vector",
                                            {{"size", sheet_count}, {"baseType", "lpstr"}});
  for (const ExcelSheet& sheet : workbook.sheets) AddTextElement(titles, "vt:lpstr", sheet.name);

  AddTextElement(root, "Company", "");
  AddTextElement(root, "LinksUpToDate", "false");
  AddTextElement(root, "SharedDoc", "false");
  AddTextElement(root, "HyperlinksChanged", "false");
  if (!workbook.applicationKept)
    AddTextElement(root, "AppVersion", "16.0300");
  else if (!workbook.appVersion.empty())
    AddTextElement(root, "AppVersion", workbook.appVersion);
  return PrintDocument(document);
}

std::string Excel_GenerateWorkbookXML(const ExcelWorkbook& workbook) {
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root = AddElement(&document, "workbook",
                                          {{"xmlns", xlsx_ns::kSpreadsheetMain},
                                           {"xmlns:r", xlsx_ns::kOfficeRelationships},
                                           {"xmlns:mc", xlsx_ns::kMarkupCompatibility},
                                           {"xmlns:x15", kX15Ns},
                                           {"xmlns:xr", xlsx_ns::kXr},
                                           {"xmlns:xr6", kXr6Ns},
                                           {"xmlns:xr10", kXr10Ns},
                                           {"xmlns:xr2", xlsx_ns::kXr2},
                                           {"mc:Ignorable", "x15 xr xr6 xr10 xr2"}});
  AddWorkbookHeader(root, workbook);

  // Kept sheets of a loaded file go back to their places among the worksheets; sheet
  // ids count the whole list.
  tinyxml2::XMLElement* sheets = AddElement(root, "sheets");
  const size_t sheet_count = workbook.sheets.size();
  // Shared by worksheets and kept sheets, so `sheetId` runs 1, 2, 3 in tab order. It is separate
  // from `r:id`, which follows the position within each of the two lists.
  size_t sheet_id = 0;
  // Writes the kept sheets the given test accepts, in list order, so several at the same place
  // keep their order. `k` must be the position in the full list, because the relationship id is
  // computed from it.
  auto add_kept_sheets = [&](auto keep) {
    for (size_t k = 0; k < workbook.keptSheets.size(); ++k) {
      const KeptSheet& kept = workbook.keptSheets[k];
      if (!keep(kept)) continue;
      tinyxml2::XMLElement* sheet =
          AddElement(sheets, "sheet", {{"name", kept.name}, {"sheetId", std::to_string(++sheet_id)}});
      if (!kept.state.empty()) sheet->SetAttribute("state", kept.state.c_str());
      sheet->SetAttribute("r:id", KeptSheetRelationshipId(workbook, k).c_str());
    }
  };
  for (size_t n = 1; n <= sheet_count; ++n) {
    // With worksheets A and B and a kept sheet K that had one worksheet before it, the list
    // becomes A (sheetId 1, rId1), K (2, rId6), B (3, rId2).
    add_kept_sheets([&](const KeptSheet& kept) { return kept.worksheetsBefore == n - 1; });
    AddElement(sheets, "sheet",
               {{"name", workbook.sheets[n - 1].name},
                {"sheetId", std::to_string(++sheet_id)},
                {"r:id", RelationshipId(n)}});
  }
  // Takes those at or past the end, for instance when worksheets before them were deleted. The
  // loop covers 0 to `sheet_count` - 1 and this call the rest, so no kept sheet is written twice;
  // without worksheets this call writes them all.
  add_kept_sheets([&](const KeptSheet& kept) { return kept.worksheetsBefore >= sheet_count; });

  if (!workbook.definedNames.empty()) {
    tinyxml2::XMLElement* names = AddElement(root, "definedNames");
    for (const DefinedName& defined : workbook.definedNames) {
      tinyxml2::XMLElement* name = AddElement(names, "definedName", {{"name", defined.name}});
      // A negative id means the name is not tied to one sheet, so the attribute is left out; 0 is
      // a real value, the first sheet.
      if (defined.localSheetId >= 0) name->SetAttribute("localSheetId", defined.localSheetId);
      if (defined.hidden) name->SetAttribute("hidden", "1");
      if (!defined.value.empty()) name->SetText(defined.value.c_str());
    }
  }

  // The file format wants `calcPr` after `definedNames` and before `extLst`, so the order of these
  // blocks matters.
  tinyxml2::XMLElement* calculation = AddElement(root, "calcPr", {{"calcId", "181029"}});
  if (std::any_of(workbook.sheets.begin(), workbook.sheets.end(), WritesFormulas))
    calculation->SetAttribute("fullCalcOnLoad", "1");
  AddWorkbookExtensions(root);
  return PrintDocument(document);
}

std::string KeptSheetRelationshipId(const ExcelWorkbook& workbook, size_t position) {
  // Ids 1 to the sheet count belong to the worksheets and the next three to styles, shared strings
  // and theme. With two worksheets those are rId1 to rId5, so the first kept sheet gets rId6. A
  // further fixed relationship would need a larger offset here.
  return RelationshipId(workbook.sheets.size() + 4 + position);
}

std::string GenerateRootRelsXML() {
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root =
      AddElement(&document, "Relationships", {{"xmlns", xlsx_ns::kPackageRelationships}});
  // These targets are relative to the root of the package, so they carry the "xl/" and "docProps/"
  // folders.
  AddRelationship(root, 1, kOfficeDocumentRel, "xl/workbook.xml");
  AddRelationship(root, 2, kCorePropertiesRel, "docProps/core.xml");
  AddRelationship(root, 3, kExtendedPropertiesRel, "docProps/app.xml");
  return PrintDocument(document);
}

std::string GenerateWorkbookRelsXML(const ExcelWorkbook& workbook) {
  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement* root =
      AddElement(&document, "Relationships", {{"xmlns", xlsx_ns::kPackageRelationships}});
  const size_t sheet_count = workbook.sheets.size();
  for (size_t n = 1; n <= sheet_count; ++n) {
    // The id must be the `r:id` that `Excel_GenerateWorkbookXML` gives the same sheet; both use
    // the 1-based position in `workbook.sheets`.
    AddRelationship(root, n, kWorksheetRel, "worksheets/sheet" + std::to_string(n) + ".xml");
  }
  // These three fill the ids between the worksheets and the kept sheets; `KeptSheetRelationshipId`
  // relies on there being exactly three.
  AddRelationship(root, sheet_count + 1, kStylesRel, "styles.xml");
  AddRelationship(root, sheet_count + 2, kSharedStringsRel, "sharedStrings.xml");
  AddRelationship(root, sheet_count + 3, kThemeRel, "theme/theme1.xml");
  for (size_t k = 0; k < workbook.keptSheets.size(); ++k) {
    const KeptSheet& kept = workbook.keptSheets[k];
    // Written relative to xl/workbook.xml, or absolute when the part lies elsewhere.
    const std::string target = kept.partName.rfind("xl/", 0) == 0 ? kept.partName.substr(3)
                                                                  : "/" + kept.partName;
    // "xl/chartsheets/sheet1.xml" gives the target "chartsheets/sheet1.xml", and "other/a.xml"
    // gives "/other/a.xml". The type is the one stored with the kept sheet, as it need not be a
    // worksheet.
    AddElement(root, "Relationship",
               {{"Id", KeptSheetRelationshipId(workbook, k)},
                {"Type", kept.relationshipType},
                {"Target", target}});
  }
  return PrintDocument(document);
}

}  // namespace zyl
