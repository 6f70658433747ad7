// Reading one worksheet part of a loaded xlsx package into a sheet, streamed.
#include "workbook/worksheet_reader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/cell_references.h"
#include "workbook/part_attributes.h"
#include "workbook/string_items.h"
#include "workbook/styles_reader.h"
#include "workbook/worksheet_writer.h"
#include "workbook/xml_scanner.h"

namespace zyl {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Cells a loaded sheet may hold in all (a cell takes about 150 bytes): a part whose
// padded rows would go beyond this fails instead of exhausting memory.
constexpr size_t kMaxLoadedCells = size_t{1} << 24;

// Days from 1899-12-30 (serial 0 of the 1900 date system) to 1904-01-01 (serial 0 of the
// 1904 system).
constexpr double kDate1904Offset = 1462.0;

// Highest spin count a protection read from a file may ask the hash to run.
constexpr int32_t kMaxSpinCount = 10'000'000;

// Letters or digits beyond this stop counting: the value is then far beyond any sheet.
constexpr int64_t kSaturation = int64_t{1} << 40;

// A cell's row and column, both from 1.
struct CellPosition {
  int row;
  int column;
};

std::string quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

// An xsd:boolean attribute that is set ("1" or "true").
bool flagSet(const char* text) {
  return text && (std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0);
}

// A decimal int written as the whole text (an optional sign, then digits).
bool readDecimalInt(const char* text, int32_t& value) {
  std::string_view digits(text ? text : "");
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

// The cell address and the offending text, for a message. Built only on failure, so that
// reading a cell allocates nothing beyond the cell itself.
[[noreturn]] void failCell(const char* what, const CellPosition& at, const char* text) {
  throw std::runtime_error(std::string(what) + RowColumnToExcelAddress(at.row, at.column) + ": " +
                           quoted(text));
}

// A value text read as a number the way the C conversion reads it, without the process
// locale: leading blanks are skipped and the leading number taken. No number, a number
// out of range, infinities and not-a-number give `fallback`.
double leadingNumberOr(const char* text, double fallback) {
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t' || view.front() == '\n' ||
                           view.front() == '\r')) {
    view.remove_prefix(1);
  }
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return fallback;
  return value;
}

// (letters, digits) of a reference as numbers, each saturating; -1 when absent.
std::pair<int64_t, int64_t> referenceParts(std::string_view reference) {
  size_t i = 0;
  int64_t column = -1;
  if (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i]))) {
    column = 0;
    for (; i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i])); ++i) {
      if (column < kSaturation) column = column * 26 + (static_cast<unsigned char>(reference[i]) - 64);
    }
  }
  int64_t row = -1;
  if (i < reference.size() && reference[i] >= '0' && reference[i] <= '9') {
    row = 0;
    for (; i < reference.size() && reference[i] >= '0' && reference[i] <= '9'; ++i) {
      if (row < kSaturation) row = row * 10 + (reference[i] - '0');
    }
  }
  return {row, column};
}

int clampToInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Row and column spans of a merge from its start to its end: 0 for a single row or column.
int span(int start, int end) {
  const int64_t difference = static_cast<int64_t>(end) - start;
  return difference >= 1 ? clampToInt(difference + 1) : 0;
}

// The element access the cell reading needs, on a tinyxml2 tree.
struct TreeAccess {
  using Element = XMLElement;
  const char* attribute(const Element* e, const char* name) const { return e->Attribute(name); }
  const Element* firstChild(const Element* e, const char* name) const { return e->FirstChildElement(name); }
  const Element* nextSibling(const Element* e, const char* name) const { return e->NextSiblingElement(name); }
  const char* text(const Element* e) const { return e->GetText(); }
};

// Reads rows and cells into a sheet, from tinyxml2 elements or from the rows of a
// streamed part (`Access` says how to reach attributes, children and texts).
template <typename Access>
struct Reader {
  using Element = typename Access::Element;

  Reader(ExcelSheet& sheet, ExcelWorkbook& workbook) : sheet(sheet), workbook(workbook) {}

  ExcelSheet& sheet;
  ExcelWorkbook& workbook;
  Access access{};
  int rowMaximum = 0;
  int columnMaximum = 0;
  size_t cellTotal = 0;
  std::vector<ExcelCell> rowCells;  // the row being read; its capacity is reused

