// Living with X's late errors about windows that have just closed, and with the
// loss of the display connection.
#pragma once

struct SDL_Window;

namespace w16 {

// X reports an error after the request that caused it. A request about a window
// that closed a moment before (a menu, a dialog) fails with BadWindow, and
// Xlib's own handler would end the program for it; such a window is gone anyway,
// so the error is let pass. Other errors are told on standard error, and the
// program goes on.
void KeepGoingAfterStaleWindowErrors();

// Xlib ends the process with exit() when the display connection breaks (the X
// server killed, the session over). Static destructors would then run in the
// middle of whatever call noticed it, some of them on the dead connection. With
// this, Xlib marks the connection dead and returns instead, every later Xlib
// call on it does nothing, and DisplayConnectionLost() says so; the back end
// reports the loss and the loop ends the program the orderly way.
// `window` is any window of SDL's, for the connection behind it; nothing is
// done when SDL is not on X.
void SurviveLostDisplay(SDL_Window* window);
// Thread-safe.
bool DisplayConnectionLost();

} // namespace w16
