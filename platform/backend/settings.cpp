// The layer's settings from the environment: W16_SCALE, W16_EXIT_AFTER_FIRST_PRESENT, W16_AUDIO.
#include "backend/settings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace w16 {

DisplaySettings DisplaySettingsFromEnvironment()
{
    DisplaySettings settings;
    if (const char* scale = std::getenv("W16_SCALE"); scale && *scale) {
        if (std::strlen(scale) == 1 && scale[0] >= '1' && scale[0] <= '4')
            settings.scale = scale[0] - '0';
        else
            std::fprintf(stderr, "W16_SCALE=\"%s\" is not a whole number from 1 to 4; the display chooses\n", scale);
    }
    if (const char* exit = std::getenv("W16_EXIT_AFTER_FIRST_PRESENT"); exit && *exit)
        settings.exitAfterFirstPresent = std::strcmp(exit, "0") != 0;
    return settings;
}

bool AudioSwitchedOff()
{
    const char* choice = std::getenv("W16_AUDIO");
    if (!choice || !*choice || std::strcmp(choice, "device") == 0)
        return false;
    if (std::strcmp(choice, "none") == 0)
        return true;
    // Both the sound of a program and the back end's beep ask; one line is enough.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fprintf(stderr, "W16_AUDIO=\"%s\" is not known; use device (the default) or none\n", choice);
    return false;
}

} // namespace w16