  void account(size_t added) {
    cellTotal += added;
    if (cellTotal > kMaxLoadedCells) {
      throw std::runtime_error("Worksheet too large to load: more than " +
                               std::to_string(kMaxLoadedCells) + " cells.");
    }
  }

  // The text of an inline string: its `t`, or the `t` of each run in order, with the
  // escapes of the format read back.
  std::string inlineText(const Element* is) const {
    std::string text;
    if (const Element* t = access.firstChild(is, "t")) {
      if (const char* own = access.text(t)) AppendDecodedStringItem(text, own);
      return text;
    }
    for (const Element* run = access.firstChild(is, "r"); run; run = access.nextSibling(run, "r")) {
      const Element* t = access.firstChild(run, "t");
      if (t && access.text(t)) AppendDecodedStringItem(text, access.text(t));
    }
    return text;
  }

  // Value, type and style of one `c` element.
  ExcelCell readCell(const Element* c, const CellPosition& where) {
    ExcelCell cell;
    int32_t style = -1;
    if (const char* s = access.attribute(c, "s")) {
      if (!readDecimalInt(s, style)) failCell("Invalid style index in cell ", where, s);
    }
    ExcelStyle::StyleType styleType = ExcelStyle::NotDateTime;
    if (style >= 0 && static_cast<size_t>(style) < workbook.styles.size()) {
      ExcelStyle& format = workbook.styles[static_cast<size_t>(style)];
      cell.styleIndex = style;
      ++format.useCount;
      styleType = format.styleType;
    }
    const char* type = access.attribute(c, "t");
    const std::string_view typeText = type ? type : "";
    const Element* v = access.firstChild(c, "v");
    const char* value = v ? access.text(v) : nullptr;
    if (typeText == "inlineStr") {
      const Element* is = access.firstChild(c, "is");
      cell.kind = kCellString;
      cell.text = is ? inlineText(is) : std::string();
      cell.noValue = cell.text.empty();
    } else if (value && (typeText == "e" || typeText == "str")) {
      // An error value ("#N/A") or the cached text of a formula with a text result.
      cell.kind = kCellString;
      cell.text = value;
      cell.noValue = cell.text.empty();
    } else if (value && typeText == "b") {
      cell.kind = kCellBoolean;
      cell.number = leadingNumberOr(value, 0.0) != 0.0 ? 1.0 : 0.0;
    } else if (value) {
      if (typeText == "s") {
        if (!readDecimalInt(value, cell.sharedStringIndex) || cell.sharedStringIndex < 0) {
          failCell("Invalid shared-string index in cell ", where, value);
        }
        cell.kind = kCellString;
      } else {
        const double number = leadingNumberOr(value, 0.0);
        ExcelStyle::StyleType kind = styleType;
        if (kind != ExcelStyle::NotDateTime && number > 0.0000001 && number <= 1.0) kind = ExcelStyle::Time;
        if (kind != ExcelStyle::NotDateTime) {
          try {
            cell.dateTime = ExcelToZYLDate(workbook.date1904 ? number + kDate1904Offset : number);
          } catch (const std::out_of_range&) {
            failCell("Date value out of range in cell ", where, value);
          }
          cell.kind = kind == ExcelStyle::Date   ? kCellDate
                      : kind == ExcelStyle::Time ? kCellTime
                                                 : kCellDateTime;
        } else {
          cell.kind = kCellNumber;
          cell.number = number;
        }
      }
      cell.noValue = false;
    } else {
      cell.kind = kCellNumber;
      cell.number = 0.0;
      cell.noValue = true;
    }
    return cell;
  }

  // The formula of one `c` element.
  void readFormula(const Element* c, ExcelCell& cell, const CellPosition& where) {
    const Element* f = access.firstChild(c, "f");
    if (!f) return;
    const char* type = access.attribute(f, "t");
    if (type && std::string_view(type) == "shared") {
      cell.sharedFormula = true;
      if (const char* ref = access.attribute(f, "ref")) cell.setSharedFormulaRef(ref);
      if (const char* si = access.attribute(f, "si")) {
        if (!readDecimalInt(si, cell.sharedFormulaIndex)) {
          failCell("Invalid shared-formula index in cell ", where, si);
        }
      }
    }
    if (const char* text = access.text(f)) {
      cell.setFormula(std::string_view(text));
      Formulas record;
      record.row = where.row - 1;
      record.column = where.column - 1;
      sheet.formulas.push_back(std::move(record));
    }
    // A formula with a text result keeps its cached text; any other shows its number.
    if (cell.kind != kCellString || cell.text.empty()) cell.kind = kCellNumber;
    cell.noValue = false;
  }

