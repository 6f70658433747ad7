// The chart part of one chart, a DrawingML chart built from its model.
#include "workbook/chart_writer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "workbook/drawings.h"
#include "workbook/workbook_model.h"
#include "workbook/xml_namespaces.h"

namespace zyl {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Turns one chart model into the XML text of its DrawingML part, and also writes the frame that
// shows a chart on a sheet. For the part, one object holds a single XML document. Its print step
// builds the root, title, plot area, legend and blank handling from top to bottom, and helpers
// append to the parent they are given. Children are only appended, so the order of the calls is
// the order of the elements, which the chart schema fixes. Chart groups and axes are tied together
// by numeric ids from one set, so both sides must use the same pair. The frame goes into the
// caller's document instead.
constexpr const char* kChartNamespace = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr const char* kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";

// Label positions by parseDLPos code, and the codes each kind of chart group accepts.
constexpr const char* kLabelPositions[] = {"ctr", "inEnd", "outEnd", "l", "r", "t", "b"};
// Indexed by the model's codes. The range tests in tickWord, crossesWord, legend and
// labelPositionAllowed repeat the lengths of these tables, so a new entry needs its test widened
// too.
constexpr const char* kTickMarks[] = {"none", "in", "out", "cross"};
constexpr const char* kCrosses[] = {"autoZero", "min", "max"};
constexpr const char* kLegendPositions[] = {"r", "l", "t", "b", "tr"};
// Marker symbols by parseMarker code (0, automatic, writes none).
constexpr const char* kMarkerSymbols[] = {"", "none", "circle", "square", "diamond", "triangle", "x"};

// Nearest integer, halves away from zero, held inside the 64-bit range.
int64_t roundedInt(double value) {
  // The negated comparison also catches NaN, for which every comparison is false; NaN gives 0 and
  // a large negative value gives the minimum. llround has no defined result outside the 64-bit
  // range, so both ends are cut off before it is called.
  if (!(value > -9.2e18)) return value != value ? 0 : std::numeric_limits<int64_t>::min();
  if (value > 9.2e18) return std::numeric_limits<int64_t>::max();
  return std::llround(value);
}

// "%.17g" without the locale: 1200 -> 1200, 0.5 -> 0.5.
std::string seventeenDigits(double value) {
  char buffer[40];
  // Seventeen significant digits are enough for any double to read back as the same value, at the
  // price of longer texts: 0.1 becomes 0.10000000000000001. The longest result, with sign, point
  // and a three-digit exponent, is 24 characters, so the buffer has room to spare.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// A text as XML 1.0 can carry it: control characters other than tab, line feed and
// carriage return are dropped (a part holding one would not parse).
std::string xmlText(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the test below as control characters. The unsigned copy keeps them. Zero bytes are dropped
    // as well, so a later c_str() carries the whole text.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    kept.push_back(c);
  }
  return kept;
}

// Builds the elements of one chart part in one document.
class ChartPart {
 public:
  // Creates the element in the shared document and makes it the last child of `parent`. The
  // document owns the element, so the returned pointer is valid as long as this object and must
  // not be deleted.
  XMLElement* add(XMLElement* parent, const char* name) {
    XMLElement* element = doc_.NewElement(name);
    parent->InsertEndChild(element);
    return element;
  }
  // Most chart settings are an element with a single `val` attribute. tinyxml2 copies the text, so
  // a temporary string may be passed, as number() does.
  XMLElement* value(XMLElement* parent, const char* name, const char* val) {
    XMLElement* element = add(parent, name);
    element->SetAttribute("val", val);
    return element;
  }
  // Axis ids and 32-bit codes widen to this overload without loss.
  XMLElement* value(XMLElement* parent, const char* name, int64_t val) {
    XMLElement* element = add(parent, name);
    element->SetAttribute("val", val);
    return element;
  }
  // A child holding `text`, less the characters XML cannot carry.
  XMLElement* textElement(XMLElement* parent, const char* name, const std::string& text) {
    XMLElement* element = add(parent, name);
    element->SetText(xmlText(text).c_str());
    return element;
  }
  XMLElement* flag(XMLElement* parent, const char* name, bool on) {
    return value(parent, name, on ? "1" : "0");
  }
  XMLElement* number(XMLElement* parent, const char* name, double val) {
    return value(parent, name, seventeenDigits(val).c_str());
  }

