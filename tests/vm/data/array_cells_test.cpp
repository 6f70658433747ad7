// Array cells: the key, sub-cells and nesting a cell keeps beside its value, their copies
// and moves, and the JSON of a nested cell.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/vm/vm_test_support.h"
#include "vm/handlers_data.h"
#include "vm/user_arrays.h"

namespace {

arr_cell text_element(const std::string& text, const std::string& key = "") {
  arr_cell cell;
  cell.value = text_cell(text);
  cell.set_key(key);
  return cell;
}

// A keyed cell standing for the list {"a", {"b"}}.
arr_cell nested_element() {
  arr_cell inner = text_element("", "inner");
  inner.set_nesting(1);
  inner.mutable_sub_cells().push_back(text_element("b"));
  arr_cell outer = text_element("", "outer");
  outer.set_nesting(1);
  outer.mutable_sub_cells().push_back(text_element("a"));
  outer.mutable_sub_cells().push_back(inner);
  return outer;
}

// The cell as "key(nesting)=text[sub-cells]".
std::string shape(const arr_cell& cell) {
  std::string shown = std::string(cell.key()) + "(" + std::to_string(cell.nesting()) + ")=" + cell.value.text;
  if (cell.sub_cells().empty()) return shown;
  shown += "[";
  for (const arr_cell& sub : cell.sub_cells()) shown += shape(sub) + ";";
  return shown + "]";
}

constexpr const char* kNested = "outer(1)=[(0)=a;inner(1)=[(0)=b;];]";

TEST(ArrayCell, CopiesAreDeepAndIndependent) {
  const arr_cell original = nested_element();
  ASSERT_EQ(shape(original), kNested);

  arr_cell copy(original);
  arr_cell assigned = text_element("old", "old");
  assigned.set_nesting(2);
  assigned = original;
  for (arr_cell* changed : {&copy, &assigned}) {
    EXPECT_EQ(shape(*changed), kNested);
    changed->set_key("changed");
    changed->mutable_sub_cells()[1].mutable_sub_cells()[0].value.text = "changed";
    changed->mutable_sub_cells().pop_back();
  }
  EXPECT_EQ(shape(original), kNested);
  EXPECT_EQ(shape(copy), "changed(1)=[(0)=a;]");

  // A plain cell's copy makes no side record either.
  const arr_cell plain = text_element("x");
  EXPECT_FALSE(arr_cell(plain).has_extra());
  assigned = plain;
  EXPECT_FALSE(assigned.has_extra());
  EXPECT_EQ(shape(assigned), "(0)=x");
}

TEST(ArrayCell, MovesTakeTheSideRecordAlong) {
  arr_cell source = nested_element();
  arr_cell moved(std::move(source));
  EXPECT_EQ(shape(moved), kNested);
  arr_cell target = text_element("t", "t");
  target = std::move(moved);
  EXPECT_EQ(shape(target), kNested);
  // A cell replaced by an unkeyed one loses its key, as an indexed store over a keyed
  // element does.
  target = text_element("plain");
  EXPECT_EQ(shape(target), "(0)=plain");
  EXPECT_FALSE(target.has_extra());
}

// The assigned cell lives in the side record the assignment replaces.
TEST(ArrayCell, AssignmentFromItsOwnSubCell) {
  arr_cell copied = nested_element();
  copied = copied.sub_cells()[1];
  EXPECT_EQ(shape(copied), "inner(1)=[(0)=b;]");
  arr_cell moved = nested_element();
  moved = std::move(moved.mutable_sub_cells()[1]);
  EXPECT_EQ(shape(moved), "inner(1)=[(0)=b;]");
}

TEST(ArrayCell, DefaultsNeedNoSideRecord) {
  arr_cell cell;
  cell.set_key("");
  cell.set_nesting(0);
  EXPECT_FALSE(cell.has_extra());
  EXPECT_EQ(shape(cell), "(0)=");

  cell.set_key("k");
  cell.set_nesting(1);
  cell.set_key("");
  EXPECT_TRUE(cell.has_extra());  // still nested
  EXPECT_EQ(shape(cell), "(1)=");
  cell.set_nesting(0);
  EXPECT_FALSE(cell.has_extra());
}

TEST(ArrayCell, NestedCellsBecomeJsonArrays) {
  ZYL_Runtime rt;
  rt.initRuntime();
  arrdefs array;
  array.reset(TYPE_STRING);
  array.cells().push_back(text_element("x", "first"));
  array.cells().push_back(nested_element());
  EXPECT_EQ(arrDefsToJson(rt, array).dump(), R"(["x",["a",["b"]]])");
}

}  // namespace
