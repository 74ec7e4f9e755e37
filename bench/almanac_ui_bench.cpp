// The almanac program's costs: start to the first painted main screen, a tick
// that changes nothing, and the longest calendar month.
#include "almanac/core/settings.h"
#include "almanac/ui/calendarbox.h"
#include "almanac/ui/look.h"
#include "almanac/ui/mainscreen.h"
#include "gdi/gdi.h"
#include "keldowan_resources.h"
#include "kernel/resource.h"
#include "testing/canvas.h"
#include "testing/driver.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace w16;

namespace {

HINSTANCE Instance()
{
    static HINSTANCE instance = [] {
        auto dir = std::filesystem::temp_directory_path() / "keldowan-bench";
        std::filesystem::create_directories(dir);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        return RegisterInstance({KeldowanResources, KeldowanResourcesCount});
    }();
    return instance;
}

// The whole start: settings read, the main screen made, its texts, font, picture
// and every control painted, up to the first moment the program waits.
void MainScreenStartToFirstPaint(benchmark::State& state)
{
    HINSTANCE instance = Instance();
    for (auto _ : state) {
        TestDriver driver;
        driver.Then([] { PostQuitMessage(0); });
        KeldowanMain(instance, HINSTANCE{}, "", 1);
    }
}
BENCHMARK(MainScreenStartToFirstPaint)->Unit(benchmark::kMillisecond);

// A tick within the same minute: the texts stay, so no control is rewritten and nothing is presented.
void TickWithNothingChanged(benchmark::State& state)
{
    AlmanacInstance = Instance();
    ResetSettings();
    TestDriver driver({1994, 3, 5, 9, 30, 0, 0});
    HWND main = CreateDialog(AlmanacInstance, "MainScreen", nullptr, MainScreenProc);
    driver.RunUntilIdle();
    int presents = driver.Screen().Presents();
    for (auto _ : state) {
        driver.Clock().Advance(std::chrono::seconds{1});
        driver.Clock().SetLocalTime({1994, 3, 5, 9, 30, 0, 0});
        driver.RunUntilIdle();
    }
    state.counters["presents_per_tick"] =
        static_cast<double>(driver.Screen().Presents() - presents) / static_cast<double>(state.iterations());
    DestroyWindow(main);
}
BENCHMARK(TickWithNothingChanged);

// December 4045 counts the most years from 1583 for its first weekday.
void CalendarPaintOfDecember4045(benchmark::State& state)
{
    ResetSettings();
    Canvas canvas(656, 416);
    for (auto _ : state) {
        DrawCalendarGrid(canvas.dc, 4045, 11, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CalendarPaintOfDecember4045)->Unit(benchmark::kMicrosecond);

} // namespace
