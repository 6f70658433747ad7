// Defining tables and writing their parts.
#include "workbook/tables.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/color_text.h"
#include "workbook/cell_references.h"
#include "workbook/part_texts.h"
#include "workbook/style_options.h"
#include "workbook/styles_writer.h"
#include "workbook/workbook_model.h"
#include "workbook/worksheet_writer.h"
#include "workbook/xml_namespaces.h"

namespace zyl {
namespace {

using nlohmann::json;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

constexpr const char* kXr3Namespace = "http://schemas.microsoft.com/office/spreadsheetml/2016/revision3";
// Counted in bytes, which equals characters for an accepted name, since IsValidTableName admits
// ASCII only.
constexpr size_t kMaxTableNameLength = 255;

// Plain range tests keep the result independent of the C locale and well defined for negative char
// values, which the bytes of UTF-8 text can be.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Folds A to Z only; other bytes, including those of UTF-8 sequences, pass through unchanged. Used
// to build comparison keys, while the names themselves keep their case.
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The table's range as (first row, first column, last row, last column), from 1.
struct Range {
  int firstRow, firstColumn, lastRow, lastColumn;
};

// Accepts a range only when its corners are in order and inside the sheet limits, so the column
// count is at least 1 and the header row is a valid 1-based row. A single-row range such as
// "A1:C1" passes; "C1:A1" throws.
Range parseTableRange(const std::string& ref) {
  const auto [start, end] = SplitRange(ref);
  const auto [firstRow, firstColumn] = parseCellRef(start);
  const auto [lastRow, lastColumn] = parseCellRef(end);
  if (firstRow < 1 || firstRow > lastRow || lastRow > kMaxRow || firstColumn > lastColumn ||
      lastColumn > kMaxColumn)
    throw std::invalid_argument("Invalid cell reference: " + ref);
  return {firstRow, firstColumn, lastRow, lastColumn};
}

// The text a header cell shows: a text cell's text, a number's shortest form; other
// cells (empty, formulas, dates) give the empty text.
std::string headerText(const ExcelWorkbook& workbook, const ExcelSheet& sheet, int row, int column) {
  const size_t r = static_cast<size_t>(row - 1);
  const size_t c = static_cast<size_t>(column - 1);
  // Rows are stored with their own lengths, so a header cell beyond the stored cells counts as
  // empty instead of being read out of bounds.
  if (r >= sheet.cells.size() || c >= sheet.cells[r].size()) return {};
  const ExcelCell& cell = sheet.cells[r][c];
  if (cell.noValue || !cell.formula().empty()) return {};
  if (cell.kind == kCellString) {
    // Text held in the cell itself wins over the shared string table. An index that is negative or
    // past the table's end gives the empty text, which columnNamesFor then replaces with a
    // generated name.
    if (!cell.text.empty()) return cell.text;
    const auto index = static_cast<size_t>(cell.sharedStringIndex);
    return cell.sharedStringIndex >= 0 && index < workbook.sharedStrings.size()
               ? workbook.sharedStrings[index]
               : std::string();
  }
  if (cell.kind == kCellNumber || cell.kind == kCellBoolean) return formatNumericValue(cell.number);
  return {};
}

// One name per column of the range: the given names in order (from the header row when
// none are given and the header holds the data); missing, empty and repeated names
// (ASCII case ignored) become "Column" + the column's position.
std::vector<std::string> columnNamesFor(const ExcelWorkbook& workbook, const ExcelSheet& sheet,
                                        const Range& range, const json& options, bool useHeaderData) {
  const int count = range.lastColumn - range.firstColumn + 1;
  std::vector<std::string> given;
  // A "columnNames" entry, even an empty array, switches off reading the header row. Names beyond
  // the column count are ignored. An entry that is not an array of strings makes the JSON library
  // throw.
  if (const auto names = options.find("columnNames"); names != options.end()) {
    given = names->get<std::vector<std::string>>();
  } else if (useHeaderData) {
    for (int column = range.firstColumn; column <= range.lastColumn; ++column)
      given.push_back(headerText(workbook, sheet, range.firstRow, column));
  }
  std::vector<std::string> names;
  // Lower-case keys of the names already taken, kept apart so that `names` retains the case as
  // given.
  std::vector<std::string> seen;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string name = static_cast<size_t>(i) < given.size() ? given[static_cast<size_t>(i)] : "";
    // A header cell's text may hold what only a cell can carry.
    CheckPartTextAt(name, PartText::Plain,
                    [&] { return "the name of table column " + std::to_string(i + 1); });
    std::string key = asciiLower(name);
    // For a three-column range and the given names "Qty" and "qty", the result is "Qty",
    // "Column2", "Column3": the second repeats the first when case is ignored, the third was not
    // given.
    if (name.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) {
      name = "Column" + std::to_string(i + 1);
      key = asciiLower(name);
    }
    seen.push_back(std::move(key));
    names.push_back(std::move(name));
  }
  return names;
}

// Ties the two option keys of one border side to the members of ExcelBorders they fill.
// tableBorders and the colour check in DefineTable both loop over this list, so a side added here
// is handled by both.
struct BorderKey {
  const char* side;
  const char* color;
  std::string ExcelBorders::*style;
  colorInfo ExcelBorders::*sideColor;
};
constexpr std::array<BorderKey, 5> kBorderKeys{{
    {"Top", "TopColor", &ExcelBorders::top, &ExcelBorders::topColor},
    {"Bottom", "BottomColor", &ExcelBorders::bottom, &ExcelBorders::bottomColor},
    {"Left", "LeftColor", &ExcelBorders::left, &ExcelBorders::leftColor},
    {"Right", "RightColor", &ExcelBorders::right, &ExcelBorders::rightColor},
    {"Diagonal", "DiagonalColor", &ExcelBorders::diagonal, &ExcelBorders::diagonalColor},
}};

// Reads the "Borders" option. Without it the table gets a medium top border only; with it, even as
// an empty object, that default does not apply and just the given sides are set.
ExcelBorders tableBorders(const json& options) {
  ExcelBorders borders;
  const auto given = options.find("Borders");
  if (given == options.end()) {
    borders.top = "medium";
    borders.topColor.indexed = "64";
    return borders;
  }
  for (const BorderKey& key : kBorderKeys) {
    if (const auto side = given->find(key.side); side != given->end()) {
      const std::string style = side->get<std::string>();
      // An unrecognised style word is skipped without an error, leaving the side as a new
      // ExcelBorders has it.
      if (IsValidBorderStyle(style)) borders.*(key.style) = style;
    }
    colorInfo& color = borders.*(key.sideColor);
    // A string is stored as given and checked later in DefineTable. Black is filled in only when
    // the colour key is absent and the side has a style; a colour value of another JSON type is
    // ignored and gets no black either.
    if (const auto value = given->find(key.color); value != given->end()) {
      if (value->is_object())
        ParseColorInfoJSON(*value, color, true);
      else if (value->is_string())
        color.rgb = value->get<std::string>();
    } else if (!(borders.*(key.style)).empty()) {
      color.rgb = "000000";
    }
  }
  return borders;
}

// The position of the differential format with these borders and no fill, appended
// when the workbook has none.
int32_t borderFormatIndex(ExcelWorkbook& workbook, const ExcelBorders& borders) {
  const colorInfo noFill;
  auto& formats = workbook.dxfStyles;
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].borders == borders && formats[i].fillColor == noFill) return static_cast<int32_t>(i);
  formats.emplace_back(borders, noFill);
  return static_cast<int32_t>(formats.size() - 1);
}

