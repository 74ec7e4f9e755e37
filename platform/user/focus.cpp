// Focus, capture and activation, and what they become when a window goes away,
// hides or is disabled.
#include "internal.h"
#include "loop.h"
#include "user/remote_windows.h"
#include "user/user.h"

#include <mutex>
#include <vector>

namespace w16 {

namespace {

// A window the state still names may be gone: it then names none.
HWND IfAlive(HWND hwnd)
{
    return WindowOf(hwnd) ? hwnd : HWND{};
}

} // namespace

HWND GetFocus()
{
    return IfAlive(Input().focus);
}

HWND SetFocus(HWND hwnd)
{
    InputState& s = Input();
    HWND old = GetFocus();
    Window* w = WindowOf(hwnd);
    if (hwnd && (!w || (w->style & WS_DISABLED)))
        return old;
    if (w) {
        Window* top = TopLevelOf(w);
        if (top && top->self != s.active) {
            // Activation may itself move the focus (a dialog restores its control's).
            SetActiveWindow(top->self);
            if (!WindowOf(hwnd))
                return GetFocus();
            old = GetFocus();
        }
        if ((top = TopLevelOf(WindowOf(hwnd))))
            top->lastFocus = hwnd;
    }
    if (old == hwnd)
        return old;
    s.focus = nullptr;
    if (old)
        SendMessage(old, WM_KILLFOCUS, hwnd.value, 0);
    if (WindowOf(hwnd)) {
        s.focus = hwnd;
        SendMessage(hwnd, WM_SETFOCUS, old.value, 0);
        if (GetFocus() == hwnd)
            DialogFocusMoved(hwnd);
    }
    return old;
}

HWND GetActiveWindow()
{
    return IfAlive(Input().active);
}

HWND SetActiveWindow(HWND hwnd)
{
    InputState& s = Input();
    HWND old = GetActiveWindow();
    Window* w = TopLevelOf(WindowOf(hwnd));
    if (!w)
        return old;
    // A disabled window hands the activation to the popup that disabled it; with
    // none of ours, the window that waits on it is another program's, and
    // keeps it: ours only comes forward.
    if (w->style & WS_DISABLED) {
        Window* popup = EnabledPopupOf(w);
        if (!popup) {
            BringToTop(w);
            return old;
        }
        w = popup;
    }
    hwnd = w->self;
    BringToTop(w);
    if (old == hwnd)
        return old;
    s.active = hwnd;
    if (old) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd.value, 0));
    }
    if (WindowOf(hwnd) && s.active == hwnd) {
        SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
        SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old.value, 0));
    }
    return old;
}

BOOL EnableWindowForPeer(HWND hwnd, BOOL enable)
{
    const BOOL wasDisabled = EnableWindow(hwnd, enable);
    Window* w = WindowOf(hwnd);
    InputState& s = Input();
    if (enable || !w || !(w->style & WS_DISABLED) || s.active != hwnd)
        return wasDisabled;
    if (Window* popup = EnabledPopupOf(w)) {
        SetActiveWindow(popup->self);
        return wasDisabled;
    }
    s.active = nullptr;
    SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
    if (WindowOf(hwnd))
        SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    return wasDisabled;
}

HWND SetCapture(HWND hwnd)
{
    InputState& s = Input();
    HWND old = GetCapture();
    s.capture = WindowOf(hwnd) ? hwnd : HWND{};
    return old;
}

void ReleaseCapture()
{
    Input().capture = nullptr;
}

HWND GetCapture()
{
    return IfAlive(Input().capture);
}

void WindowBeingDestroyed(Window* w)
{
    InputState& s = Input();
    KillWindowTimers(w->self);
    if (s.capture == w->self)
        s.capture = nullptr;
    if (s.focus == w->self)
        s.focus = nullptr;
    if (s.active == w->self) {
        s.active = nullptr;
        // Activation passes to the owner, as when a dialog closes.
        if (Window* owner = WindowOf(w->owner); owner && !(owner->style & WS_DISABLED))
            SetActiveWindow(owner->self);
    }
    // Messages waiting for the window are dropped with it.
    Queue& q = TheQueue();
    std::erase_if(q.input, [&](const InputMessage& m) { return m.msg.hwnd == w->self; });
    std::lock_guard guard(q.lock);
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == w->self; });
}

void WindowHidden(Window* w)
{
    InputState& s = Input();
    Window* focus = WindowOf(s.focus);
    for (Window* f = focus; f; f = f->IsChild() ? WindowOf(f->parent) : nullptr) {
        if (f == w) {
            s.focus = nullptr;
            break;
        }
    }
    if (s.capture == w->self)
        s.capture = nullptr;
}

void WindowDisabled(Window* w)
{
    WindowHidden(w);
}

} // namespace w16
