// Fixture of the editing and query tests: an empty registry, one workbook made in memory
// with a sheet "Data" and a sheet "Other", and short ways to fill and read cells.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/error_text.h"
#include "workbook/cell_values.h"
#include "workbook/workbook_registry.h"

class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl::workbookVector.clear();
    const auto path = std::filesystem::temp_directory_path() /
                      ("zyl_editing_" + std::to_string(::getpid()) + ".xlsx");
    slot_ = zyl::slotOfHandle(zyl::Excel_CreateWorkbook(nullptr, path.string(), true, "Data"));
    zyl::Excel_AddSheet(slot_, "Other");
  }
  void TearDown() override { zyl::workbookVector.clear(); }

  zyl::ExcelWorkbook& book() { return zyl::workbookVector[slot_]; }
  zyl::ExcelSheet& sheet(int position = 0) { return book().sheets[position]; }
  int32_t id(int position = 0) const { return zyl::makeSheetID(slot_, position); }
  // A cell the row holds (rows hold cells only up to the last one given).
  zyl::ExcelCell& cell(int row, int column, int position = 0) {
    return sheet(position).cells.at(row - 1).at(column - 1);
  }
  void number(int row, int column, double value, int position = 0) {
    zyl::SetCell(id(position), row, column, zyl::SheetValue::Double(value));
  }
  void text(int row, int column, const std::string& value, int position = 0) {
    zyl::SetCell(id(position), row, column, zyl::SheetValue::Text(value));
  }
  void formula(int row, int column, const std::string& value, int position = 0) {
    zyl::SetFormula(id(position), row, column, value);
  }
  // Fills rows 1..rows, columns 1..columns of the first sheet with row * 100 + column.
  void fill(int rows, int columns) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) number(r, c, r * 100 + c);
  }

  int32_t slot_ = 0;
};

