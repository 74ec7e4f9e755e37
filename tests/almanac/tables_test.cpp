// Lookups over the observance, tide and weekday-lore tables.
#include "almanac/core/tables.h"

#include "almanac/core/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the lookups by feeding them fixed keys and comparing the texts they return, with the
// edges of each key range included. Months count from 0 and days from 1, so (2, 20) is March 20,
// and weekdays count from 0 for Sunday. LeadingNumber is tested on its own first. Title cuts an
// observance at its first line feed, so a test can name a long entry by its heading; a text
// without one comes back whole.
std::string Title(const char* text)
{
    std::string s = text;
    return s.substr(0, s.find('\n'));
}

std::string Paragraph(const char* text)
{
    std::string s = text;
    std::size_t blank = s.find("\n\n");
    return blank == std::string::npos ? "" : s.substr(blank + 2);
}

} // namespace

TEST(LeadingNumber, ReadsLikeTheRuntimeConversion)
{
    // One sign at most is accepted, and reading stops at the first other character, so "01:30"
    // gives 1. The value wraps in 16 bits: 32768 becomes -32768 and 65537 becomes 1.
    const std::pair<const char*, int> cases[] = {
        {"12;x", 12},
        {"0\n", 0},
        {"", 0},
        {";", 0},
        {" \t\n\v\f\r7", 7},
        {"+5", 5},
        {"-31;", -31},
        {"--3", 0},
        {"+-3", 0},
        {"01:30", 1},
        {"30-04", 30},
        {"9x9", 9},
        {"32767", 32767},
        {"32768", -32768},
        {"65537", 1},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(LeadingNumber(text), value) << '"' << text << '"';
}

TEST(Observances, TheNamedDays)
{
    EXPECT_STREQ(FindObservance(0, 3), "Customary Kalends of January");
    std::string newYear = FindObservance(0, 1);
    EXPECT_EQ(newYear.rfind("Kalends of January, new year's day, Fortuna, Jupiter, Juno\n\n", 0), 0u);
    EXPECT_GT(newYear.size(), std::string("Kalends of January, new year's day, Fortuna, Jupiter, Juno\n\n").size());
    EXPECT_STREQ(FindObservance(0, 4), "No observances today...");
    EXPECT_FALSE(IsFestivalDay(0, 4));
    EXPECT_EQ(Title(FindObservance(1, 29)), "Leap year's day");
    EXPECT_NE(std::string(FindObservance(1, 29)).find("\n\n"), std::string::npos);
    EXPECT_STREQ(FindObservance(11, 25), "The goddess month of Astraea ends\n\nHappy christmas.");
    EXPECT_TRUE(IsFestivalDay(11, 31));
    EXPECT_NE(std::string(FindObservance(11, 31)), "No observances today...");

    const std::pair<std::pair<int, int>, const char*> titles[] = {
        {{2, 5}, "Navigium Isis"},
        {{2, 20},
            "Vernal Equinox, Alban Eilir, Ostara, fifth station of the year, Iduna, the goddess month of "
            "Columbina begins"},
        {{5, 21}, "Summer solstice, midsummer, Litha, Alban Hefin, seventh station of the year, all heras"},
        {{8, 23}, "Autumnal equinox, second station of the year, time of Carpo and Carman"},
        {{9, 31}, "Samhain eve, all hallow's eve, the goddess month of Samhain begins"},
        {{11, 21}, "Winter solstice, yule, midwinter, Alban Arthuan, fourth station of the year"},
    };
    for (auto [date, title] : titles)
        EXPECT_EQ(Title(FindObservance(date.first, date.second)), title);

    // Paragraphs whose wording once left a reader to guess (whose daughter, which
    // markets) or ran past the main screen's box.
    const std::pair<std::pair<int, int>, const char*> paragraphs[] = {
        {{5, 1},
            "Carna, Macrobius's goddess of the vital organs, got beans and bacon fat: the Bean Kalends. Ovid merges "
            "her with Cardea of the hinges. Juno Moneta, Mars and the Storms had temple birthdays. \xC6rra Litha, "
            "'earlier Litha', is Bede's June."},
        {{5, 15},
            "Once Vesta's sweepings had gone to the Tiber, business was lawful. Ovid asked the wife of Jupiter's "
            "flamen when his own daughter might marry: not before this day."},
        {{8, 20},
            "Markets filled 20\x96"
            "23 September after the Roman Games, just as markets filled 14\x96"
            "19 July after "
            "Apollo's games. Haustm\xE1nu\xF0ur, Iceland's autumn month, begins soon."},
    };
    for (auto [date, paragraph] : paragraphs)
        EXPECT_EQ(Paragraph(FindObservance(date.first, date.second)), paragraph)
            << MonthName(date.first) << " " << date.second;
}

TEST(Observances, DayZeroMeetsTheClosingEntryInEveryMonth)
{
    // Day 0 equals the number that closes a list, so a lookup that compared before testing for the
    // end would return the closing entry as an observance.
    for (int m = 0; m < 12; ++m) {
        EXPECT_STREQ(FindObservance(m, 0), "No observances today...") << m;
        EXPECT_FALSE(IsFestivalDay(m, 0)) << m;
    }
}

TEST(Observances, MonthsOutsideTheTableGiveTheDefault)
{
    EXPECT_STREQ(FindObservance(12, 1), "No observances today...");
    EXPECT_STREQ(FindObservance(-1, 1), "No observances today...");
    EXPECT_FALSE(IsFestivalDay(12, 1));
}

TEST(Tides, RangesIncludeTheirStartAndExcludeTheirEnd)
{
    // Hour and minute, then the index of the expected TideTable entry. Entry 3 takes 10:30 but no
    // longer 13:30, and entry 7 runs over midnight, from 22:30 up to 1:29.
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{1, 30}, 0},
        {{4, 29}, 0},
        {{4, 30}, 1},
        {{9, 30}, 2},
        {{10, 30}, 3},
        {{13, 29}, 3},
        {{13, 30}, 4},
        {{22, 29}, 6},
        {{22, 30}, 7},
        {{23, 59}, 7},
        {{0, 0}, 7},
        {{1, 29}, 7},
    };
    for (auto [time, entry] : cases) {
        std::string expected = TideTable[entry];
        // What stands before the first semicolon in the table entry is not part of the text
        // returned.
        EXPECT_EQ(FindTide(time.first, time.second), expected.substr(expected.find(';') + 1))
            << time.first << ":" << time.second;
    }
    EXPECT_STREQ(FindTide(1, 30),
        "The old Welsh tide of pylgaint\nThe modern tide of uht\nThe wind of Aquilo\n"
        "The direction of north-east\nThe virtues of stillness, sleep and death");
}

TEST(WeekdayLore, EachWeekdayFindsItsOwnText)
{
    for (int weekday = 0; weekday < 7; ++weekday)
        EXPECT_EQ(FindWeekdayLore(weekday), WeekdayLoreTable[weekday]) << weekday;
    EXPECT_EQ(std::string(FindWeekdayLore(3)).rfind("Wednesday - ", 0), 0u);
    // Numbers outside 0 to 6 give a single space, not an empty text.
    EXPECT_STREQ(FindWeekdayLore(7), " ");
    EXPECT_STREQ(FindWeekdayLore(-1), " ");
}
