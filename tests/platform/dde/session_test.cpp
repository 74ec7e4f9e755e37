// The desktop session a program's environment puts it in: which programs may
// talk to each other.
#include "dde/session.h"

#include <gtest/gtest.h>

#include <set>

using namespace w16::dde;

TEST(DdeSessions, NamedByTheDisplayTheWindowsAreOn)
{
    struct Case {
        SessionEnvironment environment;
        const char* name;
    } cases[] = {
        {{nullptr, ":120", nullptr, "/run/user/1000"}, "display :120"},
        {{nullptr, ":120.0", nullptr, nullptr}, "display :120"},
        {{nullptr, ":120.1", nullptr, nullptr}, "display :120"},
        {{nullptr, "unix:120", nullptr, nullptr}, "display :120"},
        {{nullptr, "unix/:120.0", nullptr, nullptr}, "display :120"},
        {{"x11", ":0120", nullptr, nullptr}, "display :120"},
        {{"sdl", ":122", nullptr, nullptr}, "display :122"},
        {{"", ":122", nullptr, nullptr}, "display :122"},
        // XWayland's display is where the windows go, not the compositor's.
        {{nullptr, ":1", "wayland-0", "/run/user/1000"}, "display :1"},
        {{nullptr, "localhost:10.0", nullptr, nullptr}, "display localhost:10"},
        {{nullptr, "tux.example:0.0", nullptr, nullptr}, "display tux.example:0"},
        {{nullptr, "weird", nullptr, nullptr}, "display weird"},
        {{nullptr, ":1.x", nullptr, nullptr}, "display :1.x"},
        {{nullptr, "", "wayland-1", "/run/user/1000"}, "Wayland display /run/user/1000/wayland-1"},
        {{nullptr, nullptr, "/run/user/1000/wayland-1", "/run/user/1000"}, "Wayland display /run/user/1000/wayland-1"},
        {{nullptr, nullptr, "wayland-1", nullptr}, "Wayland display wayland-1"},
        {{nullptr, nullptr, nullptr, "/run/user/1000"}, "no display"},
        {{nullptr, "", "", nullptr}, "no display"},
        {{"headless", ":120.0", nullptr, nullptr}, "headless on display :120"},
        {{"headless", nullptr, "wayland-1", "/run/user/1000"}, "headless on Wayland display /run/user/1000/wayland-1"},
        {{"headless", nullptr, nullptr, nullptr}, "headless on no display"},
    };
    for (const Case& c : cases) {
        const SessionEnvironment& e = c.environment;
        EXPECT_EQ(SessionName(e), c.name) << "W16_BACKEND=" << (e.backend ? e.backend : "(unset)")
                                          << " DISPLAY=" << (e.display ? e.display : "(unset)")
                                          << " WAYLAND_DISPLAY=" << (e.waylandDisplay ? e.waylandDisplay : "(unset)");
    }
}

TEST(DdeSessions, TagsTellSessionsApart)
{
    const char* names[] = {"display :120", "display :122", "display :12", "headless on display :120", "no display",
        "headless on no display", "Wayland display /run/user/1000/wayland-0"};
    std::set<std::string> tags;
    for (const char* name : names) {
        std::string tag = SessionTag(name);
        EXPECT_EQ(tag.size(), 16u) << name;
        EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
        EXPECT_EQ(SessionTag(name), tag) << "the same name, the same tag";
        tags.insert(tag);
    }
    EXPECT_EQ(tags.size(), std::size(names));
}
