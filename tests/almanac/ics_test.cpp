// The iCalendar output, checked by reading it back as a calendar program would.
#include "almanac/cli/ics.h"

#include "almanac/core/calendar.h"
#include "almanac/core/tables.h"
#include "kernel/codepage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the iCalendar text back with a small parser and compares it with the observances it was
// made from. Unfold turns physical lines into logical ones, Events groups those that lie inside an
// event, and Parse splits each into its parts; the tests call Unescape where they compare text.
// The helpers hold expectations of their own, so a test that calls Events also checks line ends,
// line lengths and nesting.
struct Property {
    std::string name, params, value;
};

// Splits at CRLF, checks every physical line, then unfolds continuation lines.
std::vector<std::string> Unfold(const std::string& ics)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < ics.size()) {
        std::size_t end = ics.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "line without CRLF";
        // The loop must stop here: npos + 2 wraps round to 1, and the scan would start over.
        if (end == std::string::npos)
            break;
        std::string line = ics.substr(at, end - at);
        // The limit of 75 counts octets, not characters, with a fold's leading space but without
        // the CRLF.
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (!line.empty() && line[0] == ' ') {
            // A fold never splits a UTF-8 character.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80u) << line;
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end + 2;
    }
    return lines;
}

// Works through the pairs from left to right, so an escaped backslash followed by n gives a
// backslash and an n, not a line break.
std::string Unescape(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        char next = value[++i];
        out += next == 'n' || next == 'N' ? '\n' : next;
    }
    return out;
}

// "DTSTART;VALUE=DATE:20000101" gives DTSTART, VALUE=DATE and 20000101. The semicolon is looked
// for only before the first colon, so one inside the value is not taken for a parameter.
Property Parse(const std::string& line)
{
    std::size_t colon = line.find(':');
    std::string head = line.substr(0, colon);
    std::size_t semicolon = head.find(';');
    return {head.substr(0, semicolon), semicolon == std::string::npos ? "" : head.substr(semicolon + 1),
        line.substr(colon + 1)};
}

std::vector<std::map<std::string, Property>> Events(const std::string& ics)
{
    std::vector<std::map<std::string, Property>> events;
    std::vector<std::string> lines = Unfold(ics);
    EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
    EXPECT_EQ(lines.back(), "END:VCALENDAR");
    bool inEvent = false;
    for (const std::string& line : lines) {
        if (line == "BEGIN:VEVENT") {
            EXPECT_FALSE(inEvent);
            inEvent = true;
            events.emplace_back();
        } else if (line == "END:VEVENT") {
            inEvent = false;
        } else if (inEvent) {
            Property p = Parse(line);
            // The count comes before the assignment, since indexing the map would create the
            // entry; a property may appear once in an event.
            EXPECT_EQ(events.back().count(p.name), 0u) << p.name;
            events.back()[p.name] = p;
        }
    }
    EXPECT_FALSE(inEvent);
    return events;
}

} // namespace

TEST(Ics, EscapingAndFolding)
{
    EXPECT_EQ(EscapeIcsText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
    EXPECT_EQ(FoldIcsLine("SHORT:x"), "SHORT:x\r\n");
    // 12 + 100 = 112 octets: the first line takes 75 and the second a space and the other 37.
    std::string longLine = "DESCRIPTION:" + std::string(100, 'x');
    std::string folded = FoldIcsLine(longLine);
    EXPECT_EQ(folded, longLine.substr(0, 75) + "\r\n " + longLine.substr(75) + "\r\n");
    // 74 ASCII octets then a two-octet letter: the fold moves before the letter.
    std::string wide = std::string(74, 'y') + "\xC3\xA6" + "z";
    EXPECT_EQ(FoldIcsLine(wide), std::string(74, 'y') + "\r\n \xC3\xA6z\r\n");
}

TEST(Ics, ALeapYearReadsBackAsEveryObservance)
{
    std::string ics = ObservanceCalendar(2000, "20261215T120000Z");
    std::vector<std::map<std::string, Property>> events = Events(ics);
    // A wrong count ends the test here, because the loop below indexes the events without a check
    // of its own.
    ASSERT_EQ(events.size(), 237u);
    std::set<std::string> uids;
    std::size_t index = 0;
    for (int m = 0; m < 12; ++m) {
        for (int day = 1; day <= DaysInMonth(2000, m); ++day) {
            if (!IsFestivalDay(m, day))
                continue;
            // Events are matched to festival days by position, so the output must be in date
            // order.
            auto& e = events[index++];
            char date[16];
            std::snprintf(date, sizeof date, "2000%02d%02d", m + 1, day);
            EXPECT_EQ(e["DTSTART"].params, "VALUE=DATE");
            EXPECT_EQ(e["DTSTART"].value, date);
            EXPECT_EQ(e["DTEND"].params, "VALUE=DATE");
            EXPECT_EQ(e["DTSTAMP"].value, "20261215T120000Z");
            uids.insert(e["UID"].value);
            // The table's text is in the ANSI code page, so it is converted before comparing. Its
            // first paragraph is the summary and the rest, after a blank line, the description,
            // which is left out when there is no more text.
            std::string text = w16::AnsiToUtf8(FindObservance(m, day));
            std::string description = e.count("DESCRIPTION") ? "\n\n" + Unescape(e["DESCRIPTION"].value) : "";
            EXPECT_EQ(Unescape(e["SUMMARY"].value) + description, text) << date;
        }
    }
    // A set drops duplicates, so the full count proves each UID unique within the year.
    EXPECT_EQ(uids.size(), 237u);
    // The last day of the year ends on the first of the next.
    EXPECT_EQ(events.back()["DTSTART"].value, "20001231");
    EXPECT_EQ(events.back()["DTEND"].value, "20010101");
    // DTEND is the first day after the event, so 1 January ends on the 2nd.
    EXPECT_EQ(events[0]["DTEND"].value, "20000102");
}

TEST(Ics, CommonYearsSkipTheLeapDayAndUidsAreStable)
{
    std::string first = ObservanceCalendar(1994, "19940305T093000Z");
    std::vector<std::map<std::string, Property>> events = Events(first);
    // One fewer than in 2000, for want of 29 February.
    EXPECT_EQ(events.size(), 236u);
    for (auto& e : events)
        EXPECT_NE(e["DTSTART"].value, "19940229");
    // Only the stamp differs, and it must not enter the UID: calendar programs recognise an event
    // by it when a file is read again. The year must enter it, as the 1995 comparison shows.
    std::vector<std::map<std::string, Property>> again = Events(ObservanceCalendar(1994, "20000101T000000Z"));
    ASSERT_EQ(again.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(again[i]["UID"].value, events[i]["UID"].value);
    EXPECT_NE(events[0]["UID"].value, Events(ObservanceCalendar(1995, "x"))[0]["UID"].value);
}
