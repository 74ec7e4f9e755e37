// The X11 back end's translation of events, without a display: events as the
// server sends them, windows and a keyboard map given by a host of our own.
#include "backend/x11/x11_translate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace w16 {
namespace {

constexpr std::uint32_t Root = 0x1;
constexpr std::uint32_t WmProtocols = 0x101;
constexpr std::uint32_t WmDeleteWindow = 0x102;
constexpr std::uint32_t NetWmPing = 0x103;
constexpr std::uint32_t MainId = 0x400001;
constexpr std::uint32_t MenuId = 0x400002;
// The layer's numbers for the same two windows. They differ from the server's ids, so a result
// that carries the wrong kind is noticed.
constexpr WORD MainWindow = 10;
constexpr WORD MenuWindow = 11;

using Raw = std::array<std::uint32_t, 8>;

class Host final : public X11TranslationHost {
public:
    explicit Host(std::string layout, std::string variant = {})
        : m_layout(std::move(layout)), m_variant(std::move(variant))
    {
        X11WindowState main;
        main.window = MainWindow;
        main.id = MainId;
        main.rect = {50, 40, 250, 140};
        main.size = {400, 200}; // at scale 2
        X11WindowState menu;
        menu.window = MenuWindow;
        menu.id = MenuId;
        menu.rect = {60, 60, 120, 160};
        menu.popup = true;
        windows = {main, menu};
    }
    X11WindowState* FindWindow(std::uint32_t id) override
    {
        for (X11WindowState& w : windows) {
            if (w.id == id)
                return &w;
        }
        return nullptr;
    }
    xkb_keymap* ReadKeymap(xkb_context* context) override
    {
        ++keymapReads;
        xkb_rule_names names{"evdev", "pc105", m_layout.c_str(), m_variant.c_str(), nullptr};
        return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    xkb_compose_table* ReadComposeTable(xkb_context* context) override
    {
        ++composeReads;
        return xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    KeymapReports KeymapChanges() override { return keymapReports; }
    bool FocusArrived(X11WindowState& window) override { return !window.popup; }
    void FocusLeft(std::uint32_t) override {}
    void Clicked(X11WindowState&) override {}
    void Exposed(X11WindowState&, const RECT&) override {}
    void Refused(std::uint8_t, std::uint8_t, std::uint16_t) override {}
    void Beep() override { ++beeps; }
    void UserActed(std::uint32_t id, std::uint32_t time) override { acts.push_back({id, time}); }
    void AnswerPing(const void* reply) override
    {
        Raw raw{};
        std::memcpy(raw.data(), reply, sizeof raw);
        pings.push_back(raw);
    }

    std::vector<X11WindowState> windows;
    int beeps = 0;
    int composeReads = 0;
    int keymapReads = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> acts; // window, time
    std::vector<std::array<std::uint32_t, 8>> pings;
    KeymapReports keymapReports;
    // A layout switch on the display, as setxkbmap makes one.
    void SwitchLayout(std::string layout) { m_layout = std::move(layout); }

private:
    std::string m_layout;
    std::string m_variant;
};

template <class Event>
Raw Pack(const Event& e)
{
    // A core X event takes 32 bytes, the eight words of Raw; a larger struct would be written past
    // the array.
    static_assert(sizeof(Event) <= sizeof(Raw));
    // Zeroed first, because some event structs are shorter than 32 bytes.
    Raw raw{};
    std::memcpy(raw.data(), &e, sizeof e);
    return raw;
}

// Fills in only the position relative to the root window. The position relative to the event's
// window stays 0, so the expected values show which of the two is used.
Raw Button(bool down, std::uint8_t button, std::uint32_t window, std::int16_t x, std::int16_t y, std::uint32_t time)
{
    xcb_button_press_event_t e{};
    e.response_type = down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    e.detail = button;
    e.event = window;
    e.root_x = x;
    e.root_y = y;
    e.time = time;
    return Pack(e);
}

Raw Motion(std::uint32_t window, std::int16_t x, std::int16_t y)
{
    xcb_motion_notify_event_t e{};
    e.response_type = XCB_MOTION_NOTIFY;
    e.event = window;
    e.root_x = x;
    e.root_y = y;
    return Pack(e);
}

// The main window's own native size unless another is given.
Raw Configure(std::uint32_t window, std::int16_t x, std::int16_t y, bool synthetic = false, std::uint16_t width = 400,
    std::uint16_t height = 200)
{
    xcb_configure_notify_event_t e{};
    e.response_type = static_cast<std::uint8_t>(XCB_CONFIGURE_NOTIFY | (synthetic ? 0x80 : 0));
    e.window = window;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    return Pack(e);
}

Raw Reparent(std::uint32_t window, std::uint32_t parent)
{
    xcb_reparent_notify_event_t e{};
    e.response_type = XCB_REPARENT_NOTIFY;
    e.window = window;
    e.parent = parent;
    return Pack(e);
}

// The close request of the window manager protocol: the message type names the protocol, and the
// first data word says which message of it is meant.
Raw Delete(std::uint32_t window)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = WmProtocols;
    e.data.data32[0] = WmDeleteWindow;
    return Pack(e);
}

// The state holds the modifiers as they were before this event, as the server reports them, so a
// press of Alt itself carries no Alt bit.
Raw Key(bool down, std::uint8_t keycode, std::uint16_t state, std::uint32_t time = 0)
{
    xcb_key_press_event_t e{};
    e.response_type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    e.detail = keycode;
    e.event = MainId;
    e.state = state;
    e.time = time;
    return Pack(e);
}

// The keyboard extension's events in these tests: its code and the keyboard's device.
constexpr std::uint8_t XkbEvent = 85;
constexpr std::uint8_t KeyboardDevice = 3;

constexpr std::uint8_t XkbNewKeyboardNotify = 0;
constexpr std::uint8_t XkbMapNotify = 1;
constexpr std::uint8_t XkbStateNotify = 2;

// The extension's events: the code, the kind, the sequence, the time, the device.
Raw KeyboardReport(std::uint8_t kind, std::uint8_t device, std::uint8_t code = XkbEvent)
{
    std::array<std::uint8_t, 32> e{};
    e[0] = code;
    e[1] = kind;
    e[8] = device;
    return Pack(e);
}

Raw CoreMapping()
{
    xcb_mapping_notify_event_t e{};
    e.response_type = XCB_MAPPING_NOTIFY;
    e.request = XCB_MAPPING_KEYBOARD;
    return Pack(e);
}

// Evdev keycodes of a pc105 keyboard.
constexpr std::uint8_t KeyA = 38;
constexpr std::uint8_t KeyE = 26;
constexpr std::uint8_t KeyApostrophe = 48;
constexpr std::uint8_t KeyLeftAlt = 64;
constexpr std::uint8_t Key2 = 11; // é on a French keyboard

using T = InputEvent::Type;

// What a test compares of one event: the type, then the fields that type carries.
std::string Describe(const InputEvent& e)
{
    switch (e.type) {
    case T::MouseDown:
    case T::MouseUp:
        return std::string(e.type == T::MouseDown ? "down" : "up") + " b" + std::to_string(e.button) + " "
            + std::to_string(e.screen.x) + "," + std::to_string(e.screen.y) + " x" + std::to_string(e.clicks) + " w"
            + std::to_string(e.window);
    case T::MouseMove:
        return "move " + std::to_string(e.screen.x) + "," + std::to_string(e.screen.y) + " w"
            + std::to_string(e.window);
    case T::Resized:
        return "resized w" + std::to_string(e.window) + " " + std::to_string(e.size.cx) + "x"
            + std::to_string(e.size.cy);
    case T::Moved:
        return "moved w" + std::to_string(e.window) + " " + std::to_string(e.screen.x) + ","
            + std::to_string(e.screen.y);
    case T::CloseRequest: return "close w" + std::to_string(e.window);
    case T::KeyDown:
    case T::KeyUp:
        return std::string(e.type == T::KeyDown ? "keydown " : "keyup ") + std::to_string(e.key) + (e.alt ? " alt" : "")
            + (e.shift ? " shift" : "");
    case T::Char: return "char " + std::to_string(e.ch);
    default: return "other " + std::to_string(static_cast<int>(e.type));
    }
}

TEST(X11Translate, WindowsAndMouse)
{
    struct Case {
        const char* name;
        std::vector<Raw> events;
        std::vector<std::string> expected;
    } cases[] = {
        {"a second press nearby is a double-click, in the layer's coordinates",
            {Button(true, 1, MainId, 200, 101, 1000), Button(false, 1, MainId, 200, 101, 1100),
                Button(true, 1, MainId, 204, 103, 1300), Button(false, 1, MainId, 204, 103, 1350)},
            {"down b1 100,50 x1 w10", "up b1 100,50 x1 w10", "down b1 102,51 x2 w10", "up b1 102,51 x2 w10"}},
        {"a third press starts again; the right button is button 2",
            {Button(true, 1, MainId, 10, 10, 0), Button(true, 1, MainId, 10, 10, 10),
                Button(true, 1, MainId, 10, 10, 20), Button(true, 3, MainId, 10, 10, 30),
                Button(true, 2, MainId, 10, 10, 40)},
            {"down b1 5,5 x1 w10", "down b1 5,5 x2 w10", "down b1 5,5 x1 w10", "down b2 5,5 x1 w10"}},
        {"a point left of the screen stays outside it", {Button(true, 1, MainId, -1, -3, 0)}, {"down b1 -1,-2 x1 w10"}},
        {"each press and move names the window the server says it was in",
            {Motion(MainId, 20, 30), Button(true, 1, MenuId, 20, 30, 0)}, {"move 10,15 w10", "down b1 10,15 x1 w11"}},
        {"the desktop moves the window", {Configure(MainId, 301, 200)}, {"moved w10 150,100"}},
        {"the desktop sizes the window", {Configure(MainId, 100, 80, false, 900, 601)}, {"resized w10 450x300"}},
        {"the same size again is no news",
            {Configure(MainId, 100, 80, false, 900, 600), Configure(MainId, 100, 80, true, 900, 600)},
            {"resized w10 450x300"}},
        {"a place and a size at once: the place first", {Configure(MainId, 301, 200, false, 900, 600)},
            {"moved w10 150,100", "resized w10 450x300"}},
        {"inside a frame the server's report gives the size, not the place",
            {Reparent(MainId, 0x77), Configure(MainId, 4, 20, false, 900, 600)}, {"resized w10 450x300"}},
        {"a move to where the window is already is no news", {Configure(MainId, 100, 80)}, {}},
        {"inside a frame only the window manager's own report counts",
            {Reparent(MainId, 0x77), Configure(MainId, 4, 20), Configure(MainId, 300, 200, true)},
            {"moved w10 150,100"}},
        {"the desktop asks to close", {Delete(MainId)}, {"close w10"}},
        {"a menu is never asked to close", {Delete(MenuId)}, {}},
        {"events of windows not ours are ignored",
            {Button(true, 1, 0x999, 10, 10, 0), Configure(0x999, 300, 200), Delete(0x999)}, {}},
    };
    for (const Case& c : cases) {
        Host host("us");
        X11Translator translator(host, {2, Root, WmProtocols, WmDeleteWindow});
        std::vector<InputEvent> out;
        for (const Raw& e : c.events)
            translator.Translate(e.data(), out);
        std::vector<std::string> got;
        for (const InputEvent& e : out)
            got.push_back(Describe(e));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(X11Translate, OwnMovesAreNotReported)
{
    Host host("us");
    // Places the back end itself asked for, in native pixels and oldest first.
    host.windows[0].ownMoves = {{100, 80}, {300, 200}};
    X11Translator translator(host, {2, Root, WmProtocols, WmDeleteWindow});
    std::vector<InputEvent> out;
    // The second of our moves reported: the first is then past too.
    translator.Translate(Configure(MainId, 300, 200).data(), out);
    EXPECT_TRUE(out.empty());
    // The match removes its own entry and the older one before it. An entry left behind would
    // later swallow a move made by the user.
    EXPECT_TRUE(host.windows[0].ownMoves.empty());
    // Not in the list, so this is a move by the desktop: 120 / 2 and 90 / 2.
    translator.Translate(Configure(MainId, 120, 90).data(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Describe(out[0]), "moved w10 60,45");
}

TEST(X11Translate, OwnSizesAreNotReported)
{
    Host host("us");
    host.windows[0].size = {600, 400};
    host.windows[0].ownSizes = {{500, 300}, {600, 400}};
    X11Translator translator(host, {2, Root, WmProtocols, WmDeleteWindow});
    std::vector<InputEvent> out;
    // Our first size reported while the second is already asked for: neither is news.
    translator.Translate(Configure(MainId, 100, 80, false, 500, 300).data(), out);
    translator.Translate(Configure(MainId, 100, 80, false, 600, 400).data(), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(host.windows[0].ownSizes.empty());
    // A window manager that will not have it gives a size of its own.
    translator.Translate(Configure(MainId, 100, 80, true, 400, 200).data(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Describe(out[0]), "resized w10 200x100");
    EXPECT_EQ(host.windows[0].size, (SIZE{400, 200}));
}

// The letter cases show the order: the key first, then its character. A press of Alt already
// counts as alt although its state is 0. The dead apostrophe gives nothing by itself; with E it
// gives 233, é in Windows-1252.
TEST(X11Translate, Keys)
{
    struct Case {
        const char* name;
        const char* layout;
        const char* variant;
        std::vector<Raw> events;
        std::vector<std::string> expected;
        // Counts characters that cannot be put into the code page, such as the Greek alpha of the
        // last case.
        int beeps;
        int composeReads; // the table is large: read only once a dead key needs it
    } cases[] = {
        {"a letter", "us", "", {Key(true, KeyA, 0), Key(false, KeyA, 0)}, {"keydown 65", "char 97", "keyup 65"}, 0, 0},
        {"with Shift", "us", "", {Key(true, KeyA, XCB_MOD_MASK_SHIFT)}, {"keydown 65 shift", "char 65"}, 0, 0},
        {"with the left Alt: a system key, no text", "us", "",
            {Key(true, KeyLeftAlt, 0), Key(true, KeyA, XCB_MOD_MASK_1)}, {"keydown 18 alt", "keydown 65 alt"}, 0, 0},
        {"a dead key and a letter", "us", "intl", {Key(true, KeyApostrophe, 0), Key(true, KeyE, 0)},
            {"keydown 69", "char 233"}, 0, 1},
        {"a letter beyond the code page beeps", "gr", "", {Key(true, KeyA, 0)}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        Host host(c.layout, c.variant);
        // Scale 1, since keys carry no position.
        X11Translator translator(host, {1, Root, WmProtocols, WmDeleteWindow});
        std::vector<InputEvent> out;
        for (const Raw& e : c.events)
            translator.Translate(e.data(), out);
        std::vector<std::string> got;
        for (const InputEvent& e : out)
            got.push_back(Describe(e));
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(host.beeps, c.beeps) << c.name;
        EXPECT_EQ(host.composeReads, c.composeReads) << c.name;
    }
    // A user's own compose file may start a sequence on any key: read at the first letter.
    Host host("us", "");
    // The last setting says that the user has a compose file, so waiting for a dead key would be
    // too late.
    X11Translator translator(host, {1, Root, WmProtocols, WmDeleteWindow, true});
    std::vector<InputEvent> out;
    translator.Translate(Key(true, KeyA, 0).data(), out);
    EXPECT_EQ(host.composeReads, 1);
}

TEST(X11Translate, LayoutSwitchedWhileRunning)
{
    // The same key before and after the display's layout goes from us to fr:
    // the keyboard extension's report of a new map makes the next key read it.
    struct Case {
        const char* name;
        Raw report;
        std::vector<std::string> after;
        int keymapReads;
    } cases[] = {
        {"a new keyboard", KeyboardReport(XkbNewKeyboardNotify, KeyboardDevice), {"char 233"}, 2},
        {"a new map", KeyboardReport(XkbMapNotify, KeyboardDevice), {"char 233"}, 2},
        {"the core report", CoreMapping(), {"char 233"}, 2},
        {"another device's map", KeyboardReport(XkbMapNotify, KeyboardDevice + 1), {"keydown 50", "char 50"}, 1},
        {"another of the extension's events", KeyboardReport(XkbStateNotify, KeyboardDevice), {"keydown 50", "char 50"},
            1},
        {"another extension's event", KeyboardReport(XkbMapNotify, KeyboardDevice, XkbEvent + 1),
            {"keydown 50", "char 50"}, 1},
    };
    for (const Case& c : cases) {
        Host host("us");
        host.keymapReports = {XkbEvent, KeyboardDevice};
        X11Translator translator(host, {1, Root, WmProtocols, WmDeleteWindow});
        std::vector<InputEvent> out;
        translator.Translate(Key(true, Key2, 0).data(), out);
        ASSERT_EQ(out.size(), 2U) << c.name;
        EXPECT_EQ(Describe(out[1]), "char 50") << c.name;
        host.SwitchLayout("fr");
        out.clear();
        translator.Translate(c.report.data(), out);
        EXPECT_TRUE(out.empty()) << c.name;
        translator.Translate(Key(true, Key2, 0).data(), out);
        std::vector<std::string> got;
        for (const InputEvent& e : out)
            got.push_back(Describe(e));
        EXPECT_EQ(got, c.after) << c.name;
        EXPECT_EQ(host.keymapReads, c.keymapReads) << c.name;
    }
}

Raw Protocol(std::uint32_t window, std::uint32_t protocol, std::uint32_t time, std::uint8_t format = 32)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = format;
    e.window = window;
    e.type = WmProtocols;
    e.data.data32[0] = protocol;
    e.data.data32[1] = time;
    e.data.data32[2] = window;
    return Pack(e);
}

TEST(X11Translate, PingsAreAnsweredToTheRoot)
{
    struct Case {
        const char* name;
        Raw event;
        std::uint32_t pingAtom; // 0: the back end answers none
        bool answered;
    } cases[] = {
        {"a ping of one of ours", Protocol(MainId, NetWmPing, 4242), NetWmPing, true},
        {"a ping of a window not ours", Protocol(0x500000, NetWmPing, 4242), NetWmPing, false},
        {"a ping of a menu, which no window manager manages", Protocol(MenuId, NetWmPing, 4242), NetWmPing, false},
        {"pings not taken part in", Protocol(MainId, NetWmPing, 4242), 0, false},
        {"another protocol", Protocol(MainId, 0x104, 4242), NetWmPing, false},
        {"not in 32-bit items", Protocol(MainId, NetWmPing, 4242, 8), NetWmPing, false},
    };
    for (const Case& c : cases) {
        Host host("us");
        X11TranslationSettings settings{1, Root, WmProtocols, WmDeleteWindow};
        settings.netWmPing = c.pingAtom;
        X11Translator translator(host, settings);
        std::vector<InputEvent> out;
        translator.Translate(c.event.data(), out);
        EXPECT_TRUE(out.empty()) << c.name;
        ASSERT_EQ(host.pings.size(), c.answered ? 1U : 0U) << c.name;
        if (!c.answered)
            continue;
        // The same message, the window field now the root; the rest as it came.
        xcb_client_message_event_t reply{};
        std::memcpy(&reply, host.pings[0].data(), sizeof reply);
        EXPECT_EQ(reply.response_type, XCB_CLIENT_MESSAGE) << c.name;
        EXPECT_EQ(reply.window, Root) << c.name;
        EXPECT_EQ(reply.type, WmProtocols) << c.name;
        EXPECT_EQ(reply.format, 32) << c.name;
        EXPECT_EQ(reply.data.data32[0], NetWmPing) << c.name;
        EXPECT_EQ(reply.data.data32[1], 4242U) << c.name;
        EXPECT_EQ(reply.data.data32[2], MainId) << c.name;
    }
}

TEST(X11Translate, PressesAreTheUsersDoings)
{
    // Presses of keys and of any button in a window of ours, with the server's
    // time; releases, motion and other programs' windows are not.
    Host host("us");
    X11Translator translator(host, {1, Root, WmProtocols, WmDeleteWindow});
    std::vector<InputEvent> out;
    for (const Raw& e : {Key(true, KeyA, 0, 100), Key(false, KeyA, 0, 150), Button(true, 1, MainId, 10, 10, 200),
             Button(false, 1, MainId, 10, 10, 250), Button(true, 4, MainId, 10, 10, 300),
             Button(true, 1, 0x500000, 10, 10, 350), Motion(MainId, 20, 20)})
        translator.Translate(e.data(), out);
    using Act = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(host.acts, (std::vector<Act>{{MainId, 100}, {MainId, 200}, {MainId, 300}}));
}

// Auto-repeat arrives as a release and a press of the same key with the same time. Only that pair
// counts: a press one millisecond later, another key, no following event or the reverse order all
// mean a real release.
TEST(X11Translate, RepeatRelease)
{
    Raw up = Key(false, KeyA, 0, 500);
    Raw again = Key(true, KeyA, 0, 500);
    Raw later = Key(true, KeyA, 0, 501);
    Raw other = Key(true, KeyE, 0, 500);
    EXPECT_TRUE(X11Translator::IsRepeatRelease(up.data(), again.data()));
    EXPECT_FALSE(X11Translator::IsRepeatRelease(up.data(), later.data()));
    EXPECT_FALSE(X11Translator::IsRepeatRelease(up.data(), other.data()));
    EXPECT_FALSE(X11Translator::IsRepeatRelease(up.data(), nullptr));
    EXPECT_FALSE(X11Translator::IsRepeatRelease(again.data(), up.data()));
}

} // namespace
} // namespace w16
