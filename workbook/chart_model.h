// Charts of a workbook (`ExcelWorkbook::charts`). The record grows with the chart
// options and the chart part writer; until then a workbook holds no charts.
#pragma once

namespace zyl {

struct ExcelChart {};

}  // namespace zyl
