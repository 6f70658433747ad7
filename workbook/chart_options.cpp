// Chart options: the JSON of excel_placechart turned into a chart anchored on a sheet.
#include "workbook/chart_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "workbook/style_options.h"  // ParseColorInfoJSON
#include "workbook/workbook_model.h"

namespace zyl {
namespace {

using json = nlohmann::json;

struct WordCode {
  std::string_view word;  // canonical
  int32_t code;
};

int32_t lookUp(std::span<const WordCode> table, std::string_view word, int32_t fallback) {
  const std::string canonical = toCanonical(word);
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const WordCode& row) { return row.word == canonical; });
  return found == table.end() ? fallback : found->code;
}

constexpr WordCode kEngineWords[] = {{"cx", 1}, {"modern", 1}, {"2016", 1}, {"chartex", 1}};

constexpr WordCode kTypeWords[] = {
    {"col", kChartColumn},       {"column", kChartColumn},
    {"clusteredcolumn", kChartColumn}, {"bar", kChartBar},
    {"line", kChartLine},        {"area", kChartArea},
    {"pie", kChartPie},          {"doughnut", kChartDoughnut},
    {"donut", kChartDoughnut},   {"scatter", kChartScatter},
    {"xy", kChartScatter},       {"bubble", kChartBubble},
    {"radar", kChartRadar},      {"stock", kChartStock},
    {"ohlc", kChartStock},       {"candlestick", kChartStock},
    {"surface", kChartSurface},  {"surface3d", kChartSurface},
    {"ofpie", kChartPieOfPie},   {"pieofpie", kChartPieOfPie},
    {"barofpie", kChartPieOfPie}, {"waterfall", kChartWaterfall},
    {"histogram", kChartHistogram}, {"pareto", kChartPareto},
    {"boxwhisker", kChartBoxWhisker}, {"boxplot", kChartBoxWhisker},
    {"boxandwhisker", kChartBoxWhisker}, {"treemap", kChartTreemap},
    {"sunburst", kChartSunburst}, {"funnel", kChartFunnel},
};

constexpr WordCode kLegendWords[] = {{"l", 1},      {"left", 1},   {"t", 2},  {"top", 2},
                                     {"b", 3},      {"bottom", 3}, {"corner", 4}, {"tr", 4},
                                     {"topright", 4}};

constexpr WordCode kLabelPositionWords[] = {
    {"center", 0},  {"centre", 0}, {"insideend", 1}, {"inside", 1}, {"outsideend", 2},
    {"outside", 2}, {"left", 3},   {"right", 4},     {"top", 5},    {"bottom", 6}};

constexpr WordCode kAxisTypeWords[] = {{"date", 1}, {"time", 1}, {"category", 2}, {"cat", 2}};
constexpr WordCode kOrientationWords[] = {{"maxmin", 1}, {"desc", 1}};
constexpr WordCode kCrossesWords[] = {{"min", 1}, {"max", 2}};
constexpr WordCode kTickWords[] = {{"in", 1}, {"out", 2}, {"cross", 3}};
constexpr WordCode kBlanksWords[] = {{"0", 1}, {"zero", 1}, {"span", 2}, {"connect", 2}};
constexpr WordCode kStackingWords[] = {{"stacked", 1},       {"stack", 1},   {"clusteredfalse", 1},
                                       {"percentstacked", 2}, {"percent", 2}, {"100", 2},
                                       {"100percent", 2}};
constexpr WordCode kMarkerWords[] = {{"none", 1},    {"circle", 2},  {"dot", 2},
                                     {"square", 3},  {"diamond", 4}, {"triangle", 5},
                                     {"x", 6},       {"cross", 6}};
constexpr WordCode kDashWords[] = {{"dash", 1}, {"dot", 2}, {"dashdot", 3}, {"dashdotdot", 4}};
constexpr WordCode kSizeWords[] = {{"width", 1}};

// The value under `key`, or null when the key is absent or `object` is not an object.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A word key: absent leaves the field; anything but a string (null included) throws.
void jword(const json& object, std::string_view key, int32_t& destination,
           int32_t (*parse)(std::string_view)) {
  if (const json* value = member(object, key)) destination = parse(value->get<std::string>());
}

// A colour key: present values are read as colour objects, anything else gives an empty
// colour.
void jcolor(const json& object, std::string_view key, colorInfo& destination) {
  if (const json* value = member(object, key)) ParseColorInfoJSON(*value, destination, false);
}

