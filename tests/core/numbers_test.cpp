// Number text classification and conversion.
#include "core/zyl_numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(Numbers, GuessNumberTypeOfText) {
  // The guess does not validate: empty text and "abc" come out as TYPE_LONG. An exponent alone
  // does not make a double either, since "1e5" is a long, while "1E-5" and the unfinished "1e" are
  // doubles.
  const std::pair<const char*, var_types> cases[] = {
      {"  42 ", TYPE_LONG}, {"3.", TYPE_DOUBLE}, {"1e5", TYPE_LONG},   {"1E-5", TYPE_DOUBLE},
      {"1e+5", TYPE_LONG},  {"1e", TYPE_DOUBLE}, {"", TYPE_LONG},      {"abc", TYPE_LONG},
      {"\t1.5\n", TYPE_DOUBLE},
  };
  for (const auto& [text, type] : cases)
    EXPECT_EQ(GuessNumberType(std::string_view(text)), type) << '"' << text << '"';
}

TEST(Numbers, GuessNumberTypeOfValue) {
  // The 16-bit range decides: -32768 to 32767 is TYPE_INT, and one step beyond either end is
  // TYPE_LONG.
  EXPECT_EQ(GuessNumberType(std::int64_t{32767}), TYPE_INT);
  EXPECT_EQ(GuessNumberType(std::int64_t{-32768}), TYPE_INT);
  EXPECT_EQ(GuessNumberType(std::int64_t{32768}), TYPE_LONG);
  EXPECT_EQ(GuessNumberType(std::int64_t{-32769}), TYPE_LONG);
}

TEST(Numbers, A2ILongAccepts) {
  // A fraction is cut toward zero, but only after the exponent is applied: "1.9" gives 1, "1.5e3"
  // gives 1500. The row ending in e1 gives -9223372036854775800, which a double could not hold
  // exactly.
  const std::pair<const char*, std::int64_t> cases[] = {
      {" -7 ", -7},
      {"+12", 12},
      {"007", 7},
      {"-0", 0},
      {"123456789012345678", 123456789012345678},     // the most digits read directly
      {"-1234567890123456789", -1234567890123456789},  // one more: read by the C routine
      {"1e3", 1000},
      {"-2e2", -200},
      {"1E+2", 100},
      {"1.9", 1},
      {"-1.9", -1},
      {"1e-3", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808.0", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"0e999999999999", 0},
      {"-922337203685477580e1", -9223372036854775800},
      {"1.5e3", 1500},
  };
  for (const auto& [text, expected] : cases) {
    // No row expects 12345, so a call that returned true without storing a value would fail.
    std::int64_t value = 12345;
    EXPECT_TRUE(A2I_long(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
}

TEST(Numbers, A2ILongRejectsAndLeavesResult) {
  // A number past the 64-bit range is refused, not clamped: 9223372036854775808 is one above the
  // maximum.
  for (const char* text : {"12abc", "1,5", "", "   ", "9223372036854775808", "9223372036854775808.0",
                           "1e19", "abc", "inf", "1e400", "-", "e5", "+", "--5", "+-5", "5-", "1 2"}) {
    std::int64_t value = 12345;
    EXPECT_FALSE(A2I_long(text, value)) << text;
    EXPECT_EQ(value, 12345) << text;
  }
}

TEST(Numbers, A2FFloat) {
  double value = 0;
  EXPECT_TRUE(A2F_Float(" 2 ", value));
  EXPECT_EQ(value, 2.0);
  EXPECT_TRUE(A2F_Float("inf", value));
  EXPECT_TRUE(std::isinf(value));
  // Hexadecimal floating-point text is accepted: 0x1p3 is 1 times 2 to the third, so 8.
  EXPECT_TRUE(A2F_Float("0x1p3", value));
  EXPECT_EQ(value, 8.0);
  EXPECT_TRUE(A2F_Float("-1.25e2", value));
  EXPECT_EQ(value, -125.0);
  // Below the smallest normal double a value is a subnormal, or zero: still a number.
  EXPECT_TRUE(A2F_Float("1e-310", value));
  EXPECT_EQ(value, 1e-310);
  EXPECT_TRUE(A2F_Float("4.9e-324", value));
  EXPECT_EQ(value, 4.9e-324);
  EXPECT_TRUE(A2F_Float("1e-400", value));
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(is_number_text("1e-320"));
  EXPECT_FALSE(is_number_text("-1e400"));
  for (const char* text : {"1e400", "-1e400", "3.14x", "", "1,5"}) {
    // Set again for each text, so that a value stored by one refused call cannot hide behind the
    // next.
    value = 7.5;
    EXPECT_FALSE(A2F_Float(text, value)) << text;
    EXPECT_EQ(value, 7.5) << text;
  }
}

} // namespace
