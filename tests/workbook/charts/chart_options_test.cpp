// Chart options read from JSON: the word tables, the type errors of wrongly typed keys,
// the axis bounds, point colours and styles, and the chart appended to a workbook.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/chart_options.h"
#include "workbook/workbook_model.h"

namespace {

using json = nlohmann::json;
using zyl::LoadChartFromJson;

zyl::ExcelChart load(const char* text) { return LoadChartFromJson(json::parse(text)); }

TEST(ChartWords, CanonicalFormDropsSeparatorsAndLowersAsciiLetters) {
  EXPECT_EQ(zyl::toCanonical("Percent-Stacked"), "percentstacked");
  EXPECT_EQ(zyl::toCanonical("percent stacked"), "percentstacked");
  EXPECT_EQ(zyl::toCanonical("PERCENT_STACKED"), "percentstacked");
  EXPECT_EQ(zyl::toCanonical("Box & Whisker\t\r\n"), "boxwhisker");
  // The percent sign is kept, unlike "&" and "-". That is why parseStacking knows "100" but treats
  // "100%" as an unknown word in the table below.
  EXPECT_EQ(zyl::toCanonical("100%"), "100%");
  // Lowering the bytes of a UTF-8 letter one by one could break it, so bytes outside ASCII pass
  // through unchanged.
  EXPECT_EQ(zyl::toCanonical("Größe"), "größe");  // only ASCII letters change
}

TEST(ChartWords, EveryTableMapsItsWordsAndFallsBackToItsDefault) {
  using Parse = int32_t (*)(std::string_view);
  // The parsers share one signature, so a plain function pointer lets a single table cover them
  // all.
  struct Case {
    Parse parse;
    const char* word;
    int32_t code;
  };
  // An unknown word never raises an error but gives the default of its table: "spline" is a column
  // chart (0), "middle" a legend on the right (0), and "best fit" a label at the outside end (2).
  // Codes belong to their own table: "right" is 0 for a legend and 4 for data labels, and
  // "outside" is 2 for labels but unknown, so 0, for tick marks.
  const std::vector<Case> cases = {
      {zyl::parseEngine, "ChartEx", 1},        {zyl::parseEngine, "2016", 1},
      {zyl::parseEngine, "classic", 0},        {zyl::parseType, "Clustered Column", 0},
      {zyl::parseType, "col", 0},              {zyl::parseType, "spline", 0},
      {zyl::parseType, "BAR", 1},              {zyl::parseType, "line", 2},
      {zyl::parseType, "Area", 3},             {zyl::parseType, "pie", 4},
      {zyl::parseType, "Donut", 5},            {zyl::parseType, "XY", 6},
      {zyl::parseType, "bubble", 7},           {zyl::parseType, "radar", 8},
      {zyl::parseType, "Candle-Stick", 9},     {zyl::parseType, "surface 3D", 10},
      {zyl::parseType, "Bar of Pie", 11},      {zyl::parseType, "waterfall", 12},
      {zyl::parseType, "histogram", 13},       {zyl::parseType, "pareto", 14},
      {zyl::parseType, "Box & Whisker", 15},   {zyl::parseType, "treemap", 16},
      {zyl::parseType, "sunburst", 17},        {zyl::parseType, "funnel", 18},
      {zyl::parseLegendPos, "L", 1},           {zyl::parseLegendPos, "top", 2},
      {zyl::parseLegendPos, "Bottom", 3},      {zyl::parseLegendPos, "Top Right", 4},
      {zyl::parseLegendPos, "corner", 4},      {zyl::parseLegendPos, "right", 0},
      {zyl::parseLegendPos, "middle", 0},      {zyl::parseDLPos, "centre", 0},
      {zyl::parseDLPos, "Inside End", 1},      {zyl::parseDLPos, "outside", 2},
      {zyl::parseDLPos, "left", 3},            {zyl::parseDLPos, "right", 4},
      {zyl::parseDLPos, "top", 5},             {zyl::parseDLPos, "bottom", 6},
      {zyl::parseDLPos, "best fit", 2},        {zyl::parseAxisType, "Time", 1},
      {zyl::parseAxisType, "cat", 2},          {zyl::parseAxisType, "value", 0},
      {zyl::parseOrientation, "max-min", 1},   {zyl::parseOrientation, "desc", 1},
      {zyl::parseOrientation, "asc", 0},       {zyl::parseCrosses, "Min", 1},
      {zyl::parseCrosses, "max", 2},           {zyl::parseCrosses, "zero", 0},
      {zyl::parseTick, "in", 1},               {zyl::parseTick, "OUT", 2},
      {zyl::parseTick, "cross", 3},            {zyl::parseTick, "outside", 0},
      {zyl::parseDisplayBlanks, "0", 1},       {zyl::parseDisplayBlanks, "connect", 2},
      {zyl::parseDisplayBlanks, "gap", 0},     {zyl::parseStacking, "Stacked", 1},
      {zyl::parseStacking, "clustered_false", 1}, {zyl::parseStacking, "100", 2},
      {zyl::parseStacking, "percent-stacked", 2}, {zyl::parseStacking, "100%", 0},
      {zyl::parseMarker, "none", 1},           {zyl::parseMarker, "Dot", 2},
      {zyl::parseMarker, "square", 3},         {zyl::parseMarker, "diamond", 4},
      {zyl::parseMarker, "triangle", 5},       {zyl::parseMarker, "X", 6},
      {zyl::parseMarker, "star", 0},           {zyl::parseDash, "dash", 1},
      {zyl::parseDash, "dot", 2},              {zyl::parseDash, "Dash-Dot", 3},
      {zyl::parseDash, "dash dot dot", 4},     {zyl::parseDash, "solid", 0},
      {zyl::parseSizeRep, "Width", 1},         {zyl::parseSizeRep, "area", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(c.word), c.code) << c.word;
}

TEST(ChartOptions, EmptyOptionsGiveTheDefaultChart) {
  // An array, a text and null have no keys to read, so they count as empty options and raise
  // nothing.
  for (const char* text : {"{}", "[1, 2]", "\"column\"", "null"}) {
    const zyl::ExcelChart chart = load(text);
    EXPECT_EQ(chart.type, zyl::kChartColumn) << text;
    EXPECT_TRUE(chart.name.empty());
    EXPECT_TRUE(chart.series.empty());
    EXPECT_EQ(chart.anchor.row, 1);
    EXPECT_EQ(chart.anchor.col, 1);
    EXPECT_DOUBLE_EQ(chart.anchor.width, 0.0);  // drawn 480 by 288 pixels
    EXPECT_DOUBLE_EQ(chart.anchor.height, 0.0);
    EXPECT_TRUE(chart.legend.show);
    EXPECT_EQ(chart.legend.position, 0);
    // NaN stands for a bound that was not given, which keeps it apart from a bound of 0. It is
    // unequal even to itself, so only isnan can test for it.
    EXPECT_TRUE(std::isnan(chart.valueAxis.min));
    // Code 2 is the word "out" of the tick table.
    EXPECT_EQ(chart.valueAxis.majorTickMark, 2);
  }
}

TEST(ChartOptions, WronglyTypedKeysRaiseTheJsonTypeError) {
  struct Case {
    const char* options;
    const char* message;
  };
  // An unknown word falls back to a default, but a value of the wrong JSON type is an error, at
  // whatever depth the key sits. Boolean keys refuse the number 1 and number keys refuse digits in
  // quotes. The last case has the right type and fails later, when the colour text itself is read.
  const std::vector<Case> cases = {
      {R"({"type": 3})", "type must be string, but is number"},
      {R"({"type": null})", "type must be string, but is null"},
      {R"({"name": 3})", "type must be string, but is number"},
      {R"({"engine": true})", "type must be string, but is boolean"},
      {R"({"showHiddenData": 1})", "type must be boolean, but is number"},
      {R"({"displayBlanksAs": ["gap"]})", "type must be string, but is array"},
      {R"({"axes": {"value": {"min": "1"}}})", "type must be number, but is string"},
      {R"({"axes": {"category": {"labelAngle": "45"}}})", "type must be number, but is string"},
      {R"({"axes": {"value": {"showMajorGrid": "yes"}}})", "type must be boolean, but is string"},
      {R"({"axes": {"value": {"majorGridlines": {"line": {"widthPt": "1"}}}}})",
       "type must be number, but is string"},
      {R"({"series": [{"order": "2"}]})", "type must be number, but is string"},
      {R"({"series": [{"axis": 2}]})", "type must be string, but is number"},
      {R"({"series": [{"stack": null}]})", "type must be string, but is null"},
      {R"({"series": [{"style": {"line": {"widthPt": true}}}]})",
       "type must be number, but is boolean"},
      {R"({"series": [{"colors": ["red"], "coloralpha": "half"}]})",
       "type must be number, but is string"},
      {R"({"series": [{"points": [{"idx": null}]}]})", "type must be number, but is null"},
      {R"({"series": [{"points": [{"idx": 1, "style": {"line": {"widthPt": null}}}]}]})",
       "type must be number, but is null"},
      {R"({"series": [{"dataLabels": {"separator": 0}}]})", "type must be string, but is number"},
      {R"({"legend": {"position": 1}})", "type must be string, but is number"},
      {R"({"plotArea": {"line": {"thickness": "2"}}})", "type must be number, but is string"},
      {R"({"plot": {"smooth": "yes"}})", "type must be boolean, but is string"},
      {R"({"plot": {"holeSize": "50"}})", "type must be number, but is string"},
      {R"({"series": [{"style": {"fill": {"color": "bogus"}}}]})", "Invalid color format: bogus"},
  };
  for (const Case& c : cases) {
    // EXPECT_THROW would not show the message, so the exception is caught by hand. The message is
    // searched for and not compared as a whole, because the JSON library puts its own error name
    // and number in front.
    try {
      load(c.options);
      ADD_FAILURE() << "no error for " << c.options;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.options << ": " << error.what();
    }
  }
}

TEST(ChartOptions, NullsAndLenientValues) {
  // A null name counts as no name, while a null type raises an error, as the cases above show.
  EXPECT_TRUE(load(R"({"name": null})").name.empty());
  // An integer key takes a fraction cut toward zero and a boolean as 0 or 1.
  EXPECT_EQ(load(R"({"series": [{"order": 2.9}]})").series[0].order, 2);
  EXPECT_EQ(load(R"({"series": [{"order": true}]})").series[0].order, 1);
  // Cutting toward zero gives -30; rounding down would give -31.
  EXPECT_EQ(load(R"({"axes": {"category": {"labelAngle": -30.7}}})").categoryAxis.labelAngle, -30);
  // Unknown keys and keys inside values that are not objects are ignored.
  const zyl::ExcelChart chart = load(R"({"colour": 1, "axes": [1], "plot": 7, "series": [3, {"name": "S"}]})");
  // The 3 keeps its place as an empty series, so "S" stays at index 1 and series numbers still
  // match the positions in the options.
  ASSERT_EQ(chart.series.size(), 2u);  // a series that is not an object is an empty series
  EXPECT_TRUE(chart.series[0].name.empty());
  EXPECT_EQ(chart.series[1].name, "S");
  // The plot value 7 is not an object, so the default of 50 stays.
  EXPECT_EQ(chart.plot.holeSize, 50);
}

TEST(ChartOptions, AnchorTakesIntegersForCellsAndNumbersForSizes) {
  // The JSON parser stores 5.0 as a floating-point number, and the anchor takes a cell position
  // only from an integer, so the row stays 1. This is stricter than "order", which accepts 2.9,
  // and yet it raises no error.
  EXPECT_EQ(load(R"({"anchor": {"row": 5.0}})").anchor.row, 1);
  EXPECT_EQ(load(R"({"anchor": {"row": "5"}})").anchor.row, 1);
  const zyl::ExcelChart chart = load(
      R"({"anchor": {"row": 5, "col": 3, "width": 0, "height": 150.5, "offsetX": -2,
                     "offsetY": 1.5, "scaleX": 2, "scaleY": "3"}})");
  EXPECT_EQ(chart.anchor.row, 5);
  EXPECT_EQ(chart.anchor.col, 3);
  EXPECT_DOUBLE_EQ(chart.anchor.width, 0.0);
  EXPECT_DOUBLE_EQ(chart.anchor.height, 150.5);
  EXPECT_DOUBLE_EQ(chart.anchor.offsetX, -2.0);
  EXPECT_DOUBLE_EQ(chart.anchor.offsetY, 1.5);
  EXPECT_DOUBLE_EQ(chart.anchor.scaleX, 2.0);
  // A scale in quotes is passed over without an error, and the default of 1 remains.
  EXPECT_DOUBLE_EQ(chart.anchor.scaleY, 1.0);
}

