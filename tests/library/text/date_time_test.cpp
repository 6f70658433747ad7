// Dates, times and timestamps: calendar arithmetic, printing and parsing with the default
// and custom formats, MAKEDATE, NOW and the day arithmetic.
#include "library/date_time.h"

#include "tests/library/text/error_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zyl_test::error_text;

constexpr std::string_view kGermanFormat = "%d.%m.%Y";
// Midnight UTC of the leap day, 19782 days of 86400 seconds after 1970-01-01. The constant below
// it is exactly one day later, because February 2024 has 29 days.
constexpr int64_t k2024_02_29 = 1709164800;
constexpr int64_t k2024_03_01 = 1709251200;

TEST(Calendar, TimegmNormalisesFields) {
  // The fields follow std::tm: the year counts from 1900 and the month from 0, so {124, 1, 29} is
  // 29 February 2024.
  struct Case { int year, month0, day, hour, minute, second, dst; int64_t expected; };
  const Case cases[] = {
      {124, 1, 29, 0, 0, 0, 0, k2024_02_29},
      {124, 1, 30, 0, 0, 0, 0, k2024_03_01},          // day 30 of February carries
      {124, 12, 1, 0, 0, 0, 0, 1735689600},           // month 12: January next year
      {125, 0, 0, 0, 0, 0, 0, 1735603200},            // day 0: last day of the month before
      {70, 0, 1, 0, 0, 0, 0, 0},
      {69, 11, 31, 0, 0, 0, 0, -86400},
      {-50, 2, 15, 0, 0, 0, 0, -3780518400},          // 1850, proleptic Gregorian
      {124, 1, 29, 13, 45, 0, 1, 1709214300 - 3600},  // daylight flag
      {124, 1, 29, 25, -60, 0, 0, k2024_02_29 + 24 * 3600},
  };
  for (const Case& c : cases) {
    std::tm fields{};
    fields.tm_year = c.year;
    fields.tm_mon = c.month0;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    fields.tm_min = c.minute;
    fields.tm_sec = c.second;
    // A set daylight flag means the clock is one hour ahead, so the result is 3600 seconds smaller
    // than for the same fields without it.
    fields.tm_isdst = c.dst;
    EXPECT_EQ(zyl::my_timegm(fields), c.expected) << c.year << "-" << c.month0 << "-" << c.day;
  }
}

TEST(Parse, DatesTryTheKnownFormats) {
  // The given format is tried first and the known ones after it, so a text can match although it
  // does not fit date_format. Text after a full match is ignored, and -1 means that nothing
  // matched. Dates are whole days, so -1 cannot be a real date: the day before the epoch is
  // -86400.
  struct Case { std::string text; std::string_view date_format; int64_t expected; };
  const Case cases[] = {
      {"29.02.2024", kGermanFormat, k2024_02_29},
      {"2024-02-29", kGermanFormat, k2024_02_29},    // second known format
      {"02/29/2024", "%m/%d/%Y", k2024_02_29},
      {"29.02.2024", "%m/%d/%Y", k2024_02_29},       // third known format
      {"01.01.1970", kGermanFormat, 0},              // the epoch itself is a date
      {"1960-05-01", kGermanFormat, -305164800},     // before 1970
      {"31.12.1969", "%Y-%m-%d", -86400},
      {"29.02.2024 trailing text", kGermanFormat, k2024_02_29},
      {"not a date", kGermanFormat, -1},
      {"", kGermanFormat, -1},
      {"2024-13-01", kGermanFormat, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::parse_date(c.text, c.date_format), c.expected) << c.text;
  }
}

TEST(Parse, TimestampsTryTheKnownFormats) {
  // A text with a date alone counts as midnight. 1960-05-01 10:00:00 is -305164800 + 36000 =
  // -305128800, so the time of day is added forward even before 1970.
  struct Case { std::string text; int64_t expected; };
  const Case cases[] = {
      {"29.02.2024 13:45:00", 1709214300},
      {"2024-02-29T13:45:00", 1709214300},
      {"2024-02-29 13:45:00", 1709214300},
      {"2024-02-29", k2024_02_29},
      {"1960-05-01 10:00:00", -305128800},   // before 1970 keeps its time of day
      {"1970-01-01T00:00:00", 0},
      {"garbage", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::parse_timestamp(c.text, kGermanFormat), c.expected) << c.text;
  }
}

