// Conditional-format rules read from their JSON options.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "workbook/conditional_formats.h"

namespace {

using nlohmann::json;
using Rule = zyl::ExcelConditionalFormatting;

// Turns JSON option texts into conditional-format rules and checks the fields they end up in.
// Options go through json::parse and AddConditionalFormat, which appends one rule to the sheet's
// conditionalFormats, and the tests read that last rule back. The helper returns a reference into
// the container, so a rule is examined before the next one is added to the same sheet, since
// growth may move the elements. Refused options are tested by the error they raise and by the list
// staying empty.
const Rule& add(zyl::ExcelSheet& sheet, const char* options) {
  zyl::AddConditionalFormat(sheet, json::parse(options));
  return sheet.conditionalFormats.back();
}

TEST(ConditionalFormats, OptionsOfEachRuleType) {
  zyl::ExcelSheet sheet;
  const Rule& two = add(sheet, R"({"Type": "TwoColorSliding", "MinColor": "FFFFFF", "MaxColor": "FF0000", "TargetRange": "B2:B20"})");
  EXPECT_EQ(two.type, Rule::TwoColorSliding);
  // Without MinType and MaxType the two ends fall back to the sheet's lowest and highest values,
  // so no number is needed and minValue keeps its 0.
  EXPECT_EQ(two.minType, "min");
  EXPECT_EQ(two.maxType, "max");
  EXPECT_EQ(two.minValue, 0.0);
  EXPECT_EQ(two.minColor.rgb, "FFFFFF");
  EXPECT_EQ(two.maxColor.rgb, "FF0000");
  EXPECT_TRUE(two.midColor.empty());
  EXPECT_EQ(two.targetRange, "B2:B20");

  // A point's number is read for the types placed by a number (value, num, number,
  // percent, percentile; any case), not for min or max.
  const Rule& three = add(sheet, R"({"Type": "ThreeColorSliding", "MinType": "Percent", "MinValue": 10, "MediumType": "percentile", "MediumValue": 50, "MaxType": "value", "MaxValue": 9, "TargetRange": "A1:A9"})");
  EXPECT_EQ(three.midType, "percentile");
  EXPECT_EQ(three.minValue, 10.0);
  EXPECT_EQ(three.midValue, 50.0);
  EXPECT_EQ(three.maxValue, 9.0);
  // Priorities follow the order of adding, counted from 1 within the sheet: this is the second
  // rule, and the last one added below ends at 8.
  EXPECT_EQ(three.priority, 2);
  zyl::ExcelSheet other;
  // MinType is left out here, so the 4 is not taken over and minValue stays 0, while "num" and
  // "number" let 7 and 8 through.
  const Rule& byNumber = add(other, R"({"Type": "ThreeColorSliding", "MinValue": 4, "MediumType": "num", "MediumValue": 7, "MaxType": "number", "MaxValue": 8, "TargetRange": "A1:A9"})");
  EXPECT_EQ(byNumber.minValue, 0.0);
  EXPECT_EQ(byNumber.midValue, 7.0);
  EXPECT_EQ(byNumber.maxValue, 8.0);

  const Rule& expression = add(sheet, R"({"Type": "Expression", "Expression": "=MOD(ROW(),2)=0", "Color": "DDEBF7", "TargetRange": "A2:F40"})");
  EXPECT_EQ(expression.type, Rule::Expression);
  EXPECT_EQ(expression.expression, "MOD(ROW(),2)=0");  // the leading "=" is dropped
  // An expression rule has one colour, and it is kept in minColor, the same field the colour
  // scales use for their low end.
  EXPECT_EQ(expression.minColor.rgb, "DDEBF7");
  EXPECT_EQ(expression.priority, 3);

  const Rule& top = add(sheet, R"({"Type": "TopBottom", "TargetRange": "C1:C9"})");
  EXPECT_EQ(top.rule, "Top");
  EXPECT_EQ(top.count, 0);
  const Rule& bars = add(sheet, R"({"Type": "DataBars", "Color": "638EC6", "TargetRange": "D1:D9"})");
  EXPECT_EQ(bars.barColor.rgb, "638EC6");
  const Rule& icons = add(sheet, R"({"Type": "IconSet", "ReverseOrder": true, "TargetRange": "E1:E9"})");
  EXPECT_EQ(icons.iconStyle, "3Arrows");
  EXPECT_TRUE(icons.reverseOrder);
  const Rule& duplicates = add(sheet, R"({"Type": "DuplicateValues", "Color": "FFEB9C", "TargetRange": "F1:F9"})");
  EXPECT_EQ(duplicates.duplicateColor.rgb, "FFEB9C");
  // Comparing addresses proves that RuleFormatColor hands back the rule's own field for this type
  // and not an equal copy.
  EXPECT_EQ(&zyl::RuleFormatColor(duplicates), &duplicates.duplicateColor);
  const Rule& average = add(sheet, R"({"Type": "AboveBelowAverage", "TargetRange": "G1:G9"})");
  EXPECT_EQ(average.averageRule, "AboveAverage");
  EXPECT_EQ(average.priority, 8);
}

TEST(ConditionalFormats, EveryTypeHasARuleWord) {
  // Both colour scales share one word, so the word alone does not tell a two-point scale from a
  // three-point one.
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::TwoColorSliding), "colorScale");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::ThreeColorSliding), "colorScale");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::Expression), "expression");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::TopBottom), "top10");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::DataBars), "dataBar");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::IconSet), "iconSet");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::DuplicateValues), "duplicateValues");
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(Rule::AboveBelowAverage), "aboveAverage");
  // A value outside the enumeration gives an empty string and not a null pointer; EXPECT_STREQ
  // treats the two as different.
  EXPECT_STREQ(zyl::ConditionalFormattingTypeToXML(static_cast<Rule::RuleType>(9)), "");
}

TEST(ConditionalFormats, RefusedOptionsAppendNothing) {
  // One sheet serves all the refusals, so the check for emptiness at the end covers every case at
  // once.
  zyl::ExcelSheet sheet;
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {R"({"Type": "colorscale", "TargetRange": "A1"})", "SetConditionalFormatting: Invalid or unsupported Type"},
      {R"({"TargetRange": "A1"})", "SetConditionalFormatting: Invalid or unsupported Type"},
      {R"({"Type": "DataBars"})", "SetConditionalFormatting: Missing TargetRange"},
      {R"({"Type": "DataBars", "TargetRange": ""})", "SetConditionalFormatting: Missing TargetRange"},
      {R"({"Type": "Expression", "Color": "12345", "TargetRange": "A1"})", "Invalid color format: 12345"},
  };
  // The two exception classes are unrelated branches of std::exception, so both need a handler. A
  // JSON type error fits neither and is tested separately below.
  for (const auto& c : cases) {
    try {
      zyl::AddConditionalFormat(sheet, json::parse(c.options));
      ADD_FAILURE() << c.options << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message) << c.options;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message) << c.options;
    }
  }
  // The text "1" is refused for its JSON type even though no MinType asks for a number here.
  EXPECT_THROW(zyl::AddConditionalFormat(sheet, json::parse(R"({"Type": "TwoColorSliding", "MinValue": "1", "TargetRange": "A1"})")),
               json::type_error);
  EXPECT_THROW(zyl::AddConditionalFormat(sheet, json::parse("[1]")), json::type_error);
  EXPECT_TRUE(sheet.conditionalFormats.empty());
}

}  // namespace
