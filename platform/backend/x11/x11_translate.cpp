// X events into the layer's input events: keys through xkbcommon, buttons, and what the desktop does to a window.
#include "backend/x11/x11_translate.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace w16 {

namespace {

// Division that rounds towards minus infinity, so that a point left of or above a
// window stays outside it after scaling.
int FloorDiv(int value, int by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

} // namespace

xkb_compose_table* ComposeTableOfLocale(xkb_context* context)
{
    const char* locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
        locale = std::getenv("LC_CTYPE");
    if (!locale || !*locale)
        locale = std::getenv("LANG");
    if (!locale || !*locale)
        locale = "C";
    return xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
}

bool UserComposeFileExists()
{
    // The places xkbcommon looks before the locale's table, in its order.
    const auto exists = [](const std::string& path) { return access(path.c_str(), R_OK) == 0; };
    if (const char* file = std::getenv("XCOMPOSEFILE"); file && *file)
        return true;
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config && *config && exists(std::string(config) + "/XCompose"))
        return true;
    const char* home = std::getenv("HOME");
    return home && *home && exists(std::string(home) + "/.XCompose");
}

X11Translator::X11Translator(X11TranslationHost& host, const X11TranslationSettings& settings)
    : m_host(host), m_settings(settings)
{
    m_settings.scale = std::clamp(m_settings.scale, 1, 4);
}

X11Translator::~X11Translator()
{
    if (m_compose)
        xkb_compose_state_unref(m_compose);
    if (m_composeTable)
        xkb_compose_table_unref(m_composeTable);
    DropKeyboard();
    if (m_xkb)
        xkb_context_unref(m_xkb);
}

int X11Translator::ToLayer(int native) const
{
    return FloorDiv(native, m_settings.scale);
}

bool X11Translator::EnsureKeyboard()
{
    if (m_keyState)
        return true;
    if (m_keyboardFailed)
        return false;
    if (!m_xkb)
        m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_xkb)
        m_keymap = m_host.ReadKeymap(m_xkb);
    if (m_keymap)
        m_keyState = xkb_state_new(m_keymap);
    m_keymapReports = m_host.KeymapChanges();
    if (!m_keyState) {
        DropKeyboard();
        m_keyboardFailed = true;
        return false;
    }
    return true;
}

void X11Translator::DropKeyboard()
{
    if (m_keyState)
        xkb_state_unref(m_keyState);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keyState = nullptr;
    m_keymap = nullptr;
}

