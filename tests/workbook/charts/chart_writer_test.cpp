// Chart parts: the elements written for each chart type, read back with tinyxml2, and
// every part checked by xmllint against the project's own subset of the chart schema
// (tests/workbook/charts/chart_subset.xsd), which fixes the child order and the value
// types of what the writer produces.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/workbook/dispatch/dispatch_support.h"
#include "workbook/chart_options.h"
#include "workbook/chart_writer.h"
#include "workbook/drawings.h"
#include "workbook/workbook_model.h"

namespace {

namespace fs = std::filesystem;
using tinyxml2::XMLElement;
using Names = std::vector<std::string>;

// Options pass through the loader first, so defaults, aliases such as "donut" and rounding done
// while loading are tested together with the writer. Malformed JSON makes parse throw, which fails
// the test at once.
zyl::ExcelChart chartOf(const char* options) {
  return zyl::LoadChartFromJson(nlohmann::json::parse(options));
}

// One written chart part, parsed.
class Part {
 public:
  // The parse result is not checked here: a text that does not parse leaves no root element, so
  // at() returns null and the lookups report a missing path. A tinyxml2 document cannot be copied,
  // and so neither can a Part; the tests build each one in place.
  explicit Part(const zyl::ExcelChart& chart) : text(zyl::GenerateChartXML(chart)) {
    doc.Parse(text.c_str());
  }
  explicit Part(const char* options) : Part(chartOf(options)) {}

  // The element at a path of names below c:chartSpace, "name#n" taking the n-th (from 0)
  // child of that name; null when missing.
  const XMLElement* at(const std::string& path) const {
    // An empty path never enters the loop and yields the root itself, which is how attr("",
    // "xmlns:c") reads an attribute of c:chartSpace.
    const XMLElement* element = doc.RootElement();
    size_t start = 0;
    while (element != nullptr && start < path.size()) {
      size_t slash = path.find('/', start);
      // The last step has no slash after it. Taking the end of the path instead makes start one
      // more than the size further down, and that ends the loop.
      if (slash == std::string::npos) slash = path.size();
      std::string step = path.substr(start, slash - start);
      int skip = 0;
      // "c:axId#1" becomes the name "c:axId" with skip 1, so the first match is passed over and
      // the second is taken. Without "#" skip stays 0 and the first child of that name is used.
      if (const size_t hash = step.find('#'); hash != std::string::npos) {
        skip = std::stoi(step.substr(hash + 1));
        step.resize(hash);
      }
      // Counting runs over children of this name alone, so siblings with other names do not shift
      // n. When there are too few, element turns null and both loops stop.
      element = element->FirstChildElement(step.c_str());
      while (element != nullptr && skip-- > 0) element = element->NextSiblingElement(step.c_str());
      start = slash + 1;
    }
    return element;
  }
  // Child element names in document order, so a comparison checks presence, order and the absence
  // of extras at once. A missing parent gives one marker entry rather than an empty list;
  // comparing with Names{} therefore also proves that the element exists.
  Names children(const std::string& path) const {
    Names names;
    const XMLElement* parent = at(path);
    if (parent == nullptr) return {"<missing " + path + ">"};
    for (const XMLElement* c = parent->FirstChildElement(); c; c = c->NextSiblingElement())
      names.emplace_back(c->Name());
    return names;
  }
  // A missing element and a missing attribute give different markers, and neither can be mistaken
  // for a written value. The default name is "val" because most chart elements carry their value
  // there; others, such as a:ln with "w", pass the name.
  std::string attr(const std::string& path, const char* name = "val") const {
    const XMLElement* element = at(path);
    if (element == nullptr) return "<missing " + path + ">";
    const char* value = element->Attribute(name);
    return value == nullptr ? "<no " + std::string(name) + ">" : value;
  }
  // A missing element and one without text both give an empty string, so this proves something
  // only when compared with a text that is not empty. Use has() to check for presence.
  std::string textAt(const std::string& path) const {
    const XMLElement* element = at(path);
    return element == nullptr || element->GetText() == nullptr ? "" : element->GetText();
  }
  bool has(const std::string& path) const { return at(path) != nullptr; }

  // The raw output is kept beside the parsed document for checks on the text itself, such as the
  // one that it does not start with an XML declaration.
  std::string text;
  tinyxml2::XMLDocument doc;
};

const std::string kPlot = "c:chart/c:plotArea";

TEST(ChartWriter, EmptyColumnChart) {
  // No options at all still give a complete chart: a clustered column group without series, a
  // category and a value axis, and a legend on the right.
  const Part part("{}");
  EXPECT_EQ(part.doc.RootElement()->Name(), std::string("c:chartSpace"));
  EXPECT_EQ(part.attr("", "xmlns:c"), "http://schemas.openxmlformats.org/drawingml/2006/chart");
  EXPECT_EQ(part.children("c:chart"), (Names{"c:plotArea", "c:legend", "c:plotVisOnly"}));
  EXPECT_EQ(part.children(kPlot), (Names{"c:layout", "c:barChart", "c:catAx", "c:valAx"}));
  EXPECT_EQ(part.children(kPlot + "/c:barChart"),
            (Names{"c:barDir", "c:grouping", "c:axId", "c:axId"}));
  EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:barDir"), "col");
  EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:grouping"), "clustered");
  // The ids link the parts: a group lists its two axes through c:axId, the category side first,
  // and each axis names its partner in c:crossAx. Here 100000 is the category axis and 100001 the
  // value axis.
  EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:axId#0"), "100000");
  EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:axId#1"), "100001");
  const Names axis{"c:axId",        "c:scaling",     "c:delete",     "c:axPos", "c:majorTickMark",
                   "c:minorTickMark", "c:tickLblPos", "c:crossAx", "c:crosses"};
  EXPECT_EQ(part.children(kPlot + "/c:catAx"), axis);
  EXPECT_EQ(part.children(kPlot + "/c:valAx"), axis);
  EXPECT_EQ(part.attr(kPlot + "/c:catAx/c:axPos"), "b");
  EXPECT_EQ(part.attr(kPlot + "/c:catAx/c:majorTickMark"), "out");
  EXPECT_EQ(part.attr(kPlot + "/c:catAx/c:minorTickMark"), "none");
  EXPECT_EQ(part.attr(kPlot + "/c:catAx/c:crosses"), "autoZero");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx/c:axPos"), "l");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx/c:crossAx"), "100000");
  EXPECT_EQ(part.children("c:chart/c:legend"), (Names{"c:legendPos", "c:overlay"}));
  EXPECT_EQ(part.attr("c:chart/c:legend/c:legendPos"), "r");
  EXPECT_EQ(part.attr("c:chart/c:legend/c:overlay"), "0");
  EXPECT_EQ(part.attr("c:chart/c:plotVisOnly"), "1");
  // rfind with position 0 can match only at the very start, so npos means that the text does not
  // begin with a declaration. ChartSchema::validate writes one in front for the same reason.
  EXPECT_EQ(part.text.rfind("<?xml", 0), std::string::npos);  // the declaration is the caller's
}