  void readRow(const Element* rowElement) {
    const char* r = access.attribute(rowElement, "r");
    if (!r) throw std::runtime_error("A row of the worksheet has no row number.");
    int32_t number = 0;
    if (!readDecimalInt(r, number) || number < 1 || number > kMaxRow) {
      throw std::runtime_error(std::string("Invalid row number in worksheet: ") + quoted(r));
    }
    const int rowIndex = number - 1;
    rowMaximum = std::max(rowMaximum, rowIndex);
    readRowLayout(rowElement, static_cast<size_t>(rowIndex));

    std::vector<ExcelCell>& cells = rowCells;
    cells.clear();
    int column = 0;
    for (const Element* c = access.firstChild(rowElement, "c"); c; c = access.nextSibling(c, "c")) {
      const char* reference = access.attribute(c, "r");
      if (reference) {
        column = ConvertCellReferenceToIndex(reference);
        // The row's own number places the cell, but row digits that name no row (A0)
        // make the reference as invalid as that row number would make the row.
        const int64_t referencedRow = referenceParts(reference).first;
        if (column < 0 || column >= kMaxColumn || referencedRow == 0 || referencedRow > kMaxRow) {
          throw std::runtime_error(std::string("Invalid cell reference in worksheet: ") + quoted(reference));
        }
      }
      if (cells.size() < static_cast<size_t>(column)) {
        account(static_cast<size_t>(column) - cells.size());
        cells.resize(static_cast<size_t>(column));
      }
      const int position = static_cast<int>(cells.size());
      if (position >= kMaxColumn) {
        throw std::runtime_error("Row " + std::to_string(number) + " of the worksheet has more than " +
                                 std::to_string(kMaxColumn) + " cells.");
      }
      // The column count covers every cell, also those placed without a reference.
      columnMaximum = std::max(columnMaximum, position);
      const CellPosition where{number, position + 1};
      ExcelCell cell = readCell(c, where);
      readFormula(c, cell, where);
      account(1);
      cells.push_back(std::move(cell));
    }
    if (sheet.cells.size() < static_cast<size_t>(number)) sheet.cells.resize(static_cast<size_t>(number));
    std::vector<ExcelCell>& stored = sheet.cells[static_cast<size_t>(rowIndex)];
    cellTotal -= std::min(cellTotal, stored.size());
    // Stored without spare room: a loaded sheet may hold a great many rows.
    stored.clear();
    stored.shrink_to_fit();
    stored.reserve(cells.size());
    std::move(cells.begin(), cells.end(), std::back_inserter(stored));
  }

  // The row's height and hidden flag, when it has either.
  void readRowLayout(const Element* rowElement, size_t index) {
    const char* height = access.attribute(rowElement, "ht");
    const bool hidden = flagSet(access.attribute(rowElement, "hidden"));
    const double points = height ? leadingNumberOr(height, 0.0) : 0.0;
    if (points <= 0.0 && !hidden) return;
    uint8_t flags = hidden ? kRowHidden : 0;
    if (points > 0.0) {
      if (sheet.rowHeights.size() <= index) sheet.rowHeights.resize(index + 1, 0.0);
      sheet.rowHeights[index] = points;
      if (!flagSet(access.attribute(rowElement, "customHeight"))) flags |= kRowHeightNotCustom;
    }
    if (flags == 0) return;
    if (sheet.rowFlags.size() <= index) sheet.rowFlags.resize(index + 1, 0);
    sheet.rowFlags[index] = flags;
  }

