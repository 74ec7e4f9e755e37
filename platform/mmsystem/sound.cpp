// sndPlaySound: one wave at a time outside MCI, and a short default sound for
// a file that cannot be played.
#include "kernel/files.h"
#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/wave_source.h"
#include "user/sent_messages.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace w16 {

namespace {

struct CurrentSound {
    AudioOutput* output = nullptr;
    unsigned stream = 0;
    std::shared_ptr<std::atomic<bool>> done;

    bool Playing() const { return stream && !done->load(); }
    void Stop()
    {
        if (stream)
            output->Stop(stream);
        stream = 0;
        output = nullptr;
        done.reset();
    }
};

CurrentSound& Current()
{
    static auto* current = new CurrentSound;
    return *current;
}

// Two soft notes a fifth apart, a fifth of a second: heard as "something was
// meant to sound here" without being taken for an error beep.
std::shared_ptr<const Wave> DefaultSound()
{
    static const std::shared_ptr<const Wave> sound = [] {
        auto wave = std::make_shared<Wave>();
        wave->rate = 22050;
        wave->channels = 1;
        constexpr double pi = 3.14159265358979323846;
        constexpr int frames = 22050 / 5;
        wave->samples.resize(frames);
        for (int i = 0; i < frames; ++i) {
            double t = static_cast<double>(i) / wave->rate;
            double hertz = i < frames / 2 ? 660.0 : 990.0;
            double envelope = std::exp(-8.0 * std::fmod(t, 0.1)) * std::min(1.0, i % (frames / 2) / 100.0);
            wave->samples[static_cast<std::size_t>(i)] =
                static_cast<float>(0.3 * envelope * std::sin(2 * pi * hertz * t));
        }
        return wave;
    }();
    return sound;
}

std::shared_ptr<const Wave> LoadSound(LPCSTR name)
{
    std::optional<std::string> path = HostPath(name);
    if (!path)
        return nullptr;
    WaveError error = WaveError::None;
    auto wave = std::make_shared<Wave>(ReadWaveFile(*path, error));
    return error == WaveError::None ? wave : nullptr;
}

} // namespace

BOOL sndPlaySound(LPCSTR sound, UINT flags)
{
    // The output's timers and the wait are the UI thread's.
    if (!OnUiThread())
        return FALSE;
    CurrentSound& current = Current();
    if (!sound) {
        current.Stop();
        return TRUE;
    }
    // A wave in memory comes without its length: nothing bounds the reading of it.
    if (flags & SND_MEMORY)
        return FALSE;
    if ((flags & SND_NOSTOP) && current.Playing())
        return FALSE;
    std::shared_ptr<const Wave> wave = LoadSound(sound);
    if (!wave) {
        if (flags & SND_NODEFAULT)
            return FALSE;
        wave = DefaultSound();
    }
    current.Stop();
    AudioOutput& output = ActiveAudioOutput();
    if (!output.Open())
        return FALSE;
    bool async = (flags & SND_ASYNC) != 0;
    // A looping sound plays until the next call; one that waits for its end cannot loop.
    bool loop = async && (flags & SND_LOOP);
    auto done = std::make_shared<std::atomic<bool>>(false);
    unsigned stream = output.Start(std::make_shared<WaveSource>(wave, output.Rate(), 0, loop), [done] {
        done->store(true);
        WakeMessageLoop();
    });
    if (!stream)
        return FALSE;
    current.output = &output;
    current.stream = stream;
    current.done = done;
    if (!async) {
        // Ends at the sound's end, or when a message served meanwhile stopped it.
        WaitForReply([&current, stream] { return current.stream != stream || current.done->load(); },
            std::chrono::milliseconds{wave->LengthMs()} + std::chrono::seconds{10});
        if (current.stream == stream)
            current.Stop();
    }
    return TRUE;
}

} // namespace w16
