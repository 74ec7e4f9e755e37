// keldowan-cli's argument handling and its views: now, a day, the days ahead, a
// search, a month, a year and a calendar file.
//
// Sections: argument parsing; the views; RunCli.
#include "almanac/cli/cli.h"

#include "almanac/cli/days.h"
#include "almanac/cli/ics.h"
#include "almanac/cli/textout.h"
#include "almanac/core/calendar.h"
#include "almanac/core/datepics.h"
#include "almanac/core/tables.h"
#include "almanac/core/todayview.h"
#include "common/program_info.h"
#include "kernel/codepage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int FirstYear = 1583;
constexpr int LastYear = 4045;

const char HelpText[] =
    "Usage: keldowan-cli [OPTION]...\n"
    "Show the almanac's texts: the date, today's observances, the weekday's lore,\n"
    "the time and the tide of the day. Texts are printed as UTF-8.\n"
    "\n"
    "  (no option)          the five texts of the present moment\n"
    "  --date YYYY-MM-DD    take this date instead of today's (for --next too)\n"
    "  --time HH:MM         take this time of day instead of the present one\n"
    "  --day YYYY-MM-DD     that day's observances and weekday lore\n"
    "  --next N             the observances of the next N days (1 to 3660)\n"
    "  --find TEXT          every day whose observances hold TEXT, blind to case and\n"
    "                       accents, January to December; exit status 1 for none\n"
    "  --month YYYY-MM      that month as a grid; '*' marks festival days, today is\n"
    "                       shown in reverse video on a terminal, in [ ] otherwise\n"
    "  --year YYYY          that year's twelve months, three abreast in 80 columns\n"
    "  --monday             weeks start on Monday in --month and --year\n"
    "  --week-numbers       ISO week numbers beside --month and --year\n"
    "  --ics YEAR|FIRST..LAST\n"
    "                       a year's observances, or those from FIRST to LAST\n"
    "                       (YYYY-MM-DD..YYYY-MM-DD), as an iCalendar file\n"
    "  --json               print the chosen view as one JSON object (not with --ics)\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Years run from 1583 to 4045. W16_LOCAL_TIME=YYYY-MM-DDTHH:MM sets the present moment.\n"
    "Text is wrapped to COLUMNS, else to the terminal's width, else to 80 columns.\n"
    "Exit status: 0 on success, 1 when the output cannot be written or --find finds\n"
    "nothing, 2 for a bad argument.\n";

constexpr int MostNextDays = 3660;

enum class View { Now, Day, Next, Find, Month, Year, Ics };

struct Options {
    View view = View::Now;
    const char* viewOption = nullptr;
    bool json = false;
    std::optional<CalendarDate> date;
    std::optional<std::pair<int, int>> time;
    int year = 0;
    int month = 0; // 1..12
    int nextDays = 0;
    std::string findText;
    CalendarDate icsFirst{}, icsLast{};
    bool monday = false;
    bool weekNumbers = false;
    bool help = false;
    bool version = false;
};

bool ReadDigits(std::string_view text, std::size_t at, std::size_t width, int& out)
{
    if (at + width > text.size())
        return false;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

// Each reader returns the problem with its argument, or an empty text when it is good.
std::string CheckYear(const std::string& option, int year)
{
    if (year < FirstYear || year > LastYear)
        return option + ": year " + std::to_string(year) + " is outside 1583 to 4045";
    return {};
}

std::string ReadDate(const std::string& option, const std::string& text, std::optional<CalendarDate>& date)
{
    int year = 0, month = 0, day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadDigits(text, 0, 4, year)
        || !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day))
        return option + ": '" + text + "' is not a date of the form YYYY-MM-DD";
    if (std::string problem = CheckYear(option, year); !problem.empty())
        return problem;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(static_cast<std::int16_t>(year), month - 1))
        return option + ": '" + text + "' is not a date of the calendar";
    date =
        CalendarDate{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
    return {};
}

std::string ReadTime(const std::string& text, std::optional<std::pair<int, int>>& time)
{
    int hour = 0, minute = 0;
    if (text.size() != 5 || text[2] != ':' || !ReadDigits(text, 0, 2, hour) || !ReadDigits(text, 3, 2, minute)
        || hour > 23 || minute > 59)
        return "--time: '" + text + "' is not a time of the form HH:MM (00:00 to 23:59)";
    time = std::make_pair(hour, minute);
    return {};
}

