// The layer's settings from the environment, read in one place for every back end
// and for the audio output, each malformed value reported on stderr and then ignored.
#pragma once

namespace w16 {

struct DisplaySettings {
    int scale = 0;                      // W16_SCALE, 1 to 4; 0 leaves it to the display's density
    bool exitAfterFirstPresent = false; // W16_EXIT_AFTER_FIRST_PRESENT, for timing a program's start
};

DisplaySettings DisplaySettingsFromEnvironment();

// W16_AUDIO=none: no sound at all, the back ends' beep included. "device" or no
// value is the sound device; anything else is reported, once, and means the device.
bool AudioSwitchedOff();

} // namespace w16
