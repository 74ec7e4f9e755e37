// The message queue and loop: posted and input messages, quit, paint and timer
// messages, and the routing of the back end's input to windows.
//
// Sections: pointer tokens; the queue; timers; input routing; retrieval; dispatch.
#include "backend/backend.h"
#include "kernel/clock.h"
#include "internal.h"
#include "user/user.h"

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <optional>

namespace w16 {

// --- Pointer tokens -------------------------------------------------------------

namespace {

struct PointerSlot {
    DWORD token = 0;
    void* pointer = nullptr;
};
std::array<PointerSlot, 4096> PointerSlots;
DWORD NextToken = 1;

} // namespace

LPARAM LParamFromPointer(const void* pointer)
{
    if (!pointer)
        return 0;
    // Tokens keep the top bit clear so that they never read as negative results.
    DWORD token = NextToken;
    NextToken = NextToken >= 0x7FFFFFFF ? 1 : NextToken + 1;
    PointerSlots[token % PointerSlots.size()] = {token, const_cast<void*>(pointer)};
    return static_cast<LPARAM>(token);
}

void* PointerFromLParam(LPARAM lParam)
{
    if (lParam <= 0)
        return nullptr;
    const PointerSlot& slot = PointerSlots[static_cast<DWORD>(lParam) % PointerSlots.size()];
    return slot.token == static_cast<DWORD>(lParam) ? slot.pointer : nullptr;
}

// --- The queue ------------------------------------------------------------------

namespace {

// The keys held when an input message was made; GetKeyState answers for the
// message being handled, not for whatever the back end has seen since.
struct KeyState {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool leftDown = false;
};

struct InputMessage {
    MSG msg;
    KeyState keys;
};

struct Queue {
    std::mutex lock; // guards `posted` only: other threads may post
    std::deque<MSG> posted;
    std::deque<InputMessage> input;
    KeyState keysNow; // as of the input message last taken
    bool quitPending = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;
    int sendDepth = 0;
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

DWORD Now()
{
    return GetTickCount();
}

bool InRange(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool Matches(const MSG& msg, HWND filter, UINT first, UINT last)
{
    if (!InRange(msg.message, first, last))
        return false;
    if (!filter)
        return true;
    for (Window* w = WindowOf(msg.hwnd); w; w = w->IsChild() ? WindowOf(w->parent) : nullptr) {
        if (w->self == filter)
            return true;
    }
    return false;
}

} // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Queue& q = TheQueue();
    {
        std::lock_guard guard(q.lock);
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = Now();
        q.posted.push_back(msg);
    }
    ActiveBackend().Wake();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    Queue& q = TheQueue();
    q.quitPending = true;
    q.quitCode = exitCode;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowOf(hwnd);
    if (!w || !w->proc)
        return 0;
    Queue& q = TheQueue();
    ++q.sendDepth;
    LRESULT result = w->proc(hwnd, message, wParam, lParam);
    --q.sendDepth;
    return result;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL InSendMessage()
{
    return FALSE; // one thread: nothing is ever sent from another
}

DWORD GetMessageTime()
{
    return TheQueue().lastMessageTime;
}

// --- Timers ---------------------------------------------------------------------

namespace {

struct Timer {
    HWND hwnd;
    UINT id;
    DWORD period;
    DWORD due;
    TIMERPROC proc;
    bool pending = false; // a WM_TIMER is waiting to be taken; ticks never pile up
};

std::vector<Timer>& Timers()
{
    static std::vector<Timer> timers;
    return timers;
}

UINT NextTimerId = 1;

// Signed difference, so that the tick count's wrap after 49 days does not stop timers.
bool Reached(DWORD now, DWORD due)
{
    return static_cast<std::int32_t>(now - due) >= 0;
}

} // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc)
{
    if (hwnd && !WindowOf(hwnd))
        return 0;
    if (!hwnd)
        id = NextTimerId++;
    DWORD period = std::max<DWORD>(elapse, 1);
    for (Timer& t : Timers()) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = period;
            t.due = Now() + period;
            t.proc = proc;
            return hwnd ? 1 : id;
        }
    }
    Timers().push_back({hwnd, id, period, Now() + period, proc});
    return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT id)
{
    auto& timers = Timers();
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}

void KillWindowTimers(HWND hwnd)
{
    std::erase_if(Timers(), [&](const Timer& t) { return t.hwnd == hwnd; });
}

static std::optional<std::chrono::milliseconds> TimeToNextTimer()
{
    std::optional<std::chrono::milliseconds> next;
    DWORD now = Now();
    for (const Timer& t : Timers()) {
        auto wait = std::chrono::milliseconds{Reached(now, t.due) ? 0 : static_cast<std::int32_t>(t.due - now)};
        if (!next || wait < *next)
            next = wait;
    }
    return next;
}

// --- Input routing ---------------------------------------------------------------

namespace {

struct InputState {
    HWND capture;
    HWND focus;
    HWND active;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool leftDown = false;
    // The window of the last press, for double-clicks.
    HWND lastClickWindow;
};

InputState& Input()
{
    static InputState state;
    return state;
}

void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen, bool first = false)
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

LPARAM PointParam(POINT p)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(p.x)), static_cast<WORD>(static_cast<std::int16_t>(p.y)));
}

