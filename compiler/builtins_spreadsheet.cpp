// Spreadsheet functions: the workbook operations that leave a value. Each compiles to
// EXCEL_OP with the operation and the argument count (and, for the cell text and the
// row and column readers, a third word: the string type of what they return).
#include "compiler/builtins_catalogue.h"

#include "compiler/emitter.h"
#include "compiler/type_stack.h"
#include "core/excel_functions.h"

// Rows name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr TypeMask kAny = kAnyType;
constexpr TypeMask kBool = typeBit(TYPE_BOOL);
constexpr TypeMask kIntOrString = kInt | kString;

// Arguments checked with the typed check, the last one first; only those written are
// checked, so optional arguments are checked when present.
constexpr BuiltinRow excelRow(std::string_view name, int min_args, int max_args, Accepts accepts,
                              int result, ExcelRTFunctions operation, std::string_view comment,
                              bool string_type_word = false) {
  const BuiltinRow row = typedRow(name, min_args, max_args, accepts, result, op(mnemoinic::EXCEL_OP));
  const int operation_word = static_cast<int>(operation);
  BuiltinRow with_words =
      string_type_word ? withOperands(row, {operation_word, kOperandArgCount, TYPE_STRING})
                       : withOperands(row, {operation_word, kOperandArgCount});
  with_words.comment = comment;
  return with_words;
}

// excel_sheetaddress: the count selects the form; a leading sheet name (forms with 3
// and 5 arguments) is a string, every other argument an int. Outside 2 to 5 (already
// reported) the last two arguments are checked as ints.
void sheetAddress(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  const bool named = call.n == 3 || call.n == 5;
  const int checked = call.n >= 2 && call.n <= 5 ? call.n : 2;
  for (int i = call.n - 1; i >= 0 && i >= call.n - checked; --i) {
    const int expected = named && i == 0 ? TYPE_STRING : TYPE_INT;
    _typecheck(call.at, argumentType(call, i), expected);
  }
  popArguments(call);
  pushtype(TYPE_STRING);
  emitRow(call, row, TYPE_STRING);
}

using E = ExcelRTFunctions;
constexpr Accepts kOneInt = {kInt, kAny, kAny, kAny, kAny};
constexpr Accepts kThreeInts = {kInt, kInt, kInt, kAny, kAny};
constexpr Accepts kFourInts = {kInt, kInt, kInt, kInt, kAny};

constexpr BuiltinRow sheetAddressRow() {
  BuiltinRow row = excelRow("excel_sheetaddress", 2, 5, kFourInts, TYPE_STRING,
                            E::excel_sheetaddress, "Excel_SheetAddress");
  row.handler = sheetAddress;
  return row;
}

constexpr BuiltinRow kRows[] = {
    excelRow("excel_open", 2, 2, {kString, kString, kAny, kAny, kAny}, TYPE_INT, E::excel_open,
             "Excel_open"),
    excelRow("excel_create", 1, 3, {kString, kString, kBool, kAny, kAny}, TYPE_INT,
             E::excel_create, "Excel_create"),
    excelRow("excel_addimage", 2, 2, {kInt, kStringOrContainer, kAny, kAny, kAny}, TYPE_INT,
             E::excel_addimage, "Excel_AddImage"),
    excelRow("excel_add_worksheet", 2, 2, {kInt, kString, kAny, kAny, kAny}, TYPE_INT,
             E::excel_add_worksheet, "Excel_Add_Worksheet"),
    excelRow("excel_getstyleoptions", 2, 2, {kInt, kString, kAny, kAny, kAny}, TYPE_JSON,
             E::excel_getstyleoptions, "Excel_GetStyleOptions"),
    sheetAddressRow(),
    excelRow("excel_liststyles", 1, 1, kOneInt, TYPE_ARRAY, E::excel_liststyles,
             "Excel_ListStyles"),
    excelRow("excel_getrowcount", 1, 1, kOneInt, TYPE_INT, E::excel_getrowcount,
             "Excel_GetRowCount"),
    excelRow("excel_counttables", 1, 1, kOneInt, TYPE_INT, E::excel_counttables,
             "Excel_CountTables"),
    excelRow("excel_getcolcount", 1, 1, kOneInt, TYPE_INT, E::excel_getcolcount,
             "Excel_GetColCount"),
    excelRow("excel_countsheets", 1, 1, kOneInt, TYPE_INT, E::excel_countsheets,
             "Excel_CountSheets"),
    excelRow("excel_getsheetid", 2, 2, {kInt, kIntOrString, kAny, kAny, kAny}, TYPE_INT,
             E::excel_getsheetid, "Excel_GetSheetID"),
    excelRow("excel_getsheetname", 1, 1, kOneInt, TYPE_STRING, E::excel_getsheetname,
             "Excel_GetSheetName"),
    excelRow("excel_getcell", 3, 3, kThreeInts, TYPE_STRING, E::excel_getcell, "Excel_GetCell",
             true),
    excelRow("excel_getcellformula", 3, 3, kThreeInts, TYPE_STRING, E::excel_getcellformula,
             "Excel_GetCellFormula"),
    excelRow("excel_getcellstyle", 3, 3, kThreeInts, TYPE_STRING, E::excel_getcellstyle,
             "Excel_GetCellStyle"),
    excelRow("excel_getrows", 3, 4, kFourInts, TYPE_ARRAY, E::excel_getrows, "Excel_GetRows",
             true),
    excelRow("excel_getcolumns", 3, 4, kFourInts, TYPE_ARRAY, E::excel_getcolumns,
             "Excel_GetColumns", true),
};

} // namespace

std::span<const BuiltinRow> spreadsheetBuiltins() { return kRows; }
