// User arrays and whole-array assignment compiled from ZYL source.
#include "tests/vm_data/data_fixture.h"

namespace {

using Arrays = DataVm;

// Indexes start at 1. A store right after the last element appends, as v[4] does with three
// elements, while v[3] with one element would leave a gap and fails. A keyed store to a known key
// replaces the value, so "a" stays first and the size stays 2.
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

// A missing key is no error, unlike an index out of range. Results that are not text come back
// through show with their type in front, hence "int:-1" but a plain "-".
TEST_F(Arrays, MissingKeysReadAsTheTypesMissingValue) {
  check({
      {"array int v;\n return v[\"x\"];", "int:-1"},
      {"array string v;\n return v[\"x\"];", "-"},
      {"array double v;\n return v[\"x\"];", "double:-1"},
      {"array long v;\n return v[\"x\"];", "long:-1"},
  });
}

// Assignment copies the elements: the later a[1] = 5 leaves b at 1,2. Assigning an array to itself
// must not empty it before it is read.
TEST_F(Arrays, WholeAssignmentAndSelfAssignment) {
  check({
      {"array int a = {1, 2};\n array int b = {9};\n b = a;\n a[1] = 5;\n"
       " return implode(\",\", b) + \"/\" + implode(\",\", a);", "1,2/5,2"},
      {"array int a = {1, 2, 3};\n a = a;\n return implode(\",\", a);", "1,2,3"},
  });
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
  // If returned arrays kept their slots, the number would rise with each of the three calls. It
  // has to be read before the check below, which replaces the runtime with that of its own case.
  EXPECT_EQ(runtime->user_arrays.size(), 3u);
  check({{"array int v = {1, 2};\n v[] = 3;\n clear(v);\n v[] = 4;\n return implode(\",\", v);", "4"}});
}

}  // namespace
