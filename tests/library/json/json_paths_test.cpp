// JSON paths: conversion to the zero-based form, reading, counting, listing keys,
// reference resolution and stores.
#include "library/json_paths.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using zyl::ValueView;

// Exercises the JSON path functions: conversion of 1-based bracket paths into 0-based dotted ones,
// reads, counts and key lists, and the calls that resolve or store into a tree. Larger groups of
// cases sit in tables that a loop runs, with the path or key streamed into the failure text. The
// reading tests share one constant document, and tests that change it take their own copy first,
// so no order between tests is needed. Errors are checked by exception type or, where callers see
// the text, by the exact message.
TEST(ConvertPathToZeroBased, ConvertsIndexesAndDetectsAppend) {
  struct Case {
    const char* path;
    const char* dotted;
    bool append;
  };
  // Each bracketed index loses one and becomes a dotted step: "a[1][3]" gives "a.0.2". A trailing
  // "[]" leaves no step behind and only sets the flag, so "[]" alone gives an empty path with
  // append true.
  const Case cases[] = {
      {"a[2].b", "a.1.b", false},
      {"a[1][3]", "a.0.2", false},
      {"orders[2].lines[1].sku", "orders.1.lines.0.sku", false},
      {"list[]", "list", true},
      {"[]", "", true},
      {"a.b[3][]", "a.b.2", true},
      {"", "", false},
      {"plain.key", "plain.key", false},
      {"a[-1]", "a.-2", false},      // refused by stores, which ask for positive indexes
      {"a[2", "a[2", false},         // no closing bracket: copied as it stands
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected flag proves that the call writes it in both
    // directions; a function that left it alone would fail every case.
    bool append = !c.append;
    EXPECT_EQ(zyl::convertPathToZeroBased(c.path, append), c.dotted) << c.path;
    EXPECT_EQ(append, c.append) << c.path;
  }
}

TEST(ConvertPathToZeroBased, RejectsAppendNotationInsideThePath) {
  bool append = false;
  try {
    zyl::convertPathToZeroBased("a[].b", append);
    // FAIL returns from the test, so the catch below sees only errors thrown by the conversion.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Append to array notation must be placed at the end of the JSON/XML path\na[].b");
  }
  // An index that is no number, or too large for an int, is named in the error.
  for (const char* index : {"x", "99999999999", " 4", "4x", "+4", "1.5"}) {
    try {
      // A lenient parser such as std::stoi would take " 4", "+4" and the leading digits of "4x"
      // and "1.5"; these cases hold the conversion to a strict reading of the whole index text.
      zyl::convertPathToZeroBased(std::string("a[") + index + "].b", append);
      FAIL() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), std::string("Invalid index in path: ") + index);
    }
  }
}

TEST(SplitPathSteps, SplitsLikeLines) {
  using Steps = std::vector<std::string>;
  // An empty path has no steps at all, not one empty step. Leading and doubled dots do give empty
  // steps, while a trailing dot adds none, as with std::getline.
  EXPECT_EQ(zyl::splitPathSteps(""), Steps{});
  EXPECT_EQ(zyl::splitPathSteps(".a"), (Steps{"", "a"}));
  EXPECT_EQ(zyl::splitPathSteps("a..b"), (Steps{"a", "", "b"}));
  EXPECT_EQ(zyl::splitPathSteps("a.b."), (Steps{"a", "b"}));
}

// Shared and constant, so a test that resolves or stores must copy it. The value of "big" is 2^64
// - 1, which fits only an unsigned 64-bit number.
const json kOrders = json::parse(R"({
  "name": "Ann", "count": 3, "big": 18446744073709551615, "ratio": 1.5, "ok": true,
  "off": false, "none": null, "empty": {},
  "orders": [ {"id": 7, "lines": [ {"sku": "X1"}, {"sku": "X2"} ]}, {"id": 8} ],
  "grid": [[1, 2], [3, 4, 5]]
})");