std::string ReadMonth(const std::string& text, Options& options)
{
    if (text.size() != 7 || text[4] != '-' || !ReadDigits(text, 0, 4, options.year)
        || !ReadDigits(text, 5, 2, options.month))
        return "--month: '" + text + "' is not a month of the form YYYY-MM";
    if (std::string problem = CheckYear("--month", options.year); !problem.empty())
        return problem;
    if (options.month < 1 || options.month > 12)
        return "--month: '" + text + "' has no month " + std::to_string(options.month);
    return {};
}

std::string ReadYear(const std::string& option, const std::string& text, int& year)
{
    if (text.size() != 4 || !ReadDigits(text, 0, 4, year))
        return option + ": '" + text + "' is not a year of four digits";
    return CheckYear(option, year);
}

// A year, or two dates joined by "..", both days included.
std::string ReadIcsRange(const std::string& text, Options& options)
{
    const std::size_t dots = text.find("..");
    if (dots == std::string::npos) {
        int year = 0;
        if (std::string problem = ReadYear("--ics", text, year); !problem.empty())
            return text.size() == 4 ? problem : problem + " or a range YYYY-MM-DD..YYYY-MM-DD";
        options.icsFirst = CalendarDate{static_cast<std::int16_t>(year), 1, 1};
        options.icsLast = CalendarDate{static_cast<std::int16_t>(year), 12, 31};
        return {};
    }
    std::optional<CalendarDate> first, last;
    if (std::string problem = ReadDate("--ics", text.substr(0, dots), first); !problem.empty())
        return problem;
    if (std::string problem = ReadDate("--ics", text.substr(dots + 2), last); !problem.empty())
        return problem;
    if (DayNumber(*last) < DayNumber(*first))
        return "--ics: the range " + text + " ends before it starts";
    options.icsFirst = *first;
    options.icsLast = *last;
    return {};
}

std::string ReadNextDays(const std::string& text, Options& options)
{
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || days < 1 || days > MostNextDays)
        return "--next: '" + text + "' is not a number of days from 1 to " + std::to_string(MostNextDays);
    options.nextDays = days;
    return {};
}

std::string SetView(Options& options, View view, const char* option)
{
    if (options.viewOption)
        return std::string(option) + " cannot be combined with " + options.viewOption;
    options.view = view;
    options.viewOption = option;
    return {};
}

