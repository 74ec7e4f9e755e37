// The almanac's built-in texts, observances, tides of the day and weekday lore,
// and the lookups over them. All texts are Windows-1252; callers get views of
// constant data and never change or free them.
#pragma once

#include <cstdint>

extern const char NoObservancesText[]; // "No observances today..."
extern const char NoTidesText[];       // "No tides..."
extern const char NoLoreText[];        // " "

extern const char* const TideTable[8];
extern const char* const WeekdayLoreTable[7];

// The first entry of a month's observance list (month index 0..11), or nullptr.
const char* FirstObservanceEntry(int monthIndex);
// The entry after `entry` in the same run of lists.
const char* NextObservanceEntry(const char* entry);

// The decimal number at the start of a text, as a signed 16-bit value: white
// space skipped, one sign taken, digits up to the first non-digit; none gives 0.
std::int16_t LeadingNumber(const char* text);

const char* FindObservance(int monthIndex, int day);
bool IsFestivalDay(int monthIndex, int day);
const char* FindTide(int hour, int minute);
const char* FindWeekdayLore(int weekday);