// Data-label keys of a series (with the leader lines) or of the chart.
void loadDataLabels(const json& options, DataLabels& labels, bool leaderLines) {
  jget(options, "show", labels.show);
  jword(options, "position", labels.position, parseDLPos);
  jget(options, "separator", labels.separator);
  jget(options, "numberFormat", labels.numberFormat);
  jget(options, "showSeriesName", labels.showSeriesName);
  jget(options, "showCategoryName", labels.showCategoryName);
  jget(options, "showValue", labels.showValue);
  jget(options, "showLegendKey", labels.showLegendKey);
  if (leaderLines) jget(options, "showLeaderLines", labels.showLeaderLines);
}

void loadSeriesStyle(const json& style, Series& series) {
  if (!style.is_object()) return;
  if (const json* fill = member(style, "fill")) {
    ParseColorInfoJSON(*fill, series.style.fill.color, false);
    jget(*fill, "noFill", series.style.fill.noFill);
  }
  if (const json* line = member(style, "line")) {
    ParseColorInfoJSON(*line, series.style.line.color, false);
    jget(*line, "widthPt", series.style.line.widthPt);
    jword(*line, "dash", series.style.line.dash, parseDash);
  }
  if (const json* marker = member(style, "marker")) {
    jword(*marker, "type", series.marker.type, parseMarker);
    jget(*marker, "size", series.marker.size);
    colorInfo color;
    ParseColorInfoJSON(*marker, color, false);
    series.marker.fill = color;
    series.marker.line = std::move(color);
  }
}

// "colors": one fill per data point; strings are colour texts carrying "coloralpha",
// anything else an empty colour that keeps the position.
void loadPointColors(const json& options, Series& series) {
  const json* colors = member(options, "colors");
  if (colors == nullptr || !colors->is_array()) return;
  double alpha = 1.0;
  jget(options, "coloralpha", alpha);
  series.colors.clear();
  series.colors.reserve(colors->size());
  for (const json& element : *colors) {
    colorInfo color;
    if (element.is_string())
      ParseColorInfoJSON(json{{"color", element}, {"alpha", alpha}}, color, false);
    series.colors.push_back(std::move(color));
  }
}

// "points": styles of single data points; elements without "idx" are passed over.
void loadPointStyles(const json& options, Series& series) {
  const json* points = member(options, "points");
  if (points == nullptr || !points->is_array()) return;
  series.points.clear();
  for (const json& element : *points) {
    const json* idx = member(element, "idx");
    if (idx == nullptr) continue;
    PointStyle point;
    point.idx = idx->get<int32_t>();
    if (const json* style = member(element, "style"); style != nullptr && style->is_object()) {
      jcolor(*style, "fill", point.style.fill.color);
      if (const json* line = member(*style, "line")) {
        ParseColorInfoJSON(*line, point.style.line.color, false);
        if (const json* width = member(*line, "widthPt"))
          point.style.line.widthPt = width->get<double>();
      }
    }
    series.points.push_back(std::move(point));
  }
}

Series loadSeries(const json& options) {
  Series series;
  jget(options, "name", series.name);
  jget(options, "categories", series.categories);
  jget(options, "values", series.values);
  jget(options, "xValues", series.xValues);
  jget(options, "yValues", series.yValues);
  jget(options, "bubbleSize", series.bubbleSize);
  jword(options, "chartType", series.chartType, parseType);
  std::string axis;
  if (member(options, "axis") != nullptr) {
    jget(options, "axis", axis);
    series.axis = axis == "secondary";
  }
  jword(options, "stack", series.stack, parseStacking);
  jget(options, "order", series.order);
  if (const json* style = member(options, "style")) loadSeriesStyle(*style, series);
  loadPointColors(options, series);
  loadPointStyles(options, series);
  if (const json* labels = member(options, "dataLabels"))
    loadDataLabels(*labels, series.dataLabels, true);
  return series;
}

void loadAnchor(const json& options, ChartAnchor& anchor) {
  const auto integer = [&](std::string_view key, int32_t& field) {
    const json* value = member(options, key);
    if (value != nullptr && value->is_number_integer()) field = value->get<int32_t>();
  };
  const auto number = [&](std::string_view key, double& field) {
    const json* value = member(options, key);
    if (value != nullptr && value->is_number()) field = value->get<double>();
  };
  integer("row", anchor.row);
  integer("col", anchor.col);
  number("width", anchor.width);
  number("height", anchor.height);
  number("offsetX", anchor.offsetX);
  number("offsetY", anchor.offsetY);
  number("scaleX", anchor.scaleX);
  number("scaleY", anchor.scaleY);
}

void loadLegend(const json& options, Legend& legend) {
  legend = Legend();
  jget(options, "show", legend.show);
  jword(options, "position", legend.position, parseLegendPos);
  jget(options, "overlay", legend.overlay);
  jget(options, "font", legend.font);
  jcolor(options, "fill", legend.style.fill.color);
  jcolor(options, "line", legend.style.line.color);
}