// Fills `options` from the arguments; returns the first problem, or an empty text.
std::string ParseArguments(const std::vector<std::string>& args, Options& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
            value = name.substr(name.find('=') + 1);
            name = name.substr(0, name.find('='));
        }
        bool takesValue = name == "--date" || name == "--time" || name == "--day" || name == "--month"
            || name == "--year" || name == "--ics" || name == "--next" || name == "--find";
        bool isFlag = name == "--help" || name == "--version" || name == "--json" || name == "--monday"
            || name == "--week-numbers";
        if (takesValue && !value) {
            if (i + 1 >= args.size())
                return name + " needs a value";
            value = args[++i];
        } else if (!takesValue && value && isFlag) {
            return name + " takes no value";
        }
        std::string problem;
        if (name == "--help") {
            options.help = true; // help wins over everything else
            return {};
        } else if (name == "--version") {
            options.version = true; // as help does
            return {};
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--monday") {
            options.monday = true;
        } else if (name == "--week-numbers") {
            options.weekNumbers = true;
        } else if (name == "--date") {
            problem = options.date ? "--date is given twice" : ReadDate(name, *value, options.date);
        } else if (name == "--time") {
            problem = options.time ? "--time is given twice" : ReadTime(*value, options.time);
        } else if (name == "--day") {
            problem = SetView(options, View::Day, "--day");
            if (problem.empty())
                problem = options.date ? "--date cannot be combined with --day" : ReadDate(name, *value, options.date);
        } else if (name == "--month") {
            problem = SetView(options, View::Month, "--month");
            if (problem.empty())
                problem = ReadMonth(*value, options);
        } else if (name == "--year") {
            problem = SetView(options, View::Year, "--year");
            if (problem.empty())
                problem = ReadYear(name, *value, options.year);
        } else if (name == "--next") {
            problem = SetView(options, View::Next, "--next");
            if (problem.empty())
                problem = ReadNextDays(*value, options);
        } else if (name == "--find") {
            problem = SetView(options, View::Find, "--find");
            options.findText = *value;
            if (problem.empty() && FoldForSearch(*value).find_first_not_of(' ') == std::string::npos)
                problem = "--find wants some text to look for";
        } else if (name == "--ics") {
            problem = SetView(options, View::Ics, "--ics");
            if (problem.empty())
                problem = ReadIcsRange(*value, options);
        } else if (name.rfind("-", 0) == 0) {
            problem = "unknown option '" + args[i] + "' (see --help)";
        } else {
            problem = "unexpected argument '" + args[i] + "' (see --help)";
        }
        if (!problem.empty())
            return problem;
    }
    if (options.view != View::Now && options.time)
        return std::string("--time cannot be combined with ") + options.viewOption;
    if (options.view != View::Now && options.view != View::Day && options.view != View::Next && options.date)
        return std::string("--date cannot be combined with ") + options.viewOption;
    if (options.view == View::Ics && options.json)
        return "--json cannot be combined with --ics";
    const bool grid = (options.view == View::Month || options.view == View::Year) && !options.json;
    for (auto [given, option] : {std::pair{options.monday, "--monday"}, {options.weekNumbers, "--week-numbers"}})
        if (given && !grid)
            return std::string(option) + " goes with the grid of --month or --year, without --json";
    if (options.view == View::Next) {
        const CalendarDate first = options.date ? *options.date : ReadClock().date;
        const CalendarDate last = DateOfDayNumber(DayNumber(first) + options.nextDays - 1);
        if (last.year > LastYear)
            return "--next: " + std::to_string(options.nextDays) + " days from " + IsoDate(first)
                + " run past the year 4045";
    }
    return {};
}

int WeekdayOfDate(const CalendarDate& date)
{
    return (FirstWeekdayOfMonth(date.year, date.month - 1) + date.day - 1) % 7;
}

std::string Utf8(const char* ansi)
{
    return w16::AnsiToUtf8(ansi);
}

void ShowNow(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    ClockReading reading = ReadClock();
    if (options.date) {
        reading.date = *options.date;
        reading.weekday = static_cast<std::uint8_t>(WeekdayOfDate(reading.date));
    }
    if (options.time) {
        reading.hour = static_cast<std::uint8_t>(options.time->first);
        reading.minute = static_cast<std::uint8_t>(options.time->second);
    }
    TodayView view;
    TodayUpdate update = RefreshTodayView(view, reading);
    std::string picture = DatePictureName(reading.date);
    if (options.json) {
        out << "{\"date\": " << JsonString(Utf8(update.dateText))
            << ", \"observances\": " << JsonString(Utf8(update.observanceText))
            << ", \"iso_date\": " << JsonString(IsoDate(reading.date))
            << ", \"lore\": " << JsonString(Utf8(update.loreText))
            << ", \"time\": " << JsonString(Utf8(update.timeText))
            << ", \"tide\": " << JsonString(Utf8(update.tideText)) << ", \"picture\": " << JsonString(picture) << "}\n";
        return;
    }
    // The main screen's order, top to bottom: date, lore, observances, time, tide.
    out << WrapText(Utf8(update.dateText), env.wrapWidth) << "\n"
        << WrapText(Utf8(update.loreText), env.wrapWidth) << "\n\n"
        << WrapText(Utf8(update.observanceText), env.wrapWidth) << "\n\n"
        << update.timeText << "\n"
        << WrapText(Utf8(update.tideText), env.wrapWidth) << "\n";
}

