// The process asked to end from outside, as the layer's long work sees it.
//
// A signal handler may only set a flag; the loop acts on the request when it
// next runs, but a long step of the layer that takes no messages (a file's
// copy) looks at the flag itself and stops short, so that the end is not put
// off until the step is over.
#pragma once

namespace w16 {

// Safe in a signal handler; later calls change nothing.
void RequestEnd() noexcept;
// True once RequestEnd has run, in any thread.
bool EndRequested() noexcept;

} // namespace w16