WPARAM MouseKeys()
{
    InputState& s = Input();
    return static_cast<WPARAM>((s.leftDown ? MK_LBUTTON : 0) | (s.shift ? MK_SHIFT : 0) | (s.control ? MK_CONTROL : 0));
}

// A disabled child does not take the mouse: it goes to the nearest enabled ancestor.
Window* EnabledTarget(Window* w)
{
    while (w && (w->style & WS_DISABLED) && w->IsChild())
        w = WindowOf(w->parent);
    return w;
}

// The enabled popup that a disabled owner hands its clicks to (a modal dialog).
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

void RouteMouse(const InputEvent& e)
{
    InputState& s = Input();
    Window* target = WindowOf(s.capture);
    if (!target)
        target = WindowOf(WindowFromPoint(e.screen));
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
        // The desktop counts clicks; a double-click is two on the same window.
        bool dbl = e.button == 1 && e.clicks >= 2 && s.lastClickWindow == target->self;
        if (e.button == 1)
            s.lastClickWindow = target->self;
        // Only classes that ask for double-clicks get them; others see a second press.
        if (dbl && inClient && !(target->windowClass->wc.style & CS_DBLCLKS))
            dbl = false;
        if (e.button == 1)
            message = inClient ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : (dbl ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN);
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
    case InputEvent::Type::MouseMove: RouteMouse(e); break;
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
        QueueInput(target, message, static_cast<WPARAM>(e.key), lParam, {});
        break;
    }
    case InputEvent::Type::Char:
        if (HWND target = KeyboardTarget())
            QueueInput(target, WM_CHAR, e.ch, 1, {});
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
    case InputEvent::Type::Wake: break;
    }
}

void TakeBackendEvents(std::optional<std::chrono::milliseconds> wait)
{
    std::vector<InputEvent> events;
    ActiveBackend().WaitForEvents(wait, events);
    for (const InputEvent& e : events)
        RouteInput(e);
}

} // namespace

// --- Focus, capture and activation -------------------------------------------------

HWND GetFocus()
{
    InputState& s = Input();
    return WindowOf(s.focus) ? s.focus : HWND{};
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
    }
    return old;
}

HWND GetActiveWindow()
{
    InputState& s = Input();
    return WindowOf(s.active) ? s.active : HWND{};
}

HWND SetActiveWindow(HWND hwnd)
{
    InputState& s = Input();
    HWND old = GetActiveWindow();
    Window* w = TopLevelOf(WindowOf(hwnd));
    if (!w)
        return old;
    // A disabled window hands the activation to the popup that disabled it.
    if (w->style & WS_DISABLED) {
        if (Window* popup = EnabledPopupOf(w))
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
    InputState& s = Input();
    return WindowOf(s.capture) ? s.capture : HWND{};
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

// --- Retrieval --------------------------------------------------------------------------

// The first window, parents before their children and lower siblings before
// higher ones, that waits for a repaint; frames are repainted on the way.
static Window* NextToPaint(Window* w, HWND filter)
{
    if (!w || !(w->style & WS_VISIBLE))
        return nullptr;
    if (w->frameDirty) {
        w->frameDirty = false;
        SendMessage(w->self, WM_NCPAINT, 0, 0);
        if (!(w = WindowOf(w->self)))
            return nullptr;
    }
    bool matches = !filter || w->self == filter;
    if (w->hasUpdate && matches && !w->minimized)
        return w;
    std::vector<HWND> children = w->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Window* found = NextToPaint(WindowOf(*it), filter == w->self ? HWND{} : filter))
            return found;
    }
    return nullptr;
}

