// Descriptors the message loop watches besides the display: a DDE peer's socket,
// a started program's ready signal, a media thread's pipe. Not for programs.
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

// UI thread only. Watches `fd` for `interest` (EventReadable, EventWritable or
// both) until unregistered; the descriptor stays the caller's to read, write
// and close. Returns the source's id, or 0 for a negative descriptor, no
// interest, no callback, or a call from another thread.
unsigned RegisterEventSource(int fd, unsigned interest, EventCallback callback);
// UI thread only, also from inside any source's callback (its own included):
// the callback is not run again once this returns. False for an unknown id.
// Close a descriptor only after unregistering it; one found closed is dropped
// with a line on standard error.
bool UnregisterEventSource(unsigned id);

// UI thread only, also from inside the source's callback: the source is neither
// polled nor watched for `rest` (at least 1 ms) of the layer's clock, then
// looked at as before. For a source that is ready but cannot be served now
// (a listener out of descriptors, whose waiting connection keeps it readable),
// which would otherwise make every wait return at once. False for an unknown id.
bool RestEventSource(unsigned id, std::chrono::milliseconds rest);

// How many sources are registered, for tests that look for leaks.
unsigned EventSourceCount();

} // namespace w16

namespace w16 {

// Layer timers: callbacks the loop runs on the UI thread once their time on the
// active clock has come, as it handles timers, but belonging to no window and
// never seen by a program's loop as WM_TIMER (media drivers pace themselves
// with them; on the headless back end their clock is the test's).
//
// UI thread only. Runs `callback` every `period` (at least 1 ms) until stopped;
// returns the timer's id, or 0 for no callback or a call from another thread.
unsigned StartLayerTimer(std::chrono::milliseconds period, std::function<void()> callback);
// Also from inside a layer timer's callback (its own included); false for an unknown id.
bool StopLayerTimer(unsigned id);

// Thread-safe: runs `task` on the UI thread the next time the loop looks for
// messages (in a modal loop and in a wait for a reply too), waking a waiting
// loop. Tasks run in the order they were given. For worker threads (audio,
// decoding) that must tell the UI thread something.
void RunOnUiThread(std::function<void()> task);

} // namespace w16
