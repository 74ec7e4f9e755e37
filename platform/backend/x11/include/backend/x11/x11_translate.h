// X events into the layer's InputEvents, apart from the connection: keys and
// their text through xkbcommon, buttons with the click count, and what the
// desktop does to a window (focus, moves, iconify, close). The few things that
// need the display or the back end's own bookkeeping come through a host, so
// that the translation runs the same on recorded or made-up events.
#pragma once

#include "backend/backend.h"
#include "backend/x11/x11_keys.h"

#include <cstdint>
#include <deque>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace w16 {

// What the translation knows of one native top-level window.
struct X11WindowState {
    WORD window = 0;
    std::uint32_t id = 0;
    RECT rect{}; // the layer's coordinates
    bool popup = false;
    bool minimized = false;
    bool reparented = false;    // inside a window manager's frame: its reports are relative to it
    std::deque<POINT> ownMoves; // native places we asked for whose report is still to come
    SIZE size{};                // native pixels: the size last asked for, or last imposed by the desktop
    std::deque<SIZE> ownSizes;  // native sizes we asked for whose report is still to come
};

class X11TranslationHost {
public:
    virtual ~X11TranslationHost() = default;
    // The window of ours with this id, or nullptr.
    virtual X11WindowState* FindWindow(std::uint32_t id) = 0;
    // The core keyboard's map, compiled in `context`; nullptr (and said why) when it cannot be read.
    virtual xkb_keymap* ReadKeymap(xkb_context* context) = 0;
    // Where the keyboard extension reports a new keyboard map, once ReadKeymap has
    // asked it to: the extension's event code and the keyboard's device. A client
    // that uses the extension hears of a layout switch (setxkbmap) only so, never
    // by the core MappingNotify. Event code 0: no such reports.
    struct KeymapReports {
        std::uint8_t event = 0;
        std::uint8_t device = 0;
    };
    virtual KeymapReports KeymapChanges() { return {}; }
    // The dead key and compose sequences; nullptr for none.
    virtual xkb_compose_table* ReadComposeTable(xkb_context* context) = 0;
    // A window has taken the keyboard; true when the desktop gave it on its own,
    // which the layer hears of as an activation.
    virtual bool FocusArrived(X11WindowState& window) = 0;
    virtual void FocusLeft(std::uint32_t id) = 0;
    // A button went down or up in the window: the desktop may have raised it.
    // Whether an unmap report of this native window is one the back end caused
    // (a closed window kept for reuse); such a report is used up by asking.
    virtual bool OwnUnmap(std::uint32_t /*id*/) { return false; }
    virtual void Clicked(X11WindowState& window) = 0;
    // Part of the window was uncovered (native pixels).
    virtual void Exposed(X11WindowState& window, const RECT& area) = 0;
    // The display refused a request, and not merely one about a window just closed.
    virtual void Refused(std::uint8_t error, std::uint8_t major, std::uint16_t minor) = 0;
    // A character was typed that the program's code page cannot hold.
    virtual void Beep() = 0;
    // The user pressed a key or a button in a window of ours, at the server's time.
    virtual void UserActed(std::uint32_t /*id*/, std::uint32_t /*time*/) {}
    // The window manager asked whether the program is alive (_NET_WM_PING):
    // `reply` is the 32-byte event to send back to the root window.
    virtual void AnswerPing(const void* /*reply*/) {}
};

struct X11TranslationSettings {
    int scale = 1;
    std::uint32_t root = 0;
    std::uint32_t wmProtocols = 0;
    std::uint32_t wmDeleteWindow = 0;
    // The user has compose sequences of their own, which may start on any key:
    // the tables are then read at the first typed character, not the first dead key.
    bool userCompose = false;
    std::uint32_t netWmPing = 0; // 0: pings are not answered
};

class X11Translator {
public:
    X11Translator(X11TranslationHost& host, const X11TranslationSettings& settings);
    ~X11Translator();
    X11Translator(const X11Translator&) = delete;
    X11Translator& operator=(const X11Translator&) = delete;

    // `event` is one event as the server sends it (32 bytes, 4-byte aligned);
    // what it means to the layer is appended to `out`.
    void Translate(const void* event, std::vector<InputEvent>& out);

    // A held key repeats as a release and a press at the same moment; on the
    // platform it repeats as presses alone, so such a release is dropped.
    // `next` is the event queued after `event`, or nullptr.
    static bool IsRepeatRelease(const void* event, const void* next);

    // Layer coordinates of a native one; points left of or above the screen stay outside it.
    int ToLayer(int native) const;

private:
    bool EnsureKeyboard();
    void DropKeyboard();
    void KeyboardExtensionEvent(const void* event);
    void TranslateKey(const void* event, bool down, std::vector<InputEvent>& out);
    void Text(std::uint32_t keycode, std::uint32_t keysym, std::vector<InputEvent>& out);
    // What a ConfigureNotify says of a window: a place or a size of none of ours is the desktop's.
    void PlaceReported(X11WindowState& n, POINT at, std::vector<InputEvent>& out);
    void SizeReported(X11WindowState& n, SIZE size, std::vector<InputEvent>& out);
    // One hook an event kind; each takes the event as XCB gives it.
    void OnError(const void* event);
    void OnButton(const void* event, bool down, std::vector<InputEvent>& out);
    void OnMotion(const void* event, std::vector<InputEvent>& out);
    void OnFocusIn(const void* event, std::vector<InputEvent>& out);
    void OnFocusOut(const void* event);
    void OnConfigure(const void* event, bool synthetic, std::vector<InputEvent>& out);
    void OnUnmap(const void* event, std::vector<InputEvent>& out);
    void OnMap(const void* event, std::vector<InputEvent>& out);
    void OnClientMessage(const void* event, std::vector<InputEvent>& out);

    X11TranslationHost& m_host;
    X11TranslationSettings m_settings;

    // Mouse: the platform's clicks are counted here, as SDL counts them.
    ClickCounter m_clickCounter;
    int m_clicks = 0; // of the last press, for its release

    // Keyboard: read at the first key, again when the server's map changes.
    xkb_context* m_xkb = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_keyState = nullptr;
    bool m_keyboardFailed = false;
    X11TranslationHost::KeymapReports m_keymapReports;
    bool m_leftAlt = false;
    bool m_rightAlt = false;
    // Dead keys and compose sequences: the tables are large, so read at the first dead key.
    xkb_compose_table* m_composeTable = nullptr;
    xkb_compose_state* m_compose = nullptr;
    bool m_composeTried = false;
};

// The compose table of the user's locale (LC_ALL, LC_CTYPE, LANG), or nullptr.
xkb_compose_table* ComposeTableOfLocale(xkb_context* context);
// Whether the user has a compose file of their own (XCOMPOSEFILE, XCompose in
// the configuration directory, ~/.XCompose).
bool UserComposeFileExists();

} // namespace w16
