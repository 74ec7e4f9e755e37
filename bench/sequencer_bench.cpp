// The sequencer: the first load of the General MIDI sound font, and a
// three-minute song of five instruments and drums rendered offline (its speed
// as a multiple of real time is printed after the run).
//
// The song is written in code: 120 beats a minute, a chord on the piano every
// beat, a held string pad, a walking bass, an eighth-note melody and a rock
// drum pattern, some 20 voices at once.
#include "mmsystem/midi_file.h"
#include "mmsystem/midi_render.h"

#include "midi_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <time.h>
#include <vector>

using namespace w16;
using namespace w16::testing;

namespace {

constexpr int Rate = 44100;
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

const MidiSong& ThreeMinuteSong()
{
    static const MidiSong song = [] {
        static const int roots[] = {48, 45, 41, 43}; // C, A minor, F, G
        std::vector<MidiTrack> tracks;
        MidiTrack conductor;
        conductor.Tempo(0, 500000).End(Beats * Quarter);
        tracks.push_back(conductor);

        Timeline band;
        band.At(0, {0xC0, 0});   // piano
        band.At(0, {0xC1, 48});  // strings
        band.At(0, {0xC2, 33});  // finger bass
        band.At(0, {0xC3, 73});  // flute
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
        MidiReadResult read = ReadMidiFile(MidiFile(1, Quarter, tracks));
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
        std::shared_ptr<MidiSynthTicket> made = RequestMidiSynth(Rate);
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
