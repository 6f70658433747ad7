// User arrays and whole-array assignment compiled from ZYL source.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/vm/data/data_fixture.h"
#include "vm/runtime_state.h"

namespace {

using Arrays = DataVm;

TEST_F(Arrays, IndexedAndKeyedStores) {
  check({
      {"array int v = {1, 2, 3};\n v[2] = 20;\n v[4] = 40;\n return implode(\",\", v);", "1,20,3,40"},
      {"array int v = {1};\n v[3] = 9;\n return v[1];", "error:Index out of range"},
      {"array int v;\n return v[1];", "error:Index out of range"},
      {"array int v = {5};\n return v[0];", "error:Index out of range"},
      {"array string v;\n v[\"a\"] = \"x\";\n v[\"b\"] = \"y\";\n v[\"a\"] = \"z\";\n"
       " return implode(\",\", v) + \"/\" + string(sizeof(v));", "z,y/2"},
      {"array int v;\n v[] = 7;\n v[] = {8, 9};\n return implode(\",\", v);", "7,8,9"},
      {"array string v = {1, 2, 3};\n return implode(\"|\", v);", "1|2|3"},
  });
}

TEST_F(Arrays, SizeOfGlobalsPushesTheirCount) {
  check({{"j = json(\"[1,2,3]\");\n int n = sizeof(j);\n j[] = 4;\n return string(n) + \"/\" + string(sizeof(j));",
          "3/4"}},
        "json j;\n");
}

TEST_F(Arrays, MissingKeysReadAsTheTypesMissingValue) {
  check({
      {"array int v;\n return v[\"x\"];", "int:-1"},
      {"array string v;\n return v[\"x\"];", "-"},
      {"array double v;\n return v[\"x\"];", "double:-1"},
      {"array long v;\n return v[\"x\"];", "long:-1"},
  });
}

TEST_F(Arrays, WholeAssignmentAndSelfAssignment) {
  check({
      {"array int a = {1, 2};\n array int b = {9};\n b = a;\n a[1] = 5;\n"
       " return implode(\",\", b) + \"/\" + implode(\",\", a);", "1,2/5,2"},
      {"array int a = {1, 2, 3};\n a = a;\n return implode(\",\", a);", "1,2,3"},
  });
}

// Keys travel with their elements through copies, parameters and returns; a copy is
// independent of its source; an element that an unkeyed store replaces loses its key.
TEST_F(Arrays, KeysTravelWithTheirElements) {
  check({
      {"array string a;\n a[\"x\"] = \"1\";\n a[\"y\"] = \"2\";\n array string b;\n b = a;\n b[\"x\"] = \"9\";\n"
       " b[\"z\"] = \"3\";\n return implode(\",\", a) + \"/\" + implode(\",\", b) + \"/\" + a[\"x\"] + b[\"y\"];",
       "1,2/9,2,3/12"},
      {"array string a;\n a[\"x\"] = \"1\";\n a[1] = \"2\";\n return a[\"x\"] + \"/\" + implode(\",\", a);", "-/2"},
      {"array string a;\n a[\"x\"] = \"1\";\n clear(a);\n a[] = \"p\";\n a[\"x\"] = \"q\";\n"
       " return implode(\",\", a) + \"/\" + a[\"x\"];", "p,q/q"},
      // the empty key is that of every unkeyed element
      {"array string a = {\"p\", \"q\"};\n a[\"k\"] = \"r\";\n a[\"\"] = \"z\";\n return implode(\",\", a);", "z,q,r"},
  });
  const vstack result = compile_and_run(
      "package t;\n"
      "function make()\n array string r;\n r[\"k\"] = \"v\";\n r[\"j\"] = \"w\";\n return r;\nend\n"
      "function pick(array string m)\n string pick;\n return m[\"j\"];\nend\n"
      "function f()\n array string a;\n a = make();\n return a[\"k\"] + pick(a);\nend\n",
      "f");
  EXPECT_EQ(show(result), "text:vw");
}

// Keyed loads and stores find the first element holding a key after every kind of
// change: number stores by index that take a key away (also in a loop that runs as a
// whole), duplicates from whole-array assignment, sorting, clearing, copies.
TEST_F(Arrays, KeyLookupsFollowEveryChange) {
  check({
      {"array int v;\n int i;\n v[\"a\"] = 1;\n v[\"b\"] = 2;\n v[\"c\"] = 3;\n string r = v[\"b\"] + \"\";\n"
       " for (i = 1, 2)\n v[i] = 10 + i;\n endfor\n v[\"b\"] = 7;\n"
       " return r + \"/\" + v[\"a\"] + \"/\" + v[\"b\"] + \"/\" + v[\"c\"] + \"/\" + implode(\",\", v);",
       "2/-1/7/3/11,12,3,7"},
      {"array string a;\n a[\"x\"] = \"1\";\n a[\"y\"] = \"2\";\n string r = a[\"y\"];\n array string b = {a, a};\n"
       " b[\"y\"] = \"9\";\n b[2] = \"n\";\n return r + \"/\" + b[\"y\"] + \"/\" + implode(\",\", b);",
       "2/2/1,n,1,2"},
      {"array string a;\n a[\"k1\"] = \"b\";\n a[\"k2\"] = \"a\";\n string r = a[\"k1\"];\n sort_array(a);\n"
       " a[\"k3\"] = \"c\";\n return r + \"/\" + a[\"k1\"] + a[\"k2\"] + a[\"k3\"];",
       "b/abc"},
      {"array string a;\n a[\"x\"] = \"1\";\n a[\"y\"] = \"2\";\n string r = a[\"x\"];\n a[1] = \"z\";\n a[3] = \"w\";\n"
       " return r + a[\"x\"] + \"/\" + a[\"y\"] + \"/\" + implode(\",\", a);",
       "1-/2/z,2,w"},
      {"array string a;\n a[\"k\"] = \"1\";\n string r = a[\"k\"];\n clear(a);\n a[] = \"p\";\n"
       " return r + \"/\" + a[\"k\"] + \"/\" + implode(\",\", a);",
       "1/-/p"},
      {"array string a;\n int i;\n for (i = 1, 300)\n a[\"k\" + i] = \"v\" + i;\n endfor\n"
       " for (i = 1, 300)\n a[\"k\" + i] = a[\"k\" + i] + \"!\";\n endfor\n"
       " return a[\"k1\"] + a[\"k150\"] + a[\"k300\"] + \"/\" + sizeof(a);",
       "v1!v150!v300!/300"},
  });
}

// Keyed stores, stores by index that take keys away and keyed loads, mixed at random
// over a few dozen keys in an array that starts with two cells of each of two keys (the
// key index grows, goes out of date and is looked up again): every load answers as a
// search of the cells from the first would.
TEST_F(Arrays, KeyIndexAnswersAsASearchFromTheFirstCell) {
  // key ("" for none), value
  std::vector<std::pair<std::string, std::string>> cells = {{"k1", "s1"}, {"k2", "s2"}, {"k1", "s1"}, {"k2", "s2"}};
  std::string loads;
  int seed = 1;
  for (int i = 1; i <= 4000; ++i) {
    seed = (seed * 75 + 74) % 65537;
    const int k = seed % 60;
    seed = (seed * 75 + 74) % 65537;
    const int op = seed % 4;
    const std::string key = std::string("k").append(std::to_string(k));
    const auto first = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) { return cell.first == key; });
    const std::string value = std::string("v").append(std::to_string(i));
    if (op < 2) {
      if (first != cells.end())
        first->second = value;
      else
        cells.emplace_back(key, value);
    } else if (op == 2) {
      if (!cells.empty()) cells[static_cast<size_t>(k * 31) % cells.size()] = {"", "i" + std::to_string(i)};
    } else {
      loads += (first != cells.end() ? first->second : "-") + ";";
    }
  }
  std::string expected = loads + "/" + std::to_string(cells.size()) + "/";
  for (size_t i = 0; i < cells.size(); ++i) expected += (i > 0 ? "," : "") + cells[i].second;
  EXPECT_EQ(outcome_of(" array string s;\n s[\"k1\"] = \"s1\";\n s[\"k2\"] = \"s2\";\n array string a = {s, s};\n"
                       " int seed = 1;\n int i;\n int k;\n int op;\n int n;\n string r = \"\";\n"
          " for (i = 1, 4000)\n"
          "  seed = mod(seed * 75 + 74, 65537);\n  k = mod(seed, 60);\n"
          "  seed = mod(seed * 75 + 74, 65537);\n  op = mod(seed, 4);\n"
          "  if (op < 2) then\n   a[\"k\" + k] = \"v\" + i;\n"
          "  else\n   if (op == 2) then\n    n = sizeof(a);\n"
          "    if (n > 0) then\n     a[mod(k * 31, n) + 1] = \"i\" + i;\n    endif\n"
          "   else\n    r += a[\"k\" + k] + \";\";\n   endif\n  endif\n"
          " endfor\n"
          " return r + \"/\" + sizeof(a) + \"/\" + implode(\",\", a);"),
            expected);
}