  void readMerge(const char* ref) {
    const std::string_view range(ref);
    const size_t colon = range.find(':');
    if (colon == std::string_view::npos) return;
    const auto [startRow, startColumn] = ConvertCellReference(range.substr(0, colon));
    const auto [endRow, endColumn] = ConvertCellReference(range.substr(colon + 1));
    if (startRow < 0 || startColumn < 0 || endRow < startRow) return;
    if (startRow >= kMaxRow || startColumn >= kMaxColumn || endColumn < startColumn) return;
    const int rowSpan = span(startRow, endRow);
    const int columnSpan = span(startColumn, endColumn);
    // The top-left cell carries the merge: it is made when the part has none there.
    if (sheet.cells.size() <= static_cast<size_t>(startRow)) sheet.cells.resize(static_cast<size_t>(startRow) + 1);
    std::vector<ExcelCell>& anchorRow = sheet.cells[static_cast<size_t>(startRow)];
    if (anchorRow.size() <= static_cast<size_t>(startColumn)) {
      account(static_cast<size_t>(startColumn) + 1 - anchorRow.size());
      anchorRow.resize(static_cast<size_t>(startColumn) + 1);
    }
    sheet.rowCount = std::max(sheet.rowCount, startRow + 1);
    sheet.columnCount = std::max(sheet.columnCount, startColumn + 1);
    const int lastRow = std::min<int64_t>(endRow, static_cast<int64_t>(sheet.cells.size()) - 1);
    for (int row = startRow; row <= lastRow; ++row) {
      std::vector<ExcelCell>& cells = sheet.cells[static_cast<size_t>(row)];
      if (endColumn < startColumn) continue;
      const int lastColumn = std::min<int64_t>(endColumn, static_cast<int64_t>(cells.size()) - 1);
      for (int column = startColumn; column <= lastColumn; ++column) {
        ExcelCell& cell = cells[static_cast<size_t>(column)];
        if (row == startRow && column == startColumn) {
          cell.setMergeSpans(rowSpan, columnSpan);
          cell.merged = false;
        } else {
          cell.setMergeAnchor(startRow, startColumn);
          cell.merged = true;
        }
      }
    }
  }

  void readColumns(const XMLElement* cols) {
    sheet.columnWidths.assign(static_cast<size_t>(std::max(sheet.columnCount, 0)), 10.0);
    for (const XMLElement* col = cols->FirstChildElement("col"); col; col = col->NextSiblingElement("col")) {
      const int32_t min = leadingInt(col->Attribute("min"), -1);
      const int32_t max = leadingInt(col->Attribute("max"), -1);
      const char* widthText = col->Attribute("width");
      const double width = widthText ? leadingNumberOr(widthText, 10.0) : 10.0;
      if (min < 1 || max < 1 || max < min) continue;
      const size_t last = std::min(static_cast<size_t>(max), sheet.columnWidths.size());
      for (size_t i = static_cast<size_t>(min) - 1; i < last; ++i) sheet.columnWidths[i] = width;
    }
  }
};

void readProtection(const XMLElement* element, sheetProtection& protection) {
  protection.isProtected = true;
  auto text = [&](const char* name) {
    const char* value = element->Attribute(name);
    return std::string(value ? value : "");
  };
  protection.algorithmName = text("algorithmName");
  protection.hashValue = text("hashValue");
  protection.saltValue = text("saltValue");
  protection.spinCount = 0;
  element->QueryIntAttribute("spinCount", &protection.spinCount);
  if (protection.spinCount < 0 || protection.spinCount > kMaxSpinCount)
    throw std::runtime_error("Invalid spin count in sheet protection: " + text("spinCount"));
  auto flag = [&](const char* name) {
    bool value = false;
    return element->QueryBoolAttribute(name, &value) == tinyxml2::XML_SUCCESS && value;
  };
  protection.sheet = flag("sheet");
  protection.objects = flag("objects");
  protection.scenarios = flag("scenarios");
}

}  // namespace

int ConvertCellReferenceToIndex(const char* reference) {
  if (!reference || !std::isalpha(static_cast<unsigned char>(reference[0]))) return -1;
  return clampToInt(referenceParts(reference).second - 1);
}

std::pair<int, int> ConvertCellReference(std::string_view reference) {
  const auto [row, column] = referenceParts(reference);
  return {row < 0 ? -1 : clampToInt(row - 1), column < 0 ? -1 : clampToInt(column - 1)};
}

