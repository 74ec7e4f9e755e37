// The today view: the five texts of a clock reading and which of them change.
#include "almanac/core/todayview.h"

#include "almanac/core/tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds clock readings to RefreshTodayView and checks which groups of texts it reports as changed.
// The TodayView carries the last reading from call to call, so the order of calls on one view
// matters and a new view reports everything. At builds a reading with the month counted from 1 and
// takes the weekday as given, without deriving it from the date; its casts are needed because
// braces refuse to narrow an int. TideText gives the expected tide text of a table entry.
ClockReading At(int year, int month, int day, int hour, int minute, int weekday)
{
    return {{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)},
        static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(weekday)};
}

std::string TideText(int entry)
{
    std::string s = TideTable[entry];
    return s.substr(s.find(';') + 1);
}

} // namespace

TEST(TodayView, FirstCallGivesEverything)
{
    TodayView view;
    TodayUpdate u = RefreshTodayView(view, At(1994, 3, 5, 9, 30, 6));
    ASSERT_TRUE(u.hasDateGroup);
    EXPECT_STREQ(u.dateText, "March 5, 1994");
    EXPECT_EQ(std::string(u.observanceText).substr(0, std::string(u.observanceText).find('\n')), "Navigium Isis");
    EXPECT_STREQ(u.loreText, WeekdayLoreTable[6]);
    ASSERT_TRUE(u.hasTimeGroup);
    EXPECT_STREQ(u.timeText, "9:30 am");
    EXPECT_EQ(u.tideText, TideText(2));
    EXPECT_TRUE(u.dayChanged);
}

TEST(TodayView, FollowingCallsGiveOnlyWhatChanged)
{
    struct Step {
        ClockReading reading;
        bool date, time, dayChanged;
    };
    // Each row is judged against the one before it. The fourth keeps both the day number and the
    // time, so only a comparison that includes the month notices it; the fifth needs the year in
    // the same way.
    const Step steps[] = {
        {At(1994, 3, 5, 9, 30, 6), true, true, true},
        {At(1994, 3, 5, 9, 30, 6), false, false, false}, // same minute
        {At(1994, 3, 5, 9, 31, 6), false, true, false},  // next minute
        {At(1994, 4, 5, 9, 31, 2), true, false, true},   // a month later: same day of the month
        {At(1995, 4, 5, 9, 31, 3), true, false, true},   // only the year differs
        {At(1995, 4, 6, 9, 31, 4), true, false, true},
    };
    TodayView view;
    for (const Step& s : steps) {
        TodayUpdate u = RefreshTodayView(view, s.reading);
        EXPECT_EQ(u.hasDateGroup, s.date);
        EXPECT_EQ(u.hasTimeGroup, s.time);
        EXPECT_EQ(u.dayChanged, s.dayChanged);
    }
}

TEST(TodayView, MidnightChangesBothGroupsAndTheDay)
{
    TodayView view;
    // This call only sets the view's state; its result is not needed.
    RefreshTodayView(view, At(1994, 1, 31, 23, 59, 1));
    TodayUpdate u = RefreshTodayView(view, At(1994, 2, 1, 0, 0, 2));
    EXPECT_TRUE(u.hasDateGroup);
    EXPECT_TRUE(u.hasTimeGroup);
    EXPECT_TRUE(u.dayChanged);
    EXPECT_STREQ(u.dateText, "February 1, 1994");
    EXPECT_STREQ(u.timeText, "12:00 am");
    // The reading's month 2 is index 1 in the observance table.
    EXPECT_STREQ(u.observanceText, FindObservance(1, 1));
}

TEST(TodayView, TwelveHourClockTexts)
{
    struct Case {
        int hour, minute;
        const char* text;
        int tide;
    };
    // Hours 0 and 12 both show as 12, and 13 shows as 1. The last column is the TideTable index:
    // entry 3 still holds at 12:30, and 13:30 is the first minute of entry 4.
    const Case cases[] = {
        {0, 0, "12:00 am", 7},
        {0, 5, "12:05 am", 7},
        {1, 29, "1:29 am", 7},
        {9, 30, "9:30 am", 2},
        {10, 30, "10:30 am", 3},
        {11, 59, "11:59 am", 3},
        {12, 0, "12:00 pm", 3},
        {12, 30, "12:30 pm", 3},
        {13, 30, "1:30 pm", 4},
        {14, 5, "2:05 pm", 4},
        {22, 30, "10:30 pm", 7},
        {23, 59, "11:59 pm", 7},
    };
    for (const Case& c : cases) {
        // A new view for each case makes every call a first one, so the time and tide texts are
        // filled in whatever the row before was.
        TodayView view;
        TodayUpdate u = RefreshTodayView(view, At(1994, 3, 5, c.hour, c.minute, 6));
        EXPECT_STREQ(u.timeText, c.text);
        EXPECT_EQ(u.tideText, TideText(c.tide)) << c.text;
    }
}
