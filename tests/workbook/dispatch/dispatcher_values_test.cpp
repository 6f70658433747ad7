// The dispatcher on neutral values: the operation table's edges, the shared value
// conversions and the time text; the workbook access functions by slot and index.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/value_types.h"
#include "workbook/cell_values.h"
#include "workbook/spreadsheet_dispatcher.h"
#include "workbook/workbook_access.h"
#include "workbook/workbook_registry.h"

namespace {

using zyl::SheetValue;

// Turns an expected exception into its text for EXPECT_EQ. An action that throws nothing yields
// "no error", which then fails the comparison and shows why.
std::string failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// Each type keeps its number in a field of its own: wide for a long, number for a double, integer
// for a bool. A conversion has to pick the field by type.
SheetValue longValue(int64_t value) {
  SheetValue result;
  result.type = TYPE_LONG;
  result.wide = value;
  return result;
}
SheetValue doubleValue(double value) {
  SheetValue result;
  result.type = TYPE_DOUBLE;
  result.number = value;
  return result;
}
// Only the type is set, which is enough for types that a conversion must refuse before it looks at
// a value.
SheetValue ofType(int32_t type) {
  SheetValue result;
  result.type = type;
  return result;
}
SheetValue boolValue(bool value) {
  SheetValue result;
  result.type = TYPE_BOOL;
  result.integer = value ? 1 : 0;
  return result;
}

// Operations are called by number with no package, so these checks must answer before a package or
// workbook is needed. 43 and -1 lie outside the table.
TEST(SpreadsheetTable, UnknownOperationsAndValueCounts) {
  const std::string unknown = "Unknown Excel function encountered in ExecuteEXCELfunction.";
  EXPECT_EQ(failure([] { zyl::ExecuteSpreadsheetOperation(nullptr, 43, 0, {}); }), unknown);
  EXPECT_EQ(failure([] { zyl::SpreadsheetValuesTaken(-1, 0); }), unknown);
  // The second argument is the number of values supplied, and the answer is how many the operation
  // takes: 2 is raised to the minimum of 3, while 4 fits and stays.
  EXPECT_EQ(zyl::SpreadsheetValuesTaken(38, 2), 3);  // SheetID, first row, array
  EXPECT_EQ(zyl::SpreadsheetValuesTaken(38, 4), 4);
  EXPECT_EQ(zyl::SpreadsheetValuesTaken(6, 5), 5);
  // Seven supplied values are cut to the two that this operation knows.
  EXPECT_EQ(zyl::SpreadsheetValuesTaken(0, 7), 2);  // path and mode
  // One value is too few for each of these three operations, and each reports it in a wording of
  // its own with the count at the end.
  const std::vector<SheetValue> one = {SheetValue::Int(0)};
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 5, 1, one); }),
            "SetColumnWidth called using wrong number of marameters: 1");
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 38, 1, one); }),
            "Excel_SetRowHeights called using wrong number of marameters: 1");
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 42, 1, one); }),
            "Wrong number of arguments for excel_placechart: 1");
  // Placing an image refuses too few arguments itself, too many as any operation does.
  const std::vector<SheetValue> five(5, SheetValue::Int(0));
  // Scripts place an image with six values in the short form and ten in the full one, so five and
  // eleven fall just outside.
  const std::vector<SheetValue> eleven(11, SheetValue::Int(0));
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 37, 5, five); }),
            "Excel_PlaceImage - Wrong number of parameters: 5");
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 37, 11, eleven); }),
            "Wrong number of arguments for excel_placeimage: 11");
  // The chart options must be JSON; that is checked before the SheetID.
  const std::vector<SheetValue> textOptions = {SheetValue::Int(-1), SheetValue::Text("{}")};
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 42, 2, textOptions); }),
            "Excel_PlaceChart with wrong datatype, should be JSON");
}

TEST(SpreadsheetTable, CreateWithoutARunningPackageKeepsNoSlot) {
  // The registry may grow during the failed attempt, but a slot it added must be free again
  // afterwards. Otherwise every failure would use up a slot.
  const size_t slots = zyl::workbookVector.size();
  const std::string path = "/tmp/zyl-dispatch-no-package.xlsx";
  const std::vector<SheetValue> values = {SheetValue::Text(path)};
  EXPECT_EQ(failure([&] { zyl::ExecuteSpreadsheetOperation(nullptr, 1, 1, values); }),
            "ZIP archives need a running package");
  for (size_t slot = slots; slot < zyl::workbookVector.size(); ++slot)
    EXPECT_FALSE(zyl::workbookVector[slot].inUse);
}

