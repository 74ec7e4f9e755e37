// keldowan-cli: its views, its JSON and its refusal of bad arguments.
#include "almanac/cli/cli.h"

#include "almanac/cli/textout.h"
#include "kernel/clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs the command line program inside the test process through RunCli and compares its status,
// output and error text as strings. Cli supplies a fixed UTC stamp and, unless told otherwise, no
// wrapping, so whole outputs can be compared to the letter. Tests that rely on the present moment
// use PinnedNow, which installs a manual clock; the day, month and iCalendar tests name their date
// in the arguments instead. The last test calls the text helpers directly.
struct CliRun {
    int status;
    std::string out, err;
};

// With wrap left at 0 long lines come out whole, as the expected text of the ordinary day below
// needs.
CliRun Cli(std::vector<std::string> args, std::size_t wrap = 0)
{
    std::ostringstream out, err;
    CliEnvironment env;
    env.wrapWidth = wrap;
    env.utcStamp = "20261215T120000Z";
    int status = RunCli(args, out, err, env);
    return {status, out.str(), err.str()};
}

// The clock is a member installed by pointer, so TearDown must take it out before the fixture is
// destroyed. googletest builds a new fixture for each test, so each one starts at 9:30 on
// Saturday, 5 March 1994.
class PinnedNow : public ::testing::Test {
protected:
    void SetUp() override { w16::InstallClock(&m_clock); }
    void TearDown() override { w16::InstallClock(nullptr); }
    w16::ManualClock m_clock{{1994, 3, 5, 9, 30, 0, 0}};
};

} // namespace

