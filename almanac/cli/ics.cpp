// The observances of a year or a range of days as an iCalendar file.
#include "almanac/cli/ics.h"

#include "almanac/cli/days.h"
#include "almanac/core/calendar.h"
#include "almanac/core/tables.h"
#include "kernel/codepage.h"

#include <cstdio>
#include <sstream>

std::string EscapeIcsText(std::string_view utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ';': out += "\\;"; break;
        case ',': out += "\\,"; break;
        case '\n': out += "\\n"; break;
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

std::string FoldIcsLine(std::string_view line)
{
    std::string out;
    std::size_t limit = 75; // the first line; continuations lose one octet to their leading space
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = 74;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

static std::string DateValue(int year, int month, int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// One event a day: the observance's first line is its summary, the rest its description.
static std::string ObservanceEvent(const CalendarDate& date, std::string_view stamp)
{
    std::string out;
    auto line = [&](std::string_view text) { out += FoldIcsLine(text); };
    const int monthIndex = date.month - 1;
    std::string text = w16::AnsiToUtf8(FindObservance(monthIndex, date.day));
    std::size_t titleEnd = text.find('\n');
    std::string title = text.substr(0, titleEnd);
    std::string paragraph;
    if (titleEnd != std::string::npos) {
        std::size_t start = text.find_first_not_of('\n', titleEnd);
        paragraph = start == std::string::npos ? "" : text.substr(start);
    }
    const CalendarDate next = DateOfDayNumber(DayNumber(date) + 1);
    std::string day = DateValue(date.year, date.month, date.day);
    line("BEGIN:VEVENT");
    // One event a date and year, so a subscriber's copy updates in place.
    line("UID:" + day + "-observance@keldowan.almanac");
    line("DTSTAMP:" + std::string(stamp));
    line("DTSTART;VALUE=DATE:" + day);
    line("DTEND;VALUE=DATE:" + DateValue(next.year, next.month, next.day));
    line("SUMMARY:" + EscapeIcsText(title));
    if (!paragraph.empty())
        line("DESCRIPTION:" + EscapeIcsText(paragraph));
    line("TRANSP:TRANSPARENT");
    line("END:VEVENT");
    return out;
}

void WriteObservanceCalendar(std::ostream& out, const CalendarDate& first, const CalendarDate& last,
    std::string_view stamp)
{
    const bool wholeYear =
        first.year == last.year && first.month == 1 && first.day == 1 && last.month == 12 && last.day == 31;
    const std::string name = wholeYear ? std::to_string(first.year) : IsoDate(first) + " to " + IsoDate(last);
    out << FoldIcsLine("BEGIN:VCALENDAR") << FoldIcsLine("VERSION:2.0")
        << FoldIcsLine("PRODID:-//Orrindale//Keldowan almanac 1.0//EN")
        << FoldIcsLine("CALSCALE:GREGORIAN")
        // No METHOD: the file is a calendar to subscribe to or import, not a
        // scheduling message, and a published message would want an organizer
        // for every event, which observances do not have.
        << FoldIcsLine("X-WR-CALNAME:" + EscapeIcsText("Keldowan observances " + name));
    for (long day = DayNumber(first); day <= DayNumber(last); ++day) {
        const CalendarDate date = DateOfDayNumber(day);
        if (IsFestivalDay(date.month - 1, date.day))
            out << ObservanceEvent(date, stamp);
    }
    out << FoldIcsLine("END:VCALENDAR");
}

std::string ObservanceCalendar(std::int16_t year, std::string_view stamp)
{
    std::ostringstream out;
    WriteObservanceCalendar(out, CalendarDate{year, 1, 1}, CalendarDate{year, 12, 31}, stamp);
    return out.str();
}
