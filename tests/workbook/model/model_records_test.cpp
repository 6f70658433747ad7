// Defaults of the workbook records and the built-in number-format table.
#include <gtest/gtest.h>

#include "workbook/workbook_model.h"

namespace {

using zyl::ExcelStyle;

// Builds workbook records directly, with no registry or file behind them, and compares their
// fields with written-out values. The tests go from default values and copied cells through
// constructors to two free functions, one that classes number-format ids and one that guards
// protected sheets. Each test makes its own records, so none depends on another having run first.
TEST(WorkbookRecords, DefaultsOfFontColourTableAndCell) {
  const zyl::fontInfo font;
  EXPECT_EQ(font.size, 11);
  EXPECT_FALSE(font.underline);
  EXPECT_FALSE(font.bold);

  zyl::colorInfo colour;
  EXPECT_DOUBLE_EQ(colour.alpha, 1.0);
  EXPECT_TRUE(colour.empty());
  // The two tints sit on either side of the point where empty() starts to count a tint: 0.00001
  // makes the colour non-empty, -0.000009 leaves it empty. A plain comparison with zero would fail
  // the second check.
  colour.tint = 0.00001;
  EXPECT_FALSE(colour.empty());
  colour.tint = -0.000009;
  EXPECT_TRUE(colour.empty());
  // Tint returns to zero so that the theme alone has to make the colour non-empty.
  colour.tint = 0.0;
  colour.theme = "1";
  EXPECT_FALSE(colour.empty());

  const zyl::ExcelTable table("T1", "A1:B3");
  EXPECT_EQ(table.style, "TableStyleMedium2");
  EXPECT_TRUE(table.showRowStripes);
  EXPECT_FALSE(table.showColumnStripes || table.showFirstColumn || table.showLastColumn ||
               table.totalsRowShown);

  const zyl::ExcelCell cell;
  EXPECT_EQ(cell.kind, zyl::kCellEmpty);
  EXPECT_EQ(cell.styleIndex, 0);
  EXPECT_EQ(cell.sharedFormulaIndex, -1);
  EXPECT_FALSE(cell.noValue);
}

// The formula, shared-formula range and merge fields sit in a record of their own: a
// copy owns its own, and a field set back to its default reads as it did before.
TEST(WorkbookRecords, CellCopiesKeepTheirOwnFormulaAndMerge) {
  zyl::ExcelCell cell;
  cell.setFormula("A1*2");
  cell.setSharedFormulaRef("B1:B4");
  cell.sharedFormulaIndex = 3;
  cell.setMergeSpans(2, 0);
  // The copy is taken once the fields are filled, so both cells start equal and a later difference
  // can come just from the setters called on the copy.
  zyl::ExcelCell copy = cell;
  copy.setFormula("");
  copy.setMergeSpans(0, 5);
  copy.setMergeAnchor(7, 8);
  EXPECT_EQ(cell.formula(), "A1*2");
  EXPECT_EQ(cell.sharedFormulaRef(), "B1:B4");
  EXPECT_EQ(cell.sharedFormulaIndex, 3);
  EXPECT_EQ(cell.rowSpan(), 2);
  EXPECT_EQ(cell.colSpan(), 0);
  EXPECT_EQ(cell.mergeAnchorRow(), 0);
  EXPECT_EQ(copy.formula(), "");
  // Clearing the formula text leaves the shared-formula index alone; the two are reset separately.
  EXPECT_EQ(copy.sharedFormulaIndex, 3);
  EXPECT_EQ(copy.colSpan(), 5);
  EXPECT_EQ(copy.mergeAnchorColumn(), 8);

  // Now the copying runs the other way: cell takes over index 3, range B1:B4, spans 0 and 5 and
  // anchor 7, 8. Resetting them in cell must leave those values in copy.
  cell = copy;
  cell.setSharedFormulaRef("");
  cell.sharedFormulaIndex = -1;
  cell.setMergeSpans(0, 0);
  cell.setMergeAnchor(0, 0);
  EXPECT_EQ(cell.sharedFormulaRef(), "");
  EXPECT_EQ(cell.sharedFormulaIndex, -1);
  EXPECT_EQ(cell.colSpan(), 0);
  EXPECT_EQ(copy.sharedFormulaRef(), "B1:B4");
  EXPECT_EQ(copy.mergeAnchorRow(), 7);
}

TEST(WorkbookRecords, StyleConstructors) {
  // Both colours are plain strings, so swapped arguments would still compile; different values for
  // font and fill expose a mix-up.
  const ExcelStyle named("Head", "Arial", "FF0000", 14, "00FF00", "solid");
  EXPECT_EQ(named.name, "Head");
  EXPECT_EQ(named.font.name, "Arial");
  EXPECT_EQ(named.font.color.rgb, "FF0000");
  EXPECT_EQ(named.font.size, 14);
  EXPECT_EQ(named.fillColor.rgb, "00FF00");
  EXPECT_EQ(named.fillPattern, "solid");
  EXPECT_FALSE(named.font.bold || named.font.italic);
  EXPECT_EQ(named.numFmtId, 0);
  EXPECT_EQ(named.styleType, ExcelStyle::NotDateTime);

  zyl::ExcelBorders borders;
  borders.top = "thin";
  zyl::colorInfo fill;
  fill.rgb = "FFFFFF00";
  const ExcelStyle differential(borders, fill);
  EXPECT_EQ(differential.borders.top, "thin");
  EXPECT_EQ(differential.fillColor.rgb, "FFFFFF00");
  EXPECT_TRUE(differential.name.empty());
}

TEST(WorkbookRecords, DrawingPlacementConstructors) {
  const zyl::DrawingObjectPlacement chart(2, 3, 4, 480, 300);
  // Despite the variable's name, this constructor yields type Image.
  EXPECT_EQ(chart.type, zyl::DrawingObjectPlacement::Image);
  EXPECT_EQ(chart.objectIndex, 2);
  EXPECT_DOUBLE_EQ(chart.offsetX, 0.0);
  EXPECT_DOUBLE_EQ(chart.scaleX, 1.0);
  EXPECT_DOUBLE_EQ(chart.scaleY, 1.0);

  const zyl::DrawingObjectPlacement read(zyl::DrawingObjectPlacement::Chart, "rId3",
                                         "../charts/chart1.xml");
  // Built from a relationship id and a target, the placement has no object index yet and holds -1.
  EXPECT_EQ(read.objectIndex, -1);
  EXPECT_EQ(read.relId, "rId3");
  EXPECT_EQ(read.row, 0);
  EXPECT_FALSE(read.skip);
  EXPECT_FALSE(read.keptAnchor);
}

TEST(WorkbookRecords, BuiltinNumberFormatClasses) {
  // Ids 17 and 18 are neighbours in different classes, and -1 and 164 check that ids outside the
  // built-in range fall back to NotDateTime.
  const struct {
    int32_t id;
    ExcelStyle::StyleType expected;
  } cases[] = {
      {14, ExcelStyle::Date},     {17, ExcelStyle::Date},     {58, ExcelStyle::Date},
      {75, ExcelStyle::Date},     {18, ExcelStyle::Time},     {20, ExcelStyle::Time},
      {47, ExcelStyle::Time},     {81, ExcelStyle::Time},     {22, ExcelStyle::DateTime},
      {78, ExcelStyle::DateTime}, {0, ExcelStyle::NotDateTime}, {49, ExcelStyle::NotDateTime},
      {37, ExcelStyle::NotDateTime}, {-1, ExcelStyle::NotDateTime}, {164, ExcelStyle::NotDateTime},
  };
  for (const auto& c : cases) EXPECT_EQ(zyl::builtinFormatStyleType(c.id), c.expected) << c.id;
}

TEST(WorkbookRecords, ProtectedSheetRefusesChanges) {
  zyl::ExcelSheet sheet;
  EXPECT_NO_THROW(zyl::verifySheetNotProtected(sheet));
  sheet.protection.isProtected = true;
  // A try block is used because the message text is compared too; FAIL() reports the case where
  // the guard lets the call through.
  try {
    zyl::verifySheetNotProtected(sheet);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Cannot modify a protected sheet. Either unprotect it with the "
                 "Excel_SheetProtection function, or open the document in excel and unprotect "
                 "it first");
  }
}

}  // namespace
