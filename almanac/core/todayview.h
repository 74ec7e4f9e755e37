// The five texts of the main screen for one clock reading, with change detection
// so that unchanged texts are not rewritten every second.
#pragma once

#include "almanac/core/calendar.h"

#include <cstdint>

// What was shown last; both start as "nothing shown yet".
struct TodayView {
    bool hasDate = false;
    CalendarDate lastDate{};
    bool hasTime = false;
    std::uint8_t lastHour = 0;
    std::uint8_t lastMinute = 0;
};

struct TodayUpdate {
    bool hasDateGroup = false;
    char dateText[32] = {};               // "March 5, 1994"
    const char* observanceText = nullptr; // control 102
    const char* loreText = nullptr;       // control 105
    bool hasTimeGroup = false;
    char timeText[16] = {};         // "9:30 am"
    const char* tideText = nullptr; // control 104
    bool dayChanged = false;
};

TodayUpdate RefreshTodayView(TodayView& view, const ClockReading& reading);
