// The beep on the real screen: a short tone mixed into the sound device that
// MMSYSTEM plays through, which opens on the first sound and closes again once
// it has been quiet for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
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
    // Cuts a beep that still sounds.
    void Close();

private:
    unsigned m_stream = 0;
    std::shared_ptr<std::atomic<bool>> m_done;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace w16
