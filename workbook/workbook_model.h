// The in-memory xlsx workbook: one `ExcelWorkbook` record per open workbook and every
// record it holds (sheets, cells, cell formats with fonts, colours and borders, tables,
// conditional formats, defined names, kept content-type entries, drawing placements,
// sheet protection, images and the formula index).
//
// All records are plain value types: copying a workbook copies everything it holds,
// nothing is shared between workbooks. Rows and columns seen by the language count from
// 1; the containers count from 0, so the cell of row r and column c is
// `sheet.cells[r - 1][c - 1]`. The registry of open workbooks is in
// workbook/workbook_registry.h; cell values and formats in workbook/cell_values.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_references.h"  // CellReference
#include "workbook/chart_model.h"
#include "workbook/color_info.h"
#include "workbook/shared_strings.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

namespace zyl {

struct ArchiveObject;  // an open ZIP archive (library/zip_archives.h)

// An XML element kept unchanged from a loaded file (a content-type entry of an unknown
// kind, a drawing anchor): a private document whose root element is the copy. Shared
// and never modified, so copies of a workbook may share it. The copy declares the
// namespace prefixes that were in scope where it was read (DeclareNamespacesInScope),
// so it means the same wherever it is written; writers place it with CloneKeptElement.
using KeptXmlElement = std::shared_ptr<const tinyxml2::XMLDocument>;
// A copy of `element` (whitespace kept) in a private document of its own, with the
// prefixes in scope at `element` declared on it.
KeptXmlElement KeepXmlElement(const tinyxml2::XMLElement& element);
// Declares on `copy` each namespace prefix declared on an ancestor of `source` (the
// nearest declaration of each) that `copy` does not declare itself. The default
// namespace is not carried: the readers match unprefixed names in the part's own
// default, which the writers declare on the parts they write.
void DeclareNamespacesInScope(tinyxml2::XMLElement& copy, const tinyxml2::XMLElement& source);
// A deep copy of the kept element `kept` in `document`, to be placed under `parent`
// (null: as the root): its prefix declarations that `parent` already has in scope with
// the same namespace are left out.
tinyxml2::XMLElement* CloneKeptElement(const tinyxml2::XMLElement& kept, tinyxml2::XMLDocument& document,
                                       const tinyxml2::XMLElement* parent);

struct fontInfo {
  std::string name;    // for example "Arial"
  std::string family;
  std::string scheme;  // font scheme word
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t size = 11;  // points
  colorInfo color;
};

// Border lines of a cell format. Every consumer walks the sides in the order top,
// bottom, left, right, diagonal.
struct ExcelBorders {
  std::string top, bottom, left, right, diagonal;  // style words ("thin"); empty = none
  colorInfo topColor, bottomColor, leftColor, rightColor, diagonalColor;
  std::string outline;  // the border element's outline attribute
};

// One cell format (or differential format). Cells refer to it by position.
struct ExcelStyle {
  // What the number format shows.
  enum StyleType : int32_t { NotDateTime = 0, Date = 1, Time = 2, DateTime = 3 };

  std::string name;  // the key the language uses
  fontInfo font;
  std::string numFmt;   // number format code
  int32_t numFmtId = 0;  // 0..163 built-in; negative: custom code in numFmt
  std::string horizontalAlignment;
  std::string verticalAlignment;
  bool wrapText = false;
  colorInfo fillColor;  // fill foreground
  std::string fillPattern;  // "solid", ... or empty
  colorInfo fillBgColor;
  ExcelBorders borders;
  int32_t useCount = 0;  // cell assignments and loaded cells referring to it
  int32_t borderId = 0;  // assigned when the styles part is written
  int32_t fillId = 0;
  int32_t fontId = 0;
  int32_t exportNumFmtId = 0;  // assigned by the styles writer before use
  StyleType styleType = NotDateTime;