void ShowDay(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    const CalendarDate& date = *options.date;
    char dateText[32];
    std::snprintf(dateText, sizeof dateText, "%s %u, %u", MonthName(date.month - 1), unsigned{date.day},
        static_cast<unsigned>(date.year));
    const char* observances = FindObservance(date.month - 1, date.day);
    const char* lore = FindWeekdayLore(WeekdayOfDate(date));
    bool festival = IsFestivalDay(date.month - 1, date.day);
    if (options.json) {
        out << "{\"date\": " << JsonString(dateText) << ", \"observances\": " << JsonString(Utf8(observances))
            << ", \"iso_date\": " << JsonString(IsoDate(date)) << ", \"lore\": " << JsonString(Utf8(lore))
            << ", \"festival\": " << (festival ? "true" : "false")
            << ", \"picture\": " << JsonString(DatePictureName(date)) << "}\n";
        return;
    }
    out << dateText << "\n\n"
        << WrapText(Utf8(observances), env.wrapWidth) << "\n\n"
        << WrapText(Utf8(lore), env.wrapWidth) << "\n";
}

// The festival days of a month as JSON members: first weekday, length and the days.
void MonthJson(std::ostream& out, int year, int month)
{
    const auto y = static_cast<std::int16_t>(year);
    const int days = DaysInMonth(y, month - 1);
    out << "{\"year\": " << year << ", \"month\": " << month
        << ", \"first_weekday\": " << FirstWeekdayOfMonth(y, month - 1) << ", \"days\": " << days
        << ", \"festival_days\": [";
    const char* separator = "";
    for (int day = 1; day <= days; ++day) {
        if (IsFestivalDay(month - 1, day)) {
            out << separator << day;
            separator = ", ";
        }
    }
    out << "]}";
}

// How a month's grid is drawn: a wide cell ("Sun", " 12*") for one month, a
// narrow one ("Su", "12*") for the year's twelve.
struct GridStyle {
    bool wide = true;
    bool monday = false;
    bool weekNumbers = false;
    bool terminal = false;
    int today = 0; // the day of the month to mark, or 0
};

constexpr const char* ReverseVideo = "\x1b[7m";
constexpr const char* NormalVideo = "\x1b[0m";

std::size_t GridWidth(const GridStyle& style)
{
    return (style.wide ? 27 : 20) + (style.weekNumbers ? 3 : 0);
}

// A line of text and the columns it takes on the screen (escape sequences take none).
struct GridLine {
    std::string text;
    std::size_t columns = 0;
};

// The month's title, its weekday row and one line a week, none padded at its end.
std::vector<GridLine> MonthGrid(int year, int month, const GridStyle& style, bool& todayMarked)
{
    const auto y = static_cast<std::int16_t>(year);
    const int monthIndex = month - 1;
    const int days = DaysInMonth(y, monthIndex);
    const int offset = (FirstWeekdayOfMonth(y, monthIndex) + (style.monday ? 6 : 0)) % 7;
    const std::size_t cell = style.wide ? 4 : 3;
    std::vector<GridLine> lines;

    std::string title = std::string(MonthName(monthIndex)) + (style.wide ? " " + std::to_string(year) : "");
    const std::size_t width = GridWidth(style);
    lines.push_back({std::string((width - title.size()) / 2, ' ') + title, (width + title.size()) / 2});
    GridLine header{style.weekNumbers ? "Wk " : "", 0};
    for (int column = 0; column < 7; ++column) {
        std::string name = WeekdayAbbreviation((column + (style.monday ? 1 : 0)) % 7);
        header.text += (column ? " " : "") + (style.wide ? name : name.substr(0, 2));
    }
    header.columns = header.text.size();
    lines.push_back(header);

    const long firstDay = DayNumber(CalendarDate{y, static_cast<std::uint8_t>(month), 1});
    for (int rowStart = 1 - offset; rowStart <= days; rowStart += 7) {
        GridLine row;
        if (style.weekNumbers) {
            // The row's Monday carries the ISO week of six or all seven of its days.
            const long monday = firstDay + rowStart - 1 + (style.monday ? 0 : 1);
            char number[8];
            std::snprintf(number, sizeof number, "%2d ", IsoWeek(DateOfDayNumber(monday)));
            row.text = number;
        }
        bool starAfterBracket = false;
        for (int day = rowStart; day < rowStart + 7 && day <= days; ++day) {
            if (day < 1) {
                row.text.append(cell, ' ');
                continue;
            }
            const bool festival = IsFestivalDay(monthIndex, day);
            char number[8];
            std::snprintf(number, sizeof number, "%2d", day);
            std::string pad = style.wide ? (starAfterBracket ? "*" : " ") : "";
            starAfterBracket = false;
            if (day == style.today && style.terminal) {
                row.text += pad + ReverseVideo + number + NormalVideo + (festival ? "*" : " ");
            } else if (day == style.today && style.wide) {
                // The brackets take the blank before the number and the mark's
                // place, so a festival today's mark moves one column on.
                row.text += "[" + std::string(number) + "]";
                starAfterBracket = festival;
                todayMarked = true;
            } else {
                row.text += pad + number + (festival ? "*" : " ");
            }
        }
        if (starAfterBracket)
            row.text += "*";
        const std::size_t printable = row.text.find_last_not_of(' ');
        row.text.erase(printable == std::string::npos ? 0 : printable + 1);
        std::size_t escapes = 0;
        for (std::size_t at = row.text.find('\x1b'); at != std::string::npos; at = row.text.find('\x1b', at + 1))
            escapes += 4; // both sequences are four bytes
        row.columns = row.text.size() - escapes;
        lines.push_back(row);
    }
    return lines;
}

