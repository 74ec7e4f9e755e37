// Which desktop session a program belongs to: DDE conversations stay inside one.
// Not for programs.
//
// The user's programs share one runtime directory, but a user may have several
// sessions at once (a second X server, a virtual screen for tests, programs on
// the headless back end): a program must only ever find the Program Manager of
// the screen its own windows are on. A session is named from the environment
// the program was started in, so every program a session starts (WinExec hands
// its environment on) lands in it.
#pragma once

#include <string>
#include <string_view>

namespace w16::dde {

// What names the session, as the environment gives it (null for an unset variable).
struct SessionEnvironment {
    const char* backend = nullptr;        // W16_BACKEND
    const char* display = nullptr;        // DISPLAY
    const char* waylandDisplay = nullptr; // WAYLAND_DISPLAY
    const char* runtimeDir = nullptr;     // XDG_RUNTIME_DIR
};

SessionEnvironment ProcessSessionEnvironment();

// The session's name, readable in messages: "display :120" for the X display
// (any screen of it, local by any spelling), else "Wayland display PATH", else
// "no display"; with "headless on " before it for programs on the headless back
// end, whose windows are on no real screen.
std::string SessionName(const SessionEnvironment& environment);

// A short tag of the name for socket file names: 16 hexadecimal digits.
std::string SessionTag(std::string_view name);

} // namespace w16::dde