TEST(ChartWriter, GroupingComesFromTheFirstSeries) {
  struct Case {
    const char* options;
    const char* grouping;
    bool overlap;
  };
  // The first row mixes two stackings and the first series wins. In the last row the second series
  // asks for stacking but the first does not, so the group stays clustered. Stacked groups need an
  // overlap of 100, or the pieces of one category would be drawn side by side instead of on top of
  // each other.
  const std::vector<Case> cases = {
      {R"({"series": [{"stack": "percent"}, {"stack": "stacked"}]})", "percentStacked", true},
      {R"({"type": "bar", "series": [{"stack": "stacked"}]})", "stacked", true},
      {R"({"series": [{}, {"stack": "stacked"}]})", "clustered", false},
  };
  for (const Case& c : cases) {
    const Part part(c.options);
    EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:grouping"), c.grouping) << c.options;
    EXPECT_EQ(part.has(kPlot + "/c:barChart/c:overlap"), c.overlap) << c.options;
    if (c.overlap) {
      EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:overlap"), "100");
    }
  }
  EXPECT_EQ(Part(R"({"type": "bar"})").attr(kPlot + "/c:barChart/c:barDir"), "bar");
}

TEST(ChartWriter, SeriesChildrenFollowTheSchemaOrder) {
  // The options give every optional child of a column series, so the list below fixes the whole
  // order. Three c:dPt are expected: two from the colors array and one from points, whose idx of 2
  // collides with neither.
  const Part part(R"({"series": [{"name": "North", "categories": "S!$A$2:$A$4",
      "values": "S!$B$2:$B$4", "style": {"fill": {"rgb": "1F77B4"}, "line": {"rgb": "000000"}},
      "colors": ["red", null], "points": [{"idx": 2, "style": {"line": {"rgb": "00FF00"}}}],
      "dataLabels": {"show": true, "showValue": true}}]})");
  const std::string ser = kPlot + "/c:barChart/c:ser";
  EXPECT_EQ(part.children(ser), (Names{"c:idx", "c:order", "c:tx", "c:spPr", "c:dPt", "c:dPt",
                                       "c:dPt", "c:dLbls", "c:cat", "c:val"}));
  EXPECT_EQ(part.textAt(ser + "/c:tx/c:v"), "North");
  EXPECT_EQ(part.textAt(ser + "/c:cat/c:strRef/c:f"), "S!$A$2:$A$4");
  EXPECT_EQ(part.textAt(ser + "/c:val/c:numRef/c:f"), "S!$B$2:$B$4");
  EXPECT_EQ(part.children(ser + "/c:spPr"), (Names{"a:solidFill", "a:ln"}));
  // colors red, null: point 0 filled red, point 1 with an empty shape; then the point style.
  EXPECT_EQ(part.attr(ser + "/c:dPt#0/c:idx"), "0");
  EXPECT_EQ(part.attr(ser + "/c:dPt#0/c:spPr/a:solidFill/a:srgbClr"), "FF0000");
  // A null colour keeps its place in the array, so the position of an entry remains the index of
  // its point. Dropping it would move later colours one point forward.
  EXPECT_EQ(part.attr(ser + "/c:dPt#1/c:idx"), "1");
  EXPECT_EQ(part.children(ser + "/c:dPt#1/c:spPr"), Names{});
  EXPECT_EQ(part.attr(ser + "/c:dPt#2/c:idx"), "2");
  EXPECT_EQ(part.children(ser + "/c:dPt#2/c:spPr"), Names{"a:ln"});
  EXPECT_EQ(part.children(ser + "/c:dLbls"),
            (Names{"c:numFmt", "c:dLblPos", "c:showLegendKey", "c:showVal", "c:showCatName",
                   "c:showSerName", "c:showPercent", "c:showBubbleSize", "c:separator",
                   "c:showLeaderLines"}));
  // Only show and showValue are given, so the number format, the position and the separator
  // checked here are defaults. All the show flags are written, with 0 for those not asked for.
  EXPECT_EQ(part.attr(ser + "/c:dLbls/c:numFmt", "formatCode"), "General");
  EXPECT_EQ(part.attr(ser + "/c:dLbls/c:numFmt", "sourceLinked"), "0");
  EXPECT_EQ(part.attr(ser + "/c:dLbls/c:dLblPos"), "outEnd");
  EXPECT_EQ(part.attr(ser + "/c:dLbls/c:showVal"), "1");
  EXPECT_EQ(part.attr(ser + "/c:dLbls/c:showCatName"), "0");
  EXPECT_EQ(part.textAt(ser + "/c:dLbls/c:separator"), ", ");
}

