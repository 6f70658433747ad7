// Prototype lines and the listing of installed packages.
#include "plugin/prototypes.h"

#include "packages/package_state.h"

#include <gtest/gtest.h>

namespace {

// Checks the prototype texts generated for installed packages, both single lines and the complete
// listing. This builder makes function labels by hand, the fixture puts them into one package in
// the global package list, and the generators find them by package index and label index. Each
// function is shown in two notations, one for FileMaker and one for the ZYL language, with
// different type words and separators.
label make_function(const char* name, std::int16_t id, var_types returns, std::vector<var_types> types,
                    std::vector<std::string> names) {
  label function;
  function.display_name = name;
  function.function_id = id;
  function.return_type = returns;
  // Counted before the types are moved away in the next statement, after which the vector can no
  // longer be relied on.
  function.param_count = static_cast<std::int16_t>(types.size());
  function.param_types = std::move(types);
  function.param_display_names = std::move(names);
  return function;
}

class PrototypesTest : public testing::Test {
 protected:
  void SetUp() override {
    package demo;
    demo.name = "demo";
    demo.info = "Demo functions";
    demo.labels.push_back(make_function("Add", 0, TYPE_INT, {TYPE_INT, TYPE_INT}, {"a", "b"}));
    demo.labels.push_back(
        make_function("Check", 120, TYPE_DOUBLE, {TYPE_DATE, TYPE_JSON, TYPE_DOUBLE}, {"From", "Doc", "x"}));
    demo.labels.push_back(make_function("Ping", 121, TYPE_STRING, {}, {}));
    // Becomes package 0 of the global list, with Add, Check and Ping as labels 0, 1 and 2.
    pack.push_back(demo);
  }
  void TearDown() override { pack.clear(); }
};

TEST_F(PrototypesTest, LinesForFileMakerAndForTheLanguage) {
  // Add has id 0, so FileMaker reaches it by name through ZYL_run. Functions with an id, like
  // Check with 120, are called directly under the prefix ZYLU_.
  EXPECT_EQ(getPrototype(0, 0), "FM: ZYL_run(\"Add\"; num_a; num_b)\n");
  EXPECT_EQ(getPrototypeZYL(0, 0), "ZYL: int res = Add(int_a, int_b)\n");
  EXPECT_EQ(getPrototypePref(0, 0), "ZYL_run(\"Add\"; num_a; num_b) // ->int\n");
  EXPECT_EQ(getPrototypeZYLPref(0, 0), "Add(int_a, int_b) ->int");

  // JSON has an empty FileMaker type word, which leaves only the underscore in front of Doc.
  EXPECT_EQ(getPrototype(0, 1), "FM: ZYLU_Check(date_From; _Doc; num_x)\n");
  EXPECT_EQ(getPrototypeZYL(0, 1), "ZYL: float res = Check(date_From, JSON_Doc, float_x)\n");
  EXPECT_EQ(getPrototypePref(0, 1), "ZYLU_Check(date_From; _Doc; num_x) // ->float\n");

  EXPECT_EQ(getPrototype(0, 2), "FM: ZYLU_Ping()\n");
  EXPECT_EQ(getPrototypeZYLPref(0, 2), "Ping() ->string");
}

TEST_F(PrototypesTest, TypeWords) {
  // The position in both tables is the type's number, so the order must match var_types.
  const char* const zyl[] = {"undef", "int",       "long",  "string", "bool", "float",
                             "date",  "time", "timestamp", "array", "XML",    "JSON"};
  const char* const filemaker[] = {"undef", "num",  "num",       "text",        "bool",  "num",
                                   "date",  "time", "timestamp", "repetitions", "PTREE", ""};
  for (int type = 0; type < 12; ++type) {
    EXPECT_EQ(strFromZYLType(type), zyl[type]);
    EXPECT_EQ(strFromType(type), filemaker[type]);
  }
  // Numbers without a type word give an empty string; joining the two results checks both
  // functions at once.
  for (int type : {-1, 12, 14})
    EXPECT_EQ(strFromZYLType(type) + strFromType(type), "");
}

TEST_F(PrototypesTest, ListingHasOneBlockPerPackage) {
  const std::string rule(57, '=');
  EXPECT_EQ(all_prototypes_listing(),
            rule + "\nPackage: demo\nDemo functions\n"
                   "For use from other ZYL packages, you need to have the following statement below the package header\n"
                   "USE demo;\n\n"
                   "FM: ZYL_run(\"Add\"; num_a; num_b)\n   ==> Return type = num\nZYL: int res = Add(int_a, int_b)\n\n\n"
                   "FM: ZYLU_Check(date_From; _Doc; num_x)\n   ==> Return type = num\n"
                   "ZYL: float res = Check(date_From, JSON_Doc, float_x)\n\n\n"
                   "FM: ZYLU_Ping()\n   ==> Return type = text\nZYL: string res = Ping()\n\n\n"
                   "\n" + rule + "\n");
  // With a second package, at least five line breaks precede its rule, while a single package has
  // four before the closing one.
  pack.push_back(pack[0]);
  const std::string twice = all_prototypes_listing();
  EXPECT_NE(twice.find("\n\n\n\n\n" + rule + "\nPackage: demo"), std::string::npos);
  pack.clear();
  // Without packages only the closing rule remains.
  EXPECT_EQ(all_prototypes_listing(), "\n" + rule + "\n");
}

} // namespace