TEST(Parse, CustomFormatsAndTimes) {
  EXPECT_EQ(zyl::to_time_t("12.05.2024 08:00", "%d.%m.%Y %H:%M"), 1715500800);
  // The format has no day, so the day stays 0 and normalises to the last day of the month before.
  // The expected value is 12 days and 8 hours before 12 May 08:00, which is 30 April.
  EXPECT_EQ(zyl::to_time_t("2024-05", "%Y-%m"), 1715500800 - 12 * 86400 - 8 * 3600);
  EXPECT_EQ(zyl::to_time_t("May 12 2024", "%b %d %Y"), 1715500800 - 8 * 3600);
  // Literal characters of the format must match the text, and to_time_t tries no other format.
  EXPECT_EQ(zyl::to_time_t("12-05-2024", "%d.%m.%Y"), -1);
  // One second before 1970 really is -1, the number that to_time_t uses for failure.
  // parse_date_time returns an optional, so it can tell this value from a text that does not
  // parse.
  EXPECT_EQ(zyl::parse_date_time("31.12.1969 23:59:59", "%d.%m.%Y %H:%M:%S"), -1);
  EXPECT_EQ(zyl::parse_date_time("x", "%Y"), std::nullopt);

  EXPECT_EQ(zyl::time_to_seconds("13:45:30", "%H:%M:%S"), 13 * 3600 + 45 * 60 + 30);
  // An empty time is 0, which is midnight, while an empty date gives -1.
  EXPECT_EQ(zyl::time_to_seconds("", "%H:%M:%S"), 0);

  EXPECT_EQ(zyl::getdatetimefromstring("2024-02-29", zyl::kDateType, kGermanFormat), k2024_02_29);
  EXPECT_EQ(zyl::getdatetimefromstring("01:00:05", zyl::kTimeType, kGermanFormat), 3605);
  EXPECT_EQ(zyl::getdatetimefromstring("2024-02-29 13:45:00", zyl::kTimestampType, kGermanFormat),
            1709214300);
  // Type 3 is none of the three named types, and the text is then read as a timestamp.
  EXPECT_EQ(zyl::getdatetimefromstring("29.02.2024 13:45:00", 3, kGermanFormat), 1709214300);
}

TEST(Print, DefaultFormats) {
  EXPECT_EQ(zyl::format_date(k2024_02_29, kGermanFormat), "29.02.2024");
  EXPECT_EQ(zyl::format_date(k2024_02_29, "%Y-%m-%d"), "2024-02-29");
  EXPECT_EQ(zyl::format_date(-2208988800, kGermanFormat), "01.01.1900");
  EXPECT_EQ(zyl::format_date(4102444800, kGermanFormat), "01.01.2100");
  EXPECT_EQ(zyl::format_date(4102444800 + 86400, kGermanFormat), "02.01.2100");
  // One second before 1900 belongs to the day before. Rounding toward zero would show 1900-01-01
  // instead.
  EXPECT_EQ(zyl::format_date(-2208988801, "%Y-%m-%d"), "1899-12-31");
  EXPECT_EQ(zyl::format_time(13 * 3600 + 5 * 60 + 9), "13:05:09");
  // Negative seconds wrap into the day before, so -1 is its last second.
  EXPECT_EQ(zyl::format_time(-1), "23:59:59");
  // A timestamp is the given date format followed by a space and the time as hours, minutes and
  // seconds.
  EXPECT_EQ(zyl::format_timestamp(1709214300, kGermanFormat), "29.02.2024 13:45:00");
  EXPECT_EQ(zyl::format_timestamp(-305128800, "%Y-%m-%d"), "1960-05-01 10:00:00");
}

