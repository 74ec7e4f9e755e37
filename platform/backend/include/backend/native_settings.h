// What a native back end (X11 or SDL) is made with; both take the same.
#pragma once

#include "backend/backend.h"
#include "backend/settings.h"

namespace w16 {

struct NativeSettings {
    int scale = 0;                    // 1 to 4; 0 chooses from the display's density
    bool exitAfterFirstFrame = false; // for timing a program's start
    WindowClass windowClass;          // every window's WM_CLASS on X; empty leaves SDL's own
};

// W16_SCALE and W16_EXIT_AFTER_FIRST_PRESENT; a malformed value is reported on
// standard error and left at its default. The window class is the program's to give.
inline NativeSettings NativeSettingsFromEnvironment()
{
    const DisplaySettings display = DisplaySettingsFromEnvironment();
    return {display.scale, display.exitAfterFirstPresent, {}};
}

} // namespace w16
