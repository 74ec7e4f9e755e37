// The colour chooser: the platform's colour dialog with the "ChooseColour" template and the hook.
#pragma once

#include "user/user.h"

// Runs the chooser with `caption` over `owner`; true when the user pressed OK,
// and then `colour` holds the choice.
bool PickColour(w16::HWND owner, w16::COLORREF* colour, const char* caption);
w16::UINT ColourChooserHook(w16::HWND chooser, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
