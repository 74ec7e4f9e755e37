// The message queue and loop: posted, sent and input messages, quit, paint and
// timer messages, the descriptors the loop watches, and the routing of the back
// end's input to windows.
//
// Sections: pointer tokens; the UI thread; the queue; sent messages; event
// sources; timers; input routing; focus, capture and activation; retrieval;
// dispatch.
#include "backend/backend.h"
#include "internal.h"
#include "kernel/clock.h"
#include "kernel/exec_wait.h"
#include "kernel/started_program.h"
#include "user/event_sources.h"
#include "user/remote_windows.h"
#include "user/sent_messages.h"
#include "user/session_end.h"
#include "user/user.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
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

} // namespace

bool OnUiThread()
{
    return std::this_thread::get_id() == UiThread.load();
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

// A message sent from another thread or a peer, waiting to be handled or being handled.
struct IncomingSend {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ReplyCallback reply;
    bool replied = false;
};

struct Queue {
    std::mutex lock; // guards `posted` and `incoming`: other threads post and send
    std::deque<MSG> posted;
    std::deque<std::unique_ptr<IncomingSend>> incoming;
    // The rest belongs to the UI thread.
    std::deque<InputMessage> input;
    // Back-end events taken while waiting for a reply, routed once the loop looks
    // for input again: input is not handled in the middle of a send.
    std::vector<InputEvent> heldEvents;
    KeyState keysNow; // as of the input message last taken
    bool quitPending = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;
    // The innermost message from elsewhere being handled now; null inside a
    // message of our own thread.
    IncomingSend* handling = nullptr;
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

// Where the pointer was when input last came in. Every message carries it, as
// the platform's do: a scroll bar's repeat timer asks whether the pointer is
// still over the arrow it was pressed on. Atomic, since other threads post.
std::atomic<std::uint64_t> PointerNow{0};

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

RemoteBroadcaster*& TheBroadcaster()
{
    static RemoteBroadcaster* broadcaster = nullptr;
    return broadcaster;
}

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

// --- Sent messages -----------------------------------------------------------------

namespace {

void Answer(IncomingSend& in, LRESULT result)
{
    if (in.replied)
        return;
    in.replied = true;
    if (in.reply)
        in.reply(result);
}

// Handles every sent message waiting, oldest first, including those that
// arrive meanwhile.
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

} // namespace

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

// --- Event sources -------------------------------------------------------------------

namespace {

struct EventSource {
    unsigned id = 0;
    int fd = -1;
    unsigned interest = 0;
    EventCallback callback;
    bool running = false; // its callback is on the stack: not polled again until it returns
    bool removed = false;
    // Resting: neither polled nor watched until the layer's clock reaches `restUntil`.
    bool resting = false;
    DWORD restUntil = 0;
};

struct EventSources {
    // Shared: a round of callbacks keeps the sources it polled alive while one of
    // them unregisters another, or itself.
    std::vector<std::shared_ptr<EventSource>> list;
    unsigned nextId = 1;
};

EventSources& Sources()
{
    static EventSources sources;
    return sources;
}

// Signed difference, so that the tick count's wrap after 49 days does not stop timers.
bool Reached(DWORD now, DWORD due)
{
    return static_cast<std::int32_t>(now - due) >= 0;
}

// Whether the loop looks at the source now; a rest that is over ends here.
bool Awake(EventSource& source, DWORD now)
{
    if (source.resting && Reached(now, source.restUntil))
        source.resting = false;
    return !source.running && !source.resting;
}

short PollEvents(unsigned interest)
{
    return static_cast<short>(((interest & EventReadable) ? POLLIN : 0) | ((interest & EventWritable) ? POLLOUT : 0));
}

// What the back end watches while the loop sleeps.
std::vector<WatchedDescriptor> WatchedSet()
{
    std::vector<WatchedDescriptor> set;
    DWORD now = Now();
    for (const auto& source : Sources().list) {
        if (Awake(*source, now))
            set.push_back(
                {source->fd, (source->interest & EventReadable) != 0, (source->interest & EventWritable) != 0});
    }
    return set;
}

// Runs the callbacks of the sources that are ready now, without waiting.
void RunReadyEventSources()
{
    EventSources& sources = Sources();
    if (sources.list.empty())
        return;
    std::vector<std::shared_ptr<EventSource>> polled;
    std::vector<pollfd> fds;
    DWORD now = Now();
    for (const auto& source : sources.list) {
        if (Awake(*source, now)) {
            polled.push_back(source);
            fds.push_back({source->fd, PollEvents(source->interest), 0});
        }
    }
    int ready = 0;
    while ((ready = poll(fds.data(), fds.size(), 0)) < 0 && errno == EINTR) {
    }
    if (ready <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        short revents = fds[i].revents;
        EventSource& source = *polled[i];
        if (!revents || source.removed)
            continue;
        if (revents & POLLNVAL) {
            // Left registered it would make every wait return at once.
            std::fprintf(stderr, "event source %u: descriptor %d was closed while registered; dropped\n", source.id,
                source.fd);
            UnregisterEventSource(source.id);
            continue;
        }
        unsigned what = ((revents & POLLIN) ? EventReadable : 0) | ((revents & POLLOUT) ? EventWritable : 0)
            | ((revents & POLLHUP) ? EventHangUp : 0) | ((revents & POLLERR) ? EventError : 0);
        source.running = true;
        source.callback(source.fd, what);
        source.running = false;
    }
}

// How long until a resting source is looked at again; nullopt when none rests.
std::optional<std::chrono::milliseconds> TimeToNextSourceWake()
{
    std::optional<std::chrono::milliseconds> next;
    DWORD now = Now();
    for (const auto& source : Sources().list) {
        if (!source->resting)
            continue;
        auto wait = std::chrono::milliseconds{
            Reached(now, source->restUntil) ? 0 : static_cast<std::int32_t>(source->restUntil - now)};
        if (!next || wait < *next)
            next = wait;
    }
    return next;
}

} // namespace

unsigned RegisterEventSource(int fd, unsigned interest, EventCallback callback)
{
    if (fd < 0 || !(interest & (EventReadable | EventWritable)) || !callback || !OnUiThread())
        return 0;
    EventSources& sources = Sources();
    auto source = std::make_shared<EventSource>();
    source->id = sources.nextId;
    sources.nextId = sources.nextId == ~0u ? 1 : sources.nextId + 1;
    source->fd = fd;
    source->interest = interest & (EventReadable | EventWritable);
    source->callback = std::move(callback);
    sources.list.push_back(std::move(source));
    return sources.list.back()->id;
}

namespace {

// The registered source with this id; none from a thread other than the UI thread.
std::shared_ptr<EventSource> SourceById(unsigned id)
{
    if (!OnUiThread())
        return nullptr;
    auto& list = Sources().list;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& source) { return source->id == id; });
    return it == list.end() ? nullptr : *it;
}

} // namespace

