// What the test driver and the layer's other modules may ask of the window
// manager about the desktop as a whole. Not for programs.
#pragma once

#include "kernel/types.h"

#include <vector>

namespace w16 {

// Top-level windows, topmost first.
const std::vector<HWND>& TopLevelWindows();
// The screen rectangle of a window's system-menu box; empty when it has none.
RECT SystemMenuBoxOnScreen(HWND hwnd);

// The screen rectangle of an item of the menu that is open now, found by its
// text without '&' marks; false when no menu is open or no item has it.
bool OpenMenuItemRect(const char* text, RECT* screen);
bool IsMenuOpen();

} // namespace w16