// A line given without a thickness (or with 0) is one point wide.
void loadPlotArea(const json& options, ShapeProps& plotArea) {
  jget_color2(options, "fill", plotArea.fill.color);
  jget_color2(options, "line", plotArea.line.color);
  if (const json* line = member(options, "line")) {
    double thickness = 0.0;
    jget(*line, "thickness", thickness);
    plotArea.line.widthPt = thickness == 0.0 ? 1.0 : thickness;
  }
}

void loadPlot(const json& options, PlotOptions& plot) {
  jget(options, "clustered", plot.clustered);
  jget(options, "gapWidth", plot.gapWidth);
  jget(options, "overlap", plot.overlap);
  jget(options, "smooth", plot.smooth);
  jget(options, "firstSliceAngle", plot.firstSliceAngle);
  jget(options, "holeSize", plot.holeSize);
  jget(options, "varyColorsByPoint", plot.varyColorsByPoint);
  jget(options, "bubbleScale", plot.bubbleScale);
  jget(options, "showNegativeBubbles", plot.showNegativeBubbles);
}

// The quotient |value| / 10^k brought to [10, 100), and 10^|k| to scale back; a
// quotient within a few units in the last place of a whole number counts as that
// number, so bounds that already have two significant digits stay as they are.
struct TwoDigits {
  double quotient;
  double scale;
  bool divide;  // value = quotient / scale, otherwise quotient * scale
};

TwoDigits twoDigits(double magnitude) {
  int exponent = static_cast<int>(std::floor(std::log10(magnitude))) - 1;
  TwoDigits digits{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    digits.divide = exponent < 0;
    digits.scale = std::pow(10.0, std::abs(exponent));
    digits.quotient = digits.divide ? magnitude * digits.scale : magnitude / digits.scale;
    if (digits.quotient >= 100.0) {
      ++exponent;
    } else if (digits.quotient < 10.0) {
      --exponent;
    } else {
      break;
    }
  }
  const double whole = std::round(digits.quotient);
  if (std::fabs(digits.quotient - whole) <= 1e-9 * whole) digits.quotient = whole;
  return digits;
}

template <double (*Round)(double)>
double roundBound(double value) {
  if (value == 0.0 || !std::isfinite(value)) return value;
  const TwoDigits digits = twoDigits(std::fabs(value));
  const double rounded = Round(digits.quotient);
  const double magnitude = digits.divide ? rounded / digits.scale : rounded * digits.scale;
  return std::copysign(magnitude, value);
}

double floorOf(double value) { return std::floor(value); }
double ceilOf(double value) { return std::ceil(value); }

}  // namespace

std::string toCanonical(std::string_view text) {
  std::string canonical;
  canonical.reserve(text.size());
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '&' || c == '-' || c == '_')
      continue;
    canonical.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return canonical;
}

int32_t parseEngine(std::string_view word) { return lookUp(kEngineWords, word, 0); }
int32_t parseType(std::string_view word) { return lookUp(kTypeWords, word, kChartColumn); }
int32_t parseLegendPos(std::string_view word) { return lookUp(kLegendWords, word, 0); }
int32_t parseDLPos(std::string_view word) { return lookUp(kLabelPositionWords, word, 2); }
int32_t parseAxisType(std::string_view word) { return lookUp(kAxisTypeWords, word, 0); }
int32_t parseOrientation(std::string_view word) { return lookUp(kOrientationWords, word, 0); }
int32_t parseCrosses(std::string_view word) { return lookUp(kCrossesWords, word, 0); }
int32_t parseTick(std::string_view word) { return lookUp(kTickWords, word, 0); }
int32_t parseDisplayBlanks(std::string_view word) { return lookUp(kBlanksWords, word, 0); }
int32_t parseStacking(std::string_view word) { return lookUp(kStackingWords, word, 0); }
int32_t parseMarker(std::string_view word) { return lookUp(kMarkerWords, word, 0); }
int32_t parseDash(std::string_view word) { return lookUp(kDashWords, word, 0); }
int32_t parseSizeRep(std::string_view word) { return lookUp(kSizeWords, word, 0); }

void jget(const json& object, std::string_view key, std::string& destination) {
  const json* value = member(object, key);
  if (value != nullptr && !value->is_null()) destination = value->get<std::string>();
}

void jget(const json& object, std::string_view key, double& destination) {
  const json* value = member(object, key);
  if (value != nullptr && !value->is_null()) destination = value->get<double>();
}

void jget(const json& object, std::string_view key, bool& destination) {
  const json* value = member(object, key);
  if (value != nullptr && !value->is_null()) destination = value->get<bool>();
}

