// Colours and named cell formats set from a script, and the date/time class of number formats.
#include "workbook/style_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/text_functions.h"
#include "workbook/part_texts.h"
#include "workbook/styles_reader.h"  // ClassifyNumberFormat
#include "workbook/styles_writer.h"  // CompareStyles
#include "workbook/workbook_model.h"

namespace zyl {
namespace {

using json = nlohmann::json;

bool startsWithStyle(const std::string& name) { return name.rfind("Style", 0) == 0; }

// The value of one hexadecimal digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "Alignment": comma-separated words, each setting the horizontal or the vertical side.
void applyAlignment(ExcelStyle& style, const std::string& text) {
  // Pairs a word with the field it sets, so "left,top" fills both sides, and of two words for the
  // same side the later one wins.
  struct Word {
    std::string_view word;
    std::string ExcelStyle::*field;
  };
  static constexpr std::array<Word, 6> kWords{{
      {"left", &ExcelStyle::horizontalAlignment},
      {"center", &ExcelStyle::horizontalAlignment},
      {"right", &ExcelStyle::horizontalAlignment},
      {"top", &ExcelStyle::verticalAlignment},
      {"middle", &ExcelStyle::verticalAlignment},
      {"bottom", &ExcelStyle::verticalAlignment},
  }};
  for (std::string part : explode(toLower2(text), ',')) {
    // Removes white space anywhere in the word, not just at its ends, so "Left, Top" gives "left"
    // and "top". A piece left empty matches no word and throws.
    std::erase_if(part, isSpace);
    const auto* found = std::find_if(kWords.begin(), kWords.end(),
                                     [&](const Word& w) { return w.word == part; });
    if (found == kWords.end()) throw std::invalid_argument("Invalid Alignment value: " + part);
    style.*(found->field) = part;
  }
}

// "Borders": side styles and colours; a side given a style without a colour gets black,
// or white on a dark fill.
void applyBorders(ExcelStyle& style, const json& borders) {
  (void)borders.get_ref<const json::object_t&>();  // the JSON type error for a non-object
  // Reads the fill as it stands now, so a new fill colour has to be in place before this runs. A
  // fill without an rgb text counts as light and gives black.
  const std::string defaultColor =
      style.fillColor.empty() || isLightColor(style.fillColor.rgb) ? "000000" : "FFFFFF";
  struct Side {
    const char* key;
    const char* colorKey;
    std::string ExcelBorders::*style;
    colorInfo ExcelBorders::*color;
  };
  static constexpr std::array<Side, 5> kSides{{
      {"Top", "TopColor", &ExcelBorders::top, &ExcelBorders::topColor},
      {"Bottom", "BottomColor", &ExcelBorders::bottom, &ExcelBorders::bottomColor},
      {"Left", "LeftColor", &ExcelBorders::left, &ExcelBorders::leftColor},
      {"Right", "RightColor", &ExcelBorders::right, &ExcelBorders::rightColor},
      {"Diagonal", "DiagonalColor", &ExcelBorders::diagonal, &ExcelBorders::diagonalColor},
  }};
  ExcelBorders& b = style.borders;
  // With {"Top": "thin", "LeftColor": "FF0000"} on a style without borders, the top gets "thin"
  // and the default colour, while the left gets its colour but no line style.
  for (const Side& side : kSides) {
    if (auto it = borders.find(side.key); it != borders.end()) {
      b.*(side.style) = it->get<std::string>();
    }
    if (auto it = borders.find(side.colorKey); it != borders.end()) {
      (b.*(side.color)).rgb = it->get<std::string>();
    } else if (!(b.*(side.style)).empty()) {
      (b.*(side.color)).rgb = defaultColor;
    }
  }
}

bool wrapFlag(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  // Reached by any value that is neither boolean nor number, null and texts included: the presence
  // of the key is then enough to turn wrapping on.
  return true;
}

// Applies the keys of `options` in their fixed order.
void applyOptions(ExcelStyle& style, const json& options) {
  // Anything but an object leaves the style as it is; the caller still keeps or creates the named
  // style.
  if (!options.is_object()) return;
  // A missing key leaves the field untouched, which is what lets a second call change single
  // properties. A value that is not a text raises the JSON type error.
  const auto text = [&](const char* key, std::string& field) {
    if (auto it = options.find(key); it != options.end()) field = it->get<std::string>();
  };
  text("Font", style.font.name);
  if (auto it = options.find("FontSize"); it != options.end()) {
    // The conversion to an integer drops a fraction: 10.5 becomes 10.
    style.font.size = it->get<int32_t>();
  }
  text("FontFamily", style.font.family);
  text("FontScheme", style.font.scheme);
  if (auto it = options.find("Decoration"); it != options.end()) {
    const auto decoration = it->get<std::string>();
    // Both flags are set from the one text, so "Italic" alone also clears bold, and an empty text
    // clears both. The search is case-sensitive and finds the words anywhere in the text.
    style.font.bold = decoration.find("Bold") != std::string::npos;
    style.font.italic = decoration.find("Italic") != std::string::npos;
  }
  text("Color", style.font.color.rgb);
  text("ColorTheme", style.font.color.theme);
  if (auto it = options.find("FillColor"); it != options.end()) {
    style.fillColor.rgb = NormalizeColor(it->get<std::string>());
    // Set ahead of the "FillPattern" key below, so that an explicit pattern replaces "solid".
    style.fillPattern = "solid";
    // Text on a dark fill turns white unless the same options name a "Color"; a font colour the
    // style had from before does not prevent this.
    if (!options.contains("Color") && !isLightColor(style.fillColor.rgb)) {
      style.font.color.rgb = "FFFFFFFF";
    }
  }
  text("FillPattern", style.fillPattern);
  text("FillColorIndex", style.fillColor.indexed);
  text("FillBgColor", style.fillBgColor.rgb);
  text("FillBgColorIndex", style.fillBgColor.indexed);
  text("NumFormat", style.numFmt);
  if (auto it = options.find("NumFormatCode"); it != options.end()) {
    style.numFmtId = it->get<int32_t>();
  }
  if (auto it = options.find("Alignment"); it != options.end()) {
    applyAlignment(style, it->get<std::string>());
  }
  if (auto it = options.find("TextWrap"); it != options.end()) style.wrapText = wrapFlag(*it);
  // Comes last because the default border colour depends on the fill set above.
  if (auto it = options.find("Borders"); it != options.end()) applyBorders(style, *it);
}

// A read-only workbook's new style: an equal loaded format ("Style…") is renamed, else
// an unused loaded format is overwritten, else the style is appended. Returns its index.
std::size_t placeFreshStyle(ExcelWorkbook& workbook, const ExcelStyle& fresh) {
  auto& styles = workbook.styles;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (!CompareStyles(styles[i], fresh)) continue;
    if (startsWithStyle(styles[i].name)) {
      // Only the name changes, so cells that already use this index keep their look.
      styles[i].name = fresh.name;
      return i;
    }
    // Only the first equal style is considered. If its name does not start with "Style" it keeps
    // that name, and the new style needs a slot of its own.
    break;
  }
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (startsWithStyle(styles[i].name) && styles[i].useCount == 0) {
      // Reusing the slot leaves the index of each other style unchanged, so no cell has to be
      // renumbered.
      styles[i] = fresh;
      return i;
    }
  }
  styles.push_back(fresh);
  return styles.size() - 1;
}

}  // namespace