TEST(ChartWriter, LabelPositionsTheChartTypeDoesNotAllowAreLeftOut) {
  struct Case {
    const char* type;
    const char* group;
    const char* stack;
    const char* position;
    const char* written;  // empty: no c:dLblPos
  };
  // In these rows "outside" reaches the part only for clustered columns, as outEnd; stacked
  // columns, lines, scatters, and pies drop it. A stacked column still takes a position within the
  // bar, such as "center" to ctr. An empty stack string counts as not stacked.
  const std::vector<Case> cases = {
      {"column", "c:barChart", "", "outside", "outEnd"},
      {"column", "c:barChart", "", "inside", "inEnd"},
      {"column", "c:barChart", "", "left", ""},
      {"column", "c:barChart", "stacked", "outside", ""},
      {"column", "c:barChart", "percent", "center", "ctr"},
      {"line", "c:lineChart", "", "outside", ""},
      {"line", "c:lineChart", "", "left", "l"},
      {"line", "c:lineChart", "", "top", "t"},
      {"scatter", "c:scatterChart", "", "outside", ""},
      {"scatter", "c:scatterChart", "", "right", "r"},
      {"scatter", "c:scatterChart", "", "bottom", "b"},
      {"pie", "c:pieChart", "", "outside", ""},
      {"doughnut", "c:doughnutChart", "", "center", ""},
  };
  for (const Case& c : cases) {
    const std::string options = std::string(R"({"type": ")") + c.type +
                                R"(", "series": [{"stack": ")" + c.stack +
                                R"(", "dataLabels": {"show": true, "position": ")" + c.position +
                                "\"}}]}";
    const Part part(options.c_str());
    const std::string labels = kPlot + "/" + c.group + "/c:ser/c:dLbls";
    // The labels must be there before their position is looked at. Otherwise a series written
    // without any c:dLbls would pass the rows that expect no c:dLblPos.
    ASSERT_TRUE(part.has(labels)) << options;
    if (*c.written == '\0') {
      EXPECT_FALSE(part.has(labels + "/c:dLblPos")) << options;
    } else {
      EXPECT_EQ(part.attr(labels + "/c:dLblPos"), c.written) << options;
    }
  }
}

TEST(ChartWriter, LineChart) {
  const Part part(R"({"type": "line", "series": [{"values": "S!$B$2:$B$4"}]})");
  // The group has its own c:smooth after the series, apart from the one inside each series.
  // Neither c:varyColors nor c:overlap belongs to this list, so writing one would fail here.
  EXPECT_EQ(part.children(kPlot + "/c:lineChart"),
            (Names{"c:grouping", "c:ser", "c:smooth", "c:axId", "c:axId"}));
  EXPECT_EQ(part.attr(kPlot + "/c:lineChart/c:grouping"), "standard");
  EXPECT_EQ(part.attr(kPlot + "/c:lineChart/c:smooth"), "0");
  // Each series says whether it is a curve: readers draw one without it as a curve.
  EXPECT_EQ(part.children(kPlot + "/c:lineChart/c:ser"), (Names{"c:idx", "c:order", "c:val", "c:smooth"}));
  EXPECT_EQ(part.attr(kPlot + "/c:lineChart/c:ser/c:smooth"), "0");
  const Part smooth(R"({"type": "line", "plot": {"smooth": true}, "series": [{}]})");
  EXPECT_EQ(smooth.attr(kPlot + "/c:lineChart/c:smooth"), "1");
  EXPECT_EQ(smooth.attr(kPlot + "/c:lineChart/c:ser/c:smooth"), "1");
}

// The marker a series' style gives: symbol, size (held inside 2 to 72) and one colour
// for its fill and outline; "none" hides the markers; nothing given writes none.
TEST(ChartWriter, SeriesMarkers) {
  // Four series cover the cases in turn: a full marker, a hidden one, a size alone, and no marker
  // at all. They share one group, so each is reached by its position as c:ser#n.
  const Part line(R"({"type": "line", "series": [
      {"style": {"marker": {"type": "diamond", "size": 9, "rgb": "FF0000"}}},
      {"style": {"marker": {"type": "none"}}}, {"style": {"marker": {"size": 99}}}, {}]})");
  const std::string first = kPlot + "/c:lineChart/c:ser#0";
  EXPECT_EQ(line.children(first), (Names{"c:idx", "c:order", "c:marker", "c:smooth"}));
  EXPECT_EQ(line.children(first + "/c:marker"), (Names{"c:symbol", "c:size", "c:spPr"}));
  EXPECT_EQ(line.attr(first + "/c:marker/c:symbol"), "diamond");
  EXPECT_EQ(line.attr(first + "/c:marker/c:size"), "9");
  EXPECT_EQ(line.attr(first + "/c:marker/c:spPr/a:solidFill/a:srgbClr"), "FF0000");
  EXPECT_EQ(line.attr(first + "/c:marker/c:spPr/a:ln/a:solidFill/a:srgbClr"), "FF0000");
  EXPECT_EQ(line.children(kPlot + "/c:lineChart/c:ser#1/c:marker"), Names{"c:symbol"});
  EXPECT_EQ(line.attr(kPlot + "/c:lineChart/c:ser#1/c:marker/c:symbol"), "none");
  // A size without a type writes no c:symbol and leaves the choice of symbol to the reader. The 99
  // asked for is over the upper limit, so 72 is written.
  EXPECT_EQ(line.children(kPlot + "/c:lineChart/c:ser#2/c:marker"), Names{"c:size"});
  EXPECT_EQ(line.attr(kPlot + "/c:lineChart/c:ser#2/c:marker/c:size"), "72");
  EXPECT_FALSE(line.has(kPlot + "/c:lineChart/c:ser#3/c:marker"));

  const Part scatter(R"({"type": "scatter", "series": [{"yValues": "S!$B$2:$B$4",
      "style": {"line": {"rgb": "0000FF", "widthPt": 2}, "marker": {"type": "square", "theme": "accent2"}}}]})");
  const std::string ser = kPlot + "/c:scatterChart/c:ser";
  EXPECT_EQ(scatter.children(ser), (Names{"c:idx", "c:order", "c:spPr", "c:marker", "c:yVal", "c:smooth"}));
  // Widths are written in EMU, 12700 to the point: 2 pt gives 25400. Having a line in its style
  // also keeps this scatter series from getting the a:noFill outline checked in
  // ScatterHasTwoValueAxes.
  EXPECT_EQ(scatter.attr(ser + "/c:spPr/a:ln", "w"), "25400");
  EXPECT_EQ(scatter.attr(ser + "/c:spPr/a:ln/a:solidFill/a:srgbClr"), "0000FF");
  EXPECT_EQ(scatter.attr(ser + "/c:marker/c:symbol"), "square");
  // No size was given, but a marker with a symbol gets the default of 5. The colour comes from the
  // theme this time, so the fill holds a:schemeClr instead of a:srgbClr.
  EXPECT_EQ(scatter.attr(ser + "/c:marker/c:size"), "5");
  EXPECT_EQ(scatter.attr(ser + "/c:marker/c:spPr/a:solidFill/a:schemeClr"), "accent2");
}

