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

// The row of a function operation: name, argument counts and result type from the
// operation's catalogue row. Arguments are checked with the typed check, the last one
// first; only those written are checked, so optional arguments are checked when present.
constexpr BuiltinRow excelRow(ExcelRTFunctions operation, Accepts accepts, std::string_view comment,
                              bool string_type_word = false) {
  const ExcelOperation& catalogue = excelOperation(operation);
  const BuiltinRow row = typedRow(catalogue.word, catalogue.min_args, catalogue.max_args, accepts,
                                  catalogue.result, op(mnemoinic::EXCEL_OP));
  const int operation_word = catalogue.number;
  BuiltinRow with_words =
      string_type_word ? withOperands(row, {operation_word, kOperandArgCount, TYPE_STRING})
                       : withOperands(row, {operation_word, kOperandArgCount});
  with_words.comment = comment;
  return with_words;
}

// excel_sheetaddress: the count selects the form; a leading sheet name (forms with 3
// and 5 arguments) is a string, every other argument an int. Outside the row's counts
// (already reported) the last two arguments are checked as ints.
void sheetAddress(const BuiltinCall& call, const BuiltinRow& row) {
  checkCount(call, row);
  const bool named = call.n == 3 || call.n == 5;
  const int checked = call.n >= row.min_args && call.n <= row.max_args ? call.n : 2;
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
  BuiltinRow row = excelRow(E::excel_sheetaddress, kFourInts, "Excel_SheetAddress");
  row.handler = sheetAddress;
  return row;
}

constexpr BuiltinRow kRows[] = {
    excelRow(E::excel_open, {kString, kString, kAny, kAny, kAny}, "Excel_open"),
    excelRow(E::excel_create, {kString, kString, kBool, kAny, kAny}, "Excel_create"),
    excelRow(E::excel_addimage, {kInt, kStringOrContainer, kAny, kAny, kAny}, "Excel_AddImage"),
    excelRow(E::excel_add_worksheet, {kInt, kString, kAny, kAny, kAny}, "Excel_Add_Worksheet"),
    excelRow(E::excel_getstyleoptions, {kInt, kString, kAny, kAny, kAny}, "Excel_GetStyleOptions"),
    sheetAddressRow(),
    excelRow(E::excel_liststyles, kOneInt, "Excel_ListStyles"),
    excelRow(E::excel_getrowcount, kOneInt, "Excel_GetRowCount"),
    excelRow(E::excel_counttables, kOneInt, "Excel_CountTables"),
    excelRow(E::excel_getcolcount, kOneInt, "Excel_GetColCount"),
    excelRow(E::excel_countsheets, kOneInt, "Excel_CountSheets"),
    excelRow(E::excel_getsheetid, {kInt, kIntOrString, kAny, kAny, kAny}, "Excel_GetSheetID"),
    excelRow(E::excel_getsheetname, kOneInt, "Excel_GetSheetName"),
    excelRow(E::excel_getcell, kThreeInts, "Excel_GetCell", true),
    excelRow(E::excel_getcellformula, kThreeInts, "Excel_GetCellFormula"),
    excelRow(E::excel_getcellstyle, kThreeInts, "Excel_GetCellStyle"),
    excelRow(E::excel_getrows, kFourInts, "Excel_GetRows", true),
    excelRow(E::excel_getcolumns, kFourInts, "Excel_GetColumns", true),
};

// Every function operation of the catalogue has exactly one row here.
constexpr bool everyFunctionOperationHasARow() {
  for (const ExcelOperation& operation : kExcelOperations) {
    int rows = 0;
    for (const BuiltinRow& row : kRows)
      rows += row.name == operation.word ? 1 : 0;
    if (rows != (operation.isFunction() ? 1 : 0))
      return false;
  }
  return true;
}
static_assert(everyFunctionOperationHasARow(), "one row per function operation, none for statements");

} // namespace

std::span<const BuiltinRow> spreadsheetBuiltins() { return kRows; }
