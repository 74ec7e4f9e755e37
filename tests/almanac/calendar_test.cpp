// Calendar arithmetic: leap years, month lengths, first weekdays, names, the clock reading.
#include "almanac/core/calendar.h"

#include "kernel/clock.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the calendar functions against fixed values, then against the kernel's own weekday
// calculation over the whole range 1583 to 4045. Month indexes count from 0 and weekdays from
// Sunday as 0, while the clock's dates count months from 1, hence the m + 1 where the two meet.
// The last test alone changes shared state, by installing a clock.
TEST(Calendar, LeapYears)
{
    const std::pair<std::int16_t, bool> cases[] = {
        {1583, false},
        {1600, true},
        {1700, false},
        {1800, false},
        {1900, false},
        {1996, true},
        {2000, true},
        {2100, false},
        {4000, true},
        {4045, false},
    };
    for (auto [year, leap] : cases)
        EXPECT_EQ(IsLeapYear(year), leap) << year;
}

TEST(Calendar, MonthLengths)
{
    EXPECT_EQ(DaysInMonth(1900, 1), 28);
    EXPECT_EQ(DaysInMonth(2000, 1), 29);
    for (std::int16_t year : {1583, 1900, 2000, 4045})
        EXPECT_EQ(DaysInMonth(year, 0), 31);
    // Index 8 is September; 12 and -1 lie just outside 0 to 11 and must give 0 days.
    EXPECT_EQ(DaysInMonth(1994, 8), 30);
    EXPECT_EQ(DaysInMonth(1994, 12), 0);
    EXPECT_EQ(DaysInMonth(1994, -1), 0);
}

TEST(Calendar, FirstWeekdaysOfTheNamedMonths)
{
    struct Case {
        std::int16_t year;
        int monthIndex;
        int weekday;
    };
    const Case cases[] = {
        {1583, 0, 6},
        {2000, 0, 6},
        {2024, 0, 1},
        {1996, 2, 5},
        {4045, 11, 5},
        {1994, 9, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstWeekdayOfMonth(c.year, c.monthIndex), c.weekday) << c.year << "/" << c.monthIndex;
    // Before 1583 no year is counted: the months run as in 1583 with the year's own leap rule.
    EXPECT_EQ(FirstWeekdayOfMonth(1500, 0), 6);
    // 1500 is a century year not divisible by 400, so it has 28 days in February like 1583. 1580
    // is a leap year, so its March starts one weekday later.
    EXPECT_EQ(FirstWeekdayOfMonth(1500, 2), FirstWeekdayOfMonth(1583, 2));
    EXPECT_EQ(FirstWeekdayOfMonth(1580, 2), (FirstWeekdayOfMonth(1583, 2) + 1) % 7);
}

TEST(Calendar, FirstWeekdayAgreesWithTheGregorianCalendarForEveryMonthTheCalendarShows)
{
    for (std::int16_t year = 1583; year <= 4045; ++year) {
        for (int m = 0; m < 12; ++m)
            ASSERT_EQ(FirstWeekdayOfMonth(year, m), w16::WeekdayOf(year, m + 1, 1)) << year << "/" << m + 1;
    }
}

TEST(Calendar, Names)
{
    EXPECT_STREQ(MonthName(0), "January");
    EXPECT_STREQ(MonthName(8), "September");
    EXPECT_STREQ(MonthName(11), "December");
    EXPECT_STREQ(MonthName(12), "");
    for (int m = 0; m < 12; ++m)
        EXPECT_LE(std::strlen(MonthName(m)), 9u);
    EXPECT_STREQ(WeekdayAbbreviation(0), "Sun");
    EXPECT_STREQ(WeekdayAbbreviation(3), "Wed");
    EXPECT_STREQ(WeekdayAbbreviation(6), "Sat");
    EXPECT_STREQ(WeekdayAbbreviation(7), "");
}

TEST(Calendar, ReadClockTakesOneMomentOfTheActiveClock)
{
    // One millisecond before midnight on a Saturday, so a single step must carry through minute,
    // hour, day and weekday together.
    w16::ManualClock clock{{1994, 3, 5, 23, 59, 59, 999}};
    w16::InstallClock(&clock);
    ClockReading before = ReadClock();
    clock.Advance(std::chrono::milliseconds{1});
    ClockReading after = ReadClock();
    // The clock is a local installed by pointer, so it is taken out before it goes out of scope.
    w16::InstallClock(nullptr);

    EXPECT_EQ(before.date.year, 1994);
    EXPECT_EQ(before.date.month, 3);
    EXPECT_EQ(before.date.day, 5);
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.minute, 59);
    EXPECT_EQ(before.weekday, 6);
    EXPECT_EQ(after.date.day, 6);
    EXPECT_EQ(after.hour, 0);
    EXPECT_EQ(after.minute, 0);
    EXPECT_EQ(after.weekday, 0);
}
