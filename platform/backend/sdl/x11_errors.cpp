// Living with X's late errors about windows that have just closed, and with the
// loss of the display connection.
#include "x11_errors.h"

#include <X11/Xlib.h>

#include <SDL_syswm.h>
#include <atomic>
#include <cstdio>

namespace w16 {

namespace {

std::atomic<bool> lost{false};

int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d)\n", text, static_cast<int>(error->request_code));
    return 0;
}

void NoteLoss()
{
    if (!lost.exchange(true))
        std::fputs("the connection to the display is lost; ending\n", stderr);
}

// Called first; what it returns is not looked at.
int OnIoError(Display*)
{
    NoteLoss();
    return 0;
}

// Called instead of exit(); returning leaves the connection marked dead.
void OnIoErrorExit(Display*, void*)
{
    NoteLoss();
}

} // namespace

void KeepGoingAfterStaleWindowErrors()
{
    XSetErrorHandler(OnXError);
}

void SurviveLostDisplay(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
}

bool DisplayConnectionLost()
{
    return lost.load();
}

} // namespace w16
