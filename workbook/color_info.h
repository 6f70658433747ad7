// The colour record shared by cell formats, tables, conditional formats and charts.
#pragma once

#include <string>

namespace zyl {

// One colour of a font, fill, border, table, conditional format or chart.
struct colorInfo {
  std::string rgb;      // hex colour, six or eight digits
  std::string indexed;  // palette index
  std::string theme;    // theme colour index
  double alpha = 1.0;
  double tint = 0.0;

  // No rgb, indexed or theme colour and no tint (|tint| below 1e-5); alpha is ignored.
  bool empty() const;
};

}  // namespace zyl