TEST_F(Arrays, ClearKeepsTheSlotAndTemporarySlotsAreReused) {
  const vstack result = compile_and_run(
      "package t;\n"
      "function g()\n array int r = {4, 5};\n return r;\nend\n"
      "function f()\n array int a;\n array int b = {1};\n a = g();\n a = g();\n a = g();\n"
      " return implode(\",\", a) + \"/\" + implode(\",\", b);\nend\n",
      "f");
  EXPECT_EQ(show(result), "text:4,5/1");
  // a's and b's slots and one for g's local: each call takes the slot the previous
  // call's returned array left free when it was assigned.
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->user_arrays.size(), 3u);
  check({{"array int v = {1, 2};\n v[] = 3;\n clear(v);\n v[] = 4;\n return implode(\",\", v);", "4"}});
}

// An array of numbers filled only by the loop's element stores and appends keeps its
// elements typed; whatever reads it otherwise sees the cells a general array holds.
// Each case fills t that way and g, made general first by its initializer, with the
// same values, and shows both through the same expression.
TEST_F(Arrays, TypedAndGeneralArraysAnswerAlike) {
  const struct {
    const char* type;
    const char* value;     // of i
    const char* shown;     // an expression over the array `x`
    const char* expected;  // what the expression shows for both arrays
  } cases[] = {
      {"int", "i * 2", "implode(\",\", x) + \":\" + string(sizeof(x))", "2,4,6:3"},
      {"long", "i * 3000000000", "implode(\",\", x)", "3000000000,6000000000,9000000000"},
      {"double", "i * 0.5", "implode(\",\", x)", ""},
      {"int", "4 - i", "string(x[\"none\"]) + string(x[2])", "-12"},
      {"double", "i * 0.25", "string(json(\"a\", x))", ""},
      {"int", "i", "string(total(x))", "6"},
  };
  for (const auto& c : cases) {
    const std::string fill = std::string("  for (i = 1, 3)\n    t[i] = ") + c.value + ";\n  endfor\n" +
                             "  for (i = 2, 3)\n    g[] = " + c.value + ";\n  endfor\n";
    const std::string source = std::string("package t;\nfunction total(array ") + c.type +
                               " x)\n  long total;\n  long s = 0;\n  int k;\n  for (k = 1, sizeof(x))\n"
                               "    s += x[k];\n  endfor\n  return s;\nend\n"
                               "function shown(array " + c.type + " x)\n  string shown;\n  return " + c.shown +
                               ";\nend\nfunction f()\n  string f;\n  int i = 1;\n  array " + c.type +
                               " t;\n  array " + c.type + " g = {" + c.value + "};\n" + fill +
                               "  return shown(t) + \"/\" + shown(g);\nend\n";
    const std::string result = show(compile_and_run(source, "f"));
    const size_t slash = result.find('/');
    ASSERT_NE(slash, std::string::npos) << source << result;
    EXPECT_EQ(result.substr(5, slash - 5), result.substr(slash + 1)) << source;
    if (*c.expected != '\0') {
      EXPECT_EQ(result.substr(slash + 1), c.expected) << source;
    }
  }
}

