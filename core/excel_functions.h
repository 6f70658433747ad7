// Spreadsheet operations carried in operand word 1 of EXCEL_OP, declared once.
//
// One row per operation: X(word, number, min_args, max_args, result, values).
// `word` is the language word (also the enumerator); `number` is stored in compiled
// packages, so a row never moves. `min_args`..`max_args` are the argument counts the
// language accepts. `result` is the value type a function operation leaves in place of
// its arguments; TYPE_UNDEFINED marks a statement, which leaves nothing. `values` says
// how many values the operation takes off the operand stack (ExcelValues).
//
// The compiler takes from the rows which words are functions, their counts and result
// types; the workbook dispatcher takes the counts it checks and the values it removes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/value_types.h"

// How many values an operation takes off the stack, and who checks its count.
enum class ExcelValues : std::uint8_t {
  Count,        // as many as the count; the count must lie within the row's range
  Forms,        // as many as the count, which selects a form; the operation refuses the others
  ArrayForm,    // as Forms, but the array form (count 2) takes three: SheetID, first row, array
  PathAndMode,  // always two (path and mode), whatever the count
};

#define ZYL_EXCEL_OPERATIONS(X)                                                       \
  X(excel_open,                     0,  2, 2,  TYPE_INT,       PathAndMode)          \
  X(excel_create,                   1,  1, 3,  TYPE_INT,       Count)                \
  X(excel_setmetadata,              2,  2, 2,  TYPE_UNDEFINED, Count)                \
  X(excel_close,                    3,  1, 1,  TYPE_UNDEFINED, Count)                \
  X(excel_add_worksheet,            4,  2, 2,  TYPE_INT,       Count)                \
  X(excel_setcolumnwidth,           5,  2, 3,  TYPE_UNDEFINED, Forms)                \
  X(excel_setcell,                  6,  4, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_setcolumns,               7,  4, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_setcellformula,           8,  4, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_addstyle,                 9,  2, 3,  TYPE_UNDEFINED, Count)                \
  X(excel_setstyleoptions,          10, 3, 3,  TYPE_UNDEFINED, Count)                \
  X(excel_getstyleoptions,          11, 2, 2,  TYPE_JSON,      Count)                \
  X(excel_liststyles,               12, 1, 1,  TYPE_ARRAY,     Count)                \
  X(excel_getrowcount,              13, 1, 1,  TYPE_INT,       Count)                \
  X(excel_getcolcount,              14, 1, 1,  TYPE_INT,       Count)                \
  X(excel_getcell,                  15, 3, 3,  TYPE_STRING,    Count)                \
  X(excel_getrows,                  16, 3, 4,  TYPE_ARRAY,     Count)                \
  X(excel_getcolumns,               17, 3, 4,  TYPE_ARRAY,     Count)                \
  X(excel_getsheetid,               18, 2, 2,  TYPE_INT,       Count)                \
  X(excel_countsheets,              19, 1, 1,  TYPE_INT,       Count)                \
  X(excel_getsheetname,             20, 1, 1,  TYPE_STRING,    Count)                \
  X(excel_sheetaddress,             21, 2, 5,  TYPE_STRING,    Count)                \
  X(excel_mergecells,               22, 5, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_setrows,                  23, 4, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_setconditionalformatting, 24, 2, 2,  TYPE_UNDEFINED, Count)                \
  X(excel_saveasworkbook,           25, 2, 2,  TYPE_UNDEFINED, Count)                \
  X(excel_getcellstyle,             26, 3, 3,  TYPE_STRING,    Count)                \
  X(excel_cleanunusedstyles,        27, 1, 1,  TYPE_UNDEFINED, Count)                \
  X(excel_insertrows,               28, 2, 4,  TYPE_UNDEFINED, Count)                \
  X(excel_insertcolumns,            29, 2, 4,  TYPE_UNDEFINED, Count)                \
  X(excel_deleterows,               30, 3, 3,  TYPE_UNDEFINED, Count)                \
  X(excel_deletecolumns,            31, 3, 3,  TYPE_UNDEFINED, Count)                \
  X(excel_shiftright,               32, 5, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_shiftleft,                33, 5, 5,  TYPE_UNDEFINED, Count)                \
  X(excel_getcellformula,           34, 3, 3,  TYPE_STRING,    Count)                \
  X(excel_setgridlines,             35, 2, 2,  TYPE_UNDEFINED, Count)                \
  X(excel_addimage,                 36, 2, 2,  TYPE_INT,       Count)                \
  X(excel_placeimage,               37, 6, 10, TYPE_UNDEFINED, Forms)                \
  X(excel_setrowheights,            38, 2, 4,  TYPE_UNDEFINED, ArrayForm)            \
  X(excel_counttables,              39, 1, 1,  TYPE_INT,       Count)                \
  X(excel_definetable,              40, 2, 2,  TYPE_UNDEFINED, Count)                \
  X(excel_sheetprotection,          41, 2, 4,  TYPE_UNDEFINED, Count)                \
  X(excel_placechart,               42, 2, 2,  TYPE_UNDEFINED, Count)

enum class ExcelRTFunctions : std::int16_t {
#define ZYL_EXCEL_ENUMERATOR(word, number, min_args, max_args, result, values) word = number,
  ZYL_EXCEL_OPERATIONS(ZYL_EXCEL_ENUMERATOR)
#undef ZYL_EXCEL_ENUMERATOR
};

// What the catalogue knows about one operation.
struct ExcelOperation {
  std::string_view word;
  int number;
  int min_args;
  int max_args;
  var_types result;  // TYPE_UNDEFINED: a statement
  ExcelValues values;

  constexpr bool isFunction() const { return result != TYPE_UNDEFINED; }
};

// The operations indexed by their number.
inline constexpr std::array kExcelOperations = {
#define ZYL_EXCEL_ROW(word, number, min_args, max_args, result, values) \
  ExcelOperation{#word, number, min_args, max_args, result, ExcelValues::values},
    ZYL_EXCEL_OPERATIONS(ZYL_EXCEL_ROW)
#undef ZYL_EXCEL_ROW
};

inline constexpr int kLastExcelFunction = static_cast<int>(kExcelOperations.size()) - 1;

constexpr bool excelRowsInNumberOrder() {
  for (std::size_t i = 0; i < kExcelOperations.size(); ++i)
    if (kExcelOperations[i].number != static_cast<int>(i)) return false;
  return true;
}
static_assert(excelRowsInNumberOrder(), "spreadsheet operations must be numbered 0, 1, 2, ... in order");

// The row of an operation.
constexpr const ExcelOperation& excelOperation(ExcelRTFunctions operation) {
  return kExcelOperations[static_cast<std::size_t>(operation)];
}

// The row whose word is `word`; null for any other word.
constexpr const ExcelOperation* findExcelOperation(std::string_view word) {
  for (const ExcelOperation& operation : kExcelOperations)
    if (operation.word == word) return &operation;
  return nullptr;
}
