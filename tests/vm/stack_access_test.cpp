// Typed stack reads, SafeStackSet and url_decode.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/vm/vm_test_support.h"
#include "vm/runtime_state.h"

namespace {

// Indexes count from the bottom of the stack in push order, so 0 is "12ab" and 6 is the XML cell.
TEST(StackAccess, ConversionsByTag) {
  vstack bool_true(TYPE_BOOL);
  bool_true.ival = 1;
  vstack date(TYPE_DATE);
  date.lval = 86400;
  vstack json(TYPE_JSON);
  vstack xml(TYPE_XML);
  // The date format is a global shared with other tests, so it is put back at the end.
  const std::string saved_format = std_date_format;
  std_date_format = "%d.%m.%Y";
  {
    ZYL_Runtime rt;
    rt.initRuntime();
    for (const vstack& cell : {text_cell("12ab"), text_cell("abc"), double_cell(-2.7), bool_true, date, json, xml})
      rt.push(cell);
    // Text yields its leading digits, or 0 without any; -2.7 is cut toward zero, not rounded to
    // -3.
    EXPECT_EQ(rt.getintfromstack(0), 12);
    EXPECT_EQ(rt.getintfromstack(1), 0);
    EXPECT_EQ(rt.getintfromstack(2), -2);
    EXPECT_EQ(rt.getstringfromstack(3), "1");
    // 86400 seconds is one day after 1 January 1970.
    EXPECT_EQ(rt.getstringfromstack(4), "02.01.1970");  // as D2A shows it (value_text)
    EXPECT_EQ(rt.getstringfromstack(5), "null");  // its JSON text, as string() gives it
    // The default XML cell reads as 1 through the float and long accessors but as 0 through the
    // int one.
    EXPECT_EQ(rt.getfloatfromstack(6), 1.0);
    EXPECT_EQ(rt.getintfromstack(6), 0);
    EXPECT_EQ(rt.getlongfromstack(6), 1);
    EXPECT_EQ(rt.getstringfromstack(2), "-2.700000");
    EXPECT_EQ(rt.getXMLFromStack(4), "02.01.1970");
    EXPECT_EQ(rt.getXMLFromStack(5), "");
  }
  std_date_format = saved_format;
}

TEST(StackAccess, IndexOutsideTheStackNamesTheAccessor) {
  ZYL_Runtime rt;
  rt.initRuntime();
  rt.push(int_cell(1));
  try {
    rt.getintfromstack(-1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "getintfromstack: User stack over or underflow:-1");
  }
  // With one cell pushed, index 1 is the first past the top.
  EXPECT_THROW(rt.getstringfromstack(1), std::runtime_error);
}

TEST(StackAccess, SafeStackSetAppendsOnlyAtTheEnd) {
  std::vector<vstack> cells;
  SafeStackSet(cells, 0, int_cell(1));
  SafeStackSet(cells, 0, int_cell(2));
  EXPECT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].ival, 2);
  try {
    // The vector holds one cell, so index 2 would leave a gap at 1; only an index equal to the
    // size appends.
    SafeStackSet(cells, 2, int_cell(3));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Stack overflow: rsp exceeds stack size.");
  }
  try {
    SafeStackSet(cells, -1, int_cell(3));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Stack underflow: rsp is negative.");
  }
}

TEST(StackAccess, UrlDecode) {
  // A percent sign with fewer than two characters after it stays; before two non-hex characters it
  // alone is dropped. Plus is not a space.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"}, {"100%", "100%"}, {"x%4", "x%4"}, {"%zzy", "zzy"},
      {"a+b", "a+b"},   {"%C3%a9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_decode(c.in), c.out) << c.in;
}

}  // namespace
