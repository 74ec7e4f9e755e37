// The beep through SDL audio.
#include "backend/sdl/sdl_beep.h"

#include "backend/sdl/sdl_audio.h"

#include <algorithm>
#include <cmath>

namespace w16 {

namespace {

constexpr int ToneMilliseconds = 120;
constexpr int RampMilliseconds = 5;
constexpr double ToneHertz = 880.0;
// Long enough that a burst of beeps reuses the device, short enough that an idle
// program soon has no audio thread.
constexpr std::chrono::milliseconds KeepOpen{1500};

} // namespace

std::vector<std::int16_t> BeepTone(int sampleRate)
{
    int count = sampleRate * ToneMilliseconds / 1000;
    int ramp = std::max(1, sampleRate * RampMilliseconds / 1000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // A sine with its third harmonic: brighter than a pure tone, softer than a square.
        double wave = std::sin(2 * pi * ToneHertz * t) + std::sin(2 * pi * 3 * ToneHertz * t) / 3;
        double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(count - 1 - i) / ramp});
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(wave * envelope * 6000);
    }
    return samples;
}

SdlBeeper::~SdlBeeper()
{
    Close();
    if (m_subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlBeeper::Open()
{
    if (m_device)
        return true;
    if (m_failed)
        return false;
    if (!m_subsystem) {
        if (!InitQuietSdlAudio()) {
            // No sound server and no sound card (a virtual screen, a container): no beep.
            m_failed = true;
            return false;
        }
        m_subsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!m_device) {
        m_failed = true;
        return false;
    }
    m_rate = have.freq;
    return true;
}

void SdlBeeper::Beep()
{
    if (!Open())
        return;
    std::vector<std::int16_t> tone = BeepTone(m_rate);
    auto bytes = static_cast<Uint32>(tone.size() * sizeof(std::int16_t));
    // Beeps that come faster than they play are not stacked up behind each other.
    if (SDL_GetQueuedAudioSize(m_device) < bytes / 2)
        SDL_QueueAudio(m_device, tone.data(), bytes);
    SDL_PauseAudioDevice(m_device, 0);
    m_closeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds{ToneMilliseconds} + KeepOpen;
}

std::optional<std::chrono::milliseconds> SdlBeeper::TimeToClose() const
{
    if (!m_device)
        return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_closeAt - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds{0});
}

void SdlBeeper::CloseWhenQuiet()
{
    auto now = std::chrono::steady_clock::now();
    if (!m_device || now < m_closeAt)
        return;
    if (SDL_GetQueuedAudioSize(m_device) == 0)
        Close();
    else
        m_closeAt = now + std::chrono::milliseconds{100}; // a device that plays slower than the clock
}

void SdlBeeper::Close()
{
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
}

} // namespace w16