TEST(ChartOptions, LegendIsResetWhenGiven) {
  // A plain false is not an object, so it changes nothing and the legend stays visible; hiding it
  // takes the key "show" inside an object.
  EXPECT_TRUE(load(R"({"legend": false})").legend.show);
  EXPECT_FALSE(load(R"({"legend": {"show": false}})").legend.show);
  const zyl::ExcelChart chart =
      load(R"({"legend": {"position": "Bottom", "overlay": true, "font": 12,
                          "fill": {"rgb": "EEEEEE"}, "line": {"color": "navy"}}})");
  // The object does not mention "show", and a legend that is given starts out visible again.
  EXPECT_TRUE(chart.legend.show);
  EXPECT_EQ(chart.legend.position, 3);
  EXPECT_TRUE(chart.legend.overlay);
  EXPECT_EQ(chart.legend.font, 12);
  EXPECT_EQ(chart.legend.style.fill.color.rgb, "EEEEEE");
  // A colour name is stored as its six hex digits, in the same form as a colour given as rgb.
  EXPECT_EQ(chart.legend.style.line.color.rgb, "000080");
}

// This word is compared as written and not in canonical form, so a capital letter is enough to
// leave the series on the primary axis. A null counts as not given, while a number raises a type
// error.
TEST(ChartOptions, SecondaryAxisIsMatchedExactly) {
  const zyl::ExcelChart chart =
      load(R"({"series": [{"axis": "Secondary"}, {"axis": "secondary"}, {"axis": null}]})");
  EXPECT_FALSE(chart.series[0].axis);
  EXPECT_TRUE(chart.series[1].axis);
  EXPECT_FALSE(chart.series[2].axis);
}

