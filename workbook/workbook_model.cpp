// Constructors and helpers of the workbook records.
#include "workbook/workbook_model.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace zyl {

namespace {

// Neither a plain "xmlns" nor a bare "xmlns:" counts, so the default namespace is left out. The
// seventh character is read only after the first six have matched.
bool isPrefixDeclaration(const char* name) { return std::strncmp(name, "xmlns:", 6) == 0 && name[6] != '\0'; }

// The namespace URI `declaration` ("xmlns:p") binds at `element`: from the element or
// its nearest ancestor that declares it; null when none does.
const char* declaredAt(const tinyxml2::XMLElement* element, const char* declaration) {
  // Starts at the element itself and moves outwards, so an inner declaration hides an outer one of
  // the same prefix.
  for (const tinyxml2::XMLNode* node = element; node; node = node->Parent())
    if (const tinyxml2::XMLElement* at = node->ToElement())
      if (const char* uri = at->Attribute(declaration)) return uri;
  return nullptr;
}

}  // namespace

KeptXmlElement KeepXmlElement(const tinyxml2::XMLElement& element) {
  auto document = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  // A tinyxml2 node belongs to one document, so the clone is allocated in the new one and does not
  // depend on the loaded file's document.
  tinyxml2::XMLElement* copy = element.DeepClone(document.get())->ToElement();
  document->InsertEndChild(copy);
  // The copy is a root without ancestors, so the prefixes are looked up from the original element.
  DeclareNamespacesInScope(*copy, element);
  return document;
}

void DeclareNamespacesInScope(tinyxml2::XMLElement& copy, const tinyxml2::XMLElement& source) {
  // Starts at the parent because the element's own declarations came along with its attributes.
  for (const tinyxml2::XMLNode* node = source.Parent(); node; node = node->Parent()) {
    const tinyxml2::XMLElement* ancestor = node->ToElement();
    if (!ancestor) continue;
    // The walk goes outwards and skips prefixes already on the copy, so the nearest declaration
    // wins: with p bound to "a" on the parent and "b" on the grandparent, the copy gets "a".
    for (const tinyxml2::XMLAttribute* a = ancestor->FirstAttribute(); a; a = a->Next())
      if (isPrefixDeclaration(a->Name()) && !copy.Attribute(a->Name())) copy.SetAttribute(a->Name(), a->Value());
  }
}

// The returned copy belongs to `document` but is not linked into its tree; the caller has to
// insert it.
tinyxml2::XMLElement* CloneKeptElement(const tinyxml2::XMLElement& kept, tinyxml2::XMLDocument& document,
                                       const tinyxml2::XMLElement* parent) {
  tinyxml2::XMLElement* copy = kept.DeepClone(&document)->ToElement();
  if (!parent) return copy;
  // Names are gathered first and deleted afterwards, since deleting an attribute during the walk
  // would free the node the loop stands on. They are held as strings because the attribute's own
  // text goes with it.
  std::vector<std::string> redundant;
  for (const tinyxml2::XMLAttribute* a = copy->FirstAttribute(); a; a = a->Next()) {
    if (!isPrefixDeclaration(a->Name())) continue;
    const char* inScope = declaredAt(parent, a->Name());
    // A prefix that `parent` binds to another namespace keeps its declaration; dropping it would
    // change what the copy means.
    if (inScope && std::strcmp(inScope, a->Value()) == 0) redundant.emplace_back(a->Name());
  }
  for (const std::string& name : redundant) copy->DeleteAttribute(name.c_str());
  return copy;
}

// A million-cell sheet should stay below 50 MB of cells.
static_assert(sizeof(ExcelCell) <= 48, "a cell record grew");

// Empty text frees the string instead of storing an empty one, which keeps a null pointer as the
// form of "no text".
SparseText& SparseText::operator=(std::string&& text) {
  if (text.empty()) {
    text_.reset();
  } else if (text_) {
    *text_ = std::move(text);
  } else {
    text_ = std::make_unique<std::string>(std::move(text));
  }
  return *this;
}

