// The layer's settings from the environment: W16_SCALE, W16_EXIT_AFTER_FIRST_PRESENT,
// W16_AUDIO, and the reader of W16_SCREENSHOT_AFTER's seconds.
#include "backend/settings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace w16 {

std::optional<int> ReadScaleSetting(std::string_view text)
{
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4')
        return text[0] - '0';
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> ReadSecondsSetting(std::string_view text)
{
    // strtod reads up to a NUL, which an environment value never holds but a view may.
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0' || !(value >= 0 && value < 86400))
        return std::nullopt;
    return std::chrono::milliseconds{static_cast<long long>(value * 1000)};
}

DisplaySettings DisplaySettingsFromEnvironment()
{
    DisplaySettings settings;
    if (const char* scale = std::getenv("W16_SCALE"); scale && *scale) {
        if (std::optional<int> read = ReadScaleSetting(scale))
            settings.scale = *read;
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
