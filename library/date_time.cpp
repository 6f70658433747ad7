// Dates, times and timestamps: making, printing, parsing and arithmetic, with the range checks.
#include "library/date_time.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/calendar.h"

namespace zyl {

namespace {

// The strftime letters a date format may use after "%".
constexpr std::string_view kDateFormatLetters = "aAbBcdfHIjMmpSUWwxXyYzZ";

// Formats that A2D and A2TS try after the date format.
constexpr std::array<std::string_view, 2> kKnownDateFormats = {"%Y-%m-%d", "%d.%m.%Y"};
constexpr std::array<std::string_view, 3> kKnownTimestampFormats = {
    "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"};

constexpr int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to year-month-01 (month 1-12), proleptic Gregorian.
constexpr int64_t days_from_civil(int64_t year, int64_t month) {
  year -= month <= 2;
  const int64_t era = floor_div(year, 400);
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Seconds of calendar fields read as UTC; the month counts from 0 and every field may lie
// outside its range.
constexpr int64_t seconds_from_fields(int64_t year, int64_t month0, int64_t day, int64_t hour,
                                      int64_t minute, int64_t second) {
  const int64_t full_year = year + floor_div(month0, 12);
  const int64_t month = month0 - floor_div(month0, 12) * 12 + 1;
  const int64_t days = days_from_civil(full_year, month) + day - 1;
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// Whether parsed fields name a day the calendar has: a day of the month beyond the
// month's last day (31 February, 29 February of a common year or of 1900) is refused.
// Day 0, which a format without "%d" leaves, stands for the last day of the month before.
bool names_existing_day(const std::tm& fields) {
  const int64_t year = int64_t{1900} + fields.tm_year;
  const int64_t month = int64_t{fields.tm_mon} + 1;
  return fields.tm_mday == 0 ? days_in_month(year, month) > 0
                             : is_day_of_month(year, month, fields.tm_mday);
}

// Parses into zeroed fields; whether the whole format was matched.
bool parse_fields(std::string_view text, std::string_view format, std::tm& fields) {
  fields = std::tm{};
  std::istringstream input{std::string(text)};
  input.imbue(std::locale::classic());
  const std::string format_text(format);
  input >> std::get_time(&fields, format_text.c_str());
  return !input.fail();
}

// The UTC calendar fields of a value, time-zone name cleared; nullopt when the C library
// cannot convert it.
std::optional<std::tm> utc_fields(int64_t seconds) {
  const auto value = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (gmtime_r(&value, &fields) == nullptr) return std::nullopt;
  fields.tm_zone = nullptr;
  return fields;
}

// The format with every "%Y" replaced by the year of `fields` in at least four digits
// (strftime writes the years before 1000 with fewer: 1 for 0001), so that every date shows
// as one that reads back. "%%" stays as it is.
std::string with_full_year(std::string_view format, const std::tm& fields) {
  std::string out;
  out.reserve(format.size() + 4);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 'Y') {
        const int64_t year = int64_t{1900} + fields.tm_year;
        std::array<char, 32> digits{};
        const int length = std::snprintf(digits.data(), digits.size(), "%s%04lld", year < 0 ? "-" : "",
                                         static_cast<long long>(year < 0 ? -year : year));
        out.append(digits.data(), static_cast<std::size_t>(length));
      } else {
        out.append(format.substr(i, 2));
      }
      ++i;
      continue;
    }
    out += format[i];
  }
  return out;
}

// strftime into a buffer of `size` bytes, grown while the output does not fit.
std::string strftime_text(const std::tm& fields, std::string_view format, std::size_t size) {
  const std::string format_text = with_full_year(format, fields);
  constexpr std::size_t kMaxOutput = std::size_t{1} << 20;
  for (; size <= kMaxOutput; size *= 4) {
    std::vector<char> buffer(size);
    const std::size_t written = std::strftime(buffer.data(), size, format_text.c_str(), &fields);
    if (written > 0 || format.empty()) return std::string(buffer.data(), written);
  }
  return {};
}

// Formats a value as UTC; `what` names the instruction in the conversion error.
std::string format_utc(int64_t seconds, std::string_view format, std::size_t size,
                       std::string_view what) {
  const std::optional<std::tm> fields = utc_fields(seconds);
  if (!fields) {
    throw std::runtime_error("Error " + std::string(what) + ": gmtime_r failed for value: " +
                             std::to_string(seconds));
  }
  return strftime_text(*fields, format, size);
}

// D2A and D2AF show every date of years 1 to 9999 as itself; a value beyond them, which
// only a number taken as a date can give, shows as 0 (1970-01-01).
int64_t clamp_displayable(int64_t date) { return within_date_range(date) ? date : 0; }

void check_date_format(std::string_view format) {
  if (!is_valid_date_format(format)) {
    throw std::runtime_error("Invalid date format string: " + std::string(format));
  }
}

// The first format that parses the text, else -1.
template <std::size_t N>
int64_t parse_with_fallbacks(std::string_view text, const std::string& first,
                             const std::array<std::string_view, N>& fallbacks) {
  if (auto value = parse_date_time(text, first)) return *value;
  for (std::string_view format : fallbacks) {
    if (auto value = parse_date_time(text, format)) return *value;
  }
  return -1;
}

int64_t expand_year(int64_t year) {
  if (year < 70) return 2000 + year;
  if (year < 100) return 1900 + year;
  return year;
}

}  // namespace