TEST(ChartOptions, AxisBoundsAreRoundedOutwardToTwoSignificantDigits) {
  struct Case {
    double value, min, max;
  };
  // The step is the place of the second significant digit. For 1234 it is 100, so 12.34 steps
  // become 12 or 13, giving 1200 and 1300; for 0.0567 it is 0.001, giving 0.056 and 0.057. Values
  // with at most two digits, such as 1.1, 0.3 and 1000, have to come back unchanged, so a tiny
  // floating-point error must not push 0.3 up to 0.31. Zero has no leading digit and stays zero.
  const std::vector<Case> cases = {
      {1234, 1200, 1300},   {-1234, -1200, -1300}, {0.0567, 0.056, 0.057},
      {0, 0, 0},            {1.1, 1.1, 1.1},       {0.3, 0.3, 0.3},
      {99.5, 99, 100},      {7, 7, 7},             {1e-7 * 1.234, 1.2e-7, 1.3e-7},
      {1000, 1000, 1000},   {123456789, 120000000, 130000000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(zyl::RoundAxisMin(c.value), c.min) << c.value;
    EXPECT_DOUBLE_EQ(zyl::RoundAxisMax(c.value), c.max) << c.value;
  }
  // Infinity and NaN have no digits to round and pass through. NaN has to survive because it marks
  // a bound that was not given.
  EXPECT_TRUE(std::isinf(zyl::RoundAxisMax(INFINITY)));
  EXPECT_TRUE(std::isnan(zyl::RoundAxisMin(NAN)));

  const zyl::ExcelChart chart =
      load(R"({"axes": {"value": {"min": -1234, "max": 0.0567, "majorUnit": 0.25},
                        "secondaryValue": {"min": 0}, "category": {"type": "date"}}})");
  EXPECT_DOUBLE_EQ(chart.valueAxis.min, -1200);
  EXPECT_DOUBLE_EQ(chart.valueAxis.max, 0.057);
  EXPECT_DOUBLE_EQ(chart.valueAxis.majorUnit, 0.25);  // units are not rounded
  EXPECT_EQ(chart.valueAxis.role, zyl::kValueAxis);
  // A bound of 0 that is given must arrive as 0 and not be taken for a missing one.
  EXPECT_DOUBLE_EQ(chart.secondaryValueAxis.min, 0);
  EXPECT_EQ(chart.secondaryValueAxis.role, zyl::kSecondaryValueAxis);
  EXPECT_EQ(chart.categoryAxis.type, 1);
}

