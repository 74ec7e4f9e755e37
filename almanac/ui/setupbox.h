// The setup dialog: the four colours, the control font and the closing delay.
#pragma once

#include "user/user.h"

// Runs "SetupBox" modally; false when it could not be run at all.
bool RunSetupBox(w16::HWND owner);
w16::BOOL SetupBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
