// The table that ties dates to the 37 date pictures, and the picture's resource name.
#pragma once

#include "almanac/core/calendar.h"

#include <cstdint>

struct DatePictureRow {
    std::int16_t month;   // 1..12
    std::int16_t day;     // 1..31
    std::int16_t picture; // 0..36
};

inline constexpr int DatePictureRows = 61;
inline constexpr int DatePictureCount = 37;
extern const DatePictureRow DatePictureTable[DatePictureRows];

// "KELDO000".."KELDO036" for the date's month and day (the year is not read).
// The name lives in one buffer that the next call overwrites: copy it at once.
const char* DatePictureName(const CalendarDate& date);