TEST(SpreadsheetConversions, IntLongAndDouble) {
  struct IntCase {
    SheetValue value;
    std::string expected;  // the number or the error text
  };
  // The cases sit on the edges: 2147483647 is the largest int and one more is refused. Halves
  // round away from zero, so 2.5 gives 3 and -2.5 gives -3, and 2147483647.4 still fits because it
  // rounds down.
  const IntCase cases[] = {
      {SheetValue::Int(-4), "-4"},
      {boolValue(true), "1"},
      {longValue(2147483647), "2147483647"},
      {longValue(2147483648), "Long value out of range for conversion to int: 2147483648"},
      {SheetValue::Text("123"), "123"},
      {SheetValue::Text("12a"), "Invalid string value for conversion to int: 12a"},
      {SheetValue::Text(""), "Invalid string value for conversion to int: "},
      {SheetValue::Text("99999999999"), "String value out of range for conversion to int: 99999999999"},
      {doubleValue(2.5), "3"},
      {doubleValue(-2.5), "-3"},
      {doubleValue(2147483647.4), "2147483647"},
      {doubleValue(3e9), "Float value out of range for conversion to int: 3000000000.000000"},
      {ofType(TYPE_DATE), "Unsupported type for conversion to int."},
  };
  for (const IntCase& c : cases) {
    std::string got;
    try {
      got = std::to_string(zyl::getIntValue(c.value));
    } catch (const std::runtime_error& error) {
      got = error.what();
    }
    EXPECT_EQ(got, c.expected) << c.expected;
  }
  EXPECT_EQ(zyl::getLongValue(SheetValue::Text("123456789012")), 123456789012);
  EXPECT_EQ(zyl::getLongValue(doubleValue(-2.5)), -3);
  // Whole numbers must use up the entire text, so even a trailing blank is refused.
  EXPECT_EQ(failure([] { zyl::getLongValue(SheetValue::Text("1 ")); }),
            "Invalid string value for conversion to long: 1 ");
  // Doubles are read more loosely: the leading number counts and the rest is ignored, and only a
  // text without one is an error.
  EXPECT_EQ(zyl::getDoubleValue(SheetValue::Text("2.5kg")), 2.5);
  EXPECT_EQ(zyl::getDoubleValue(longValue(7)), 7.0);
  EXPECT_EQ(zyl::getDoubleValue(boolValue(true)), 1.0);
  EXPECT_EQ(failure([] { zyl::getDoubleValue(SheetValue::Text("kg")); }),
            "Invalid string value for conversion to double: kg");
  EXPECT_EQ(failure([] { zyl::getDoubleValue(ofType(TYPE_ARRAY)); }),
            "Unsupported type for conversion to double.");
}

TEST(SpreadsheetConversions, DateAndTimeTexts) {
  // The pattern shapes the date part only. A time ignores it: 86399 is one second short of a day,
  // so 23:59:59.
  EXPECT_EQ(zyl::ConvertDateTimeToString(86399, TYPE_TIME, "%d.%m.%Y"), "23:59:59");
  EXPECT_EQ(zyl::ConvertDateTimeToString(1709164800, TYPE_DATE, "%d.%m.%Y"), "29.02.2024");
  // A timestamp gets the time appended to the pattern's date: 1709214300 is 49500 seconds after
  // that midnight, which is 13:45:00.
  EXPECT_EQ(zyl::ConvertDateTimeToString(1709214300, TYPE_TIMESTAMP, "%Y-%m-%d"),
            "2024-02-29 13:45:00");
}

// Gives each test a workbook with the sheets One and Two, at indices 0 and 1. The functions under
// test take the slot and zero-based indices, not the handles that scripts use.
class WorkbookAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    slot = zyl::slotOfHandle(zyl::Excel_CreateWorkbook(nullptr, "/tmp/zyl-access.xlsx", false, "One"));
    zyl::Excel_AddSheet(slot, "Two");
  }
  // This also runs after a test that has freed the slot itself, so freeing has to accept a slot no
  // longer in use.
  void TearDown() override { zyl::Excel_FreeWorkbook(slot); }
  int32_t slot = -1;
};

