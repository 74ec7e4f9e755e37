// paint_timer: how long a program takes from its start until a given colour
// shows at the centre of its window on the X screen, and how much memory it
// holds then. For comparing picture viewers by what the user sees, whatever
// toolkit they draw with.
//
//   paint_timer RRGGBB COMMAND [ARGUMENTS...]
//
// Prints "MILLISECONDS RSS_KB PEAK_RSS_KB" on one line. The screen is read from
// the root window, so the program must run without a compositor (Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

extern char** environ;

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

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: paint_timer RRGGBB COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const unsigned long want = std::strtoul(argv[1], nullptr, 16);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Fail("no X display", 0);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return Fail("cannot start the program", 0);

    std::set<Window> mapped;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                mapped.insert(event.xmap.window);
            else if (event.type == UnmapNotify)
                mapped.erase(event.xunmap.window);
            else if (event.type == DestroyNotify)
                mapped.erase(event.xdestroywindow.window);
        }
        // The largest window the program has mapped, where it is now.
        XWindowAttributes best{};
        for (Window window : mapped) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes)
                && attributes.width * attributes.height > best.width * best.height)
                best = attributes;
        }
        if (best.width > 16 && best.height > 16) {
            const int x = best.x + best.width / 2, y = best.y + best.height / 2;
            if (XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap)) {
                const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                XDestroyImage(image);
                if (pixel == want)
                    break;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return Fail("the program ended before its picture showed", 0);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
            return Fail("no picture within 20 seconds", pid);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto painted = std::chrono::steady_clock::now();
    // Memory once the program has settled with its picture on the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rss = StatusKilobytes(pid, "VmRSS"), peak = StatusKilobytes(pid, "VmHWM");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    std::printf("%.1f %ld %ld\n", std::chrono::duration<double, std::milli>(painted - start).count(), rss, peak);
    return 0;
}