static bool FetchMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait)
{
    Queue& q = TheQueue();
    for (;;) {
        TakeBackendEvents(std::chrono::milliseconds{0});
        {
            std::lock_guard guard(q.lock);
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                if (Matches(*it, filter, first, last)) {
                    *msg = *it;
                    if (remove)
                        q.posted.erase(it);
                    q.lastMessageTime = msg->time;
                    return true;
                }
            }
        }
        for (auto it = q.input.begin(); it != q.input.end(); ++it) {
            if (Matches(it->msg, filter, first, last)) {
                *msg = it->msg;
                q.keysNow = it->keys;
                if (remove)
                    q.input.erase(it);
                q.lastMessageTime = msg->time;
                return true;
            }
        }
        if (q.quitPending && !filter && InRange(WM_QUIT, first, last)) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(q.quitCode);
            msg->time = Now();
            if (remove)
                q.quitPending = false;
            return true;
        }
        if (InRange(WM_PAINT, first, last)) {
            std::vector<HWND> tops = TopLevelWindows();
            for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
                Window* top = WindowOf(*it);
                Window* filterWindow = WindowOf(filter);
                if (filterWindow && TopLevelOf(filterWindow) != top)
                    continue;
                if (Window* w = NextToPaint(top, filter)) {
                    *msg = MSG{};
                    msg->hwnd = w->self;
                    msg->message = WM_PAINT;
                    msg->time = Now();
                    return true;
                }
            }
        }
        if (InRange(WM_TIMER, first, last)) {
            DWORD now = Now();
            for (Timer& t : Timers()) {
                if (!Reached(now, t.due) || !Matches(MSG{t.hwnd, WM_TIMER, 0, 0, 0, {}}, filter, first, last))
                    continue;
                *msg = MSG{};
                msg->hwnd = t.hwnd;
                msg->message = WM_TIMER;
                msg->wParam = static_cast<WPARAM>(t.id);
                msg->time = now;
                if (remove)
                    t.due = now + t.period;
                return true;
            }
        }
        if (!wait)
            return false;
        TakeBackendEvents(TimeToNextTimer());
    }
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (!msg)
        return FALSE;
    FetchMessage(msg, hwnd, first, last, true, true);
    if (msg->message != WM_QUIT)
        return TRUE;
    // The first quit seen is the program's end: the back end may take its last look.
    ActiveBackend().Shutdown();
    return FALSE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags)
{
    if (!msg)
        return FALSE;
    return FetchMessage(msg, hwnd, first, last, (flags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

// --- Dispatch ------------------------------------------------------------------------------

BOOL TranslateMessage(const MSG* msg)
{
    if (msg && msg->message == WM_SYSKEYDOWN) {
        // Alt with a letter or digit is a mnemonic: the platform reports it as a system character.
        WPARAM key = msg->wParam;
        bool letter = key >= 'A' && key <= 'Z';
        if (letter || (key >= '0' && key <= '9')) {
            QueueInput(msg->hwnd, WM_SYSCHAR, letter ? key + ('a' - 'A') : key, msg->lParam, msg->pt, true);
            return TRUE;
        }
        return FALSE;
    }
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    BYTE ch = 0;
    switch (msg->wParam) {
    case VK_RETURN: ch = '\r'; break;
    case VK_ESCAPE: ch = 0x1B; break;
    case VK_TAB: ch = '\t'; break;
    case VK_BACK: ch = '\b'; break;
    default: return FALSE;
    }
    // The character comes next, before any input that followed the key.
    QueueInput(msg->hwnd, WM_CHAR, ch, msg->lParam, msg->pt, true);
    return TRUE;
}

LONG DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER) {
        for (const Timer& t : Timers()) {
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc) {
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                return 0;
            }
        }
    }
    LONG result = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window procedure that did not paint still has its update taken away,
        // or the loop would ask it to paint for ever.
        if (Window* w = WindowOf(msg->hwnd); w && w->hasUpdate)
            ValidateRect(msg->hwnd, nullptr);
    }
    return result;
}

} // namespace w16
