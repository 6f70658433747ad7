// Reading conditional-format rules from their JSON options.
#include "workbook/conditional_formats.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/color_text.h"
#include "workbook/part_texts.h"
#include "workbook/workbook_registry.h"

namespace zyl {
namespace {

using nlohmann::json;
using Rule = ExcelConditionalFormatting;

// Turns the JSON options of one conditional format into a rule and appends it to a sheet. The type
// word is looked up first and decides which options are read; a missing option takes its default.
// The rule is built aside and added last, so options that fail leave the sheet's list as it was.
// Small queries then tell other code a rule's XML type word, whether it uses a differential format
// and which of its colours that format takes.
struct TypeName {
  std::string_view word;
  Rule::RuleType type;
};
// Words are matched exactly, letter case included. A new rule type also needs a case in
// AddConditionalFormat, or its options are not read.
constexpr std::array<TypeName, 8> kTypes{{
    {"TwoColorSliding", Rule::TwoColorSliding},
    {"ThreeColorSliding", Rule::ThreeColorSliding},
    {"Expression", Rule::Expression},
    {"TopBottom", Rule::TopBottom},
    {"DataBars", Rule::DataBars},
    {"IconSet", Rule::IconSet},
    {"DuplicateValues", Rule::DuplicateValues},
    {"AboveBelowAverage", Rule::AboveBelowAverage},
}};

// A missing key gives the fallback. A key holding something other than a string, null included,
// makes the JSON library throw, as does `options` not being an object.
std::string text(const json& options, const char* key, const char* fallback = "") {
  return options.value(key, std::string(fallback));
}

// A colour text; checked here so that a bad one fails the call, not the save.
void readColor(const json& options, const char* key, colorInfo& color) {
  color.rgb = text(options, key);
  // Called just for its check, with the result dropped: the rule keeps the colour as the caller
  // wrote it. An empty text means no colour and is not checked.
  if (!color.rgb.empty()) static_cast<void>(NormalizeColor(color.rgb));
}

// Whether a colour-scale point of this type word (any letter case) is placed by a
// number: a value ("value", "num", "number"), a percent or a percentile.
bool pointTakesNumber(std::string_view type) {
  std::string lower(type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "value" || lower == "num" || lower == "number" || lower == "percent" ||
         lower == "percentile";
}

// A point of a colour scale: its type word and, when `alwaysNumber` or the type is
// placed by a number, its number.
void readPoint(const json& options, const char* typeKey, const char* defaultType,
               const char* valueKey, bool alwaysNumber, std::string& type, double& value) {
  type = text(options, typeKey, defaultType);
  // A type such as "min" leaves `value` untouched and ignores any number given; "Percent" with 50
  // stores 50, and without a number stores 0.
  if (alwaysNumber || pointTakesNumber(type)) value = options.value(valueKey, 0.0);
}

}  // namespace

// Both colour scales share one XML type, so the word alone does not tell two colours from three.
// An unset type gives an empty text.
const char* ConditionalFormattingTypeToXML(Rule::RuleType type) {
  switch (type) {
    case Rule::TwoColorSliding:
    case Rule::ThreeColorSliding: return "colorScale";
    case Rule::Expression: return "expression";
    case Rule::TopBottom: return "top10";
    case Rule::DataBars: return "dataBar";
    case Rule::IconSet: return "iconSet";
    case Rule::DuplicateValues: return "duplicateValues";
    case Rule::AboveBelowAverage: return "aboveAverage";
    default: return "";
  }
}

bool RuleUsesDifferentialFormat(Rule::RuleType type) {
  return type == Rule::Expression || type == Rule::TopBottom || type == Rule::DuplicateValues ||
         type == Rule::AboveBelowAverage;
}

const colorInfo& RuleFormatColor(const Rule& rule) {
  // Duplicate rules keep their colour in a field of their own; the other types with a differential
  // format store theirs in minColor, as AddConditionalFormat fills them.
  return rule.type == Rule::DuplicateValues ? rule.duplicateColor : rule.minColor;
}

void AddConditionalFormat(ExcelSheet& sheet, const json& options) {
  const std::string word = text(options, "Type");
  Rule rule;
  for (const TypeName& known : kTypes)
    if (known.word == word) rule.type = known.type;
  // An unknown word matches nothing in the table and leaves the type unset, so it is refused
  // before any other option is read.
  if (rule.type == Rule::Unset)
    throw std::runtime_error("SetConditionalFormatting: Invalid or unsupported Type");

  switch (rule.type) {
    case Rule::TwoColorSliding:
      readColor(options, "MinColor", rule.minColor);
      readColor(options, "MaxColor", rule.maxColor);
      // Two-colour scales read their number whatever the point type is, while the three-colour
      // ones below read it only for types placed by a number.
      readPoint(options, "MinType", "min", "MinValue", true, rule.minType, rule.minValue);
      readPoint(options, "MaxType", "max", "MaxValue", true, rule.maxType, rule.maxValue);
      rule.transparency = options.value("Transparency", 0);
      break;
    case Rule::ThreeColorSliding:
      readColor(options, "MinColor", rule.minColor);
      readColor(options, "MediumColor", rule.midColor);
      readColor(options, "MaxColor", rule.maxColor);
      readPoint(options, "MinType", "min", "MinValue", false, rule.minType, rule.minValue);
      readPoint(options, "MediumType", "value", "MediumValue", false, rule.midType, rule.midValue);
      readPoint(options, "MaxType", "max", "MaxValue", false, rule.maxType, rule.maxValue);
      rule.transparency = options.value("Transparency", 0);
      break;
    case Rule::Expression:
      // The file holds formulas without their leading "=".
      rule.expression = text(options, "Expression");
      // Just one sign is removed: "=A1>5" is stored as "A1>5", and a formula given without the
      // sign stays as it is.
      if (!rule.expression.empty() && rule.expression.front() == '=') rule.expression.erase(0, 1);
      readColor(options, "Color", rule.minColor);
      rule.transparency = options.value("Transparency", 0);
      break;
    case Rule::TopBottom:
      // The "Rule" option has a different meaning and default by type: here it picks the end of
      // the ranking, for averages the side of the average.
      rule.rule = text(options, "Rule", "Top");
      rule.count = options.value("Count", 0);
      readColor(options, "Color", rule.minColor);
      break;
    case Rule::DataBars:
      readColor(options, "Color", rule.barColor);
      break;
    case Rule::IconSet:
      rule.iconStyle = text(options, "IconStyle", "3Arrows");
      rule.reverseOrder = options.value("ReverseOrder", false);
      break;
    case Rule::DuplicateValues:
      readColor(options, "Color", rule.duplicateColor);
      break;
    case Rule::AboveBelowAverage:
      rule.averageRule = text(options, "Rule", "AboveAverage");
      readColor(options, "Color", rule.minColor);
      break;
    default:
      break;
  }

  // Required for every type, so it is checked once after the switch and still before the sheet is
  // changed.
  rule.targetRange = text(options, "TargetRange");
  if (rule.targetRange.empty())
    throw std::runtime_error("SetConditionalFormatting: Missing TargetRange");
  // Priorities count up from 1 in the order of adding, and in a workbook the lower number wins.
  // With two rules on the sheet the next gets 3 and ranks below both.
  rule.priority = static_cast<int32_t>(sheet.conditionalFormats.size()) + 1;
  sheet.conditionalFormats.push_back(std::move(rule));
}

void SetConditionalFormatting(int32_t sheetID, const json& options) {
  // The texts are checked before the sheet is looked up, so bad options are reported first.
  CheckPartTexts(options, "the conditional format options");
  AddConditionalFormat(GetSheetFromSheetID(sheetID), options);
}

}  // namespace zyl