// Tables and defined names share one name space.
bool nameInUse(const ExcelWorkbook& workbook, const std::string& name) {
  const std::string key = asciiLower(name);
  for (const ExcelSheet& sheet : workbook.sheets)
    for (const ExcelTable& table : sheet.tables)
      if (asciiLower(table.name) == key || asciiLower(table.displayName) == key) return true;
  for (const DefinedName& defined : workbook.definedNames)
    if (asciiLower(defined.name) == key) return true;
  return false;
}

// One more than the highest id found in the sheets' tables or in the workbook's references, so
// gaps are not refilled: ids 2 and 5 give 6, and a workbook without tables gives 1. The limit
// check comes first because adding 1 to INT32_MAX would overflow.
int32_t nextTableId(const ExcelWorkbook& workbook) {
  int32_t highest = 0;
  for (const ExcelSheet& sheet : workbook.sheets)
    for (const ExcelTable& table : sheet.tables) highest = std::max(highest, table.id);
  for (const TableReference& reference : workbook.tableReferences)
    highest = std::max(highest, reference.tableId);
  if (highest == INT32_MAX) throw std::runtime_error("DefineTable: too many tables");
  return highest + 1;
}

// Passes text because tinyxml2 would write a bool as "true" or "false", while these attributes are
// written as "1" or "0" throughout.
void setFlag(XMLElement* element, const char* name, bool value) {
  element->SetAttribute(name, value ? "1" : "0");
}

}  // namespace

