// The observances of a year as an iCalendar file.
#include "almanac/cli/ics.h"

#include "almanac/core/calendar.h"
#include "almanac/core/tables.h"
#include "kernel/clock.h"
#include "kernel/codepage.h"

#include <cstdio>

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

std::string ObservanceCalendar(std::int16_t year, std::string_view stamp)
{
    std::string out;
    auto line = [&](std::string_view text) { out += FoldIcsLine(text); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Orrindale//Keldowan almanac 1.0//EN");
    line("CALSCALE:GREGORIAN");
    line("METHOD:PUBLISH");
    line("X-WR-CALNAME:" + EscapeIcsText("Keldowan observances " + std::to_string(year)));
    for (int monthIndex = 0; monthIndex < 12; ++monthIndex) {
        for (int day = 1; day <= DaysInMonth(year, monthIndex); ++day) {
            if (!IsFestivalDay(monthIndex, day))
                continue;
            std::string text = w16::AnsiToUtf8(FindObservance(monthIndex, day));
            std::size_t titleEnd = text.find('\n');
            std::string title = text.substr(0, titleEnd);
            std::string paragraph;
            if (titleEnd != std::string::npos) {
                std::size_t start = text.find_first_not_of('\n', titleEnd);
                paragraph = start == std::string::npos ? "" : text.substr(start);
            }
            w16::LocalDateTime next = w16::AddMilliseconds({year, monthIndex + 1, day, 0, 0, 0, 0}, 86'400'000);
            std::string date = DateValue(year, monthIndex + 1, day);
            line("BEGIN:VEVENT");
            // One event a date and year, so a subscriber's copy updates in place.
            line("UID:" + date + "-observance@keldowan.almanac");
            line("DTSTAMP:" + std::string(stamp));
            line("DTSTART;VALUE=DATE:" + date);
            line("DTEND;VALUE=DATE:" + DateValue(next.year, next.month, next.day));
            line("SUMMARY:" + EscapeIcsText(title));
            if (!paragraph.empty())
                line("DESCRIPTION:" + EscapeIcsText(paragraph));
            line("TRANSP:TRANSPARENT");
            line("END:VEVENT");
        }
    }
    line("END:VCALENDAR");
    return out;
}
