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

// How many sources are registered, for tests that look for leaks.
unsigned EventSourceCount();

} // namespace w16
