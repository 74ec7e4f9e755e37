// The real screen of a build with SDL2 and XCB: an X11Backend on the X display, or
// an SdlBackend from the SDL module.
#include "backend/x11/x11_backend.h"
#include "real_screen.h"
#include "sdl_module_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace w16 {

// A program that cannot show its windows has nothing to do, so it ends here
// with one line that says how to run it without a display.
std::unique_ptr<Backend> MakeRealScreenBackend(RealScreen which)
{
    std::string error;
    if (which == RealScreen::X11) {
        NativeSettings settings = NativeSettingsFromEnvironment();
        settings.windowClass = ProgramWindowClass();
        if (auto backend = X11Backend::Create(settings, error))
            return backend;
    } else if (auto backend = MakeSdlBackendThroughModule(ProgramWindowClass(), error)) {
        return backend;
    }
    // A screen the back end cannot draw on: the reason says what would serve.
    if (error.starts_with("the screen is ")) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        std::exit(1);
    }
    std::fprintf(stderr,
        "%s: no display to show windows on (%s); run it under xvfb-run for a virtual screen, "
        "or with W16_BACKEND=headless to run it without one\n",
        program_invocation_short_name, error.c_str());
    std::exit(1);
}

} // namespace w16
