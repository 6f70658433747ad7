// A script value as the workbook code receives it: the one type between the virtual
// machine's value cells and the workbook's cells and operations.
//
// The virtual machine fills the fields straight from a value cell, without looking at
// the type; whoever reads a value switches on `type` (cells in SetCellValue, the
// arguments' conversions in the spreadsheet dispatcher). Nothing is owned: the texts,
// the JSON value and the elements are views the caller keeps alive for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/value_types.h"

namespace zyl {

struct SheetValue {
  int32_t type = 0;       // var_types tag of the value
  int32_t integer = 0;    // int and bool
  int64_t wide = 0;       // long, date, time, timestamp (seconds since 1970)
  double number = 0.0;    // double
  std::string_view text{};  // string
  // json and jsonref: the JSON value (for a reference, the value it designates).
  const nlohmann::json* json = nullptr;
  // array: the element type of the array and its elements in order. An element that is
  // itself an array (a nested row) is only tagged as one.
  int32_t elementType = 0;
  const SheetValue* elementData = nullptr;
  std::size_t elementCount = 0;
  // container: its file name, the bytes of the stream its file name's type selects, and
  // the picture size (width in the low, height in the high 16 bits; 0 when unknown).
  std::string_view containerName{};
  std::string_view containerData{};
  uint32_t containerSize = 0;

  std::span<const SheetValue> elements() const { return {elementData, elementCount}; }

  static SheetValue Int(int32_t value) { return {.type = TYPE_INT, .integer = value}; }
  static SheetValue Long(int64_t value) { return {.type = TYPE_LONG, .wide = value}; }
  static SheetValue Double(double value) { return {.type = TYPE_DOUBLE, .number = value}; }
  static SheetValue Text(std::string_view value) { return {.type = TYPE_STRING, .text = value}; }
  static SheetValue Date(int64_t seconds) { return {.type = TYPE_DATE, .wide = seconds}; }
  static SheetValue Time(int64_t seconds) { return {.type = TYPE_TIME, .wide = seconds}; }
  static SheetValue Timestamp(int64_t seconds) { return {.type = TYPE_TIMESTAMP, .wide = seconds}; }
  // A value by its tag alone (a cell refuses any type but the ones above).
  static SheetValue OfType(int32_t type) { return {.type = type}; }
};

}  // namespace zyl