int64_t my_timegm(const std::tm& fields) {
  const int64_t seconds =
      seconds_from_fields(int64_t{1900} + fields.tm_year, fields.tm_mon, fields.tm_mday,
                          fields.tm_hour, fields.tm_min, fields.tm_sec);
  return fields.tm_isdst > 0 ? seconds - 3600 : seconds;
}

std::optional<int64_t> parse_date_time(std::string_view text, std::string_view format) {
  std::tm fields{};
  if (!parse_fields(text, format, fields) || !names_existing_day(fields)) return std::nullopt;
  // Year 0, and day 0 of January of year 1, lie before the first date.
  const int64_t seconds = my_timegm(fields);
  if (!within_date_range(seconds)) return std::nullopt;
  return seconds;
}

int64_t to_time_t(std::string_view text, std::string_view format) {
  return parse_date_time(text, format).value_or(-1);
}

int64_t time_to_seconds(std::string_view text, std::string_view format) {
  std::tm fields{};
  parse_fields(text, format, fields);
  return int64_t{fields.tm_hour} * 3600 + int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

int64_t getdatetimefromstring(std::string_view text, int target_type,
                              std::string_view std_date_format) {
  switch (target_type) {
    case kDateType: return to_time_t(text, "%Y-%m-%d");
    case kTimeType: return time_to_seconds(text, "%H:%M:%S");
    case kTimestampType: return to_time_t(text, "%Y-%m-%d %H:%M:%S");
    default: return to_time_t(text, std::string(std_date_format) + " %H:%M:%S");
  }
}

int64_t parse_date(std::string_view text, std::string_view std_date_format) {
  return parse_with_fallbacks(text, std::string(std_date_format), kKnownDateFormats);
}

int64_t parse_timestamp(std::string_view text, std::string_view std_date_format) {
  return parse_with_fallbacks(text, std::string(std_date_format) + " %H:%M:%S",
                              kKnownTimestampFormats);
}

bool is_valid_date_format(std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 == format.size() || kDateFormatLetters.find(format[i + 1]) == std::string_view::npos) {
      return false;
    }
    ++i;
  }
  return true;
}

std::string format_date(int64_t date, std::string_view std_date_format) {
  const std::optional<std::tm> fields = utc_fields(clamp_displayable(date));
  if (!fields) {
    throw std::runtime_error("Error D2A: gmtime returned NULL for value: " + std::to_string(date));
  }
  return strftime_text(*fields, std_date_format, 80);
}

