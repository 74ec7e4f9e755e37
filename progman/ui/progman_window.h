// progman's window: the groups and their items in the Program Manager manner,
// and the DDE server for application and topic "PROGMAN".
#pragma once

#include "user/user.h"

extern w16::HINSTANCE ProgmanInstance;

int ProgmanMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);
w16::LRESULT ProgmanProc(w16::HWND hwnd, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