TEST(ChartWriter, PieAndDoughnut) {
  // A lone series with its own fill leaves c:varyColors out, since varying the colours by point
  // would compete with that fill. No angle is given, so c:firstSliceAng is missing too, and a pie
  // has no axes in the plot area.
  const Part filled(R"({"type": "pie", "series": [{"style": {"fill": {"rgb": "FF0000"}}}]})");
  EXPECT_EQ(filled.children(kPlot), (Names{"c:layout", "c:pieChart"}));
  EXPECT_EQ(filled.children(kPlot + "/c:pieChart"), Names{"c:ser"});

  // The second series has no fill, and here c:varyColors is written with 1. The angle goes behind
  // the series, as the list of children requires.
  const Part varied(R"({"type": "pie", "plot": {"firstSliceAngle": 90},
      "series": [{"style": {"fill": {"rgb": "FF0000"}}}, {}]})");
  EXPECT_EQ(varied.children(kPlot + "/c:pieChart"),
            (Names{"c:varyColors", "c:ser", "c:ser", "c:firstSliceAng"}));
  EXPECT_EQ(varied.attr(kPlot + "/c:pieChart/c:varyColors"), "1");
  EXPECT_EQ(varied.attr(kPlot + "/c:pieChart/c:firstSliceAng"), "90");

  // "donut" is accepted as another name for doughnut. The hole size is written even though no
  // option gives it, with 50 as the default.
  const Part doughnut(R"({"type": "donut", "series": [{}]})");
  EXPECT_EQ(doughnut.children(kPlot), (Names{"c:layout", "c:doughnutChart"}));
  EXPECT_EQ(doughnut.children(kPlot + "/c:doughnutChart"),
            (Names{"c:varyColors", "c:ser", "c:holeSize"}));
  EXPECT_EQ(doughnut.attr(kPlot + "/c:doughnutChart/c:holeSize"), "50");
}

TEST(ChartWriter, ScatterHasTwoValueAxes) {
  // "xy" is another name for scatter. The category options configure the horizontal value axis and
  // the value options the vertical one. The colors entry has no effect on this type: no c:dPt
  // appears among the children of the series.
  const Part part(R"({"type": "xy", "series": [{"name": "P", "xValues": "S!$A$2:$A$9",
      "yValues": "S!$B$2:$B$9", "style": {"fill": {"rgb": "FF0000"}}, "colors": ["red"]}],
      "axes": {"category": {"min": 1234, "title": "X", "labelAngle": 45}, "value": {"max": 100}}})");
  const std::string group = kPlot + "/c:scatterChart";
  EXPECT_EQ(part.children(group), (Names{"c:scatterStyle", "c:ser", "c:axId", "c:axId"}));
  EXPECT_EQ(part.attr(group + "/c:scatterStyle"), "marker");
  // Without a line in its style the series is drawn as markers only.
  EXPECT_EQ(part.children(group + "/c:ser"),
            (Names{"c:idx", "c:order", "c:tx", "c:spPr", "c:xVal", "c:yVal", "c:smooth"}));
  // The fill from the style stays, and an outline with a:noFill is added to it. Without that
  // outline a reader may join the points with a line of its own.
  EXPECT_EQ(part.children(group + "/c:ser/c:spPr"), (Names{"a:solidFill", "a:ln"}));
  EXPECT_EQ(part.children(group + "/c:ser/c:spPr/a:ln"), Names{"a:noFill"});
  EXPECT_EQ(part.attr(group + "/c:ser/c:smooth"), "0");
  EXPECT_EQ(part.textAt(group + "/c:ser/c:xVal/c:numRef/c:f"), "S!$A$2:$A$9");
  EXPECT_EQ(part.textAt(group + "/c:ser/c:yVal/c:numRef/c:f"), "S!$B$2:$B$9");
  EXPECT_EQ(part.children(kPlot), (Names{"c:layout", "c:scatterChart", "c:valAx", "c:valAx"}));
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#0/c:axId"), "100000");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#0/c:axPos"), "b");
  // A minimum is rounded down to two significant digits: 1234 becomes 1200. The maximum of 100
  // already has no more than that and comes through unchanged.
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#0/c:scaling/c:min"), "1200");
  EXPECT_EQ(part.textAt(kPlot + "/c:valAx#0/c:title/c:tx/c:rich/a:p/a:r/a:t"), "X");
  // Rotation is in 60000ths of a degree with the sign turned round, so 45 gives -45 * 60000 =
  // -2700000.
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#0/c:txPr/a:bodyPr", "rot"), "-2700000");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#1/c:axId"), "100001");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#1/c:axPos"), "l");
  EXPECT_EQ(part.attr(kPlot + "/c:valAx#1/c:scaling/c:max"), "100");
}

TEST(ChartWriter, OtherTypesAreClusteredColumnsWithPlainAxes) {
  for (const char* type : {"area", "radar", "bubble", "stock", "funnel"}) {
    // Stacking, the secondary axis and the axis options are all given on purpose, to show that
    // none of them reaches the part. The result has one clustered group and two axes without
    // title, bounds, tick marks or c:crosses.
    const std::string options = std::string(R"({"type": ")") + type +
                                R"(", "series": [{"stack": "stacked", "axis": "secondary"}],
                                   "axes": {"value": {"title": "ignored", "max": 5}}})";
    const Part part(options.c_str());
    EXPECT_EQ(part.children(kPlot), (Names{"c:layout", "c:barChart", "c:catAx", "c:valAx"})) << type;
    EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:barDir"), "col");
    EXPECT_EQ(part.attr(kPlot + "/c:barChart/c:grouping"), "clustered");
    EXPECT_EQ(part.children(kPlot + "/c:valAx"),
              (Names{"c:axId", "c:scaling", "c:delete", "c:axPos", "c:tickLblPos", "c:crossAx"}));
    EXPECT_EQ(part.children(kPlot + "/c:valAx/c:scaling"), Names{"c:orientation"});
  }
}