  std::string print(const ExcelChart& chart);

 private:
  // Which chart group is being written: its type, the ids of its two axes and the
  // positions (in the chart's list) of its series.
  struct Group {
    int32_t type;
    // Both ids must also be given to the axes written after the group; print() passes the same
    // values to the group and to its axes.
    uint32_t categoryId;
    uint32_t valueId;
    // Positions rather than copies, so that a series keeps its number in the whole chart as c:idx
    // and c:order even when the series are split over two groups.
    std::vector<size_t> series;
  };

  void title(XMLElement* parent, const std::string& text);
  void solidFill(XMLElement* parent, const colorInfo& color);
  void line(XMLElement* parent, const colorInfo& color, double widthPt);
  void shapeProps(XMLElement* parent, const ShapeProps& style);
  void marker(XMLElement* parent, const MarkerFmt& format);
  void numFmt(XMLElement* parent, const std::string& format);
  void gridlines(XMLElement* axis, const char* name, const LineFmt& format);
  void rotation(XMLElement* axis, int32_t degrees);
  void dataLabels(XMLElement* parent, const DataLabels& labels, int32_t type, int32_t stack);
  void categorySeries(XMLElement* parent, size_t position, const Series& series, int32_t type,
                      int32_t stack, bool smooth = false);
  void scatterSeries(XMLElement* parent, size_t position, const Series& series, bool smooth);
  void group(XMLElement* plotArea, const ExcelChart& chart, const Group& g);
  void pieGroup(XMLElement* plotArea, const ExcelChart& chart);
  void axisHead(XMLElement* axis, uint32_t id, const Axis& options, bool bounds,
                const char* position);
  void crossing(XMLElement* axis, uint32_t crossAxis, const char* crosses);
  void categoryAxis(XMLElement* plotArea, const Axis& options, uint32_t id, uint32_t crossAxis);
  void valueAxis(XMLElement* plotArea, const Axis& options, uint32_t id, uint32_t crossAxis,
                 const char* position, const char* crosses, bool rotate);
  void hiddenAxis(XMLElement* plotArea, const char* name, uint32_t id, uint32_t crossAxis);
  void plainAxis(XMLElement* plotArea, const char* name, uint32_t id, uint32_t crossAxis,
                 const char* position);
  void legend(XMLElement* chartElement, const Legend& options);