  ExcelStyle() = default;
  // A differential format with these borders and fill foreground colour.
  ExcelStyle(const ExcelBorders& borders, const colorInfo& fillColor);
  // A named format: font name, font colour rgb, font size, fill colour rgb and pattern.
  ExcelStyle(const std::string& name, const std::string& fontName, const std::string& fontColor,
             int32_t fontSize, const std::string& fillColor, const std::string& fillPattern);
};

// Built-in number format id -> what it shows; ids not listed are neither date nor time.
// Read-only, built on first use.
const std::map<int32_t, ExcelStyle::StyleType>& numFormatLookup();
// The lookup for one id: NotDateTime for ids not in the table.
ExcelStyle::StyleType builtinFormatStyleType(int32_t numFmtId);

// Kinds of a cell's value (`ExcelCell::kind`).
enum CellKind : uint8_t {
  kCellEmpty = 0,
  kCellString = 1,    // text, or the shared string at sharedStringIndex
  kCellNumber = 2,    // number; with a formula: a formula cell caching its result
  kCellFormula = 3,   // formula (shown as "=" + formula)
  kCellDate = 4,      // dateTime, a date
  kCellTime = 5,      // dateTime, a time of day counted from 0
  kCellDateTime = 6,  // dateTime, date and time
  kCellBoolean = 7,   // number 0 or 1, stored as a boolean (read from a file)
};

// A text a cell may carry (inline text, formula, shared-formula range). Most cells hold
// none, so an empty one is a null pointer and costs no allocation; otherwise it reads
// like a const std::string.
class SparseText {
 public:
  SparseText() = default;
  SparseText(const SparseText& other) { assign(other.view()); }
  SparseText(SparseText&&) noexcept = default;
  SparseText& operator=(const SparseText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  SparseText& operator=(SparseText&&) noexcept = default;
  SparseText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  SparseText& operator=(const std::string& text) { return *this = std::string_view(text); }
  SparseText& operator=(const char* text) { return *this = std::string_view(text); }
  SparseText& operator=(std::string&& text);

  bool empty() const { return !text_ || text_->empty(); }
  size_t size() const { return text_ ? text_->size() : 0; }
  void clear() { text_.reset(); }
  const std::string& str() const;
  const char* c_str() const { return str().c_str(); }
  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const SparseText& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SparseText& text);

 private:
  void assign(std::string_view text);

  std::unique_ptr<std::string> text_;
};

// What few cells carry beside their value: a formula, a shared formula's range, and a
// merge's spans or anchor. A cell holds it only once one of them is set.
struct CellExtras {
  std::string formula;  // without a leading "="
  SparseText sharedFormulaRef;
  int32_t rowSpan = 0;  // on a merge's top-left cell: merged rows (0 when 1)
  int32_t colSpan = 0;
  int32_t mergeAnchorRow = 0;  // on a merged-away cell: the merge's top-left cell
  int32_t mergeAnchorColumn = 0;

  bool empty() const {
    return formula.empty() && sharedFormulaRef.empty() && rowSpan == 0 && colSpan == 0 &&
           mergeAnchorRow == 0 && mergeAnchorColumn == 0;
  }
};

// One cell. Kept small: a sheet of a million cells holds a million of these, and number
// cells carry no text (texts of cells set by the language go to the shared strings).
// The rarely used fields live in a CellExtras made on first use; their readers give
// the defaults while there is none.
struct ExcelCell {
  uint8_t kind = kCellEmpty;  // a CellKind
  bool noValue = false;  // exists without a value (empty text, merged-away cell, ...)
  bool sharedFormula = false;  // shared formula read from a file
  bool merged = false;  // covered by a merge and not its top-left cell
  int32_t sharedStringIndex = 0;
  double number = 0.0;  // value of kind 2; cached result of a formula cell
  int64_t dateTime = 0;  // kinds 4-6: seconds since 1970-01-01 00:00:00, no time-zone shift
  int32_t styleIndex = 0;
  int32_t sharedFormulaIndex = -1;  // fills what would be padding
  SparseText text;  // inline text; when non-empty it replaces the shared string

  ExcelCell() = default;
  ExcelCell(const ExcelCell& other)
      : kind(other.kind), noValue(other.noValue), sharedFormula(other.sharedFormula),
        merged(other.merged), sharedStringIndex(other.sharedStringIndex), number(other.number),
        dateTime(other.dateTime), styleIndex(other.styleIndex),
        sharedFormulaIndex(other.sharedFormulaIndex), text(other.text),
        extras_(other.extras_ ? std::make_unique<CellExtras>(*other.extras_) : nullptr) {}
  ExcelCell(ExcelCell&&) noexcept = default;
  ExcelCell& operator=(const ExcelCell& other) {
    if (this != &other) *this = ExcelCell(other);
    return *this;
  }
  ExcelCell& operator=(ExcelCell&&) noexcept = default;