int TodayIn(int year, int month)
{
    const CalendarDate today = ReadClock().date;
    return today.year == year && today.month == month ? today.day : 0;
}

GridStyle StyleOf(const Options& options, const CliEnvironment& env, bool wide)
{
    GridStyle style;
    style.wide = wide;
    style.monday = options.monday;
    style.weekNumbers = options.weekNumbers;
    style.terminal = env.terminal;
    return style;
}

void ShowMonth(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    if (options.json) {
        MonthJson(out, options.year, options.month);
        out << "\n";
        return;
    }
    GridStyle style = StyleOf(options, env, true);
    style.today = TodayIn(options.year, options.month);
    bool todayMarked = false;
    for (const GridLine& line : MonthGrid(options.year, options.month, style, todayMarked))
        out << line.text << "\n";
    out << (todayMarked ? "* festival day  [ ] today\n" : "* festival day\n");
}

void ShowYear(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    if (options.json) {
        out << "{\"year\": " << options.year << ", \"months\": [";
        for (int month = 1; month <= 12; ++month) {
            out << (month > 1 ? ", " : "");
            MonthJson(out, options.year, month);
        }
        out << "]}\n";
        return;
    }
    const GridStyle base = StyleOf(options, env, false);
    const std::size_t width = GridWidth(base) + 1; // the last day's mark stands past the weekday row
    const std::size_t gap = 3;
    const std::size_t total = width * 3 + gap * 2;
    const std::string title = std::to_string(options.year);
    out << std::string((total - title.size()) / 2, ' ') << title << "\n\n";
    for (int firstMonth = 1; firstMonth <= 12; firstMonth += 3) {
        std::vector<GridLine> columns[3];
        std::size_t rows = 0;
        for (int i = 0; i < 3; ++i) {
            GridStyle style = base;
            // Brackets would need a column the narrow grid lacks: a terminal's reverse video alone marks today.
            style.today = env.terminal ? TodayIn(options.year, firstMonth + i) : 0;
            bool unused = false;
            columns[i] = MonthGrid(options.year, firstMonth + i, style, unused);
            rows = std::max(rows, columns[i].size());
        }
        for (std::size_t row = 0; row < rows; ++row) {
            std::string line;
            std::size_t used = 0;
            for (int i = 0; i < 3; ++i) {
                const std::size_t start = static_cast<std::size_t>(i) * (width + gap);
                if (row >= columns[i].size())
                    continue;
                line.append(start - used, ' ');
                line += columns[i][row].text;
                used = start + columns[i][row].columns;
            }
            out << line << "\n";
        }
        out << (firstMonth < 10 ? "\n" : "");
    }
    out << "* festival day\n";
}

std::string LongDate(const CalendarDate& date, bool withWeekday)
{
    static const char* const Weekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
        "Saturday"};
    std::string text = std::string(MonthName(date.month - 1)) + " " + std::to_string(date.day);
    if (date.year)
        text += ", " + std::to_string(date.year);
    return withWeekday ? std::string(Weekdays[WeekdayOf(date)]) + ", " + text : text;
}

