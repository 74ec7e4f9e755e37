// A year or a range of days of observances as an iCalendar file (RFC 5545), for calendar programs to subscribe to.
#pragma once

#include "almanac/core/calendar.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// TEXT value escaping: backslash, semicolon, comma and line feed.
std::string EscapeIcsText(std::string_view utf8);
// One content line, folded so that no line exceeds 75 octets and no UTF-8
// character is split; every line ends in CRLF.
std::string FoldIcsLine(std::string_view line);
// Every observance of the year as an all-day event. `stamp` is the UTC creation
// time written as DTSTAMP, in the form YYYYMMDDTHHMMSSZ.
std::string ObservanceCalendar(std::int16_t year, std::string_view stamp);
// Every observance from `first` to `last`, both included, written to `out` as it is made.
void WriteObservanceCalendar(std::ostream& out, const CalendarDate& first, const CalendarDate& last,
    std::string_view stamp);
