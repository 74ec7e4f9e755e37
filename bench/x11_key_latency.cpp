// x11_key_latency: how long from a key press, sent through the XTEST extension,
// until a new top-level window shows given colours at given places, as the
// user would see it. For the almanac: Alt+Space opens its system menu, and
// then L (Ca&lendar) opens the calendar.
//
//   x11_key_latency [--prepare KEYSPEC]... KEYSPEC X,Y,RRGGBB...
//
// KEYSPEC is a key name with optional modifiers: "l", "alt+space", "Return".
// Each --prepare key is sent first, followed by a wait for a window to map (at
// most 1 s: a key may close one instead) and 300 ms more for all to settle. Then the measured key goes out and the time
// runs until a top-level window mapped after it shows every X,Y,RRGGBB (the
// window's own coordinates). Prints the milliseconds on one line; status 1 and
// a reason when nothing showed within 5 s.
//
// The screen is read with GetImage on the new window, so the server must have
// no compositor (Xvfb). Between reads the program sleeps 0.1 ms: the number is
// at most that much late, and the reads cost the measured program little.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Spot {
    int x = 0;
    int y = 0;
    std::uint32_t rgb = 0;
};

struct Keyboard {
    xcb_keycode_t min = 0;
    int perCode = 0;
    std::vector<xcb_keysym_t> syms;

    std::optional<xcb_keycode_t> Find(xcb_keysym_t sym) const
    {
        for (std::size_t i = 0; perCode > 0 && i < syms.size(); i += static_cast<std::size_t>(perCode)) {
            if (syms[i] == sym)
                return static_cast<xcb_keycode_t>(min + i / static_cast<std::size_t>(perCode));
        }
        return std::nullopt;
    }
};

Keyboard ReadKeyboard(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    Keyboard k;
    k.min = setup->min_keycode;
    auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!reply)
        return k;
    k.perCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    k.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
    return k;
}

xcb_keysym_t KeysymOf(const std::string& name)
{
    if (name == "space")
        return 0x20;
    if (name == "alt")
        return 0xFFE9; // Alt_L
    if (name == "ctrl")
        return 0xFFE3; // Control_L
    if (name == "shift")
        return 0xFFE1; // Shift_L
    if (name == "Escape")
        return 0xFF1B;
    if (name == "Return")
        return 0xFF0D;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return static_cast<xcb_keysym_t>(name[0]);
    return 0;
}

// "alt+space": the keycodes to press in order (and let go in reverse).
std::optional<std::vector<xcb_keycode_t>> ParseKeys(const Keyboard& k, const std::string& spec)
{
    std::vector<xcb_keycode_t> codes;
    std::size_t at = 0;
    while (at <= spec.size()) {
        std::size_t plus = spec.find('+', at);
        std::string name = spec.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        auto code = k.Find(KeysymOf(name));
        if (!code)
            return std::nullopt;
        codes.push_back(*code);
        if (plus == std::string::npos)
            break;
        at = plus + 1;
    }
    return codes;
}

void Send(xcb_connection_t* c, const std::vector<xcb_keycode_t>& codes)
{
    for (xcb_keycode_t code : codes)
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// The next top-level window mapped, waiting at most until `deadline`.
std::optional<xcb_window_t> NextMapped(xcb_connection_t* c, Clock::time_point deadline, bool menusToo)
{
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            std::optional<xcb_window_t> mapped;
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                if (menusToo || !m->override_redirect)
                    mapped = m->window;
            }
            std::free(e);
            if (mapped)
                return mapped;
        }
        if (xcb_connection_has_error(c))
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::nullopt;
}

bool Shows(xcb_connection_t* c, xcb_window_t window, const std::vector<Spot>& spots)
{
    for (const Spot& s : spots) {
        auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(s.x),
            static_cast<std::int16_t>(s.y), 1, 1, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
        if (!reply)
            return false; // not viewable yet
        bool same = false;
        if (xcb_get_image_data_length(reply) >= 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(reply), 4);
            same = (pixel & 0xFFFFFF) == s.rgb;
        }
        std::free(reply);
        if (!same)
            return false;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: x11_key_latency [--prepare KEYSPEC]... KEYSPEC X,Y,RRGGBB...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> prepare;
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--prepare") == 0; i += 2)
        prepare.push_back(argv[i + 1]);
    if (i + 1 >= argc)
        return Usage();
    std::string measured = argv[i++];
    std::vector<Spot> spots;
    for (; i < argc; ++i) {
        Spot s;
        char rgb[7] = {};
        if (std::sscanf(argv[i], "%d,%d,%6[0-9A-Fa-f]", &s.x, &s.y, rgb) != 3 || std::strlen(rgb) != 6)
            return Usage();
        s.rgb = static_cast<std::uint32_t>(std::strtoul(rgb, nullptr, 16));
        spots.push_back(s);
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x11_key_latency: cannot open the display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        std::fprintf(stderr, "x11_key_latency: the display has no XTEST extension\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    Keyboard keyboard = ReadKeyboard(c);

    for (const std::string& spec : prepare) {
        auto codes = ParseKeys(keyboard, spec);
        if (!codes) {
            std::fprintf(stderr, "x11_key_latency: no key \"%s\" on this keyboard\n", spec.c_str());
            return 2;
        }
        Send(c, *codes);
        NextMapped(c, Clock::now() + std::chrono::seconds(1), true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }
    auto codes = ParseKeys(keyboard, measured);
    if (!codes) {
        std::fprintf(stderr, "x11_key_latency: no key \"%s\" on this keyboard\n", measured.c_str());
        return 2;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(5);
    Send(c, *codes);
    std::optional<xcb_window_t> window = NextMapped(c, deadline, false);
    while (window && Clock::now() < deadline) {
        if (Shows(c, *window, spots)) {
            std::chrono::duration<double, std::milli> took = Clock::now() - start;
            std::printf("%.2f\n", took.count());
            xcb_disconnect(c);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::fprintf(stderr, "x11_key_latency: %s\n", window ? "the window never showed the colours" : "no window came");
    xcb_disconnect(c);
    return 1;
}
