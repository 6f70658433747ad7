// Regular-expression and date/time instructions through assembled code.
#include <gtest/gtest.h>

#include <chrono>

#include "library/date_time.h"
#include "tests/vm/text/text_vm_fixture.h"
#include "vm/runtime_state.h"

namespace {

using RegexInstructions = TextVm;
using DateInstructions = TextVm;

// The pattern is pushed before the text. MATCH has to cover the whole text, so "b" fails on "abc"
// where SEARCH finds it at 1; SEARCH gives -1 when nothing fits. Two stray bytes before the "b"
// count as one position each, hence 2. REPLACE changes every match, so "a1b22" becomes "a#b##",
// and $1 stands for the first group.
TEST_F(RegexInstructions, MatchSearchAndReplace) {
  check({
      {"LDSTR \"b\"\nLDSTR \"abc\"\nREGEX_MATCH", "bool:0"},
      {"LDSTR \"a.c\"\nLDSTR \"abc\"\nREGEX_MATCH", "bool:1"},
      {"LDSTR \"b\"\nLDSTR \"abc\"\nREGEX_SEARCH", "int:1"},
      {"LDSTR \"x\"\nLDSTR \"abc\"\nREGEX_SEARCH", "int:-1"},
      {"LDSTR \"b\"\nLDSTR \"\xFF\xFE" "b\"\nREGEX_SEARCH", "int:2"},
      {"LDSTR \"([a-z]+)@\"\nLDSTR \"ab@\"\nLDSTR \"$1 \"\nREGEX_REPLACE", "text:ab "},
      {"LDSTR \"[0-9]\"\nLDSTR \"a1b22\"\nLDSTR \"#\"\nREGEX_REPLACE", "text:a#b##"},
  });
}

TEST_F(RegexInstructions, ExtractGivesOneCellPerMatchWithItsGroups) {
  // With operand 3 the third value is the separator: a cell holds the whole match followed by its
  // groups, as in "1-2|1|2".
  const vstack pairs = run_code(
      "LDSTR \"([0-9]+)-([0-9]+)\"\nLDSTR \"1-2 and 30-40\"\nLDSTR \"|\"\nREGEX_EXTRACT 3");
  EXPECT_EQ(cells(pairs), "[1-2|1|2][30-40|30|40]");
  // The result names its array by index in user_arrays, and the array is marked temporary because
  // the instruction made it.
  EXPECT_TRUE(runtime->user_arrays.at(static_cast<size_t>(pairs.ival)).temporary);

  // Without a separator the parts are joined by newlines. The optional group (x)? takes no part in
  // the match but still keeps its place as an empty text, which leaves the trailing newline.
  EXPECT_EQ(cells(run_code("LDSTR \"(a)(x)?\"\nLDSTR \"a\"\nREGEX_EXTRACT 2")), "[a\na\n]");
  EXPECT_EQ(cells(run_code("LDSTR \"z\"\nLDSTR \"abc\"\nREGEX_EXTRACT 2")), "");
  // An empty match counts: "x*" matches at positions 0, 1 and 2 of "ab", giving three empty cells,
  // whereas a pattern without a match gives an array without cells.
  EXPECT_EQ(cells(run_code("LDSTR \"x*\"\nLDSTR \"ab\"\nREGEX_EXTRACT 2")), "[][][]");
}

TEST_F(RegexInstructions, BadPatternsEndInAnError) {
  // Only the prefix is compared, so the test does not depend on the wording of the pattern error.
  const std::string invalid = outcome(run_code("LDSTR \"(\"\nLDSTR \"abc\"\nREGEX_SEARCH"));
  EXPECT_EQ(invalid.rfind("error:", 0), 0u) << invalid;

  // The clock covers the three costly runs that follow. It is a steady clock, so a change of the
  // system time cannot distort the limit.
  const auto start = std::chrono::steady_clock::now();
  // The nested stars can split the run of "a" in exponentially many ways, and no "b" ends the
  // search. The run has to give up with an error rather than report false.
  const std::string blown = outcome(
      run_code("LDSTR \"(a*)*b\"\nLDSTR \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"\nREGEX_MATCH"));
  EXPECT_EQ(blown.rfind("error:", 0), 0u) << blown;
  // Huge repeats compile or fail, but end quickly.
  EXPECT_EQ(outcome(run_code("LDSTR \"a{1000000000}\"\nLDSTR \"aaa\"\nREGEX_MATCH")), "bool:0");
  // Three nested repeats of 1000 ask for 1000000000 letters. Refusing the pattern and finding
  // nothing are both accepted.
  const std::string nested =
      outcome(run_code("LDSTR \"((a{1000}){1000}){1000}\"\nLDSTR \"aaaa\"\nREGEX_SEARCH"));
  EXPECT_TRUE(nested == "int:-1" || nested.rfind("error:", 0) == 0) << nested;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // The operand is the number of values taken from the stack, and it is checked even though one
  // value is there.
  EXPECT_EQ(outcome(run_code("LDSTR \"a\"\nREGEX_EXTRACT 1")),
            "error:REGEX_EXTRACT needs 2 or 3 values, operand: 1");
}

TEST_F(DateInstructions, PrintingInTheDefaultAndGivenFormats) {
  // The second operand of LDDATETIME is the type: 6 a date, 7 a time, 8 a timestamp. D2A prints
  // with std_date_format, which SetUp sets to "%d.%m.%Y"; the variants ending in F take the format
  // from the stack, above the value. A value past year 9999 prints as the epoch day.
  check({
      {"LDDATETIME num:1709251200 6\nD2A", "text:01.03.2024"},
      {"LDDATETIME num:4200000000 6\nD2A", "text:04.02.2103"},
      {"LDDATETIME num:253402300800 6\nD2A", "text:01.01.1970"},  // beyond year 9999
      {"LDDATETIME num:1709251200 6\nLDSTR \"%d/%m/%Y\"\nD2AF", "text:01/03/2024"},
      {"LDDATETIME num:1709251200 6\nLDSTR \"%Q\"\nD2AF", "error:Invalid date format string: %Q"},
      {"LDDATETIME num:5400 7\nT2A", "text:01:30:00"},
      {"LDDATETIME num:5400 7\nLDSTR \"%H.%M\"\nT2AF", "text:01.30"},
      {"LDDATETIME num:1709214300 8\nTS2A", "text:29.02.2024 13:45:00"},
      {"LDDATETIME num:1709214300 8\nLDSTR \"%Y%m%dT%H%M\"\nTS2AF", "text:20240229T1345"},
      {"LDDATETIME num:1709214300 8\nLDSTR \"%Q\"\nTS2AF", "error:Invalid date format string: %Q"},
  });
  // T2AF does not report "%Q" as an error, unlike D2AF and TS2AF. Searching backwards from
  // position 0 tests just the beginning of the outcome.
  EXPECT_EQ(outcome(run_code("LDDATETIME num:5400 7\nLDSTR \"%Q\"\nT2AF")).rfind("error:", 0),
            std::string::npos);

  // The global format governs D2A and the date part of TS2A, while the time part keeps its form.
  // TearDown restores the default for the next test.
  std_date_format = "%Y-%m-%d";
  check({
      {"LDDATETIME num:1709251200 6\nD2A", "text:2024-03-01"},
      {"LDDATETIME num:1709214300 8\nTS2A", "text:2024-02-29 13:45:00"},
  });
}

TEST_F(DateInstructions, ParsingTexts) {
  // A text that cannot be parsed gives -1 rather than an error. A real day before 1970 stays
  // distinct from it, since midnight values are multiples of 86400: 1969-12-31 is -86400. The AF
  // forms take the text first and the format on top.
  check({
      {"LDSTR \"2024-02-29\"\nA2D", "date:1709164800"},
      {"LDSTR \"29.02.2024\"\nA2D", "date:1709164800"},
      {"LDSTR \"1970-01-01\"\nA2D", "date:0"},
      {"LDSTR \"1969-12-31\"\nA2D", "date:-86400"},
      {"LDSTR \"not a date\"\nA2D", "date:-1"},
      {"LDSTR \"01:30:00\"\nA2T", "time:5400"},
      {"LDSTR \"2024-02-29T13:45:00\"\nA2TS", "timestamp:1709214300"},
      {"LDSTR \"29.02.2024 13:45:00\"\nA2TS", "timestamp:1709214300"},
      {"LDSTR \"1969-12-31 23:00:00\"\nA2TS", "timestamp:-3600"},
      {"LDSTR \"12.05.2024 08:00\"\nLDSTR \"%d.%m.%Y %H:%M\"\nAF2TS", "timestamp:1715500800"},
      {"LDSTR \"12.05.2024\"\nLDSTR \"%d.%m.%Y\"\nAF2D", "date:1715472000"},
      {"LDSTR \"x\"\nLDSTR \"%d.%m.%Y\"\nAF2D", "date:-1"},
  });
}

TEST_F(DateInstructions, DayArithmetic) {
  // DATED and TIMS split seconds into whole days and a remainder: 1709214300 = 19782 * 86400 +
  // 49500. Both round toward zero, so -1 gives day 0 and remainder -1. ADDD drops the fraction of
  // a day count, so 1.5 adds one day. SECT does not wrap at midnight: 90000 stays 90000.
  check({
      {"LDDATETIME num:1709164800 6\nLDINT 1\nADDD", "date:1709251200"},
      {"LDDATETIME num:1709164800 6\nLDNUM num:1.5\nADDD", "date:1709251200"},
      {"LDDATETIME num:1709164800 6\nLDINT -1\nADDD", "date:1709078400"},
      {"LDINT -1\nDATED", "long:0"},
      {"LDINT -1\nTIMS", "long:-1"},
      {"LDDATETIME num:1709214300 8\nDATED", "long:19782"},
      {"LDDATETIME num:1709214300 8\nTIMS", "long:49500"},
      // A double read as seconds is truncated; beyond the whole numbers it is no date.
      {"LDNUM num:86400.9\nLDINT 1\nADDD", "date:172800"},
      {"LDNUM num:-86400.9\nLDINT 1\nADDD", "date:0"},
      {"LDNUM num:1e300\nLDINT 1\nADDD", "error:Date out of range"},
      {"LDNUM num:-1e300\nLDINT 1\nADDD", "error:Date out of range"},
      {"LDINT 2\nDAYSD", "date:172800"},
      // DAYSD's range is the calendar's: day 2932896 is 9999-12-31, day -719162 0001-01-01.
      {"LDNUM num:2932896\nDAYSD", "date:253402214400"},
      {"LDNUM num:2932897\nDAYSD", "error:Date out of range"},
      {"LDNUM num:-719162\nDAYSD", "date:-62135596800"},
      {"LDNUM num:-719163\nDAYSD", "error:Date out of range"},
      {"LDNUM num:9223372036854775807\nDAYSD", "error:Date out of range"},
      {"LDNUM num:-9223372036854775807\nDAYSD", "error:Date out of range"},
      {"LDINT 5400\nSECT", "time:5400"},
      {"LDNUM num:90000\nSECT", "time:90000"},
  });
}

TEST_F(DateInstructions, MakeDateNormalisesAndChecksItsParts) {
  // The operands are the number of values and the target type. Dates take month, day, year, so 2,
  // 30, 24 is 30 February 2024 and rolls over to 1 March; month 13 of 2023 becomes January 2024. A
  // time accepts two or three values, and five make a timestamp.
  check({
      {"LDINT 2\nLDINT 30\nLDINT 24\nMAKEDATE 3 6", "date:1709251200"},
      {"LDINT 13\nLDINT 1\nLDINT 2023\nMAKEDATE 3 6", "date:1704067200"},
      {"LDINT 1\nLDINT 2\nLDINT 24\nLDINT 10\nLDINT 30\nMAKEDATE 5 8", "timestamp:1704191400"},
      {"LDINT 1\nLDINT 30\nMAKEDATE 2 7", "time:5400"},
      {"LDINT 1\nLDINT 30\nLDINT 15\nMAKEDATE 3 7", "time:5415"},
      {"LDINT 1\nLDINT 2\nMAKEDATE 2 6", "error:Incorrect number of parameters for date conversion"},
      {"LDINT 1\nMAKEDATE 1 7", "error:Incorrect number of parameters for time conversion"},
      {"LDINT 1\nLDINT 2\nLDINT 3\nMAKEDATE 3 8",
       "error:Incorrect number of parameters for timestamp conversion"},
      {"LDINT 1\nLDINT 2\nLDINT 3\nMAKEDATE 3 5", "error:Date conversion called with wrong target type"},
  });
}

TEST_F(DateInstructions, NowWithAndWithoutOffset) {
  // Reading the clock before and after the runs brackets each result, so a second that passes in
  // between cannot fail the test.
  const int64_t before = zyl::current_time_seconds();
  const vstack two_hours = run_code("LDINT 2\nNOW 1");
  // The offset is in hours and may be fractional: 0.5 adds 1800 seconds.
  const vstack half_hour = run_code("LDNUM num:0.5\nNOW 1");
  const vstack local = run_code("NOW");
  const int64_t after = zyl::current_time_seconds();
  ASSERT_EQ(two_hours.type, TYPE_TIMESTAMP);
  EXPECT_GE(two_hours.lval, before + 7200);
  EXPECT_LE(two_hours.lval, after + 7200);
  EXPECT_GE(half_hour.lval, before + 1800);
  EXPECT_LE(half_hour.lval, after + 1800);
  ASSERT_EQ(local.type, TYPE_TIMESTAMP);
  // NOW without an operand shifts the time by the system's own UTC offset, so the bounds are moved
  // by the same amount.
  const int64_t offset = zyl::system_utc_offset_seconds();
  EXPECT_GE(local.lval, before + offset);
  EXPECT_LE(local.lval, after + offset);
}

TEST_F(DateInstructions, LiteralsComeFromTheNumberPool) {
  // The value is read from its text, so the trailing letter in "12x" makes it an error instead of
  // 12. 4102444800 does not fit in 32 signed bits and must come through whole.
  check({
      {"LDDATETIME num:-86400 6", "date:-86400"},
      {"LDDATETIME num:4102444800 8", "timestamp:4102444800"},
      {"LDDATETIME num:5 3", "error:LDDATETIME with a type that is no date, time or timestamp: 3"},
      {"LDDATETIME num:12x 6", "error:Invalid date literal: 12x"},
  });
}

}  // namespace
