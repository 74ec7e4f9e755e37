// The layer's settings from the environment, read in one place for every back end
// and for the audio output, each malformed value reported on stderr and then ignored.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace w16 {

// The readers of the values themselves, for the fuzz target as well.
// W16_SCALE: one whole number from 1 to 4, the factor each layer pixel is shown at.
std::optional<int> ReadScaleSetting(std::string_view text);
// W16_SCREENSHOT_AFTER: a number of seconds as the C library reads one, at least
// 0 and less than a day, in whole milliseconds.
std::optional<std::chrono::milliseconds> ReadSecondsSetting(std::string_view text);

struct DisplaySettings {
    int scale = 0;                      // W16_SCALE, 1 to 4; 0 leaves it to the display's density
    bool exitAfterFirstPresent = false; // W16_EXIT_AFTER_FIRST_PRESENT, for timing a program's start
};

DisplaySettings DisplaySettingsFromEnvironment();

// W16_AUDIO=none: no sound at all, the back ends' beep included. "device" or no
// value is the sound device; anything else is reported, once, and means the device.
bool AudioSwitchedOff();

} // namespace w16
