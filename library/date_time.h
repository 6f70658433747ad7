// Dates, times and timestamps of the language: making, printing, parsing and arithmetic.
//
// All three kinds are signed 64-bit second counts read as UTC calendar values: a date is
// midnight of its day and a timestamp its instant, both from 1970-01-01 00:00:00 (earlier
// values are negative); a time counts seconds from midnight. No time-zone conversion is
// applied anywhere except the local-time form of NOW. The default text form of dates is the
// process-wide date format (held by the runtime, passed in here); timestamps use it followed
// by " %H:%M:%S".
//
// Parsing never throws: a failed date or timestamp parse is -1, a failed time parse the sum
// of the fields read so far. Printing and MAKEDATE throw std::runtime_error with the texts
// the language reports. Every function is pure except the clock readers.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zyl {

// Value-type numbers of the three kinds, as the value cell tags them.
inline constexpr int kDateType = 6;
inline constexpr int kTimeType = 7;
inline constexpr int kTimestampType = 8;

inline constexpr int64_t kSecondsPerDay = 86400;

// Calendar fields (tm_year from 1900, tm_mon 0-11, tm_mday, tm_hour, tm_min, tm_sec,
// tm_isdst) to seconds, proleptic Gregorian, read as UTC. Fields out of range carry into
// their neighbours (month 12 is January of the next year, day 0 the last day of the month
// before); a positive daylight flag subtracts 3600 seconds.
int64_t my_timegm(const std::tm& fields);

// Parses `text` with a strftime-style `format` (the C++ library's time parsing, C locale)
// into zeroed calendar fields; fields the format does not name stay 0 (so a format without
// %d gives day 0). Characters after the parsed part are ignored. -1 when parsing fails or
// the text names a day its month does not have (31.02., 29.02. of a common year).
int64_t to_time_t(std::string_view text, std::string_view format);
// As to_time_t, but std::nullopt on failure, so that a parsed -1 is told apart.
std::optional<int64_t> parse_date_time(std::string_view text, std::string_view format);

// hour * 3600 + minute * 60 + second as parsed with `format`; fields not reached count 0.
int64_t time_to_seconds(std::string_view text, std::string_view format);

// The parse used by the SQL engines: a date with "%Y-%m-%d", a time with "%H:%M:%S", a
// timestamp with "%Y-%m-%d %H:%M:%S", any other target type with the date format
// followed by " %H:%M:%S".
int64_t getdatetimefromstring(std::string_view text, int target_type,
                              std::string_view std_date_format);

// A2D: the date format first, then "%Y-%m-%d" and "%d.%m.%Y"; the first that parses wins
// (dates before 1970 included); -1 when none does.
int64_t parse_date(std::string_view text, std::string_view std_date_format);
// A2TS: the date format followed by " %H:%M:%S", then "%Y-%m-%dT%H:%M:%S",
// "%Y-%m-%d %H:%M:%S" and "%Y-%m-%d"; the first that parses wins; -1 when none does.
int64_t parse_timestamp(std::string_view text, std::string_view std_date_format);

// Whether every "%" of a date format is followed by one of a A b B c d f H I j M m p S U W
// w x X y Y z Z.
bool is_valid_date_format(std::string_view format);

// Every text form of a date, time or timestamp goes through the same formatting: the value
// broken down as UTC and written with strftime, except that "%Y" writes the year in at
// least four digits (0001, 0999, 1600, 9999), so that a shown date reads back.

// `seconds` read as UTC and formatted so; std::nullopt when the C library cannot break
// the value down. For the text forms of other modules (JSON, SQL, workbooks, print).
std::optional<std::string> utc_text(int64_t seconds, std::string_view format);

