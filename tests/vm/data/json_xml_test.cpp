// JSON and XML variables, references, paths and conversions compiled from ZYL source.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/library_state.h"
#include "tests/support/other_programs.h"
#include "tests/vm/data/data_fixture.h"
#include "vm/handlers_data.h"

namespace {

using JsonXml = DataVm;

TEST_F(JsonXml, JsonPathsAreOneBasedAndAppend) {
  check({
      {"json j;\n j[\"a\"] = 1;\n j[\"list[]\"] = 5;\n j[\"list[]\"] = 6;\n return j[\"list[2]\"];", "6"},
      // An index as the last step of a store sets that element.
      {"json j;\n j[\"o.items[]\"] = \"x\";\n j[\"o.items[1]\"] = \"y\";\n return string(j);",
       "{\n    \"o\": {\n        \"items\": [\n            \"y\"\n        ]\n    }\n}"},
      {"json j;\n j[\"o.items[]\"] = \"x\";\n j[\"o.items[]\"] = \"y\";\n return string(j[\"o.items[2]\"]);", "y"},
      {"json j;\n j[\"a\"] = 1.5;\n string s = j[\"a\"];\n string m = j[\"missing\"];\n return s + \"|\" + m;", "1.500000|?"},
      {"json j;\n j[] = 1;\n j[] = 2;\n return string(j);", "[\n    1,\n    2\n]"},
      {"json j;\n j[\"a[].b\"] = 1;\n return string(j);",
       "error:Append to array notation must be placed at the end of the JSON/XML path\na[].b"},
      {"json j = json(\"a\", 1);\n array string v = {j};\n return v[1];", "{\n    \"a\": 1\n}"},
      {"json j = 5;\n return string(j);",
       "{\n    \"ERROR\": {\n        \"Key\": \"\",\n        \"Message\": \"Invalid JSON asignment; need to have "
       "key/Value pairs. The resulting JSON was not an object\",\n        \"Value\": \"5\"\n    }\n}"},
      {"json j = json(\"hello\");\n return string(j);",
       "{\n    \"ERROR\": {\n        \"Key\": \"\",\n        \"Message\": \"Invalid JSON asignment; need to have "
       "key/Value pairs. The resulting JSON was not an object\",\n        \"Value\": \"\\\"hello\\\"\"\n    }\n}"},
      {"json j = json(\"b\", 1, \"a\", 2);\n return list_keys(j) + \"/\" + string(sizeof(j));", "a\rb/2"},
      {"json j = json(\"  [1,2,3]\");\n return string(sizeof(j)) + list_keys(j);", "3[4]"},
  });
}

TEST_F(JsonXml, JsonMovesLocalCopiesAndGlobalReferences) {
  check({
      // A local json loads as a copy: changing the copy leaves the variable alone.
      {"json a;\n a[\"x\"] = 1;\n json b;\n b = a;\n b[\"x\"] = 2;\n return string(a[\"x\"]) + string(b[\"x\"]);", "12"},
      // A reference made by findelement writes through into the variable.
      {"json a;\n a[\"o.x\"] = 1;\n jsonref r = findelement(a[\"o\"]);\n r[\"y\"] = 2;\n return string(a);",
       "{\n    \"o\": {\n        \"x\": 1,\n        \"y\": 2\n    }\n}"},
      {"json a;\n jsonref r = findelement(a[\"m\"]);\n return string(r) + string(sizeof(a));", "{}1"},
  });
  // A global json loads as a reference: stores through it change the global.
  check({{"g[\"k\"] = \"v\";\n jsonref r = findelement(g[\"n\"]);\n r[\"z\"] = 3;\n return string(g);",
          "{\n    \"k\": \"v\",\n    \"n\": {\n        \"z\": 3\n    }\n}"}},
        "json g;\n");
}

// Stores by path build arrays where the path says [n] (counted from 1, as reads count),
// so the same path reads the value back; [n] may name the next element, not one beyond.
// Steps of digits without brackets stay object keys.
TEST_F(JsonXml, IndexedStoresBuildArrays) {
  const Case cases[] = {
      {"json o;\n o[\"items[1].sku\"] = \"P-1\";\n o[\"items[2].sku\"] = \"P-2\";\n"
       " return compact(o) + \" \" + string(o[\"items[1].sku\"]) + \" \" + string(sizeof(o[\"items\"]));",
       "{\"items\":[{\"sku\":\"P-1\"},{\"sku\":\"P-2\"}]} P-1 2"},
      {"json o;\n o[\"grid[1][1]\"] = 1;\n o[\"grid[1][2]\"] = 2;\n o[\"grid[2][1]\"] = 3;\n"
       " o[\"grid[1][1]\"] = 9;\n return compact(o) + \" \" + string(o[\"grid[1][2]\"]);",
       "{\"grid\":[[9,2],[3]]} 2"},
      {"json o;\n o[\"list[1][]\"] = \"a\";\n o[\"list[1][]\"] = \"b\";\n o[\"list[2][]\"] = \"c\";\n"
       " return compact(o);", "{\"list\":[[\"a\",\"b\"],[\"c\"]]}"},
      {"json o;\n o[\"[1].a\"] = 1;\n return compact(o);", "[{\"a\":1}]"},
      {"json o;\n o[\"codes.404\"] = \"missing\";\n return compact(o);", "{\"codes\":{\"404\":\"missing\"}}"},
      {"json o;\n jsonref r = findelement(o[\"rows[1]\"]);\n r[\"n\"] = 1;\n return compact(o);",
       "{\"rows\":[{\"n\":1}]}"},
      {"json o;\n o[\"items[2].sku\"] = \"P-2\";\n return compact(o);",
       "error:Array index for JSON array is out of range"},
      {"json o;\n o[\"items[1]\"] = 1;\n o[\"items[3]\"] = 3;\n return compact(o);",
       "error:Array index for JSON array is out of range"},
      // A member that holds an object with members is not made an array.
      {"json o;\n o[\"items.a\"] = 1;\n o[\"items[1].b\"] = 2;\n return compact(o);",
       "error:[json.exception.type_error.304] cannot use at() with object"},
  };
  // compact(o): the JSON text on one line.
  for (const Case& c : cases) {
    std::string body = c.body;
    for (std::size_t at = body.find("compact(o)"); at != std::string::npos; at = body.find("compact(o)"))
      body.replace(at, 10, "substitute(substitute(string(o), \"\\n\", \"\"), \" \", \"\")");
    EXPECT_EQ(outcome_of(body), c.expected) << c.body;
  }
}

// Numbers, dates and times converted from an XML value read its text, as from JSON.
TEST_F(JsonXml, XmlValuesConvertByTheirText) {
  const std::string order =
      "xml d = xml(\"<o><q>42</q><p>2.5</p><n>5000000000</n><d>2024-02-29</d><t>01:30:00</t>"
      "<ts>2024-02-29T13:45:00</ts><e>12/05/2024</e></o>\");\n";
  check({
      {(order + " return int(d[\"q\"]) + int(d[\"q\"]);").c_str(), "int:84"},
      {(order + " return double(d[\"p\"]);").c_str(), "double:2.5"},
      {(order + " return long(d[\"n\"]);").c_str(), "long:5000000000"},
      {(order + " return date(d[\"d\"]);").c_str(), "date:1709164800"},
      {(order + " return time(d[\"t\"]);").c_str(), "time:5400"},
      {(order + " return timestamp(d[\"ts\"]);").c_str(), "timestamp:1709214300"},
      {(order + " return date(d[\"e\"], \"%d/%m/%Y\");").c_str(), "date:1715472000"},
      {(order + " xmlref r = findelement(d[\"q\"]);\n return int(r) * 2;").c_str(), "int:84"},
  });
}

TEST_F(JsonXml, XmlPathsAndMoves) {
  check({
      {"xml x = xml(\"<r><a>1</a><a>2</a></r>\");\n return string(x[\"a[2]\"]);", "2"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"b\"] = \"2\";\n return string(x);",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <a>1</a>\n    <b>2</b>\n</r>\n"},
      {"xml x = xml(\"<r><a><c/><d/></a><b/></r>\");\n return list_keys(x) + \"/\" + list_keys(x[\"a\"]) + \"/\" + "
       "string(sizeof(x));", "r/c\rd/2"},
      {"xml x = xml(5);\n return string(x);",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<intermediateRoot>\n    <intermediateRoot>5</intermediateRoot>\n"
       "</intermediateRoot>\n"},
      {"xml x = xml(\"<r><a\");\n return string(x);", "error:XML parsing error."},
      {"xml a = xml(\"<r><c>1</c></r>\");\n xml b;\n b = a;\n b[\"c\"] = \"2\";\n return string(a[\"c\"]) + string(b[\"c\"]);",
       "12"},
  });
}

// XML indexes count from 1; one path makes at most 1,000,000 missing elements, and an
// index that is no number or too large names itself in the error.
TEST_F(JsonXml, XmlPathIndexesAreChecked) {
  check({
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"b[3]\"] = \"v\";\n return string(x);",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <a>1</a>\n    <b/>\n    <b/>\n    <b>v</b>\n</r>\n"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"b[0]\"] = \"v\";\n return string(x);", "error:Invalid index in path: 0"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"a[-1]\"] = \"v\";\n return string(x);", "error:Invalid index in path: -1"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"a[2].c[0]\"] = xml(\"<s/>\");\n return string(x);",
       "error:Invalid index in path: 0"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n return string(x[\"a[0]\"]);", "error:Invalid index in path: 0"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"b[99999999]\"] = \"v\";\n return string(x);",
       "error:Invalid index in path: 99999999"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n x[\"b[99999999999]\"] = \"v\";\n return string(x);",
       "error:Invalid index in path: 99999999999"},
      {"xml x = xml(\"<r><a>1</a></r>\");\n return string(x[\"a[99999999999]\"]);",
       "error:Invalid index in path: 99999999999"},
      {"xml x = xml(\"<r/>\");\n x[\"b[600000].c[600000]\"] = \"v\";\n return string(x);",
       "error:Invalid index in path: 600000"},
      // Steps that are no XML names would leave a document that no longer parses.
      {"xml x = xml(\"<r/>\");\n x[\"a b\"] = \"v\";\n return string(x);", "error:Invalid element name in path: a b"},
      {"xml x;\n x[\"1st.b\"] = \"v\";\n return string(x);", "error:Invalid element name in path: 1st"},
      {"xml x = xml(\"<r/>\");\n x[\"a.<b>\"] = xml(\"<s/>\");\n return string(x);",
       "error:Invalid element name in path: <b>"},
      {"xml x = xml(\"<r/>\");\n x[\"_a.b-c.d:e.\u00e9\"] = \"v\";\n return string(x[\"_a.b-c.d:e.\u00e9\"]);", "v"},
      // A million new elements for one path are still made.
      {"xml x = xml(\"<r/>\");\n x[\"b[1000000]\"] = \"v\";\n return string(sizeof(x));", "1000000"},
  });
  check({{"json j;\n j[\"a[99999999999]\"] = 1;\n return string(j);", "error:Invalid index in path: 99999999999"},
         {"json j;\n j[\"a[]\"] = 1;\n return string(j[\"a[x]\"]);", "error:Invalid index in path: x"}});
}

// Indexes are decimal digits and nothing else, in JSON and XML paths, for reads and
// stores alike; a store or reference counts from 1, a read of [0] or [-1] finds nothing.
TEST_F(JsonXml, PathIndexesAreReadStrictly) {
  const char* const bad_indexes[] = {"1.5", " 1", "+1", "1abc", "0x1", "1e0"};
  for (const char* index : bad_indexes) {
    const std::string path = std::string("a[") + index + "]";
    const std::string expected = std::string("error:Invalid index in path: ") + index;
    const std::string json_list = "json j;\n j[\"a[]\"] = 1;\n j[\"a[]\"] = 2;\n";
    EXPECT_EQ(outcome_of(json_list + " j[\"" + path + "\"] = 5;\n return string(j);"), expected) << path;
    EXPECT_EQ(outcome_of(json_list + " return string(j[\"" + path + "\"]);"), expected) << path;
    EXPECT_EQ(outcome_of(json_list + " return string(sizeof(j[\"" + path + "\"]));"), expected) << path;
    EXPECT_EQ(outcome_of(json_list + " jsonref r = findelement(j[\"" + path + "\"]);\n return string(r);"), expected)
        << path;
    const std::string xml_doc = "xml x = xml(\"<r><a>1</a><a>2</a></r>\");\n";
    EXPECT_EQ(outcome_of(xml_doc + " x[\"" + path + "\"] = \"v\";\n return string(x);"), expected) << path;
    EXPECT_EQ(outcome_of(xml_doc + " return string(x[\"" + path + "\"]);"), expected) << path;
  }
  check({
      // Stores and references count from 1: [0] and [-1] name no member.
      {"json j;\n j[\"a[]\"] = 1;\n j[\"a[0]\"] = 5;\n return string(j);", "error:Invalid index in path: 0"},
      {"json j;\n j[\"o.x\"] = 1;\n j[\"o[-1].y\"] = 5;\n return string(j);", "error:Invalid index in path: -1"},
      {"json j;\n j[\"o.x\"] = 1;\n jsonref r = findelement(j[\"o[0]\"]);\n return string(r);",
       "error:Invalid index in path: 0"},
      // Reads find nothing there, as past the end.
      {"json j;\n j[\"a[]\"] = 1;\n string z = j[\"a[0]\"];\n string m = j[\"a[-1]\"];\n string p = j[\"a[2]\"];\n"
       " string o = j[\"a[1]\"];\n return z + m + p + o;", "???1"},
      {"json j;\n j[\"a[]\"] = 1;\n j[\"a[]\"] = 2;\n j[\"a[2]\"] = 7;\n return string(j);",
       "{\n    \"a\": [\n        1,\n        7\n    ]\n}"},
      {"json j;\n j[\"a[]\"] = \"x\";\n j[\"a[1].b\"] = 7;\n return string(j);",
       "error:[json.exception.type_error.305] cannot use operator[] with a string argument with string"},
  });
}

// A function body that makes `p`, a path of n steps named a (n >= 1).
std::string path_of(int n, const char* step = "a") {
  return "int i;\n string p = \"" + std::string(step) + "\";\n for (i = 2, " + std::to_string(n) +
         ")\n p += \"." + step + "\";\n endfor\n";
}

// Values nest at most as deep as the readers read: 256 levels for JSON, 98 for XML (what
// the XML parser reads). Stores, references and conversions that would go deeper are
// refused before they change anything, so copies and text forms never recurse deeper.
TEST_F(JsonXml, NestingStopsWhereTheReadersStop) {
  check({
      // The deepest path store reads back from its own text.
      {(path_of(256) + " json x;\n x[p] = \"v\";\n json y = json(string(x));\n return string(sizeof(y[p]));").c_str(), "1"},
      {(path_of(257) + " json x;\n x[p] = \"v\";\n return string(x);").c_str(),
       "error:Path too deep: 257 levels (limit 256)"},
      {(path_of(100000) + " json x;\n x[p] = \"v\";\n json y = x;\n return string(y);").c_str(),
       "error:Path too deep: 100000 levels (limit 256)"},
      // An append adds a level; a stored value adds its own.
      {(path_of(256) + " json x;\n x[p + \"[]\"] = 1;\n return string(x);").c_str(),
       "error:Path too deep: 257 levels (limit 256)"},
      {(path_of(200) + " json x;\n x[p] = 1;\n json y;\n y[\"b.c\"] = x;\n y[p] = x;\n return string(sizeof(y));").c_str(),
       "error:Path too deep: 400 levels (limit 256)"},
      {(path_of(200) + " json x;\n x[\"k\"] = 1;\n jsonref r = findelement(x[p]);\n r[p] = 1;\n return string(x);").c_str(),
       "error:Path too deep: 400 levels (limit 256)"},
      {(path_of(300) + " json x;\n jsonref r = findelement(x[p]);\n return string(r);").c_str(),
       "error:Path too deep: 300 levels (limit 256)"},
      {(path_of(200) + " json x;\n json y;\n y[p] = 1;\n x[\"k\"] = 1;\n jsonref r = findelement(x[p]);\n r = y;\n"
        " return string(x);").c_str(),
       "error:Path too deep: 400 levels (limit 256)"},
      // Values nested inside new values, over and over.
      {"int i;\n json j = json(\"a\", 1);\n for (i = 1, 1000)\n j = json(\"a\", j);\n endfor\n return string(j);",
       "error:Value too deep: 257 levels (limit 256)"},
      // XML: the deepest path store reads back; the document copies whole.
      {(path_of(98) + " xml x;\n x[p] = \"v\";\n xml y = x;\n xml z = xml(string(y));\n return string(z[p]);").c_str(), "v"},
      {(path_of(99) + " xml x;\n x[p] = \"v\";\n return string(x);").c_str(), "error:Path too deep: 99 levels (limit 98)"},
      {(path_of(98) + " xml x = xml(\"<r/>\");\n x[p] = \"v\";\n return string(x);").c_str(),
       "error:Path too deep: 99 levels (limit 98)"},
      {(path_of(200000) + " xml x;\n x[p] = \"v\";\n return string(x);").c_str(),
       "error:Path too deep: 200000 levels (limit 98)"},
      {(path_of(99) + " xml x = xml(\"<a/>\");\n xmlref r = findelement(x[p]);\n r[\"b\"] = \"v\";\n return string(x);").c_str(),
       "error:Path too deep: 100 levels (limit 98)"},
      {(path_of(60) + " xml x;\n x[p] = \"v\";\n xml y = xml(\"<r><s/></r>\");\n y[\"r.s.t\"] = x;\n y[p] = x;\n return string(y);").c_str(),
       "error:Path too deep: 120 levels (limit 98)"},
      {"int i;\n xml x = xml(\"<a/>\");\n for (i = 1, 1000)\n x = xml(\"a\", x);\n endfor\n return string(x);",
       "error:Value too deep: 99 levels (limit 98)"},
      {(path_of(120) + " json j;\n j[p] = \"v\";\n xml x = j;\n return string(x);").c_str(),
       "error:Value too deep: 121 levels (limit 98)"},
  });
}

// A function body that makes `p`, a path of n steps (n >= 1) where every second step
// after the first is an indexed one: a.b[2].a.b[2]...
std::string mixed_path_of(int n) {
  return "int i;\n string p = \"a\";\n for (i = 2, " + std::to_string(n) +
         ")\n if (mod(i, 2) == 0) then\n p += \".b[2]\";\n else\n p += \".a\";\n endif\n endfor\n";
}

// An index step names a sibling, not a level: an XML store by a path of names and
// indexes reaches exactly the nesting limit and is refused one name step beyond it,
// with a text or an element stored.
TEST_F(JsonXml, IndexedPathStepsAddNoLevel) {
  check({
      {(mixed_path_of(98) + " xml x;\n x[p] = \"v\";\n xml y = xml(string(x));\n"
        " return string(y[p]);").c_str(), "v"},
      {(mixed_path_of(99) + " xml x;\n x[p] = \"v\";\n return string(x);").c_str(),
       "error:Path too deep: 99 levels (limit 98)"},
      // An element store goes through indexes that exist.
      {(mixed_path_of(97) + " xml x;\n x[p] = \"v\";\n x[p] = xml(\"<s>w</s>\");\n return string(x[p + \".s\"]);").c_str(),
       "w"},
      {(mixed_path_of(98) + " xml x;\n x[p] = \"v\";\n x[p] = xml(\"<s>w</s>\");\n return string(x);").c_str(),
       "error:Path too deep: 99 levels (limit 98)"},
  });
}

// The limit is one setting for both readers and everything that builds values.
TEST_F(JsonXml, NestingLimitIsOneSetting) {
  const std::int32_t saved = zyl::max_nesting_levels;
  zyl::max_nesting_levels = 10;
  check({
      {(path_of(10) + " json x;\n x[p] = 1;\n xml y;\n y[p] = 1;\n return string(sizeof(x)) + string(sizeof(y));").c_str(), "11"},
      {(path_of(11) + " json x;\n x[p] = 1;\n return string(x);").c_str(), "error:Path too deep: 11 levels (limit 10)"},
      {(path_of(11) + " xml x;\n x[p] = 1;\n return string(x);").c_str(), "error:Path too deep: 11 levels (limit 10)"},
      {"json j = json(\"[[[[[[[[[[[1]]]]]]]]]]]\");\n return string(j);", "error:JSON text nested deeper than 10 levels"},
      {"xml x = xml(\"<a><a><a><a><a><a><a><a><a><a><a/></a></a></a></a></a></a></a></a></a></a>\");\n return string(x);",
       "error:XML parsing error."},
  });
  zyl::max_nesting_levels = saved;
}

// Indexed steps walked in turn remember where they led; whatever removes or replaces
// elements in between leaves no stale position behind.
TEST_F(JsonXml, IndexedElementStepsAfterOtherChanges) {
  // Five items by index; the last step read is item[4], so later steps start there.
  const std::string fill =
      "int i;\n xml x = xml(\"<root><list/></root>\");\n for (i = 1, 5)\n"
      " x[\"root.list.item[\" + i + \"]\"] = \"v\" + i;\n endfor\n"
      " string seen = string(x[\"root.list.item[5]\"]) + string(x[\"list.item[4]\"]);\n";
  const std::string listed =
      " x[\"root.list.item[6]\"] = \"w\";\n return seen + \"|\" + list_keys(x[\"list\"]) + \"|\" + "
      "string(x[\"root.list.item[4]\"]) + string(x[\"root.list.item[6]\"]);";
  check({
      {(fill + listed).c_str(), "v5v4|item\ritem\ritem\ritem\ritem\ritem|v4w"},
      // The children of list replaced by an element store.
      {(fill + " x[\"root.list\"] = xml(\"<n/>\");\n" + listed).c_str(),
       "v5v4|n\ritem\ritem\ritem\ritem\ritem\ritem|w"},
      {(fill + " x[\"root.list.item[2]\"] = xml(\"<n/>\");\n xmlref r = findelement(x[\"root.list.item[2]\"]);\n"
        " return string(x[\"root.list.item[5]\"]) + list_keys(r);").c_str(),
       "v5n"},
      // The whole document replaced: by another value, by a part of itself, by JSON.
      {(fill + " x = xml(\"<root><list><item>z</item></list></root>\");\n" + listed).c_str(),
       "v5v4|item\ritem\ritem\ritem\ritem\ritem|w"},
      {(fill + " x = x[\"root\"];\n x[\"root.list.item[2]\"] = \"y\";\n" + listed).c_str(),
       "v5v4|item\ritem\ritem\ritem\ritem\ritem|v4w"},
      {(fill + " x = x[\"root.list\"];\n x[\"list.item[2]\"] = \"y\";\n x[\"list.item[7]\"] = \"w\";\n"
        " return list_keys(x) + \"|\" + list_keys(x[\"item\"]) + string(sizeof(x)) + string(x[\"item[7]\"]);").c_str(),
       "list|7w"},
      {(fill + " json j;\n j[\"list.item\"] = \"j\";\n x = j;\n x[\"Root.list.item[6]\"] = \"w\";\n"
        " return seen + list_keys(x[\"list\"]) + string(x[\"Root.list.item[6]\"]);").c_str(),
       "v5v4item\ritem\ritem\ritem\ritem\ritemw"},
  });
}

// A function body that makes `s`, the start of an element r with n attributes a1..an.
std::string attributes_of(int n) {
  return "int i;\n string s = \"<r\";\n for (i = 1, " + std::to_string(n) + ")\n s += \" a\" + i + \"='v'\";\n endfor\n";
}

// The XML parser's cost grows with the square of an element's attribute count: a text
// with an element of more than 1,000 attributes is refused before it is parsed, however
// it comes in.
TEST_F(JsonXml, ElementsWithTooManyAttributesAreRefused) {
  check({
      {(attributes_of(40000) + " xml x = xml(s + \"/>\");\n return string(x);").c_str(),
       "error:XML element with more than 1000 attributes"},
      {(attributes_of(1000) + " xml x = xml(\"<top>\" + s + \"/></top>\");\n xml at = xmlattributes(x[\"r\"]);\n"
        " return string(sizeof(at)) + string(at[\"a1000\"]);").c_str(),
       "1000v"},
      {(attributes_of(1001) + " xml x = xml(\"<top/>\");\n x[\"b\"] = xml(s + \"/>\");\n return string(x);").c_str(),
       "error:XML element with more than 1000 attributes"},
      {(attributes_of(1001) + " xml x = s + \"/>\";\n return string(x);").c_str(),
       "error:XML element with more than 1000 attributes"},
      // Attributes inside comments and CDATA are text, not attributes.
      {(attributes_of(2000) + " xml x = xml(\"<top><!--\" + s + \"--><![CDATA[\" + s + \"]]></top>\");\n"
        " return list_keys(x);").c_str(),
       "top"},
  });
}

// The limit is a setting.
TEST_F(JsonXml, AttributeLimitIsASetting) {
  zyl::max_xml_attributes = 3;
  check({
      {"xml x = xml(\"<r a='1' b='2' c='3'><s d='4' e='5' f='6'/></r>\");\n return list_keys(x) + string(has_xmlattributes(x[\"s\"]));", "rT"},
      {"xml x = xml(\"<r a='1' b='2' c='3'><s d='4' e='5' f='6' g='7'/></r>\");\n return list_keys(x);",
       "error:XML element with more than 3 attributes"},
      // Attributes set by a script count the same: names already there are overwritten,
      // and an element that would hold too many is left as it was.
      {"xml x = xml(\"<r><s a='1' b='2'/></r>\");\n xml y = xml(\"<r><b>3</b><c>4</c><b>5</b></r>\");\n"
       " xmlattributes(x[\"s\"], y);\n return string(xmlattributes(x[\"s\"]));",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<intermediateRoot>\n    <a>1</a>\n    <b>5</b>\n    <c>4</c>\n"
       "</intermediateRoot>\n"},
      {"xml x = xml(\"<r><s a='1' b='2'/></r>\");\n xml y = xml(\"<r><c>3</c><d>4</d></r>\");\n xml at;\n"
       " try xmlattributes(x[\"s\"], y);\n catch at = xmlattributes(x[\"s\"]);\n"
       " return string(sizeof(at)) + \" kept\";\n endtry\n return \"set\";",
       "2 kept"},
      {"json j;\n j[\"s.attributes.a\"] = \"1\";\n j[\"s.attributes.b\"] = \"2\";\n j[\"s.attributes.c\"] = \"3\";\n"
       " j[\"s.attributes.d\"] = \"4\";\n xml x = j;\n return string(x);",
       "error:XML element with more than 3 attributes"},
  });
  zyl::max_xml_attributes = zyl::kDefaultMaxXmlAttributes;
}

TEST_F(JsonXml, XmlAttributes) {
  check({
      {"xml x = xml(\"<r><a k=\\\"1\\\">t</a></r>\");\n return string(has_xmlattributes(x[\"a\"]));", "T"},
      {"xml x = xml(\"<r><a>t</a></r>\");\n xml y = xml(\"<r><a k=\\\"1\\\" m=\\\"2\\\">t</a></r>\");\n"
       " xml at = xmlattributes(y[\"a\"]);\n xmlattributes(x[\"a\"], at);\n return string(x[\"a\"]) + "
       "string(has_xmlattributes(x[\"a\"]));", "tT"},
  });
}

// Attributes set on and read from globals by a called function, whose caller holds
// xml locals of its own: each step works on the global it names, never on a local.
TEST_F(JsonXml, AttributeStepsOfACalledFunctionWorkOnTheGlobalTheyName) {
  const char* source = R"(package t;
xml g1;
xml g2;
xml g3;
xml g4;
function inner()
  string inner;
  xml at = xml("<r><k>9</k></r>");
  xmlattributes(g3["a"], at);
  xmlattributes(g1, at);
  xml got = xmlattributes(g3["a"]);
  return string(got["k"]) + string(has_xmlattributes(g2["a"])) + string(has_xmlattributes(g1));
end
function outer()
  string outer;
  xml m1 = xml("<m1><a>0</a></m1>");
  xml m2 = xml("<m2><a>0</a></m2>");
  xml m3 = xml("<m3><a>0</a></m3>");
  xml m4 = xml("<m4><a>0</a></m4>");
  g1 = xml("<g1><a>1</a></g1>");
  g2 = xml("<g2><a>2</a></g2>");
  g3 = xml("<g3><a>3</a></g3>");
  g4 = xml("<g4><a>4</a></g4>");
  string seen = inner();
  return seen + "|" + string(has_xmlattributes(g1)) + string(has_xmlattributes(g2["a"])) +
         string(has_xmlattributes(g3["a"])) + string(has_xmlattributes(g4["a"])) + "|" +
         string(has_xmlattributes(m1)) + string(has_xmlattributes(m2["a"])) + string(has_xmlattributes(m3["a"])) +
         string(has_xmlattributes(m4["a"])) + string(has_xmlattributes(m4));
end
)";
  const vstack result = compile_and_run(source, "outer");
  EXPECT_EQ(show(result), "text:9FT|TFTF|FFFFF");
}

// findelement, list_keys and xmlattributes on locals of a called function whose caller
// holds more locals, a json and an xml among them at the same numbers: each works on
// the called function's own local.
TEST_F(JsonXml, StructureStepsOfACalledFunctionWorkOnItsOwnLocals) {
  const char* source = R"(package t;
function inner(int n)
  string inner;
  json j = json("{\"a\": {\"k\": 1, \"m\": 2}}");
  xml x = xml("<r><a u=\"1\" v=\"2\"><b>3</b><c>4</c></a></r>");
  jsonref r = findelement(j["a"]);
  xmlref el = findelement(x["a"]);
  xml at = xmlattributes(x["a"]);
  return list_keys(j["a"]) + "/" + list_keys(x["a"]) + "/" + string(r["m"]) + string(el["b"]) + "/" + string(at["v"]);
end
function outer()
  string outer;
  int pad;
  json j = json("{\"a\": {\"z\": 7}}");
  xml x = xml("<r><a w=\"9\" v=\"8\"><y>8</y></a></r>");
  json j2 = json("{\"a\": {\"z\": 7}}");
  xml x2 = xml("<r><a w=\"9\" v=\"8\"><y>8</y></a></r>");
  xml x3 = xml("<r><a w=\"9\" v=\"8\"><y>8</y></a></r>");
  int more = 1;
  return inner(1) + "|" + list_keys(j["a"]) + "/" + list_keys(x["a"]);
end
)";
  const vstack result = compile_and_run(source, "outer");
  EXPECT_EQ(show(result), "text:k\rm/b\rc/23/2|z/y");
}

}  // namespace

namespace {

// A function's xml or json local returned as its result: the run answers the value itself,
// not a reference into the finished function's locals.
TEST_F(JsonXml, ReturnedLocalsAreValues) {
  const vstack xml_result = compile_and_run(
      "package t;\nfunction f()\n xml f;\n xml x = xml(\"<r><a>1</a><b/></r>\");\n return x;\nend\n", "f");
  ASSERT_EQ(xml_result.type, TYPE_XML);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(ConvertXMLtoString(*runtime, xml_result),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <a>1</a>\n    <b/>\n</r>\n");
  const vstack json_result = compile_and_run(
      "package t;\nfunction f()\n json f;\n json j = json(\"a\", 1);\n return j;\nend\n", "f");
  ASSERT_EQ(json_result.type, TYPE_JSON);
  ASSERT_NE(json_result.json(), nullptr);
}

}  // namespace

namespace {

// What python3's XML parser reads from each of `texts`: every element in document order
// as [tag, attributes, text] (null for no text or blanks only), or "unreadable: " + the
// parser's error. Nullopt when python3 is missing (the caller skips, or fails under
// make test).
std::optional<nlohmann::json> python_readings(const std::vector<std::string>& texts) {
  if (!test_support::have_command("python3")) return std::nullopt;
  nlohmann::json input = nlohmann::json::array();
  for (const std::string& text : texts) input.push_back(nlohmann::json::binary({text.begin(), text.end()}));
  const test_support::CommandResult run = test_support::run_command(
      "python3 -c 'import sys, json, xml.etree.ElementTree as ET\n"
      "def reading(data):\n"
      "    try:\n"
      "        root = ET.fromstring(bytes(data[\"bytes\"]))\n"
      "    except Exception as error:\n"
      "        return \"unreadable: \" + str(error)\n"
      "    return [[e.tag, e.attrib, e.text if e.text and e.text.strip() else None] for e in root.iter()]\n"
      "print(json.dumps([reading(data) for data in json.load(sys.stdin)]))' 2>&1",
      input.dump());
  const nlohmann::json read = nlohmann::json::parse(run.output, nullptr, false);
  if (read.is_discarded()) return nlohmann::json("python3 failed: " + run.output);
  return read;
}

#define PYTHON_READINGS(var, texts)                                                \
  const std::optional<nlohmann::json> var = python_readings(texts);                \
  if (!var) {                                                                      \
    if (test_support::under_make_test()) FAIL() << "python3 is missing";           \
    GTEST_SKIP() << "python3 is missing";                                          \
  }

// Texts XML 1.0 cannot hold: a zero byte (tinyxml2 would cut the text there), control
// characters other than TAB, LF and CR, U+FFFE and U+FFFF, and bytes that are not
// UTF-8. Each is refused wherever a script's text would become element text or an
// attribute value, with an error naming the path, and the xml value stays the XML it
// was, which python3's parser reads.
TEST_F(JsonXml, TextsXmlCannotHoldAreRefusedAndLeaveTheValue) {
  struct Text {
    const char* expression;
    const char* fault;
  };
  const Text texts[] = {
      {"\"b\" + char(0) + \"c\"", "zero byte at byte 2"},
      {"\"a\" + char(1) + \"b\"", "control character 0x01 at byte 2"},
      {"\"ab\" + char(31)", "control character 0x1F at byte 3"},
      {"char(11)", "control character 0x0B at byte 1"},
      {"\"x\" + base64_decode(\"77++\")", "U+FFFE at byte 2"},
      {"base64_decode(\"77+/\")", "U+FFFF at byte 1"},
      {"\"caf\" + base64_decode(\"6Q==\")", "bytes that are not UTF-8 at byte 4"},   // Latin-1 e acute
      {"base64_decode(\"gA==\")", "bytes that are not UTF-8 at byte 1"},           // a stray continuation byte
      {"base64_decode(\"7aCA\")", "bytes that are not UTF-8 at byte 1"},           // a surrogate
      {"base64_decode(\"wK8=\")", "bytes that are not UTF-8 at byte 1"},           // an overlong "/"
  };
  struct Way {
    const char* statements;  // change x (or fail); t holds the text, r refers to x["a"]
    const char* place;       // the place the error names
  };
  const Way ways[] = {
      {"x[\"b\"] = t;", "path \"b\""},
      {"x[\"a[]\"] = t;", "path \"a[]\""},
      {"x[\"a[1].c\"] = t;", "path \"a[1].c\""},
      {"r[\"c\"] = t;", "path \"a.c\""},
      // Attributes: from an xml value of names and texts, and from JSON "attributes".
      {"xmlattributes(x[\"a\"], xml(\"k\", t));", "path \"k\""},
      {"j[\"a.attributes.k\"] = t;\n x = j;", "path \"a.attributes.k\""},
      // The conversions that build XML: xml(...) of one value or of pairs, JSON.
      {"x = xml(t);", "path \"intermediateRoot\""},
      {"x[\"b\"] = xml(\"k\", \"ok\", \"m\", t);", "path \"m\""},
      {"j[\"list[]\"] = \"ok\";\n j[\"list[]\"] = t;\n x[\"b\"] = j;", "path \"list[2]\""},
      {"j[\"c\"] = t;\n r = j;", "path \"c\""},
  };
  std::vector<std::string> printed;
  std::vector<std::string> traces;
  for (const Text& text : texts) {
    for (const Way& way : ways) {
      const std::string body = std::string("xml x = xml(\"<r><a k=\\\"1\\\">t</a></r>\");\n") +
                               "xmlref r = findelement(x[\"a\"]);\n json j;\n string t = " + text.expression +
                               ";\n string before = string(x);\n string msg = \"none\";\n try\n " + way.statements +
                               "\n catch\n msg = trimright(between(last_error, \"Exception: \", \"(pc\"));\n"
                               " endtry\n return msg + \"|\" + string(before == string(x)) + \"|\" + string(x);";
      const std::string outcome = outcome_of(body);
      traces.push_back(std::string(text.expression) + " / " + way.statements);
      SCOPED_TRACE(traces.back());
      const std::size_t bar = outcome.find('|');
      EXPECT_EQ(outcome.substr(0, bar), std::string("Text not allowed in XML at ") + way.place + ": " + text.fault);
      EXPECT_EQ(outcome.substr(bar + 1, 2), "T|");
      printed.push_back(bar == std::string::npos ? outcome : outcome.substr(bar + 3));
    }
  }
  PYTHON_READINGS(read, printed);
  const nlohmann::json expected = nlohmann::json::parse(R"([["r", {}, null], ["a", {"k": "1"}, "t"]])");
  ASSERT_EQ(read->size(), printed.size()) << *read;
  for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ((*read)[i], expected) << traces[i];
}

// A text given to xml(...) to parse is held to the same rule, also where a character
// reference stands for such a character: "XML parsing error.".
TEST_F(JsonXml, ParsedTextsXmlCannotHoldAreParsingErrors) {
  const char* texts[] = {
      "\"<r>a\" + char(1) + \"</r>\"",       "\"<r k='\" + char(0) + \"'/>\"",     "\"<r>&#1;</r>\"",
      "\"<r k='&#x1F;'/>\"",                 "\"<r>a&#0;b</r>\"",                   "\"<r>&#x0000;</r>\"",
      "\"<r>&#xFFFE;</r>\"",                 "\"<r>&#xD800;</r>\"",                 "\"<r>\" + base64_decode(\"/w==\") + \"</r>\"",
      "\"<r><!--\" + char(2) + \"--></r>\"",
  };
  for (const char* text : texts) {
    EXPECT_EQ(outcome_of(std::string("xml x = xml(") + text + ");\n return string(x);"), "error:XML parsing error.")
        << text;
  }
  // Characters XML allows, and references to them, still read.
  EXPECT_EQ(outcome_of("xml x = xml(\"<r><a>&#9;&#xE9;&#x1F600;</a><b/></r>\");\n return string(x[\"a\"]);"),
            "\t\xC3\xA9\xF0\x9F\x98\x80");
}

// Texts XML can hold come back exactly as they were set: through string(x) read by
// xml(...) and by python3's parser, through a copy of the value, as element text and as
// attribute value. A CR in a text and TAB, LF and CR in an attribute value are printed
// as character references, since a parser would read them literally as LF and blanks.
TEST_F(JsonXml, TextsXmlCanHoldRoundTripExactly) {
  const std::pair<const char*, std::string> texts[] = {
      {"\"caf\" + char(233) + \" \" + char(8364) + char(119070)", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"\"a\" + char(9) + \"b\" + char(10) + \"c\" + char(13) + \"d\" + char(13) + char(10)", "a\tb\nc\rd\r\n"},
      {"\"<&>\" + char(34) + \"'\" + \"]]>\"", "<&>\"']]>"},
      {"char(127) + char(128) + char(65533)", "\x7F\xC2\x80\xEF\xBF\xBD"},
      {"\" lead and trail \"", " lead and trail "},
  };
  std::vector<std::string> printed;
  nlohmann::json expected_readings = nlohmann::json::array();
  for (const auto& [expression, expected] : texts) {
    SCOPED_TRACE(expression);
    const std::string body = std::string("string t = ") + expression +
                             ";\n xml x = xml(\"<r><a/></r>\");\n x[\"a\"] = t;\n"
                             " xmlattributes(x[\"a\"], xml(\"k\", t));\n string s = string(x);\n xml y = xml(s);\n"
                             " xml c = x;\n xml at = xmlattributes(y[\"a\"]);\n"
                             " return string(string(y[\"a\"]) == t) + string(string(at[\"k\"]) == t) +"
                             " string(string(y) == s) + string(string(c) == s) + \"|\" + s;";
    const std::string outcome = outcome_of(body);
    EXPECT_EQ(outcome.substr(0, 5), "TTTT|") << outcome;
    printed.push_back(outcome.substr(5));
    expected_readings.push_back(nlohmann::json::array(
        {{"r", nlohmann::json::object(), nullptr}, {"a", {{"k", expected}}, expected}}));
  }
  PYTHON_READINGS(read, printed);
  EXPECT_EQ(*read, expected_readings);
  // A text alone (an element without child elements) is its own text form.
  EXPECT_EQ(outcome_of("xml x;\n x[\"b\"] = \"a\" + char(13) + \"b\";\n return string(x) == \"a\" + char(13) + \"b\";"),
            "bool:1");
}

// Names that XML does not allow ("a b", a zero byte, which tinyxml2 would cut the name
// at, digits only, nothing, bytes that are not UTF-8) are refused wherever a script's
// text or a JSON key becomes an element or attribute name, with an error naming the
// key or the JSON path, and the xml value stays the XML it was, which python3 reads.
TEST_F(JsonXml, NamesXmlDoesNotAllowAreRefusedAndLeaveTheValue) {
  struct Name {
    const char* expression;
    const char* shown;    // as the error shows it
    const char* in_path;  // as the error shows it inside a JSON path
  };
  const Name names[] = {
      {"\"a b\"", "a b", "a b"},
      {"\"a\" + char(0) + \"b\"", "a\\x00b", "a\\x00b"},
      {"\"1\"", "1", "1"},
      {"\"\"", "\"\"", ""},
      {"\"a\" + base64_decode(\"/w==\")", "a\\xFF", "a\\xFF"},
      {"\"a<b\"", "a<b", "a<b"},
  };
  struct Way {
    const char* statements;  // change x (or fail); n holds the name, r refers to x["a"]
    const char* error;       // the error before the name; {} for the JSON path, the name itself
  };
  const Way ways[] = {
      {"x = xml(n, \"v\");", "Invalid element name in key: "},
      {"x[\"b\"] = xml(\"k\", \"ok\", n, \"v\");", "Invalid element name in key: "},
      {"j = json(\"p\", json(n, \"v\"));\n x = j;", "Invalid element name in JSON at path \"p.{}\": "},
      {"j = json(n, \"v\");\n x[\"p\"] = j;", "Invalid element name in JSON at path \"{}\": "},
      {"j = json(\"l\", json(\"m\", \"ok\"), n, \"v\");\n r = j;", "Invalid element name in JSON at path \"{}\": "},
      {"j = json(\"p\", json(\"attributes\", json(\"ok\", \"1\", n, \"v\")));\n x = j;",
       "Invalid attribute name in JSON at path \"p.attributes\": "},
      {"j = json(\"p\", json(\"attributes\", json(n, \"v\")));\n x[\"q\"] = j;",
       "Invalid attribute name in JSON at path \"p.attributes\": "},
  };
  std::vector<std::string> printed;
  std::vector<std::string> traces;
  for (const Name& name : names) {
    for (const Way& way : ways) {
      const std::string body = std::string("xml x = xml(\"<r><a k=\\\"1\\\">t</a></r>\");\n") +
                               "xmlref r = findelement(x[\"a\"]);\n json j;\n string n = " + name.expression +
                               ";\n string before = string(x);\n string msg = \"none\";\n try\n " + way.statements +
                               "\n catch\n msg = trimright(between(last_error, \"Exception: \", \"(pc\"));\n"
                               " endtry\n return msg + \"|\" + string(before == string(x)) + \"|\" + string(x);";
      const std::string outcome = outcome_of(body);
      traces.push_back(std::string(name.expression) + " / " + way.statements);
      SCOPED_TRACE(traces.back());
      std::string expected = way.error;
      if (const std::size_t slot = expected.find("{}"); slot != std::string::npos) expected.replace(slot, 2, name.in_path);
      const std::size_t bar = outcome.find('|');
      EXPECT_EQ(outcome.substr(0, bar), expected + name.shown);
      EXPECT_EQ(outcome.substr(bar + 1, 2), "T|");
      printed.push_back(bar == std::string::npos ? outcome : outcome.substr(bar + 3));
    }
  }
  // A store by path with a zero byte in a step made the element named up to it.
  EXPECT_EQ(outcome_of("xml x = xml(\"<r><a>t</a></r>\");\n x[\"a\" + char(0) + \"b\"] = \"v\";\n return string(x);"),
            "error:Invalid element name in path: a\\x00b");
  PYTHON_READINGS(read, printed);
  const nlohmann::json expected = nlohmann::json::parse(R"([["r", {}, null], ["a", {"k": "1"}, "t"]])");
  ASSERT_EQ(read->size(), printed.size()) << *read;
  for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ((*read)[i], expected) << traces[i];
}

// Names with letters beyond ASCII, "-", "." and "_" are names: xml(...) pairs, JSON
// members and JSON "attributes" make them, and python3 reads them back.
TEST_F(JsonXml, XmlNamesBeyondAsciiAndPunctuationStillWork) {
  const std::string body =
      "string l = \"caf\" + char(233);\n string g = char(937) + char(956) + char(941) + char(947) + char(945);\n"
      " xml x = xml(l, \"1\", \"a-b.c_d\", \"2\", g, \"3\");\n"
      " json j = json(\"p\", json(\"attributes\", json(g + \"-k.1\", \"v\"), l, \"t\"));\n"
      " xml y = j;\n xml z = xml(\"<r/>\");\n z[\"r\"] = j;\n"
      " return string(x) + \"|\" + string(y) + \"|\" + string(z);";
  const std::string outcome = outcome_of(body);
  std::vector<std::string> printed;
  for (std::size_t from = 0;;) {
    const std::size_t bar = outcome.find('|', from);
    printed.push_back(outcome.substr(from, bar == std::string::npos ? bar : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  ASSERT_EQ(printed.size(), 3u) << outcome;
  PYTHON_READINGS(read, printed);
  const std::string e = "caf\xC3\xA9";
  const std::string g = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";
  const nlohmann::json p = {"p", {{g + "-k.1", "v"}}, nullptr};
  const nlohmann::json rest = nlohmann::json::array(
      {nlohmann::json::array({"attributes", nlohmann::json::object(), nullptr}),
       nlohmann::json::array({g + "-k.1", nlohmann::json::object(), "v"}),
       nlohmann::json::array({e, nlohmann::json::object(), "t"})});
  nlohmann::json expected = nlohmann::json::array();
  expected.push_back(nlohmann::json::array({{"intermediateRoot", nlohmann::json::object(), nullptr},
                                            {e, nlohmann::json::object(), "1"},
                                            {"a-b.c_d", nlohmann::json::object(), "2"},
                                            {g, nlohmann::json::object(), "3"}}));
  nlohmann::json y = nlohmann::json::array({{"Root", nlohmann::json::object(), nullptr}, p});
  for (const auto& item : rest) y.push_back(item);
  expected.push_back(y);
  nlohmann::json z = nlohmann::json::array({{"r", nlohmann::json::object(), nullptr},
                                            {"Root", nlohmann::json::object(), nullptr}, p});
  for (const auto& item : rest) z.push_back(item);
  expected.push_back(z);
  EXPECT_EQ(*read, expected) << outcome;
}

}  // namespace