std::string toLower2(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters
    // pass through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isLightColor(const std::string& text) {
  if (text.empty()) return true;
  std::string_view digits(text);
  if (digits.front() == '#') digits.remove_prefix(1);
  // Eight digits start with the alpha pair, which plays no part in the brightness.
  if (digits.size() == 8) digits.remove_prefix(2);
  if (digits.size() != 6) {
    throw std::invalid_argument("Hex color must be a 6-character string:" + text);
  }
  std::array<int, 3> channel{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = hexValue(digits[2 * i]);
    const int low = hexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("Invalid hex digit in color.");
    channel[i] = high * 16 + low;
  }
  // Weighted brightness on a scale of 0 to 255: "FF0000" gives about 76 and is dark, "FFFF00"
  // gives about 226 and is light.
  return 0.299 * channel[0] + 0.587 * channel[1] + 0.114 * channel[2] > 128.0;
}

void SetExcelStyleOptions(ExcelWorkbook& workbook, const std::string& name,
                          const nlohmann::json& options) {
  // Runs before the workbook's styles are touched.
  CheckPartTexts(options, "the style options");
  auto& styles = workbook.styles;
  auto found = std::find_if(styles.begin(), styles.end(),
                            [&](const ExcelStyle& s) { return s.name == name; });
  if (found != styles.end()) {
    // Changed in place under the same index, so cells using this style take on the new look; the
    // class is then derived again, as the number format may have changed.
    applyOptions(*found, options);
    ClassifyOneStyle(*found);
    return;
  }
  if (!workbook.readOnly) {
    if (styles.empty()) throw std::runtime_error("No default style found.");
    // A new style starts as a copy of the first one, so properties the options don't name come
    // from there. The use count restarts at 0 because no cell refers to the copy yet.
    ExcelStyle copy = styles.front();
    copy.name = name;
    copy.useCount = 0;
    styles.push_back(std::move(copy));
    // Taken only after push_back, which may move the whole list and would invalidate an earlier
    // reference.
    ExcelStyle& style = styles.back();
    applyOptions(style, options);
    ClassifyOneStyle(style);
    return;
  }
  ExcelStyle fresh;
  fresh.name = name;
  // The options are applied before the style is placed, because placing compares the finished
  // style with those in the list.
  applyOptions(fresh, options);
  ClassifyOneStyle(workbook.styles[placeFreshStyle(workbook, fresh)]);
}

