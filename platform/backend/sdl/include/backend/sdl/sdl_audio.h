// The sound device through SDL's audio: the audio output's real implementation,
// and the quiet start of SDL's audio that the beep shares.
#pragma once

#include "backend/audio_output.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace w16 {

// Starts SDL's audio subsystem with the sound libraries' own messages silenced
// (ALSA writes its failures to standard error when there is no sound card).
// False, with nothing printed, when there is no sound system. Each success is
// paired with SDL_QuitSubSystem(SDL_INIT_AUDIO).
bool InitQuietSdlAudio();

// The process's one sound device: MMSYSTEM's streams and the beep mix into it.
// Never destroyed, as streams may still play while the process ends.
class SdlAudioOutput;
SdlAudioOutput& SharedSdlAudioOutput();

// A handle on the shared device, as the SDL module hands it to MakeDeviceAudioOutput.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput();

// Opens the first device on first use and closes it again once nothing has
// played for a while: an open device keeps a thread feeding silence.
class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    bool Open() override;
    int Rate() const override { return m_rate.load(); }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override;
    void Stop(unsigned stream) override;
    std::uint64_t PlayedFrames(unsigned stream) const override;

private:
    struct Stream {
        unsigned id = 0;
        std::shared_ptr<SampleSource> source;
        std::function<void()> finished;
        std::uint64_t played = 0;
        bool ended = false; // its last frames went out in the latest buffer
    };

    static void Callback(void* self, Uint8* bytes, int length);
    void Mix(float* out, std::size_t frames);
    bool OpenLocked();
    void CloseWhenIdle(std::stop_token stop);

    // m_lock guards the device's opening and closing; the stream list is guarded
    // by SDL's lock of the device, which the callback runs under.
    mutable std::mutex m_lock;
    std::condition_variable_any m_opened;
    SDL_AudioDeviceID m_device = 0;
    bool m_subsystem = false;
    bool m_failed = false;
    std::atomic<int> m_rate{0};
    std::vector<Stream> m_streams;
    std::vector<float> m_scratch;
    unsigned m_nextId = 1;
    // When the last stream ended (steady-clock ticks), 0 while something plays.
    std::atomic<std::int64_t> m_idleSince{0};
    std::jthread m_closer;
};

} // namespace w16
