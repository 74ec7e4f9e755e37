// A program on the layer for the WinExec tests: it opens a window and writes
// down how it was started (its words, the command line it was given, its show
// state, parent and descriptors) in
// the file that WINEXEC_CHILD_RECORD names, before its message loop.
//
// WINEXEC_CHILD_DELAY_MS: waits this long before writing, so a test can see
// that WinExec waited for the loop. WINEXEC_CHILD_AWAIT: waits (up to 10
// seconds) for this file to exist before writing. WINEXEC_CHILD_MODE: "quit" (or unset) ends a
// moment after the loop starts, "stay" keeps the loop going until killed,
// "noloop" never takes messages (a program that never says it is ready), "exit"
// ends before its loop.
#include "gdi/objects.h"
#include "user/program.h"
#include "user/user.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace w16;

namespace {

int ChildArgc = 0;
char** ChildArgv = nullptr;

std::string Mode()
{
    const char* mode = std::getenv("WINEXEC_CHILD_MODE");
    return mode ? mode : "quit";
}

LRESULT ChildWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER: PostQuitMessage(0); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// One line per fact; a descriptor line gives its number, its close-on-exec
// flag and what it is open on.
void WriteRecord(const char* path, const char* commandLine, int show)
{
    std::string text = "pid " + std::to_string(getpid()) + "\nppid " + std::to_string(getppid()) + "\nshow "
        + std::to_string(show) + "\nstartvars "
        + std::to_string(std::getenv("W16_SHOW") || std::getenv("W16_READY_FD") ? 1 : 0) + "\n";
    for (int i = 1; i < ChildArgc; ++i)
        text += std::string("arg ") + ChildArgv[i] + "\n";
    text += std::string("line ") + commandLine + "\n";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::string name = entry.path().filename().string();
        int fd = std::atoi(name.c_str());
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        int flags = fcntl(fd, F_GETFD);
        if (flags < 0)
            continue; // the directory listing's own descriptor, closed by now
        text += "fd " + name + " " + ((flags & FD_CLOEXEC) ? "1" : "0") + " " + target + "\n";
    }
    // Whole or not at all, so the test never reads half a record.
    std::string partial = std::string(path) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        std::exit(3);
    std::fputs(text.c_str(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path);
}

int ChildMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int show)
{
    WNDCLASS wc;
    wc.lpfnWndProc = ChildWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = HBRUSH{GetStockObject(WHITE_BRUSH)};
    wc.lpszClassName = "WinExecChild";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("WinExecChild", "Started", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, HWND{}, HMENU{},
        instance, nullptr);
    ShowWindow(hwnd, static_cast<UINT>(show));
    if (const char* delay = std::getenv("WINEXEC_CHILD_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds{std::atoi(delay)});
    if (const char* await = std::getenv("WINEXEC_CHILD_AWAIT")) {
        for (int tries = 0; tries < 1000 && access(await, F_OK) != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    const char* record = std::getenv("WINEXEC_CHILD_RECORD");
    if (!record)
        return 2;
    WriteRecord(record, commandLine, show);
    std::string mode = Mode();
    if (mode == "exit")
        return 0;
    if (mode == "noloop") {
        for (;;)
            pause();
    }
    if (mode != "stay")
        SetTimer(hwnd, 1, 100, nullptr);
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ChildArgc = argc;
    ChildArgv = argv;
    return RunWindowsProgram(argc, argv, {}, ChildMain);
}