void ParseMergeRange(std::string_view range, std::map<std::string, std::pair<int, int>>& covered,
                     std::map<std::string, std::pair<int, int>>& anchors) {
  const size_t colon = range.find(':');
  if (colon == std::string_view::npos) return;
  const auto [startRow, startColumn] = ConvertCellReference(range.substr(0, colon));
  const auto [endRow, endColumn] = ConvertCellReference(range.substr(colon + 1));
  if (startRow < 0 || startColumn < 0 || startRow >= kMaxRow || startColumn >= kMaxColumn) return;
  anchors[std::string(range.substr(0, colon))] = {span(startRow, endRow), span(startColumn, endColumn)};
  if (endRow < startRow || endColumn < startColumn || endRow >= kMaxRow || endColumn >= kMaxColumn) return;
  const int64_t area = (static_cast<int64_t>(endRow) - startRow + 1) * (static_cast<int64_t>(endColumn) - startColumn + 1);
  if (area > static_cast<int64_t>(kMaxLoadedCells)) return;
  for (int row = startRow; row <= endRow; ++row) {
    for (int column = startColumn; column <= endColumn; ++column) {
      if (row == startRow && column == startColumn) continue;
      covered[RowColumnToExcelAddress(row + 1, column + 1)] = {startRow, startColumn};
    }
  }
}

namespace {

// The checks and elements of a worksheet document read before its rows: the root, grid
// lines, table parts, conditional formats and protection. Returns the root.
const XMLElement* readSheetHead(const XMLDocument* document, ExcelSheet& sheet) {
  if (!document) throw std::runtime_error("Invalid XML document for sheet.");
  const XMLElement* root = document->RootElement();
  if (!root || std::string_view(root->Name()) != "worksheet") {
    throw std::runtime_error("Invalid or missing worksheet root element.");
  }

  if (const XMLElement* views = root->FirstChildElement("sheetViews")) {
    if (const XMLElement* view = views->FirstChildElement("sheetView")) {
      const char* show = view->Attribute("showGridLines");
      if (show && (std::string_view(show) == "false" || std::string_view(show) == "0"))
        sheet.hideGridLines = 1;
    }
  }

  if (const XMLElement* parts = root->FirstChildElement("tableParts")) {
    for (const XMLElement* part = parts->FirstChildElement("tablePart"); part;
         part = part->NextSiblingElement("tablePart")) {
      const char* id = part->Attribute("r:id");
      if (!id) continue;
      ExcelTable table("Imported", "");
      table.relId = id;
      sheet.tables.push_back(std::move(table));
    }
  }

  // The worksheet's conditional-format rules.
  ParseConditionalFormats(document, sheet);

  if (const XMLElement* protection = root->FirstChildElement("sheetProtection")) {
    readProtection(protection, sheet.protection);
  } else {
    sheet.protection.isProtected = false;
  }

  if (!root->FirstChildElement("sheetData")) throw std::runtime_error("Missing sheetData element in worksheet.");
  return root;
}

// Elements the model holds itself; every other element of the part is kept as read.
bool modelledElement(std::string_view name) {
  return name == "dimension" || name == "sheetData" || name == "sheetProtection" ||
         name == "mergeCells" || name == "conditionalFormatting" || name == "drawing" ||
         name == "tableParts";
}

// The part's elements the model does not hold (an unknown one ranks with the element
// before it), the namespaces its root declares beyond the writer's own and its
// ignorable prefixes, and the column widths the kept columns give.
void keepUnmodelledElements(const XMLElement* root, ExcelSheet& sheet) {
  KeptWorksheet& kept = sheet.kept;
  int32_t rank = -1;
  for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string_view name(e->Name());
    if (const int known = WorksheetElementRank(name); known >= 0) rank = known;
    if (modelledElement(name)) continue;
    kept.elements.push_back({rank, KeepXmlElement(*e)});
  }
  static constexpr std::string_view kWritten[] = {"r", "mc", "x14ac", "xr", "xr2", "xr3"};
  for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    const std::string_view name(a->Name());
    if (name == "mc:Ignorable") kept.ignorable = a->Value();
    if (name.substr(0, 6) != "xmlns:") continue;
    const std::string_view prefix = name.substr(6);
    if (std::find(std::begin(kWritten), std::end(kWritten), prefix) == std::end(kWritten))
      kept.namespaces.emplace_back(std::string(prefix), a->Value());
  }
  kept.columnWidths = sheet.columnWidths;
}

