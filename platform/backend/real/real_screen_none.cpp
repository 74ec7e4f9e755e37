// The real screen of a headless-only build (W16_HEADLESS_ONLY): there is none, and the program says so.
#include "real_screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace w16 {

// Built for servers and containers without SDL2 or X11: only W16_BACKEND=headless can run here.
std::unique_ptr<Backend> MakeRealScreenBackend(RealScreen)
{
    std::fprintf(stderr,
        "%s: this build has no real screen (it was built without SDL2); run it with W16_BACKEND=headless\n",
        program_invocation_short_name);
    std::exit(1);
}

} // namespace w16
