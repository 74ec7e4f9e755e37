// Calendar arithmetic: the Gregorian leap rule, month lengths, first weekdays,
// month and weekday names, and the one reading of the local clock.
#pragma once

#include <cstdint>

// A civil date of the Gregorian calendar.
struct CalendarDate {
    std::int16_t year;  // the full year, 1994 not 94
    std::uint8_t month; // 1..12
    std::uint8_t day;   // 1..31
};

// One reading of the local clock; seconds are not kept.
struct ClockReading {
    CalendarDate date;
    std::uint8_t hour;    // 0..23
    std::uint8_t minute;  // 0..59
    std::uint8_t weekday; // 0 = Sunday .. 6 = Saturday
};

// Row 0 a common year, row 1 a leap year; columns by month index (0 = January).
extern const std::int16_t MonthLengths[2][12];

bool IsLeapYear(std::int16_t year);
// 28..31; 0 for a month index outside 0..11.
std::int16_t DaysInMonth(std::int16_t year, int monthIndex);
// Weekday number (0 = Sunday) of day 1 of the month, counted from 1 January 1583.
int FirstWeekdayOfMonth(std::int16_t year, int monthIndex);
// "January".."December"; "" for a month index outside 0..11.
const char* MonthName(int monthIndex);
// "Sun".."Sat"; "" for a weekday outside 0..6.
const char* WeekdayAbbreviation(int weekday);

// The local date, time of day and weekday of one moment.
ClockReading ReadClock();
