// The installer's start and its main box: the proposed destination, OK runs the
// setup script (a destination that a DOS path and the script cannot hold is
// refused with a beep), and the final message or question ends the installer.
#pragma once

#include "user/user.h"

// The result of the last script run (1 = the script was run).
extern w16::WORD ScriptRunResult;

int QuillixMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);
w16::BOOL MainBoxProc(w16::HWND box, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
