// Spreadsheet operations carried in operand word 1 of EXCEL_OP.
//
// One row per operation: the language word (also the enumerator) and the stored
// number. The compiler maps words to numbers, the virtual machine dispatches on them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#define ZYL_EXCEL_OPERATIONS(X)          \
  X(excel_open, 0)                       \
  X(excel_create, 1)                     \
  X(excel_setmetadata, 2)                \
  X(excel_close, 3)                      \
  X(excel_add_worksheet, 4)              \
  X(excel_setcolumnwidth, 5)             \
  X(excel_setcell, 6)                    \
  X(excel_setcolumns, 7)                 \
  X(excel_setcellformula, 8)             \
  X(excel_addstyle, 9)                   \
  X(excel_setstyleoptions, 10)           \
  X(excel_getstyleoptions, 11)           \
  X(excel_liststyles, 12)                \
  X(excel_getrowcount, 13)               \
  X(excel_getcolcount, 14)               \
  X(excel_getcell, 15)                   \
  X(excel_getrows, 16)                   \
  X(excel_getcolumns, 17)                \
  X(excel_getsheetid, 18)                \
  X(excel_countsheets, 19)               \
  X(excel_getsheetname, 20)              \
  X(excel_sheetaddress, 21)              \
  X(excel_mergecells, 22)                \
  X(excel_setrows, 23)                   \
  X(excel_setconditionalformatting, 24)  \
  X(excel_saveasworkbook, 25)            \
  X(excel_getcellstyle, 26)              \
  X(excel_cleanunusedstyles, 27)         \
  X(excel_insertrows, 28)                \
  X(excel_insertcolumns, 29)             \
  X(excel_deleterows, 30)                \
  X(excel_deletecolumns, 31)             \
  X(excel_shiftright, 32)                \
  X(excel_shiftleft, 33)                 \
  X(excel_getcellformula, 34)            \
  X(excel_setgridlines, 35)              \
  X(excel_addimage, 36)                  \
  X(excel_placeimage, 37)                \
  X(excel_setrowheights, 38)             \
  X(excel_counttables, 39)               \
  X(excel_definetable, 40)               \
  X(excel_sheetprotection, 41)           \
  X(excel_placechart, 42)

enum class ExcelRTFunctions : std::int16_t {
#define ZYL_EXCEL_ENUMERATOR(word, number) word = number,
  ZYL_EXCEL_OPERATIONS(ZYL_EXCEL_ENUMERATOR)
#undef ZYL_EXCEL_ENUMERATOR
};

inline constexpr int kLastExcelFunction = 42;

// Language word of each operation, indexed by its number.
inline constexpr std::array<std::string_view, kLastExcelFunction + 1> kExcelFunctionWords = {
#define ZYL_EXCEL_WORD(word, number) #word,
    ZYL_EXCEL_OPERATIONS(ZYL_EXCEL_WORD)
#undef ZYL_EXCEL_WORD
};