void X11Translator::Text(std::uint32_t keycode, std::uint32_t keysym, std::vector<InputEvent>& out)
{
    bool dead = (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek) || keysym == XKB_KEY_Multi_key;
    std::uint32_t direct = xkb_state_key_get_utf32(m_keyState, keycode);
    bool printable = direct >= 0x20 && direct != 0x7F;
    if (!printable && !dead && !m_compose)
        return;
    // Every sequence of the system's compose tables that gives a character of the
    // code page starts with a dead key or Compose; until one is pressed, a letter
    // is typed as it is, and the large table is not read (a menu's key stays fast).
    if (!m_composeTried && (dead || (printable && m_settings.userCompose))) {
        m_composeTried = true;
        m_composeTable = m_host.ReadComposeTable(m_xkb);
        if (m_composeTable)
            m_compose = xkb_compose_state_new(m_composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    std::string utf8;
    if (m_compose && xkb_compose_state_feed(m_compose, keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(m_compose)) {
        case XKB_COMPOSE_COMPOSING: return;
        case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(m_compose); return;
        case XKB_COMPOSE_COMPOSED: {
            char buffer[64];
            int length = xkb_compose_state_get_utf8(m_compose, buffer, sizeof buffer);
            xkb_compose_state_reset(m_compose);
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
                return;
            utf8.assign(buffer, static_cast<std::size_t>(length));
            break;
        }
        case XKB_COMPOSE_NOTHING: break;
        }
    }
    if (utf8.empty()) {
        if (!printable)
            return;
        AppendUtf8(utf8, direct);
    }
    AnsiConversion ansi = Utf8ToAnsi(utf8);
    if (!ansi.ok) {
        // The program's text is Windows-1252; a character beyond it cannot be
        // typed at all, and the platform says so with its beep.
        m_host.Beep();
        return;
    }
    for (char c : ansi.text) {
        InputEvent in;
        in.type = InputEvent::Type::Char;
        in.ch = static_cast<BYTE>(c);
        out.push_back(in);
    }
}

void X11Translator::TranslateKey(const void* e, bool down, std::vector<InputEvent>& out)
{
    // Press and release events share one layout.
    const auto* k = static_cast<const xcb_key_press_event_t*>(e);
    if (down && m_host.FindWindow(k->event))
        m_host.UserActed(k->event, k->time);
    if (!EnsureKeyboard())
        return;
    // The modifiers as the server saw them: our own count of presses would miss
    // the keys let go while another program had the keyboard.
    std::uint32_t state = k->state;
    constexpr std::uint32_t locks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
    xkb_state_update_mask(m_keyState, state & ~locks, 0, state & locks, 0, 0, (state >> 13) & 3);
    xkb_layout_index_t layout = xkb_state_key_get_layout(m_keyState, k->detail);
    const xkb_keysym_t* syms = nullptr;
    int count =
        xkb_keymap_key_get_syms_by_level(m_keymap, k->detail, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms);
    xkb_keysym_t base = count > 0 ? syms[0] : XKB_KEY_NoSymbol;
    if (base == XKB_KEY_Alt_L || base == XKB_KEY_Meta_L)
        m_leftAlt = down;
    else if (base == XKB_KEY_Alt_R || base == XKB_KEY_ISO_Level3_Shift)
        m_rightAlt = down;
    // Alt let go while another window had the keyboard.
    if (!(state & XCB_MOD_MASK_1) && base != XKB_KEY_Alt_L && base != XKB_KEY_Meta_L)
        m_leftAlt = false;
    HeldModifiers held{m_leftAlt, m_rightAlt, (state & XCB_MOD_MASK_CONTROL) != 0};
    if (auto key = VirtualKeyFromKeysym(base)) {
        InputEvent in;
        in.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        in.key = *key;
        in.alt = AltHeld(held);
        in.shift = (state & XCB_MOD_MASK_SHIFT) != 0;
        out.push_back(in);
    }
    if (down && TextWanted(held))
        Text(k->detail, xkb_state_key_get_one_sym(m_keyState, k->detail), out);
}

void X11Translator::PlaceReported(X11WindowState& n, POINT at, std::vector<InputEvent>& out)
{
    auto own = std::find(n.ownMoves.begin(), n.ownMoves.end(), at);
    if (own != n.ownMoves.end()) {
        n.ownMoves.erase(n.ownMoves.begin(), own + 1);
        return;
    }
    InputEvent in;
    in.type = InputEvent::Type::Moved;
    in.window = n.window;
    in.screen = {ToLayer(at.x), ToLayer(at.y)};
    if (in.screen.x != n.rect.left || in.screen.y != n.rect.top) {
        out.push_back(in);
        // The native window is there already: when the layer agrees, nothing need move.
        const int dx = in.screen.x - n.rect.left;
        const int dy = in.screen.y - n.rect.top;
        n.rect = {n.rect.left + dx, n.rect.top + dy, n.rect.right + dx, n.rect.bottom + dy};
    }
}

void X11Translator::SizeReported(X11WindowState& n, SIZE size, std::vector<InputEvent>& out)
{
    auto own = std::find(n.ownSizes.begin(), n.ownSizes.end(), size);
    if (own != n.ownSizes.end()) {
        n.ownSizes.erase(n.ownSizes.begin(), own + 1);
        return;
    }
    if (size == n.size)
        return;
    // A size of none of ours: the desktop's (a tiling window manager, a tool). The
    // window has it already, whatever the layer makes of it.
    n.size = size;
    InputEvent in;
    in.type = InputEvent::Type::Resized;
    in.window = n.window;
    in.size = {std::max(1, size.cx / m_settings.scale), std::max(1, size.cy / m_settings.scale)};
    out.push_back(in);
}

void X11Translator::KeyboardExtensionEvent(const void* event)
{
    // Every event of the extension has its kind in the second byte and the
    // device in the ninth (after the sequence number and the time).
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    constexpr std::uint8_t NewKeyboardNotify = 0;
    constexpr std::uint8_t MapNotify = 1;
    if (bytes[8] != m_keymapReports.device)
        return;
    // Another layout (setxkbmap, the desktop's switcher) or keyboard: the map
    // the keys are read with is stale; read again at the next key.
    if (bytes[1] == NewKeyboardNotify || bytes[1] == MapNotify)
        DropKeyboard();
}

bool X11Translator::IsRepeatRelease(const void* event, const void* next)
{
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    const auto* n = static_cast<const xcb_generic_event_t*>(next);
    if (!n || (e->response_type & 0x7F) != XCB_KEY_RELEASE || (n->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto* up = static_cast<const xcb_key_release_event_t*>(event);
    const auto* again = static_cast<const xcb_key_press_event_t*>(next);
    return again->detail == up->detail && again->time == up->time;
}

namespace {

// An event of `type` that says only which window it is about.
void ReportWindow(InputEvent::Type type, const X11WindowState& n, std::vector<InputEvent>& out)
{
    InputEvent in;
    in.type = type;
    in.window = n.window;
    out.push_back(in);
}

} // namespace

void X11Translator::OnError(const void* event)
{
    // X reports an error some time after the request that caused it: one about
    // a window that has just closed (a menu, a dialog) is old news.
    const auto* error = static_cast<const xcb_generic_error_t*>(event);
    if (error->error_code != XCB_WINDOW && error->error_code != XCB_DRAWABLE && error->error_code != XCB_MATCH)
        m_host.Refused(error->error_code, error->major_code, error->minor_code);
}

void X11Translator::OnButton(const void* event, bool down, std::vector<InputEvent>& out)
{
    const auto* b = static_cast<const xcb_button_press_event_t*>(event);
    X11WindowState* n = m_host.FindWindow(b->event);
    if (n && down)
        m_host.UserActed(b->event, b->time);
    // X reports each notch of the wheel as a press and a release of button 4 (away
    // from the user) or 5 (towards); the press alone is the notch.
    if (n && (b->detail == 4 || b->detail == 5)) {
        if (down) {
            InputEvent wheel;
            wheel.type = InputEvent::Type::Wheel;
            wheel.window = n->window;
            wheel.wheel = b->detail == 4 ? 1 : -1;
            wheel.screen = {ToLayer(b->root_x), ToLayer(b->root_y)};
            out.push_back(wheel);
        }
        return;
    }
    if (!n || (b->detail != 1 && b->detail != 3))
        return;
    m_host.Clicked(*n);
    InputEvent in;
    in.type = down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp;
    in.window = n->window;
    in.button = b->detail == 1 ? 1 : 2;
    // Root coordinates: right even while the layer drags this very window.
    in.screen = {ToLayer(b->root_x), ToLayer(b->root_y)};
    if (down)
        m_clicks = m_clickCounter.Press(b->detail, b->time, {b->root_x, b->root_y});
    in.clicks = PlatformClicks(m_clicks);
    out.push_back(in);
}

void X11Translator::OnMotion(const void* event, std::vector<InputEvent>& out)
{
    const auto* m = static_cast<const xcb_motion_notify_event_t*>(event);
    X11WindowState* n = m_host.FindWindow(m->event);
    if (!n)
        return;
    InputEvent in;
    in.type = InputEvent::Type::MouseMove;
    in.window = n->window;
    in.screen = {ToLayer(m->root_x), ToLayer(m->root_y)};
    // Only the latest place matters, as with the platform's own mouse moves.
    if (!out.empty() && out.back().type == InputEvent::Type::MouseMove)
        out.back() = in;
    else
        out.push_back(in);
}

void X11Translator::OnFocusIn(const void* event, std::vector<InputEvent>& out)
{
    const auto* f = static_cast<const xcb_focus_in_event_t*>(event);
    if (f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB || f->detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
    X11WindowState* n = m_host.FindWindow(f->event);
    if (n && m_host.FocusArrived(*n))
        ReportWindow(InputEvent::Type::Activate, *n, out);
}

void X11Translator::OnFocusOut(const void* event)
{
    const auto* f = static_cast<const xcb_focus_out_event_t*>(event);
    if (f->mode != XCB_NOTIFY_MODE_GRAB && f->detail != XCB_NOTIFY_DETAIL_POINTER)
        m_host.FocusLeft(f->event);
}

void X11Translator::OnConfigure(const void* event, bool synthetic, std::vector<InputEvent>& out)
{
    const auto* c = static_cast<const xcb_configure_notify_event_t*>(event);
    X11WindowState* n = m_host.FindWindow(c->window);
    if (!n)
        return;
    // Inside a frame only the window manager's own reports give the place on the
    // screen; every report gives the window's own size. The place goes first:
    // the layer's answer to a new size must not move the window back.
    if (!n->reparented || synthetic)
        PlaceReported(*n, {c->x, c->y}, out);
    SizeReported(*n, {c->width, c->height}, out);
}

void X11Translator::OnUnmap(const void* event, std::vector<InputEvent>& out)
{
    // Unless the back end unmapped it to keep it for later, the window
    // manager has iconified it.
    const auto* u = static_cast<const xcb_unmap_notify_event_t*>(event);
    if (m_host.OwnUnmap(u->window))
        return;
    X11WindowState* n = m_host.FindWindow(u->window);
    if (n && !n->minimized && !n->popup)
        ReportWindow(InputEvent::Type::Minimize, *n, out);
}

void X11Translator::OnMap(const void* event, std::vector<InputEvent>& out)
{
    // Our own restores report back too; only a window the layer thinks minimised is news.
    const auto* m = static_cast<const xcb_map_notify_event_t*>(event);
    X11WindowState* n = m_host.FindWindow(m->window);
    if (n && n->minimized)
        ReportWindow(InputEvent::Type::Restore, *n, out);
}

void X11Translator::OnClientMessage(const void* event, std::vector<InputEvent>& out)
{
    const auto* c = static_cast<const xcb_client_message_event_t*>(event);
    X11WindowState* n = m_host.FindWindow(c->window);
    if (!n || n->popup || c->type != m_settings.wmProtocols || c->format != 32)
        return;
    if (c->data.data32[0] == m_settings.wmDeleteWindow) {
        ReportWindow(InputEvent::Type::CloseRequest, *n, out);
    } else if (m_settings.netWmPing != 0 && c->data.data32[0] == m_settings.netWmPing) {
        // Answered from the loop that serves the program's windows: a program
        // stuck in its work does not answer, and the desktop may offer to end it.
        xcb_client_message_event_t reply = *c;
        reply.response_type = XCB_CLIENT_MESSAGE;
        reply.window = m_settings.root;
        m_host.AnswerPing(&reply);
    }
}

void X11Translator::Translate(const void* event, std::vector<InputEvent>& out)
{
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    const auto type = static_cast<std::uint8_t>(e->response_type & 0x7F);
    const bool synthetic = (e->response_type & 0x80) != 0;
    if (m_keymapReports.event != 0 && type == m_keymapReports.event) {
        KeyboardExtensionEvent(event);
        return;
    }
    switch (type) {
    case 0: OnError(event); break;
    case XCB_KEY_PRESS: TranslateKey(e, true, out); break;
    case XCB_KEY_RELEASE: TranslateKey(e, false, out); break;
    case XCB_BUTTON_PRESS: OnButton(event, true, out); break;
    case XCB_BUTTON_RELEASE: OnButton(event, false, out); break;
    case XCB_MOTION_NOTIFY: OnMotion(event, out); break;
    case XCB_FOCUS_IN: OnFocusIn(event, out); break;
    case XCB_FOCUS_OUT: OnFocusOut(event); break;
    case XCB_REPARENT_NOTIFY: {
        const auto* r = static_cast<const xcb_reparent_notify_event_t*>(event);
        if (X11WindowState* n = m_host.FindWindow(r->window))
            n->reparented = r->parent != m_settings.root;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: OnConfigure(event, synthetic, out); break;
    case XCB_UNMAP_NOTIFY: OnUnmap(event, out); break;
    case XCB_MAP_NOTIFY: OnMap(event, out); break;
    case XCB_EXPOSE: {
        const auto* x = static_cast<const xcb_expose_event_t*>(event);
        if (X11WindowState* n = m_host.FindWindow(x->window))
            m_host.Exposed(*n, {x->x, x->y, x->x + x->width, x->y + x->height});
        break;
    }
    case XCB_CLIENT_MESSAGE: OnClientMessage(event, out); break;
    case XCB_MAPPING_NOTIFY:
        // Another keyboard map (a layout switch, a tool that types): read again at the next key.
        DropKeyboard();
        break;
    default: break;
    }
}

} // namespace w16