// The first store a typed array cannot keep turns it into general cells once, with
// every element kept.
TEST_F(Arrays, StoresThatNeedCellsTurnATypedArrayGeneral) {
  check({
      {"array int v;\n int i;\n for (i = 1, 4)\n v[] = i;\n endfor\n v[\"k\"] = 9;\n v[] = 5;\n"
       " return implode(\",\", v) + \"/\" + string(v[\"k\"]);", "1,2,3,4,9,5/9"},
      {"array int v;\n int i;\n for (i = 1, 3)\n v[i] = i;\n endfor\n v[2] = \"7\";\n v[4] = 4;\n"
       " return implode(\",\", v);", "1,7,3,4"},
      {"array double v;\n int i;\n for (i = 1, 2)\n v[i] = i * 1.5;\n endfor\n v[] = 3;\n"
       " return string(v[3] + v[1]);", "4.500000"},
      {"array long v;\n int i;\n for (i = 1, 3)\n v[i] = i;\n endfor\n return v[5];", "error:Index out of range"},
      // long indexes go to the handlers, which keep the array typed as well
      {"array int v;\n long k = 2;\n v[] = 1;\n v[k] = 5;\n v[k + 1] = 6;\n"
       " return implode(\",\", v) + \"/\" + string(v[k] + v[k + 1]);", "1,5,6/11"},
  });
}

