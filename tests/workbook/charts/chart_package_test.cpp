// Chart parts in a package: their names in a save and in a save-as beside a source's
// own chart parts, the targets of their placements and their content-type entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/chart_options.h"
#include "workbook/workbook_model.h"
#include "workbook/xlsx_parts.h"
#include "workbook/xlsx_writer.h"

namespace {

// The k-th chart goes to sheet k % 2, so three charts give sheet 0 charts 0 and 2 and sheet 1
// chart 1. The anchor that stands for one read from a file is appended last, which puts it at
// drawings[2] of sheet 0 when count is 3.
zyl::ExcelWorkbook workbookWithCharts(int count) {
  zyl::ExcelWorkbook workbook;
  workbook.sheets.resize(2);
  for (int k = 0; k < count; ++k) zyl::DefineChart(workbook, k % 2, nlohmann::json::object());
  // A chart anchor read from a file: its own target, no object index.
  workbook.sheets[0].drawings.emplace_back(zyl::DrawingObjectPlacement::Chart, "rId1",
                                           "../charts/chart1.xml");
  return workbook;
}

TEST(ChartParts, SaveNamesChartsByPosition) {
  zyl::ExcelWorkbook workbook = workbookWithCharts(3);
  // With no names taken, the number is the chart's index plus one. Chart 2 is the second drawing
  // of sheet 0, hence chart3.xml at drawings[1].
  zyl::AssignChartParts(workbook, {});
  EXPECT_EQ(workbook.charts[0].partName, "xl/charts/chart1.xml");
  EXPECT_EQ(workbook.charts[2].partName, "xl/charts/chart3.xml");
  EXPECT_EQ(workbook.sheets[0].drawings[0].target, "../charts/chart1.xml");
  EXPECT_EQ(workbook.sheets[1].drawings[0].target, "../charts/chart2.xml");
  EXPECT_EQ(workbook.sheets[0].drawings[1].target, "../charts/chart3.xml");
}

TEST(ChartParts, SaveAsPassesOverTheSourcesChartParts) {
  zyl::ExcelWorkbook workbook = workbookWithCharts(3);
  // Numbers 1 and 3 are taken, so the three charts get 2, 4 and 5. The style part and the workbook
  // part take no chart number.
  zyl::AssignChartParts(workbook, {"xl/charts/chart1.xml", "xl/charts/chart3.xml",
                                   "xl/charts/style1.xml", "xl/workbook.xml"});
  EXPECT_EQ(workbook.charts[0].partName, "xl/charts/chart2.xml");
  EXPECT_EQ(workbook.charts[1].partName, "xl/charts/chart4.xml");
  EXPECT_EQ(workbook.charts[2].partName, "xl/charts/chart5.xml");
  EXPECT_EQ(workbook.sheets[0].drawings[0].target, "../charts/chart2.xml");
  EXPECT_EQ(workbook.sheets[1].drawings[0].target, "../charts/chart4.xml");
  EXPECT_EQ(workbook.sheets[0].drawings[1].target, "../charts/chart5.xml");
  EXPECT_EQ(workbook.sheets[0].drawings[2].target, "../charts/chart1.xml");  // read: kept

  // The generated entries cover the workbook's own charts; the names passed in as taken get none
  // here.
  const std::string types = zyl::Excel_GenerateContentTypesXML(workbook);
  for (const char* name : {"/xl/charts/chart2.xml", "/xl/charts/chart4.xml", "/xl/charts/chart5.xml"})
    EXPECT_NE(types.find(std::string("PartName=\"") + name + "\""), std::string::npos) << name;
  EXPECT_EQ(types.find("/xl/charts/chart1.xml"), std::string::npos);
  EXPECT_EQ(types.find("/xl/charts/chart3.xml"), std::string::npos);
}

TEST(ChartParts, ChartsNeverSavedAreDeclaredByPosition) {
  // AssignChartParts is not called, so the name comes from the index alone: 1 gives chart2.xml.
  const zyl::ExcelWorkbook workbook = workbookWithCharts(2);
  EXPECT_EQ(zyl::ChartPartName(workbook, 1), "xl/charts/chart2.xml");
}

}  // namespace
