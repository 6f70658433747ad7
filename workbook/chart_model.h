// Charts of a workbook (`ExcelWorkbook::charts`): one `ExcelChart` per chart a script
// placed, built from its JSON options (workbook/chart_options.h) and written as a chart
// part when the workbook is saved (workbook/chart_writer.h). Charts live only in memory;
// they are never read back from a file.
//
// Plain value records. Word-valued options are kept as the int codes of their word
// tables (chart_options.h); cell ranges are kept as the formula text the script gave
// ("Sheet1!$B$2:$B$9") and never checked. Some fields are kept for the options they
// came from but not written to the chart part (engine, bubble sizes, per-series type
// and order, chart-level labels, legend font, gap width and overlap, bubble
// settings, showHiddenData).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/color_info.h"

namespace zyl {

enum ChartType : int32_t {
  kChartColumn = 0,
  kChartBar = 1,
  kChartLine = 2,
  kChartArea = 3,
  kChartPie = 4,
  kChartDoughnut = 5,
  kChartScatter = 6,
  kChartBubble = 7,
  kChartRadar = 8,
  kChartStock = 9,
  kChartSurface = 10,
  kChartPieOfPie = 11,
  kChartWaterfall = 12,
  kChartHistogram = 13,
  kChartPareto = 14,
  kChartBoxWhisker = 15,
  kChartTreemap = 16,
  kChartSunburst = 17,
  kChartFunnel = 18,
};

// Which axis an `Axis` record was given as.
enum AxisRole : int32_t { kCategoryAxis = 0, kValueAxis = 1, kSecondaryValueAxis = 2 };

struct FillFmt {
  colorInfo color;
  bool noFill = false;
};

struct LineFmt {
  colorInfo color;
  double widthPt = 0.0;  // points; 0 leaves the width to the reader
  int32_t dash = 0;      // parseDash code
};

// Fill and outline of a series, a data point, the legend or the plot area.
struct ShapeProps {
  FillFmt fill;
  LineFmt line;
};

struct MarkerFmt {
  int32_t type = 0;  // parseMarker code
  int32_t size = 5;
  colorInfo fill;
  colorInfo line;
};

struct DataLabels {
  bool show = false;
  int32_t position = 2;  // parseDLPos code: outside end
  std::string separator = ", ";
  std::string numberFormat = "General";
  bool showSeriesName = false;
  bool showCategoryName = false;
  bool showValue = false;
  bool showLegendKey = false;
  bool showLeaderLines = false;
};

// The style of one data point (0-based idx; -1 until given).
struct PointStyle {
  int32_t idx = -1;
  ShapeProps style;
};

struct Series {
  std::string name;
  std::string categories;  // range of the category labels
  std::string values;      // range of the values
  std::string xValues;     // scatter series
  std::string yValues;
  std::string bubbleSize;
  int32_t chartType = kChartColumn;
  bool axis = false;  // on the secondary value axis
  int32_t stack = 0;  // parseStacking code; the first series' sets a bar chart's grouping
  int32_t order = -1;
  ShapeProps style;
  MarkerFmt marker;
  DataLabels dataLabels;
  std::vector<colorInfo> colors;  // fill of data point k; an empty colour keeps the position
  std::vector<PointStyle> points;
};

struct Axis {
  int32_t role = kCategoryAxis;
  int32_t type = 0;  // parseAxisType code: automatic, date, category
  std::string title;
  double min = NAN;  // NaN: automatic
  double max = NAN;
  double majorUnit = NAN;
  double minorUnit = NAN;
  int32_t orientation = 0;  // parseOrientation code
  int32_t crosses = 0;      // parseCrosses code
  int32_t labelAngle = 0;   // degrees; 0 writes no rotation
  std::string numberFormat;
  int32_t majorTickMark = 2;  // parseTick code: outside
  int32_t minorTickMark = 0;  // none
  bool showMajorGrid = false;
  bool showMinorGrid = false;
  LineFmt majorGrid;
  LineFmt minorGrid;
};

struct Legend {
  bool show = true;
  int32_t position = 0;  // parseLegendPos code: right
  bool overlay = false;
  int32_t font = 10;
  ShapeProps style;  // only the fill and line colours are set from options
};

struct PlotOptions {
  bool clustered = true;
  int32_t gapWidth = 150;
  int32_t overlap = 0;
  bool smooth = false;
  int32_t firstSliceAngle = 0;
  int32_t holeSize = 50;
  bool varyColorsByPoint = false;
  int32_t bubbleScale = 100;
  bool showNegativeBubbles = true;
};

// Top-left cell (1-based) and size of the chart's frame, in drawing user units; a size
// of 0 draws the frame 480 by 288 pixels.
struct ChartAnchor {
  int32_t row = 1;
  int32_t col = 1;
  double width = 0.0;
  double height = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  double scaleX = 1.0;
  double scaleY = 1.0;
};

// The axis numbers of every chart part: the category (or scatter X) axis, the value
// axis, the secondary value axis, and the hidden category axis that carries the
// secondary chart group.
struct AxisIds {
  uint32_t category = 100000;
  uint32_t value = 100001;
  uint32_t secondaryValue = 100002;
  uint32_t secondaryCategory = 100003;
};

struct ExcelChart {
  int32_t engine = 0;  // parseEngine code; every chart is written in the classic form
  int32_t type = kChartColumn;
  std::string name;  // chart title; empty: none
  ChartAnchor anchor;
  std::vector<Series> series;
  Axis categoryAxis;
  Axis valueAxis;
  Axis secondaryValueAxis;
  Legend legend;
  DataLabels dataLabels;
  PlotOptions plot;
  ShapeProps plotArea;
  int32_t displayBlanksAs = 0;  // parseDisplayBlanks code: gap
  bool showHiddenData = false;
  // Part name the last save wrote the chart under ("xl/charts/chart3.xml"); empty
  // before the first save, which uses "xl/charts/chart" + (position + 1) + ".xml".
  std::string partName;
};

}  // namespace zyl
