// Input routing: the back end's events become input messages for the window
// under the pointer, the capture or the focus, with double-clicks, disabled
// windows and modal owners as the platform has them; and the keys' state as of
// the message being handled.
#include "internal.h"
#include "loop.h"
#include "user/session_end.h"
#include "user/user.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace w16 {

InputState& Input()
{
    static InputState state;
    return state;
}

void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen, bool first)
{
    InputMessage in;
    in.msg.hwnd = hwnd;
    in.msg.message = message;
    in.msg.wParam = wParam;
    in.msg.lParam = lParam;
    in.msg.time = Now();
    in.msg.pt = screen;
    const InputState& s = Input();
    in.keys = {s.shift, s.control, s.alt, s.leftDown};
    if (first)
        TheQueue().input.push_front(in);
    else
        TheQueue().input.push_back(in);
}

namespace {

LPARAM PointParam(POINT p)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(p.x)),
        static_cast<WORD>(static_cast<std::int16_t>(p.y)));
}

WPARAM MouseKeys()
{
    InputState& s = Input();
    return static_cast<WPARAM>((s.leftDown ? MK_LBUTTON : 0) | (s.rightDown ? MK_RBUTTON : 0) | (s.shift ? MK_SHIFT : 0)
        | (s.control ? MK_CONTROL : 0));
}

// A disabled child does not take the mouse: it goes to the nearest enabled ancestor.
Window* EnabledTarget(Window* w)
{
    while (w && (w->style & WS_DISABLED) && w->IsChild())
        w = WindowOf(w->parent);
    return w;
}

} // namespace

Window* EnabledPopupOf(Window* owner)
{
    for (HWND h : TopLevelWindows()) {
        Window* w = WindowOf(h);
        if (w && w->owner == owner->self && (w->style & WS_VISIBLE)) {
            if (!(w->style & WS_DISABLED))
                return w;
            if (Window* deeper = EnabledPopupOf(w))
                return deeper;
        }
    }
    return nullptr;
}

