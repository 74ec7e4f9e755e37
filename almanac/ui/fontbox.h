// The font box: the screen's TrueType faces and "System", with a live sample.
#pragma once

#include "gdi/font.h"
#include "user/user.h"

// Runs the box with `faceName` selected; true only when it ended with OK and a
// selected face, which is then in `faceName` (ControlFontNameSize bytes).
bool PickFontFace(w16::HWND owner, char* faceName);
w16::BOOL FontBoxProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
// TrueType faces with the letters of a Windows code page: symbol and OEM faces are left out.
bool IsOfferedFace(const w16::LOGFONT* font, int fontType);
