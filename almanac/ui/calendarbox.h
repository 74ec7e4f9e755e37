// The calendar: any month from 1583 to 4045, festival days in the Text colour,
// a clicked day's observances, date, lore and picture.
#pragma once

#include "user/user.h"

#include <cstdint>

// The month's grid at the origin (x0, y0) of a surface, laid out as almanac/core/layout.h places it.
void DrawCalendarGrid(w16::HDC dc, std::int16_t year, int monthIndex, int x0, int y0);
void ShowCalendarBox(w16::HWND owner);
w16::BOOL CalendarBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
