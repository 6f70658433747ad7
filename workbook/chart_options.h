// Chart options: the JSON document of excel_placechart turned into an `ExcelChart`
// (workbook/chart_model.h), and the chart appended to the workbook and anchored on a
// sheet.
//
// The document is forgiving: every key is optional, unknown keys are ignored, words are
// matched after canonicalisation (`toCanonical`) and an unknown word gives its table's
// default. A value of the wrong JSON type for a key that is read throws the JSON
// library's type error ("type must be string, but is number", ...); a malformed colour
// text throws the error of NormalizeColor. Nothing is kept of a chart whose options
// fail. Single-threaded, like the workbook model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "workbook/chart_model.h"

namespace zyl {

struct ExcelWorkbook;
struct DrawingObjectPlacement;

// Lower-cases ASCII letters and drops tab, line feed, carriage return, space, "&", "-"
// and "_": "Percent-Stacked" and "PERCENT_STACKED" give "percentstacked".
std::string toCanonical(std::string_view text);

// The word tables: the code of a word (canonicalised first); never fails, an unknown
// word gives the table's default.
int32_t parseEngine(std::string_view word);
int32_t parseType(std::string_view word);
int32_t parseLegendPos(std::string_view word);
int32_t parseDLPos(std::string_view word);
int32_t parseAxisType(std::string_view word);
int32_t parseOrientation(std::string_view word);
int32_t parseCrosses(std::string_view word);
int32_t parseTick(std::string_view word);
int32_t parseDisplayBlanks(std::string_view word);
int32_t parseStacking(std::string_view word);
int32_t parseMarker(std::string_view word);
int32_t parseDash(std::string_view word);
int32_t parseSizeRep(std::string_view word);

// Reads `key` of `object` into `destination` when it holds a value: absent, null or a
// non-object container leave it; a value of the wrong type throws the type error. An
// int takes a number (cut toward zero) or a boolean; a double only a number.
void jget(const nlohmann::json& object, std::string_view key, std::string& destination);
void jget(const nlohmann::json& object, std::string_view key, double& destination);
void jget(const nlohmann::json& object, std::string_view key, bool& destination);
void jget(const nlohmann::json& object, std::string_view key, int32_t& destination);
// A colour object under `key` (ParseColorInfoJSON without its alpha digits); absent or
// null leave the colour untouched.
void jget_color2(const nlohmann::json& object, std::string_view key, colorInfo& destination);

// An axis from its options object; keys not given take the defaults. Bounds are
// rounded outward to two significant digits (`RoundAxisMin`, `RoundAxisMax`).
Axis loadAxis(const nlohmann::json& options, AxisRole role);

// The two-significant-digit bounds: 1234 gives min 1200 and max 1300, -1234 gives -1200
// and -1300 (the magnitude is rounded), 0.0567 gives 0.056 and 0.057. Zero, infinities
// and NaN are kept.
double RoundAxisMin(double value);
double RoundAxisMax(double value);

// The chart the options describe; options that are not an object give the default.
ExcelChart LoadChartFromJson(const nlohmann::json& options);

// One key of the options document as the reader takes it: its path ("series[].name": a
// key of each element of the series array), the kind of value, the value a chart has
// without it, for word keys the words it reads, and what it does where the name does not
// tell.
struct ChartOptionKey {
  std::string path;
  std::string kind;
  std::string fallback;
  std::string words;
  std::string meaning;
};

// Every key LoadChartFromJson looks up, in the order it reads them, found by running the
// reader over a document with every section present.
std::vector<ChartOptionKey> ChartOptionKeys();

// Builds the chart and, only when that succeeded, appends it to the workbook's charts
// and its placement (kind chart, object index = the chart's position) to the sheet at
// position `sheetIndex`, which the caller has checked.
void DefineChart(ExcelWorkbook& workbook, int32_t sheetIndex, const nlohmann::json& options);

// Placements of kind chart; the first form has no offsets and scale 1.
DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height);
DrawingObjectPlacement MakeChartPlacement(int32_t objectIndex, int32_t row, int32_t col,
                                          double width, double height, double offsetX,
                                          double offsetY, double scaleX, double scaleY);

}  // namespace zyl
