// The installer's message box and yes/no box: a text in a recessed panel, and
// OK, or No and Yes.
#pragma once

#include "user/user.h"

void ShowMessage(w16::HWND owner, const char* text);
// IDYES, IDNO, or IDCANCEL for the Escape key (which every caller takes as No).
int AskYesNo(w16::HWND owner, const char* text);
w16::BOOL MessageBoxProc(w16::HWND box, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