  // Owns every element made by add(). It starts empty and print() adds a root to it, so one object
  // serves one chart.
  XMLDocument doc_;
};

// Codes outside the table fall back to "autoZero", its first entry, so an odd model value cannot
// index past the end.
const char* crossesWord(int32_t code) {
  return code >= 0 && code <= 2 ? kCrosses[code] : kCrosses[0];
}

const char* tickWord(int32_t code) {
  return code >= 0 && code <= 3 ? kTickMarks[code] : kTickMarks[0];
}

// Whether a chart group of `type` (with a bar chart's stacking) accepts a label position:
// clustered bars centre, inside end and outside end; stacked bars no outside end; lines
// and scatter points centre, left, right, top and bottom.
bool labelPositionAllowed(int32_t type, int32_t stack, int32_t position) {
  // An unknown code counts as 2, outside end, the same replacement dataLabels makes before it
  // writes the word. Code 9 is therefore accepted on a clustered bar, but refused on a stacked bar
  // and on a line.
  if (position < 0 || position > 6) position = 2;
  if (type == kChartLine || type == kChartScatter) return position == 0 || position >= 3;
  if (stack == 1 || stack == 2) return position <= 1;
  return position <= 2;
}

// Serves the chart and its axes alike. An empty text leaves out the whole element. Otherwise the
// text becomes a single run in a single paragraph, and overlay 0 keeps the plot area from running
// under the title.
void ChartPart::title(XMLElement* parent, const std::string& text) {
  if (text.empty()) return;
  XMLElement* titleElement = add(parent, "c:title");
  XMLElement* rich = add(add(titleElement, "c:tx"), "c:rich");
  add(rich, "a:bodyPr");
  add(rich, "a:lstStyle");
  XMLElement* run = add(add(rich, "a:p"), "a:r");
  add(run, "a:rPr")->SetAttribute("lang", "en-US");
  textElement(run, "a:t", text);
  add(titleElement, "c:layout");
  value(titleElement, "c:overlay", "0");
}

// A theme colour wins over an rgb one; a colour with neither gives an empty fill.
void ChartPart::solidFill(XMLElement* parent, const colorInfo& color) {
  XMLElement* fill = add(parent, "a:solidFill");
  // Written as a negation so that NaN and anything outside 0 up to 1 count as opaque and add no
  // alpha element.
  const bool opaque = !(color.alpha >= 0.0 && color.alpha < 1.0);
  if (!color.theme.empty()) {
    XMLElement* scheme = value(fill, "a:schemeClr", color.theme.c_str());
    if (color.tint > 0.0) value(scheme, "a:tint", roundedInt(color.tint * 100000.0));
    if (color.tint < 0.0) value(scheme, "a:shade", roundedInt(-color.tint * 100000.0));
    // DrawingML percentages are in thousandths of a percent, so an alpha of 0.25 is written as
    // 25000.
    if (!opaque) value(scheme, "a:alpha", roundedInt(color.alpha * 100000.0));
    return;
  }
  if (color.rgb.empty()) return;
  XMLElement* rgb = value(fill, "a:srgbClr", color.rgb.c_str());
  // An rgb colour is tinted through its luminance. A tint of 0.4 gives lumMod 60000 and lumOff
  // 40000, which moves it towards white; -0.25 gives lumMod 75000 alone, which darkens it. Tints
  // of 0.001 or less in size are treated as none.
  if (std::fabs(color.tint) > 0.001) {
    if (color.tint >= 0.0) {
      value(rgb, "a:lumMod", roundedInt((1.0 - color.tint) * 100000.0));
      value(rgb, "a:lumOff", roundedInt(color.tint * 100000.0));
    } else {
      value(rgb, "a:lumMod", roundedInt((1.0 + color.tint) * 100000.0));
    }
  }
  if (!opaque) value(rgb, "a:alpha", roundedInt(color.alpha * 100000.0));
}

void ChartPart::line(XMLElement* parent, const colorInfo& color, double widthPt) {
  XMLElement* ln = add(parent, "a:ln");
  // Line widths are in EMU, 12700 to the point, so 0.75 pt is written as 9525. A width of zero or
  // less leaves the attribute out and the width to the reader.
  if (widthPt > 0.0) ln->SetAttribute("w", roundedInt(widthPt * 12700.0));
  solidFill(ln, color);
}

// `c:spPr` with the fill and the line that are given; nothing when neither is.
void ChartPart::shapeProps(XMLElement* parent, const ShapeProps& style) {
  // The test comes before the element is made, so no empty c:spPr is left behind. The fill goes in
  // before the line, as the schema orders them.
  if (style.fill.color.empty() && style.line.color.empty()) return;
  XMLElement* properties = add(parent, "c:spPr");
  if (!style.fill.color.empty()) solidFill(properties, style.fill.color);
  if (!style.line.color.empty()) line(properties, style.line.color, style.line.widthPt);
}

// `c:marker` with the symbol, size and colours a series' style gives; nothing when it
// gives none of them.
void ChartPart::marker(XMLElement* parent, const MarkerFmt& format) {
  const bool symbol = format.type > 0 && format.type <= 6;
  const bool colored = !format.fill.empty() || !format.line.empty();
  // Size 5 counts as not set here, so a marker with no symbol, no colours and size 5 writes
  // nothing. With a colour and no symbol, the size and colours are written and the symbol stays
  // automatic.
  if (!symbol && format.size == 5 && !colored) return;
  XMLElement* element = add(parent, "c:marker");
  if (symbol) value(element, "c:symbol", kMarkerSymbols[format.type]);
  // Type 1 is the symbol "none": a marker that is not drawn needs no size or colours.
  if (format.type == 1) return;
  // The schema allows sizes from 2 to 72, so 1 becomes 2 and 100 becomes 72.
  value(element, "c:size", std::min<int64_t>(std::max<int64_t>(format.size, 2), 72));
  if (!colored) return;
  XMLElement* properties = add(element, "c:spPr");
  if (!format.fill.empty()) solidFill(properties, format.fill);
  // The model gives marker outlines no width here; 0.0 makes line() leave the attribute out.
  if (!format.line.empty()) line(properties, format.line, 0.0);
}

void ChartPart::numFmt(XMLElement* parent, const std::string& format) {
  if (format.empty()) return;
  XMLElement* element = add(parent, "c:numFmt");
  element->SetAttribute("formatCode", xmlText(format).c_str());
  // Unlinks the format from the source cells, so that formatCode is the one applied.
  element->SetAttribute("sourceLinked", "0");
}

void ChartPart::gridlines(XMLElement* axis, const char* name, const LineFmt& format) {
  // The element by itself turns the gridlines on. It is written even without a colour, and the
  // reader then picks the line.
  XMLElement* grid = add(axis, name);
  if (!format.color.empty()) line(add(grid, "c:spPr"), format.color, format.widthPt);
}

void ChartPart::rotation(XMLElement* axis, int32_t degrees) {
  if (degrees == 0) return;
  XMLElement* text = add(axis, "c:txPr");
  // Angles are in 60000ths of a degree and positive ones turn clockwise, so the sign is reversed:
  // 45 becomes -2700000 and the labels rise to the right. The product is taken as a double because
  // an int32_t would overflow for large angles.
  add(text, "a:bodyPr")->SetAttribute("rot", roundedInt(-static_cast<double>(degrees) * 60000.0));
  add(text, "a:lstStyle");
  // A text body must have at least one paragraph, so an empty one goes in although only the
  // rotation matters.
  add(add(add(text, "a:p"), "a:pPr"), "a:defRPr");
}

void ChartPart::dataLabels(XMLElement* parent, const DataLabels& labels, int32_t type,
                           int32_t stack) {
  XMLElement* block = add(parent, "c:dLbls");
  numFmt(block, labels.numberFormat);
  // Pie and doughnut series get no position at all. For the others the position is written only if
  // the chart type and its stacking accept it: outside end is kept on clustered columns and
  // dropped on stacked ones.
  if (type != kChartPie && type != kChartDoughnut &&
      labelPositionAllowed(type, stack, labels.position)) {
    const int32_t position = labels.position >= 0 && labels.position <= 6 ? labels.position : 2;
    value(block, "c:dLblPos", kLabelPositions[position]);
  }
  flag(block, "c:showLegendKey", labels.showLegendKey);
  flag(block, "c:showVal", labels.showValue);
  flag(block, "c:showCatName", labels.showCategoryName);
  flag(block, "c:showSerName", labels.showSeriesName);
  // The model's labels are not asked for a percentage or bubble size; both are written as off.
  value(block, "c:showPercent", "0");
  value(block, "c:showBubbleSize", "0");
  if (!labels.separator.empty()) textElement(block, "c:separator", labels.separator);
  flag(block, "c:showLeaderLines", labels.showLeaderLines);
}

// Writes one series of a line, bar, pie or doughnut group. `position` is its place in the whole
// chart and becomes both index and order. `type` decides on marker, smoothing and label position.
// Bar charts arrive here as kChartColumn, since the two differ only in the direction set on the
// group.
void ChartPart::categorySeries(XMLElement* parent, size_t position, const Series& series,
                               int32_t type, int32_t stack, bool smooth) {
  XMLElement* ser = add(parent, "c:ser");
  value(ser, "c:idx", static_cast<int64_t>(position));
  value(ser, "c:order", static_cast<int64_t>(position));
  if (!series.name.empty()) textElement(add(ser, "c:tx"), "c:v", series.name);
  shapeProps(ser, series.style);
  if (type == kChartLine) marker(ser, series.marker);
  // One entry for each colour, numbered by its place in the list. An empty colour still gets its
  // point, with no fill in it, and the colours after it keep their numbers.
  for (size_t k = 0; k < series.colors.size(); ++k) {
    XMLElement* point = add(ser, "c:dPt");
    value(point, "c:idx", static_cast<int64_t>(k));
    XMLElement* properties = add(point, "c:spPr");
    if (!series.colors[k].empty()) solidFill(properties, series.colors[k]);
  }
  for (const PointStyle& style : series.points) {
    // These styles name their point themselves, so they may come in any order; a negative index
    // names no point and is skipped.
    if (style.idx < 0) continue;
    XMLElement* point = add(ser, "c:dPt");
    value(point, "c:idx", style.idx);
    XMLElement* properties = add(point, "c:spPr");
    if (!style.style.fill.color.empty()) solidFill(properties, style.style.fill.color);
    if (!style.style.line.color.empty())
      line(properties, style.style.line.color, style.style.line.widthPt);
  }
  if (series.dataLabels.show) dataLabels(ser, series.dataLabels, type, stack);
  // Categories and values are written as references holding the range formula alone, with no
  // cached copy of the cells. An empty range leaves out its element.
  if (!series.categories.empty())
    textElement(add(add(ser, "c:cat"), "c:strRef"), "c:f", series.categories);
  if (!series.values.empty())
    textElement(add(add(ser, "c:val"), "c:numRef"), "c:f", series.values);
  // Readers draw a line series as a curve unless told otherwise.
  if (type == kChartLine) flag(ser, "c:smooth", smooth);
}

// A scatter series joins its points only with the line its style gives; without one it
// is drawn as markers only.
void ChartPart::scatterSeries(XMLElement* parent, size_t position, const Series& series,
                              bool smooth) {
  XMLElement* ser = add(parent, "c:ser");
  value(ser, "c:idx", static_cast<int64_t>(position));
  value(ser, "c:order", static_cast<int64_t>(position));
  if (!series.name.empty()) textElement(add(ser, "c:tx"), "c:v", series.name);
  XMLElement* properties = add(ser, "c:spPr");
  if (!series.style.fill.color.empty()) solidFill(properties, series.style.fill.color);
  if (!series.style.line.color.empty()) {
    line(properties, series.style.line.color, series.style.line.widthPt);
  } else {
    // An explicit empty line is needed: without a:ln the reader would choose a line itself. This
    // is why c:spPr is always created here, unlike in shapeProps.
    add(add(properties, "a:ln"), "a:noFill");
  }
  marker(ser, series.marker);
  // The stacking is passed as 0 because it has no meaning for scatter points; labelPositionAllowed
  // decides by type before it looks at it.
  if (series.dataLabels.show) dataLabels(ser, series.dataLabels, kChartScatter, 0);
  if (!series.xValues.empty())
    textElement(add(add(ser, "c:xVal"), "c:numRef"), "c:f", series.xValues);
  if (!series.yValues.empty())
    textElement(add(add(ser, "c:yVal"), "c:numRef"), "c:f", series.yValues);
  flag(ser, "c:smooth", smooth);
}

// One bar, line or scatter chart group (the fallback type is a clustered column group).
void ChartPart::group(XMLElement* plotArea, const ExcelChart& chart, const Group& g) {
  // The first series of the chart decides the stacking of every bar group, the secondary one
  // included. The empty test protects front(), which must not be called on an empty list.
  const int32_t stack = chart.series.empty() ? 0 : chart.series.front().stack;
  XMLElement* element = nullptr;
  if (g.type == kChartLine) {
    element = add(plotArea, "c:lineChart");
    value(element, "c:grouping", "standard");
    for (size_t position : g.series)
      categorySeries(element, position, chart.series[position], kChartLine, 0, chart.plot.smooth);
    flag(element, "c:smooth", chart.plot.smooth);
  } else if (g.type == kChartScatter) {
    element = add(plotArea, "c:scatterChart");
    value(element, "c:scatterStyle", "marker");
    for (size_t position : g.series)
      scatterSeries(element, position, chart.series[position], chart.plot.smooth);
  } else {
    // Only column and bar charts follow the model's stacking. The fallback type also lands in this
    // branch and is held at 0, clustered, whatever its first series says.
    const bool ownForm = g.type == kChartColumn || g.type == kChartBar;
    const int32_t grouping = ownForm ? stack : 0;
    element = add(plotArea, "c:barChart");
    value(element, "c:barDir", g.type == kChartBar ? "bar" : "col");
    value(element, "c:grouping",
          grouping == 1 ? "stacked" : grouping == 2 ? "percentStacked" : "clustered");
    for (size_t position : g.series)
      categorySeries(element, position, chart.series[position], kChartColumn, grouping);
    // Full overlap puts the stacked pieces of a category in one column; otherwise they would stand
    // side by side, each at its own height.
    if (grouping == 1 || grouping == 2) value(element, "c:overlap", "100");
  }
  // The axis ids come after the series in the schema, category or X axis first.
  value(element, "c:axId", g.categoryId);
  value(element, "c:axId", g.valueId);
}

// Pie and doughnut charts vary the colours by point when asked, or when a series has no
// fill colour of its own.
void ChartPart::pieGroup(XMLElement* plotArea, const ExcelChart& chart) {
  const bool doughnut = chart.type == kChartDoughnut;
  XMLElement* element = add(plotArea, doughnut ? "c:doughnutChart" : "c:pieChart");
  bool vary = chart.plot.varyColorsByPoint;
  // One series without a fill is enough to turn varying colours on for the whole group; otherwise
  // its slices would all share one colour.
  for (const Series& series : chart.series) vary = vary || series.style.fill.color.empty();
  if (vary) value(element, "c:varyColors", "1");
  // All series go into the one group, whatever axis they name, since pie and doughnut charts have
  // no axes.
  for (size_t position = 0; position < chart.series.size(); ++position)
    categorySeries(element, position, chart.series[position], chart.type, 0);
  if (chart.plot.firstSliceAngle != 0)
    value(element, "c:firstSliceAng", chart.plot.firstSliceAngle);
  if (doughnut) value(element, "c:holeSize", chart.plot.holeSize);
}

// axId, scaling, delete, axPos, gridlines, title and number format: the part every axis
// shares up to the tick marks.
void ChartPart::axisHead(XMLElement* axis, uint32_t id, const Axis& options, bool bounds,
                         const char* position) {
  value(axis, "c:axId", id);
  XMLElement* scaling = add(axis, "c:scaling");
  value(scaling, "c:orientation", options.orientation == 1 ? "maxMin" : "minMax");
  // NaN marks a limit that is not set, and leaving the element out lets the reader scale by
  // itself. The maximum goes before the minimum because the schema has them in that order.
  // `bounds` is false for category axes, whose limits are not written.
  if (bounds && !std::isnan(options.max)) number(scaling, "c:max", options.max);
  if (bounds && !std::isnan(options.min)) number(scaling, "c:min", options.min);
  value(axis, "c:delete", "0");
  value(axis, "c:axPos", position);
  if (options.showMajorGrid) gridlines(axis, "c:majorGridlines", options.majorGrid);
  if (options.showMinorGrid) gridlines(axis, "c:minorGridlines", options.minorGrid);
  title(axis, options.title);
  numFmt(axis, options.numberFormat);
  value(axis, "c:majorTickMark", tickWord(options.majorTickMark));
  value(axis, "c:minorTickMark", tickWord(options.minorTickMark));
  value(axis, "c:tickLblPos", "nextTo");
}

// Names the other axis of the pair and where this one meets it. The two axes of a pair must name
// each other, so callers pass the same two ids in swapped order.
void ChartPart::crossing(XMLElement* axis, uint32_t crossAxis, const char* crosses) {
  value(axis, "c:crossAx", crossAxis);
  value(axis, "c:crosses", crosses);
}

void ChartPart::categoryAxis(XMLElement* plotArea, const Axis& options, uint32_t id,
                             uint32_t crossAxis) {
  // Type 1 makes a date axis. The units further down are written just for that form, as the schema
  // has no major or minor unit on a plain category axis.
  const bool date = options.type == 1;
  XMLElement* axis = add(plotArea, date ? "c:dateAx" : "c:catAx");
  axisHead(axis, id, options, false, "b");
  rotation(axis, options.labelAngle);
  crossing(axis, crossAxis, crossesWord(options.crosses));
  if (!date) return;
  if (!std::isnan(options.majorUnit)) number(axis, "c:majorUnit", options.majorUnit);
  if (!std::isnan(options.minorUnit)) number(axis, "c:minorUnit", options.minorUnit);
}

// Also used for the X axis of scatter charts, which is the one call that sets `rotate`. `crosses`
// arrives as the finished word, so the caller can choose another default for the secondary axis.
void ChartPart::valueAxis(XMLElement* plotArea, const Axis& options, uint32_t id,
                          uint32_t crossAxis, const char* position, const char* crosses,
                          bool rotate) {
  XMLElement* axis = add(plotArea, "c:valAx");
  axisHead(axis, id, options, true, position);
  if (rotate) rotation(axis, options.labelAngle);
  crossing(axis, crossAxis, crosses);
  if (!std::isnan(options.majorUnit)) number(axis, "c:majorUnit", options.majorUnit);
  if (!std::isnan(options.minorUnit)) number(axis, "c:minorUnit", options.minorUnit);
}

// The deleted axis that the secondary chart group is bound to beside the secondary
// value axis.
void ChartPart::hiddenAxis(XMLElement* plotArea, const char* name, uint32_t id,
                           uint32_t crossAxis) {
  XMLElement* axis = add(plotArea, name);
  value(axis, "c:axId", id);
  value(add(axis, "c:scaling"), "c:orientation", "minMax");
  // Marked as deleted, the axis is not drawn, but it still gives the secondary group the second
  // axis id it has to refer to.
  value(axis, "c:delete", "1");
  value(axis, "c:axPos", "b");
  value(axis, "c:majorTickMark", "out");
  value(axis, "c:minorTickMark", "none");
  value(axis, "c:tickLblPos", "nextTo");
  value(axis, "c:crossAx", crossAxis);
  value(axis, "c:crosses", "autoZero");
}

// The axes of the fallback type: no options applied.
void ChartPart::plainAxis(XMLElement* plotArea, const char* name, uint32_t id,
                          uint32_t crossAxis, const char* position) {
  XMLElement* axis = add(plotArea, name);
  value(axis, "c:axId", id);
  value(add(axis, "c:scaling"), "c:orientation", "minMax");
  value(axis, "c:delete", "0");
  value(axis, "c:axPos", position);
  value(axis, "c:tickLblPos", "nextTo");
  value(axis, "c:crossAx", crossAxis);
}

void ChartPart::legend(XMLElement* chartElement, const Legend& options) {
  if (!options.show) return;
  XMLElement* element = add(chartElement, "c:legend");
  // Codes outside 1 to 4 become 0, the right-hand side; code 4 is the top right corner.
  const int32_t position = options.position >= 1 && options.position <= 4 ? options.position : 0;
  value(element, "c:legendPos", kLegendPositions[position]);
  flag(element, "c:overlay", options.overlay);
  shapeProps(element, options.style);
}

// Builds the whole tree and prints it. Within c:chart the order is title, plot area, legend,
// visibility and blanks; within the plot area it is layout, groups, axes and then shape
// properties. New parts must be put in at their schema place.
std::string ChartPart::print(const ExcelChart& chart) {
  XMLElement* space = doc_.NewElement("c:chartSpace");
  doc_.InsertEndChild(space);
  // The c:, a: and r: prefixes are plain text in the element names, so the root has to declare
  // them for the part to parse.
  space->SetAttribute("xmlns:c", kChartNamespace);
  space->SetAttribute("xmlns:a", kDrawingNamespace);
  space->SetAttribute("xmlns:r", xlsx_ns::kOfficeRelationships);
  XMLElement* chartElement = add(space, "c:chart");
  title(chartElement, chart.name);
  XMLElement* plotArea = add(chartElement, "c:plotArea");
  add(plotArea, "c:layout");

  const AxisIds ids;
  const int32_t type = chart.type;
  if (type == kChartPie || type == kChartDoughnut) {
    pieGroup(plotArea, chart);
  } else if (type == kChartColumn || type == kChartBar || type == kChartLine ||
             type == kChartScatter) {
    Group primary{type, ids.category, ids.value, {}};
    Group secondary{type, ids.secondaryCategory, ids.secondaryValue, {}};
    // Splits the series by axis and keeps their order. With axis values 0, 1, 0 the primary group
    // gets positions 0 and 2 and the secondary group gets 1.
    for (size_t position = 0; position < chart.series.size(); ++position)
      (chart.series[position].axis ? secondary : primary).series.push_back(position);
    // The primary group and its axes are written even if every series is on the secondary axis;
    // the secondary ones appear only when they have a series.
    group(plotArea, chart, primary);
    if (!secondary.series.empty()) group(plotArea, chart, secondary);

    const bool scatter = type == kChartScatter;
    if (scatter) {
      // In a scatter chart the category options and id serve the X axis, here as a value axis, so
      // its limits are applied as well.
      valueAxis(plotArea, chart.categoryAxis, ids.category, ids.value, "b",
                crossesWord(chart.categoryAxis.crosses), true);
    } else {
      categoryAxis(plotArea, chart.categoryAxis, ids.category, ids.value);
    }
    valueAxis(plotArea, chart.valueAxis, ids.value, ids.category, "l",
              crossesWord(chart.valueAxis.crosses), false);
    if (!secondary.series.empty()) {
      // Unless told otherwise the secondary axis stands at the far end of its category axis.
      const int32_t crosses = chart.secondaryValueAxis.crosses;
      valueAxis(plotArea, chart.secondaryValueAxis, ids.secondaryValue, ids.secondaryCategory,
                "r", crosses == 0 ? "max" : crossesWord(crosses), false);
      hiddenAxis(plotArea, scatter ? "c:valAx" : "c:catAx", ids.secondaryCategory,
                 ids.secondaryValue);
    }
  } else {
    // The fallback group carries kChartArea, which no branch of group() tests for, so it ends up
    // as clustered columns. All series go into this one group, even those set for the secondary
    // axis.
    Group fallback{kChartArea, ids.category, ids.value, {}};
    for (size_t position = 0; position < chart.series.size(); ++position)
      fallback.series.push_back(position);
    group(plotArea, chart, fallback);
    plainAxis(plotArea, "c:catAx", ids.category, ids.value, "b");
    plainAxis(plotArea, "c:valAx", ids.value, ids.category, "l");
  }
  shapeProps(plotArea, chart.plotArea);

  legend(chartElement, chart.legend);
  value(chartElement, "c:plotVisOnly", "1");
  // Code 1 plots blanks as zero and code 2 spans them with a line; other codes write nothing.
  if (chart.displayBlanksAs == 1 || chart.displayBlanksAs == 2)
    value(chartElement, "c:dispBlanksAs", chart.displayBlanksAs == 1 ? "zero" : "span");

  tinyxml2::XMLPrinter printer;
  doc_.Print(&printer);
  // CStrSize() counts the terminating zero, which must not end up in the string.
  return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

}  // namespace

// Each call builds its own document and frees it on return, so calls share nothing.
std::string GenerateChartXML(const ExcelChart& chart) {
  ChartPart part;
  return part.print(chart);
}

void AppendChartFrame(XMLElement* anchor, const DrawingObjectPlacement& placement, int32_t number,
                      const DrawingAnchor& at) {
  // A tinyxml2 node can be inserted only into the document that made it, so the elements come from
  // the anchor's own document, which then owns them.
  XMLDocument& doc = *anchor->GetDocument();
  const auto add = [&doc](XMLElement* parent, const char* name) {
    XMLElement* element = doc.NewElement(name);
    parent->InsertEndChild(element);
    return element;
  };
  XMLElement* frame = add(anchor, "xdr:graphicFrame");
  XMLElement* properties = add(frame, "xdr:nvGraphicFramePr");
  XMLElement* name = add(properties, "xdr:cNvPr");
  name->SetAttribute("id", number);
  name->SetAttribute("name", ("Chart " + std::to_string(number)).c_str());
  add(properties, "xdr:cNvGraphicFramePr");
  XMLElement* transform = add(frame, "xdr:xfrm");
  XMLElement* offset = add(transform, "a:off");
  // The offset stays zero because the anchor places the frame; the size is repeated from it in
  // EMU.
  offset->SetAttribute("x", "0");
  offset->SetAttribute("y", "0");
  XMLElement* extent = add(transform, "a:ext");
  extent->SetAttribute("cx", at.cx);
  extent->SetAttribute("cy", at.cy);
  XMLElement* data = add(add(frame, "a:graphic"), "a:graphicData");
  data->SetAttribute("uri", kChartNamespace);
  XMLElement* chart = add(data, "c:chart");
  // The c: and r: prefixes are declared on this element itself, while xdr: and a: must already be
  // declared further up in the drawing.
  chart->SetAttribute("xmlns:c", kChartNamespace);
  chart->SetAttribute("xmlns:r", xlsx_ns::kOfficeRelationships);
  chart->SetAttribute("r:id", placement.relId.c_str());
}

}  // namespace zyl