  const std::string& formula() const { return extrasOrDefaults().formula; }
  const std::string& sharedFormulaRef() const { return extrasOrDefaults().sharedFormulaRef.str(); }
  int32_t rowSpan() const { return extrasOrDefaults().rowSpan; }
  int32_t colSpan() const { return extrasOrDefaults().colSpan; }
  int32_t mergeAnchorRow() const { return extrasOrDefaults().mergeAnchorRow; }
  int32_t mergeAnchorColumn() const { return extrasOrDefaults().mergeAnchorColumn; }

  // Setters; setting a default where there is no CellExtras makes none.
  void setFormula(std::string_view formula);  // "" clears it
  void setFormula(std::string&& formula);
  void setFormula(const char* formula) { setFormula(std::string_view(formula)); }
  void setSharedFormulaRef(std::string_view ref);
  void setMergeSpans(int32_t rowSpan, int32_t colSpan);
  void setMergeAnchor(int32_t row, int32_t column);

 private:
  static const CellExtras& extrasDefaults();
  const CellExtras& extrasOrDefaults() const { return extras_ ? *extras_ : extrasDefaults(); }
  CellExtras& extras();  // made when missing
  void dropExtrasIfEmpty();

  std::unique_ptr<CellExtras> extras_;
};

// One formula cell of a sheet and the references its formula holds.
struct Formulas {
  int32_t row = 0;     // from 0
  int32_t column = 0;  // from 0
  std::vector<CellReference> references;  // in the order the formula holds them
  int32_t sharedIndex = -1;  // -1: not part of a shared formula
};

struct TableStyles {
  std::string defaultTableStyle;
  std::string defaultPivotStyle;
  std::vector<std::string> styleNames;
};

struct ExcelTable {
  std::string name;
  std::string displayName;
  std::string ref;  // cell range in A1 notation
  std::string autoFilterRef;
  int32_t id = 0;  // set by whoever creates the table
  bool totalsRowShown = false;
  std::string style = "TableStyleMedium2";
  bool showFirstColumn = false;
  bool showLastColumn = false;
  bool showRowStripes = true;
  bool showColumnStripes = false;
  std::vector<std::string> columnNames;
  ExcelBorders borders;
  int32_t borderDxfId = -1;  // position of the border format in dxfStyles; -1: none
  std::string relId;        // relationship id of the table part on its sheet
  std::string relTarget;
  // The table element of a loaded table part: what the model does not hold (column
  // formulas and formats, filters, ...) is written back from it.
  KeptXmlElement keptTable;

  ExcelTable(std::string name, std::string ref) : name(std::move(name)), ref(std::move(ref)) {}
};

// One table of any sheet, in definition order.
struct TableReference {
  int32_t tableId = 0;
  int32_t sheetIndex = 0;  // from 0
  int32_t tableIndex = 0;  // position in that sheet's tables
};

struct ExcelConditionalFormatting {
  enum RuleType : int32_t {
    Unset = 0,
    TwoColorSliding = 1,
    ThreeColorSliding = 2,
    Expression = 3,
    TopBottom = 4,
    DataBars = 5,
    IconSet = 6,
    DuplicateValues = 7,
    AboveBelowAverage = 8,
  };

  RuleType type = Unset;
  std::string targetRange;
  colorInfo minColor;  // also the rule colour of expression, top/bottom and average rules
  colorInfo midColor;
  colorInfo maxColor;
  std::string minType;
  double minValue = 0.0;
  std::string midType;
  double midValue = 0.0;
  std::string maxType;
  double maxValue = 0.0;
  int32_t transparency = 0;
  std::string expression;
  int32_t dxfId = 0;  // assigned before writing
  std::string rule;   // "Top" or bottom
  int32_t count = 0;
  colorInfo barColor;
  std::string iconStyle;
  bool reverseOrder = false;
  colorInfo duplicateColor;
  std::string averageRule;
  int32_t priority = 0;  // rules on the sheet before it + 1
  KeptXmlElement keptRule;  // the cfRule element of a loaded file, written back unchanged
};

struct DefinedName {
  std::string name;
  std::string value;  // the reference formula
  bool hidden = false;
  int32_t localSheetId = -1;  // position of the sheet the name belongs to; -1: the workbook