// D2A: the date in the date format; every date of years 1 to 9999 shows as itself
// (31.12.1899, 01.03.1600, 30.12.9999), a value beyond them as 1970-01-01.
std::string format_date(int64_t date, std::string_view std_date_format);
// D2AF: as D2A with the given format, which must pass is_valid_date_format
// (else "Invalid date format string: " + format).
std::string format_date_with(int64_t date, std::string_view format);
// T2A: "%H:%M:%S" of the value.
std::string format_time(int64_t time);
// T2AF: the value with the given format, not validated.
std::string format_time_with(int64_t time, std::string_view format);
// TS2A: the date format, a blank and "%H:%M:%S".
std::string format_timestamp(int64_t timestamp, std::string_view std_date_format);
// TS2AF: the value with the given format, validated as for D2AF.
std::string format_timestamp_with(int64_t timestamp, std::string_view format);

// MAKEDATE: builds a value of `target_type` from 32-bit integers, the deepest first:
// timestamp month, day, year, hour, minute [, second]; time hour, minute [, second];
// date month, day, year. A year below 70 means 20xx, 70 to 99 means 19xx. Fields out of
// range carry over. Wrong counts or types throw std::runtime_error, as does a result
// outside years 1 to 9999 ("Date out of range").
int64_t make_date_time(std::span<const int32_t> values, int target_type);

// NOW: the system clock in seconds since the epoch plus an offset.
int64_t current_time_seconds();
// Offset of NOW for an hours argument: a double rounded to whole seconds (halves away
// from zero), an int exactly.
int64_t now_offset_seconds(double hours);
int64_t now_offset_seconds(int32_t hours);
// The system's current offset from UTC (the local time's "%z"), for NOW without argument.
int64_t system_utc_offset_seconds();

// LDDATETIME: the decimal text of a date, time or timestamp literal; a text that is not a
// whole decimal number throws std::runtime_error.
int64_t parse_datetime_literal(std::string_view text);

// The range of date and time arithmetic: 0001-01-01 00:00:00 to 9999-12-31 23:59:59 UTC.
inline constexpr int64_t kFirstDateSeconds = -62135596800;
inline constexpr int64_t kLastDateSeconds = 253402300799;
// The days a date may move by before any date leaves the range: within this bound no
// move overflows.
inline constexpr int64_t kRangeDays = (kLastDateSeconds - kFirstDateSeconds) / kSecondsPerDay + 1;

// Whether `seconds` (a whole count or a double; NaN is not) lies within kFirstDateSeconds
// to kLastDateSeconds: the rule of every check of the range.
template <class Seconds>
[[gnu::always_inline]] constexpr bool within_date_range(Seconds seconds) {
  if constexpr (std::is_floating_point_v<Seconds>)
    return seconds >= static_cast<Seconds>(kFirstDateSeconds) && seconds <= static_cast<Seconds>(kLastDateSeconds);
  else
    return static_cast<int64_t>(seconds) >= kFirstDateSeconds && static_cast<int64_t>(seconds) <= kLastDateSeconds;
}

// `seconds`, or std::runtime_error "Date out of range" outside kFirstDateSeconds to
// kLastDateSeconds.
int64_t checked_date_seconds(int64_t seconds);

// ADDD, DATED, DAYSD, TIMS: day arithmetic at 86400 seconds per day; division and
// remainder truncate toward zero. ADDD and DAYSD results outside years 1 to 9999 throw
// "Date out of range" (checked_date_seconds), never wrap.
int64_t add_days(int64_t date, int64_t days);
// The meaning of ADDD that every layer of the machine computes: `date` moved by `days`
// whole days into `moved`; false (nothing written) where add_days throws.
[[gnu::always_inline]] inline bool move_by_days(int64_t date, int64_t days, int64_t& moved) {
  if (days > kRangeDays || days < -kRangeDays || !within_date_range(date)) return false;
  const int64_t result = date + days * kSecondsPerDay;
  if (!within_date_range(result)) return false;
  moved = result;
  return true;
}
constexpr int64_t day_number(int64_t seconds) { return seconds / kSecondsPerDay; }
// DAYSD: the date of day number `day` (days since 1970-01-01), the epoch moved by `day`
// days; std::runtime_error "Date out of range" where move_by_days answers false.
int64_t date_from_day_number(int64_t day);
constexpr int64_t time_of_day(int64_t seconds) { return seconds % kSecondsPerDay; }

}  // namespace zyl