TEST(CliArguments, BadArgumentsNameThemselvesAndExitWith2)
{
    // The message depends on how far an argument gets: 1994-3-05 fails on its form, 1994-02-29 has
    // the right form but names no day, and 1582-12-31 is a real day outside the range of years.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--date"}, "--date needs a value"},
        {{"--date", "1994-3-05"}, "--date: '1994-3-05' is not a date of the form YYYY-MM-DD"},
        {{"--date", "1994-02-29"}, "--date: '1994-02-29' is not a date of the calendar"},
        {{"--date=1582-12-31"}, "--date: year 1582 is outside 1583 to 4045"},
        {{"--day", "4046-01-01"}, "--day: year 4046 is outside 1583 to 4045"},
        {{"--time", "24:00"}, "--time: '24:00' is not a time"},
        {{"--time", "9:30"}, "--time: '9:30' is not a time"},
        {{"--month", "1994-13"}, "--month: '1994-13' has no month 13"},
        {{"--month", "94-03"}, "--month: '94-03' is not a month"},
        {{"--ics", "1500"}, "--ics: year 1500 is outside 1583 to 4045"},
        {{"--ics", "twenty"}, "--ics: 'twenty' is not a year"},
        {{"--month", "1994-03", "--day", "1994-03-05"}, "--day cannot be combined with --month"},
        {{"--ics", "1994", "--json"}, "--json cannot be combined with --ics"},
        {{"--day", "1994-03-05", "--time", "09:30"}, "--time cannot be combined with --day"},
        {{"--date", "1994-03-05", "--month", "1994-03"}, "--date cannot be combined with --month"},
        {{"--json=yes"}, "--json takes no value"},
    };
    for (const auto& [args, message] : cases) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_TRUE(r.out.empty()) << message;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the program may add more after the message.
        EXPECT_EQ(r.err.rfind(std::string("keldowan-cli: ") + message, 0), 0u) << r.err;
        // The first line break must also be the last character.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST(CliArguments, HelpDescribesEveryOption)
{
    // Help wins over a view asked for in the same call, and counts as success.
    CliRun r = Cli({"--month", "1994-03", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--date", "--time", "--day", "--month", "--ics", "--json", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(PinnedNow, NowAsJson)
{
    CliRun r = Cli({"--json"});
    EXPECT_EQ(r.status, 0);
    // The observances hold line breaks, which must appear in the JSON as a backslash and an n,
    // hence the doubled backslashes here.
    EXPECT_EQ(r.out.rfind("{\"date\": \"March 5, 1994\", \"observances\": \"Navigium Isis\\n\\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"lore\": \"Saturday - the day of Seatere"), std::string::npos);
    EXPECT_NE(r.out.find("\"time\": \"9:30 am\", \"tide\": \"The old Welsh tide of anterth\\nThe modern tide of "
                         "undernoon\\nThe wind of Eurus\\n"),
        std::string::npos);
    EXPECT_NE(r.out.find("\"picture\": \"KELDO000\"}\n"), std::string::npos);
}

TEST_F(PinnedNow, ChosenDateAndTimeMoveTheMoment)
{
    // Covers both spellings, a value as the next argument and one after an equals sign. Hour 0
    // must read as 12 am.
    CliRun r = Cli({"--date", "2024-01-01", "--time=00:05", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"date\": \"January 1, 2024\""), std::string::npos);
    EXPECT_NE(r.out.find("\"lore\": \"Monday - "), std::string::npos); // the weekday follows the chosen date
    EXPECT_NE(r.out.find("\"time\": \"12:05 am\""), std::string::npos);
    EXPECT_NE(r.out.find("\"picture\": \"KELDO025\""), std::string::npos);

    // With the time alone given, the date still comes from the pinned clock.
    CliRun plain = Cli({"--time", "14:05"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.rfind("March 5, 1994\nSaturday - ", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("\n2:05 pm\nThe old Welsh tide of echwydd\n"), std::string::npos) << plain.out;
}

TEST(CliDay, FestivalAndOrdinaryDays)
{
    CliRun festival = Cli({"--day", "2000-02-29", "--json"});
    EXPECT_EQ(festival.status, 0);
    EXPECT_NE(festival.out.find("\"observances\": \"Leap year's day\\n\\n"), std::string::npos) << festival.out;
    EXPECT_NE(festival.out.find("\"lore\": \"Tuesday - "), std::string::npos);
    EXPECT_NE(festival.out.find("\"festival\": true"), std::string::npos);

    CliRun ordinary = Cli({"--day", "1994-01-04"});
    EXPECT_EQ(ordinary.status, 0);
    // The whole output is compared, spelling and punctuation included, so a change to the Tuesday
    // text has to be made here too.
    EXPECT_EQ(ordinary.out,
        "January 4, 1994\n\nNo observances today...\n\n"
        "Tuesday - the day of Mars... also Ares, Tiwaz, Tiw (from whome it is named) Tuisco "
        "and Tyr.\n");
}

TEST(CliMonth, GridAndJson)
{
    CliRun json = Cli({"--month", "1994-10", "--json"});
    // Weekday 6 is Saturday. The 20 festival days listed are the same ones that carry a star in
    // the plain grid below.
    EXPECT_EQ(json.out,
        "{\"year\": 1994, \"month\": 10, \"first_weekday\": 6, \"days\": 31, \"festival_days\": "
        "[1, 2, 3, 5, 7, 9, 11, 12, 13, 14, 15, 17, 18, 23, 24, 25, 27, 28, 30, 31]}\n");

    CliRun grid = Cli({"--month", "1994-10"});
    EXPECT_EQ(grid.status, 0);
    // A day takes three columns, right-aligned, and a fourth for the star or a space. The 1st is a
    // Saturday, so six empty cells, 24 columns, stand before it. A line ending in a day without a
    // star has no trailing space.
    EXPECT_EQ(grid.out,
        "       October 1994\n"
        "Sun Mon Tue Wed Thu Fri Sat\n"
        "                          1*\n"
        "  2*  3*  4   5*  6   7*  8\n"
        "  9* 10  11* 12* 13* 14* 15*\n"
        " 16  17* 18* 19  20  21  22\n"
        " 23* 24* 25* 26  27* 28* 29\n"
        " 30* 31*\n"
        "* festival day\n");

    // The 29th is a festival day and closes the list in 2000, a leap year; in 1900 it must be
    // missing from both the count and the list.
    CliRun leap = Cli({"--month", "2000-02", "--json"});
    EXPECT_NE(leap.out.find("\"days\": 29"), std::string::npos);
    EXPECT_NE(leap.out.find(", 29]"), std::string::npos);
    CliRun common = Cli({"--month", "1900-02", "--json"});
    EXPECT_NE(common.out.find("\"days\": 28"), std::string::npos);
    EXPECT_EQ(common.out.find(", 29]"), std::string::npos);
}

TEST(CliText, TextsLeaveAsUtf8)
{
    CliRun r = Cli({"--ics", "1994"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\xE2\x80\x93"), std::string::npos); // the en dash
    EXPECT_NE(r.out.find("\xC3\xB3"), std::string::npos);     // o acute
    // 0x96 is the en dash in the Windows ANSI code page, so finding it would point to text that
    // left unconverted. UTF-8 can also use that byte inside a letter, as in C3 96, so the check
    // relies on the texts having none.
    EXPECT_EQ(r.out.find('\x96'), std::string::npos);
}

TEST(TextOut, WrapsAtWordsAndEscapesJson)
{
    // "three four" is 10 characters, one over the width, so it breaks although "one two" stays
    // together.
    EXPECT_EQ(WrapText("one two three four", 9), "one two\nthree\nfour");
    EXPECT_EQ(WrapText("a\n\nb c", 3), "a\n\nb c");
    // A word longer than the width keeps its line whole instead of being cut.
    EXPECT_EQ(WrapText("unbreakable word", 5), "unbreakable\nword");
    // The text is 8 bytes but 5 characters, so it just fits.
    EXPECT_EQ(WrapText("\xC3\xA6\xC3\xA6\xC3\xA6 x", 5), "\xC3\xA6\xC3\xA6\xC3\xA6 x"); // counts characters
    EXPECT_EQ(WrapText("left alone", 0), "left alone");
    // Quote, backslash and line break have short escapes; other control characters, here 1, take
    // the four-digit form.
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}
