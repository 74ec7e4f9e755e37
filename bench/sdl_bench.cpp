// The SDL back end's costs on a real X server: a program's start to its first
// frame, one full present of a dialog-sized window, and what an idle demo holds.
//
// Runs its own Xvfb (the numbers then do not depend on a desktop's compositor);
// without Xvfb the present runs on SDL's offscreen driver and the rest is skipped.
#include "backend/sdl/sdl_backend.h"
#include "gdi/surface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace w16;

namespace {

pid_t XvfbPid = 0;
bool HaveScreen = false;

// Starts Xvfb on a display it picks itself and points DISPLAY at it.
bool StartXvfb()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    XvfbPid = fork();
    if (XvfbPid == 0) {
        close(pipeFds[0]);
        std::string fd = std::to_string(pipeFds[1]);
        if (!std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char number[16] = {};
    ssize_t got = read(pipeFds[0], number, sizeof number - 1);
    close(pipeFds[0]);
    if (got <= 0)
        return false;
    std::string display = ":" + std::string(number, static_cast<std::size_t>(got));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
        display.pop_back();
    setenv("DISPLAY", display.c_str(), 1);
    // Xvfb names its display a moment before it takes connections; on a busy
    // machine that moment can be long. A screen that never answers is no screen:
    // the benchmarks that need one say so instead of timing failures.
    for (int i = 0; i < 400; ++i) {
        if (std::system("xdpyinfo >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
    }
    kill(XvfbPid, SIGTERM);
    waitpid(XvfbPid, nullptr, 0);
    XvfbPid = 0;
    return false;
}

pid_t StartDemo(bool exitAfterFirstFrame)
{
    pid_t pid = fork();
    if (pid == 0) {
        // This benchmark measures the SDL back end, which is not the default on X.
        setenv("W16_BACKEND", "sdl", 1);
        if (exitAfterFirstFrame)
            setenv("W16_EXIT_AFTER_FIRST_PRESENT", "1", 1);
        if (!std::freopen("/dev/null", "w", stderr))
            _exit(127);
        execl(W16DEMO_PATH, "w16demo", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

long StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// User and system time of a process, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the name: state is the 3rd field; utime and stime are the 14th and 15th.
    const char* p = all.c_str() + close + 2;
    long utime = 0, stime = 0;
    for (int field = 3; field <= 15; ++field) {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        if (field == 14)
            utime = value;
        if (field == 15)
            stime = value;
        p = (end && end != p) ? end : std::strchr(p, ' ');
        if (!p)
            return -1;
        while (*p == ' ')
            ++p;
    }
    return utime + stime;
}

void StartToFirstFrame(benchmark::State& state)
{
    if (!HaveScreen) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = StartDemo(true);
        int status = 0;
        waitpid(pid, &status, 0);
        auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the demo did not exit after its first frame");
            return;
        }
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void PresentWholeDialog(benchmark::State& state)
{
    std::string error;
    auto backend = SdlBackend::Create({static_cast<int>(state.range(0)), false, {}}, error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto surface = std::make_shared<Surface>(568, 376, 0xC0C0C0);
    for (int y = 0; y < 376; y += 8)
        surface->Fill({0, y, 568, y + 1}, 0x000080);
    TopLevelView view;
    view.window = 1;
    view.rect = {100, 100, 668, 476};
    view.visible = true;
    view.surface = surface;
    view.title = "Bench";
    backend->TopLevelsChanged({view});
    backend->Flush();
    for (auto _ : state) {
        backend->Present(1, surface->Bounds());
        backend->Flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PresentWholeDialog)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Not a timing: the resident memory and processor time of the demo sitting idle.
void IdleDemo(benchmark::State& state)
{
    if (!HaveScreen) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        pid_t pid = StartDemo(false);
        std::this_thread::sleep_for(std::chrono::seconds{2});
        long before = CpuTicks(pid);
        std::this_thread::sleep_for(std::chrono::seconds{3});
        long after = CpuTicks(pid);
        state.counters["VmRSS_kB"] = static_cast<double>(StatusField(pid, "VmRSS"));
        state.counters["idle_cpu_ticks_per_3s"] = static_cast<double>(after - before);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(IdleDemo)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    HaveScreen = StartXvfb();
    if (!HaveScreen) {
        std::fprintf(stderr, "no Xvfb: the present runs on SDL's offscreen driver\n");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (XvfbPid > 0) {
        kill(XvfbPid, SIGTERM);
        waitpid(XvfbPid, nullptr, 0);
    }
    return 0;
}