TEST(ChartWriter, SecondaryAxisSeriesGoToASecondChartGroup) {
  for (const char* type : {"column", "line", "scatter"}) {
    const std::string options = std::string(R"({"type": ")") + type + R"(",
        "series": [{"name": "A"}, {"name": "B", "axis": "secondary"}, {"name": "C"}],
        "axes": {"secondaryValue": {"title": "Right", "min": 0, "max": 1}}})";
    const Part part(options.c_str());
    const bool scatter = std::string(type) == "scatter";
    // type is a const char*, and comparing two such pointers with == would compare addresses.
    // Turning one side into a std::string makes it a comparison of the text.
    const std::string group = kPlot + (scatter ? "/c:scatterChart" : type == std::string("line")
                                                                         ? "/c:lineChart"
                                                                         : "/c:barChart");
    const std::string first = scatter ? "c:valAx" : "c:catAx";
    // The plot area holds the layout, two chart groups and the first horizontal axis before this
    // entry, which makes index 4 the primary value axis for all three types.
    EXPECT_EQ(part.children(kPlot)[4], "c:valAx") << type;
    // Primary group: series 0 and 2 on axes 100000/100001.
    EXPECT_EQ(part.attr(group + "#0/c:ser#0/c:idx"), "0") << type;
    // c:idx keeps the position of the series in the options, not its position within the group.
    // Series C is second in the primary group but still has 2, so the numbers stay unique across
    // both groups.
    EXPECT_EQ(part.attr(group + "#0/c:ser#1/c:idx"), "2") << type;
    EXPECT_EQ(part.attr(group + "#0/c:axId#1"), "100001");
    // Secondary group: series 1, bound to the hidden axis and the secondary value axis.
    EXPECT_FALSE(part.has(group + "#1/c:ser#1")) << type;
    EXPECT_EQ(part.attr(group + "#1/c:ser/c:order"), "1") << type;
    // The order is the same as in the primary group: the horizontal axis first, then the value
    // axis. That is why 100003 stands before 100002.
    EXPECT_EQ(part.attr(group + "#1/c:axId#0"), "100003");
    EXPECT_EQ(part.attr(group + "#1/c:axId#1"), "100002");
    // All scatter axes are called c:valAx, so the secondary one is the third of that name, after
    // the two primary axes. The other types have a single primary c:valAx, which makes it the
    // second.
    const std::string secondary = kPlot + "/c:valAx#" + (scatter ? "2" : "1");
    EXPECT_EQ(part.attr(secondary + "/c:axId"), "100002") << type;
    EXPECT_EQ(part.attr(secondary + "/c:axPos"), "r");
    EXPECT_EQ(part.attr(secondary + "/c:crossAx"), "100003");
    EXPECT_EQ(part.attr(secondary + "/c:crosses"), "max");
    EXPECT_EQ(part.attr(secondary + "/c:scaling/c:max"), "1");
    // The hidden axis has the same element name as the primary horizontal one: the fourth c:valAx
    // in a scatter chart, otherwise the second c:catAx.
    const std::string hidden = kPlot + "/" + first + "#" + (scatter ? "3" : "1");
    EXPECT_EQ(part.attr(hidden + "/c:axId"), "100003") << type;
    // The axis is marked deleted so that it is not drawn, yet it has to be in the part: the
    // secondary value axis names it in c:crossAx, and it names that axis in return.
    EXPECT_EQ(part.attr(hidden + "/c:delete"), "1");
    EXPECT_EQ(part.attr(hidden + "/c:crossAx"), "100002");
  }
  // Without a secondary series there is neither a second group nor a third axis.
  const Part plain(R"({"series": [{"name": "A"}], "axes": {"secondaryValue": {"title": "R"}}})");
  // Options for the secondary axis do not create it by themselves; a series has to use it.
  EXPECT_EQ(plain.children(kPlot), (Names{"c:layout", "c:barChart", "c:catAx", "c:valAx"}));
}

TEST(ChartWriter, AxisScalingUnitsAndDateAxis) {
  // The value axis gets nearly every option and the category axis gets bounds and a unit that it
  // must ignore. No minimum is given for the value axis, so its scaling holds the orientation and
  // the maximum alone.
  const Part part(R"({"axes": {"value": {"max": 100, "majorUnit": 12.5, "minorUnit": 0.5,
      "orientation": "maxMin", "numberFormat": "0%", "showMajorGrid": true,
      "majorGridlines": {"line": {"rgb": "D9D9D9", "widthPt": 0.5}}, "showMinorGrid": true},
      "category": {"min": 1, "max": 2, "majorUnit": 3}}})");
  const std::string value = kPlot + "/c:valAx";
  EXPECT_EQ(part.children(value + "/c:scaling"), (Names{"c:orientation", "c:max"}));
  EXPECT_EQ(part.attr(value + "/c:scaling/c:orientation"), "maxMin");
  EXPECT_EQ(part.children(value),
            (Names{"c:axId", "c:scaling", "c:delete", "c:axPos", "c:majorGridlines",
                   "c:minorGridlines", "c:numFmt", "c:majorTickMark", "c:minorTickMark",
                   "c:tickLblPos", "c:crossAx", "c:crosses", "c:majorUnit", "c:minorUnit"}));
  EXPECT_DOUBLE_EQ(std::stod(part.attr(value + "/c:majorUnit")), 12.5);
  EXPECT_DOUBLE_EQ(std::stod(part.attr(value + "/c:minorUnit")), 0.5);
  // Half a point is 0.5 * 12700 = 6350 EMU.
  EXPECT_EQ(part.attr(value + "/c:majorGridlines/c:spPr/a:ln", "w"), "6350");
  // The minor grid is switched on without a style, so its element is written empty. An empty list
  // still proves that it is there, because a missing element would give the marker entry.
  EXPECT_EQ(part.children(value + "/c:minorGridlines"), Names{});
  // A category axis writes neither bounds nor units.
  EXPECT_EQ(part.children(kPlot + "/c:catAx/c:scaling"), Names{"c:orientation"});
  EXPECT_FALSE(part.has(kPlot + "/c:catAx/c:majorUnit"));

  // The type "date" changes the element to c:dateAx, and units are then written, unlike on the
  // plain category axis above. They come last, after c:crosses.
  const Part dates(R"({"type": "line", "axes": {"category": {"type": "date", "majorUnit": 7,
      "minorUnit": 1, "numberFormat": "yyyy-mm-dd", "title": "Day"}}})");
  EXPECT_FALSE(dates.has(kPlot + "/c:catAx"));
  EXPECT_EQ(dates.children(kPlot + "/c:dateAx"),
            (Names{"c:axId", "c:scaling", "c:delete", "c:axPos", "c:title", "c:numFmt",
                   "c:majorTickMark", "c:minorTickMark", "c:tickLblPos", "c:crossAx",
                   "c:crosses", "c:majorUnit", "c:minorUnit"}));
  EXPECT_EQ(dates.attr(kPlot + "/c:dateAx/c:majorUnit"), "7");
}

TEST(ChartWriter, DoublesAreWrittenWithSeventeenDigits) {
  const Part part(R"({"axes": {"value": {"min": 0.0567, "max": 1200, "majorUnit": 0.1}}})");
  const std::string scaling = kPlot + "/c:valAx/c:scaling";
  EXPECT_EQ(part.attr(scaling + "/c:max"), "1200");
  // 0.0567 is rounded down to two significant digits, 0.056, not to the nearer 0.057. The
  // comparison goes through stod because seventeen digits show the binary value: 0.1 would read
  // 0.10000000000000001, which parses back to the same double but is not the text "0.1".
  EXPECT_DOUBLE_EQ(std::stod(part.attr(scaling + "/c:min")), 0.056);
  EXPECT_DOUBLE_EQ(std::stod(part.attr(kPlot + "/c:valAx/c:majorUnit")), 0.1);
}

