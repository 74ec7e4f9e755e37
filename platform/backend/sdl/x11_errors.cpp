// Living with X's late errors about windows that have just closed.
#include "x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace w16 {

namespace {

int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d)\n", text, static_cast<int>(error->request_code));
    return 0;
}

} // namespace

void KeepGoingAfterStaleWindowErrors()
{
    XSetErrorHandler(OnXError);
}

} // namespace w16