TEST(GetValueFromJSONPath, ReadsTheTextFormsOfEveryKind) {
  struct Case {
    const char* path;
    const char* text;
    // Becomes 1 only for true; the number 3 is reported through its text "3" and leaves this at 0.
    int ival;
  };
  // A path that leads nowhere reads as "?", while a null that exists reads as empty text, so the
  // two can be told apart. Index 0 also gives "?", since user indexes start at 1. A name step on a
  // string or an array is no error here.
  const Case cases[] = {
      {"name", "Ann", 0},
      {"count", "3", 0},
      {"big", "18446744073709551615", 0},
      {"ratio", "1.500000", 0},
      {"ok", "true", 1},
      {"off", "false", 0},
      {"none", "", 0},
      {"orders[1].id", "7", 0},
      {"orders[1].lines[2].sku", "X2", 0},
      {"grid[2][3]", "5", 0},
      {"missing", "?", 0},
      {"orders[3].id", "?", 0},
      {"orders[0].id", "?", 0},
      {"name.first", "?", 0},
      {"orders.id", "?", 0},
  };
  for (const Case& c : cases) {
    json copy;
    zyl::JsonReadResult result = zyl::getValueFromJSONPath(kOrders, c.path, copy);
    EXPECT_FALSE(result.is_json) << c.path;
    EXPECT_EQ(result.text, c.text) << c.path;
    EXPECT_EQ(result.ival, c.ival) << c.path;
  }
}

TEST(GetValueFromJSONPath, CopiesObjectsAndArrays) {
  json copy;
  zyl::JsonReadResult result = zyl::getValueFromJSONPath(kOrders, "orders[1].lines", copy);
  // The copy is meaningful only when is_json is set, so the test stops here otherwise.
  ASSERT_TRUE(result.is_json);
  EXPECT_EQ(copy, json::parse(R"([{"sku":"X1"},{"sku":"X2"}])"));
  // The same copy is used again: the result must replace the array of the previous read, not merge
  // with it.
  result = zyl::getValueFromJSONPath(kOrders, "", copy);
  ASSERT_TRUE(result.is_json);
  EXPECT_EQ(copy, kOrders);
}

TEST(JsonPaths, ElementsOfARootArrayAreReachable) {
  json root = json::parse(R"([10, {"a": "x"}, [5, 6]])");
  json copy;
  EXPECT_EQ(zyl::getValueFromJSONPath(root, "[1]", copy).text, "10");
  EXPECT_EQ(zyl::getValueFromJSONPath(root, "[2].a", copy).text, "x");
  // Traced: "[3]" picks [5, 6], the element at 0-based index 2, and "[2]" then picks the 6 in it.
  EXPECT_EQ(zyl::getValueFromJSONPath(root, "[3][2]", copy).text, "6");
  EXPECT_EQ(zyl::getValueFromJSONPath(root, "[4]", copy).text, "?");
  EXPECT_EQ(zyl::findJSonNode(root, "[2].a"), "x");
  // The store adds a member to the second element and keeps "a"; root[1] below is that same
  // element in the library's 0-based count.
  zyl::storeJsonAtKey(root, "[2].b", ValueView::of_int(1));
  EXPECT_EQ(root[1], json::parse(R"({"a":"x","b":1})"));
}

TEST(GetValueFromJSONPath, IndexOnTheWrongKindIsATypeError) {
  json copy;
  // A bracketed index demands an array and throws on a string, unlike the name step "name.first",
  // which reads as "?".
  EXPECT_THROW(zyl::getValueFromJSONPath(kOrders, "name[1]", copy), json::type_error);
  // The id is the number 7, so step x has nothing to find, yet the index behind it still throws
  // instead of giving "?".
  EXPECT_THROW(zyl::getValueFromJSONPath(kOrders, "orders[1].id.x[1]", copy), json::type_error);
}

TEST(GetCountAndKeysFromJSONPath, CountAndListByPath) {
  EXPECT_EQ(zyl::getCountFromJSONPath(kOrders, "orders"), 2);
  EXPECT_EQ(zyl::getCountFromJSONPath(kOrders, "orders[1]"), 2);
  // Scalars count as 1, and so does a null reached by path; only a path that finds nothing gives
  // -1.
  EXPECT_EQ(zyl::getCountFromJSONPath(kOrders, "name"), 1);
  EXPECT_EQ(zyl::getCountFromJSONPath(kOrders, "none"), 1);
  EXPECT_EQ(zyl::getCountFromJSONPath(kOrders, "nothing"), -1);

  EXPECT_EQ(zyl::listJsonKeys(kOrders, "orders[1]"), "id\rlines");
  // An array lists a single entry, its size plus one in brackets: three elements give "[4]".
  EXPECT_EQ(zyl::listJsonKeys(kOrders, "grid[2]"), "[4]");
  // A scalar and a missing path both list nothing; the counts above, 1 and -1, tell them apart.
  EXPECT_EQ(zyl::listJsonKeys(kOrders, "name"), "");
  EXPECT_EQ(zyl::listJsonKeys(kOrders, "nothing"), "");
  // The library keeps object members sorted by name, so "big" comes first although "name" was
  // written first.
  EXPECT_EQ(zyl::getKeysFromJSONPath(kOrders, "").front(), "big");
}