TEST(ChartWriter, ColourMapping) {
  struct Case {
    const char* colour;         // the plot-area fill
    const char* element;        // a:srgbClr or a:schemeClr
    const char* value;
    // Child elements of the colour with their values, in the order they must be written. Values
    // are in 1000ths of a percent, so 100000 is the whole.
    std::vector<std::pair<std::string, std::string>> transforms;
  };
  // A tint of 0.25 on an rgb colour gives lumMod (1 - 0.25) * 100000 = 75000 and lumOff 25000,
  // while -0.25 gives lumMod alone. A tint as small as 0.0005 writes nothing, but an alpha of 0 is
  // written. In the eight-digit colour the first pair is alpha: 0x80 is 128, and 128 / 255 gives
  // 50196. Theme colours use a:tint and a:shade instead, and a theme wins over an rgb beside it.
  const std::vector<Case> cases = {
      {R"({"rgb": "FF0000", "tint": 0.25, "alpha": 0.5})", "a:srgbClr", "FF0000",
       {{"a:lumMod", "75000"}, {"a:lumOff", "25000"}, {"a:alpha", "50000"}}},
      {R"({"rgb": "00FF00", "tint": -0.25})", "a:srgbClr", "00FF00", {{"a:lumMod", "75000"}}},
      {R"({"rgb": "00FF00", "tint": 0.0005})", "a:srgbClr", "00FF00", {}},
      {R"({"color": "navy", "alpha": 0})", "a:srgbClr", "000080", {{"a:alpha", "0"}}},
      {R"({"rgb": "80112233"})", "a:srgbClr", "112233", {{"a:alpha", "50196"}}},
      {R"({"theme": "accent1", "tint": -0.5})", "a:schemeClr", "accent1", {{"a:shade", "50000"}}},
      {R"({"theme": "accent2", "tint": 0.4, "alpha": 0.25, "rgb": "FF0000"})", "a:schemeClr",
       "accent2", {{"a:tint", "40000"}, {"a:alpha", "25000"}}},
  };
  for (const Case& c : cases) {
    const std::string options = std::string(R"({"plotArea": {"fill": )") + c.colour + "}}";
    const Part part(options.c_str());
    const std::string fill = kPlot + "/c:spPr/a:solidFill";
    ASSERT_EQ(part.children(fill), Names{c.element}) << c.colour;
    EXPECT_EQ(part.attr(fill + "/" + c.element), c.value) << c.colour;
    Names names;
    for (const auto& [name, value] : c.transforms) {
      names.push_back(name);
      EXPECT_EQ(part.attr(fill + "/" + c.element + "/" + name), value) << c.colour << " " << name;
    }
    // The loop above checks values by name; comparing the whole list also catches extra transforms
    // and a wrong order. For the row without transforms it proves that the colour has no children.
    EXPECT_EQ(part.children(fill + "/" + c.element), names) << c.colour;
  }
}

TEST(ChartWriter, LineWidthsAndLabelRotation) {
  struct Width {
    const char* line;
    const char* w;
  };
  // Points times 12700: 2.5 gives 31750 and 0.3 gives 3810. The first row has no thickness and
  // gets 1 pt, 12700.
  for (const Width& c : std::vector<Width>{{R"({"rgb": "000000"})", "12700"},
                                           {R"({"rgb": "000000", "thickness": 2.5})", "31750"},
                                           {R"({"rgb": "000000", "thickness": 0.3})", "3810"}}) {
    const std::string options = std::string(R"({"plotArea": {"line": )") + c.line + "}}";
    const Part part(options.c_str());
    EXPECT_EQ(part.children(kPlot + "/c:spPr"), Names{"a:ln"});
    EXPECT_EQ(part.attr(kPlot + "/c:spPr/a:ln", "w"), c.w) << c.line;
  }
  // A series line without a width leaves the width to the reader.
  const Part series(R"({"series": [{"style": {"line": {"rgb": "000000"}}}]})");
  // This marker also shows that a:ln itself was written; without the element the answer would be
  // the one for a missing path.
  EXPECT_EQ(series.attr(kPlot + "/c:barChart/c:ser/c:spPr/a:ln", "w"), "<no w>");

  struct Angle {
    int degrees;
    const char* rot;
  };
  // Degrees times 60000 with the sign turned round: 45 gives -2700000 and -30 gives 1800000.
  for (const Angle& c : std::vector<Angle>{{45, "-2700000"}, {-30, "1800000"}, {90, "-5400000"}}) {
    const std::string options =
        R"({"axes": {"category": {"labelAngle": )" + std::to_string(c.degrees) + "}}}";
    const Part part(options.c_str());
    EXPECT_EQ(part.attr(kPlot + "/c:catAx/c:txPr/a:bodyPr", "rot"), c.rot) << c.degrees;
    // A text body needs its paragraph even when it holds no text, so a:p is expected beside the
    // rotation.
    EXPECT_EQ(part.children(kPlot + "/c:catAx/c:txPr"), (Names{"a:bodyPr", "a:lstStyle", "a:p"}));
    EXPECT_FALSE(part.has(kPlot + "/c:valAx/c:txPr"));  // value axes are not rotated
  }
  EXPECT_FALSE(Part("{}").has(kPlot + "/c:catAx/c:txPr"));
}

