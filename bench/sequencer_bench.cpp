// The sequencer: the first load of the General MIDI sound font, a three-minute
// song of five instruments and drums rendered offline (its speed as a multiple
// of real time is printed after the run), and the time from MCI_PLAY to the
// first samples handed to an output, the font already loaded.
//
// The song is written in code: 120 beats a minute, a chord on the piano every
// beat, a held string pad, a walking bass, an eighth-note melody and a rock
// drum pattern, some 20 voices at once.
#include "midi_files.h"
#include "mmsystem/audio.h"
#include "mmsystem/midi_file.h"
#include "mmsystem/midi_render.h"
#include "mmsystem/mmsystem.h"
#include "testing/driver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace w16;
using namespace w16::testing;

namespace {

constexpr int BenchRate = 44100;
constexpr int Quarter = 480;
constexpr int Beats = 360; // three minutes at 120 a minute

std::map<std::string, double> Seconds;

// Events at absolute ticks, written out as a track with delta times.
class Timeline {
public:
    void At(int tick, std::vector<BYTE> bytes) { events_.emplace(tick, std::move(bytes)); }
    void Note(int tick, int length, int channel, int key, int velocity)
    {
        At(tick, {static_cast<BYTE>(0x90 | channel), static_cast<BYTE>(key), static_cast<BYTE>(velocity)});
        At(tick + length, {static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(key), 0});
    }
    MidiTrack Track() const
    {
        MidiTrack track;
        int last = 0;
        for (const auto& [tick, bytes] : events_) {
            track.Event(static_cast<std::uint32_t>(tick - last), bytes);
            last = tick;
        }
        return track.End(Quarter);
    }

private:
    std::multimap<int, std::vector<BYTE>> events_;
};

const std::vector<BYTE>& ThreeMinuteFile()
{
    static const std::vector<BYTE> file = [] {
        static const int roots[] = {48, 45, 41, 43}; // C, A minor, F, G
        std::vector<MidiTrack> tracks;
        MidiTrack conductor;
        conductor.Tempo(0, 500000).End(Beats * Quarter);
        tracks.push_back(conductor);

        Timeline band;
        band.At(0, {0xC0, 0});  // piano
        band.At(0, {0xC1, 48}); // strings
        band.At(0, {0xC2, 33}); // finger bass
        band.At(0, {0xC3, 73}); // flute
        band.At(0, {0xB1, 7, 70});
        band.At(0, {0xB1, 10, 30});
        band.At(0, {0xB3, 10, 96});
        for (int beat = 0; beat < Beats; ++beat) {
            const int tick = beat * Quarter;
            const int root = roots[(beat / 4) % 4];
            const bool minor = (beat / 4) % 4 == 1;
            for (int step : {0, minor ? 3 : 4, 7})
                band.Note(tick, Quarter - 40, 0, root + 12 + step, 70 + beat % 3 * 8);
            if (beat % 4 == 0)
                for (int step : {0, 7, 12, minor ? 15 : 16})
                    band.Note(tick, 4 * Quarter - 10, 1, root + step, 60);
            band.Note(tick, Quarter - 20, 2, root - 12 + (beat % 2) * 7, 90);
            for (int half = 0; half < 2; ++half) {
                const int key = root + 24 + (beat * 5 + half * 3) % 12;
                band.Note(tick + half * Quarter / 2, Quarter / 2 - 10, 3, key, 80);
                band.Note(tick + half * Quarter / 2, 60, 9, 42, 70); // closed hi-hat
            }
            band.Note(tick, 60, 9, beat % 2 == 0 ? 36 : 38, 100); // kick, snare
            if (beat % 8 == 7)
                band.Note(tick + Quarter / 2, 60, 9, 49, 90); // crash
            band.At(tick, {0xE3, 0, static_cast<BYTE>(0x40 + (beat % 4) * 2)});
        }
        tracks.push_back(band.Track());
        return MidiFile(1, Quarter, tracks);
    }();
    return file;
}

const MidiSong& ThreeMinuteSong()
{
    static const MidiSong song = [] {
        MidiReadResult read = ReadMidiFile(ThreeMinuteFile());
        if (!read.Ok())
            std::fprintf(stderr, "the benchmark's song: %s\n", read.error.c_str());
        return std::move(read.song);
    }();
    return song;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::shared_ptr<MidiSynthTicket> Synth()
{
    static const std::shared_ptr<MidiSynthTicket> ticket = [] {
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<MidiSynthTicket> made = RequestMidiSynth(BenchRate);
        made->Wait();
        Seconds["first load"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return made;
    }();
    return ticket;
}

void BM_FirstSoundFontLoad(benchmark::State& state)
{
    for (auto _ : state) {
        if (Synth()->Poll() != MidiSynthTicket::State::Ready) {
            state.SkipWithError("no General MIDI sound font");
            return;
        }
        state.SetIterationTime(Seconds["first load"]);
    }
}
BENCHMARK(BM_FirstSoundFontLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderThreeMinutes(benchmark::State& state)
{
    const auto song = std::make_shared<const MidiSong>(ThreeMinuteSong());
    if (Synth()->Poll() != MidiSynthTicket::State::Ready) {
        state.SkipWithError("no General MIDI sound font");
        return;
    }
    constexpr std::size_t Block = 1024; // what an audio callback asks for
    std::vector<float> buffer(2 * Block);
    double total = 0;
    for (auto _ : state) {
        MidiSource source(song, Synth());
        // The thread's own processor time: the machine is shared, and the goal is one core's speed.
        const double start = ThreadSeconds();
        while (source.Render(buffer.data(), Block) == Block) {
        }
        const double seconds = ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Seconds["render"] = total / static_cast<double>(state.iterations());
    state.counters["events"] = static_cast<double>(song->events.size());
}
BENCHMARK(BM_RenderThreeMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An output that pulls at once on a thread of its own, as a sound card's
// callback would, and notes when the first sound was handed over (silence
// while a synthesizer loads does not count; the song begins with notes).
class FirstSampleOutput final : public AudioOutput {
public:
    ~FirstSampleOutput() override { Join(); }
    bool Open() override { return true; }
    int Rate() const override { return BenchRate; }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()>) override
    {
        Join();
        m_puller = std::thread([this, source = std::move(source)] {
            std::vector<float> buffer(2 * 512);
            const auto sounds = [](float sample) { return sample != 0.0f; };
            for (int block = 0; block < 1000; ++block) {
                if (source->Render(buffer.data(), 512) < 512 || std::any_of(buffer.begin(), buffer.end(), sounds))
                    break;
            }
            m_handed = std::chrono::steady_clock::now();
        });
        return 1;
    }
    void Stop(unsigned) override { Join(); }
    std::uint64_t PlayedFrames(unsigned) const override { return 0; }
    std::chrono::steady_clock::time_point Handed() const { return m_handed; }

private:
    void Join()
    {
        if (m_puller.joinable())
            m_puller.join();
    }
    std::thread m_puller;
    std::chrono::steady_clock::time_point m_handed;
};

void BM_PlayToFirstSample(benchmark::State& state)
{
    if (Synth()->Poll() != MidiSynthTicket::State::Ready) {
        state.SkipWithError("no General MIDI sound font");
        return;
    }
    TestDriver driver;
    auto made = std::make_unique<FirstSampleOutput>();
    FirstSampleOutput* output = made.get();
    InstallAudioOutput(std::move(made));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("w16-sequencer-bench-" + std::to_string(getpid()) + ".mid");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(ThreeMinuteFile().data()),
            static_cast<std::streamsize>(ThreeMinuteFile().size()));
    for (auto _ : state) {
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = "sequencer";
        const std::string name = path.string();
        open.lpstrElementName = name.c_str();
        if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) {
            state.SkipWithError("the song did not open");
            break;
        }
        MCI_PLAY_PARMS play{};
        const auto start = std::chrono::steady_clock::now();
        mciSendCommand(open.wDeviceID, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
        mciSendCommand(open.wDeviceID, MCI_STOP, MCI_WAIT, 0);
        state.SetIterationTime(std::chrono::duration<double>(output->Handed() - start).count());
        mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
    }
    InstallAudioOutput(nullptr);
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    if (Seconds.contains("render"))
        std::printf("%-48s %.1f\n", "rendering: times faster than real time",
            static_cast<double>(ThreeMinuteSong().lengthUs) / 1e6 / Seconds["render"]);
    return 0;
}
