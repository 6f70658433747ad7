// The shared-string table: first positions, duplicates read from files, copies.
#include <gtest/gtest.h>

#include <utility>

#include "workbook/shared_strings.h"

namespace {

using zyl::SharedStrings;

TEST(SharedStrings, FindsTheFirstEqualEntry) {
  SharedStrings table;
  EXPECT_EQ(table.find("a"), -1);
  EXPECT_EQ(table.add("a"), 0);
  EXPECT_EQ(table.add("b"), 1);
  EXPECT_EQ(table.add("a"), 0);
  table.push_back("b");  // a table read from a file may repeat a text
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.find("b"), 1);
  EXPECT_EQ(table.add(std::string("a\0b", 3)), 3);  // bytes after a NUL count
  EXPECT_EQ(table.find("A"), -1);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find("a"), -1);
  EXPECT_EQ(table.add("b"), 0);
}

// A table read from a file is indexed at its first search, however many entries came
// before it and whether they repeat.
TEST(SharedStrings, TablesFilledBeforeTheirFirstSearchFindFirstPositions) {
  SharedStrings table;
  for (int i = 0; i < 10000; ++i) table.push_back("text " + std::to_string(i % 3000));
  for (int i : {0, 1, 2999, 1234}) EXPECT_EQ(table.find("text " + std::to_string(i)), i);
  EXPECT_EQ(table.find("text 3000"), -1);
  table.push_back("text 5");
  table.push_back("late");
  EXPECT_EQ(table.find("text 5"), 5);
  EXPECT_EQ(table.add("late"), 10001);
  EXPECT_EQ(table.add("later"), 10002);
}

TEST(SharedStrings, CopiesAndMovesKeepWorkingIndexes) {
  SharedStrings original;
  // Long texts live outside the string objects; short ones inside: both must survive.
  const std::string longText(100, 'x');
  for (int i = 0; i < 200; ++i) original.add(i % 2 ? longText + std::to_string(i) : std::to_string(i));
  SharedStrings copy = original;
  EXPECT_EQ(copy.add("new"), 200);
  EXPECT_EQ(original.find("new"), -1);
  EXPECT_EQ(copy.find(longText + "199"), 199);

  SharedStrings moved = std::move(copy);
  EXPECT_EQ(moved.find("42"), 42);
  EXPECT_EQ(moved.find(longText + "43"), 43);
  SharedStrings assigned;
  assigned = original;
  EXPECT_EQ(assigned.find("198"), 198);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.find("new"), 200);
}

}  // namespace
