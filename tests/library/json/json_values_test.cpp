// JSON values: text forms, conversions of plain values, CONVERT2JSON and its error
// object, and outside text that is malformed or nested too deeply.
#include "library/json_values.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using zyl::ValueKind;
using zyl::ValueView;

// Exercises the conversion between plain values and JSON: printed forms, the mapping of each value
// kind, the building of objects and arrays from value lists, and the limit on nested text. When a
// list does not yield an object or array, the conversion returns an error object instead of
// throwing, and this message is part of it. Bad keys, unusable arrays and missing holders are
// thrown as runtime_error, so the tests keep these two ways of failing apart.
const char* const kErrorMessage =
    "Invalid JSON asignment; need to have key/Value pairs. The resulting JSON was not an object";

TEST(Json2String, IndentsByFourWithSortedKeysAndLineFeeds) {
  EXPECT_EQ(zyl::json2string(json::object()), "{}");
  EXPECT_EQ(zyl::json2string(json(2.0)), "2.0");
  EXPECT_EQ(zyl::json2string(json(0.1)), "0.1");
  EXPECT_EQ(zyl::json2string(json::parse(R"({"b":[1,"ü"],"a":null})")),
            "{\n    \"a\": null,\n    \"b\": [\n        1,\n        \"ü\"\n    ]\n}");
  // The byte 0xFF cannot occur in UTF-8, and the library refuses to print a string that holds it.
  EXPECT_THROW(zyl::json2string(json(std::string("\xff"))), json::type_error);
}

TEST(VstackToJson, ConvertsEveryKind) {
  const json structured = json::parse(R"({"k":[1]})");
  struct Case {
    ValueView value;
    const char* expected;  // compact JSON text
  };
  // Text is parsed only if it begins, after blanks, with a brace or bracket and is valid as a
  // whole; "{bad", a trailing note and "42" stay strings. Times are seconds: 37800 is 10 h 30 min,
  // and 1709289000 is the date 1709251200 plus those 37800.
  const Case cases[] = {
      {ValueView::undefined(), "null"},
      {ValueView::of_int(-7), "-7"},
      {ValueView::of_long(5000000000), "5000000000"},
      {ValueView::of_bool(true), "true"},
      {ValueView::of_double(2.0), "2.0"},
      {ValueView::of_text("hello"), R"("hello")"},
      {ValueView::of_text(""), R"("")"},
      {ValueView::of_text("  \n\t[1, 2]"), "[1,2]"},
      {ValueView::of_text(R"({"a": 1})"), R"({"a":1})"},
      {ValueView::of_text("{bad"), R"("{bad")"},
      {ValueView::of_text("[1] // note"), R"("[1] // note")"},
      {ValueView::of_text("42"), R"("42")"},
      {ValueView::of_seconds(ValueKind::Date, 1709251200), R"("2024-03-01")"},
      {ValueView::of_seconds(ValueKind::Time, 37800), R"("10:30:00")"},
      {ValueView::of_seconds(ValueKind::Timestamp, 1709289000), R"("2024-03-01T10:30:00")"},
      {ValueView::of_json(&structured), R"({"k":[1]})"},
      {ValueView::of_xml(nullptr), "null"},
      {ValueView::of_array(true, &structured), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::jsonCompactText(zyl::vstackToJson(c.value)), c.expected) << c.expected;
  }
}

TEST(VstackToJson, AJsonValueWithoutHolderIsAnAllocationError) {
  try {
    // A JSON value without a holder throws, while the XML value without an element in the table
    // above becomes null.
    zyl::vstackToJson(ValueView::of_json(nullptr));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "JSON allocation error. ");
  }
}

TEST(JsonFromText, RefusesTextNestedTooDeeply) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // Too much nesting is thrown and does not fall back to a string, as other malformed text does.
  EXPECT_THROW(zyl::jsonFromText(deep), std::runtime_error);
  const std::string allowed = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(zyl::jsonFromText(allowed).is_array());
  // Brackets inside strings do not count.
  EXPECT_TRUE(zyl::jsonFromText("[\"" + std::string(300, '[') + "\"]").is_array());
  // Unbalanced malformed text stays a string.
  EXPECT_TRUE(zyl::jsonFromText("[1, 2").is_string());
}

