// keldowan-cli: its views, its JSON and its refusal of bad arguments.
#include "almanac/cli/cli.h"

#include "almanac/cli/days.h"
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

CliRun Cli(std::vector<std::string> args, std::size_t wrap = 0, bool terminal = false)
{
    std::ostringstream out, err;
    CliEnvironment env;
    env.wrapWidth = wrap;
    env.terminal = terminal;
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
        {{"--next", "0"}, "--next: '0' is not a number of days from 1 to 3660"},
        {{"--next", "3661"}, "--next: '3661' is not a number of days"},
        {{"--next", "7d"}, "--next: '7d' is not a number of days"},
        {{"--next", "10", "--date", "4045-12-25"}, "--next: 10 days from 4045-12-25 run past the year 4045"},
        {{"--next", "3", "--day", "1994-03-05"}, "--day cannot be combined with --next"},
        {{"--find", ""}, "--find wants some text to look for"},
        {{"--find", "  "}, "--find wants some text to look for"},
        {{"--find", "isis", "--date", "1994-03-05"}, "--date cannot be combined with --find"},
        {{"--year", "1582"}, "--year: year 1582 is outside 1583 to 4045"},
        {{"--year", "27"}, "--year: '27' is not a year of four digits"},
        {{"--year", "2027", "--month", "2027-01"}, "--month cannot be combined with --year"},
        {{"--monday"}, "--monday goes with the grid of --month or --year"},
        {{"--week-numbers", "--day", "1994-03-05"}, "--week-numbers goes with the grid"},
        {{"--month", "1994-03", "--monday", "--json"},
            "--monday goes with the grid of --month or --year, without --json"},
        {{"--monday=1"}, "--monday takes no value"},
        {{"--ics", "2027-03-01..2027-02-28"}, "--ics: the range 2027-03-01..2027-02-28 ends before it starts"},
        {{"--ics", "2027-03-01..2027-02-30"}, "--ics: '2027-02-30' is not a date of the calendar"},
        {{"--ics", "2027-03-01..4046-01-01"}, "--ics: year 4046 is outside 1583 to 4045"},
        {{"--ics", "2027-03-01.."}, "--ics: '' is not a date of the form YYYY-MM-DD"},
        {{"--ics", "2027-3"}, "--ics: '2027-3' is not a year of four digits or a range YYYY-MM-DD..YYYY-MM-DD"},
    };
    for (const auto& [args, message] : cases) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_TRUE(r.out.empty()) << message;
        EXPECT_EQ(r.err.rfind(std::string("keldowan-cli: ") + message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST(CliArguments, HelpDescribesEveryOption)
{
    CliRun r = Cli({"--month", "1994-03", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--date", "--time", "--day", "--next", "--find", "--month", "--year", "--monday",
             "--week-numbers", "--ics", "--json", "--help", "--version", "COLUMNS", "FIRST..LAST"})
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

TEST(CliDays, DayNumbersIsoDatesAndWeeks)
{
    // Every month's first day, stepped to by day numbers, has the weekday the almanac gives it.
    for (int year = 1583; year <= 4045; ++year)
        for (int month = 1; month <= 12; ++month) {
            const CalendarDate first{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), 1};
            const CalendarDate back = DateOfDayNumber(DayNumber(first));
            ASSERT_TRUE(back.year == first.year && back.month == first.month && back.day == 1) << year;
            ASSERT_EQ(WeekdayOf(first), FirstWeekdayOfMonth(first.year, month - 1)) << year << "-" << month;
        }
    EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(DayNumber({2000, 3, 1}) - DayNumber({2000, 2, 28}), 2);
    EXPECT_EQ(DayNumber({1900, 3, 1}) - DayNumber({1900, 2, 28}), 1);
    EXPECT_EQ(IsoDate({1994, 3, 5}), "1994-03-05");

    const std::pair<CalendarDate, int> weeks[] = {
        {{2027, 1, 1}, 53},
        {{2026, 12, 28}, 53},
        {{2027, 1, 4}, 1},
        {{2024, 12, 30}, 1},
        {{2020, 12, 31}, 53},
        {{2021, 1, 3}, 53},
        {{2021, 1, 4}, 1},
        {{2008, 12, 29}, 1},
        {{1994, 3, 5}, 9},
        {{2027, 12, 31}, 52},
    };
    for (const auto& [date, week] : weeks)
        EXPECT_EQ(IsoWeek(date), week) << IsoDate(date);
}

TEST(CliText, WrapWidthComesFromColumnsThenTheTerminal)
{
    const struct {
        const char* columns;
        int terminal;
        std::size_t width;
    } cases[] = {
        {nullptr, 0, 80},
        {nullptr, 120, 120},
        {"100", 120, 100},
        {"100", 0, 100},
        {"", 90, 90},
        {"wide", 90, 90},
        {"0", 0, 80},
        {"-5", 0, 80},
        {"12", 0, 20},
        {nullptr, 8, 20},
        {"50x", 70, 70},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseWrapWidth(c.columns, c.terminal), c.width)
            << (c.columns ? c.columns : "unset") << " " << c.terminal;
}

TEST(CliText, SearchFoldingIsBlindToCaseAndAccents)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Navigium ISIS", "navigium isis"},
        {"\xC3\x8D"
         "sis",
            "isis"},                      // I acute
        {"I\xCC\x81sis", "isis"},         // I and a combining acute
        {"\xC3\x86thelred", "aethelred"}, // AE ligature
        {"Stra\xC3\x9F"
         "e",
            "strasse"},
        {"\xC5\x92uvre \xC5\xA0"
         "ar",
            "oeuvre sar"},                          // OE ligature, S caron
        {"\xC3\x97 \xC3\xB7", "\xC3\x97 \xC3\xB7"}, // signs stay as they are
        {"\xCE\x91\xCE\xB8", "\xCE\x91\xCE\xB8"},   // Greek is left alone
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(FoldForSearch(text), folded) << text;
}

TEST(CliFind, FindsInCalendarOrderBlindToCaseAndAccents)
{
    const std::pair<const char*, const char*> cases[] = {
        {"isis", "March 5\n  Navigium Isis\n"}, {"NAVIGIUM", "March 5\n  Navigium Isis\n"},
        {"\xC3\xADsis", "March 5\n  Navigium Isis\n"},     // the user typed an accent the text lacks
        {"leap year", "February 29\n  Leap year's day\n"}, // the leap day is found in any year
    };
    for (const auto& [text, first] : cases) {
        CliRun r = Cli({"--find", text});
        EXPECT_EQ(r.status, 0) << text;
        EXPECT_EQ(r.out.rfind(first, 0), 0u) << text << ": " << r.out;
        EXPECT_TRUE(r.err.empty());
    }
    // Later matches follow in calendar order.
    CliRun isis = Cli({"--find", "isis", "--json"});
    const std::size_t march = isis.out.find("\"month\": 3, \"day\": 5");
    const std::size_t august = isis.out.find("\"month\": 8, \"day\": 27");
    EXPECT_NE(march, std::string::npos);
    EXPECT_NE(august, std::string::npos);
    EXPECT_LT(march, august);
    EXPECT_EQ(isis.out.rfind("{\"find\": \"isis\", \"days\": [{\"month\": 3, \"day\": 5, \"date\": \"March 5\", "
                             "\"observances\": \"Navigium Isis\\n\\n",
                  0),
        0u)
        << isis.out;
    // A text from the observances themselves, accented in the table: found unaccented too.
    CliRun accented = Cli({"--find", "Perchta"});
    EXPECT_EQ(accented.status, 0);

    CliRun none = Cli({"--find", "no such observance"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_EQ(none.err, "keldowan-cli: no observance holds 'no such observance'\n");
    CliRun noneAsJson = Cli({"--find", "no such observance", "--json"});
    EXPECT_EQ(noneAsJson.status, 1);
    EXPECT_EQ(noneAsJson.out, "{\"find\": \"no such observance\", \"days\": []}\n");
}

TEST_F(PinnedNow, NextDaysFromTodayOrTheChosenDate)
{
    const struct {
        std::vector<std::string> args;
        const char* from;
        std::vector<const char*> days; // the festival days listed
    } cases[] = {
        {{"--next", "1", "--date", "1994-03-05", "--json"}, "1994-03-05", {"1994-03-05"}},
        {{"--next", "3", "--date", "1994-10-01", "--json"}, "1994-10-01", {"1994-10-01", "1994-10-02", "1994-10-03"}},
        {{"--next", "4", "--date", "1994-10-03", "--json"}, "1994-10-03", {"1994-10-03", "1994-10-05"}},
        {{"--next", "2", "--date", "2026-12-31", "--json"}, "2026-12-31", {"2026-12-31", "2027-01-01"}},
        {{"--next", "2", "--json"}, "1994-03-05", {"1994-03-05", "1994-03-06"}}, // from the pinned today
    };
    for (const auto& c : cases) {
        CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("{\"from\": \"") + c.from + "\"", 0), 0u) << r.out;
        std::vector<std::string> listed;
        for (std::size_t at = r.out.find("\"iso_date\": \""); at != std::string::npos;
             at = r.out.find("\"iso_date\": \"", at + 1))
            listed.push_back(r.out.substr(at + 13, 10));
        EXPECT_EQ(listed, std::vector<std::string>(c.days.begin(), c.days.end())) << c.from;
    }
    CliRun plain = Cli({"--next", "3", "--date", "1994-10-03"}, 40);
    EXPECT_EQ(plain.out.rfind("Monday, October 3, 1994\n  ", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("\n\nWednesday, October 5, 1994\n  "), std::string::npos) << plain.out;
    for (std::size_t at = 0, end; at < plain.out.size(); at = end + 1) {
        end = plain.out.find('\n', at);
        EXPECT_LE(end - at, 40u) << plain.out.substr(at, end - at);
    }
    CliRun quiet = Cli({"--next", "1", "--date", "1994-10-04"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "No observances from October 4, 1994 to October 4, 1994.\n");
}

TEST_F(PinnedNow, IsoDatesInJson)
{
    EXPECT_NE(Cli({"--json"}).out.find("\"iso_date\": \"1994-03-05\""), std::string::npos);
    EXPECT_NE(Cli({"--date", "2024-01-01", "--json"}).out.find("\"iso_date\": \"2024-01-01\""), std::string::npos);
    EXPECT_NE(Cli({"--day", "2000-02-29", "--json"}).out.find("\"iso_date\": \"2000-02-29\""), std::string::npos);
}

TEST_F(PinnedNow, MonthMarksTodayAndTakesMondayAndWeekNumbers)
{
    const struct {
        std::vector<std::string> args;
        bool terminal;
        const char* grid;
    } cases[] = {
        {{"--month", "1994-03"}, false,
            "        March 1994\n"
            "Sun Mon Tue Wed Thu Fri Sat\n"
            "          1*  2*  3*  4 [ 5]*\n"
            "  6*  7*  8   9  10  11* 12\n"
            " 13  14* 15* 16* 17* 18* 19*\n"
            " 20* 21* 22  23* 24* 25* 26\n"
            " 27  28* 29  30* 31*\n"
            "* festival day  [ ] today\n"},
        {{"--month", "1994-03"}, true,
            "        March 1994\n"
            "Sun Mon Tue Wed Thu Fri Sat\n"
            "          1*  2*  3*  4  \x1b[7m 5\x1b[0m*\n"
            "  6*  7*  8   9  10  11* 12\n"
            " 13  14* 15* 16* 17* 18* 19*\n"
            " 20* 21* 22  23* 24* 25* 26\n"
            " 27  28* 29  30* 31*\n"
            "* festival day\n"},
        {{"--month", "1994-03", "--monday", "--week-numbers"}, false,
            "          March 1994\n"
            "Wk Mon Tue Wed Thu Fri Sat Sun\n"
            " 9       1*  2*  3*  4 [ 5]* 6*\n" // the festival today's mark takes the next blank
            "10   7*  8   9  10  11* 12  13\n"
            "11  14* 15* 16* 17* 18* 19* 20*\n"
            "12  21* 22  23* 24* 25* 26  27\n"
            "13  28* 29  30* 31*\n"
            "* festival day  [ ] today\n"},
        {{"--month", "1994-10", "--week-numbers"}, false, // a Sunday row takes the week of its Monday
            "         October 1994\n"
            "Wk Sun Mon Tue Wed Thu Fri Sat\n"
            "39                           1*\n"
            "40   2*  3*  4   5*  6   7*  8\n"
            "41   9* 10  11* 12* 13* 14* 15*\n"
            "42  16  17* 18* 19  20  21  22\n"
            "43  23* 24* 25* 26  27* 28* 29\n"
            "44  30* 31*\n"
            "* festival day\n"},
    };
    for (const auto& c : cases) {
        CliRun r = Cli(c.args, 0, c.terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.grid);
    }
}

TEST_F(PinnedNow, YearIsTwelveMonthsThreeAbreastIn80Columns)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--year", "1994"},
             {"--year", "1994", "--week-numbers"}, {"--year", "1994", "--monday", "--week-numbers"}}) {
        CliRun r = Cli(args, 0, true);
        EXPECT_EQ(r.status, 0);
        std::size_t lines = 0;
        for (std::size_t at = 0, end; at < r.out.size(); at = end + 1, ++lines) {
            end = r.out.find('\n', at);
            std::string line = r.out.substr(at, end - at);
            for (const char* escape : {"\x1b[7m", "\x1b[0m"})
                for (std::size_t e; (e = line.find(escape)) != std::string::npos;)
                    line.erase(e, 4);
            EXPECT_LE(line.size(), 80u) << line;
        }
        EXPECT_LE(lines, 40u);
        std::size_t previous = 0;
        for (int m = 0; m < 12; ++m) {
            const std::size_t at = r.out.find(MonthName(m));
            EXPECT_NE(at, std::string::npos) << MonthName(m);
            EXPECT_GT(at, previous) << MonthName(m);
            previous = at;
        }
        EXPECT_NE(r.out.find("\x1b[7m 5\x1b[0m*"), std::string::npos) << "today, on a terminal";
    }
    CliRun plain = Cli({"--year", "1994"});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    // January to March side by side, each 24 columns from the one before.
    EXPECT_NE(plain.out.find("      January                 February                 March\n"
                             "Su Mo Tu We Th Fr Sa    Su Mo Tu We Th Fr Sa    Su Mo Tu We Th Fr Sa\n"
                             "                   1*          1* 2* 3  4* 5*          1* 2* 3* 4  5*\n"
                             " 2* 3* 4  5* 6* 7  8*    6  7  8  9*10 11*12*    6* 7* 8  9 10 11*12\n"),
        std::string::npos)
        << plain.out;
    CliRun json = Cli({"--year", "2000", "--json"});
    EXPECT_EQ(json.out.rfind("{\"year\": 2000, \"months\": [{\"year\": 2000, \"month\": 1, ", 0), 0u);
    EXPECT_NE(json.out.find("{\"year\": 2000, \"month\": 2, \"first_weekday\": 2, \"days\": 29"), std::string::npos);
}

TEST(CliIcs, ARangeHoldsItsDaysAlone)
{
    CliRun r = Cli({"--ics", "1994-10-03..1994-10-05"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("X-WR-CALNAME:Keldowan observances 1994-10-03 to 1994-10-05\r\n"), std::string::npos);
    std::vector<std::string> starts;
    for (std::size_t at = r.out.find("DTSTART;VALUE=DATE:"); at != std::string::npos;
         at = r.out.find("DTSTART;VALUE=DATE:", at + 1))
        starts.push_back(r.out.substr(at + 19, 8));
    EXPECT_EQ(starts, (std::vector<std::string>{"19941003", "19941005"}));
    EXPECT_EQ(r.out.find("METHOD:"), std::string::npos);
    CliRun year = Cli({"--ics", "1994"});
    EXPECT_NE(year.out.find("X-WR-CALNAME:Keldowan observances 1994\r\n"), std::string::npos);
}