// What is read after the rows: the sheet's extent, merges and column widths.
template <typename Access>
void readSheetTail(const XMLElement* root, Reader<Access>& reader, bool anyRow) {
  ExcelSheet& sheet = reader.sheet;
  if (!anyRow) {
    sheet.rowCount = 1;
    sheet.columnCount = 1;
  } else {
    sheet.rowCount = reader.rowMaximum + 1;
    sheet.columnCount = reader.columnMaximum + 1;
  }

  if (const XMLElement* merges = root->FirstChildElement("mergeCells")) {
    for (const XMLElement* merge = merges->FirstChildElement("mergeCell"); merge;
         merge = merge->NextSiblingElement("mergeCell")) {
      if (const char* ref = merge->Attribute("ref")) reader.readMerge(ref);
    }
  }

  if (const XMLElement* cols = root->FirstChildElement("cols")) reader.readColumns(cols);
  keepUnmodelledElements(root, sheet);
}

// --- Streamed parts ---------------------------------------------------------------------
//
// A worksheet part is scanned as it inflates (workbook/xml_scanner.h): the rows of its
// first sheetData element one at a time, everything else as the frame.

// The element access the cell reading needs, on a scanned row.
struct RowAccess {
  using Element = ScannedNode;
  const ScannedTree* tree = nullptr;

  const char* attribute(const Element* e, const char* name) const {
    for (int32_t i = e->firstAttribute; i < e->firstAttribute + e->attributeCount; ++i) {
      const auto& [attributeName, value] = tree->attributes[static_cast<size_t>(i)];
      if (std::strcmp(tree->at(attributeName), name) == 0) return tree->at(value);
    }
    return nullptr;
  }
  const Element* named(int32_t index, const char* name) const {
    for (; index >= 0; index = tree->nodes[static_cast<size_t>(index)].nextSibling) {
      const ScannedNode& node = tree->nodes[static_cast<size_t>(index)];
      if (std::strcmp(tree->at(node.name), name) == 0) return &node;
    }
    return nullptr;
  }
  const Element* firstChild(const Element* e, const char* name) const { return named(e->firstChild, name); }
  const Element* nextSibling(const Element* e, const char* name) const { return named(e->nextSibling, name); }
  const char* text(const Element* e) const { return e->text < 0 ? nullptr : tree->at(e->text); }
};

// Passes over the root's children before its sheetData (the root's start tag read) and
// reads the sheetData's start tag; the bytes stay in the buffer. False when the part has
// no sheetData with content or a fault before it: it is then read whole.
bool openSheetData(PartStream& stream, std::string& rawName) {
  PartScanner& scanner = stream.scanner;
  const std::string& buffer = stream.buffer;
  try {
    while (true) {
      const size_t start = scanner.pos;
      try {
        if (scanner.pos >= buffer.size()) {
          if (stream.ended) return false;
          throw NeedMore{};
        }
        if (buffer[scanner.pos] != '<') {
          scanner.pos = scanner.nextMarkup();
        } else if (buffer.compare(scanner.pos, 2, "</") == 0) {
          return false;  // the root ends without a sheetData
        } else if (!scanner.skipSpecial()) {
          const auto [name, closed] = scanner.startTag(2);
          if (scanner.localName(name) == "sheetData") {
            if (closed) return false;
            rawName = name;
            return true;
          }
          if (!closed) {
            scanner.leave(1);
            scanner.pos = start;
            scanner.element(2, nullptr);
          }
          scanner.leave(1);
        }
      } catch (const NeedMore&) {
        // Everything before the sheet data stays in the buffer: it is the frame's.
        if (stream.ended) return false;
        scanner.leave(1);
        stream.refill(0);
        scanner.pos = start;
      }
    }
  } catch (const std::runtime_error&) {
    return false;  // the tree parser gives the fault its own message
  }
}

}  // namespace

void ParseSheet(const XMLDocument* document, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  const XMLElement* root = readSheetHead(document, sheet);
  Reader<TreeAccess> reader(sheet, workbook);
  const XMLElement* row = root->FirstChildElement("sheetData")->FirstChildElement("row");
  const bool anyRow = row != nullptr;
  for (; row; row = row->NextSiblingElement("row")) reader.readRow(row);
  readSheetTail(root, reader, anyRow);
}