std::string format_date_with(int64_t date, std::string_view format) {
  const std::optional<std::tm> fields = utc_fields(clamp_displayable(date));
  if (!fields) {
    throw std::runtime_error("Error D2AF: gmtime_r failed for value: " + std::to_string(date));
  }
  check_date_format(format);
  return strftime_text(*fields, format, 200);
}

std::optional<std::string> utc_text(int64_t seconds, std::string_view format) {
  const std::optional<std::tm> fields = utc_fields(seconds);
  if (!fields) return std::nullopt;
  return strftime_text(*fields, format, 80);
}

std::string format_time(int64_t time) { return format_utc(time, "%H:%M:%S", 80, "T2A"); }

std::string format_time_with(int64_t time, std::string_view format) {
  return format_utc(time, format, 80, "T2AF");
}

std::string format_timestamp(int64_t timestamp, std::string_view std_date_format) {
  return format_utc(timestamp, std::string(std_date_format) + " %H:%M:%S", 80, "TS2A");
}

std::string format_timestamp_with(int64_t timestamp, std::string_view format) {
  check_date_format(format);
  return format_utc(timestamp, format, 80, "TS2AF");
}

int64_t checked_date_seconds(int64_t seconds) {
  if (!within_date_range(seconds)) throw std::runtime_error("Date out of range");
  return seconds;
}

int64_t add_days(int64_t date, int64_t days) {
  int64_t moved = 0;
  if (!move_by_days(date, days, moved)) throw std::runtime_error("Date out of range");
  return moved;
}

int64_t date_from_day_number(int64_t day) {
  int64_t date = 0;
  if (!move_by_days(0, day, date)) throw std::runtime_error("Date out of range");
  return date;
}

int64_t make_date_time(std::span<const int32_t> values, int target_type) {
  const std::size_t n = values.size();
  auto at = [&](std::size_t i) -> int64_t { return i < n ? values[i] : 0; };
  switch (target_type) {
    case kTimestampType:
      if (n != 5 && n != 6) {
        throw std::runtime_error("Incorrect number of parameters for timestamp conversion");
      }
      return checked_date_seconds(seconds_from_fields(expand_year(at(2)), at(0) - 1, at(1), at(3), at(4), at(5)));
    case kTimeType:
      if (n != 2 && n != 3) {
        throw std::runtime_error("Incorrect number of parameters for time conversion");
      }
      return checked_date_seconds(seconds_from_fields(1970, 0, 1, at(0), at(1), at(2)));
    case kDateType:
      if (n != 3) throw std::runtime_error("Incorrect number of parameters for date conversion");
      return checked_date_seconds(seconds_from_fields(expand_year(at(2)), at(0) - 1, at(1), 0, 0, 0));
    default:
      throw std::runtime_error("Date conversion called with wrong target type");
  }
}

int64_t current_time_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t now_offset_seconds(double hours) {
  // Offsets beyond a million years, and NaN, are no time of day: they give no offset.
  constexpr double kLimit = 1e10;
  if (!std::isfinite(hours) || std::fabs(hours) > kLimit) return 0;
  return std::llround(hours * 3600.0);
}

int64_t now_offset_seconds(int32_t hours) { return int64_t{hours} * 3600; }

int64_t system_utc_offset_seconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  std::array<char, 16> zone{};
  if (std::strftime(zone.data(), zone.size(), "%z", &local) < 5) return 0;
  const int sign = zone[0] == '-' ? -1 : 1;
  const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
  const int minutes = (zone[3] - '0') * 10 + (zone[4] - '0');
  return sign * (int64_t{hours} * 3600 + int64_t{minutes} * 60);
}

int64_t parse_datetime_literal(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::runtime_error("Invalid date literal: " + std::string(text));
  }
  return value;
}

}  // namespace zyl