bool IsValidTableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxTableNameLength) return false;
  const char first = name.front();
  if (!isAsciiLetter(first) && first != '_' && first != '\\') return false;
  for (const char c : name.substr(1))
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_' && c != '.') return false;
  // Names that read as references: "C", "R", letters then digits, R<n>C<n>.
  const std::string upper = [&] {
    std::string text(name);
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }();
  if (upper == "R" || upper == "C") return false;
  // Letters then digits read as a cell only while the letters name a column (A to XFD):
  // "XFD1" is a cell, "XFE1" and "ABCD1" are names.
  size_t letters = 0;
  int column = 0;
  while (letters < upper.size() && isAsciiLetter(upper[letters])) {
    // Reads the letters as a base-26 column number: "XFD" is (24 * 26 + 6) * 26 + 4 = 16384.
    // Growth stops once the value passes kMaxColumn, so a long run of letters cannot overflow the
    // int, yet `letters` still counts them all.
    if (column <= kMaxColumn) column = column * 26 + (upper[letters] - 'A' + 1);
    ++letters;
  }
  // At least one character must follow the letters, because all_of is true for an empty range:
  // without that test "Tax", which reads as column 13570, would be refused as a cell.
  if (letters > 0 && column <= kMaxColumn && letters < upper.size() &&
      std::all_of(upper.begin() + static_cast<long>(letters), upper.end(), isAsciiDigit))
    return false;
  // Catches the row-and-column form that the cell test lets through, such as "R1C1", where a
  // letter follows the digits. Both digit runs may be empty, so "RC" and "R2C" are refused too,
  // while "R1C1_total" passes because text remains after the last digits.
  if (upper.front() == 'R') {
    size_t i = 1;
    while (i < upper.size() && isAsciiDigit(upper[i])) ++i;
    if (i < upper.size() && upper[i] == 'C') {
      ++i;
      while (i < upper.size() && isAsciiDigit(upper[i])) ++i;
      if (i == upper.size()) return false;
    }
  }
  return true;
}

