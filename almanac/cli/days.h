// Day arithmetic of the terminal views: days counted on, ISO dates and ISO week numbers.
#pragma once

#include "almanac/core/calendar.h"

#include <string>

// Days since 1 January 1970 (negative before), for stepping through a range of dates.
long DayNumber(const CalendarDate& date);
CalendarDate DateOfDayNumber(long days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(const CalendarDate& date);
// "YYYY-MM-DD".
std::string IsoDate(const CalendarDate& date);
// The ISO 8601 week (1..53) that holds the date: weeks start on Monday, and
// week 1 is the one with the year's first Thursday.
int IsoWeek(const CalendarDate& date);
