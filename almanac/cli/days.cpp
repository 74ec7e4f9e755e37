// Day arithmetic of the terminal views, on the proleptic Gregorian calendar.
#include "almanac/cli/days.h"

#include <cstdio>

// Counted in eras of 400 years from a year that starts in March, so that the
// leap day is the last day of its year and each month's offset is a formula.
long DayNumber(const CalendarDate& date)
{
    const long year = date.year - (date.month <= 2 ? 1 : 0);
    const long era = year / 400; // the years run from 1583, never below zero
    const long yearOfEra = year - era * 400;
    const long monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    const long dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate DateOfDayNumber(long days)
{
    days += 719468;
    const long era = days / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

int WeekdayOf(const CalendarDate& date)
{
    // 1 January 1970 was a Thursday.
    return static_cast<int>(((DayNumber(date) + 4) % 7 + 7) % 7);
}

std::string IsoDate(const CalendarDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, unsigned{date.month}, unsigned{date.day});
    return text;
}

int IsoWeek(const CalendarDate& date)
{
    const long days = DayNumber(date);
    const int fromMonday = (WeekdayOf(date) + 6) % 7;
    // The Thursday of the date's week decides the week's year.
    const CalendarDate thursday = DateOfDayNumber(days - fromMonday + 3);
    const long firstOfYear = DayNumber(CalendarDate{thursday.year, 1, 1});
    return static_cast<int>((DayNumber(thursday) - firstOfYear) / 7 + 1);
}