TEST(ChartWriter, TitleLegendAndBlanks) {
  // The name holds characters that XML reserves. The writer has to escape them for the part to
  // parse, and the parser turns them back, so the title is compared below with the original text.
  const Part part(R"({"name": "Sales <2024> & more", "legend": {"position": "top right",
      "overlay": true, "fill": {"rgb": "EEEEEE"}}, "displayBlanksAs": "zero"})");
  EXPECT_EQ(part.children("c:chart"),
            (Names{"c:title", "c:plotArea", "c:legend", "c:plotVisOnly", "c:dispBlanksAs"}));
  EXPECT_EQ(part.children("c:chart/c:title"), (Names{"c:tx", "c:layout", "c:overlay"}));
  EXPECT_EQ(part.children("c:chart/c:title/c:tx/c:rich"), (Names{"a:bodyPr", "a:lstStyle", "a:p"}));
  EXPECT_EQ(part.textAt("c:chart/c:title/c:tx/c:rich/a:p/a:r/a:t"), "Sales <2024> & more");
  EXPECT_EQ(part.attr("c:chart/c:title/c:tx/c:rich/a:p/a:r/a:rPr", "lang"), "en-US");
  EXPECT_EQ(part.children("c:chart/c:legend"), (Names{"c:legendPos", "c:overlay", "c:spPr"}));
  EXPECT_EQ(part.attr("c:chart/c:legend/c:legendPos"), "tr");
  EXPECT_EQ(part.attr("c:chart/c:legend/c:overlay"), "1");
  // The element is written when the option is given; the chart without options in EmptyColumnChart
  // has none.
  EXPECT_EQ(part.attr("c:chart/c:dispBlanksAs"), "zero");
  EXPECT_EQ(Part(R"({"displayBlanksAs": "span"})").attr("c:chart/c:dispBlanksAs"), "span");
  EXPECT_FALSE(Part(R"({"legend": {"show": false}})").has("c:chart/c:legend"));
}

TEST(ChartFrame, FrameOfAChartInItsAnchor) {
  // The document owns every node made from it, so it has to outlive the anchor and the frame that
  // AppendChartFrame hangs below it.
  tinyxml2::XMLDocument doc;
  XMLElement* anchor = doc.NewElement("xdr:twoCellAnchor");
  doc.InsertEndChild(anchor);
  zyl::DrawingObjectPlacement placement = zyl::MakeChartPlacement(0, 1, 1, 300, 200);
  // The relationship id is set by hand, since nothing here saves a package that would assign one.
  // It must come out unchanged as r:id on c:chart, the link from the drawing to the chart part.
  placement.relId = "rId7";
  zyl::DrawingAnchor at;
  at.cx = 4572000;
  at.cy = 2743200;
  // The 3 is the object's id within the drawing and also gives the frame its name, "Chart 3". The
  // size comes from the extents in at, not from the 300 by 200 of the placement.
  zyl::AppendChartFrame(anchor, placement, 3, at);
  const XMLElement* frame = anchor->FirstChildElement("xdr:graphicFrame");
  ASSERT_NE(frame, nullptr);
  Names names;
  for (const XMLElement* c = frame->FirstChildElement(); c; c = c->NextSiblingElement())
    names.emplace_back(c->Name());
  EXPECT_EQ(names, (Names{"xdr:nvGraphicFramePr", "xdr:xfrm", "a:graphic"}));
  const XMLElement* name = frame->FirstChildElement("xdr:nvGraphicFramePr")->FirstChildElement();
  EXPECT_STREQ(name->Name(), "xdr:cNvPr");
  EXPECT_STREQ(name->Attribute("id"), "3");
  EXPECT_STREQ(name->Attribute("name"), "Chart 3");
  EXPECT_NE(name->NextSiblingElement("xdr:cNvGraphicFramePr"), nullptr);
  const XMLElement* transform = frame->FirstChildElement("xdr:xfrm");
  EXPECT_STREQ(transform->FirstChildElement("a:off")->Attribute("x"), "0");
  EXPECT_STREQ(transform->FirstChildElement("a:ext")->Attribute("cx"), "4572000");
  EXPECT_STREQ(transform->FirstChildElement("a:ext")->Attribute("cy"), "2743200");
  const XMLElement* data = frame->FirstChildElement("a:graphic")->FirstChildElement("a:graphicData");
  EXPECT_STREQ(data->Attribute("uri"), "http://schemas.openxmlformats.org/drawingml/2006/chart");
  const XMLElement* chart = data->FirstChildElement("c:chart");
  ASSERT_NE(chart, nullptr);
  // Both prefixes are declared on c:chart itself, so the frame does not depend on the anchor or
  // the drawing root declaring them.
  EXPECT_STREQ(chart->Attribute("xmlns:c"), "http://schemas.openxmlformats.org/drawingml/2006/chart");
  EXPECT_STREQ(chart->Attribute("xmlns:r"),
               "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  EXPECT_STREQ(chart->Attribute("r:id"), "rId7");
}

// --- the schema subset ---------------------------------------------------------------

bool underMakeTest() { return std::getenv("ZYL_UNDER_MAKE_TEST") != nullptr; }

// Fixture for the tests that run xmllint. SetUp makes a folder for the parts and TearDown removes
// it with everything in it, so tests that follow one another in one process can use the same path.
class ChartSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without xmllint nothing can be checked. Under make test that is a failure, elsewhere a skip;
    // both macros return from SetUp, and the body of the test does not run.
    if (!have("command -v xmllint")) {
      if (underMakeTest()) FAIL() << "xmllint is missing (libxml2-utils)";
      GTEST_SKIP() << "xmllint is missing; install libxml2-utils (scripts/install-deps --with-tests)";
    }
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("zyl_chart_schema_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // xmllint's verdict on one part: empty when it validates, else its output.
  std::string validate(const std::string& part, const std::string& name) {
    const fs::path file = folder / (name + ".xml");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before xmllint opens it. GenerateChartXML leaves the declaration to its
    // caller, so it is added here.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" << part;
    // ZYL_SOURCE_DIR has to be a string literal, because it is joined to its neighbours at compile
    // time. The single quotes let both paths contain spaces.
    const auto [output, status] =
        shell("xmllint --noout --schema '" ZYL_SOURCE_DIR "/tests/workbook/charts/chart_subset.xsd' '" +
              file.string() + "'");
    return status == 0 ? std::string() : output;
  }

  fs::path folder;
};

// Options exercising every element the writer produces, one per kind of chart.
const std::vector<const char*> kEveryKind = {
    "{}",
    R"({"type": "column", "name": "Column", "series": [
        {"name": "A", "categories": "D!$A$2:$A$5", "values": "D!$B$2:$B$5",
         "style": {"fill": {"rgb": "1F77B4", "tint": 0.3, "alpha": 0.8}, "line": {"theme": "accent1", "widthPt": 1}},
         "colors": ["red", null, "lime"], "points": [{"idx": 3, "style": {"fill": {"theme": "accent2", "tint": -0.2}}}],
         "dataLabels": {"show": true, "showValue": true, "numberFormat": "0.0", "separator": ""}},
        {"name": "B", "values": "D!$C$2:$C$5", "axis": "secondary"}],
       "axes": {"category": {"title": "Month", "labelAngle": -45, "numberFormat": "@", "crosses": "min",
                             "majorTickMark": "cross", "minorTickMark": "in", "showMajorGrid": true},
                "value": {"title": "Units", "min": 3, "max": 1234, "majorUnit": 100, "minorUnit": 25,
                          "orientation": "maxMin", "showMajorGrid": true, "showMinorGrid": true,
                          "majorGridlines": {"line": {"rgb": "D9D9D9", "widthPt": 0.75}}},
                "secondaryValue": {"title": "Share", "numberFormat": "0%"}},
       "legend": {"position": "bottom", "fill": {"rgb": "FFFFFF"}, "line": {"rgb": "000000"}},
       "plotArea": {"fill": {"rgb": "F2F2F2"}, "line": {"rgb": "BFBFBF", "thickness": 0.5}},
       "displayBlanksAs": "zero"})",
    R"({"type": "bar", "series": [{"values": "D!$B$2:$B$5", "stack": "stacked",
        "dataLabels": {"show": true, "position": "inside"}}, {"values": "D!$C$2:$C$5"}]})",
    R"({"type": "column", "series": [{"values": "D!$B$2:$B$5", "stack": "100"}]})",
    R"({"type": "line", "plot": {"smooth": true}, "series": [
        {"name": "L", "categories": "D!$A$2:$A$5", "values": "D!$B$2:$B$5",
         "style": {"marker": {"type": "triangle", "size": 8, "rgb": "0000FF"}},
         "dataLabels": {"show": true, "position": "top"}}, {"values": "D!$C$2:$C$5", "axis": "secondary"}],
       "axes": {"category": {"type": "date", "majorUnit": 7, "minorUnit": 1, "numberFormat": "yyyy-mm-dd"}},
       "displayBlanksAs": "span"})",
    R"({"type": "pie", "plot": {"firstSliceAngle": 45}, "series": [
        {"categories": "D!$A$2:$A$5", "values": "D!$B$2:$B$5", "colors": ["red", "blue"],
         "dataLabels": {"show": true, "showCategoryName": true, "showLeaderLines": true}}]})",
    R"({"type": "doughnut", "plot": {"holeSize": 60, "varyColorsByPoint": true},
        "series": [{"values": "D!$B$2:$B$5", "style": {"fill": {"rgb": "00FF00"}}}]})",
    R"({"type": "scatter", "series": [
        {"name": "S", "xValues": "D!$B$2:$B$5", "yValues": "D!$C$2:$C$5",
         "style": {"line": {"rgb": "00FF00"}, "marker": {"type": "x", "size": 7, "rgb": "FF0000"}},
         "dataLabels": {"show": true, "position": "right"}},
        {"xValues": "D!$B$2:$B$5", "yValues": "D!$D$2:$D$5", "axis": "secondary"}],
       "axes": {"category": {"min": 0.5, "max": 9, "title": "X", "labelAngle": 30}, "value": {"crosses": "max"}}})",
    R"({"type": "area", "series": [{"values": "D!$B$2:$B$5", "dataLabels": {"show": true}}]})",
    R"({"type": "radar", "name": "Fallback", "legend": {"show": false}})",
};

