// The beep on the real screens: a short tone mixed into the sound device that
// MMSYSTEM plays through. The device is asked for on the first beep and not
// before, so that a program that never beeps never starts the sound system.
#pragma once

#include "backend/audio_output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace w16 {

// One beep's samples: a 120 ms square-ish tone at 880 Hz, mono, signed 16-bit,
// with 5 ms ramps at both ends so that it does not click.
std::vector<std::int16_t> BeepTone(int sampleRate);

class Beeper {
public:
    // `makeDevice` is called once, on the first beep; nullptr from it means no sound card.
    explicit Beeper(std::function<std::unique_ptr<AudioOutput>()> makeDevice);
    ~Beeper();
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // Plays the tone; does nothing, quietly, on a machine without audio.
    void Beep();
    // Cuts a beep that still sounds.
    void Close();

private:
    std::function<std::unique_ptr<AudioOutput>()> m_makeDevice;
    std::unique_ptr<AudioOutput> m_output;
    unsigned m_stream = 0;
    std::shared_ptr<std::atomic<bool>> m_done;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace w16
