// Composition of the main screen's texts from a clock reading.
#include "almanac/core/todayview.h"

#include "almanac/core/tables.h"

#include <cstdio>

static void FormatTime(char* out, std::size_t size, unsigned hour, unsigned minute)
{
    // A 12-hour clock has no hour 0: the hour after midnight is 12 am, the hour after noon 12 pm.
    unsigned shown = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(out, size, hour < 12 ? "%u:%02u am" : "%u:%02u pm", shown, minute);
}

TodayUpdate RefreshTodayView(TodayView& view, const ClockReading& reading)
{
    TodayUpdate update;
    const CalendarDate& date = reading.date;
    // The whole date, not the day of the month alone: a clock that jumps a month
    // (a machine resumed, a date set by hand) also needs the date's picture redone.
    update.dayChanged = !view.hasDate || view.lastDate.year != date.year || view.lastDate.month != date.month
        || view.lastDate.day != date.day;

    if (update.dayChanged) {
        int monthIndex = date.month - 1;
        update.hasDateGroup = true;
        std::snprintf(update.dateText, sizeof update.dateText, "%s %u, %u", MonthName(monthIndex),
            static_cast<unsigned>(date.day), static_cast<unsigned>(static_cast<std::uint16_t>(date.year)));
        update.observanceText = FindObservance(monthIndex, date.day);
        update.loreText = FindWeekdayLore(reading.weekday);
        view.lastDate = date;
        view.hasDate = true;
    }

    if (!view.hasTime || view.lastHour != reading.hour || view.lastMinute != reading.minute) {
        update.hasTimeGroup = true;
        FormatTime(update.timeText, sizeof update.timeText, reading.hour, reading.minute);
        update.tideText = FindTide(reading.hour, reading.minute);
        view.lastHour = reading.hour;
        view.lastMinute = reading.minute;
        view.hasTime = true;
    }
    return update;
}
