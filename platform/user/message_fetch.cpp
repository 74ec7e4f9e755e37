// The message fetch: GetMessage and PeekMessage look for sent messages, the
// layer's own work, posted messages, input, the quit message, paint and timers,
// in that order, and a loop with nothing to do sleeps in the back end.
#include "kernel/started_program.h"
#include "loop.h"
#include "user/user.h"

#include <mutex>
#include <optional>
#include <vector>

namespace w16 {

void ServeLayerWork()
{
    // Sent messages are handled here, never returned; a source's callback may
    // deliver more of them (a DDE peer's socket).
    ServeSentMessages();
    RunReadyEventSources();
    RunUiTasks();
    RunDueLayerTimers();
    ServeSentMessages();
}

// The first window, parents before their children and lower siblings before
// higher ones, that waits for a repaint; frames are repainted on the way.
namespace {

Window* NextToPaint(Window* w, HWND filter)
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

// Waits until the layer's next timer is due, a task is given or the back end
// has news: what it is doesn't matter, the loop looks at everything again.
std::optional<std::chrono::milliseconds> TimeToNextWake()
{
    // A task given between the last look and this wait must not sleep until the next event.
    if (UiTasksWaiting())
        return std::chrono::milliseconds{0};
    return Sooner(TimeToNextWindowTimer(), TimeToNextRegistryWake());
}

bool FetchMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool wait)
{
    Queue& q = TheQueue();
    for (;;) {
        ServeLayerWork();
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
            msg->pt = PointerPosition();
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
                    msg->pt = PointerPosition();
                    return true;
                }
            }
        }
        if (std::optional<MSG> timer = DueTimerMessage(filter, first, last, remove)) {
            *msg = *timer;
            return true;
        }
        // Nothing to do: the program has made and painted its first windows and
        // would now wait, which is what a program that started it waits for
        // (WinExec). Only the first time counts.
        SignalStartedProgramReady();
        if (!wait)
            return false;
        TakeBackendEvents(TimeToNextWake());
    }
}

} // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (!msg || !MayTakeMessages("GetMessage"))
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
    if (!msg || !MayTakeMessages("PeekMessage"))
        return FALSE;
    return FetchMessage(msg, hwnd, first, last, (flags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

} // namespace w16
