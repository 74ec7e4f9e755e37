// The installer's message box and yes/no box: a text in a recessed panel, and
// OK, or No and Yes.
#pragma once

#include "user/user.h"

void InstallerShowMessage(w16::HWND owner, const char* text);
// IDYES, IDNO, or IDCANCEL for the Escape key (which every caller takes as No).
int InstallerAskYesNo(w16::HWND owner, const char* text);
