// What the message loop's own files share: the queue's state, each file's share
// of a look for messages, and the input state that routing and focus both keep.
// The rest of the window manager calls the loop through internal.h and the
// public headers.
//
// Sections, one per file: the queue; sent messages; the loop's registry; window
// timers; input routing; the message fetch.
#pragma once

#include "backend/backend.h"
#include "user/sent_messages.h"
#include "user/user.h"
#include "window.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace w16 {

// --- The queue (queue.cpp) ----------------------------------------------------------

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

Queue& TheQueue();

// The layer's clock in milliseconds, as message times and timers count.
DWORD Now();
// Signed difference, so that the tick count's wrap after 49 days does not stop timers.
bool Reached(DWORD now, DWORD due);
// How long from `now` until `due`; nothing once it is reached.
std::chrono::milliseconds Until(DWORD now, DWORD due);
// The earlier of two waits, either of which may be none.
std::optional<std::chrono::milliseconds> Sooner(std::optional<std::chrono::milliseconds> a,
    std::optional<std::chrono::milliseconds> b);

// Where the pointer was when input last came in; every message carries it.
void PointerMoved(POINT screen);
POINT PointerPosition();

// Whether a message passes GetMessage's and PeekMessage's window and range filters.
bool InRange(UINT message, UINT first, UINT last);
bool Matches(const MSG& msg, HWND filter, UINT first, UINT last);

// Calls a window procedure for a message of this thread's own.
LRESULT CallOwnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the calling thread may take messages: the first to ask becomes the UI
// thread; another is told once on standard error.
bool MayTakeMessages(const char* call);

// --- Sent messages (sent_messages.cpp) -------------------------------------------------

// Handles every sent message waiting, oldest first, including those that arrive meanwhile.
void ServeSentMessages();
// Another thread's SendMessage: waits for the UI thread to handle it.
LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// --- The loop's registry (event_sources.cpp) ----------------------------------------------

// Runs the callbacks of the event sources that are ready now, without waiting.
void RunReadyEventSources();
// Runs the layer timers whose time has come, each at most once per look.
void RunDueLayerTimers();
// Runs the tasks other threads gave, those given meanwhile included.
void RunUiTasks();
bool UiTasksWaiting();
// The descriptors the back end watches while the loop sleeps.
std::vector<WatchedDescriptor> WatchedSet();
// How long until a layer timer is due or a resting source is looked at again.
std::optional<std::chrono::milliseconds> TimeToNextRegistryWake();

// --- Window timers (timers.cpp) -----------------------------------------------------

// The WM_TIMER of the first timer that is due and passes the filters; it is
// counted as taken (due again a period from now) when `remove`.
std::optional<MSG> DueTimerMessage(HWND filter, UINT first, UINT last, bool remove);
// The procedure a timer calls in place of its window's, or null.
TIMERPROC TimerProcOf(HWND hwnd, UINT id);
std::optional<std::chrono::milliseconds> TimeToNextWindowTimer();
void KillWindowTimers(HWND hwnd);

// --- Input routing (input.cpp) ----------------------------------------------------------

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

InputState& Input();

// Queues an input message for `hwnd`, at the end or, with `first`, before any other.
void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen, bool first = false);
// The enabled popup that a disabled owner hands its clicks to (a modal dialog).
Window* EnabledPopupOf(Window* owner);
// Takes what the back end has, waiting up to `wait` for it or for an event
// source; `route` false keeps it for the loop (a wait for a reply handles no input).
void TakeBackendEvents(std::optional<std::chrono::milliseconds> wait, bool route = true);

// --- The message fetch (message_fetch.cpp) ------------------------------------------------

// What every look for messages does first, in a program's loop and in a wait
// for a reply alike: sent messages, ready sources, other threads' tasks and due
// layer timers, then the sent messages those brought.
void ServeLayerWork();

} // namespace w16