// Every date of years 1 to 9999 shows as itself, with the year in four digits so that
// it reads back; only a number beyond them taken as a date shows as the epoch.
TEST(Print, DatesOfEveryYearShowAsThemselvesAndReadBack) {
  struct Case { int64_t seconds; const char* shown; };
  const Case cases[] = {
      {zyl::kFirstDateSeconds, "01.01.0001"},
      {-40313808000, "04.07.0692"},
      {-11670912000, "01.03.1600"},
      {-2209075200, "31.12.1899"},
      {951782400, "29.02.2000"},
      {4107542400, "01.03.2100"},
      {253402214400 - 86400, "30.12.9999"},
      {253402214400, "31.12.9999"},
  };
  // Checks both directions with the same pair of values, so a year printed without its leading
  // zeros would fail at the first comparison.
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::format_date(c.seconds, kGermanFormat), c.shown);
    EXPECT_EQ(zyl::parse_date(c.shown, kGermanFormat), c.seconds) << c.shown;
  }
  // 692 becomes 0692 for %Y, while %y still gives the last two digits.
  EXPECT_EQ(zyl::format_date_with(-40313808000, "%Y-%m-%d %y"), "0692-07-04 92");
  EXPECT_EQ(zyl::format_time_with(-40313808000, "%Y %%Y"), "0692 %Y");  // "%%" is no year
  // kLastDateSeconds is the last second of 31.12.9999, so one more is the first value outside the
  // range. format_date answers with the epoch and raises no error.
  EXPECT_EQ(zyl::format_date(zyl::kLastDateSeconds + 1, kGermanFormat), "01.01.1970");
  EXPECT_EQ(zyl::format_date(zyl::kFirstDateSeconds - 1, kGermanFormat), "01.01.1970");
  EXPECT_EQ(zyl::format_timestamp(zyl::kFirstDateSeconds, kGermanFormat), "01.01.0001 00:00:00");
  EXPECT_EQ(zyl::format_timestamp(zyl::kLastDateSeconds, kGermanFormat), "31.12.9999 23:59:59");
  EXPECT_EQ(zyl::format_timestamp(-2208988801, kGermanFormat), "31.12.1899 23:59:59");
  // With no separators between the fields, the padding decides whether the text can be read back:
  // 06920704 and not 6920704.
  EXPECT_EQ(zyl::format_timestamp_with(-40313808000, "%Y%m%d"), "06920704");
  EXPECT_EQ(zyl::utc_text(-40313808000, "%Y-%m-%d"), "0692-07-04");
  // 2^62 seconds lie far beyond any year the calendar functions can hold, so there is no text at
  // all.
  EXPECT_EQ(zyl::utc_text(int64_t{1} << 62, "%Y"), std::nullopt);
}

// Leap years follow the Gregorian rule, and no read gives a day outside years 1 to 9999.
TEST(Parse, LeapYearsAndTheYearsOfTheCalendar) {
  // 1900 and 2100 divide by 100 but not by 400, so they have no 29 February, while 1600 and 2000
  // do. An impossible day must give -1 and not carry over to 1 March, as it would in my_timegm.
  struct Case { const char* text; int64_t expected; };
  const Case cases[] = {
      {"29.02.2000", 951782400},
      {"29.02.1900", -1},
      {"29.02.2100", -1},
      {"29.02.1600", -11670998400},
      {"2000-02-29", 951782400},
      {"1900-02-29", -1},
      {"2100-02-29", -1},
      {"01.01.0001", zyl::kFirstDateSeconds},
      {"01.01.0000", -1},
      {"0000-12-31", -1},
      {"31.12.9999", 253402214400},
  };
  for (const Case& c : cases) EXPECT_EQ(zyl::parse_date(c.text, kGermanFormat), c.expected) << c.text;
  // The time of day must not hide the bad date: no known format may accept the text by normalising
  // it or by reading just a part of it.
  EXPECT_EQ(zyl::parse_timestamp("29.02.1900 10:00:00", kGermanFormat), -1);
  EXPECT_EQ(zyl::parse_timestamp("2100-02-29T10:00:00", kGermanFormat), -1);
  EXPECT_EQ(zyl::parse_timestamp("2000-02-29T10:00:00", kGermanFormat), 951782400 + 36000);
  EXPECT_EQ(zyl::parse_timestamp("31.12.9999 23:59:59", kGermanFormat), zyl::kLastDateSeconds);
  EXPECT_EQ(zyl::parse_timestamp("0001-01-01T00:00:00", kGermanFormat), zyl::kFirstDateSeconds);
  EXPECT_EQ(zyl::to_time_t("12.0001", "%m.%Y"), zyl::kFirstDateSeconds + 333 * 86400);  // day 0: 30 November
  EXPECT_EQ(zyl::to_time_t("01.0001", "%m.%Y"), -1);  // day 0 of January 0001 lies before the first date
}

