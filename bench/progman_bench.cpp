// progman's cost as its groups grow: a script of 1 to 200 groups run into an
// empty Program Manager, and an ordinary one-group install into one that
// already holds 1 or 200 groups. Each execute goes to the real window
// procedure (store, icons, painting) on the headless back end, as an installer
// sends it, one command per execute; the ratios at the end say whether the cost
// per group stays flat.
#include "kernel/atom.h"
#include "kernel/memory.h"
#include "progman/ui/progman_window.h"
#include "user/user.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;

namespace {

bool Acknowledged;

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DDE_ACK) {
        Acknowledged = true;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A fresh home for one benchmark: the store's folders, and a c: drive with
// the icon file every item names.
class Desk {
public:
    Desk()
    {
        root_ = fs::temp_directory_path() / ("w16-progman-bench-" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* sub : {"data", "config", "drive/apps"})
            fs::create_directories(root_ / sub);
        fs::copy_file(PROGMAN_ICON_FIXTURE, root_ / "drive" / "apps" / "tool.ico");
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("W16_DRIVE_C", (root_ / "drive").c_str(), 1);
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.lpfnWndProc = ClientProc;
            wc.lpszClassName = "ProgmanBenchClient";
            RegisterClass(&wc);
            registered = true;
        }
        client_ = CreateWindow("ProgmanBenchClient", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        server_ = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
        ATOM name = GlobalAddAtom("PROGMAN");
        SendMessage(server_, WM_DDE_INITIATE, client_.value, MAKELPARAM(name, name));
        GlobalDeleteAtom(name);
    }
    ~Desk()
    {
        DestroyWindow(server_);
        CloseProgmanResources();
        DestroyWindow(client_);
        MSG msg;
        while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE)) {
        }
        std::error_code error;
        fs::remove_all(root_, error);
    }
    bool Ready() const { return server_ && client_; }

    // One execute, answered, and the window painted as it is once idle.
    bool Execute(const std::string& command)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(command.size() + 1));
        std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
        GlobalUnlock(block);
        Acknowledged = false;
        PostMessage(server_, WM_DDE_EXECUTE, client_.value, MAKELPARAM(0, block.value));
        MSG msg;
        while (!Acknowledged && GetMessage(&msg, HWND{}, 0, 0))
            DispatchMessage(&msg);
        UpdateWindow(server_);
        GlobalFree(block);
        return Acknowledged;
    }

    // What quillix sends for one group of two items.
    bool InstallGroup(const std::string& name)
    {
        return Execute("[DeleteGroup(" + name + ")]") && Execute("[CreateGroup(" + name + ")]")
            && Execute("[AddItem(c:\\apps\\tool.exe,\"" + name + " Tool\",c:\\apps\\tool.ico,0)]")
            && Execute("[AddItem(c:\\apps\\help.exe,\"" + name + " Help\",c:\\apps\\tool.ico,0)]");
    }

private:
    fs::path root_;
    HWND client_;
    HWND server_;
};

std::map<std::string, double> SecondsPerGroup;

std::string Key(const char* what, long count)
{
    return std::string(what) + " " + std::to_string(count);
}

// A script of N groups into an empty Program Manager, run again each iteration
// (as the same disk installed again).
void BM_ScriptOfGroups(benchmark::State& state)
{
    const long groups = state.range(0);
    Desk desk;
    if (!desk.Ready()) {
        state.SkipWithError("no progman window");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (long g = 0; g < groups; ++g) {
            if (!desk.InstallGroup("Group " + std::to_string(g))) {
                state.SkipWithError("an execute went unanswered");
                return;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    SecondsPerGroup[Key("script", groups)] =
        total / static_cast<double>(state.iterations()) / static_cast<double>(groups);
    state.counters["ms_per_group"] = 1000 * SecondsPerGroup[Key("script", groups)];
}
BENCHMARK(BM_ScriptOfGroups)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

// One group of two items installed into a Program Manager that already holds N groups.
void BM_InstallBeside(benchmark::State& state)
{
    const long groups = state.range(0);
    Desk desk;
    if (!desk.Ready()) {
        state.SkipWithError("no progman window");
        return;
    }
    for (long g = 0; g < groups; ++g)
        desk.InstallGroup("Held " + std::to_string(g));
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!desk.InstallGroup("Bench")) {
            state.SkipWithError("an execute went unanswered");
            return;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    SecondsPerGroup[Key("beside", groups)] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InstallBeside)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime();

void PrintRatio(const std::string& what, const std::string& grown, const std::string& base)
{
    if (SecondsPerGroup.count(grown) && SecondsPerGroup.count(base) && SecondsPerGroup[base] > 0)
        std::printf("%-64s %.2f\n", what.c_str(), SecondsPerGroup[grown] / SecondsPerGroup[base]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goal: flat, within 1.2 of the one-group figures.
    std::printf("\n");
    for (long groups : {10, 50, 200})
        PrintRatio("per group, a script of " + std::to_string(groups) + " groups / one of 1", Key("script", groups),
            Key("script", 1));
    PrintRatio("one install beside 200 groups / beside 1", Key("beside", 200), Key("beside", 1));
    return 0;
}
