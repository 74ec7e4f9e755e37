// The almanac's per-second and per-paint work: a refresh that changes nothing, and the longest first-weekday count.
#include "almanac/core/calendar.h"
#include "almanac/core/tables.h"
#include "almanac/core/todayview.h"

#include <benchmark/benchmark.h>

static void RefreshWithNothingChanged(benchmark::State& state)
{
    TodayView view;
    ClockReading reading{{1994, 3, 5}, 9, 30, 6};
    RefreshTodayView(view, reading);
    for (auto _ : state)
        benchmark::DoNotOptimize(RefreshTodayView(view, reading));
}
BENCHMARK(RefreshWithNothingChanged);

static void RefreshAtMidnight(benchmark::State& state)
{
    ClockReading reading{{1994, 12, 31}, 0, 0, 6};
    for (auto _ : state) {
        TodayView view;
        benchmark::DoNotOptimize(RefreshTodayView(view, reading));
    }
}
BENCHMARK(RefreshAtMidnight);

static void FirstWeekdayOfDecember4045(benchmark::State& state)
{
    std::int16_t year = 4045;
    for (auto _ : state) {
        benchmark::DoNotOptimize(year);
        benchmark::DoNotOptimize(FirstWeekdayOfMonth(year, 11));
    }
}
BENCHMARK(FirstWeekdayOfDecember4045);

static void FestivalDaysOfAMonth(benchmark::State& state)
{
    for (auto _ : state) {
        int count = 0;
        for (int day = 1; day <= 31; ++day)
            count += IsFestivalDay(7, day);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(FestivalDaysOfAMonth);
