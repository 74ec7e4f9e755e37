// The calendar files, read by libical as calendar programs read them: they parse,
// and they pass its check of which properties a calendar and its events must,
// may and must not have.
#include "almanac/cli/ics.h"

#include <gtest/gtest.h>

#include <libical/ical.h>
#include <memory>
#include <sstream>

namespace {

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};

// The problems libical notes in the file, one a line; empty when there are none.
std::string Problems(const std::string& ics, int& events)
{
    std::unique_ptr<icalcomponent, ComponentFree> calendar(icalparser_parse_string(ics.c_str()));
    if (!calendar)
        return "not parsed";
    std::string problems;
    if (icalrestriction_check(calendar.get()) == 0)
        problems += "the restriction check failed\n";
    events = icalcomponent_count_components(calendar.get(), ICAL_VEVENT_COMPONENT);
    auto note = [&](icalcomponent* component) {
        for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY))
            problems += std::string(icalproperty_get_xlicerror(p)) + "\n";
    };
    note(calendar.get());
    for (icalcomponent* event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT))
        note(event);
    return problems;
}

} // namespace

TEST(IcsWithLibical, YearsAndRangesPassTheRestrictionCheck)
{
    struct Case {
        CalendarDate first, last;
        int events;
    };
    const Case cases[] = {
        {{2027, 1, 1}, {2027, 12, 31}, 236},
        {{2000, 1, 1}, {2000, 12, 31}, 237},
        {{2027, 3, 1}, {2027, 3, 6}, 5},
        {{4045, 12, 31}, {4045, 12, 31}, 1},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        WriteObservanceCalendar(out, c.first, c.last, "20261215T120000Z");
        int events = 0;
        EXPECT_EQ(Problems(out.str(), events), "") << c.first.year;
        EXPECT_EQ(events, c.events) << c.first.year << "-" << int{c.first.month};
    }
}