  DefinedName(std::string name, std::string value, bool hidden)
      : name(std::move(name)), value(std::move(value)), hidden(hidden) {}
};

// A sheet of a loaded file that is not a worksheet (a chart sheet, a dialog sheet, a
// macro sheet). Scripts do not see it: sheet counts and positions count worksheets only.
// Save-as lists it again in the workbook part at its place among the worksheets and
// copies its parts unchanged.
struct KeptSheet {
  std::string name;
  std::string state;             // the sheet entry's visibility ("hidden", ...); empty: visible
  std::string relationshipType;  // of its workbook relationship
  std::string partName;          // package path of the sheet's part
  size_t worksheetsBefore = 0;   // worksheets ahead of it in the file's sheet list
  // The sheet's part, its relationships and every part reached through them.
  std::vector<std::string> parts;
};

// One entry of the content-type part kept from a loaded file.
struct ContentType {
  enum types : int32_t { Default = 0, Override = 1, Other = 2 };

  types kind = Default;
  std::string extension;    // default entry
  std::string contentType;
  std::string partName;     // override entry
  bool processed = false;   // already written by the current save
  KeptXmlElement keptElement;  // kind Other: the element as read

  explicit ContentType(types kind) : kind(kind) {}
};

// An image or chart anchored on a sheet.
struct DrawingObjectPlacement {
  enum ObjectType : int32_t { Image = 0, Chart = 1 };

  ObjectType type = Image;
  int32_t objectIndex = -1;  // position in images or charts; -1 when read from a file
  std::string relId;
  std::string target;
  std::string relType;  // relationship type read from a file
  bool externalTarget = false;  // read with TargetMode="External": the target is a URL
  bool skip = false;    // unused drawing relationship of a loaded file
  int32_t row = 0;      // 1-based when placed by the language, 0-based when read
  int32_t column = 0;
  double width = 0.0;   // user units, or cells spanned when read
  double height = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  KeptXmlElement keptAnchor;  // anchor of a loaded drawing, re-emitted unchanged
  double scaleX = 1.0;
  double scaleY = 1.0;

  // An image placement.
  DrawingObjectPlacement(int32_t objectIndex, int32_t row, int32_t column, double width,
                         double height, double offsetX, double offsetY, double scaleX,
                         double scaleY);
  // A placement without offsets and scale (charts set `type` afterwards).
  DrawingObjectPlacement(int32_t objectIndex, int32_t row, int32_t column, double width,
                         double height);
  // A placement read from a drawing part.
  DrawingObjectPlacement(ObjectType type, std::string relId, std::string target);
};

struct sheetProtection {
  bool isProtected = false;
  std::string algorithmName;  // "SHA-512" once protected
  std::string hashValue;      // base64
  std::string saltValue;      // base64
  int32_t spinCount = 0;
  bool sheet = false;
  bool objects = false;
  bool scenarios = false;
};

struct ExcelImages {
  std::string path;  // image file on disk
  bool embedded = false;  // already written into the package's media folder
  int32_t width = 0;   // pixels
  int32_t height = 0;
  bool temporary = false;  // a container's picture written to a temporary file of its own
};

// Flags of `ExcelSheet::rowFlags`.
constexpr uint8_t kRowHidden = 1;
// The row's height is the one its program last drew it at, not one set for it.
constexpr uint8_t kRowHeightNotCustom = 2;

// A relationship of a loaded worksheet that the model does not hold (a hyperlink, the
// comments, printer settings), written again under its id.
struct KeptRelationship {
  std::string id;
  std::string type;
  std::string target;  // as the worksheet part's relationships name it
  bool external = false;
};

// What a loaded worksheet part holds beyond the model (views, sheet format, data
// validations, hyperlinks, page set-up, extensions, ...), written back as read. Empty
// for a sheet made in memory.
struct KeptWorksheet {
  struct Element {
    int32_t rank = 0;  // its place among a worksheet's elements (worksheet_writer.h)
    KeptXmlElement element;
  };
  std::vector<Element> elements;  // in the order the part held them
  // Namespace declarations of the part's root that the writer does not make itself, as
  // (prefix, uri), and the root's list of ignorable prefixes.
  std::vector<std::pair<std::string, std::string>> namespaces;
  std::string ignorable;
  std::vector<KeptRelationship> relationships;
  // The widths the kept `cols` element gave: while the sheet's widths are these, the
  // element is written back in place of one made from them.
  std::vector<double> columnWidths;