TEST(ChartOptions, AxisOptions) {
  const zyl::ExcelChart chart = load(
      R"({"axes": {"value": {"title": "Euro", "orientation": "maxMin", "crosses": "max",
                             "labelAngle": 45, "numberFormat": "0.0", "majorTickMark": "cross",
                             "minorTickMark": "in", "showMajorGrid": true, "showMinorGrid": true,
                             "majorGridlines": {"line": {"rgb": "CCCCCC", "widthPt": 0.75}}}}})");
  // The reference points into the chart, which lives until the end of the test.
  const zyl::Axis& axis = chart.valueAxis;
  EXPECT_EQ(axis.title, "Euro");
  // "maxMin" becomes "maxmin" in canonical form and so finds the same entry as "max-min".
  EXPECT_EQ(axis.orientation, 1);
  EXPECT_EQ(axis.crosses, 2);
  EXPECT_EQ(axis.labelAngle, 45);
  EXPECT_EQ(axis.numberFormat, "0.0");
  EXPECT_EQ(axis.majorTickMark, 3);
  EXPECT_EQ(axis.minorTickMark, 1);
  EXPECT_TRUE(axis.showMajorGrid);
  EXPECT_TRUE(axis.showMinorGrid);
  EXPECT_EQ(axis.majorGrid.color.rgb, "CCCCCC");
  EXPECT_DOUBLE_EQ(axis.majorGrid.widthPt, 0.75);
  // An axis that is given replaces the default as a whole; one not given keeps role 0.
  EXPECT_EQ(chart.categoryAxis.role, zyl::kCategoryAxis);
  EXPECT_EQ(chart.categoryAxis.majorTickMark, 2);
}