// Builds the whole table in a local object first and touches the workbook only once the options,
// range, name and colours have been accepted, so a rejected call leaves the workbook as it was.
// `sheetIndex` is zero-based; the return value is the new table's id, not its position.
int32_t DefineTable(ExcelWorkbook& workbook, int32_t sheetIndex, const json& options) {
  if (!options.is_object() || !options.contains("name") || !options.contains("ref"))
    throw std::invalid_argument("DefineTable: Missing required fields (name, ref)");
  CheckPartTexts(options, "the table options");
  if (sheetIndex < 0 || static_cast<size_t>(sheetIndex) >= workbook.sheets.size())
    throw std::runtime_error("Invalid SheetID");
  ExcelSheet& sheet = workbook.sheets[static_cast<size_t>(sheetIndex)];

  std::string name = options.at("name").get<std::string>();
  const std::string ref = options.at("ref").get<std::string>();
  const bool useHeaderData = options.value("useHeaderData", true);
  const Range range = parseTableRange(ref);

  ExcelTable table(name, ref);
  table.columnNames = columnNamesFor(workbook, sheet, range, options, useHeaderData);
  if (const auto style = options.find("style"); style != options.end())
    table.style = style->get<std::string>();
  // Without its own range the filter covers the whole table.
  table.autoFilterRef = options.value("autoFilterRef", ref);

  // Row stripes are cleared up front, so they appear only when "showRowStripes" is listed. Words
  // not recognised below are ignored.
  table.showRowStripes = false;
  if (const auto words = options.find("options"); words != options.end()) {
    for (const std::string& word : words->get<std::vector<std::string>>()) {
      if (word == "totalsRowShown") table.totalsRowShown = true;
      else if (word == "showFirstColumn") table.showFirstColumn = true;
      else if (word == "showLastColumn") table.showLastColumn = true;
      else if (word == "showRowStripes") table.showRowStripes = true;
      else if (word == "showColumnStripes") table.showColumnStripes = true;
    }
  }

  // The id must be known before the name is settled, since a generated name is built from it.
  table.id = nextTableId(workbook);
  // The name "TTTXT" asks for a generated one: with id 4 the table becomes "Table4". That name
  // goes through the same checks as a given one, so the call throws if it is already taken.
  if (name == "TTTXT") name = "Table" + std::to_string(table.id);
  if (!IsValidTableName(name) || nameInUse(workbook, name))
    throw std::invalid_argument("Invalid table name: " + name);
  table.name = name;
  table.displayName = name;

  table.borders = tableBorders(options);
  // Colours are checked before anything is recorded.
  for (const BorderKey& key : kBorderKeys) {
    const colorInfo& color = table.borders.*(key.sideColor);
    // Called only for its exceptions; the normalised text is dropped and the colour stays as
    // given. ExportColor normalises again when the styles are written, and a bad colour would
    // otherwise surface only then.
    if (!color.rgb.empty()) static_cast<void>(NormalizeColor(color.rgb));
  }
  // The first change to the workbook; checks that can reject the options belong above this line.
  table.borderDxfId = borderFormatIndex(workbook, table.borders);

  // `table` is moved from here, so the id is read back from the stored element below.
  sheet.tables.push_back(std::move(table));
  TableReference reference;
  reference.tableId = sheet.tables.back().id;
  reference.sheetIndex = sheetIndex;
  // A position within this sheet's own table list, not a workbook-wide one, so it holds only while
  // earlier tables of the sheet stay in place.
  reference.tableIndex = static_cast<int32_t>(sheet.tables.size() - 1);
  workbook.tableReferences.push_back(reference);
  return reference.tableId;
}

namespace {

std::string printed(XMLDocument& doc) {
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // CStrSize counts the terminating null, which must not become part of the returned text.
  return std::string(printer.CStr(), static_cast<size_t>(std::max(printer.CStrSize() - 1, 0)));
}

// A table read from a file: its element as read (column formulas and formats, filter
// settings, extensions, ...), with what the model holds written over it. Columns keep
// their elements while the table has as many as were read.
std::string keptTableXML(const ExcelTable& table) {
  XMLDocument doc;
  // A tinyxml2 node can only be inserted into the document that owns it, so the element is cloned
  // into `doc`. The clone also leaves the kept element unchanged, and the table can be written
  // again.
  XMLElement* root = table.keptTable->RootElement()->DeepClone(&doc)->ToElement();
  doc.InsertEndChild(root);
  if (!root->Attribute("xmlns")) root->SetAttribute("xmlns", xlsx_ns::kSpreadsheetMain);
  root->SetAttribute("id", table.id);
  root->SetAttribute("name", table.name.c_str());
  root->SetAttribute("displayName", table.displayName.c_str());
  root->SetAttribute("ref", table.ref.c_str());
  // A false flag is written only to override an attribute already present; otherwise the element
  // stays without it, as read.
  if (table.totalsRowShown || root->Attribute("totalsRowShown"))
    setFlag(root, "totalsRowShown", table.totalsRowShown);
  // With a negative id a tableBorderDxfId that was read stays as it is.
  if (table.borderDxfId >= 0) root->SetAttribute("tableBorderDxfId", table.borderDxfId);
  // The filter range is updated only where the element has a filter; none is added, so a table
  // read without one stays without.
  if (XMLElement* filter = root->FirstChildElement("autoFilter"); filter && !table.autoFilterRef.empty())
    filter->SetAttribute("ref", table.autoFilterRef.c_str());
  if (XMLElement* columns = root->FirstChildElement("tableColumns")) {
    std::vector<XMLElement*> kept;
    for (XMLElement* column = columns->FirstChildElement("tableColumn"); column;
         column = column->NextSiblingElement("tableColumn"))
      kept.push_back(column);
    // With equal counts, columns are matched by position and only their names change, which
    // preserves ids, formulas and formats. With a different count there is no reliable match, so
    // every column is rebuilt with just an id and a name.
    if (kept.size() == table.columnNames.size()) {
      for (size_t i = 0; i < kept.size(); ++i) kept[i]->SetAttribute("name", table.columnNames[i].c_str());
    } else {
      columns->DeleteChildren();
      for (size_t i = 0; i < table.columnNames.size(); ++i) {
        XMLElement* column = doc.NewElement("tableColumn");
        column->SetAttribute("id", static_cast<unsigned>(i + 1));
        column->SetAttribute("name", table.columnNames[i].c_str());
        columns->InsertEndChild(column);
      }
    }
    // Set in both cases so that the count agrees with the columns written.
    columns->SetAttribute("count", static_cast<unsigned>(table.columnNames.size()));
  }
  if (XMLElement* style = root->FirstChildElement("tableStyleInfo")) {
    style->SetAttribute("name", table.style.c_str());
    setFlag(style, "showFirstColumn", table.showFirstColumn);
    setFlag(style, "showLastColumn", table.showLastColumn);
    setFlag(style, "showRowStripes", table.showRowStripes);
    setFlag(style, "showColumnStripes", table.showColumnStripes);
  }
  return printed(doc);
}

}  // namespace

