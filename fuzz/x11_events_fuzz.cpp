// Fuzzes the X11 back end's translation of events: any sequence of events (the
// first byte chooses the keyboard layout and the scale, then 32 bytes an event)
// is translated without a crash or undefined behaviour, into input that makes
// sense: typed characters are printable Windows-1252, clicks are single or
// double, and every window named is one of ours, in a state where the event fits.
#include "backend/x11/x11_translate.h"
#include "reach.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

using namespace w16;

namespace {

constexpr std::uint32_t Root = 6;
constexpr std::uint32_t WmProtocols = 4;
constexpr std::uint32_t WmDeleteWindow = 5;
constexpr std::uint32_t NetWmPing = 7;

// A plain layout, one with dead keys, one whose letters are beyond the code page.
constexpr const char* Layouts[][2] = {{"us", ""}, {"us", "intl"}, {"de", ""}, {"gr", ""}};
constexpr std::size_t LayoutCount = sizeof Layouts / sizeof Layouts[0];

// Compiling a keymap or reading the compose file takes milliseconds: each is made once.
xkb_context* SharedContext()
{
    static xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return context;
}

xkb_keymap* SharedKeymap(std::size_t layout)
{
    static std::array<xkb_keymap*, LayoutCount> keymaps{};
    if (!keymaps[layout]) {
        xkb_rule_names names{"evdev", "pc105", Layouts[layout][0], Layouts[layout][1], nullptr};
        keymaps[layout] = xkb_keymap_new_from_names(SharedContext(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    return keymaps[layout];
}

xkb_compose_table* SharedCompose()
{
    static xkb_compose_table* table =
        xkb_compose_table_new_from_locale(SharedContext(), "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return table;
}

class Host final : public X11TranslationHost {
public:
    explicit Host(std::size_t layout) : m_layout(layout)
    {
        // Native ids 1 to 3: an ordinary window, a menu and a minimised window.
        for (std::uint32_t i = 0; i < 3; ++i) {
            X11WindowState w;
            w.window = static_cast<WORD>(100 + i);
            w.id = i + 1;
            w.rect = {10, 20, 210, 170};
            w.popup = i == 1;
            w.minimized = i == 2;
            w.ownMoves = {{20, 40}, {0, 0}};
            windows.push_back(w);
        }
    }
    X11WindowState* FindWindow(std::uint32_t id) override
    {
        auto it = std::find_if(windows.begin(), windows.end(), [&](const X11WindowState& w) { return w.id == id; });
        return it == windows.end() ? nullptr : &*it;
    }
    xkb_keymap* ReadKeymap(xkb_context*) override
    {
        xkb_keymap* keymap = SharedKeymap(m_layout);
        return keymap ? xkb_keymap_ref(keymap) : nullptr;
    }
    // The keyboard extension's reports of a new map come as event 85 of device 3,
    // so that a map read again in the middle of the events is fuzzed too.
    KeymapReports KeymapChanges() override { return {85, 3}; }
    xkb_compose_table* ReadComposeTable(xkb_context*) override
    {
        xkb_compose_table* table = SharedCompose();
        return table ? xkb_compose_table_ref(table) : nullptr;
    }
    bool FocusArrived(X11WindowState& window) override { return !window.popup; }
    void FocusLeft(std::uint32_t) override {}
    void Clicked(X11WindowState&) override {}
    void Exposed(X11WindowState&, const RECT& area) override
    {
        if (area.right < area.left || area.bottom < area.top)
            std::abort();
    }
    void Refused(std::uint8_t, std::uint8_t, std::uint16_t) override {}
    void Beep() override {}
    void UserActed(std::uint32_t id, std::uint32_t) override
    {
        if (!FindWindow(id))
            std::abort();
    }
    // An answer goes to the root, as the ping it answers.
    void AnswerPing(const void* reply) override
    {
        xcb_client_message_event_t e{};
        std::memcpy(&e, reply, sizeof e);
        if (e.window != Root || e.type != WmProtocols || e.data.data32[0] != NetWmPing)
            std::abort();
    }

    std::vector<X11WindowState> windows;

private:
    std::size_t m_layout;
};

fuzzreach::Reach Pointer("a pointer event made");
fuzzreach::Reach Keys("a key or character event made");
fuzzreach::Reach WindowEvents("a window's own event made");

bool Printable1252(BYTE ch)
{
    // Control characters, and the five places the code page leaves empty.
    return ch >= 0x20 && ch != 0x7F && ch != 0x81 && ch != 0x8D && ch != 0x8F && ch != 0x90 && ch != 0x9D;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    if (size < 1)
        return 0;
    const std::size_t layout = data[0] % LayoutCount;
    const int scale = 1 + (data[0] / LayoutCount) % 4;
    Host host(layout);
    X11Translator translator(host, {scale, Root, WmProtocols, WmDeleteWindow, false, NetWmPing});
    // Events as xcb hands them over: 32 bytes, aligned.
    std::vector<std::array<std::uint32_t, 8>> events((size - 1) / 32);
    for (std::size_t i = 0; i < events.size(); ++i)
        std::memcpy(events[i].data(), data + 1 + i * 32, 32);
    std::vector<InputEvent> out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const void* next = i + 1 < events.size() ? events[i + 1].data() : nullptr;
        if (X11Translator::IsRepeatRelease(events[i].data(), next))
            continue;
        std::size_t before = out.size();
        translator.Translate(events[i].data(), out);
        // What one event makes: a key and its text, at most a few characters.
        if (out.size() > before + 8)
            std::abort();
    }
    const int low = -32768 / scale - 1;
    const int high = 65535 / scale;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const InputEvent& e = out[i];
        auto window = std::find_if(host.windows.begin(), host.windows.end(),
            [&](const X11WindowState& w) { return w.window == e.window; });
        switch (e.type) {
        case InputEvent::Type::MouseDown:
        case InputEvent::Type::MouseUp:
            if ((e.button != 1 && e.button != 2) || (e.clicks != 1 && e.clicks != 2))
                std::abort();
            [[fallthrough]];
        case InputEvent::Type::MouseMove:
            if (e.screen.x < low || e.screen.x > high || e.screen.y < low || e.screen.y > high)
                std::abort();
            // Moves in a row are one move: only the latest place matters.
            if (e.type == InputEvent::Type::MouseMove && i > 0 && out[i - 1].type == InputEvent::Type::MouseMove)
                std::abort();
            Pointer.Hit();
            break;
        case InputEvent::Type::Wheel:
            // One notch a press, in a window of ours, at a place X can say.
            if (window == host.windows.end() || (e.wheel != 1 && e.wheel != -1) || e.screen.x < low || e.screen.x > high
                || e.screen.y < low || e.screen.y > high)
                std::abort();
            Pointer.Hit();
            break;
        case InputEvent::Type::KeyDown:
        case InputEvent::Type::KeyUp:
            if (e.key == 0 || e.key > 0xFF)
                std::abort();
            Keys.Hit();
            break;
        case InputEvent::Type::Char:
            if (!Printable1252(e.ch))
                std::abort();
            Keys.Hit();
            break;
        case InputEvent::Type::CloseRequest:
        case InputEvent::Type::Minimize:
            if (window == host.windows.end() || window->popup)
                std::abort();
            break;
        case InputEvent::Type::Restore:
            if (window == host.windows.end() || !window->minimized)
                std::abort();
            break;
        case InputEvent::Type::Activate:
        case InputEvent::Type::Moved:
            if (window == host.windows.end())
                std::abort();
            break;
        case InputEvent::Type::Resized:
            // A size the desktop gave, in the layer's pixels: never empty, never past what X can say.
            if (window == host.windows.end() || e.size.cx < 1 || e.size.cy < 1 || e.size.cx > 65535 / scale
                || e.size.cy > 65535 / scale)
                std::abort();
            WindowEvents.Hit();
            break;
        default: std::abort(); // Wake and DisplayLost are the wait's, never an event's
        }
    }
    return 0;
}
