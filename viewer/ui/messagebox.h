// The viewer's message box and yes/no question.
#pragma once

#include "user/user.h"

void ViewerShowMessage(w16::HWND owner, const char* text);
// True for Yes; No and Escape answer false. Without a box to show, the answer is Yes.
bool ViewerAskYesNo(w16::HWND owner, const char* text);