void ShowNext(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    const CalendarDate first = options.date ? *options.date : ReadClock().date;
    const long firstDay = DayNumber(first);
    if (options.json)
        out << "{\"from\": " << JsonString(IsoDate(first)) << ", \"days\": " << options.nextDays
            << ", \"observances\": [";
    const char* separator = "";
    for (long day = firstDay; day < firstDay + options.nextDays; ++day) {
        const CalendarDate date = DateOfDayNumber(day);
        if (!IsFestivalDay(date.month - 1, date.day))
            continue;
        const std::string text = Utf8(FindObservance(date.month - 1, date.day));
        if (options.json)
            out << separator << "{\"date\": " << JsonString(LongDate(date, false))
                << ", \"iso_date\": " << JsonString(IsoDate(date)) << ", \"observances\": " << JsonString(text) << "}";
        else
            out << separator << LongDate(date, true) << "\n" << IndentText(text, env.wrapWidth, 2) << "\n";
        separator = options.json ? ", " : "\n";
    }
    if (options.json)
        out << "]}\n";
    else if (!*separator)
        out << "No observances from " << LongDate(first, false) << " to "
            << LongDate(DateOfDayNumber(firstDay + options.nextDays - 1), false) << ".\n";
}

// Returns how many days were found.
int ShowFind(const Options& options, std::ostream& out, const CliEnvironment& env)
{
    const std::string wanted = FoldForSearch(options.findText);
    if (options.json)
        out << "{\"find\": " << JsonString(options.findText) << ", \"days\": [";
    int found = 0;
    for (int monthIndex = 0; monthIndex < 12; ++monthIndex) {
        // A leap year's months, so that the leap day's observances are found too.
        for (int day = 1; day <= DaysInMonth(2000, monthIndex); ++day) {
            if (!IsFestivalDay(monthIndex, day))
                continue;
            const std::string text = Utf8(FindObservance(monthIndex, day));
            if (FoldForSearch(text).find(wanted) == std::string::npos)
                continue;
            const CalendarDate date{0, static_cast<std::uint8_t>(monthIndex + 1), static_cast<std::uint8_t>(day)};
            if (options.json)
                out << (found ? ", " : "") << "{\"month\": " << monthIndex + 1 << ", \"day\": " << day
                    << ", \"date\": " << JsonString(LongDate(date, false)) << ", \"observances\": " << JsonString(text)
                    << "}";
            else
                out << (found ? "\n" : "") << LongDate(date, false) << "\n"
                    << IndentText(text, env.wrapWidth, 2) << "\n";
            ++found;
        }
    }
    if (options.json)
        out << "]}\n";
    return found;
}

} // namespace

std::size_t ChooseWrapWidth(const char* columns, int terminalColumns)
{
    if (columns && *columns) {
        std::size_t width = 0;
        const std::string_view text(columns);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
        // Narrower than a word or two of the texts would break every line; a
        // value that is no number is someone else's and is passed over.
        if (error == std::errc{} && end == text.data() + text.size() && width > 0)
            return std::clamp<std::size_t>(width, 20, 1000);
    }
    if (terminalColumns > 0)
        return std::clamp<std::size_t>(static_cast<std::size_t>(terminalColumns), 20, 1000);
    return 80;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliEnvironment& env)
{
    Options options;
    if (std::string problem = ParseArguments(args, options); !problem.empty()) {
        err << "keldowan-cli: " << problem << "\n";
        return 2;
    }
    int status = 0;
    if (options.help) {
        out << HelpText;
    } else if (options.version) {
        out << ProgramInfoVersionLine("keldowan-cli");
    } else {
        switch (options.view) {
        case View::Now: ShowNow(options, out, env); break;
        case View::Day: ShowDay(options, out, env); break;
        case View::Next: ShowNext(options, out, env); break;
        case View::Find:
            if (ShowFind(options, out, env) == 0) {
                err << "keldowan-cli: no observance holds '" << options.findText << "'\n";
                status = 1;
            }
            break;
        case View::Month: ShowMonth(options, out, env); break;
        case View::Year: ShowYear(options, out, env); break;
        case View::Ics: WriteObservanceCalendar(out, options.icsFirst, options.icsLast, env.utcStamp); break;
        }
    }
    if (!out.flush()) {
        err << "keldowan-cli: the output could not be written\n";
        return 1;
    }
    return status;
}
