// Calendar arithmetic and the clock reading.
#include "almanac/core/calendar.h"

#include "kernel/clock.h"

const std::int16_t MonthLengths[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

static const char MonthNames[12][16] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};

static const char WeekdayAbbreviations[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsLeapYear(std::int16_t year)
{
    bool leap = year % 4 == 0;
    if (year % 100 == 0)
        leap = year % 400 == 0;
    return leap;
}

std::int16_t DaysInMonth(std::int16_t year, int monthIndex)
{
    if (monthIndex < 0 || monthIndex > 11)
        return 0;
    return MonthLengths[IsLeapYear(year) ? 1 : 0][monthIndex];
}

int FirstWeekdayOfMonth(std::int16_t year, int monthIndex)
{
    // r counts days after a Saturday: 1 January 1583 was one. Reducing after
    // every step keeps it within 16 bits however far the years run.
    std::int16_t r = 0;
    for (std::int16_t y = 1583; y < year; ++y)
        r = static_cast<std::int16_t>((r + (IsLeapYear(y) ? 366 : 365)) % 7);
    for (int m = 0; m < monthIndex && m < 12; ++m)
        r = static_cast<std::int16_t>((r + DaysInMonth(year, m)) % 7);
    return r == 0 ? 6 : r - 1;
}

const char* MonthName(int monthIndex)
{
    return monthIndex >= 0 && monthIndex < 12 ? MonthNames[monthIndex] : "";
}

const char* WeekdayAbbreviation(int weekday)
{
    return weekday >= 0 && weekday < 7 ? WeekdayAbbreviations[weekday] : "";
}

ClockReading ReadClock()
{
    // One GetLocalTime call, so that date, time and weekday are of the same moment.
    w16::SYSTEMTIME now;
    w16::GetLocalTime(&now);
    ClockReading reading;
    reading.date.year = static_cast<std::int16_t>(now.wYear);
    reading.date.month = static_cast<std::uint8_t>(now.wMonth);
    reading.date.day = static_cast<std::uint8_t>(now.wDay);
    reading.hour = static_cast<std::uint8_t>(now.wHour);
    reading.minute = static_cast<std::uint8_t>(now.wMinute);
    reading.weekday = static_cast<std::uint8_t>(now.wDayOfWeek);
    return reading;
}
