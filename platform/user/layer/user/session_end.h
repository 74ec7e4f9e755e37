// The end of the program from outside: the desktop's login ending, a terminal
// closing, Ctrl+C, or the display going away. Not for programs.
//
// Each becomes the same orderly end: every top-level window is told
// WM_ENDSESSION (TRUE), then the quit message ends every modal run and the
// program's loop, so the program's own code after its loop (saving settings)
// runs, and the process exits once from main.
#pragma once

namespace w16 {

// UI thread. Starts the orderly end; later calls do nothing.
void EndSession();
// True once EndSession has run.
bool SessionEnding();

// UI thread, once per process (RunWindowsProgram does it). SIGTERM, SIGHUP and
// SIGINT start EndSession through one of the loop's event sources; a second
// such signal, or one after EndSession began for any cause (the display lost),
// ends the process at once, by the signal's default action.
void EndSessionOnSignals();

} // namespace w16