TEST(ChartOptions, PointColoursKeepTheirPositionsAndTakeTheCommonAlpha) {
  // The position in the list says which point a colour belongs to. The null therefore becomes an
  // empty colour; leaving it out would move blue from the third point to the second.
  const zyl::ExcelChart plain = load(R"({"series": [{"colors": ["red", null, "#00F"]}]})");
  const auto& colors = plain.series[0].colors;
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0].rgb, "FF0000");
  EXPECT_TRUE(colors[1].empty());
  EXPECT_EQ(colors[2].rgb, "0000FF");
  EXPECT_DOUBLE_EQ(colors[0].alpha, 1.0);

  const zyl::ExcelChart faded =
      load(R"({"series": [{"colors": ["red", 5, "800000FF"], "coloralpha": 0.5}]})");
  const auto& fadedColors = faded.series[0].colors;
  ASSERT_EQ(fadedColors.size(), 3u);
  EXPECT_DOUBLE_EQ(fadedColors[0].alpha, 0.5);
  // A 5 is not a colour text, yet it raises no error and holds its place like a null.
  EXPECT_TRUE(fadedColors[1].empty());
  // Of eight digits the first two are the alpha and the rest the colour: 80 is about 0.502 by
  // itself, and the series value of 0.5 replaces it.
  EXPECT_EQ(fadedColors[2].rgb, "0000FF");
  EXPECT_DOUBLE_EQ(fadedColors[2].alpha, 0.5);  // the common alpha wins over the digits
}

