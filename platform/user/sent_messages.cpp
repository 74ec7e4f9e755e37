// Messages sent to our windows from elsewhere (other threads, DDE peers), and
// the UI thread's waits that serve them: for a peer's reply and for a started
// program's ready signal.
#include "user/sent_messages.h"

#include "kernel/exec_wait.h"
#include "kernel/started_program.h"
#include "loop.h"
#include "user/event_sources.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace w16 {

LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    struct Answer {
        std::mutex lock;
        std::condition_variable arrived;
        bool replied = false;
        LRESULT result = 0;
    };
    auto answer = std::make_shared<Answer>();
    DeliverSentMessage(hwnd, message, wParam, lParam, [answer](LRESULT result) {
        {
            std::lock_guard guard(answer->lock);
            answer->result = result;
            answer->replied = true;
        }
        answer->arrived.notify_all();
    });
    std::unique_lock guard(answer->lock);
    answer->arrived.wait(guard, [&] { return answer->replied; });
    return answer->result;
}

namespace {

void Answer(IncomingSend& in, LRESULT result)
{
    if (in.replied)
        return;
    in.replied = true;
    if (in.reply)
        in.reply(result);
}

} // namespace

void ServeSentMessages()
{
    Queue& q = TheQueue();
    for (;;) {
        std::unique_ptr<IncomingSend> in;
        {
            std::lock_guard guard(q.lock);
            if (q.incoming.empty())
                return;
            in = std::move(q.incoming.front());
            q.incoming.pop_front();
        }
        LRESULT result = 0;
        if (Window* w = WindowOf(in->hwnd); w && w->proc) {
            IncomingSend* outer = std::exchange(q.handling, in.get());
            result = w->proc(in->hwnd, in->message, in->wParam, in->lParam);
            q.handling = outer;
        }
        Answer(*in, result);
    }
}

void DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, ReplyCallback reply)
{
    auto in = std::make_unique<IncomingSend>();
    in->hwnd = hwnd;
    in->message = message;
    in->wParam = wParam;
    in->lParam = lParam;
    in->reply = std::move(reply);
    Queue& q = TheQueue();
    {
        std::lock_guard guard(q.lock);
        q.incoming.push_back(std::move(in));
    }
    WakeBackend();
}

BOOL InSendMessage()
{
    return OnUiThread() && TheQueue().handling ? TRUE : FALSE;
}

void ReplyMessage(LRESULT result)
{
    if (!OnUiThread())
        return;
    if (IncomingSend* in = TheQueue().handling)
        Answer(*in, result);
}

void WakeMessageLoop()
{
    WakeBackend();
}

bool WaitForReply(const std::function<bool()>& arrived, std::chrono::milliseconds timeout)
{
    if (!OnUiThread()) {
        std::fprintf(stderr, "WaitForReply: called from a thread other than the UI thread\n");
        return false;
    }
    // Real time, not the layer's clock: the peer lives in real time, and a test's
    // hand-moved clock would never let a silent peer time out.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ServeLayerWork();
        if (arrived())
            return true;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // A layer timer, or a resting source (the transport's listener among
        // them), wakes the wait when its time comes.
        if (auto wake = TimeToNextRegistryWake())
            left = std::min(left, std::max(*wake, std::chrono::milliseconds{1}));
        TakeBackendEvents(left, false);
    }
}

// WinExec waits in the loop whenever the window manager is linked in, whether or
// not the program came in through RunWindowsProgram (a test, a tool).
static const bool StartedProgramWaitInstalled = [] {
    SetStartedProgramWait(WaitForStartedProgram);
    return true;
}();

bool WaitForStartedProgram(int fd, std::chrono::steady_clock::time_point deadline)
{
    if (!OnUiThread())
        return WaitForDescriptor(fd, deadline);
    bool ready = false;
    EventSource source = RegisterEventSource(fd, EventReadable, [&ready](int, unsigned) { ready = true; });
    if (!source)
        return WaitForDescriptor(fd, deadline);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 && WaitForReply([&ready] { return ready; }, left);
}

} // namespace w16