TEST(Print, CustomFormatsAreValidated) {
  // Day 060 is 31 days of January plus 29 of February.
  EXPECT_EQ(zyl::format_date_with(k2024_02_29, "%A, %d %B %Y (day %j)"),
            "Thursday, 29 February 2024 (day 060)");
  // Letters outside a conversion, such as T and Z here, are copied as they stand.
  EXPECT_EQ(zyl::format_timestamp_with(1709214300, "%Y%m%dT%H%M%SZ"), "20240229T134500Z");
  EXPECT_EQ(zyl::format_time_with(3600, "%H h %Q"), "01 h %Q");  // not validated
  // The result is 504 characters long, so a small buffer of fixed size would not hold it.
  const std::string long_literal(500, '-');
  EXPECT_EQ(zyl::format_date_with(0, long_literal + "%Y"), long_literal + "1970");

  // Each format has one thing the check refuses: an unknown conversion, a lone % at the end, %%
  // and %e. The last two are valid for strftime, so the check is stricter than the function that
  // prints.
  for (std::string_view bad : {"%Q", "%d.%m.%", "100%%", "%e"}) {
    const std::string expected = "Invalid date format string: " + std::string(bad);
    EXPECT_EQ(error_text([&] { zyl::format_date_with(k2024_02_29, bad); }), expected);
    EXPECT_EQ(error_text([&] { zyl::format_timestamp_with(0, bad); }), expected);
  }
  EXPECT_TRUE(zyl::is_valid_date_format("plain text %Y"));
  // An empty format contains no conversion that could be wrong, so it passes.
  EXPECT_TRUE(zyl::is_valid_date_format(""));
}

TEST(Print, ValuesBeyondTheCalendarFailClearly) {
  // The year of such a value does not fit the int that std::tm has for it, so the conversion fails
  // and is reported as an error.
  EXPECT_THROW(zyl::format_timestamp(INT64_MAX, kGermanFormat), std::runtime_error);
  EXPECT_THROW(zyl::format_time_with(INT64_MIN, "%H"), std::runtime_error);
  // D2A clamps first, so it never fails.
  EXPECT_EQ(zyl::format_date(INT64_MAX, "%Y"), "1970");
}

TEST(MakeDate, BuildsAndNormalises) {
  // Values come as month, day, year, then hour, minute and an optional second. A time takes hour,
  // minute and an optional second. Fields out of range carry over: month 13 of 2024 is January
  // 2025, and day 0 of January 2025 is 31 December 2024. The hours of a time do not wrap, so 25
  // hours stay 90001 seconds with the one second added.
  struct Case { std::vector<int32_t> values; int type; int64_t expected; };
  const std::vector<Case> cases = {
      {{2, 30, 24}, zyl::kDateType, k2024_03_01},
      {{2, 29, 2024}, zyl::kDateType, k2024_02_29},
      {{7, 4, 99}, zyl::kDateType, 931046400},
      {{13, 1, 2024}, zyl::kDateType, 1735689600},
      {{1, 0, 2025}, zyl::kDateType, 1735603200},
      {{2, 29, 24, 13, 45}, zyl::kTimestampType, 1709214300},
      {{2, 29, 24, 13, 45, 30}, zyl::kTimestampType, 1709214330},
      // Two-digit years: below 70 in the 2000s, 70 to 99 in the 1900s, others as written.
      {{1, 1, 69}, zyl::kDateType, 3124224000},
      {{1, 1, 70}, zyl::kDateType, 0},
      {{3, 1, 0}, zyl::kDateType, 951868800},
      {{12, 31, 99}, zyl::kDateType, 946598400},
      {{1, 1, 100}, zyl::kDateType, -59011459200},
      {{12, 31, 69, 23, 59, 59}, zyl::kTimestampType, 3155759999},
      {{1, 2, 70, 10, 30}, zyl::kTimestampType, 124200},
      {{13, 45}, zyl::kTimeType, 13 * 3600 + 45 * 60},
      {{25, 0, 1}, zyl::kTimeType, 25 * 3600 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zyl::make_date_time(c.values, c.type), c.expected) << c.values.size();
  }
}

