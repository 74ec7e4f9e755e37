// keldowan-cli's argument handling and its four views: now, a day, a month, a year's calendar file.
//
// Sections: argument parsing; the views; RunCli.
#include "almanac/cli/cli.h"

#include "almanac/cli/ics.h"
#include "almanac/cli/textout.h"
#include "almanac/core/calendar.h"
#include "almanac/core/datepics.h"
#include "almanac/core/tables.h"
#include "almanac/core/todayview.h"
#include "common/program_info.h"
#include "kernel/codepage.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace {

constexpr int FirstYear = 1583;
constexpr int LastYear = 4045;

const char HelpText[] =
    "Usage: keldowan-cli [OPTION]...\n"
    "Show the almanac's texts: the date, today's observances, the weekday's lore,\n"
    "the time and the tide of the day. Texts are printed as UTF-8.\n"
    "\n"
    "  (no option)          the five texts of the present moment\n"
    "  --date YYYY-MM-DD    take this date instead of today's\n"
    "  --time HH:MM         take this time of day instead of the present one\n"
    "  --day YYYY-MM-DD     that day's observances and weekday lore\n"
    "  --month YYYY-MM      that month as a grid, Sunday first; '*' marks festival days\n"
    "  --ics YEAR           that year's observances as an iCalendar file (all-day events)\n"
    "  --json               print the chosen view as one JSON object (not with --ics)\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Years run from 1583 to 4045. W16_LOCAL_TIME=YYYY-MM-DDTHH:MM sets the present moment.\n"
    "Exit status: 0 on success, 1 when the output cannot be written, 2 for a bad argument.\n";

enum class View { Now, Day, Month, Ics };

struct Options {
    View view = View::Now;
    const char* viewOption = nullptr;
    bool json = false;
    std::optional<CalendarDate> date;
    std::optional<std::pair<int, int>> time;
    int year = 0;
    int month = 0; // 1..12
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

std::string ReadYear(const std::string& text, Options& options)
{
    if (text.size() != 4 || !ReadDigits(text, 0, 4, options.year))
        return "--ics: '" + text + "' is not a year of four digits";
    return CheckYear("--ics", options.year);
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
        bool takesValue =
            name == "--date" || name == "--time" || name == "--day" || name == "--month" || name == "--ics";
        if (takesValue && !value) {
            if (i + 1 >= args.size())
                return name + " needs a value";
            value = args[++i];
        } else if (!takesValue && value && (name == "--help" || name == "--version" || name == "--json")) {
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
        } else if (name == "--ics") {
            problem = SetView(options, View::Ics, "--ics");
            if (problem.empty())
                problem = ReadYear(*value, options);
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
    if ((options.view == View::Month || options.view == View::Ics) && options.date)
        return std::string("--date cannot be combined with ") + options.viewOption;
    if (options.view == View::Ics && options.json)
        return "--json cannot be combined with --ics";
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
            << ", \"lore\": " << JsonString(Utf8(lore)) << ", \"festival\": " << (festival ? "true" : "false")
            << ", \"picture\": " << JsonString(DatePictureName(date)) << "}\n";
        return;
    }
    out << dateText << "\n\n"
        << WrapText(Utf8(observances), env.wrapWidth) << "\n\n"
        << WrapText(Utf8(lore), env.wrapWidth) << "\n";
}

void ShowMonth(const Options& options, std::ostream& out)
{
    auto year = static_cast<std::int16_t>(options.year);
    int monthIndex = options.month - 1;
    int first = FirstWeekdayOfMonth(year, monthIndex);
    int days = DaysInMonth(year, monthIndex);
    if (options.json) {
        out << "{\"year\": " << options.year << ", \"month\": " << options.month << ", \"first_weekday\": " << first
            << ", \"days\": " << days << ", \"festival_days\": [";
        const char* separator = "";
        for (int day = 1; day <= days; ++day) {
            if (IsFestivalDay(monthIndex, day)) {
                out << separator << day;
                separator = ", ";
            }
        }
        out << "]}\n";
        return;
    }
    std::string title = std::string(MonthName(monthIndex)) + " " + std::to_string(options.year);
    const std::size_t gridWidth = 27;
    out << std::string((gridWidth - title.size()) / 2, ' ') << title << "\n";
    for (int weekday = 0; weekday < 7; ++weekday)
        out << (weekday ? " " : "") << WeekdayAbbreviation(weekday);
    out << "\n";
    std::string row(static_cast<std::size_t>(first) * 4, ' ');
    for (int day = 1; day <= days; ++day) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%3d%c", day, IsFestivalDay(monthIndex, day) ? '*' : ' ');
        row += cell;
        if ((first + day) % 7 == 0 || day == days) {
            row.erase(row.find_last_not_of(' ') + 1);
            out << row << "\n";
            row.clear();
        }
    }
    out << "* festival day\n";
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const CliEnvironment& env)
{
    Options options;
    if (std::string problem = ParseArguments(args, options); !problem.empty()) {
        err << "keldowan-cli: " << problem << "\n";
        return 2;
    }
    if (options.help) {
        out << HelpText;
    } else if (options.version) {
        out << ProgramInfoVersionLine("keldowan-cli");
    } else {
        switch (options.view) {
        case View::Now: ShowNow(options, out, env); break;
        case View::Day: ShowDay(options, out, env); break;
        case View::Month: ShowMonth(options, out); break;
        case View::Ics: out << ObservanceCalendar(static_cast<std::int16_t>(options.year), env.utcStamp); break;
        }
    }
    if (!out.flush()) {
        err << "keldowan-cli: the output could not be written\n";
        return 1;
    }
    return 0;
}
