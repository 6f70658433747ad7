// The spreadsheet operations of the language: one dispatcher behind the EXCEL_OP
// instruction.
//
// The instruction names an operation (0..42, the numbers of core/excel_functions.h)
// and an argument count; its arguments lie on the operand stack in source order, the
// last one on top. The virtual machine turns those cells into `SheetValue`s (deepest
// first) and calls ExecuteSpreadsheetOperation, which takes them from the top as the
// operation's stack protocol says, checks the workbook and sheet handles, does the work
// or hands it to the module that owns it, and answers the one value an operation with a
// result pushes. The virtual machine removes the values it passed whether the operation
// succeeds or fails, and pushes the result only on success.
//
// Operations whose work is not built into this library yet raise
// std::runtime_error("Instruction not available: " + the operation's word). Every other
// failure is a std::runtime_error (std::out_of_range for a position outside a sheet)
// with the operation's text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "workbook/sheet_value.h"

namespace zyl {

struct ArchiveObject;

// What an operation answers: nothing (statements), an int (handles, counts), a text, an
// array of texts (`texts`) or a JSON value (`json`, handed over as the value it is). The
// special members are defined where the JSON type is complete.
struct SpreadsheetResult {
  enum Kind : int32_t { None = 0, Int = 1, Text = 2, TextArray = 3, Json = 4 };
  Kind kind = None;
  int32_t integer = 0;
  std::string text;
  std::vector<std::string> texts;
  std::unique_ptr<nlohmann::json> json;

  SpreadsheetResult();
  SpreadsheetResult(SpreadsheetResult&&) noexcept;
  SpreadsheetResult& operator=(SpreadsheetResult&&) noexcept;
  ~SpreadsheetResult();
};

// Number of values operation `operation` with argument count `count` takes off the
// stack, as the catalogue's `values` column says: the count, except for the array form
// of excel_setrowheights (count 2, three values) and excel_open (always path and mode).
// Throws "Unknown Excel function encountered in ExecuteEXCELfunction." for a number
// outside 0..42.
int32_t SpreadsheetValuesTaken(int32_t operation, int32_t count);

// Runs one operation. `values` are the SpreadsheetValuesTaken(operation, count) values,
// deepest first; `archives` is the archive list of the package whose code runs (it
// holds the workbooks' archives; null when no package runs); `dateFormat` is the
// language's date format, used where a date cell is read as text.
SpreadsheetResult ExecuteSpreadsheetOperation(std::vector<ArchiveObject>* archives, int32_t operation,
                                              int32_t count, std::span<const SheetValue> values,
                                              std::string_view dateFormat = "%Y-%m-%d");

// Value conversions the operations share. int: the 32-bit field; long when it fits;
// text as a whole base-10 integer; bool 0 or 1; double rounded half away from zero
// when it lies in the int range. Throws "Long value out of range for conversion to
// int: ", "Invalid string value for conversion to int: ", "String value out of range
// for conversion to int: ", "Float value out of range for conversion to int: " (with
// the value) and "Unsupported type for conversion to int.".
int32_t getIntValue(const SheetValue& value);
// The same rules for 64 bits ("... conversion to long").
int64_t getLongValue(const SheetValue& value);
// int and long converted, text parsed as a floating-point number (trailing characters
// ignored), bool 0.0 or 1.0, double as it is. Throws "Invalid string value for
// conversion to double: ", "String value out of range for conversion to double: " and
// "Unsupported type for conversion to double.".
double getDoubleValue(const SheetValue& value);

// Seconds broken down as UTC: `dateFormat` for a date (type 6), "%H:%M:%S" for a time
// (7), `dateFormat` + " %H:%M:%S" for anything else; at most 79 characters.
std::string ConvertDateTimeToString(int64_t seconds, int32_t type, std::string_view dateFormat);

}  // namespace zyl