const std::string& SparseText::str() const {
  // Gives callers a valid reference to return even when no string is allocated.
  static const std::string empty;
  return text_ ? *text_ : empty;
}

void SparseText::assign(std::string_view text) {
  if (text.empty()) {
    text_.reset();
  } else if (text_) {
    text_->assign(text);
  } else {
    text_ = std::make_unique<std::string>(text);
  }
}

std::ostream& operator<<(std::ostream& out, const SparseText& text) { return out << text.view(); }

const CellExtras& ExcelCell::extrasDefaults() {
  static const CellExtras defaults;
  return defaults;
}

CellExtras& ExcelCell::extras() {
  if (!extras_) extras_ = std::make_unique<CellExtras>();
  return *extras_;
}

// Called at the end of each setter, so a record whose fields are all back at their defaults is
// freed.
void ExcelCell::dropExtrasIfEmpty() {
  if (extras_ && extras_->empty()) extras_.reset();
}

void ExcelCell::setFormula(std::string_view formula) {
  // Clearing a formula that was never set must not allocate a record. When one exists, the call
  // goes on, because the old formula has to be erased; the other setters follow the same pattern.
  if (formula.empty() && !extras_) return;
  extras().formula.assign(formula);
  dropExtrasIfEmpty();
}

void ExcelCell::setFormula(std::string&& formula) {
  if (formula.empty() && !extras_) return;
  extras().formula = std::move(formula);
  dropExtrasIfEmpty();
}

void ExcelCell::setSharedFormulaRef(std::string_view ref) {
  if (ref.empty() && !extras_) return;
  extras().sharedFormulaRef = ref;
  dropExtrasIfEmpty();
}

void ExcelCell::setMergeSpans(int32_t rowSpan, int32_t colSpan) {
  // Zero in both spans means no merge, so it allocates nothing here, yet it still resets the spans
  // of an existing record.
  if (rowSpan == 0 && colSpan == 0 && !extras_) return;
  CellExtras& record = extras();
  record.rowSpan = rowSpan;
  record.colSpan = colSpan;
  dropExtrasIfEmpty();
}

void ExcelCell::setMergeAnchor(int32_t row, int32_t column) {
  if (row == 0 && column == 0 && !extras_) return;
  CellExtras& record = extras();
  record.mergeAnchorRow = row;
  record.mergeAnchorColumn = column;
  dropExtrasIfEmpty();
}

bool colorInfo::empty() const {
  // The tint is compared with a tolerance, so 0.000001 counts as none while 0.5 makes the colour
  // non-empty.
  return rgb.empty() && indexed.empty() && theme.empty() && std::fabs(tint) < 1e-5;
}

ExcelStyle::ExcelStyle(const ExcelBorders& borders, const colorInfo& fillColor)
    : fillColor(fillColor), borders(borders) {}

ExcelStyle::ExcelStyle(const std::string& name, const std::string& fontName,
                       const std::string& fontColor, int32_t fontSize,
                       const std::string& fillColor, const std::string& fillPattern)
    : name(name), fillPattern(fillPattern) {
  font.name = fontName;
  font.color.rgb = fontColor;
  font.size = fontSize;
  // `this->` is needed because the string parameter hides the member of the same name.
  this->fillColor.rgb = fillColor;
}

const std::map<int32_t, ExcelStyle::StyleType>& numFormatLookup() {
  // Built once, on the first call, and then shared by all callers through a const reference.
  static const std::map<int32_t, ExcelStyle::StyleType> table = [] {
    std::map<int32_t, ExcelStyle::StyleType> ids;
    for (int32_t id : {14, 15, 16, 17, 27, 28, 29, 30, 31, 36, 50, 51, 52, 53, 54, 55, 56, 57,
                       58, 71, 72, 73, 74, 75})
      ids.emplace(id, ExcelStyle::Date);
    for (int32_t id : {18, 19, 20, 21, 32, 33, 34, 35, 45, 46, 47, 76, 77, 79, 80, 81})
      ids.emplace(id, ExcelStyle::Time);
    for (int32_t id : {22, 78}) ids.emplace(id, ExcelStyle::DateTime);
    return ids;
  }();
  return table;
}

