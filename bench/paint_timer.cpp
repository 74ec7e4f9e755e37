// paint_timer: how long a program takes from its start until a given colour
// shows at the centre of its window on the X screen, and how much memory it
// holds then. For comparing picture viewers by what the user sees, whatever
// toolkit they draw with.
//
//   paint_timer [--map | --then RRGGBB] RRGGBB COMMAND [ARGUMENTS...]
//
// Prints "MILLISECONDS RSS_KB PEAK_RSS_KB" on one line; with --map, then also
// the milliseconds to the first window's being mapped. With --then, the
// program is a viewer that hands over to another when its window closes: the
// line ends with the milliseconds from that window's going to the second
// colour's showing in a new window, and the second window is waited for until
// it has closed itself.
// The screen is read from the root window, so the program must run without a
// compositor (Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

long StatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

int Fail(const char* why, pid_t pid)
{
    std::fprintf(stderr, "paint_timer: %s\n", why);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return 1;
}

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

struct XScreenWatch {
    Display* display = nullptr;
    Window root = 0;
    std::set<Window> mapped;
    Window gone = 0; // set when this window is unmapped or destroyed
    Clock::time_point goneAt{};
    Clock::time_point firstMapped{}; // when the server first told of a window mapped

    void Drain()
    {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            Window window = 0;
            if (event.type == MapNotify) {
                mapped.insert(event.xmap.window);
                if (firstMapped == Clock::time_point{})
                    firstMapped = Clock::now();
                continue;
            }
            if (event.type == UnmapNotify)
                window = event.xunmap.window;
            else if (event.type == DestroyNotify)
                window = event.xdestroywindow.window;
            else
                continue;
            mapped.erase(window);
            if (window == gone && goneAt == Clock::time_point{})
                goneAt = Clock::now();
        }
    }

    // The largest window mapped now, if its centre shows `want`.
    Window Showing(unsigned long want)
    {
        XWindowAttributes best{};
        Window bestWindow = 0;
        for (Window window : mapped) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes)
                && attributes.width * attributes.height > best.width * best.height) {
                best = attributes;
                bestWindow = window;
            }
        }
        if (best.width <= 16 || best.height <= 16)
            return 0;
        XImage* image =
            XGetImage(display, root, best.x + best.width / 2, best.y + best.height / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel == want ? bestWindow : 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::optional<unsigned long> then;
    bool reportMap = false;
    if (argc > 1 && std::string(argv[1]) == "--map") {
        reportMap = true;
        first = 2;
    } else if (argc > 2 && std::string(argv[1]) == "--then") {
        then = std::strtoul(argv[2], nullptr, 16);
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: paint_timer [--map | --then RRGGBB] RRGGBB COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const unsigned long want = std::strtoul(argv[first], nullptr, 16);
    XScreenWatch screen;
    screen.display = XOpenDisplay(nullptr);
    if (!screen.display)
        return Fail("no X display", 0);
    screen.root = DefaultRootWindow(screen.display);
    XSelectInput(screen.display, screen.root, SubstructureNotifyMask);
    XSync(screen.display, False);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[first + 1], nullptr, nullptr, argv + first + 1, environ) != 0)
        return Fail("cannot start the program", 0);

    Window shown = 0;
    for (;;) {
        screen.Drain();
        if ((shown = screen.Showing(want)) != 0)
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return Fail("the program ended before its picture showed", 0);
        if (Clock::now() - start > std::chrono::seconds(20))
            return Fail("no picture within 20 seconds", pid);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto painted = Clock::now();
    screen.gone = shown;
    // Memory once the program has settled with its picture on the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rss = StatusKilobytes(pid, "VmRSS"), peak = StatusKilobytes(pid, "VmHWM");
    const double paintMs = std::chrono::duration<double, std::milli>(painted - start).count();
    if (!then) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        XCloseDisplay(screen.display);
        if (reportMap)
            std::printf("%.1f %ld %ld %.1f\n", paintMs, rss, peak,
                std::chrono::duration<double, std::milli>(screen.firstMapped - start).count());
        else
            std::printf("%.1f %ld %ld\n", paintMs, rss, peak);
        return 0;
    }
    Window second = 0;
    for (;;) {
        screen.Drain();
        if (screen.goneAt != Clock::time_point{} && (second = screen.Showing(*then)) != 0)
            break;
        if (Clock::now() - start > std::chrono::seconds(60))
            return Fail("the second picture did not show within a minute", pid);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double handoverMs = std::chrono::duration<double, std::milli>(Clock::now() - screen.goneAt).count();
    waitpid(pid, nullptr, 0);
    // The second program is not ours to end: it closes itself, and the next
    // run (or the screen's end) must not find it still there.
    screen.gone = second;
    screen.goneAt = {};
    const auto waitFrom = Clock::now();
    while (screen.goneAt == Clock::time_point{} && Clock::now() - waitFrom < std::chrono::seconds(30)) {
        screen.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(screen.display);
    std::printf("%.1f %ld %ld %.1f\n", paintMs, rss, peak, handoverMs);
    return 0;
}
