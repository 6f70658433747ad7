// Colours and named cell formats set from a script: colour texts and their lightness,
// the JSON style options ("FillColor", "Borders", ...) applied to a named `ExcelStyle`,
// the date/time class of a style's number format, removal of unused styles, the colour
// objects that tables and charts accept, and the border style words.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/color_text.h"  // NormalizeColor

namespace zyl {

struct ExcelWorkbook;
struct ExcelStyle;
struct colorInfo;

// A copy of `text` with the ASCII letters lower-cased.
std::string toLower2(std::string_view text);

// True for a light colour: 0.299 red + 0.587 green + 0.114 blue above 128. The empty
// text is light; one leading "#" and the alpha digits of an 8-digit text are ignored.
// Throws std::invalid_argument "Hex color must be a 6-character string:" + text when
// the digits are not six, "Invalid hex digit in color." for a character that is not hex.
bool isLightColor(const std::string& text);

// Applies the option object `options` to the style named `name`: an editable workbook
// gains a copy of style 0 under that name when there is none; a read-only one reuses an
// equal or unused loaded format ("Style…") or appends a fresh default style. Keys not
// given keep their field; a wrongly typed value throws the JSON library's type error
// (earlier keys stay applied); a bad alignment word throws std::invalid_argument
// "Invalid Alignment value: " + word. The style is classified afterwards.
void SetExcelStyleOptions(ExcelWorkbook& workbook, const std::string& name,
                          const nlohmann::json& options);

// Sets `style.styleType` from its number format (ClassifyNumberFormat): the code's
// class when it has a code, else the built-in id's.
void ClassifyOneStyle(ExcelStyle& style);

// Drops the styles no cell uses (style 0 always stays, with a use count of at least 1)
// and renumbers the style index of every cell; indexes outside the old list are kept.
void CleanUnusedStyles(ExcelWorkbook& workbook);

// Reads a colour object ({"rgb"|"color": text, "tint", "alpha", "theme", "indexed"})
// into `color`. The colour text is normalised; an 8-digit result gives the alpha and,
// unless `keepAlpha`, loses its two alpha digits. Alpha starts at 1.0.
void ParseColorInfoJSON(const nlohmann::json& value, colorInfo& color, bool keepAlpha);

// True for "none", "thin", "medium", "thick", "dotted", "dashed" and "double" (exact).
bool IsValidBorderStyle(std::string_view text);

}  // namespace zyl
