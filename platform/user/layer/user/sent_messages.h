// Messages sent to this process's windows from elsewhere (another thread, a
// DDE peer), and the wait of a UI thread for the answer to its own send to a
// peer. Not for programs: they call SendMessage, InSendMessage and ReplyMessage.
//
// An incoming sent message is served on the UI thread, before posted messages,
// by GetMessage and PeekMessage and by WaitForReply. While it is handled,
// InSendMessage is TRUE and ReplyMessage answers early. Two programs that send
// to each other at once never deadlock: each waits in WaitForReply, which
// serves the other's message while it waits.
#pragma once

#include "kernel/types.h"

#include <chrono>
#include <functional>

namespace w16 {

// Receives the answer, once, on the UI thread: the window procedure's result,
// what it passed to ReplyMessage, or 0 when the window is gone.
using ReplyCallback = std::function<void(LRESULT result)>;

// Thread-safe: queues a sent message for the UI thread and wakes its loop. The
// window is checked when the message is served, not here.
void DeliverSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, ReplyCallback reply);

// UI thread only: waits until `arrived()` is true, serving incoming sent
// messages and event sources (the transport's socket among them) meanwhile;
// input, posted messages, paint and timers wait for the loop. Whatever makes
// `arrived()` true from another thread must call WakeMessageLoop. Returns false
// when `timeout` passes first, so a peer that never answers cannot hang us.
bool WaitForReply(const std::function<bool()>& arrived, std::chrono::milliseconds timeout);

// WinExec's wait for a started program's ready descriptor (kernel/exec_wait.h):
// on the UI thread it waits as WaitForReply does, with the descriptor as an
// event source, so messages sent to us meanwhile are answered; another thread
// has no loop to serve and waits on the descriptor alone.
bool WaitForStartedProgram(int fd, std::chrono::steady_clock::time_point deadline);

// Thread-safe: makes a waiting loop (or WaitForReply) look again.
void WakeMessageLoop();

// Whether the calling thread is the UI thread: the first to take messages, or
// before any has, the thread that started the process.
bool OnUiThread();

} // namespace w16