  bool empty() const { return elements.empty() && relationships.empty(); }
};

struct ExcelSheet {
  std::string name;
  // Each row holds its cells up to the last one given, not the sheet's width: a cell a
  // row does not hold reads as an empty cell.
  std::vector<std::vector<ExcelCell>> cells;  // may hold more rows than rowCount
  // Columns each row spans in the written part (its `spans`), when more than the cells
  // it holds: a row made or filled while the sheet was wider spans that width. Shorter
  // than `cells` (never longer); a row past its end spans the cells it holds.
  std::vector<int32_t> rowSpans;
  int32_t rowCount = 0;     // highest row any cell operation addressed
  int32_t columnCount = 0;  // highest column addressed
  int32_t hideGridLines = 0;
  std::vector<double> columnWidths;  // grows with 10.0
  std::vector<double> rowHeights;    // grows with 0.0 (not set)
  std::vector<ExcelConditionalFormatting> conditionalFormats;
  std::vector<DrawingObjectPlacement> drawings;
  std::vector<Formulas> formulas;
  std::vector<ExcelTable> tables;
  sheetProtection protection;
  // Per row (index 0 = row 1), read from a file: kRowHidden, kRowHeightNotCustom. Shorter
  // than the grid; a row past its end has neither.
  std::vector<uint8_t> rowFlags;
  KeptWorksheet kept;
};

// One open workbook: one slot of the registry.
struct ExcelWorkbook {
  std::string path;  // as the operation received it (before "~" expansion)
  bool inUse = true;
  bool readOnly = false;  // opened for reading; closing does not write it back
  bool date1904 = false;  // a loaded file counts its date serials from 1904-01-01
  std::vector<ExcelSheet> sheets;
  std::vector<ExcelStyle> styles;
  SharedStrings sharedStrings;  // every entry distinct (workbook/shared_strings.h)
  std::vector<ArchiveObject>* ownerArchives = nullptr;  // not owned: the archive list
                                                       // that holds the workbook's archive
  std::string zipPrefix;  // "ZIP<n>:" of the open archive
  std::string author;
  std::string lastModifiedBy;
  int64_t created = 0;   // seconds since 1970, local wall clock counted as UTC
  int64_t modified = 0;
  std::vector<ExcelImages> images;
  std::vector<ContentType> contentTypes;
  std::vector<DefinedName> definedNames;
  std::vector<ExcelStyle> dxfStyles;
  TableStyles tableStyles;
  std::vector<TableReference> tableReferences;
  std::vector<ExcelChart> charts;
  std::vector<KeptSheet> keptSheets;  // sheets of a loaded file that are not worksheets
  // The window views (bookViews) of a loaded file, written back by save-as; empty for a
  // workbook made in memory.
  KeptXmlElement bookViews;
  // Application and AppVersion of a loaded file's extended properties (empty when it
  // gives none): save-as writes them again in place of the writer's own. Readers of a
  // file may draw it by what program wrote it.
  bool applicationKept = false;
  std::string application;
  std::string appVersion;
  std::map<std::string, std::string> relationshipTargets;  // Id -> Target of a loaded file
  // Part names of a loaded file (empty for a workbook made in memory).
  std::string workbookPartPath;
  std::string corePartPath;
  std::string appPartPath;
  std::vector<std::string> worksheetPartPaths;  // in relationship-Id order
  std::vector<std::string> worksheetDrawingPartPaths;  // drawings the worksheets named, each once
  std::string sharedStringsPartPath;
  std::string stylesPartPath;
  std::string themePartPath;
};

// Columns row `index` (from 0) spans: the cells it holds, or its recorded span if more.
size_t RowSpan(const ExcelSheet& sheet, size_t index);
// Lets rows [first, last) of the grid span at least `width` columns; holds no cells.
void WidenRows(ExcelSheet& sheet, size_t first, size_t last, int32_t width);
// Makes row `index` of the grid hold at least `length` cells. Its room grows by doubling
// up to its span, so that a row filled from left to right keeps no spare room.
std::vector<ExcelCell>& GrowRow(ExcelSheet& sheet, size_t index, size_t length);

// Fails (std::runtime_error) when the sheet is protected. Every operation that changes a
// sheet's cells, rows, columns, merges, grid lines, sizes, images, tables or charts calls
// it before changing anything.
void verifySheetNotProtected(const ExcelSheet& sheet);

}  // namespace zyl
