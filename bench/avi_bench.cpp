// The "avivideo" driver's reader and run: a 640 × 480, 25 pictures a second
// MPEG-4 movie of a moving pattern at 2 Mbit/s with 22 kHz stereo sound (four seconds, made in code once) decoded and
// presented offline, as a ratio of real time; then played at real speed, with
// the worst lateness of a presented picture.
//
// The movie is written by avi_bench_movie, so that FFmpeg is loaded here only as
// the driver loads it: the first open's time includes loading the libraries.
//
// Presenting is what the driver's window does: the picture becomes a bitmap
// that is copied into a window-sized surface.
#include "avi_decoder.h"
#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "movie_playback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace w16;

namespace {

constexpr int Seconds = 4;
constexpr int Rate = 48000;

std::string MoviePath()
{
    static const std::string path = [] {
        std::string p =
            (std::filesystem::temp_directory_path() / ("w16-avi-bench-" + std::to_string(getpid()) + ".avi")).string();
        const char* const arguments[] = {AVI_BENCH_MOVIE_PATH, p.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, AVI_BENCH_MOVIE_PATH, nullptr, nullptr, const_cast<char* const*>(arguments), environ)
                != 0
            || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        return p;
    }();
    return path;
}

// A window's surface and a DC on it, as the driver paints into.
struct Screen {
    std::shared_ptr<Surface> surface = std::make_shared<Surface>(640, 480);
    HDC dc = CreateSurfaceDC(surface, {0, 0}, {0, 0, 640, 480});
    ~Screen() { DeleteDC(dc); }

    void Present(std::shared_ptr<Surface> picture)
    {
        HBITMAP bitmap = CreateBitmapOfSurface(std::move(picture));
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP old = SelectObject(memory, bitmap);
        BitBlt(dc, 0, 0, 640, 480, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
};

void DecodeAndPresentOffline(benchmark::State& state)
{
    Screen screen;
    std::size_t pictures = 0;
    for (auto _ : state) {
        MCIERROR error = 0;
        auto decoder = AviDecoder::OpenFile(MoviePath(), Rate, error);
        AviPicture picture;
        std::vector<float> sound;
        for (AviDecoder::Step step; (step = decoder->Next(picture, sound)) != AviDecoder::Step::End;) {
            if (step == AviDecoder::Step::Picture) {
                screen.Present(std::move(picture.pixels));
                ++pictures;
            }
        }
    }
    if (pictures != static_cast<std::size_t>(25 * Seconds) * state.iterations())
        state.SkipWithError("pictures missing");
    state.counters["x_real_time"] =
        benchmark::Counter(Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeAndPresentOffline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The driver's presenting timer on the real clock: every 5 ms, the due picture.
void RealSpeedLateness(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        MCIERROR error = 0;
        MoviePlayback run(AviDecoder::OpenFile(MoviePath(), Rate, error), Rate);
        run.WaitUntilReady(std::chrono::seconds{2});
        // The sound is pulled as an output would, in 10 ms blocks.
        auto sound = run.Sound(0);
        std::vector<float> block(2 * Rate / 100);
        const auto start = std::chrono::steady_clock::now();
        std::int64_t worst = 0;
        int presented = 0;
        int droppedTotal = 0;
        std::int64_t pulledUs = 0;
        while (!run.PicturesDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
            const std::int64_t now =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
            for (; pulledUs < now; pulledUs += 10000)
                sound->Render(block.data(), Rate / 100);
            int dropped = 0;
            if (auto picture = run.TakeDue(now, dropped)) {
                worst = std::max(worst, now - picture->timeUs);
                screen.Present(std::move(picture->pixels));
                ++presented;
                droppedTotal += dropped;
            }
        }
        state.counters["worst_late_ms"] = static_cast<double>(worst) / 1000.0;
        state.counters["presented"] = presented;
        state.counters["dropped"] = droppedTotal;
    }
}
BENCHMARK(RealSpeedLateness)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MoviePath();
    // The first open of a process loads FFmpeg's libraries; later ones only read the file.
    double opens[2];
    for (double& ms : opens) {
        const auto start = std::chrono::steady_clock::now();
        MCIERROR error = 0;
        if (!AviDecoder::OpenFile(MoviePath(), Rate, error))
            return 1;
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("First open of a movie in the process (loads FFmpeg): %.1f ms; a later open: %.2f ms\n", opens[0],
        opens[1]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(MoviePath());
    return 0;
}
