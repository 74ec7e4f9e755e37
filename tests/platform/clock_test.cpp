// The clock seam: the W16_LOCAL_TIME form, date arithmetic, and the hand-moved clock.
#include "kernel/clock.h"

#include <gtest/gtest.h>

using namespace w16;
using namespace std::chrono_literals;

TEST(LocalTimeSetting, AcceptsOnlyTheExactFormAndRealMoments)
{
    // What a refused value is reported as: the form, or the first part out of range.
    const char* const form = "is not of the form YYYY-MM-DDTHH:MM";
    struct Case {
        const char* text;
        const char* problem; // nullptr: taken
    };
    const Case cases[] = {
        {"1994-03-05T09:30", nullptr},
        {"2000-02-29T23:59", nullptr},
        {"1583-01-01T00:00", nullptr},
        {"9999-12-31T23:59", nullptr},
        {"1900-02-29T12:00", "has the day 29, outside 1 to 28 in February 1900"}, // not a leap year
        {"1994-04-31T12:00", "has the day 31, outside 1 to 30 in April 1994"},
        {"1994-03-00T12:00", "has the day 0, outside 1 to 31 in March 1994"},
        {"1582-12-31T12:00", "has the year 1582, outside 1583 to 9999"}, // before the Gregorian years the almanac knows
        {"1500-03-05T09:30", "has the year 1500, outside 1583 to 9999"},
        {"1994-13-05T09:30", "has the month 13, outside 1 to 12"},
        {"1994-00-05T09:30", "has the month 0, outside 1 to 12"},
        {"1994-03-05T24:00", "has the hour 24, outside 0 to 23"},
        {"1994-03-05T09:60", "has the minute 60, outside 0 to 59"},
        {"1500-13-32T25:61", "has the year 1500, outside 1583 to 9999"}, // the first part written
        {"1994-3-05T09:30", form},
        {"1994-03-05 09:30", form},
        {"1994-03-05T09:30:00", form},
        {"1994-03-05T09:3x", form},
        {"+994-03-05T09:30", form},
        {"", form},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLocalTimeSetting(c.text).has_value(), c.problem == nullptr) << c.text;
        std::string expected =
            c.problem ? "W16_LOCAL_TIME=\"" + std::string(c.text) + "\" " + c.problem + "; using the system clock" : "";
        EXPECT_EQ(LocalTimeSettingWarning(c.text), expected);
    }
    LocalDateTime t = *ParseLocalTimeSetting("1994-03-05T09:30");
    EXPECT_EQ(t, (LocalDateTime{1994, 3, 5, 9, 30, 0, 0}));
}

TEST(LocalTimeArithmetic, CrossesDaysMonthsAndYears)
{
    EXPECT_EQ(AddMilliseconds({1999, 12, 31, 23, 59, 59, 500}, 500), (LocalDateTime{2000, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(AddMilliseconds({2000, 2, 28, 12, 0, 0, 0}, 86'400'000), (LocalDateTime{2000, 2, 29, 12, 0, 0, 0}));
    EXPECT_EQ(AddMilliseconds({1900, 2, 28, 12, 0, 0, 0}, 86'400'000), (LocalDateTime{1900, 3, 1, 12, 0, 0, 0}));
    EXPECT_EQ(AddMilliseconds({1994, 3, 1, 0, 0, 0, 0}, -1), (LocalDateTime{1994, 2, 28, 23, 59, 59, 999}));
    EXPECT_EQ(WeekdayOf(1994, 3, 5), 6);
    EXPECT_EQ(WeekdayOf(1583, 1, 1), 6);
    EXPECT_EQ(WeekdayOf(2024, 1, 1), 1);
}

TEST(ManualClock, DrivesLocalTimeAndTickCountTogether)
{
    ManualClock clock{{1994, 3, 5, 23, 59, 58, 0}};
    InstallClock(&clock);
    DWORD ticks = GetTickCount();
    clock.Advance(2500ms);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(GetTickCount() - ticks, 2500u);
    EXPECT_EQ(now.wYear, 1994);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 6);
    EXPECT_EQ(now.wDayOfWeek, 0); // Sunday
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 500);

    // Setting the date by hand moves the local time but never the tick count.
    clock.SetLocalTime({1994, 4, 5, 8, 0, 0, 0});
    GetLocalTime(&now);
    EXPECT_EQ(now.wMonth, 4);
    EXPECT_EQ(now.wHour, 8);
    EXPECT_EQ(GetTickCount() - ticks, 2500u);
    clock.Advance(-5s);
    EXPECT_EQ(GetTickCount() - ticks, 2500u);
    InstallClock(nullptr);
}

TEST(PinnedClock, StartsAtItsMomentAndRunsOn)
{
    PinnedClock clock{{1994, 3, 5, 9, 30, 0, 0}};
    LocalDateTime first = clock.Now();
    EXPECT_EQ(first.year, 1994);
    EXPECT_EQ(first.hour, 9);
    EXPECT_EQ(first.minute, 30);
    EXPECT_GE(clock.Elapsed().count(), 0);
}