ExcelStyle::StyleType builtinFormatStyleType(int32_t numFmtId) {
  const auto& table = numFormatLookup();
  auto found = table.find(numFmtId);
  // Id 14 gives Date and 22 gives DateTime; 0 and the negative ids of custom codes are not in the
  // table and give NotDateTime.
  return found == table.end() ? ExcelStyle::NotDateTime : found->second;
}

DrawingObjectPlacement::DrawingObjectPlacement(int32_t objectIndex, int32_t row, int32_t column,
                                               double width, double height, double offsetX,
                                               double offsetY, double scaleX, double scaleY)
    : objectIndex(objectIndex),
      row(row),
      column(column),
      width(width),
      height(height),
      offsetX(offsetX),
      offsetY(offsetY),
      scaleX(scaleX),
      scaleY(scaleY) {}

// Delegates with zero offsets and a scale of 1, which leaves the size unscaled.
DrawingObjectPlacement::DrawingObjectPlacement(int32_t objectIndex, int32_t row, int32_t column,
                                               double width, double height)
    : DrawingObjectPlacement(objectIndex, row, column, width, height, 0.0, 0.0, 1.0, 1.0) {}

// `objectIndex` keeps its default of -1, as the object is named by relationship and target
// instead.
DrawingObjectPlacement::DrawingObjectPlacement(ObjectType type, std::string relId,
                                               std::string target)
    : type(type), relId(std::move(relId)), target(std::move(target)) {}

size_t RowSpan(const ExcelSheet& sheet, size_t index) {
  const size_t held = index < sheet.cells.size() ? sheet.cells[index].size() : 0;
  if (index >= sheet.rowSpans.size()) return held;
  // A negative span is raised to 0 before the cast, which would otherwise turn it into a huge
  // size. A row holding 2 cells with a recorded span of 5 gives 5; one holding 7 gives 7.
  return std::max(held, static_cast<size_t>(std::max(sheet.rowSpans[index], 0)));
}

void WidenRows(ExcelSheet& sheet, size_t first, size_t last, int32_t width) {
  // Clamping to the grid keeps `rowSpans` from growing longer than `cells`: rows [1, 10) of a
  // 4-row grid touch only rows 1 to 3.
  last = std::min(last, sheet.cells.size());
  if (width <= 0 || first >= last) return;
  if (sheet.rowSpans.size() < last) sheet.rowSpans.resize(last, 0);
  // Taking the larger value means a call can widen a row's span but not narrow it.
  for (size_t i = first; i < last; ++i)
    sheet.rowSpans[i] = std::max(sheet.rowSpans[i], width);
}

// `index` must be a row of the grid; it is not checked here. The reference is good only until
// `sheet.cells` is resized.
std::vector<ExcelCell>& GrowRow(ExcelSheet& sheet, size_t index, size_t length) {
  std::vector<ExcelCell>& row = sheet.cells[index];
  if (row.size() >= length) return row;
  // With span 10 and capacity 4, a request for 5 cells reserves 8, and a later one for 9 reserves
  // 10, not 16. A request beyond the span reserves just the length asked for.
  if (row.capacity() < length)
    row.reserve(std::max(length, std::min(RowSpan(sheet, index), 2 * row.capacity())));
  row.resize(length);
  return row;
}

// Only `isProtected` decides; the other protection fields are not consulted.
void verifySheetNotProtected(const ExcelSheet& sheet) {
  if (!sheet.protection.isProtected) return;
  throw std::runtime_error(
      "Cannot modify a protected sheet. Either unprotect it with the Excel_SheetProtection "
      "function, or open the document in excel and unprotect it first");
}

}  // namespace zyl