TEST(ChartOptions, PointStylesNeedAnIndex) {
  // Without "idx" nothing says which point the style is for, so the entry is dropped. An "idx"
  // that is null is a type error instead.
  EXPECT_TRUE(load(R"({"series": [{"points": [{"style": {"fill": {"rgb": "FF0000"}}}]}]})")
                  .series[0].points.empty());
  const zyl::ExcelChart chart = load(
      R"({"series": [{"points": [{"idx": 2}, 7,
                                 {"idx": 0, "style": {"fill": {"rgb": "00FF00"},
                                  "line": {"rgb": "000000", "widthPt": 2}}}]}]})");
  const auto& points = chart.series[0].points;
  // Of the three entries the 7 is skipped. The other two keep the order of the options, 2 before
  // 0, and are not sorted by index.
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].idx, 2);
  // An entry with an index but no style is kept, and its empty colours mean that nothing was set.
  EXPECT_TRUE(points[0].style.fill.color.empty());
  EXPECT_TRUE(points[0].style.line.color.empty());
  EXPECT_EQ(points[1].idx, 0);
  EXPECT_EQ(points[1].style.fill.color.rgb, "00FF00");
  EXPECT_EQ(points[1].style.line.color.rgb, "000000");
  EXPECT_DOUBLE_EQ(points[1].style.line.widthPt, 2.0);
}

