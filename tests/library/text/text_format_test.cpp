// FORMAT: conversions checked against their values, widths counted in characters.
#include "library/text_format.h"

#include "tests/library/text/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zyl::FormatValue;
using Values = std::vector<FormatValue>;
using zyl_test::error_text;

// Taking a vector lets the tests write the values as a braced list, even an empty one.
std::string format(std::string_view pattern, const Values& values) {
  return zyl::format_values(pattern, values);
}

// Integers keep their own width: -1 as an int prints eight hex digits, while a long beyond 32 bits
// prints whole even under "%d". In "%8.3e" the result already has nine characters, so the width
// adds nothing.
TEST(Format, FormatsEachValueWithItsConversion) {
  struct Case { std::string pattern; Values values; std::string expected; };
  const std::vector<Case> cases = {
      {"no conversion", {}, "no conversion"},
      {"%d items", {FormatValue::of_int(3)}, "3 items"},
      {"%05d|%-4d|%x", {FormatValue::of_int(42), FormatValue::of_int(7), FormatValue::of_int(255)},
       "00042|7   |ff"},
      {"%ld", {FormatValue::of_long(9000000000)}, "9000000000"},
      {"%d", {FormatValue::of_long(-9000000000)}, "-9000000000"},
      {"%x", {FormatValue::of_int(-1)}, "ffffffff"},
      {"%.2f", {FormatValue::of_double(3.14159)}, "3.14"},
      {"%8.3e", {FormatValue::of_double(1234.5)}, "1.234e+03"},
      {"%.1f", {FormatValue::of_int(2)}, "2.0"},  // an integer may take a floating conversion
      {"Hello %s!", {FormatValue::of_text("World")}, "Hello World!"},
      {"%d%% done", {FormatValue::of_int(50)}, "50% done"},
      {"100%%", {}, "100%"},
      {"%c", {FormatValue::of_int(65)}, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.pattern, c.values), c.expected) << c.pattern;
}

// The three umlauts take six bytes but count as three characters, so "%5s" adds two blanks;
// counted in bytes it would add none. Unlike in printf, a width alone also cuts longer text. With
// a precision the cut comes first: "%5.1s" keeps one character and pads it with four blanks.
TEST(Format, TextWidthsCountCharacters) {
  const std::string three_umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC";
  struct Case { std::string pattern; std::string text; std::string expected; };
  const Case cases[] = {
      {"%5s", three_umlauts, "  " + three_umlauts},
      {"%-5s|", three_umlauts, three_umlauts + "  |"},
      {"%2s", three_umlauts, "\xC3\xA4\xC3\xB6"},  // cut to the width
      {"%5.1s|", three_umlauts, "    \xC3\xA4|"},  // a precision within the width
      {"%-3.1s|", three_umlauts, "\xC3\xA4  |"},
      {"[%s]", "", "[]"},
      {"%3s", "abcdef", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.pattern, {FormatValue::of_text(c.text)}), c.expected) << c.pattern;
  }
}

TEST(Format, TextConversionsWithoutAWidthFailAsTheIntegerConversion) {
  for (const std::string pattern : {"%.2s", "%-s", "%-.2s", "x %.0s y"}) {
    // std::invalid_argument is a logic_error, which error_text does not catch, so this test needs
    // its own try block.
    try {
      format(pattern, {FormatValue::of_text("abc")});
      ADD_FAILURE() << pattern << " formatted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "stoi") << pattern;
    }
  }
  // "%s" uses up the only value, so the second conversion is never carried out and raises nothing.
  EXPECT_EQ(format("%s|%.2s", {FormatValue::of_text("abc")}), "abc|%.2s");  // no value: as written
}

// Values go to conversions by position. One of another kind still uses up its place, so in "%d-%d"
// the 2 lands in the second conversion; an escaped "%" uses none, so the 5 goes to the conversion
// after it.
TEST(Format, MissingValuesLeaveTheRestAsWritten) {
  EXPECT_EQ(format("%d and %d", {FormatValue::of_int(1)}), "1 and %d");
  EXPECT_EQ(format("%s", {}), "%s");
  // A value of another kind (bool, array, ...) leaves its conversion as written.
  EXPECT_EQ(format("%d-%d", {FormatValue::other(), FormatValue::of_int(2)}), "%d-2");
  // A backslash before "%" keeps it from starting a conversion.
  EXPECT_EQ(format("\\%d %d", {FormatValue::of_int(5)}), "\\%d 5");
}

TEST(Format, LongOutputIsNotCut) {
  const std::string long_text(5000, 'x');
  EXPECT_EQ(format("%s.", {FormatValue::of_text(long_text)}), long_text + ".");
  // The width is met in full: 999 blanks and the digit.
  EXPECT_EQ(format("%1000d", {FormatValue::of_int(1)}).size(), 1000u);
}

TEST(Format, MismatchedConversionsAreRefused) {
  struct Case { std::string pattern; Values values; };
  // In printf, "%n" writes through a pointer and "*" reads an extra argument, so neither may get
  // through with these values. Conversions must also fit the kind of value: an integer passes as
  // "%.1f" above, but a double is refused for "%d".
  const std::vector<Case> cases = {
      {"%d", {FormatValue::of_text("abc")}},
      {"%s", {FormatValue::of_int(1)}},
      {"%d", {FormatValue::of_double(1.5)}},
      {"%n", {FormatValue::of_int(1)}},
      {"%p", {FormatValue::of_int(1)}},
      {"%*d", {FormatValue::of_int(1)}},
      {"%", {FormatValue::of_int(1)}},
      {"%y", {FormatValue::of_int(1)}},
      {"%05s", {FormatValue::of_text("a")}},
      {"%999999999d", {FormatValue::of_int(1)}},
  };
  for (const Case& c : cases) {
    // If nothing is thrown, error_text returns "(no error)" and the comparison fails; the expected
    // message repeats the whole pattern.
    EXPECT_EQ(error_text([&] { format(c.pattern, c.values); }),
              "Invalid format string: " + c.pattern);
  }
}

}  // namespace