TEST_F(WorkbookAccess, CellsBySlotAndIndex) {
  zyl::ExcelCell cell;
  cell.kind = zyl::kCellNumber;
  cell.number = 4.5;
  EXPECT_TRUE(zyl::direct::Excel_SetCellValue(slot, 0, 10, 3, cell));
  const zyl::ExcelSheet& sheet = zyl::workbookVector[static_cast<size_t>(slot)].sheets[0];
  // Writing at row index 10 and column index 3 makes 11 rows, and that row grows to 4 cells.
  ASSERT_EQ(sheet.cells.size(), 11u);
  EXPECT_EQ(sheet.cells[10].size(), 4u);
  EXPECT_EQ(sheet.rowCount, 0);  // counts are not changed
  EXPECT_EQ(zyl::direct::Excel_GetCellValue(slot, 0, 10, 3).number, 4.5);
  // Row 50 is past the stored rows. Reading there gives a default cell and no error, with -1
  // meaning no shared formula.
  const zyl::ExcelCell outside = zyl::direct::Excel_GetCellValue(slot, 0, 50, 0);
  EXPECT_EQ(outside.kind, zyl::kCellEmpty);
  EXPECT_EQ(outside.sharedFormulaIndex, -1);
  EXPECT_TRUE(zyl::direct::Excel_ApplyStyleToCell(slot, 0, 10, 3, 7));
  EXPECT_EQ(zyl::direct::Excel_GetCellValue(slot, 0, 10, 3).styleIndex, 7);
  // The row holds columns 0 to 3, so column 4 has no cell to style: the call answers false and
  // does not create one.
  EXPECT_FALSE(zyl::direct::Excel_ApplyStyleToCell(slot, 0, 10, 4, 7));
  EXPECT_EQ(failure([&] { zyl::direct::Excel_GetCellValue(slot, 2, 0, 0); }), "Invalid sheet index.");
  // Indices are zero-based but the message counts from 1, so row index -1 is reported as row 0.
  EXPECT_EQ(failure([&] { zyl::direct::Excel_SetCellValue(slot, 0, -1, 0, cell); }),
            "Cell outside the sheet: row 0, column 1");

  // Deleting the first sheet moves Two down to index 0, which leaves index 1 invalid.
  EXPECT_TRUE(zyl::direct::Excel_DeleteSheet(slot, 0));
  ASSERT_EQ(zyl::workbookVector[static_cast<size_t>(slot)].sheets.size(), 1u);
  EXPECT_EQ(zyl::workbookVector[static_cast<size_t>(slot)].sheets[0].name, "Two");
  EXPECT_EQ(failure([&] { zyl::direct::Excel_DeleteSheet(slot, 1); }), "Invalid sheet index.");
}

TEST_F(WorkbookAccess, StylesAndSharedStrings) {
  // The result is the new style's index: Default holds 0, so the clone gets 1 and is read as
  // styles[1] below.
  EXPECT_EQ(zyl::direct::Excel_AddStyle(slot, "Bold", "Default"), 1);
  EXPECT_EQ(failure([&] { zyl::direct::Excel_AddStyle(slot, "X", "Nope"); }), "Style to clone not found.");
  zyl::direct::Excel_SetStyleProperties(slot, "Bold", "bold", "true");
  zyl::direct::Excel_SetStyleProperties(slot, "Bold", "fontSize", "14");
  zyl::direct::Excel_SetStyleProperties(slot, "Bold", "fillColor", "FF0000");
  const zyl::ExcelStyle& style = zyl::workbookVector[static_cast<size_t>(slot)].styles[1];
  EXPECT_TRUE(style.font.bold);
  EXPECT_EQ(style.font.size, 14);
  EXPECT_EQ(style.fillColor.rgb, "FF0000");
  // Only the exact text "true" turns the option on. "TRUE" is no error but switches bold off, seen
  // through the reference taken above. Option names are just as strict about case.
  zyl::direct::Excel_SetStyleProperties(slot, "Bold", "bold", "TRUE");
  EXPECT_FALSE(style.font.bold);
  EXPECT_EQ(failure([&] { zyl::direct::Excel_SetStyleProperties(slot, "Bold", "Bold", "true"); }),
            "Invalid option name.");
  EXPECT_EQ(failure([&] { zyl::direct::Excel_SetStyleProperties(slot, "None", "bold", "true"); }),
            "Style not found.");

  // Shared strings are told apart by case, and adding a known one returns its first index instead
  // of a new entry.
  EXPECT_EQ(zyl::direct::Excel_AddSharedString(slot, "a"), 0);
  EXPECT_EQ(zyl::direct::Excel_AddSharedString(slot, "A"), 1);
  EXPECT_EQ(zyl::direct::Excel_AddSharedString(slot, "a"), 0);
  zyl::Excel_FreeWorkbook(slot);
  EXPECT_EQ(failure([&] { zyl::Excel_GetSharedString(slot, 0); }), "Invalid workbook index.");
  EXPECT_EQ(failure([&] { zyl::direct::Excel_AddStyle(slot, "X", "Default"); }), "Invalid workbook index.");
}

}  // namespace