bool UnregisterEventSource(unsigned id)
{
    std::shared_ptr<EventSource> source = SourceById(id);
    if (!source)
        return false;
    source->removed = true;
    std::erase(Sources().list, source);
    return true;
}

bool RestEventSource(unsigned id, std::chrono::milliseconds rest)
{
    std::shared_ptr<EventSource> source = SourceById(id);
    if (!source)
        return false;
    source->resting = true;
    source->restUntil = Now() + static_cast<DWORD>(std::clamp<long long>(rest.count(), 1, 0x7FFFFFFF));
    return true;
}

unsigned EventSourceCount()
{
    return static_cast<unsigned>(Sources().list.size());
}

// --- Timers ---------------------------------------------------------------------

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

// --- Layer timers and tasks for the UI thread ---------------------------------------

namespace {

struct LayerTimer {
    unsigned id = 0;
    DWORD period = 1;
    DWORD due = 0;
    std::function<void()> callback;
    bool stopped = false;
};

struct LayerTimers {
    // Shared, so that a callback may stop any timer, itself included, while a round runs.
    std::vector<std::shared_ptr<LayerTimer>> list;
    unsigned nextId = 1;
};

LayerTimers& TheLayerTimers()
{
    static LayerTimers timers;
    return timers;
}

struct UiTasks {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
};

UiTasks& TheUiTasks()
{
    static UiTasks tasks;
    return tasks;
}

// Runs the layer timers whose time has come, each at most once per look.
void RunDueLayerTimers()
{
    LayerTimers& timers = TheLayerTimers();
    if (timers.list.empty())
        return;
    std::vector<std::shared_ptr<LayerTimer>> round = timers.list;
    for (const auto& t : round) {
        DWORD now = Now();
        if (t->stopped || !Reached(now, t->due))
            continue;
        t->due = now + t->period;
        t->callback();
    }
}

// Runs the tasks other threads gave, those given meanwhile included.
void RunUiTasks()
{
    UiTasks& ui = TheUiTasks();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard guard(ui.lock);
            if (ui.tasks.empty())
                return;
            task = std::move(ui.tasks.front());
            ui.tasks.pop_front();
        }
        task();
    }
}

} // namespace