TEST(ChartOptions, SeriesKeys) {
  const zyl::ExcelChart chart = load(
      R"({"type": "scatter", "name": "Sales", "series": [{
            "name": "North", "categories": "Data!$A$2:$A$5", "values": "Data!$B$2:$B$5",
            "xValues": "Data!$C$2:$C$5", "yValues": "Data!$D$2:$D$5", "bubbleSize": "Data!$E$2:$E$5",
            "chartType": "line", "stack": "percent", "order": 4,
            "style": {"fill": {"theme": "accent2", "tint": -0.25, "noFill": true},
                      "line": {"rgb": "112233", "widthPt": 1.5, "dash": "dashDot"},
                      "marker": {"type": "diamond", "size": 9, "color": "teal"}},
            "dataLabels": {"show": true, "position": "Inside End", "separator": "; ",
                           "numberFormat": "0%", "showSeriesName": true, "showCategoryName": true,
                           "showValue": true, "showLegendKey": true, "showLeaderLines": true}}],
          "dataLabels": {"show": true, "showLeaderLines": true}})");
  EXPECT_EQ(chart.type, zyl::kChartScatter);
  EXPECT_EQ(chart.name, "Sales");
  // at() throws when the series was not read, which fails the test instead of reading past the end
  // of an empty list.
  const zyl::Series& s = chart.series.at(0);
  EXPECT_EQ(s.name, "North");
  EXPECT_EQ(s.categories, "Data!$A$2:$A$5");
  EXPECT_EQ(s.values, "Data!$B$2:$B$5");
  EXPECT_EQ(s.xValues, "Data!$C$2:$C$5");
  EXPECT_EQ(s.yValues, "Data!$D$2:$D$5");
  EXPECT_EQ(s.bubbleSize, "Data!$E$2:$E$5");
  // The series has a type of its own, independent of the scatter type of the chart, so one chart
  // can mix types.
  EXPECT_EQ(s.chartType, zyl::kChartLine);
  EXPECT_EQ(s.stack, 2);
  EXPECT_EQ(s.order, 4);
  // A theme colour is kept as its name and tint and is not turned into rgb digits here.
  EXPECT_EQ(s.style.fill.color.theme, "accent2");
  EXPECT_DOUBLE_EQ(s.style.fill.color.tint, -0.25);
  // The fill colour and "noFill" are both stored; reading the options does not let one cancel the
  // other.
  EXPECT_TRUE(s.style.fill.noFill);
  EXPECT_EQ(s.style.line.color.rgb, "112233");
  EXPECT_DOUBLE_EQ(s.style.line.widthPt, 1.5);
  EXPECT_EQ(s.style.line.dash, 3);
  EXPECT_EQ(s.marker.type, 4);
  EXPECT_EQ(s.marker.size, 9);
  // One marker colour sets both the fill and the outline of the marker.
  EXPECT_EQ(s.marker.fill.rgb, "008080");
  EXPECT_EQ(s.marker.line.rgb, "008080");
  EXPECT_TRUE(s.dataLabels.show);
  EXPECT_EQ(s.dataLabels.position, 1);
  EXPECT_EQ(s.dataLabels.separator, "; ");
  EXPECT_EQ(s.dataLabels.numberFormat, "0%");
  EXPECT_TRUE(s.dataLabels.showSeriesName && s.dataLabels.showCategoryName &&
              s.dataLabels.showValue && s.dataLabels.showLegendKey && s.dataLabels.showLeaderLines);
  // The chart-level labels have no leader lines.
  EXPECT_TRUE(chart.dataLabels.show);
  EXPECT_FALSE(chart.dataLabels.showLeaderLines);
}

TEST(ChartOptions, PlotAreaLineIsOnePointUnlessGivenAThickness) {
  EXPECT_DOUBLE_EQ(load(R"({"plotArea": {"line": {"rgb": "000000"}}})").plotArea.line.widthPt, 1.0);
  // A thickness of 0 counts as not given and yields 1 point. The key here is "thickness", while
  // the lines of series, points and gridlines use "widthPt".
  EXPECT_DOUBLE_EQ(load(R"({"plotArea": {"line": {"rgb": "000000", "thickness": 0}}})")
                       .plotArea.line.widthPt, 1.0);
  EXPECT_DOUBLE_EQ(load(R"({"plotArea": {"line": {"rgb": "000000", "thickness": 2.5}}})")
                       .plotArea.line.widthPt, 2.5);
  const zyl::ExcelChart chart = load(R"({"plotArea": {"fill": {"color": "silver"}, "line": null}})");
  EXPECT_EQ(chart.plotArea.fill.color.rgb, "C0C0C0");
  // A null line is no error and leaves the colour empty.
  EXPECT_TRUE(chart.plotArea.line.color.empty());
}

TEST(ChartOptions, PlotOptionsAndTopLevelWords) {
  const zyl::ExcelChart chart = load(
      R"({"engine": "modern", "type": "Doughnut", "displayBlanksAs": "span", "showHiddenData": true,
          "plot": {"clustered": false, "gapWidth": 80, "overlap": -20, "smooth": true,
                   "firstSliceAngle": 90, "holeSize": 65, "varyColorsByPoint": true,
                   "bubbleScale": 50, "showNegativeBubbles": false}})");
  EXPECT_EQ(chart.engine, 1);
  EXPECT_EQ(chart.type, zyl::kChartDoughnut);
  // "span" is a second word for "connect", and both give 2.
  EXPECT_EQ(chart.displayBlanksAs, 2);
  EXPECT_TRUE(chart.showHiddenData);
  EXPECT_FALSE(chart.plot.clustered);
  EXPECT_EQ(chart.plot.gapWidth, 80);
  // The sign has to survive, because a negative overlap means a gap between the columns.
  EXPECT_EQ(chart.plot.overlap, -20);
  EXPECT_TRUE(chart.plot.smooth);
  EXPECT_EQ(chart.plot.firstSliceAngle, 90);
  EXPECT_EQ(chart.plot.holeSize, 65);
  EXPECT_TRUE(chart.plot.varyColorsByPoint);
  EXPECT_EQ(chart.plot.bubbleScale, 50);
  EXPECT_FALSE(chart.plot.showNegativeBubbles);
}

