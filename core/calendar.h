// The calendar of the language's dates: the proleptic Gregorian calendar from year 1 to
// year 9999. The compiler's date literals and the library's date reads ask it which days
// exist, so that a literal and a read of the same text agree.
#pragma once

#include <cstdint>

namespace zyl {

// The years a date may have.
inline constexpr int64_t kFirstCalendarYear = 1;
inline constexpr int64_t kLastCalendarYear = 9999;

// Every fourth year, except the turns of centuries that 400 does not divide: 2000 is a
// leap year, 1900 and 2100 are not.
constexpr bool is_leap_year(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of `month` (1 to 12) in `year`; 0 for a month that does not exist.
constexpr int days_in_month(int64_t year, int64_t month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Whether `year` lies within years 1 to 9999.
constexpr bool is_calendar_year(int64_t year) {
  return year >= kFirstCalendarYear && year <= kLastCalendarYear;
}

// Whether day `day` of `month` (1 to 12) exists in `year`; 31 April, 29 February 2023 and
// 29 February 1900 do not. The year itself is not checked here.
constexpr bool is_day_of_month(int64_t year, int64_t month, int64_t day) {
  return day >= 1 && day <= days_in_month(year, month);
}

}  // namespace zyl
