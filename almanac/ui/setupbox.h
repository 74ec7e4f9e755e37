// The setup dialog with its two helpers: the colour chooser and the font box.
#pragma once

#include "gdi/font.h"
#include "user/user.h"

// Runs "SetupBox" modally; false when it could not be run at all.
bool RunSetupBox(w16::HWND owner);
w16::BOOL SetupBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);

// The platform's colour dialog with the "ChooseColour" template and the hook;
// true when the user pressed OK, and then `colour` holds the choice.
bool PickColour(w16::HWND owner, w16::COLORREF* colour, const char* caption);
w16::UINT ColourChooserHook(w16::HWND chooser, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);

// The font box; true only when it ended with OK and a selected face, which is then in `faceName`.
bool PickFontFace(w16::HWND owner, char* faceName);
w16::BOOL FontBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
// TrueType faces whose character set has no bit 1 (symbol, OEM and the like are left out).
bool IsOfferedFace(const w16::LOGFONT* font, int fontType);

// Control fonts the setup dialog replaced, released once the main screen's
// controls have taken the new one.
void ReleaseRetiredControlFonts();