// Tables read from a file go through keptTableXML, which preserves content the model does not
// hold; tables made by DefineTable have their element built from the model alone.
std::string GenerateTableXML(const ExcelTable& table) {
  if (table.keptTable && table.keptTable->RootElement()) return keptTableXML(table);
  XMLDocument doc;
  XMLElement* root = doc.NewElement("table");
  root->SetAttribute("xmlns", xlsx_ns::kSpreadsheetMain);
  root->SetAttribute("xmlns:mc", xlsx_ns::kMarkupCompatibility);
  // Each prefix listed here must also be declared on this element, as the next two attributes do,
  // or consumers of markup compatibility may refuse the part.
  root->SetAttribute("mc:Ignorable", "xr xr3");
  root->SetAttribute("xmlns:xr", xlsx_ns::kXr);
  root->SetAttribute("xmlns:xr3", kXr3Namespace);
  root->SetAttribute("id", table.id);
  root->SetAttribute("name", table.name.c_str());
  root->SetAttribute("displayName", table.displayName.c_str());
  root->SetAttribute("ref", table.ref.c_str());
  setFlag(root, "totalsRowShown", table.totalsRowShown);
  if (table.borderDxfId >= 0) root->SetAttribute("tableBorderDxfId", table.borderDxfId);
  doc.InsertEndChild(root);

  // The spreadsheet schema fixes the order of the children: autoFilter, then tableColumns, then
  // tableStyleInfo. Keep the insertions in this order.
  XMLElement* filter = doc.NewElement("autoFilter");
  filter->SetAttribute("ref", table.autoFilterRef.c_str());
  root->InsertEndChild(filter);

  XMLElement* columns = doc.NewElement("tableColumns");
  columns->SetAttribute("count", static_cast<unsigned>(table.columnNames.size()));
  for (size_t i = 0; i < table.columnNames.size(); ++i) {
    XMLElement* column = doc.NewElement("tableColumn");
    // Column ids start at 1 and follow the position within the table, not the sheet column: in a
    // table over C1:E9 the column C has id 1.
    column->SetAttribute("id", static_cast<unsigned>(i + 1));
    column->SetAttribute("name", table.columnNames[i].c_str());
    columns->InsertEndChild(column);
  }
  root->InsertEndChild(columns);

  XMLElement* style = doc.NewElement("tableStyleInfo");
  style->SetAttribute("name", table.style.c_str());
  setFlag(style, "showFirstColumn", table.showFirstColumn);
  setFlag(style, "showLastColumn", table.showLastColumn);
  setFlag(style, "showRowStripes", table.showRowStripes);
  setFlag(style, "showColumnStripes", table.showColumnStripes);
  root->InsertEndChild(style);
  return printed(doc);
}

}  // namespace zyl
