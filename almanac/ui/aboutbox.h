// The About box: the version and the publisher in red on black, and the About picture.
#pragma once

#include "user/user.h"

void ShowAboutBox(w16::HWND owner);
w16::BOOL AboutBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
