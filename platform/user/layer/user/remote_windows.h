// Windows of other programs, and the broadcast that reaches them: what the DDE
// transport gives the window manager. Not for programs.
//
// A remote window is a handle in this process's table whose object is a
// RemoteWindow. The window manager hands a proxy's SendMessage, PostMessage,
// IsWindow, BringWindowToTop, ShowWindow and EnableWindow to it and treats it
// as no window for everything else. Sending to HWND_BROADCAST reaches this
// program's own top-level windows first, then the broadcaster's.
#pragma once

#include "kernel/handles.h"

namespace w16 {

class RemoteWindow : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::RemoteWindow;
    RemoteWindow() : HandleObject(kKind) {}

    // UI thread only; a call from another thread fails.
    virtual BOOL Post(HWND self, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual LRESULT Send(HWND self, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL Exists(HWND self) = 0;
    virtual BOOL BringToTop(HWND self) = 0;
    virtual BOOL Show(HWND self, UINT command) = 0;
    virtual BOOL Enable(HWND self, BOOL enable) = 0;
};

class RemoteBroadcaster {
public:
    virtual ~RemoteBroadcaster() = default;
    // Sends the message to every top-level window of every other program and
    // returns once each has answered or has been given up on.
    virtual void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// EnableWindow as a peer asks it of one of our windows. A program that disables
// a window of ours holds it for a window of its own, which has the activation
// while ours waits (an installer holds Program Manager so): a disabled window
// that no popup of ours waits on gives the activation up.
BOOL EnableWindowForPeer(HWND hwnd, BOOL enable);

// The transport installs itself once; nullptr takes it away.
void SetRemoteBroadcaster(RemoteBroadcaster* broadcaster);

} // namespace w16
