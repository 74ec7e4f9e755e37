// Choosing the back end: the one installed, else the one W16_BACKEND names (the
// real screen unless it says "headless": X11 on an X display, else SDL).
#include "backend/backend.h"

#include "backend/headless/headless_backend.h"
#include "backend/settings.h"
#include "gdi/dc.h"
#include "gdi/surface_dc.h"
#include "kernel/exec.h"
#include "real/real_screen.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace w16 {

namespace {

std::unique_ptr<Backend>& Installed()
{
    static std::unique_ptr<Backend> backend;
    return backend;
}

// Set once a back end has been installed from outside: only tests do that, and a
// test process that later asks for a back end of its own gets a headless one,
// never a window on the developer's screen.
// The back end as other threads may see it: they only ever wake it, and before
// the loop has a back end there is no wait to end.
std::atomic<Backend*>& Current()
{
    static std::atomic<Backend*> current{nullptr};
    return current;
}

bool& EverInstalled()
{
    static bool installed = false;
    return installed;
}

// A headless back end for a whole program: real time, a screenshot when asked.
std::unique_ptr<Backend> MakeProcessHeadless()
{
    auto backend = std::make_unique<HeadlessBackend>(SIZE{1024, 768}, false);
    if (const char* path = std::getenv("W16_SCREENSHOT"); path && *path) {
        std::optional<std::chrono::milliseconds> after;
        if (const char* seconds = std::getenv("W16_SCREENSHOT_AFTER"); seconds && *seconds) {
            after = ReadSecondsSetting(seconds);
            if (!after)
                std::fprintf(stderr, "W16_SCREENSHOT_AFTER=\"%s\" is not a number of seconds; ignored\n", seconds);
        }
        backend->ScreenshotAt(path, after);
    }
    return backend;
}

std::optional<WindowClass>& ChosenWindowClass()
{
    static std::optional<WindowClass> chosen;
    return chosen;
}

} // namespace

WindowClass WindowClassForProgram(std::string_view argv0)
{
    std::string name(argv0.substr(argv0.rfind('/') + 1));
    // A program may be started with no name at all (execve with an empty argv);
    // the kernel still knows what file it runs.
    if (name.empty()) {
        std::error_code error;
        name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    }
    return WindowClass{name, ProgramClassName(name)};
}

void SetProgramWindowClass(WindowClass windowClass)
{
    ChosenWindowClass() = std::move(windowClass);
}

const WindowClass& ProgramWindowClass()
{
    auto& chosen = ChosenWindowClass();
    if (!chosen)
        chosen = WindowClassForProgram(program_invocation_short_name);
    return *chosen;
}

Backend& ActiveBackend()
{
    auto& backend = Installed();
    if (!backend) {
        const char* choice = std::getenv("W16_BACKEND");
        bool headless = choice && std::strcmp(choice, "headless") == 0;
        bool unset = !choice || !*choice;
        bool sdl = choice && std::strcmp(choice, "sdl") == 0;
        bool x11 = choice && std::strcmp(choice, "x11") == 0;
        if (!headless && !sdl && !x11 && !unset) {
            std::fprintf(stderr,
                "%s: W16_BACKEND=\"%s\" is not known; use x11 (the default on an X display), sdl or headless\n",
                program_invocation_short_name, choice);
            std::exit(1);
        }
        // Without a choice, an X display is served natively; SDL is for desktops
        // without X (and without DISPLAY it says there is no display in one line).
        if (unset) {
            const char* display = std::getenv("DISPLAY");
            x11 = display && *display;
        }
        backend = headless || EverInstalled() ? MakeProcessHeadless()
                                              : MakeRealScreenBackend(x11 ? RealScreen::X11 : RealScreen::Sdl);
        SetScreenSize(backend->ScreenSize());
        Current().store(backend.get());
    }
    return *backend;
}

void InstallBackend(std::unique_ptr<Backend> backend)
{
    EverInstalled() = true;
    Current().store(nullptr);
    Installed() = std::move(backend);
    if (Installed())
        SetScreenSize(Installed()->ScreenSize());
    Current().store(Installed().get());
}

void WakeBackend()
{
    if (Backend* backend = Current().load())
        backend->Wake();
}

} // namespace w16
