// Window timers: SetTimer and KillTimer, and the WM_TIMER messages a look for
// messages makes of the timers that are due.
#include "loop.h"
#include "user/user.h"

#include <algorithm>
#include <vector>

namespace w16 {

namespace {

struct Timer {
    HWND hwnd;
    UINT id;
    DWORD period;
    DWORD due;
    TIMERPROC proc;
};

std::vector<Timer>& Timers()
{
    static std::vector<Timer> timers;
    return timers;
}

UINT NextTimerId = 1;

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

std::optional<MSG> DueTimerMessage(HWND filter, UINT first, UINT last, bool remove)
{
    if (!InRange(WM_TIMER, first, last))
        return std::nullopt;
    DWORD now = Now();
    for (Timer& t : Timers()) {
        MSG msg;
        msg.hwnd = t.hwnd;
        msg.message = WM_TIMER;
        if (!Reached(now, t.due) || !Matches(msg, filter, first, last))
            continue;
        msg.wParam = static_cast<WPARAM>(t.id);
        msg.time = now;
        msg.pt = PointerPosition();
        if (remove)
            t.due = now + t.period;
        return msg;
    }
    return std::nullopt;
}

TIMERPROC TimerProcOf(HWND hwnd, UINT id)
{
    for (const Timer& t : Timers()) {
        if (t.hwnd == hwnd && t.id == id)
            return t.proc;
    }
    return nullptr;
}

std::optional<std::chrono::milliseconds> TimeToNextWindowTimer()
{
    std::optional<std::chrono::milliseconds> next;
    DWORD now = Now();
    for (const Timer& t : Timers())
        next = Sooner(next, Until(now, t.due));
    return next;
}

} // namespace w16