void ReadSheetPart(SheetPartSource& source, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  PartStream stream(source);
  std::string frame;  // the part without the content of its sheetData
  stream.refill(0);

  // The prolog, the root's start tag and the elements before the sheet data; a part the
  // scan does not expect is read whole as a tree.
  std::string rootName;
  std::string sheetDataName;
  if (!stream.readRootStart("worksheet", rootName) || !openSheetData(stream, sheetDataName)) {
    const std::unique_ptr<XMLDocument> document = stream.parseRest(frame, 0, 0);
    return ParseSheet(document.get(), sheet, workbook);
  }
  stream.moveScannedTo(frame);

  // The rows, one at a time.
  Reader<RowAccess> reader(sheet, workbook);
  ScannedTree tree;
  reader.access.tree = &tree;
  bool anyRow = false;
  std::exception_ptr rowFailure;  // reported after the frame's own faults, as a tree read would
  const size_t cellMarkup = stream.scanChildren(
      sheetDataName, 3, tree, "the part ends inside sheetData", [&](const ScannedTree& scanned) {
        if (std::strcmp(scanned.at(scanned.nodes[0].name), "row") != 0) return;
        anyRow = true;
        if (rowFailure) return;
        try {
          reader.readRow(&scanned.nodes[0]);
        } catch (const std::runtime_error&) {
          rowFailure = std::current_exception();
        }
      });

  // The rest of the part after the cells.
  frame += "</";
  frame += sheetDataName;
  frame += '>';
  const std::unique_ptr<XMLDocument> document = stream.parseRest(frame, stream.scanner.pos, cellMarkup);
  const XMLElement* root = readSheetHead(document.get(), sheet);
  if (rowFailure) std::rethrow_exception(rowFailure);
  readSheetTail(root, reader, anyRow);
}

namespace {

// The text of a scanned string item: its own `t`, or the `t` of each run, with the
// escapes of the format read back (as the tree reader of the part takes it).
std::string scannedItemText(const RowAccess& access, const ScannedNode& item) {
  std::string text;
  const ScannedTree& tree = *access.tree;
  for (int32_t i = item.firstChild; i >= 0; i = tree.nodes[static_cast<size_t>(i)].nextSibling) {
    const ScannedNode& child = tree.nodes[static_cast<size_t>(i)];
    const char* name = tree.at(child.name);
    if (std::strcmp(name, "t") == 0) {
      if (const char* t = access.text(&child)) AppendDecodedStringItem(text, t);
    } else if (std::strcmp(name, "r") == 0) {
      if (const ScannedNode* run = access.firstChild(&child, "t"))
        if (const char* t = access.text(run)) AppendDecodedStringItem(text, t);
    }
  }
  return text;
}

}  // namespace

void ReadSharedStringsPart(SheetPartSource& source, ExcelWorkbook& workbook,
                           const std::function<void(const XMLDocument*)>& readDocument) {
  PartStream stream(source);
  std::string frame;  // the part without its items
  stream.refill(0);

  // The prolog and the root's start tag; a part the scan does not expect is read whole.
  std::string rootName;
  if (!stream.readRootStart("sst", rootName)) {
    readDocument(stream.parseRest(frame, 0, 0).get());
    return;
  }
  stream.moveScannedTo(frame);

  // The items, one at a time.
  ScannedTree tree;
  RowAccess access;
  access.tree = &tree;
  const size_t markup = stream.scanChildren(
      rootName, 2, tree, "the part ends inside its root element", [&](const ScannedTree& item) {
        if (std::strcmp(item.at(item.nodes[0].name), "si") == 0)
          workbook.sharedStrings.push_back(scannedItemText(access, item.nodes[0]));
      });

  // The rest of the part after the items: the frame is read as a document without them.
  frame += "</";
  frame += rootName;
  frame += '>';
  readDocument(stream.parseRest(frame, stream.scanner.pos, markup).get());
}

namespace {

// A whole part in memory as one piece, parsed as it stands (no names made local).
class TextSource final : public SheetPartSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  bool next(std::string& text) override {
    if (given_) return false;
    given_ = true;
    text.append(text_);
    return !text_.empty();
  }
  std::unique_ptr<XMLDocument> parse(std::string_view text, size_t) override {
    checkPartAttributes(text);
    auto document = std::make_unique<XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
      throw std::runtime_error(std::string("Failed to parse XML content: ") + document->ErrorStr());
    }
    return document;
  }

 private:
  std::string_view text_;
  bool given_ = false;
};

}  // namespace

void ParseSheetText(std::string_view text, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  TextSource source(text);
  ReadSheetPart(source, sheet, workbook);
}

}  // namespace zyl
