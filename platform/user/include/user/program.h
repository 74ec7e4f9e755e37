// A program's start on the layer: its instance, its command line and its end.
#pragma once

#include "kernel/resource.h"

#include <span>

namespace w16 {

using WinMainProc = int (*)(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);

// Registers the program's resources as its instance (with the ones appended to
// a prepared copy's file ahead of them: kernel/appended_resources.h), joins the arguments into
// the command line the program sees (the program's own name not included, each
// word turned from the host's UTF-8 into Windows-1252: kernel/command_line.h;
// a word the code page cannot carry is refused with one line and status 1),
// gives its windows on the desktop the window class of its file name (argv[0]'s
// last part, so a prepared copy has its own), runs its WinMain and lets the back
// end finish (a last screenshot, say).
// WinMain's show state is the one WinExec handed over (SW_SHOWNORMAL when
// started otherwise); the program's starter hears that it is ready the first
// time GetMessage or PeekMessage finds nothing to return.
int RunWindowsProgram(int argc, char** argv, std::span<const ResourceEntry> resources, WinMainProc winMain);

} // namespace w16
