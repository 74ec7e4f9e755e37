// progman's window: the groups and their items in the Program Manager manner,
// and the DDE server for application and topic "PROGMAN".
#pragma once

#include "user/user.h"

extern w16::HINSTANCE ProgmanInstance;

// Reads the groups, makes the window and shows it; nullptr when it cannot be
// made, or when another Program Manager already runs (which is brought forward).
w16::HWND OpenProgmanWindow(w16::HINSTANCE instance, int show);
// Lets go of the icons, the font and the groups once the window has gone.
void CloseProgmanResources();
int ProgmanMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);
w16::LRESULT ProgmanProc(w16::HWND hwnd, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
