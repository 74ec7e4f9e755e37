// The loop's registry of the layer's own work: descriptors it watches (event
// sources) and layer timers, in one list with one numbering, and the tasks
// other threads hand the UI thread.
//
// Sections: the registry; event sources; layer timers; tasks for the UI thread.
#include "user/event_sources.h"

#include "loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <utility>

namespace w16 {

// --- The registry ---------------------------------------------------------------------

namespace {

// A descriptor the loop watches, or a layer timer.
struct Entry {
    enum class Kind { Source, Timer };
    Kind kind = Kind::Source;
    unsigned id = 0;
    // A source.
    int fd = -1;
    unsigned interest = 0;
    EventCallback onReady;
    bool running = false; // its callback is on the stack: not polled again until it returns
    bool resting = false; // neither polled nor watched until `due`
    // A timer.
    DWORD period = 1;
    std::function<void()> onDue;
    // A timer's next time, or the end of a source's rest.
    DWORD due = 0;
    bool removed = false;
};

struct Registry {
    // Shared: a round of callbacks keeps the entries it looks at alive while one
    // of them removes another, or itself.
    std::vector<std::shared_ptr<Entry>> entries;
    unsigned nextId = 1;
};

// Never destroyed: owners in other modules' static state give their entries
// back at exit, after a registry of ours would have gone.
Registry& TheRegistry()
{
    static auto* registry = new Registry;
    return *registry;
}

unsigned Add(std::shared_ptr<Entry> entry)
{
    Registry& r = TheRegistry();
    entry->id = r.nextId;
    r.nextId = r.nextId == ~0u ? 1 : r.nextId + 1;
    r.entries.push_back(std::move(entry));
    return r.entries.back()->id;
}

// The entry of that kind with this id; none from a thread other than the UI thread.
std::shared_ptr<Entry> Find(unsigned id, Entry::Kind kind)
{
    if (!OnUiThread())
        return nullptr;
    auto& entries = TheRegistry().entries;
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e->id == id && e->kind == kind; });
    return it == entries.end() ? nullptr : *it;
}

void Remove(const std::shared_ptr<Entry>& entry)
{
    entry->removed = true;
    std::erase(TheRegistry().entries, entry);
}

} // namespace

LoopRegistration::LoopRegistration(LoopRegistration&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

LoopRegistration& LoopRegistration::operator=(LoopRegistration&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void LoopRegistration::Reset()
{
    unsigned id = std::exchange(m_id, 0);
    if (id == 0 || !OnUiThread())
        return;
    auto& entries = TheRegistry().entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e->id == id; });
    if (it != entries.end())
        Remove(*it);
}

std::optional<std::chrono::milliseconds> TimeToNextRegistryWake()
{
    std::optional<std::chrono::milliseconds> next;
    DWORD now = Now();
    for (const auto& e : TheRegistry().entries) {
        if (e->kind == Entry::Kind::Timer || e->resting)
            next = Sooner(next, Until(now, e->due));
    }
    return next;
}

// --- Event sources -------------------------------------------------------------------

namespace {

// Whether the loop looks at the source now; a rest that is over ends here.
bool Awake(Entry& source, DWORD now)
{
    if (source.resting && Reached(now, source.due))
        source.resting = false;
    return source.kind == Entry::Kind::Source && !source.running && !source.resting;
}

short PollEvents(unsigned interest)
{
    return static_cast<short>(((interest & EventReadable) ? POLLIN : 0) | ((interest & EventWritable) ? POLLOUT : 0));
}

} // namespace

std::vector<WatchedDescriptor> WatchedSet()
{
    std::vector<WatchedDescriptor> set;
    DWORD now = Now();
    for (const auto& e : TheRegistry().entries) {
        if (Awake(*e, now))
            set.push_back({e->fd, (e->interest & EventReadable) != 0, (e->interest & EventWritable) != 0});
    }
    return set;
}

void RunReadyEventSources()
{
    Registry& r = TheRegistry();
    if (r.entries.empty())
        return;
    std::vector<std::shared_ptr<Entry>> polled;
    std::vector<pollfd> fds;
    DWORD now = Now();
    for (const auto& e : r.entries) {
        if (Awake(*e, now)) {
            polled.push_back(e);
            fds.push_back({e->fd, PollEvents(e->interest), 0});
        }
    }
    if (fds.empty())
        return;
    int ready = 0;
    while ((ready = poll(fds.data(), fds.size(), 0)) < 0 && errno == EINTR) {
    }
    if (ready <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        short revents = fds[i].revents;
        Entry& source = *polled[i];
        if (!revents || source.removed)
            continue;
        if (revents & POLLNVAL) {
            // Left registered it would make every wait return at once.
            std::fprintf(stderr, "event source %u: descriptor %d was closed while registered; dropped\n", source.id,
                source.fd);
            Remove(polled[i]);
            continue;
        }
        unsigned what = ((revents & POLLIN) ? EventReadable : 0) | ((revents & POLLOUT) ? EventWritable : 0)
            | ((revents & POLLHUP) ? EventHangUp : 0) | ((revents & POLLERR) ? EventError : 0);
        source.running = true;
        source.onReady(source.fd, what);
        source.running = false;
    }
}

EventSource RegisterEventSource(int fd, unsigned interest, EventCallback callback)
{
    if (fd < 0 || !(interest & (EventReadable | EventWritable)) || !callback || !OnUiThread())
        return {};
    auto source = std::make_shared<Entry>();
    source->kind = Entry::Kind::Source;
    source->fd = fd;
    source->interest = interest & (EventReadable | EventWritable);
    source->onReady = std::move(callback);
    return EventSource(Add(std::move(source)));
}

bool EventSource::Rest(std::chrono::milliseconds rest) const
{
    std::shared_ptr<Entry> source = Find(Id(), Entry::Kind::Source);
    if (!source)
        return false;
    source->resting = true;
    source->due = Now() + static_cast<DWORD>(std::clamp<long long>(rest.count(), 1, 0x7FFFFFFF));
    return true;
}

unsigned EventSourceCount()
{
    const auto& entries = TheRegistry().entries;
    return static_cast<unsigned>(
        std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e->kind == Entry::Kind::Source; }));
}

// --- Layer timers ----------------------------------------------------------------------

void RunDueLayerTimers()
{
    Registry& r = TheRegistry();
    if (r.entries.empty())
        return;
    std::vector<std::shared_ptr<Entry>> round = r.entries;
    for (const auto& t : round) {
        DWORD now = Now();
        if (t->kind != Entry::Kind::Timer || t->removed || !Reached(now, t->due))
            continue;
        t->due = now + t->period;
        t->onDue();
    }
}

LayerTimer StartLayerTimer(std::chrono::milliseconds period, std::function<void()> callback)
{
    if (!callback || !OnUiThread())
        return {};
    auto t = std::make_shared<Entry>();
    t->kind = Entry::Kind::Timer;
    t->period = static_cast<DWORD>(std::clamp<long long>(period.count(), 1, 0x7FFFFFFF));
    t->due = Now() + t->period;
    t->onDue = std::move(callback);
    return LayerTimer(Add(std::move(t)));
}

// --- Tasks for the UI thread --------------------------------------------------------------

namespace {

struct UiTasks {
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
};

UiTasks& TheUiTasks()
{
    static UiTasks tasks;
    return tasks;
}

} // namespace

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

bool UiTasksWaiting()
{
    UiTasks& ui = TheUiTasks();
    std::lock_guard guard(ui.lock);
    return !ui.tasks.empty();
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

} // namespace w16
