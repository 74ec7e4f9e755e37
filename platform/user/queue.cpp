// The message queue: posted messages and the quit message, messages a thread
// sends to its own windows, what every message carries, and dispatch; also the
// UI thread, which alone has a queue, and the tokens that carry pointers in lParam.
//
// Sections: pointer tokens; the UI thread; the queue; dispatch.
#include "internal.h"
#include "kernel/clock.h"
#include "loop.h"
#include "user/remote_windows.h"
#include "user/user.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace w16 {

// --- Pointer tokens -------------------------------------------------------------

namespace {

struct PointerSlot {
    DWORD token = 0;
    void* pointer = nullptr;
};

struct PointerTable {
    std::mutex lock; // worker threads post pointers while the UI thread reads them
    std::array<PointerSlot, 4096> slots;
    DWORD next = 1;
};

PointerTable& Pointers()
{
    static PointerTable table;
    return table;
}

} // namespace

LPARAM LParamFromPointer(const void* pointer)
{
    if (!pointer)
        return 0;
    PointerTable& t = Pointers();
    std::lock_guard guard(t.lock);
    // Tokens keep the top bit clear so that they never read as negative results.
    DWORD token = t.next;
    t.next = t.next >= 0x7FFFFFFF ? 1 : t.next + 1;
    t.slots[token % t.slots.size()] = {token, const_cast<void*>(pointer)};
    return static_cast<LPARAM>(token);
}

void* PointerFromLParam(LPARAM lParam)
{
    if (lParam <= 0)
        return nullptr;
    PointerTable& t = Pointers();
    std::lock_guard guard(t.lock);
    const PointerSlot& slot = t.slots[static_cast<DWORD>(lParam) % t.slots.size()];
    return slot.token == static_cast<DWORD>(lParam) ? slot.pointer : nullptr;
}

// --- The UI thread ----------------------------------------------------------------

namespace {

// Set before main by the thread that starts the process, then taken over by the
// first thread that takes messages; it never moves after that.
std::atomic<std::thread::id> UiThread{std::this_thread::get_id()};
std::atomic<bool> UiThreadClaimed{false};

} // namespace

// Only the UI thread has a queue: another thread that asks for messages is told
// once on standard error and finds none, as a thread without windows would.
bool MayTakeMessages(const char* call)
{
    if (!UiThreadClaimed.load(std::memory_order_relaxed) && !UiThreadClaimed.exchange(true))
        UiThread = std::this_thread::get_id();
    if (OnUiThread())
        return true;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr, "%s: called from a thread other than the UI thread, which alone has a message queue\n",
            call);
    return false;
}

bool OnUiThread()
{
    return std::this_thread::get_id() == UiThread.load();
}

// --- The queue ------------------------------------------------------------------

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

DWORD Now()
{
    return GetTickCount();
}

bool Reached(DWORD now, DWORD due)
{
    return static_cast<std::int32_t>(now - due) >= 0;
}

std::chrono::milliseconds Until(DWORD now, DWORD due)
{
    return std::chrono::milliseconds{Reached(now, due) ? 0 : static_cast<std::int32_t>(due - now)};
}

std::optional<std::chrono::milliseconds> Sooner(std::optional<std::chrono::milliseconds> a,
    std::optional<std::chrono::milliseconds> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

namespace {

// Where the pointer was when input last came in. Every message carries it, as
// the platform's do: a scroll bar's repeat timer asks whether the pointer is
// still over the arrow it was pressed on. Atomic, since other threads post.
std::atomic<std::uint64_t> PointerNow{0};

} // namespace

void PointerMoved(POINT screen)
{
    PointerNow.store((static_cast<std::uint64_t>(static_cast<std::uint32_t>(screen.x)) << 32)
            | static_cast<std::uint32_t>(screen.y),
        std::memory_order_relaxed);
}

POINT PointerPosition()
{
    std::uint64_t packed = PointerNow.load(std::memory_order_relaxed);
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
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

// Calls a window procedure for a message of this thread's own.
LRESULT CallOwnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowOf(hwnd);
    if (!w || !w->proc)
        return 0;
    Queue& q = TheQueue();
    IncomingSend* outer = std::exchange(q.handling, nullptr);
    LRESULT result = w->proc(hwnd, message, wParam, lParam);
    q.handling = outer;
    return result;
}

namespace {

RemoteBroadcaster*& TheBroadcaster()
{
    static RemoteBroadcaster* broadcaster = nullptr;
    return broadcaster;
}

} // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OnUiThread()) {
        if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
            return remote->Post(hwnd, message, wParam, lParam);
        if (hwnd == HWND_BROADCAST) {
            for (HWND top : std::vector<HWND>(TopLevelWindows()))
                PostMessage(top, message, wParam, lParam);
            return TRUE;
        }
        // A message for no window is refused, as the platform does; a null window
        // is a message for the thread itself.
        if (hwnd && !WindowOf(hwnd))
            return FALSE;
    } else if (hwnd == HWND_BROADCAST) {
        return FALSE; // the desktop's list is the UI thread's
    }
    Queue& q = TheQueue();
    {
        std::lock_guard guard(q.lock);
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = Now();
        msg.pt = PointerPosition();
        q.posted.push_back(msg);
    }
    WakeBackend();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    // The quit message belongs to the calling thread's queue; a worker thread has none.
    if (!OnUiThread())
        return;
    Queue& q = TheQueue();
    q.quitPending = true;
    q.quitCode = exitCode;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows belong to the UI thread: another thread's send waits there for its turn.
    if (!OnUiThread())
        return SendFromOtherThread(hwnd, message, wParam, lParam);
    if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
        return remote->Send(hwnd, message, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        // Each window answers before the next is asked; the other programs come last.
        for (HWND top : std::vector<HWND>(TopLevelWindows()))
            CallOwnMessage(top, message, wParam, lParam);
        if (RemoteBroadcaster* broadcaster = TheBroadcaster())
            broadcaster->Broadcast(message, wParam, lParam);
        return 0;
    }
    return CallOwnMessage(hwnd, message, wParam, lParam);
}

void SetRemoteBroadcaster(RemoteBroadcaster* broadcaster)
{
    TheBroadcaster() = broadcaster;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

DWORD GetMessageTime()
{
    return TheQueue().lastMessageTime;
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
        if (TIMERPROC proc = TimerProcOf(msg->hwnd, static_cast<UINT>(msg->wParam))) {
            // A posted message is our own, even in a loop nested inside a message from elsewhere.
            Queue& q = TheQueue();
            IncomingSend* outer = std::exchange(q.handling, nullptr);
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            q.handling = outer;
            return 0;
        }
    }
    LONG result = CallOwnMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A window procedure that did not paint still has its update taken away,
        // or the loop would ask it to paint for ever.
        if (Window* w = WindowOf(msg->hwnd); w && w->hasUpdate)
            ValidateRect(msg->hwnd, nullptr);
    }
    return result;
}

} // namespace w16