void jget(const json& object, std::string_view key, int32_t& destination) {
  const json* value = member(object, key);
  if (value != nullptr && !value->is_null()) destination = value->get<int32_t>();
}

void jget_color2(const json& object, std::string_view key, colorInfo& destination) {
  const json* value = member(object, key);
  if (value != nullptr && !value->is_null()) ParseColorInfoJSON(*value, destination, false);
}

double RoundAxisMin(double value) { return roundBound<floorOf>(value); }
double RoundAxisMax(double value) { return roundBound<ceilOf>(value); }

Axis loadAxis(const json& options, AxisRole role) {
  Axis axis;
  axis.role = role;
  jword(options, "type", axis.type, parseAxisType);
  jget(options, "title", axis.title);
  jget(options, "min", axis.min);
  axis.min = RoundAxisMin(axis.min);
  jget(options, "max", axis.max);
  axis.max = RoundAxisMax(axis.max);
  jget(options, "majorUnit", axis.majorUnit);
  jget(options, "minorUnit", axis.minorUnit);
  jword(options, "orientation", axis.orientation, parseOrientation);
  jword(options, "crosses", axis.crosses, parseCrosses);
  jget(options, "labelAngle", axis.labelAngle);
  jget(options, "numberFormat", axis.numberFormat);
  jword(options, "majorTickMark", axis.majorTickMark, parseTick);
  jword(options, "minorTickMark", axis.minorTickMark, parseTick);
  jget(options, "showMajorGrid", axis.showMajorGrid);
  jget(options, "showMinorGrid", axis.showMinorGrid);
  if (const json* grid = member(options, "majorGridlines"); grid != nullptr && grid->is_object()) {
    jcolor(*grid, "line", axis.majorGrid.color);
    if (const json* line = member(*grid, "line")) jget(*line, "widthPt", axis.majorGrid.widthPt);
  }
  return axis;
}

ExcelChart LoadChartFromJson(const json& options) {
  ExcelChart chart;
  jword(options, "engine", chart.engine, parseEngine);
  jword(options, "type", chart.type, parseType);
  jget(options, "name", chart.name);
  if (const json* anchor = member(options, "anchor"); anchor != nullptr && !anchor->is_null())
    loadAnchor(*anchor, chart.anchor);
  if (const json* series = member(options, "series"); series != nullptr && series->is_array()) {
    chart.series.reserve(series->size());
    for (const json& element : *series) chart.series.push_back(loadSeries(element));
  }
  if (const json* axes = member(options, "axes"); axes != nullptr && axes->is_object()) {
    if (const json* axis = member(*axes, "category"))
      chart.categoryAxis = loadAxis(*axis, kCategoryAxis);
    if (const json* axis = member(*axes, "value")) chart.valueAxis = loadAxis(*axis, kValueAxis);
    if (const json* axis = member(*axes, "secondaryValue"))
      chart.secondaryValueAxis = loadAxis(*axis, kSecondaryValueAxis);
  }
  if (const json* legend = member(options, "legend")) loadLegend(*legend, chart.legend);
  if (const json* plotArea = member(options, "plotArea")) loadPlotArea(*plotArea, chart.plotArea);
  if (const json* labels = member(options, "dataLabels"))
    loadDataLabels(*labels, chart.dataLabels, false);
  if (const json* plot = member(options, "plot")) loadPlot(*plot, chart.plot);
  jword(options, "displayBlanksAs", chart.displayBlanksAs, parseDisplayBlanks);
  jget(options, "showHiddenData", chart.showHiddenData);
  return chart;
}

void DefineChart(ExcelWorkbook& workbook, int32_t sheetIndex, const json& options) {
  ExcelChart chart = LoadChartFromJson(options);
  const ChartAnchor anchor = chart.anchor;
  ExcelSheet& sheet = workbook.sheets.at(static_cast<std::size_t>(sheetIndex));
  const auto index = static_cast<int32_t>(workbook.charts.size());
  DrawingObjectPlacement placement =
      MakeChartPlacement(index, anchor.row, anchor.col, anchor.width, anchor.height,
                         anchor.offsetX, anchor.offsetY, anchor.scaleX, anchor.scaleY);
  sheet.drawings.reserve(sheet.drawings.size() + 1);
  workbook.charts.push_back(std::move(chart));
  sheet.drawings.push_back(std::move(placement));
}

DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height) {
  return MakeChartPlacement(objectIndex, row, col, width, height, 0.0, 0.0, 1.0, 1.0);
}

DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height, double offsetX,
                                          double offsetY, double scaleX, double scaleY) {
  DrawingObjectPlacement placement(objectIndex, row, col, width, height, offsetX, offsetY,
                                   scaleX, scaleY);
  placement.type = DrawingObjectPlacement::Chart;
  return placement;
}

}  // namespace zyl
