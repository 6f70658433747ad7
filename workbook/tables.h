// Spreadsheet tables: excel_definetable turns a cell range of a sheet into a table
// (name, columns, style flags and a border kept as a differential format of the
// workbook), and the table part "xl/tables/tableN.xml" the xlsx writer stores for it.
//
// Table names are unique in the workbook among tables and defined names (compared
// without regard to ASCII case) and
// table ids grow past the highest id present, so tables defined in a loaded workbook
// never share an id or a part name with the file's own. Every table part lists one
// column per column of its range, with distinct names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zyl {

struct ExcelWorkbook;
struct ExcelTable;

// Defines a table on sheet `sheetIndex` (0-based) from the JSON options ("name", "ref",
// "useHeaderData", "columnNames", "style", "autoFilterRef", "options", "Borders") and
// returns its id. Fails, recording nothing, with "DefineTable: Missing required fields
// (name, ref)" (std::invalid_argument), "Invalid table name: " + name, "Invalid cell
// reference: " + address, the JSON library's type errors and the colour errors.
int32_t DefineTable(ExcelWorkbook& workbook, int32_t sheetIndex, const nlohmann::json& options);

// True for a name a table may carry: a letter, "_" or "\" first, then letters, digits,
// "_" and "."; at most 255 characters; not a cell address ("AB12") nor an R1C1 one.
bool IsValidTableName(std::string_view name);

// The text of the table part, without XML declaration. `tableBorderDxfId` is written
// only for a table that has a border format.
std::string GenerateTableXML(const ExcelTable& table);

}  // namespace zyl
