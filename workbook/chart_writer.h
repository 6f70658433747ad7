// The chart part of one chart ("xl/charts/chart" k ".xml"), a DrawingML chart built
// from an `ExcelChart` (workbook/chart_model.h). The xlsx writer asks for one part per
// chart of the workbook, in list order, and puts the XML declaration in front.
//
// Column, bar, line, pie, doughnut and scatter charts are written in their own form;
// every other type as a clustered column chart with plain axes. Elements follow the
// chart schema's child order. Series on the secondary axis go to a second chart group of
// the same type, bound to the secondary value axis and a hidden category axis; scatter
// charts have value axes for X and Y. A data-label position the chart type does not
// allow is left out, so the reader's default applies.
//
// The writer keeps no state and raises no errors of its own: empty texts and colours
// are left out, texts (names, range formulas, number formats) are written unchecked and
// escaped by the XML library. Exhausted memory passes out as std::bad_alloc.
//
// The frame that shows a chart on a sheet is written here too: the drawing writer
// computes the anchor and hands its element to `AppendChartFrame`.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/chart_model.h"

namespace tinyxml2 {
class XMLElement;
}

namespace zyl {

struct DrawingAnchor;
struct DrawingObjectPlacement;

// The chart part, printed indented, without an XML declaration.
std::string GenerateChartXML(const ExcelChart& chart);

// Appends the `xdr:graphicFrame` of a chart placement to its drawing anchor (the
// drawing writer's AnchorContentWriter for charts): object id `number`, the placement's
// 1-based position in the drawing, named "Chart " + number; the anchor's extent; the
// chart reached through the placement's relationship id.
void AppendChartFrame(tinyxml2::XMLElement* anchor, const DrawingObjectPlacement& placement,
                      int32_t number, const DrawingAnchor& at);

}  // namespace zyl