unsigned StartLayerTimer(std::chrono::milliseconds period, std::function<void()> callback)
{
    if (!callback || !OnUiThread())
        return 0;
    LayerTimers& timers = TheLayerTimers();
    auto t = std::make_shared<LayerTimer>();
    t->id = timers.nextId;
    timers.nextId = timers.nextId == ~0u ? 1 : timers.nextId + 1;
    t->period = static_cast<DWORD>(std::clamp<long long>(period.count(), 1, 0x7FFFFFFF));
    t->due = Now() + t->period;
    t->callback = std::move(callback);
    timers.list.push_back(t);
    return t->id;
}

bool StopLayerTimer(unsigned id)
{
    auto& list = TheLayerTimers().list;
    auto it = std::find_if(list.begin(), list.end(), [id](const auto& t) { return t->id == id; });
    if (it == list.end())
        return false;
    (*it)->stopped = true;
    list.erase(it);
    return true;
}

void RunOnUiThread(std::function<void()> task)
{
    if (!task)
        return;
    {
        UiTasks& ui = TheUiTasks();
        std::lock_guard guard(ui.lock);
        ui.tasks.push_back(std::move(task));
    }
    WakeBackend();
}

static bool UiTasksWaiting()
{
    UiTasks& ui = TheUiTasks();
    std::lock_guard guard(ui.lock);
    return !ui.tasks.empty();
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
    for (const auto& t : TheLayerTimers().list) {
        auto wait = std::chrono::milliseconds{Reached(now, t->due) ? 0 : static_cast<std::int32_t>(t->due - now)};
        if (!next || wait < *next)
            next = wait;
    }
    if (auto wake = TimeToNextSourceWake(); wake && (!next || *wake < *next))
        next = wake;
    // A task given between the last look and this wait must not sleep until the next event.
    if (UiTasksWaiting())
        next = std::chrono::milliseconds{0};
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
    // Held with a left press, the right button changes what some programs do with it.
    bool rightDown = false;
    bool leftDown = false;
    // The window and the part of it (client area or not) of the last press, for double-clicks.
    HWND lastClickWindow;
    bool lastClickInClient = false;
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

// Takes what the back end has, waiting up to `wait` for it or for an event
// source; `route` false keeps it for the loop (a wait for a reply handles no input).
void TakeBackendEvents(std::optional<std::chrono::milliseconds> wait, bool route = true)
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
        if (GetFocus() == hwnd)
            DialogFocusMoved(hwnd);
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
        // Sent messages are handled here, never returned; a source's callback may
        // deliver more of them (a DDE peer's socket).
        ServeSentMessages();
        RunReadyEventSources();
        RunUiTasks();
        RunDueLayerTimers();
        ServeSentMessages();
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
                msg->pt = PointerPosition();
                if (remove)
                    t.due = now + t.period;
                return true;
            }
        }
        // Nothing to do: the program has made and painted its first windows and
        // would now wait, which is what a program that started it waits for
        // (WinExec). Only the first time counts.
        SignalStartedProgramReady();
        if (!wait)
            return false;
        TakeBackendEvents(TimeToNextTimer());
    }
}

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
        ServeSentMessages();
        RunReadyEventSources();
        RunUiTasks();
        RunDueLayerTimers();
        ServeSentMessages();
        if (arrived())
            return true;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // A resting source (the transport's listener among them) wakes the wait when its rest is over.
        if (auto wake = TimeToNextSourceWake())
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
    unsigned source = RegisterEventSource(fd, EventReadable, [&ready](int, unsigned) { ready = true; });
    if (source == 0)
        return WaitForDescriptor(fd, deadline);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    bool arrived = left.count() > 0 && WaitForReply([&ready] { return ready; }, left);
    UnregisterEventSource(source);
    return arrived;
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
                // A posted message is our own, even in a loop nested inside a message from elsewhere.
                Queue& q = TheQueue();
                IncomingSend* outer = std::exchange(q.handling, nullptr);
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                q.handling = outer;
                return 0;
            }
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