TEST(MakeDate, WrongCountsAndTypes) {
  // The number of values is checked against the target type: two are too few for a date, one for a
  // time, and seven are too many for a timestamp.
  struct Case { std::vector<int32_t> values; int type; std::string message; };
  const std::vector<Case> cases = {
      {{1, 2}, zyl::kDateType, "Incorrect number of parameters for date conversion"},
      {{1}, zyl::kTimeType, "Incorrect number of parameters for time conversion"},
      {{1, 2, 3, 4, 5, 6, 7}, zyl::kTimestampType,
       "Incorrect number of parameters for timestamp conversion"},
      {{1, 2, 3}, 3, "Date conversion called with wrong target type"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text([&] { zyl::make_date_time(c.values, c.type); }), c.message);
  }
  // Extreme fields stay within 64 bits and give a date beyond year 9999.
  const std::array<int32_t, 3> extreme = {INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(error_text([&] { zyl::make_date_time(extreme, zyl::kDateType); }), "Date out of range");
}

TEST(Now, OffsetsInHours) {
  // The argument's type picks the integer or the floating-point form, so int32_t is spelled out
  // here.
  EXPECT_EQ(zyl::now_offset_seconds(int32_t{2}), 7200);
  EXPECT_EQ(zyl::now_offset_seconds(-1.5), -5400);
  // 1/7200 of an hour is half a second, which rounds to 1 and not to 0.
  EXPECT_EQ(zyl::now_offset_seconds(1.0 / 7200), 1);  // half a second rounds away from 0
  EXPECT_EQ(zyl::now_offset_seconds(std::nan("")), 0);

  // The clock may tick between the calls, so the middle reading is held between one taken before
  // and one taken after it, and no exact value is expected.
  const int64_t before = zyl::current_time_seconds();
  const int64_t now = zyl::current_time_seconds() + zyl::now_offset_seconds(int32_t{2});
  const int64_t after = zyl::current_time_seconds();
  EXPECT_GE(now, before + 7200);
  EXPECT_LE(now, after + 7200);

  const int64_t offset = zyl::system_utc_offset_seconds();
  // The offset depends on the machine, so the test checks limits: no time zone is more than 14
  // hours from UTC, and offsets are whole minutes.
  EXPECT_LE(std::abs(offset), 14 * 3600);
  EXPECT_EQ(offset % 60, 0);
}

TEST(DayArithmetic, TruncatesTowardZero) {
  EXPECT_EQ(zyl::add_days(k2024_02_29, 1), k2024_03_01);
  // Integer division drops the fraction toward zero, so the second before 1970 falls in day 0 with
  // a time of day of -1. Printing treats the same value differently: format_time(-1) shows
  // 23:59:59.
  EXPECT_EQ(zyl::day_number(-1), 0);
  EXPECT_EQ(zyl::time_of_day(-1), -1);
  // The 5 seconds are dropped, so going to the day number and back gives midnight of that day.
  EXPECT_EQ(zyl::day_number(k2024_02_29 + 5), 19782);
  EXPECT_EQ(zyl::date_from_day_number(19782), k2024_02_29);
  EXPECT_EQ(zyl::time_of_day(1709214300), 13 * 3600 + 45 * 60);
}

TEST(Literals, DecimalTextOnly) {
  EXPECT_EQ(zyl::parse_datetime_literal("1709164800"), k2024_02_29);
  EXPECT_EQ(zyl::parse_datetime_literal("-86400"), -86400);
  // This value is larger than a 32-bit integer can hold, so the literal must be read as 64 bits.
  EXPECT_EQ(zyl::parse_datetime_literal("4102444800"), 4102444800);
  // The whole text has to be a number. Digits followed by other characters are an error and are
  // not cut off at the x.
  EXPECT_THROW(zyl::parse_datetime_literal("12x"), std::runtime_error);
  EXPECT_THROW(zyl::parse_datetime_literal(""), std::runtime_error);
}

}  // namespace
