// The beep on the real screen: a short tone through the first audio device, opened
// when the first beep is wanted and closed again once the tone has played.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace w16 {

// One beep's samples: a 120 ms square-ish tone at 880 Hz, mono, signed 16-bit,
// with 5 ms ramps at both ends so that it does not click.
std::vector<std::int16_t> BeepTone(int sampleRate);

class SdlBeeper {
public:
    SdlBeeper() = default;
    ~SdlBeeper();
    SdlBeeper(const SdlBeeper&) = delete;
    SdlBeeper& operator=(const SdlBeeper&) = delete;

    // Plays the tone; does nothing, quietly, on a machine without audio.
    void Beep();
    // How long until the open device may close: the loop waits no longer than this.
    std::optional<std::chrono::milliseconds> TimeToClose() const;
    // Closes the device once it has been quiet for a while: an open device keeps a
    // thread feeding silence, which an idle program must not pay for.
    void CloseWhenQuiet();
    void Close();

private:
    bool Open();

    SDL_AudioDeviceID m_device = 0;
    bool m_failed = false;
    bool m_subsystem = false;
    int m_rate = 0;
    std::chrono::steady_clock::time_point m_closeAt;
};

} // namespace w16