TEST(FindJSonNode, ResolvesZeroBasedAndCreatesMissingMembers) {
  json root = kOrders;
  EXPECT_EQ(zyl::findJSonNode(root, "orders[1].lines[2].sku"), "X2");
  // The same user path read and resolved addresses the same element.
  json copy;
  EXPECT_EQ(zyl::getValueFromJSONPath(root, "orders[1].id", copy).text, "7");
  EXPECT_EQ(zyl::findJSonNode(root, "orders[1].id"), 7);

  // The result refers into root, so the assignment below changes the document itself. A leaf made
  // on the way starts as an empty object.
  json& created = zyl::findJSonNode(root, "new.deeper");
  EXPECT_EQ(zyl::json2string(created), "{}");
  created = "set";
  EXPECT_EQ(root["new"]["deeper"], "set");

  // A null root turns into an object as soon as a member is resolved in it.
  json null_root;
  zyl::findJSonNode(null_root, "a");
  EXPECT_EQ(null_root, json::parse(R"({"a":{}})"));
}

TEST(FindJSonNode, ReportsBadIndexesAndScalars) {
  json root = kOrders;
  // The element just past the end is made; one further on is out of range.
  EXPECT_EQ(zyl::json2string(zyl::findJSonNode(root, "orders[3]")), "{}");
  try {
    // The call above has already grown "orders" to three elements, so 4 would be the next free
    // index and 5 lies one beyond it.
    zyl::findJSonNode(root, "orders[5]");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Array index for JSON array is out of range");
  }
  // Index 0 becomes -1 after conversion and is refused here, whereas a read of the same path gives
  // "?".
  EXPECT_THROW(zyl::findJSonNode(root, "orders[0]"), std::runtime_error);
  EXPECT_THROW(zyl::findJSonNode(root, "name.first"), json::type_error);
  try {
    // On an array a plain step is parsed as an index, so a name fails with the path error and not
    // with the library's type error.
    zyl::findJSonNode(root, "orders.first");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid index in path: first");
  }
}

TEST(StoreJsonAtKey, StoresByUserPath) {
  struct Case {
    const char* before;
    const char* key;
    ValueView value;
    const char* after;
  };
  // Appending to something that is no array replaces it: the text "x" under "items" and the whole
  // object {"k":1} are lost. Text that holds a JSON object is stored as that object, not as a
  // string.
  const Case cases[] = {
      {"null", "a.b", ValueView::of_int(1), R"({"a":{"b":1}})"},
      {R"({"a":[1]})", "a[]", ValueView::of_int(2), R"({"a":[1,2]})"},
      {R"({"items":"x"})", "items[]", ValueView::of_text("y"), R"({"items":["y"]})"},
      {R"({"k":1})", "[]", ValueView::of_int(5), "[5]"},
      {"[1]", "[]", ValueView::of_int(5), "[1,5]"},
      {R"({"o":[{"a":1},{"a":2}]})", "o[2].a", ValueView::of_bool(true), R"({"o":[{"a":1},{"a":true}]})"},
      {R"({"o":[]})", "o[]", ValueView::of_text(R"({"x":1})"), R"({"o":[{"x":1}]})"},
      {"{}", "d", ValueView::of_seconds(zyl::ValueKind::Date, 86400), R"({"d":"1970-01-02"})"},
      // "[n]" makes arrays and their next element; digits without brackets are member names.
      {"null", "items[1].sku", ValueView::of_text("P-1"), R"({"items":[{"sku":"P-1"}]})"},
      {R"({"items":[{"sku":"P-1"}]})", "items[2].sku", ValueView::of_text("P-2"),
       R"({"items":[{"sku":"P-1"},{"sku":"P-2"}]})"},
      {R"({"m":{}})", "m[1][1]", ValueView::of_int(1), R"({"m":[[1]]})"},
      {"{}", "codes.404", ValueView::of_int(1), R"({"codes":{"404":1}})"},
  };
  for (const Case& c : cases) {
    json target = json::parse(c.before);
    zyl::storeJsonAtKey(target, c.key, c.value);
    // Parsed values are compared, so spacing and member order in the expected text do not matter.
    EXPECT_EQ(target, json::parse(c.after)) << c.before << " " << c.key;
  }
}