TEST_F(ChartSchema, EveryKindOfChartPassesTheSchemaSubset) {
  for (size_t i = 0; i < kEveryKind.size(); ++i) {
    // The index goes into the file name, and the options are printed on failure next to the output
    // of xmllint, so a rejected part can be traced to its entry.
    const std::string part = zyl::GenerateChartXML(chartOf(kEveryKind[i]));
    EXPECT_EQ(validate(part, "chart" + std::to_string(i)), "") << kEveryKind[i];
  }
}

TEST_F(ChartSchema, ControlCharactersAreLeftOutOfTexts) {
  // In a raw string the escapes reach the JSON parser as written, and it turns them into real
  // control characters. XML 1.0 allows only tab, line feed and carriage return below U+0020, so
  // the others must be dropped for the part to validate, while the tab in the series name stays.
  const std::string part = zyl::GenerateChartXML(chartOf(
      R"({"name": "Sales\u0001 2024", "series": [{"name": "N\u0007orth\tEast", "values": "S!$B$2\u0000",
          "dataLabels": {"show": true, "separator": "\u001f; ", "numberFormat": "0\u0002.0"}}]})"));
  EXPECT_EQ(validate(part, "controls"), "");
  EXPECT_NE(part.find("<a:t>Sales 2024</a:t>"), std::string::npos) << part;
  EXPECT_NE(part.find("<c:v>North\tEast</c:v>"), std::string::npos) << part;
  EXPECT_NE(part.find("formatCode=\"0.0\""), std::string::npos) << part;
}

TEST_F(ChartSchema, TheSubsetRejectsMisorderedChildren) {
  // The order the chart schema forbids: data labels before the series' shape, and a
  // scaling with its minimum before its maximum.
  std::string part = zyl::GenerateChartXML(chartOf(kEveryKind[1]));
  // The unchanged part has to pass first; otherwise a rejection further down would say nothing
  // about the order. Entry 1 is used because its value axis has both a minimum and a maximum.
  ASSERT_EQ(validate(part, "ordered"), "");
  std::string swapped = part;
  // The space after the name matters: without it the search would also match c:minorGridlines,
  // c:minorTickMark or c:minorUnit.
  const size_t min = swapped.find("<c:min ");
  const size_t max = swapped.find("<c:max ");
  ASSERT_TRUE(min != std::string::npos && max != std::string::npos && max < min);
  // The 2 is the length of "/>", so the end lies just past the element and substr takes it whole.
  const size_t maxEnd = swapped.find("/>", max) + 2;
  const size_t minEnd = swapped.find("/>", min) + 2;
  const std::string maxText = swapped.substr(max, maxEnd - max);
  const std::string minText = swapped.substr(min, minEnd - min);
  // The minimum stands later in the text and is replaced first, so the offsets of the maximum stay
  // valid. The other way round, min would point to the wrong place whenever the two elements
  // differ in length.
  swapped.replace(min, minEnd - min, maxText);
  swapped.replace(max, maxEnd - max, minText);
  EXPECT_NE(validate(swapped, "swapped"), "");
  std::string unknown = part;
  // The element is well formed, but it stands after the plot area and the legend. This shows that
  // the subset also refuses an element added where it does not belong, not just two that changed
  // places.
  unknown.insert(unknown.find("<c:plotVisOnly"), "<c:autoTitleDeleted val=\"1\"/>");
  EXPECT_NE(validate(unknown, "misplaced"), "");
}

}  // namespace
