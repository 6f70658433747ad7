// Chart options: the JSON of excel_placechart turned into a chart anchored on a sheet.
#include "workbook/chart_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "workbook/part_texts.h"
#include "workbook/style_options.h"  // ParseColorInfoJSON
#include "workbook/workbook_model.h"

namespace zyl {
namespace {

using json = nlohmann::json;

// One accepted spelling of an option. lookUp brings only the script's word to canonical form, so a
// table word must already be lower case and free of blanks, "&", "-" and "_", or it can never
// match.
struct WordCode {
  std::string_view word;  // canonical
  int32_t code;
};


// Codes have a meaning only within their own table: "right" is 4 for a data label but 0 for the
// legend. In each table the words of one code stand next to each other, because wordsOf groups
// neighbours, and the first of them is the name wordOf reports.
constexpr WordCode kEngineWords[] = {{"cx", 1}, {"modern", 1}, {"2016", 1}, {"chartex", 1}};

constexpr WordCode kTypeWords[] = {
    {"column", kChartColumn},    {"col", kChartColumn},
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

// "right" is not listed: it reaches code 0 through the table's fallback, as does every unknown
// word. The same holds for "minmax", "autozero", "gap" and "solid" in their tables.
constexpr WordCode kLegendWords[] = {{"l", 1},      {"left", 1},   {"t", 2},  {"top", 2},
                                     {"b", 3},      {"bottom", 3}, {"corner", 4}, {"tr", 4},
                                     {"topright", 4}};

// Here the fallback, code 2, is also a listed code, so an unknown position and "outsideend" give
// the same result.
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
// "none" is a code of its own (1) and differs from the fallback 0, which leaves the marker
// automatic.
constexpr WordCode kMarkerWords[] = {{"none", 1},    {"circle", 2},  {"dot", 2},
                                     {"square", 3},  {"diamond", 4}, {"triangle", 5},
                                     {"x", 6},       {"cross", 6}};
constexpr WordCode kDashWords[] = {{"dash", 1}, {"dot", 2}, {"dashdot", 3}, {"dashdotdot", 4}};
constexpr WordCode kSizeWords[] = {{"width", 1}};

// A word table with the code an unknown word gives and the name that code goes by.
struct WordTable {
  // A view of one of the constant arrays above; the table owns nothing.
  std::span<const WordCode> words;
  int32_t fallback;
  std::string_view fallbackName;
};

constexpr WordTable kEngine{kEngineWords, 0, "classic"};
constexpr WordTable kType{kTypeWords, kChartColumn, "column"};
constexpr WordTable kLegend{kLegendWords, 0, "right"};
constexpr WordTable kLabelPosition{kLabelPositionWords, 2, "outsideend"};
constexpr WordTable kAxisType{kAxisTypeWords, 0, "automatic"};
constexpr WordTable kOrientation{kOrientationWords, 0, "minmax"};
constexpr WordTable kCrosses{kCrossesWords, 0, "autozero"};
constexpr WordTable kTick{kTickWords, 0, "none"};
constexpr WordTable kBlanks{kBlanksWords, 0, "gap"};
constexpr WordTable kStacking{kStackingWords, 0, "standard"};
constexpr WordTable kMarker{kMarkerWords, 0, "automatic"};
constexpr WordTable kDash{kDashWords, 0, "solid"};
constexpr WordTable kSize{kSizeWords, 0, "area"};

// Never fails: a misspelt word silently gives the fallback. "Clustered-Column" becomes
// "clusteredcolumn" and gives kChartColumn, while "colum" is unknown and gives the same code only
// because it is that table's fallback.
int32_t lookUp(const WordTable& table, std::string_view word) {
  const std::string canonical = toCanonical(word);
  const auto found = std::find_if(table.words.begin(), table.words.end(),
                                  [&](const WordCode& row) { return row.word == canonical; });
  return found == table.words.end() ? table.fallback : found->code;
}

// The name of a code: its first word, the fallback's name, or the number.
std::string wordOf(const WordTable& table, int32_t code) {
  // The rows are searched before the fallback's name is used, so a fallback code that is also
  // listed shows its first word.
  for (const WordCode& row : table.words)
    if (row.code == code) return std::string(row.word);
  return code == table.fallback ? std::string(table.fallbackName) : std::to_string(code);
}

// Every word of a table, its codes' first words first ("left (l)"), then the fallback.
std::string wordsOf(const WordTable& table) {
  std::string text;
  // No table uses the code -1, so the first row always starts a new group.
  int32_t previous = -1;
  bool open = false;
  for (const WordCode& row : table.words) {
    // A row with the code of the row before is a further spelling and goes into brackets. The
    // legend table gives "l (left), t (top), b (bottom), corner (tr, topright); anything else:
    // right".
    if (row.code == previous) {
      text += open ? ", " : " (";
      text += row.word;
      open = true;
      continue;
    }
    if (open) text += ")";
    open = false;
    if (!text.empty()) text += ", ";
    text += row.word;
    previous = row.code;
  }
  if (open) text += ")";
  return text + (text.empty() ? "" : "; ") + "anything else: " + wordOf(table, table.fallback);
}

// Set while ChartOptionKeys walks the reader: the path of every object the reader has
// reached, and every key it looked up with the kind of value it takes and the value the
// chart has without it.
struct KeyTrace {
  // Objects are recognised by their address, so the JSON being traced must stay alive and unmoved
  // until the trace is finished.
  std::unordered_map<const json*, std::string> paths;
  std::vector<ChartOptionKey> keys;

  // The root has the empty path, so its keys stand alone ("anchor"); deeper keys are joined with a
  // dot ("anchor.row"). An object that was not reached through member has no entry and shows as
  // "?".
  std::string pathOf(const json& object, std::string_view key) {
    const auto found = paths.find(&object);
    const std::string parent = found == paths.end() ? std::string("?") : found->second;
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
  }

  // Finds or appends, so a key looked up several times is listed once, at the place of its first
  // lookup. The reference is only good until the next new key, which may move the list.
  ChartOptionKey& entry(const std::string& path) {
    for (ChartOptionKey& key : keys)
      if (key.path == path) return key;
    return keys.emplace_back(ChartOptionKey{path, "", "", "", ""});
  }

  void lookedUp(const json& object, std::string_view key, const json* value) {
    // The key is recorded even when it is absent; that is how the trace learns of options the
    // traced JSON does not contain.
    const std::string path = pathOf(object, key);
    entry(path);
    if (value == nullptr) return;
    paths[value] = path;
    // All elements of an array share one path, "series[]" for example, so their keys fall together
    // in one entry.
    if (value->is_array())
      for (const json& element : *value) paths[&element] = path + "[]";
  }

  void kind(const json& object, std::string_view key, std::string kindName, std::string fallback,
            std::string words = {}) {
    // A later call for the same path replaces the earlier description. An entry that never gets
    // one was only reached as a container, and ChartOptionKeys fills in its kind.
    ChartOptionKey& found = entry(pathOf(object, key));
    found.kind = std::move(kindName);
    found.fallback = std::move(fallback);
    found.words = std::move(words);
  }
};

// Null during normal loading. Being thread_local, a trace in one thread does not pick up charts
// that other threads load at the same time.
thread_local KeyTrace* tracing = nullptr;

std::string numberText(double value) {
  // The bounds and units of an axis start as NaN, which stands for a value the chart's reader
  // chooses.
  if (std::isnan(value)) return "automatic";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The value under `key`, or null when the key is absent or `object` is not an object.
const json* member(const json& object, std::string_view key) {
  // Nested readers can be handed a value of any type: on something that is not an object every key
  // counts as absent, so the fields keep their defaults. A key whose value is JSON null counts as
  // present, and each caller decides what null means. The pointer refers into `object`.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  const json* value = found == object.end() ? nullptr : &*found;
  if (tracing != nullptr) tracing->lookedUp(object, key, value);
  return value;
}

// A word key: absent leaves the field; anything but a string (null included) throws.
void jword(const json& object, std::string_view key, int32_t& destination, const WordTable& table) {
  const json* value = member(object, key);
  // The trace is written before the assignment below, while the field still holds its default.
  if (tracing != nullptr) tracing->kind(object, key, "word", wordOf(table, destination), wordsOf(table));
  if (value != nullptr) destination = lookUp(table, value->get<std::string>());
}

// A colour key: present values are read as colour objects, anything else gives an empty
// colour.
void jcolor(const json& object, std::string_view key, colorInfo& destination) {
  const json* value = member(object, key);
  if (tracing != nullptr) tracing->kind(object, key, "colour", "none");
  // A null value is handed on to the colour parser here, whereas jget_color2 leaves the field
  // alone.
  if (value != nullptr) ParseColorInfoJSON(*value, destination, false);
}

// Marks a key the reader takes by hand (not through jget or jword) for the trace.
void traced(const json& object, std::string_view key, std::string kindName, std::string fallback) {
  if (tracing != nullptr) tracing->kind(object, key, std::move(kindName), std::move(fallback));
}

// Data-label keys of a series (with the leader lines) or of the chart.
void loadDataLabels(const json& options, DataLabels& labels, bool leaderLines) {
  jget(options, "show", labels.show);
  jword(options, "position", labels.position, kLabelPosition);
  jget(options, "separator", labels.separator);
  jget(options, "numberFormat", labels.numberFormat);
  jget(options, "showSeriesName", labels.showSeriesName);
  jget(options, "showCategoryName", labels.showCategoryName);
  jget(options, "showValue", labels.showValue);
  jget(options, "showLegendKey", labels.showLegendKey);
  // Only the series call passes true; the chart-level labels never look this key up, so it is not
  // listed for them either.
  if (leaderLines) jget(options, "showLeaderLines", labels.showLeaderLines);
}

void loadSeriesStyle(const json& style, Series& series) {
  if (!style.is_object()) return;
  // These values are colour objects that also carry keys of their own, such as "widthPt". Marking
  // them as colours keeps ChartOptionKeys from listing them as plain objects.
  for (const char* key : {"fill", "line", "marker"}) traced(style, key, "colour", "none");
  if (const json* fill = member(style, "fill")) {
    ParseColorInfoJSON(*fill, series.style.fill.color, false);
    jget(*fill, "noFill", series.style.fill.noFill);
  }
  if (const json* line = member(style, "line")) {
    ParseColorInfoJSON(*line, series.style.line.color, false);
    jget(*line, "widthPt", series.style.line.widthPt);
    jword(*line, "dash", series.style.line.dash, kDash);
  }
  if (const json* marker = member(style, "marker")) {
    jword(*marker, "type", series.marker.type, kMarker);
    jget(*marker, "size", series.marker.size);
    // A marker has one colour in the options; it is used for both its fill and its outline.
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
  traced(options, "colors", "array of colour texts", "none");
  // The return comes before "coloralpha" is looked up, so that key is read only when "colors" is
  // an array.
  if (colors == nullptr || !colors->is_array()) return;
  // One opacity for the whole list, taken from the series object beside "colors"; without it the
  // colours are opaque.
  double alpha = 1.0;
  jget(options, "coloralpha", alpha);
  series.colors.clear();
  series.colors.reserve(colors->size());
  for (const json& element : *colors) {
    colorInfo color;
    if (element.is_string())
      ParseColorInfoJSON(json{{"color", element}, {"alpha", alpha}}, color, false);
    // An entry is added for every element, because the position in the list is the data point's
    // number. Text, null, text gives three entries, the middle one empty, and the third colour
    // still belongs to point 2.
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
    // Marked before an element without the key is skipped, so that the key is described in either
    // case.
    traced(element, "idx", "int", "required");
    if (idx == nullptr) continue;
    PointStyle point;
    // A text or null "idx" throws here; only a missing one is passed over. Neither the range nor
    // repeated numbers are checked, and the points stay in the order given.
    point.idx = idx->get<int32_t>();
    if (const json* style = member(element, "style"); style != nullptr && style->is_object()) {
      jcolor(*style, "fill", point.style.fill.color);
      const json* line = member(*style, "line");
      traced(*style, "line", "colour", "none");
      if (line != nullptr) {
        ParseColorInfoJSON(*line, point.style.line.color, false);
        const json* width = member(*line, "widthPt");
        traced(*line, "widthPt", "number", numberText(point.style.line.widthPt));
        // Read directly, so a null width throws, where jget would have kept the default.
        if (width != nullptr) point.style.line.widthPt = width->get<double>();
      }
    }
    series.points.push_back(std::move(point));
  }
}

Series loadSeries(const json& options) {
  // An element that is not an object still gives a series with default values, so the number of
  // series always matches the length of the array.
  Series series;
  jget(options, "name", series.name);
  jget(options, "categories", series.categories);
  jget(options, "values", series.values);
  jget(options, "xValues", series.xValues);
  jget(options, "yValues", series.yValues);
  jget(options, "bubbleSize", series.bubbleSize);
  jword(options, "chartType", series.chartType, kType);
  std::string axis;
  traced(options, "axis", "text", "none");
  if (member(options, "axis") != nullptr) {
    jget(options, "axis", axis);
    // This text is compared exactly, not through a word table: "Secondary" with a capital leaves
    // the series on the primary axis.
    series.axis = axis == "secondary";
  }
  jword(options, "stack", series.stack, kStacking);
  jget(options, "order", series.order);
  if (const json* style = member(options, "style")) loadSeriesStyle(*style, series);
  loadPointColors(options, series);
  loadPointStyles(options, series);
  if (const json* labels = member(options, "dataLabels"))
    loadDataLabels(*labels, series.dataLabels, true);
  return series;
}

void loadAnchor(const json& options, ChartAnchor& anchor) {
  // Unlike jget, the anchor's readers ignore a value of the wrong type instead of throwing. "row":
  // "5" and "row": 5.0 both keep the default row 1.
  const auto integer = [&](std::string_view key, int32_t& field) {
    const json* value = member(options, key);
    traced(options, key, "int", std::to_string(field));
    if (value != nullptr && value->is_number_integer()) field = value->get<int32_t>();
  };
  const auto number = [&](std::string_view key, double& field) {
    const json* value = member(options, key);
    traced(options, key, "number", numberText(field));
    // Whole numbers are accepted as well, so "width": 20 gives 20.0.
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
  // Starts from the defaults, so nothing set earlier survives; a key left out means its default.
  legend = Legend();
  jget(options, "show", legend.show);
  jword(options, "position", legend.position, kLegend);
  jget(options, "overlay", legend.overlay);
  jget(options, "font", legend.font);
  jcolor(options, "fill", legend.style.fill.color);
  jcolor(options, "line", legend.style.line.color);
}

// A line given without a thickness (or with 0) is one point wide.
void loadPlotArea(const json& options, ShapeProps& plotArea) {
  jget_color2(options, "fill", plotArea.fill.color);
  jget_color2(options, "line", plotArea.line.color);
  // "line" is looked up a second time because its width is a separate key, called "thickness" here
  // and "widthPt" in the series options.
  if (const json* line = member(options, "line")) {
    double thickness = 0.0;
    jget(*line, "thickness", thickness);
    plotArea.line.widthPt = thickness == 0.0 ? 1.0 : thickness;
  }
}

void loadPlot(const json& options, PlotOptions& plot) {
  // Each field keeps its PlotOptions default when its key is absent. The numbers are taken as
  // given, with no check of their range.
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
  // The scale is always a power of ten of at least 1, and `divide` tells the direction. A double
  // holds such powers exactly up to 10^22, while 0.1 or 0.01 are only approximated, so scaling
  // back adds little error.
  double quotient;
  double scale;
  bool divide;  // value = quotient / scale, otherwise quotient * scale
};

TwoDigits twoDigits(double magnitude) {
  // The magnitude must be finite and above 0, which roundBound makes sure of. For 1234 the
  // exponent is 3 - 1 = 2, the scale 100 and the quotient 12.34. For 0.0347 it is -2 - 1 = -3, so
  // the value is multiplied by 1000 and the quotient is 34.7.
  int exponent = static_cast<int>(std::floor(std::log10(magnitude))) - 1;
  TwoDigits digits{};
  // std::log10 can land on the wrong side of a whole number close to a power of ten, which puts
  // the quotient just outside [10, 100). Each further pass moves the exponent by one, and the loop
  // is bounded so that it ends for every input.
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
  // 0.29 * 100 is 28.999999999999996 in doubles. Without this step the floor would make a lower
  // bound of 0.29 into 0.28; with it the quotient is 29 and the bound stays 0.29. The tolerance is
  // one part in 10^9.
  const double whole = std::round(digits.quotient);
  if (std::fabs(digits.quotient - whole) <= 1e-9 * whole) digits.quotient = whole;
  return digits;
}

// Rounds the two-digit quotient of the absolute value with `Round`, then puts the scale and the
// sign back.
template <double (*Round)(double)>
double roundBound(double value) {
  // Zero has no logarithm to scale by. NaN passes through unchanged, so an automatic bound stays
  // automatic.
  if (value == 0.0 || !std::isfinite(value)) return value;
  const TwoDigits digits = twoDigits(std::fabs(value));
  const double rounded = Round(digits.quotient);
  const double magnitude = digits.divide ? rounded / digits.scale : rounded * digits.scale;
  return std::copysign(magnitude, value);
}

// Wrappers to serve as template arguments for roundBound: std::floor and std::ceil are overloaded,
// and the standard does not generally allow taking the address of a library function.
double floorOf(double value) { return std::floor(value); }
double ceilOf(double value) { return std::ceil(value); }

}  // namespace

std::string toCanonical(std::string_view text) {
  std::string canonical;
  canonical.reserve(text.size());
  for (const char c : text) {
    // "Box & Whisker" becomes "boxwhisker" and "dash-dot" becomes "dashdot". Only the letters A to
    // Z are lowered, without regard to the locale; all other bytes, UTF-8 sequences included, are
    // copied unchanged.
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '&' || c == '-' || c == '_')
      continue;
    canonical.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return canonical;
}

// Each of these parsers pairs lookUp with its own table. None of them reports an unknown word; the
// result is then that table's fallback code.
int32_t parseEngine(std::string_view word) { return lookUp(kEngine, word); }
int32_t parseType(std::string_view word) { return lookUp(kType, word); }
int32_t parseLegendPos(std::string_view word) { return lookUp(kLegend, word); }
int32_t parseDLPos(std::string_view word) { return lookUp(kLabelPosition, word); }
int32_t parseAxisType(std::string_view word) { return lookUp(kAxisType, word); }
int32_t parseOrientation(std::string_view word) { return lookUp(kOrientation, word); }
int32_t parseCrosses(std::string_view word) { return lookUp(kCrosses, word); }
int32_t parseTick(std::string_view word) { return lookUp(kTick, word); }
int32_t parseDisplayBlanks(std::string_view word) { return lookUp(kBlanks, word); }
int32_t parseStacking(std::string_view word) { return lookUp(kStacking, word); }
int32_t parseMarker(std::string_view word) { return lookUp(kMarker, word); }
int32_t parseDash(std::string_view word) { return lookUp(kDash, word); }
int32_t parseSizeRep(std::string_view word) { return lookUp(kSize, word); }

// The four overloads work alike: the default is traced before the field changes, an absent or null
// key leaves the field alone, and a value of another type makes the JSON library throw. The
// current text is shown in quotes so that a default such as ", " stays visible.
void jget(const json& object, std::string_view key, std::string& destination) {
  const json* value = member(object, key);
  traced(object, key, "text", destination.empty() ? "none" : "\"" + destination + "\"");
  if (value != nullptr && !value->is_null()) destination = value->get<std::string>();
}

void jget(const json& object, std::string_view key, double& destination) {
  const json* value = member(object, key);
  traced(object, key, "number", numberText(destination));
  if (value != nullptr && !value->is_null()) destination = value->get<double>();
}

void jget(const json& object, std::string_view key, bool& destination) {
  const json* value = member(object, key);
  traced(object, key, "true/false", destination ? "true" : "false");
  // Only JSON true and false are accepted; 1 or "true" throws.
  if (value != nullptr && !value->is_null()) destination = value->get<bool>();
}

void jget(const json& object, std::string_view key, int32_t& destination) {
  const json* value = member(object, key);
  traced(object, key, "int", std::to_string(destination));
  // A number with a fraction is converted and loses it: 2.7 gives 2.
  if (value != nullptr && !value->is_null()) destination = value->get<int32_t>();
}

void jget_color2(const json& object, std::string_view key, colorInfo& destination) {
  const json* value = member(object, key);
  traced(object, key, "colour", "none");
  if (value != nullptr && !value->is_null()) ParseColorInfoJSON(*value, destination, false);
}

// A lower bound of 1234 becomes 1200 and an upper bound of 1234 becomes 1300; 1200 stays 1200 in
// both.
double RoundAxisMin(double value) { return roundBound<floorOf>(value); }
double RoundAxisMax(double value) { return roundBound<ceilOf>(value); }

Axis loadAxis(const json& options, AxisRole role) {
  Axis axis;
  // The role comes from the section the axis was found in, not from its own keys.
  axis.role = role;
  jword(options, "type", axis.type, kAxisType);
  jget(options, "title", axis.title);
  jget(options, "min", axis.min);
  // Rounded only after the read, so the trace shows the default as automatic. The units further
  // down are kept exactly as given.
  axis.min = RoundAxisMin(axis.min);
  jget(options, "max", axis.max);
  axis.max = RoundAxisMax(axis.max);
  jget(options, "majorUnit", axis.majorUnit);
  jget(options, "minorUnit", axis.minorUnit);
  jword(options, "orientation", axis.orientation, kOrientation);
  jword(options, "crosses", axis.crosses, kCrosses);
  jget(options, "labelAngle", axis.labelAngle);
  jget(options, "numberFormat", axis.numberFormat);
  jword(options, "majorTickMark", axis.majorTickMark, kTick);
  jword(options, "minorTickMark", axis.minorTickMark, kTick);
  jget(options, "showMajorGrid", axis.showMajorGrid);
  jget(options, "showMinorGrid", axis.showMinorGrid);
  // This section sets only the look of the lines. Whether they are shown is the separate key
  // "showMajorGrid", which is not switched on by giving a style.
  if (const json* grid = member(options, "majorGridlines"); grid != nullptr && grid->is_object()) {
    jcolor(*grid, "line", axis.majorGrid.color);
    if (const json* line = member(*grid, "line")) jget(*line, "widthPt", axis.majorGrid.widthPt);
  }
  return axis;
}

// Reads the sections one by one into a default chart; a missing section keeps its defaults and an
// unknown key is ignored. The chart is not attached to anything yet, which is left to DefineChart.
// ChartOptionKeys runs this same function to list the options, so a new key is listed by itself,
// but a new nested section must also be added to the probe there.
ExcelChart LoadChartFromJson(const json& options) {
  ExcelChart chart;
  jword(options, "engine", chart.engine, kEngine);
  jword(options, "type", chart.type, kType);
  jget(options, "name", chart.name);
  if (const json* anchor = member(options, "anchor"); anchor != nullptr && !anchor->is_null())
    loadAnchor(*anchor, chart.anchor);
  // A "series" that is not an array is ignored, and the chart then has no series.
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
  jword(options, "displayBlanksAs", chart.displayBlanksAs, kBlanks);
  jget(options, "showHiddenData", chart.showHiddenData);
  return chart;
}

// What a key does, where its name does not tell. Keys the chart keeps but does not
// write say so.
constexpr std::pair<std::string_view, std::string_view> kMeanings[] = {
    {"engine", "kept, not written: every chart is written in the classic form"},
    {"type", "the chart's type"},
    {"name", "the chart's title"},
    {"anchor", "where the chart's frame lies"},
    {"anchor.row", "top cell, from 1"},
    {"anchor.col", "left cell, from 1"},
    {"anchor.width", "frame width in user units, the columns' widths (10 a default column, 80 pixels); 0 gives 480 pixels"},
    {"anchor.height", "frame height in user units, the rows' heights in points / 6.5 (about 2.46 a default row, 21 pixels); 0 gives 288 pixels"},
    {"anchor.offsetX", "from the cell's left edge, in user units as width"},
    {"anchor.offsetY", "from the cell's top edge, in user units as height"},
    {"series", "the data series, one object each"},
    {"series[].name", "the series' name in the legend"},
    {"series[].categories", "range of the category labels, such as \"Sheet1!$A$2:$A$9\""},
    {"series[].values", "range of the values, such as \"Sheet1!$B$2:$B$9\""},
    {"series[].xValues", "range of a scatter series' x values"},
    {"series[].yValues", "range of a scatter series' y values"},
    {"series[].bubbleSize", "kept, not written"},
    {"series[].chartType", "kept, not written"},
    {"series[].axis", "\"secondary\" puts the series on the secondary value axis"},
    {"series[].stack", "the first series' stacking sets a bar or column chart's grouping"},
    {"series[].order", "kept, not written"},
    {"series[].style.fill.noFill", "no fill at all"},
    {"series[].style.line.widthPt", "line width in points"},
    {"series[].colors", "fill of each data point in turn; a value that is not a text keeps its point"},
    {"series[].coloralpha", "opacity of the colours in colors, 0 to 1"},
    {"series[].points", "style of single data points"},
    {"series[].points[].idx", "the point, from 0; an element without it is passed over"},
    {"series[].dataLabels.showLeaderLines", "lines from labels to their points"},
    {"axes.category, value or secondaryValue.min", "lower bound, rounded down to two significant digits"},
    {"axes.category, value or secondaryValue.max", "upper bound, rounded up to two significant digits"},
    {"axes.category, value or secondaryValue.labelAngle", "rotation of the labels in degrees"},
    {"axes.category, value or secondaryValue.majorGridlines.line.widthPt", "line width in points"},
    {"legend.font", "kept, not written"},
    {"plotArea.line.thickness", "line width in points; 0 gives 1"},
    {"dataLabels", "kept, not written: labels are written per series"},
    {"plot.gapWidth", "kept, not written"},
    {"plot.overlap", "kept, not written"},
    {"plot.bubbleScale", "kept, not written"},
    {"plot.showNegativeBubbles", "kept, not written"},
    {"showHiddenData", "kept, not written"},
};

std::vector<ChartOptionKey> ChartOptionKeys() {
  // Every section present and empty, so that the reader looks up every key once.
  const json axis = {{"majorGridlines", {{"line", json::object()}}}};
  // A reader goes into a nested section only when it is present, so each must appear here, and
  // each array of objects needs one element. The point carries "idx" because loadPointStyles skips
  // an element without it before reaching "style". "colors" may be empty: being an array is enough
  // for "coloralpha" to be looked up.
  const json probe = {
      {"anchor", json::object()},
      {"series", json::array({{{"style", {{"fill", json::object()}, {"line", json::object()},
                                          {"marker", json::object()}}},
                               {"colors", json::array()},
                               {"points", json::array({{{"idx", 0}, {"style", {{"line", json::object()}}}}})},
                               {"dataLabels", json::object()}}})},
      {"axes", {{"category", axis}, {"value", axis}, {"secondaryValue", axis}}},
      {"legend", json::object()},
      {"plotArea", {{"line", json::object()}}},
      {"dataLabels", json::object()},
      {"plot", json::object()}};
  KeyTrace trace;
  // Gives the root its empty path; without this entry every top-level key would come out as
  // "?.name".
  trace.paths[&probe] = "";
  // The pointer refers to a local object, so it has to be cleared on every way out. Left set, the
  // next chart loaded on this thread would write into a trace that no longer exists.
  tracing = &trace;
  try {
    LoadChartFromJson(probe);
  } catch (...) {
    tracing = nullptr;
    throw;
  }
  tracing = nullptr;

  // The three axes take the same keys: they are listed once.
  std::vector<ChartOptionKey> keys;
  const std::string first = "axes.category";
  for (ChartOptionKey& key : trace.keys) {
    // The keys of the value and secondary value axes repeat those of the category axis and are
    // dropped.
    if (key.path.rfind("axes.value", 0) == 0 || key.path.rfind("axes.secondaryValue", 0) == 0) continue;
    // "axes.category.min" becomes "axes.category, value or secondaryValue.min". The entries of
    // kMeanings use this joined form, so they can only be matched after this step.
    if (key.path.rfind(first, 0) == 0)
      key.path = "axes.category, value or secondaryValue" + key.path.substr(first.size());
    keys.push_back(std::move(key));
  }
  // Keys the trace reached inside: objects, or arrays of objects.
  for (ChartOptionKey& key : keys) {
    if (!key.kind.empty()) continue;
    // A key with entries below "key[]." is an array: "series" has "series[].name", while "anchor"
    // only has "anchor.row" and counts as an object.
    const bool hasElements = std::any_of(keys.begin(), keys.end(), [&](const ChartOptionKey& other) {
      return other.path.rfind(key.path + "[].", 0) == 0;
    });
    key.kind = hasElements ? "array of objects" : "object";
    key.fallback = "none";
  }
  for (const auto& [path, meaning] : kMeanings) {
    const std::string_view wanted = path;  // clang before 16 lets no lambda name a structured binding
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [wanted](const ChartOptionKey& key) { return key.path == wanted; });
    // A description whose path the reader never looked up is a mistake in the table and stops the
    // listing. The reverse is allowed: a key without a description keeps an empty meaning.
    if (found == keys.end())
      throw std::logic_error("chart option described but not read: " + std::string(path));
    found->meaning = std::string(meaning);
  }
  return keys;
}

void DefineChart(ExcelWorkbook& workbook, int32_t sheetIndex, const json& options) {
  // The texts are checked, the options read and the sheet found before the workbook is changed, so
  // a failure in any of these steps adds neither a chart nor a drawing.
  CheckPartTexts(options, "the chart options");
  ExcelChart chart = LoadChartFromJson(options);
  // Copied now because the chart is moved into the workbook before the function ends.
  const ChartAnchor anchor = chart.anchor;
  // at() throws std::out_of_range for a position past the end; a negative index becomes a huge one
  // and fails the same way.
  ExcelSheet& sheet = workbook.sheets.at(static_cast<std::size_t>(sheetIndex));
  // The chart's future position in workbook.charts, taken before it is appended. The placement
  // refers to the chart by this number, so the order of that list must not change afterwards.
  const auto index = static_cast<int32_t>(workbook.charts.size());
  DrawingObjectPlacement placement =
      MakeChartPlacement(index, anchor.row, anchor.col, anchor.width, anchor.height,
                         anchor.offsetX, anchor.offsetY, anchor.scaleX, anchor.scaleY);
  // Room for the drawing is made first, so the last push_back does not have to allocate. Otherwise
  // running out of memory there would leave a chart in the workbook that no sheet places.
  sheet.drawings.reserve(sheet.drawings.size() + 1);
  workbook.charts.push_back(std::move(chart));
  sheet.drawings.push_back(std::move(placement));
}

DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height) {
  // The short form places the chart exactly at the cell's corner and at its given size: offsets 0,
  // scales 1.
  return MakeChartPlacement(objectIndex, row, col, width, height, 0.0, 0.0, 1.0, 1.0);
}

DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height, double offsetX,
                                          double offsetY, double scaleX, double scaleY) {
  DrawingObjectPlacement placement(objectIndex, row, col, width, height, offsetX, offsetY,
                                   scaleX, scaleY);
  // The constructor is not told what kind of object it places, so the kind is set here; both
  // overloads pass through this line.
  placement.type = DrawingObjectPlacement::Chart;
  return placement;
}

}  // namespace zyl