// Arrays stop growing at max_array_elements with a catchable error that leaves them as
// they were: typed appends in a loop that runs as a whole, stores one past the end,
// texts, new keys, appended lists, whole-array assignment and split results.
TEST_F(Arrays, GrowthStopsAtTheElementLimit) {
  max_array_elements = 5;
  const char* const too_large = "error:Array too large: more than 5 elements";
  check({
      {"array int v;\n int i;\n for (i = 1, 10)\n v[] = i;\n endfor\n return implode(\",\", v);", too_large},
      {"array int v;\n int i;\n string m = \"\";\n try\n for (i = 1, 10)\n v[] = i;\n endfor\n catch\n"
       " m = string(pos(last_error, \"Array too large: more than 5 elements\") > 0);\n endtry\n"
       " return m + \":\" + implode(\",\", v);",
       "T:1,2,3,4,5"},
      {"array double v;\n int i;\n for (i = 1, 10)\n v[i] = i * 0.5;\n endfor\n return \"\";", too_large},
      {"array string v;\n int i;\n for (i = 1, 10)\n v[] = \"x\" + i;\n endfor\n return \"\";", too_large},
      {"array string v;\n int i;\n for (i = 1, 10)\n v[\"k\" + i] = \"x\";\n endfor\n return \"\";", too_large},
      {"array int v = {1, 2, 3};\n v[] = {4, 5, 6};\n return \"\";", too_large},
      {"array int v = {1, 2, 3};\n array int w = {v, v};\n return \"\";", too_large},
      {"array string v = explode(\"a,b,c,d,e,f\", \",\");\n return \"\";", too_large},
      {"array string v = explode(\"a,b,c,d,e\", \",\");\n v[2] = \"x\";\n return implode(\"\", v);", "axcde"},
  });
  max_array_elements = kMaxArrayElements;
}

}  // namespace

// A date, time or timestamp shows as text in one form wherever a value becomes text:
// joined by implode from its own array, stored into an array of texts by the array's
// braces (the stack's text read) or appended, and so sorted as texts by sort_array.
TEST_F(Arrays, DatesShowAsTextAlikeWhereverTheyBecomeText) {
  const std::string saved = std_date_format;
  std_date_format = "%d.%m.%Y";
  const char* const shown = "28.02.2024,10:30:00,28.02.2024 10:30:00";
  check({
      {"array date v = {!2024-02-28!};\n array time t = {!10:30:00!};\n array timestamp s = {!2024-02-28T10:30:00!};\n"
       " return implode(\",\", v) + \",\" + implode(\",\", t) + \",\" + implode(\",\", s);",
       shown},
      {"array string v = {!2024-02-28!, !10:30:00!, !2024-02-28T10:30:00!};\n return implode(\",\", v);", shown},
      {"array string v;\n date d = !2024-02-28!;\n v[] = d;\n v[] = !10:30:00!;\n v[] = !2024-02-28T10:30:00!;\n"
       " return implode(\",\", v);",
       shown},
      // As texts 01.01.1971 comes before 02.01.1970.
      {"array string v = {!1970-01-02!, !1971-01-01!};\n sort_array(v);\n return implode(\",\", v);",
       "01.01.1971,02.01.1970"},
  });
  std_date_format = saved;
}
