// The layer's own work that the message loop runs: descriptors it watches
// besides the display (a DDE peer's socket, a started program's ready signal,
// the end signals' pipe) and layer timers (media drivers pace themselves with
// them), each held by a small owner that gives it back when it goes; and tasks
// that other threads hand the UI thread. Not for programs.
//
// A source is a file descriptor and a callback. Whenever GetMessage or
// PeekMessage looks for input it asks which sources are ready and runs their
// callbacks on the UI thread, before it takes posted messages; a loop with
// nothing to do sleeps until a source is ready, input arrives or a timer is due.
// Readiness is level-triggered: a callback that leaves data unread is called
// again on the next look, but never inside its own run.
#pragma once

#include <chrono>
#include <functional>

namespace w16 {

// What a source waits for, and what its callback is told.
inline constexpr unsigned EventReadable = 0x1;
inline constexpr unsigned EventWritable = 0x2;
inline constexpr unsigned EventHangUp = 0x4; // the other end closed; reading gives what is left, then end of file
inline constexpr unsigned EventError = 0x8;

// Runs on the UI thread with the descriptor and what it is ready for.
using EventCallback = std::function<void(int fd, unsigned ready)>;

// A registration with the loop, given back when its owner goes or is reset.
// Move-only; empty when made by default, moved from, reset, or when the loop
// refused it. UI thread only, like the loop: an owner must go on that thread.
class LoopRegistration {
public:
    LoopRegistration() = default;
    ~LoopRegistration() { Reset(); }
    LoopRegistration(LoopRegistration&& other) noexcept;
    LoopRegistration& operator=(LoopRegistration&& other) noexcept;
    LoopRegistration(const LoopRegistration&) = delete;
    LoopRegistration& operator=(const LoopRegistration&) = delete;

    explicit operator bool() const { return m_id != 0; }
    // Gives it back now, also from inside its own callback: the callback is not
    // run again once this returns.
    void Reset();

protected:
    explicit LoopRegistration(unsigned id) : m_id(id) {}
    unsigned Id() const { return m_id; }

private:
    unsigned m_id = 0;
};

class EventSource final : public LoopRegistration {
public:
    EventSource() = default;
    // Neither polled nor watched for `rest` (at least 1 ms) of the layer's clock,
    // then looked at as before; also from inside its callback. For a source that
    // is ready but cannot be served now (a listener out of descriptors, whose
    // waiting connection keeps it readable), which would otherwise make every wait
    // return at once. False for an empty owner or a source the loop dropped.
    bool Rest(std::chrono::milliseconds rest) const;

private:
    friend EventSource RegisterEventSource(int fd, unsigned interest, EventCallback callback);
    explicit EventSource(unsigned id) : LoopRegistration(id) {}
};

// Watches `fd` for `interest` (EventReadable, EventWritable or both) for as
// long as the owner lives; the descriptor stays the caller's to read, write and
// close. Empty for a negative descriptor, no interest, no callback, or a call
// from another thread. Close a descriptor only after its owner is gone or reset;
// one found closed is dropped with a line on standard error.
[[nodiscard]] EventSource RegisterEventSource(int fd, unsigned interest, EventCallback callback);

// How many sources are registered, for tests that look for leaks.
unsigned EventSourceCount();

// Layer timers: callbacks the loop runs on the UI thread once their time on the
// active clock has come, as it handles timers, but belonging to no window and
// never seen by a program's loop as WM_TIMER (on the headless back end their
// clock is the test's).
class LayerTimer final : public LoopRegistration {
public:
    LayerTimer() = default;

private:
    friend LayerTimer StartLayerTimer(std::chrono::milliseconds period, std::function<void()> callback);
    explicit LayerTimer(unsigned id) : LoopRegistration(id) {}
};

// Runs `callback` every `period` (at least 1 ms) for as long as the owner lives.
// Empty for no callback or a call from another thread.
[[nodiscard]] LayerTimer StartLayerTimer(std::chrono::milliseconds period, std::function<void()> callback);

// Thread-safe: runs `task` on the UI thread the next time the loop looks for
// messages (in a modal loop and in a wait for a reply too), waking a waiting
// loop. Tasks run in the order they were given. For worker threads (audio,
// decoding) that must tell the UI thread something.
void RunOnUiThread(std::function<void()> task);

} // namespace w16
