// The date-picture table and its resource names.
#include "almanac/core/datepics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Checks DatePictureName, which turns a month and a day, both counted from 1, into a resource name
// from KELDO000 to KELDO036. Single dates come first, then different years with the same day, then
// a sweep that collects every name that can occur.
TEST(DatePictures, NamesOfTheNamedDates)
{
    struct Case {
        int month, day;
        const char* name;
    };
    const Case cases[] = {
        {1, 2, "KELDO000"},
        {2, 22, "KELDO000"},
        {1, 1, "KELDO025"},
        {3, 5, "KELDO000"},
        {3, 14, "KELDO005"},
        {8, 13, "KELDO015"},
        {11, 13, "KELDO021"},
        {7, 29, "KELDO014"},
        {9, 13, "KELDO017"},
        {7, 25, "KELDO036"},
        {12, 28, "KELDO024"},
        {8, 19, "KELDO026"},
        {12, 31, "KELDO000"},
    };
    for (const Case& c : cases) {
        CalendarDate date{1994, static_cast<std::uint8_t>(c.month), static_cast<std::uint8_t>(c.day)};
        EXPECT_STREQ(DatePictureName(date), c.name) << c.month << "/" << c.day;
    }
}

TEST(DatePictures, TheYearIsIgnored)
{
    for (std::int16_t year : {1583, 1994, 2000, 4045})
        EXPECT_STREQ(DatePictureName({year, 2, 22}), "KELDO000") << year;
}

TEST(DatePictures, EveryDateNamesOneOfThe37AndPicture30IsNeverChosen)
{
    std::set<std::string> seen;
    for (std::uint8_t month = 1; month <= 12; ++month) {
        // Each month runs to 31, so days that do not exist, such as 31 February, must also give a
        // valid name.
        for (std::uint8_t day = 1; day <= 31; ++day)
            seen.insert(DatePictureName({2000, month, day}));
    }
    EXPECT_EQ(seen.count("KELDO030"), 0u);
    for (const std::string& name : seen) {
        ASSERT_EQ(name.size(), 8u);
        // The number follows the five letters of KELDO; "036" reads as 36.
        EXPECT_LE(std::stoi(name.substr(5)), 36);
    }
    EXPECT_EQ(seen.size(), 36u); // all but picture 30
}