TEST(StoreJsonAtKey, ATargetLeftScalarBecomesTheErrorObject) {
  json target;
  // With no step and no append there is no place for the 1, so the target stays null. The "Value"
  // of the error object is therefore the text of the target, "null", and not the value passed in.
  zyl::storeJsonAtKey(target, "", ValueView::of_int(1));
  EXPECT_EQ(zyl::jsonCompactText(target),
            R"({"ERROR":{"Key":"","Message":"Invalid JSON asignment; need to have key/Value pairs. )"
            R"(The resulting JSON was not an object","Value":"null"}})");
}

TEST(StoreJsonAtKey, ReportsArraysAndWrongTargets) {
  json target = json::object();
  try {
    zyl::storeJsonAtKey(target, "a", ValueView::of_array(false));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Index out of range: User_arrays");
  }
  const json list = json::parse("[1,2]");
  zyl::storeJsonAtKey(target, "a", ValueView::of_array(true, &list));
  EXPECT_EQ(target, json::parse(R"({"a":[1,2]})"));
  // The last step always names a member: on an array it is the library's type error.
  EXPECT_THROW(zyl::storeJsonAtKey(target, "a.b", ValueView::of_int(1)), json::type_error);
  // "a" holds two elements, so 5 is past the next free index 3. This is the path code's own
  // runtime_error; json::type_error does not derive from that class, so the two checks cannot
  // stand in for each other.
  EXPECT_THROW(zyl::storeJsonAtKey(target, "a[5].b", ValueView::of_int(1)), std::runtime_error);
}

TEST(CreateAndSetJSONPath, EmptyPathWithoutAppendChangesNothing) {
  json root = json::parse(R"({"a":1})");
  zyl::createAndSetJSONPath(root, "", json(2), false);
  EXPECT_EQ(root, json::parse(R"({"a":1})"));
}

TEST(PathKeys, LoadAndStoreKeys) {
  EXPECT_EQ(zyl::pathKeyText(ValueView::of_int(3), "bad"), "3");
  EXPECT_EQ(zyl::pathKeyText(ValueView::of_long(5000000000), "bad"), "5000000000");
  EXPECT_EQ(zyl::pathKeyText(ValueView::of_text("a.b"), "bad"), "a.b");
  try {
    // The second argument is the message to throw for a kind that cannot be a key; the caller
    // chooses it.
    zyl::pathKeyText(ValueView::of_double(1.0), "Invalid path type in JSON");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid path type in JSON");
  }
  // Unlike pathKeyText, which keeps 3 as "3", this gives the 0-based step.
  EXPECT_EQ(zyl::jsonStoreKeyFromInt(3), "2");
}

}  // namespace

namespace {

// Stores count the levels they would reach (steps, an append, the value's own levels)
// against the nesting limit before changing anything.
TEST(JsonNesting, StoresCountStepsAppendsAndValueLevels) {
  // Only arrays and objects count, along the deepest branch. In the third text the outer object,
  // the array, the object in it and the empty object under "b" make 4.
  const struct {
    const char* text;
    int levels;
  } values[] = {{"1", 0}, {"[]", 1}, {"{\"a\":[1,{\"b\":{}}],\"c\":2}", 4}, {"[[[]],[]]", 3}};
  for (const auto& v : values) EXPECT_EQ(zyl::jsonNestingLevels(json::parse(v.text)), v.levels) << v.text;

  std::string path = "a";
  for (int i = 2; i <= 255; ++i) path += ".a";
  json root = json::object();
  const json two_levels = json::parse("{\"x\":[1]}");
  // The path has 255 steps and ".b" makes 256, which is exactly the limit; a scalar adds no level.
  zyl::storeJsonAtKey(root, path + ".b", ValueView::of_int(1));
  EXPECT_EQ(zyl::jsonNestingLevels(root), 256);
  const json before = root;
  // Both keys reach 257 levels, the first through one more step and the second through the array
  // that the append would make.
  for (const std::string& key : {path + ".b.c", path + ".b[]"}) {
    try {
      zyl::storeJsonAtKey(root, key, ValueView::of_int(1));
      ADD_FAILURE() << key;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Path too deep: 257 levels (limit 256)") << key;
    }
  }
  // 255 steps plus the two levels of the value, an object and an array, also make 257.
  EXPECT_THROW(zyl::storeJsonAtKey(root, path, ValueView::of_json(&two_levels)), std::runtime_error);
  // The last argument counts as levels already used, so even a single step goes over the limit.
  EXPECT_THROW(zyl::storeJsonAtKey(root, "b", ValueView::of_int(1), 256), std::runtime_error);
  EXPECT_EQ(root, before);
}

}  // namespace