TEST(ConvertValuesToJson, BuildsObjectsArraysAndTheErrorObject) {
  const json list = json::parse("[1,2]");
  struct Case {
    std::vector<ValueView> values;
    bool array_form;
    const char* expected;
  };
  // "Value" holds the JSON text of what was refused, so a string keeps its own quotes, escaped,
  // while the number 5 appears bare.
  const std::string error_hello = std::string(R"({"ERROR":{"Key":"","Message":")") + kErrorMessage +
                                  R"(","Value":"\"hello\""}})";
  const std::string error_empty =
      std::string(R"({"ERROR":{"Key":"","Message":")") + kErrorMessage + R"(","Value":"null"}})";
  const std::string error_keyed =
      std::string(R"({"ERROR":{"Key":"k","Message":")") + kErrorMessage + R"(","Value":"5"}})";
  // The table keeps pointers into the strings above, which must outlive the loop. In the pair form
  // a repeated key takes its last value and a key left without a value is dropped; the array form
  // takes the values as they come.
  const Case cases[] = {
      {{ValueView::of_text("  [1,{\"a\":2}]")}, false, R"([1,{"a":2}])"},
      {{ValueView::of_text("hello")}, false, error_hello.c_str()},
      {{}, false, error_empty.c_str()},
      {{ValueView::of_text("b"), ValueView::of_int(1), ValueView::of_text("a"), ValueView::of_int(2)},
       false, R"({"a":2,"b":1})"},
      {{ValueView::of_text("a"), ValueView::of_int(1), ValueView::of_text("a"), ValueView::of_int(2)},
       false, R"({"a":2})"},
      {{ValueView::of_text("a"), ValueView::of_int(1), ValueView::of_text("odd")}, false, R"({"a":1})"},
      {{ValueView::of_text("l"), ValueView::of_array(true, &list)}, false, R"({"l":[1,2]})"},
      {{ValueView::of_array(true, &list)}, false, "[1,2]"},
      {{ValueView::of_int(1), ValueView::of_text("x"), ValueView::of_array(false),
        ValueView::of_array(true, &list)},
       true, R"([1,"x",[1,2]])"},
      {{}, true, "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::jsonCompactText(zyl::convertValuesToJson(c.values, c.array_form)), c.expected);
  }
  // A single scalar is rejected with the key of nothing read.
  const std::vector<ValueView> five{ValueView::of_int(5)};
  // The single 5 is a value without a key, so "Key" stays empty; the direct call below passes "k"
  // and gets it back in the object.
  EXPECT_EQ(zyl::jsonCompactText(zyl::convertValuesToJson(five, false)),
            std::string(R"({"ERROR":{"Key":"","Message":")") + kErrorMessage + R"(","Value":"5"}})");
  json keyed = 5;
  zyl::replaceUnlessStructured(keyed, "k");
  EXPECT_EQ(zyl::jsonCompactText(keyed), error_keyed);
}

TEST(ConvertValuesToJson, ReportsBadKeysAndArrays) {
  struct Case {
    std::vector<ValueView> values;
    const char* message;
  };
  // The number in the last message is the position of the array in the list: it is the second
  // value, after its key "a".
  const Case cases[] = {
      {{ValueView::of_int(1), ValueView::of_int(2)},
       "Key pair out of sequence, Initialize JSON object with key value pair"},
      {{ValueView::of_array(false)}, "Index out of range: User arrays"},
      {{ValueView::of_text("a"), ValueView::of_array(false)}, "Index out of range(2): User arrays"},
  };
  for (const Case& c : cases) {
    try {
      zyl::convertValuesToJson(c.values, false);
      // ADD_FAILURE lets the loop go on, so one silent case does not hide the others.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(JsonWholeCount, CountsTheWholeValue) {
  // Null counts as 0 here, while a null found by path in getCountFromJSONPath counts as 1.
  EXPECT_EQ(zyl::jsonWholeCount(json()), 0);
  EXPECT_EQ(zyl::jsonWholeCount(json(5)), 1);
  EXPECT_EQ(zyl::jsonWholeCount(json::parse("[1,2,3]")), 3);
  EXPECT_EQ(zyl::jsonWholeCount(json::parse(R"({"a":1})")), 1);
}

TEST(PlainTexts, FixedDecimalsAndUtcDates) {
  EXPECT_EQ(zyl::fixedDecimalText(1.5), "1.500000");
  EXPECT_EQ(zyl::fixedDecimalText(-0.25), "-0.250000");
  EXPECT_EQ(zyl::fixedDecimalText(1e20), "100000000000000000000.000000");
  EXPECT_EQ(zyl::utcDateTimeText(ValueKind::Date, 0), "1970-01-01");
  // One second before the epoch must fall on the previous day, so the split into days has to round
  // down and not toward zero.
  EXPECT_EQ(zyl::utcDateTimeText(ValueKind::Timestamp, -1), "1969-12-31T23:59:59");
  // A kind that is neither date nor time gives empty text instead of an error.
  EXPECT_EQ(zyl::utcDateTimeText(ValueKind::Int, 0), "");
}

}  // namespace
