// The theme part ("xl/theme/theme1.xml") that save writes into every package: one
// fixed text, the XML declaration and a carriage return and line feed followed by the
// whole a:theme element on one line, with no line break at the end. Styles refer to its
// colours and fonts by theme index.
#pragma once

#include <string>

namespace zyl {

// The theme part's text; a new copy on every call.
std::string GetDefaultExcelTheme();

}  // namespace zyl