TEST(DefineChart, AppendsTheChartAndItsPlacement) {
  zyl::ExcelWorkbook workbook;
  workbook.sheets.resize(2);
  // The sheet number counts from 0, so 1 is the second sheet. The chart itself goes into the list
  // of the workbook, and the sheet only gets a placement that points to it by index.
  zyl::DefineChart(workbook, 1, json::parse(R"({"name": "A", "anchor": {"row": 4, "col": 2,
      "width": 120, "height": 0, "offsetX": 3, "offsetY": 4, "scaleX": 2, "scaleY": 0.5}})"));
  zyl::DefineChart(workbook, 1, json::parse(R"({"name": "B"})"));
  ASSERT_EQ(workbook.charts.size(), 2u);
  EXPECT_EQ(workbook.charts[1].name, "B");
  const auto& drawings = workbook.sheets[1].drawings;
  ASSERT_EQ(drawings.size(), 2u);
  // The other sheet must stay untouched, since the chart list is shared by all sheets and only the
  // placements tell where a chart is drawn.
  EXPECT_TRUE(workbook.sheets[0].drawings.empty());
  const zyl::DrawingObjectPlacement& first = drawings[0];
  EXPECT_EQ(first.type, zyl::DrawingObjectPlacement::Chart);
  EXPECT_EQ(first.objectIndex, 0);
  EXPECT_EQ(first.row, 4);
  EXPECT_EQ(first.column, 2);
  EXPECT_DOUBLE_EQ(first.width, 120);
  EXPECT_DOUBLE_EQ(first.height, 0);
  EXPECT_DOUBLE_EQ(first.offsetX, 3);
  EXPECT_DOUBLE_EQ(first.offsetY, 4);
  EXPECT_DOUBLE_EQ(first.scaleX, 2);
  EXPECT_DOUBLE_EQ(first.scaleY, 0.5);
  // The relation id stays empty at this stage; defining a chart does not assign one.
  EXPECT_TRUE(first.relId.empty());
  // The index is the position in the chart list of the workbook, so the second chart gets 1.
  EXPECT_EQ(drawings[1].objectIndex, 1);

  // Failing options change nothing.
  EXPECT_THROW(zyl::DefineChart(workbook, 1, json::parse(R"({"series": [{"name": 1}]})")),
               std::exception);
  // The number given as a series name raises the type error while the options are still being
  // read, before anything is appended. Both lists have to keep their two entries, because a chart
  // without its placement, or the reverse, would break the link by index.
  EXPECT_EQ(workbook.charts.size(), 2u);
  EXPECT_EQ(workbook.sheets[1].drawings.size(), 2u);

  // A placement made directly gets the index it is told, here 3, without any chart behind it.
  // Offsets and scales that are not passed start at 0 and 1.
  const zyl::DrawingObjectPlacement plain = zyl::MakeChartPlacement(3, 2, 5, 10, 20);
  EXPECT_EQ(plain.type, zyl::DrawingObjectPlacement::Chart);
  EXPECT_EQ(plain.objectIndex, 3);
  EXPECT_DOUBLE_EQ(plain.offsetX, 0);
  EXPECT_DOUBLE_EQ(plain.scaleY, 1);
}

}  // namespace