void ClassifyOneStyle(ExcelStyle& style) { style.styleType = ClassifyNumberFormat(style); }

void CleanUnusedStyles(ExcelWorkbook& workbook) {
  auto& styles = workbook.styles;
  if (styles.empty()) return;
  // The first style is kept even when unused: index 0 stays valid, and SetExcelStyleOptions copies
  // new styles from it.
  if (styles[0].useCount == 0) styles[0].useCount = 1;
  // Maps old to new indices, with -1 for a dropped style. Use counts 1, 0, 3 give 0, -1, 1, so a
  // cell with style 2 ends up with style 1.
  std::vector<int32_t> newIndex(styles.size(), -1);
  std::size_t next = 0;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (styles[i].useCount < 1) continue;
    // `next` never passes `i`, so a move only overwrites a slot already dealt with; the test
    // avoids moving a style onto itself.
    if (next != i) styles[next] = std::move(styles[i]);
    newIndex[i] = static_cast<int32_t>(next++);
  }
  if (next == styles.size()) return;
  const auto oldSize = static_cast<int32_t>(styles.size());
  styles.resize(next);
  for (ExcelSheet& sheet : workbook.sheets) {
    for (auto& row : sheet.cells) {
      for (ExcelCell& cell : row) {
        if (cell.styleIndex >= 0 && cell.styleIndex < oldSize) {
          // A cell still pointing at a dropped style would get -1, so the use counts have to match
          // the cells before this function is called.
          cell.styleIndex = newIndex[static_cast<std::size_t>(cell.styleIndex)];
        }
      }
    }
  }
}

void ParseColorInfoJSON(const nlohmann::json& value, colorInfo& color, bool keepAlpha) {
  // Reset even when `value` is not an object; the other fields keep their values unless a key sets
  // them.
  color.alpha = 1.0;
  if (!value.is_object()) return;
  // "color" is read after "rgb" and wins when both are present.
  for (const char* key : {"rgb", "color"}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    std::string rgb = NormalizeColor(it->get<std::string>());
    if (rgb.size() == 8) {
      // The first two of eight digits are the alpha: "80" is 128, and 128 / 255 is about 0.5. The
      // pair is then cut from the text unless `keepAlpha` is set.
      const double alpha = (hexValue(rgb[0]) * 16 + hexValue(rgb[1])) / 255.0;
      color.alpha = std::clamp(alpha, 0.0, 1.0);
      if (!keepAlpha) rgb.erase(0, 2);
    }
    color.rgb = std::move(rgb);
  }
  if (auto it = value.find("tint"); it != value.end()) color.tint = it->get<double>();
  if (auto it = value.find("alpha"); it != value.end()) {
    // Read after the colour text, so an explicit "alpha" overrides the one in the digits; values
    // outside 0 to 1 are clamped.
    color.alpha = std::clamp(it->get<double>(), 0.0, 1.0);
  }
  if (auto it = value.find("theme"); it != value.end()) color.theme = it->get<std::string>();
  if (auto it = value.find("indexed"); it != value.end()) {
    color.indexed = it->get<std::string>();
  }
}

bool IsValidBorderStyle(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kWords{
      "none", "thin", "medium", "thick", "dotted", "dashed", "double"};
  // The comparison is exact: "Thin" and an empty text are refused, while "none" is accepted.
  return std::find(kWords.begin(), kWords.end(), text) != kWords.end();
}

}  // namespace zyl