namespace {

// The window the pointer is in. The display says which top-level window that is:
// a window manager stacks windows its own way (a task bar raises a disabled owner
// over its dialog), and a press on the window the user sees belongs to it, never
// to a window of ours that the layer has above it at the same point.
Window* PointerWindow(const InputEvent& e)
{
    if (!e.window)
        return WindowOf(WindowFromPoint(e.screen));
    Window* top = WindowOf(HWND{e.window});
    if (!top || top->IsChild() || !(top->style & WS_VISIBLE) || top->minimized)
        return nullptr;
    return WindowOf(WindowFromPointWithin(top, e.screen));
}

void RouteMouse(const InputEvent& e)
{
    InputState& s = Input();
    Window* target = WindowOf(s.capture);
    if (!target)
        target = PointerWindow(e);
    if (!target)
        return;
    if (e.type == InputEvent::Type::MouseDown && !s.capture) {
        Window* top = TopLevelOf(target);
        if (top && (top->style & WS_DISABLED)) {
            if (Window* popup = EnabledPopupOf(top)) {
                SetActiveWindow(popup->self);
                MessageBeep(0);
            }
            return;
        }
        target = EnabledTarget(target);
        if (!target || (target->style & WS_DISABLED))
            return;
        if (top && top->self != s.active)
            SetActiveWindow(top->self);
        target = WindowOf(target->self);
        if (!target)
            return;
    }
    if (e.type == InputEvent::Type::MouseDown && e.button == 1)
        s.leftDown = true;
    if (e.type == InputEvent::Type::MouseUp && e.button == 1)
        s.leftDown = false;
    if (e.type == InputEvent::Type::MouseDown && e.button == 2)
        s.rightDown = true;
    if (e.type == InputEvent::Type::MouseUp && e.button == 2)
        s.rightDown = false;

    LRESULT hit = HTCLIENT;
    while (!s.capture) {
        hit = SendMessage(target->self, WM_NCHITTEST, 0, PointParam(e.screen));
        target = WindowOf(target->self);
        if (!target)
            return;
        // A transparent window hands the mouse to the window beneath it: its parent.
        if (hit != HTTRANSPARENT || !target->IsChild())
            break;
        target = WindowOf(target->parent);
        if (!target)
            return;
    }
    POINT client = e.screen;
    ScreenToClient(target->self, &client);
    bool inClient = hit == HTCLIENT;
    UINT message = 0;
    switch (e.type) {
    case InputEvent::Type::MouseMove: message = inClient ? WM_MOUSEMOVE : WM_NCMOUSEMOVE; break;
    case InputEvent::Type::MouseUp:
        message = e.button == 1 ? (inClient ? WM_LBUTTONUP : WM_NCLBUTTONUP) : WM_RBUTTONUP;
        break;
    case InputEvent::Type::MouseDown: {
        // The desktop counts clicks; a double-click is two on the same part of the
        // same window (a press on a list's scroll bar and one on an entry are two clicks).
        bool dbl =
            e.button == 1 && e.clicks >= 2 && s.lastClickWindow == target->self && s.lastClickInClient == inClient;
        if (e.button == 1) {
            s.lastClickWindow = target->self;
            s.lastClickInClient = inClient;
        }
        // Only classes that ask for double-clicks get them; others see a second press.
        if (dbl && inClient && !(target->windowClass->wc.style & CS_DBLCLKS))
            dbl = false;
        if (e.button == 1)
            message =
                inClient ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : (dbl ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN);
        else
            message = WM_RBUTTONDOWN;
        break;
    }
    default: return;
    }
    if (inClient || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
        QueueInput(target->self, message, MouseKeys(), PointParam(client), e.screen);
    else
        QueueInput(target->self, message, static_cast<WPARAM>(hit), PointParam(e.screen), e.screen);
}

HWND KeyboardTarget()
{
    InputState& s = Input();
    if (WindowOf(s.focus))
        return s.focus;
    return WindowOf(s.active) ? s.active : HWND{};
}

void RouteInput(const InputEvent& e)
{
    InputState& s = Input();
    switch (e.type) {
    case InputEvent::Type::MouseDown:
    case InputEvent::Type::MouseUp:
    case InputEvent::Type::MouseMove:
        PointerMoved(e.screen);
        RouteMouse(e);
        break;
    case InputEvent::Type::Wheel: {
        // The window under the pointer, as today's desktops do; not while a
        // window holds the mouse (a menu, a drag), nor in a disabled one.
        Window* target = s.capture ? nullptr : PointerWindow(e);
        Window* top = target ? TopLevelOf(target) : nullptr;
        if (!target || !top || (top->style & WS_DISABLED) || (target->style & WS_DISABLED))
            break;
        int turn = std::clamp(e.wheel * WHEEL_DELTA, -32768, 32767);
        QueueInput(target->self, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(turn)), PointParam(e.screen),
            e.screen);
        break;
    }
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp: {
        bool down = e.type == InputEvent::Type::KeyDown;
        if (e.key == VK_SHIFT)
            s.shift = down;
        if (e.key == VK_CONTROL)
            s.control = down;
        s.alt = e.alt && down;
        HWND target = KeyboardTarget();
        if (!target)
            break;
        // Bit 29 of lParam says Alt was held, as the system keys report it.
        LPARAM lParam = 1 | (e.alt ? (1L << 29) : 0) | (down ? 0 : static_cast<LPARAM>(0xC0000000u));
        UINT message = e.alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        QueueInput(target, message, static_cast<WPARAM>(e.key), lParam, PointerPosition());
        break;
    }
    case InputEvent::Type::Char:
        if (HWND target = KeyboardTarget())
            QueueInput(target, WM_CHAR, e.ch, 1, PointerPosition());
        break;
    case InputEvent::Type::CloseRequest:
        if (WindowOf(HWND{e.window}))
            PostMessage(HWND{e.window}, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case InputEvent::Type::Activate:
        if (Window* w = WindowOf(HWND{e.window})) {
            if (w->style & WS_DISABLED) {
                if (Window* popup = EnabledPopupOf(w))
                    SetActiveWindow(popup->self);
            } else {
                SetActiveWindow(w->self);
            }
        }
        break;
    case InputEvent::Type::Minimize:
        if (Window* w = WindowOf(HWND{e.window}); w && !w->IsChild())
            SendMessage(w->self, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case InputEvent::Type::Restore:
        if (Window* w = WindowOf(HWND{e.window}); w && !w->IsChild())
            SendMessage(w->self, WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
    case InputEvent::Type::Moved:
        if (Window* w = WindowOf(HWND{e.window}); w && !w->IsChild())
            SetWindowPos(w->self, HWND{}, e.screen.x, e.screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        break;
    case InputEvent::Type::Resized:
        // Only a sizing frame follows the desktop's size (a tiling window manager
        // sizes every window); any other window keeps the size its program gave it,
        // and the back end shows the desktop around it.
        if (Window* w = WindowOf(HWND{e.window});
            w && !w->IsChild() && (w->style & WS_THICKFRAME) && !w->minimized && !w->maximized) {
            SIZE least = MinimumTrackSize();
            SetWindowPos(w->self, HWND{}, 0, 0, std::max(e.size.cx, least.cx), std::max(e.size.cy, least.cy),
                SWP_NOMOVE | SWP_NOZORDER);
        }
        break;
    case InputEvent::Type::Wake: break;
    case InputEvent::Type::DisplayLost:
        // Nothing more will come from the user: the program ends as at the end of a login.
        EndSession();
        break;
    }
}

bool MayMoveInput(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK: return true;
    default: return false;
    }
}

// Input after a press, a release or a key going down is routed only once that
// message has been taken: handling it may set or release the capture (a scroll
// bar tracks from its press to its release) or move the focus (Tab), and those
// decide which window, and which part of it, the next input is for. Routed at
// once, the second press of a quick double-click on a list's scroll bar would
// reach the list as a double-click on an entry, and letters typed right after a
// Tab would go to the control the Tab left.
bool InputMustWait()
{
    const auto& input = TheQueue().input;
    return std::any_of(input.begin(), input.end(), [](const InputMessage& m) { return MayMoveInput(m.msg.message); });
}

} // namespace

void TakeBackendEvents(std::optional<std::chrono::milliseconds> wait, bool route)
{
    Queue& q = TheQueue();
    std::vector<InputEvent> events = std::move(q.heldEvents);
    q.heldEvents.clear();
    bool waits = !wait || wait->count() > 0;
    // Events kept back behind a message that has not been taken are no news:
    // the loop may sleep on them (a filtered loop that leaves that message alone).
    bool stuck = route && !events.empty() && InputMustWait();
    std::vector<InputEvent> fresh;
    ActiveBackend().WaitForEvents(wait, stuck ? fresh : events,
        waits ? WatchedSet() : std::vector<WatchedDescriptor>{});
    events.insert(events.end(), fresh.begin(), fresh.end());
    if (!route) {
        q.heldEvents = std::move(events);
        return;
    }
    std::size_t routed = 0;
    while (routed < events.size() && !InputMustWait())
        RouteInput(events[routed++]);
    q.heldEvents.assign(events.begin() + static_cast<std::ptrdiff_t>(routed), events.end());
}

int GetKeyState(int virtualKey)
{
    const KeyState& s = TheQueue().keysNow;
    bool down = (virtualKey == static_cast<int>(VK_SHIFT) && s.shift)
        || (virtualKey == static_cast<int>(VK_CONTROL) && s.control)
        || (virtualKey == static_cast<int>(VK_MENU) && s.alt)
        || (virtualKey == static_cast<int>(VK_LBUTTON) && s.leftDown);
    return down ? -128 : 0;
}

} // namespace w16
