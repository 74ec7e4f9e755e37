// MMSYSTEM: from MCI_PLAY to the first sample handed to the audio output, for a
// 10-second CD-quality wave: on an output that pulls at once (the command layer,
// the driver and the resampler alone), on SDL's dummy device (plus the audio
// thread's first pull), and with the MCI_OPEN that decodes the file before it.
#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"

#ifndef W16_HEADLESS_ONLY
#include "backend/sdl/sdl_audio.h"
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace w16;
using Clock = std::chrono::steady_clock;

namespace {

// A source that notes when it is first asked for samples.
class Watched final : public SampleSource {
public:
    Watched(std::shared_ptr<SampleSource> inner, std::atomic<Clock::rep>& first)
        : m_inner(std::move(inner)), m_first(first)
    {}
    std::size_t Render(float* out, std::size_t frames) override
    {
        std::size_t got = m_inner->Render(out, frames);
        Clock::rep none = 0;
        m_first.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
        return got;
    }

private:
    std::shared_ptr<SampleSource> m_inner;
    std::atomic<Clock::rep>& m_first;
};

// Hands every source to `inner` wrapped, so that its first pull is seen.
class WatchingOutput final : public AudioOutput {
public:
    explicit WatchingOutput(std::unique_ptr<AudioOutput> inner, bool pullAtOnce)
        : m_inner(std::move(inner)), m_pullAtOnce(pullAtOnce)
    {}
    bool Open() override { return m_inner->Open(); }
    int Rate() const override { return m_inner->Rate(); }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override
    {
        auto watched = std::make_shared<Watched>(std::move(source), first);
        if (m_pullAtOnce) {
            // A device whose callback comes the moment the stream starts.
            float buffer[2 * 512];
            watched->Render(buffer, 512);
            return 1;
        }
        return m_inner->Start(watched, std::move(finished));
    }
    void Stop(unsigned stream) override
    {
        if (!m_pullAtOnce)
            m_inner->Stop(stream);
    }
    std::uint64_t PlayedFrames(unsigned stream) const override { return m_inner->PlayedFrames(stream); }

    std::atomic<Clock::rep> first{0};

private:
    std::unique_ptr<AudioOutput> m_inner;
    bool m_pullAtOnce;
};

class NoDevice final : public AudioOutput {
public:
    bool Open() override { return true; }
    int Rate() const override { return 48000; }
    unsigned Start(std::shared_ptr<SampleSource>, std::function<void()>) override { return 1; }
    void Stop(unsigned) override {}
    std::uint64_t PlayedFrames(unsigned) const override { return 0; }
};

const std::string& WaveFile()
{
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / ("w16-mmsystem-bench-" + std::to_string(getpid()) + ".wav"))
                .string();
        constexpr std::uint32_t rate = 44100, frames = rate * 10;
        std::vector<std::int16_t> samples;
        for (std::uint32_t i = 0; i < frames; ++i) {
            auto v = static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265358979 * 440 * i / rate));
            samples.push_back(v);
            samples.push_back(static_cast<std::int16_t>(-v));
        }
        std::ofstream out(p, std::ios::binary);
        auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(rate);
        u32(rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        out.write(reinterpret_cast<const char*>(samples.data()), bytes);
        std::atexit([] { std::filesystem::remove(WaveFile()); });
        return p;
    }();
    return path;
}

MCIDEVICEID OpenWave()
{
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = WaveFile().c_str();
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return 0;
    return open.wDeviceID;
}

// Times MCI_PLAY (after MCI_OPEN when `withOpen`) to the first pull of the wave's source.
void PlayToFirstSample(benchmark::State& state, std::unique_ptr<AudioOutput> device, bool pullAtOnce, bool withOpen)
{
    auto watching = std::make_unique<WatchingOutput>(std::move(device), pullAtOnce);
    WatchingOutput& output = *watching;
    InstallAudioOutput(std::move(watching));
    if (!output.Open()) {
        state.SkipWithError("no audio device");
        InstallAudioOutput(nullptr);
        return;
    }
    MCIDEVICEID id = withOpen ? 0 : OpenWave();
    for (auto _ : state) {
        output.first = 0;
        auto start = Clock::now();
        if (withOpen)
            id = OpenWave();
        if (!id || mciSendCommand(id, MCI_PLAY, 0, 0) != 0) {
            state.SkipWithError("the wave did not play");
            break;
        }
        while (output.first.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds{50});
        state.SetIterationTime(
            std::chrono::duration<double>(Clock::duration{output.first.load()} - start.time_since_epoch()).count());
        mciSendCommand(id, MCI_STOP, MCI_WAIT, 0);
        if (withOpen)
            mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
    }
    if (!withOpen)
        mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
    InstallAudioOutput(nullptr);
}

void BM_WavePlayToFirstSample(benchmark::State& state)
{
    PlayToFirstSample(state, std::make_unique<NoDevice>(), true, false);
}
BENCHMARK(BM_WavePlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WaveOpenAndPlayToFirstSample(benchmark::State& state)
{
    PlayToFirstSample(state, std::make_unique<NoDevice>(), true, true);
}
BENCHMARK(BM_WaveOpenAndPlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifndef W16_HEADLESS_ONLY
void BM_WavePlayToFirstSampleOnSdlDummyDevice(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    PlayToFirstSample(state, std::make_unique<SdlAudioOutput>(), false, false);
}
BENCHMARK(BM_WavePlayToFirstSampleOnSdlDummyDevice)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
