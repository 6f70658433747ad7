#include "workbook/worksheet_reader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/cell_references.h"
#include "workbook/styles_reader.h"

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

// The leading integer of an attribute; `fallback` when absent, not numeric or too large.
int32_t leadingInt(const XMLElement* element, const char* name, int32_t fallback) {
  const char* text = element->Attribute(name);
  if (!text) return fallback;
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() ? value : fallback;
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

// The text of an inline string: its `t`, or the `t` of each run in order.
std::string inlineText(const XMLElement* is) {
  if (const XMLElement* t = is->FirstChildElement("t")) return t->GetText() ? t->GetText() : "";
  std::string text;
  for (const XMLElement* run = is->FirstChildElement("r"); run; run = run->NextSiblingElement("r")) {
    const XMLElement* t = run->FirstChildElement("t");
    if (t && t->GetText()) text += t->GetText();
  }
  return text;
}

struct Reader {
  ExcelSheet& sheet;
  ExcelWorkbook& workbook;
  int rowMaximum = 0;
  int columnMaximum = 0;
  size_t cellTotal = 0;

  void account(size_t added) {
    cellTotal += added;
    if (cellTotal > kMaxLoadedCells) {
      throw std::runtime_error("Worksheet too large to load: more than " +
                               std::to_string(kMaxLoadedCells) + " cells.");
    }
  }

  // Value, type and style of one `c` element.
  ExcelCell readCell(const XMLElement* c, const CellPosition& where) {
    ExcelCell cell;
    int32_t style = -1;
    if (const char* s = c->Attribute("s")) {
      if (!readDecimalInt(s, style)) failCell("Invalid style index in cell ", where, s);
    }
    ExcelStyle::StyleType styleType = ExcelStyle::NotDateTime;
    if (style >= 0 && static_cast<size_t>(style) < workbook.styles.size()) {
      ExcelStyle& format = workbook.styles[static_cast<size_t>(style)];
      cell.styleIndex = style;
      ++format.useCount;
      styleType = format.styleType;
    }
    const char* type = c->Attribute("t");
    const std::string_view typeText = type ? type : "";
    const XMLElement* v = c->FirstChildElement("v");
    const char* value = v ? v->GetText() : nullptr;
    if (typeText == "inlineStr") {
      const XMLElement* is = c->FirstChildElement("is");
      cell.kind = kCellString;
      cell.text = is ? inlineText(is) : std::string();
      cell.noValue = cell.text.empty();
    } else if (value && (typeText == "e" || typeText == "str")) {
      // An error value ("#N/A") or the cached text of a formula with a text result.
      cell.kind = kCellString;
      cell.text = value;
      cell.noValue = cell.text.empty();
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

  // The formula of one `c` element; `column` is the cell's position in its row.
  void readFormula(const XMLElement* c, ExcelCell& cell, const CellPosition& where) {
    const XMLElement* f = c->FirstChildElement("f");
    if (!f) return;
    const char* type = f->Attribute("t");
    if (type && std::string_view(type) == "shared") {
      cell.sharedFormula = true;
      if (const char* ref = f->Attribute("ref")) cell.sharedFormulaRef = ref;
      if (const char* si = f->Attribute("si")) {
        if (!readDecimalInt(si, cell.sharedFormulaIndex)) {
          failCell("Invalid shared-formula index in cell ", where, si);
        }
      }
    }
    if (const char* text = f->GetText()) {
      cell.formula = text;
      Formulas record;
      record.row = where.row - 1;
      record.column = where.column - 1;
      sheet.formulas.push_back(std::move(record));
    }
    // A formula with a text result keeps its cached text; any other shows its number.
    if (cell.kind != kCellString || cell.text.empty()) cell.kind = kCellNumber;
    cell.noValue = false;
  }

  void readRow(const XMLElement* rowElement) {
    const char* r = rowElement->Attribute("r");
    if (!r) throw std::runtime_error("A row of the worksheet has no row number.");
    int32_t number = 0;
    if (!readDecimalInt(r, number) || number < 1 || number > kMaxRow) {
      throw std::runtime_error(std::string("Invalid row number in worksheet: ") + quoted(r));
    }
    const int rowIndex = number - 1;
    rowMaximum = std::max(rowMaximum, rowIndex);

    std::vector<ExcelCell> cells;
    int column = 0;
    for (const XMLElement* c = rowElement->FirstChildElement("c"); c; c = c->NextSiblingElement("c")) {
      const char* reference = c->Attribute("r");
      if (reference) {
        column = ConvertCellReferenceToIndex(reference);
        if (column < 0 || column >= kMaxColumn) {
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
    cellTotal -= std::min(cellTotal, sheet.cells[static_cast<size_t>(rowIndex)].size());
    sheet.cells[static_cast<size_t>(rowIndex)] = std::move(cells);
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
          cell.rowSpan = rowSpan;
          cell.colSpan = columnSpan;
          cell.merged = false;
        } else {
          cell.mergeAnchorRow = startRow;
          cell.mergeAnchorColumn = startColumn;
          cell.merged = true;
        }
      }
    }
  }

  void readColumns(const XMLElement* cols) {
    sheet.columnWidths.assign(static_cast<size_t>(std::max(sheet.columnCount, 0)), 10.0);
    for (const XMLElement* col = cols->FirstChildElement("col"); col; col = col->NextSiblingElement("col")) {
      const int32_t min = leadingInt(col, "min", -1);
      const int32_t max = leadingInt(col, "max", -1);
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

void ParseSheet(const XMLDocument* document, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  if (!document) throw std::runtime_error("Invalid XML document for sheet.");
  const XMLElement* root = document->RootElement();
  if (!root || std::string_view(root->Name()) != "worksheet") {
    throw std::runtime_error("Invalid or missing worksheet root element.");
  }

  if (const XMLElement* views = root->FirstChildElement("sheetViews")) {
    if (const XMLElement* view = views->FirstChildElement("sheetView")) {
      const char* show = view->Attribute("showGridLines");
      if (show && std::string_view(show) == "false") sheet.hideGridLines = 1;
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

  const XMLElement* sheetData = root->FirstChildElement("sheetData");
  if (!sheetData) throw std::runtime_error("Missing sheetData element in worksheet.");
  Reader reader{sheet, workbook};
  const XMLElement* row = sheetData->FirstChildElement("row");
  if (!row) {
    sheet.rowCount = 1;
    sheet.columnCount = 1;
  } else {
    for (; row; row = row->NextSiblingElement("row")) reader.readRow(row);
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
}

void ParseSheetText(std::string_view text, ExcelSheet& sheet, ExcelWorkbook& workbook) {
  XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    throw std::runtime_error(std::string("Failed to parse XML content: ") + document.ErrorStr());
  }
  ParseSheet(&document, sheet, workbook);
}

}  // namespace zyl
