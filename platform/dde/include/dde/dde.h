// DDE between programs: a program that calls StartDdeTransport before its first
// window takes part in the user's DDE conversations across processes.
//
// Only the DDE messages (WM_DDE_INITIATE to WM_DDE_EXECUTE) cross, and only
// between programs of one desktop session: the same runtime directory and the
// same display (DISPLAY, else WAYLAND_DISPLAY; programs on the headless back
// end form sessions of their own), so that a second session, or a test, never
// reaches another's Program Manager. A broadcast WM_DDE_INITIATE reaches every
// top-level window of every program of the session that takes part. Another
// program's window appears here as a handle of our own, on which SendMessage
// and PostMessage of DDE messages, IsWindow, BringWindowToTop, ShowWindow and
// EnableWindow reach the real window. Atoms in a message arrive as the same
// names, shared memory blocks as copies of our own, and a program that ends or
// crashes reads as WM_DDE_TERMINATE from each of its windows that we were
// talking to, and gives back the windows of ours it disabled (unless another
// program still holds them disabled).
#pragma once

#include <string>

namespace w16 {

// Listens for the user's other programs of this session in the runtime directory
// ($XDG_RUNTIME_DIR/w16, else /tmp/w16-<user>); the session is taken from the
// environment now, so call it before changing DISPLAY. False, with one line on
// standard error, when the directory is not safe or the socket cannot be made;
// DDE then stays inside this program. Call on the UI thread; a second call does
// nothing.
bool StartDdeTransport();
// Leaves: closes every connection (peers see us end) and removes our socket.
void StopDdeTransport();

// True between a StartDdeTransport that succeeded and StopDdeTransport.
bool DdeTransportRunning();

// Sixteen hexadecimal digits that name this program's session (as above), the
// same in every program of it: for what must be one per session, such as the
// one Program Manager. Taken from the environment, with the transport or
// without it (when it could not start, the session is still the same).
std::string DdeSessionTag();

} // namespace w16
