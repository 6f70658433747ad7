// The colour-text normaliser shared by drop-zone options and workbook colours.
#include "platform/color_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace {

// Turns a colour text into alpha-first hexadecimal in stages: one "#" is dropped, the rest is
// folded to lower case, looked up in a fixed name table, and only then treated as digits. The
// table holds lower-case names and six digits without alpha, so folding must come before the
// lookup and "FF" is added on a match. No state is kept between calls.
struct NamedColor {
  std::string_view name;
  std::string_view rgb;
};

constexpr std::array<NamedColor, 18> kNamedColors = {{
    {"black", "000000"},  {"white", "FFFFFF"},  {"red", "FF0000"},    {"green", "00FF00"},
    {"blue", "0000FF"},   {"yellow", "FFFF00"}, {"cyan", "00FFFF"},   {"magenta", "FF00FF"},
    {"gray", "808080"},   {"grey", "808080"},   {"silver", "C0C0C0"}, {"maroon", "800000"},
    {"olive", "808000"},  {"lime", "00FF00"},   {"teal", "008080"},   {"navy", "000080"},
    {"purple", "800080"}, {"orange", "FFA500"},
}};

bool all_hex_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

std::string NormalizeColor(const std::string& text) {
  if (text.empty())
    return {};
  std::string color = text.front() == '#' ? text.substr(1) : text;
  std::transform(color.begin(), color.end(), color.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Names go before the length and digit checks, which would reject "blue" (four characters) and
  // "yellow" (not hexadecimal).
  for (const NamedColor& named : kNamedColors)
    if (color == named.name)
      return "FF" + std::string(named.rgb);
  if (color.size() != 3 && color.size() != 6 && color.size() != 8)
    throw std::invalid_argument("Invalid color format: " + text);
  if (!all_hex_digits(color))
    throw std::invalid_argument("Invalid RGB color value: " + text);
  std::transform(color.begin(), color.end(), color.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (color.size() == 8)
    return color;
  if (color.size() == 6)
    return "FF" + color;
  // Only three digits are left here; each is doubled, so "#1af" gives "FF11AAFF".
  return std::string("FF") + color[0] + color[0] + color[1] + color[1] + color[2] + color[2];
}
