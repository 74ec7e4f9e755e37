// Naming the desktop session a program belongs to.
#include "dde/session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace w16::dde {

namespace {

bool Set(const char* value)
{
    return value && *value;
}

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "[protocol/][host]:number[.screen]" as one name per X server: the screen is
// a part of the same server (one login), and ":0", "unix:0" and "unix/:0" all
// reach the local one. Anything else (a socket path, a host we cannot parse)
// stands as it is.
std::string NormalDisplay(std::string_view display)
{
    std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return std::string(display);
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    if (std::size_t dot = number.find('.'); dot != std::string_view::npos) {
        if (!AllDigits(number.substr(dot + 1)))
            return std::string(display);
        number = number.substr(0, dot);
    }
    if (!AllDigits(number))
        return std::string(display);
    // xcb reads the number as a number: ":0120" is display 120.
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    if (host.substr(0, 5) == "unix/")
        host.remove_prefix(5);
    if (host == "unix")
        host = {};
    return std::string(host) + ":" + std::string(number);
}

} // namespace

SessionEnvironment ProcessSessionEnvironment()
{
    return {std::getenv("W16_BACKEND"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
        std::getenv("XDG_RUNTIME_DIR")};
}

std::string SessionName(const SessionEnvironment& environment)
{
    std::string place;
    // DISPLAY first: with it set, every back end but the headless one shows the
    // windows on that X server, also on a Wayland desktop (through XWayland).
    if (Set(environment.display)) {
        place = "display " + NormalDisplay(environment.display);
    } else if (Set(environment.waylandDisplay)) {
        std::string socket = environment.waylandDisplay;
        // A bare name lies in the runtime directory, as the compositor reads it.
        if (socket[0] != '/' && environment.runtimeDir && environment.runtimeDir[0] == '/')
            socket = std::string(environment.runtimeDir) + "/" + socket;
        place = "Wayland display " + socket;
    } else {
        place = "no display";
    }
    bool headless = environment.backend && std::strcmp(environment.backend, "headless") == 0;
    return headless ? "headless on " + place : place;
}

std::string SessionTag(std::string_view name)
{
    // FNV-1a: sessions are few and the greeting compares the whole name, so a
    // clash would only cost a connection that is then refused.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

} // namespace w16::dde
