// Holds the built-in observance table to its shape, so that an edit of its content cannot break it.
#include "almanac/core/calendar.h"
#include "almanac/core/observance_data.h"
#include "almanac/core/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Walks the built-in observance lists entry by entry and compares what it finds with fixed
// expectations. ReadList gathers one month's entries and its closing entry, and both tests build
// on that result. The first holds the days, the closing entries and IsFestivalDay to the lists
// below, where index 0 is January. The second checks the form and encoding of each text and that
// FindObservance returns it whole.
const std::vector<int> DaysWithEntries[12] = {
    {1, 2, 3, 5, 6, 8, 10, 11, 12, 13, 15, 16, 17, 20, 21, 22, 23, 24, 25, 28, 30, 31},
    {1, 2, 4, 5, 9, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 27, 29},
    {1, 2, 3, 5, 6, 7, 11, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 28, 30, 31},
    {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 23, 25, 28, 29},
    {1, 2, 3, 4, 7, 9, 11, 12, 13, 14, 15, 16, 17, 18, 20, 23, 24, 29, 30},
    {1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 21, 24, 27, 28, 29},
    {1, 3, 6, 7, 8, 10, 11, 14, 15, 19, 21, 23, 25, 26, 28, 29, 31},
    {1, 4, 5, 6, 8, 9, 12, 13, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
    {1, 2, 5, 6, 7, 13, 14, 19, 20, 21, 23, 28, 29, 30},
    {1, 2, 3, 5, 7, 9, 11, 12, 13, 14, 15, 17, 18, 23, 24, 25, 27, 28, 30, 31},
    {1, 2, 3, 5, 8, 9, 10, 11, 13, 14, 16, 20, 22, 23, 24, 25, 27, 28, 29, 30},
    {1, 3, 4, 5, 6, 8, 10, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 28, 31},
};

struct Entry {
    int day;
    std::string text;
};

// Walks one month's list by hand, without the lookup under test.
std::vector<Entry> ReadList(int monthIndex, std::string& closing)
{
    std::vector<Entry> entries;
    // The loop has no condition of its own: a leading number of 0 ends it, so each month's list
    // needs a closing entry. Both "" and "0\n" read as 0.
    for (const char* entry = FirstObservanceEntry(monthIndex);; entry = NextObservanceEntry(entry)) {
        if (LeadingNumber(entry) == 0) {
            closing = entry;
            return entries;
        }
        // The text begins after the first semicolon, so any later one stays part of it.
        const char* semicolon = std::strchr(entry, ';');
        entries.push_back({LeadingNumber(entry), semicolon ? semicolon + 1 : ""});
    }
}

} // namespace

TEST(ObservanceTable, HoldsExactlyTheListedDaysWithTheirClosingEntries)
{
    int total = 0;
    for (int m = 0; m < 12; ++m) {
        std::string closing;
        std::vector<Entry> entries = ReadList(m, closing);
        std::vector<int> days;
        for (const Entry& e : entries)
            days.push_back(e.day);
        // Comparing whole vectors also catches a day listed twice or out of order.
        EXPECT_EQ(days, DaysWithEntries[m]) << MonthName(m);
        EXPECT_EQ(closing, m < 2 ? "" : "0\n") << MonthName(m);
        // All 31 numbers are tried in each month, so April 31 must come out as no festival too.
        for (int day = 1; day <= 31; ++day) {
            bool listed = std::find(days.begin(), days.end(), day) != days.end();
            EXPECT_EQ(IsFestivalDay(m, day), listed) << MonthName(m) << " " << day;
        }
        total += static_cast<int>(entries.size());
    }
    // The sum of the twelve lists above, from 22 in January to 21 in December; adding or removing
    // an entry means changing both.
    EXPECT_EQ(total, 237);
    EXPECT_EQ(ObservanceListStart[0], 0);
}

TEST(ObservanceTable, EntriesKeepTheirShapeAndLimits)
{
    int titleOnly = 0;
    std::size_t textBytes = 0;
    std::string everything;
    for (int m = 0; m < 12; ++m) {
        std::string closing;
        for (const Entry& e : ReadList(m, closing)) {
            std::string where = std::string(MonthName(m)) + " " + std::to_string(e.day);
            std::size_t titleEnd = e.text.find('\n');
            std::string title = e.text.substr(0, titleEnd);
            EXPECT_FALSE(title.empty()) << where;
            EXPECT_LE(title.size(), 127u) << where;
            // A limit of its own: the longest title, the two line feeds and the longest paragraph
            // would come to 127 + 2 + 324 = 453.
            EXPECT_LE(e.text.size(), 388u) << where;
            EXPECT_EQ(title.find_first_of("\r\t"), std::string::npos) << where;
            EXPECT_NE(title.back(), ' ') << where;
            if (titleEnd == std::string::npos) {
                ++titleOnly;
            } else {
                // A blank line, then one paragraph with no further line breaks.
                ASSERT_EQ(e.text.compare(titleEnd, 2, "\n\n"), 0) << where;
                // The assertion before this must stop the test on failure: with a single line feed
                // at the end of the text, titleEnd + 2 would lie past the end and substr would
                // throw.
                std::string paragraph = e.text.substr(titleEnd + 2);
                EXPECT_FALSE(paragraph.empty()) << where;
                EXPECT_LE(paragraph.size(), 324u) << where;
                EXPECT_EQ(paragraph.find_first_of("\n\r\t"), std::string::npos) << where;
            }
            EXPECT_EQ(FindObservance(m, e.day), e.text) << where;
            textBytes += e.text.size();
            everything += e.text;
        }
    }
    EXPECT_EQ(titleOnly, 28);
    EXPECT_GT(textBytes, 33'000u);
    EXPECT_LT(textBytes, 39'000u);
    // The en dash, o acute and ae of the Windows-1252 texts are there as single bytes.
    EXPECT_NE(everything.find('\x96'), std::string::npos);
    EXPECT_NE(everything.find('\xF3'), std::string::npos);
    EXPECT_NE(everything.find_first_of("\xE6\xC6"), std::string::npos);
    // E2 80 begins the UTF-8 form of the en dash (E2 80 93), which is the single byte 96 in
    // Windows-1252.
    EXPECT_EQ(everything.find("\xE2\x80"), std::string::npos) << "UTF-8 left in the table";
}
