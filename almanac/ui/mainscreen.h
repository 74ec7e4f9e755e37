// The almanac's start and its main screen: today's texts and picture, refreshed
// every second, closing itself after DelayTime seconds, with its system-menu commands.
#pragma once

#include "almanac/core/todayview.h"
#include "user/user.h"

// Process-wide state of the main screen.
extern bool TimeoutEnabled;
extern w16::WORD ElapsedSeconds;
extern char TodayPictureName[9];
extern w16::HFONT ControlFont;
extern w16::HBRUSH BackBrush;

// The program: settings in, the main screen run, settings out. Returns the main screen's result.
int KeldowanMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);

// Makes the ControlFont from ControlFontName (height 16, the platform's default
// weight); nullptr when the name is empty or no font can be made.
w16::HFONT MakeControlFont();
// A solid brush of the pure colour the screen shows nearest to `colour`.
w16::HBRUSH MakePureBrush(w16::HWND window, w16::COLORREF colour);
// Hands a dialog's brush to a control-colour request: the brush is reset and
// its origin set to the dialog's client origin on the screen.
w16::BOOL AnswerWithBrush(w16::HWND dialog, w16::HDC dc, w16::HBRUSH brush);

// The colours of the dialogs that wear the dark roles: DarkBack behind and DarkText
// for the dialog and its static texts, DarkBack for buttons, all with `brush`;
// every other kind of control keeps the platform's colours (FALSE).
w16::BOOL AnswerDarkColours(w16::HWND dialog, w16::HDC dc, w16::UINT kind, w16::HBRUSH brush);
// Runs one of the almanac's dialogs modally with its own procedure instance;
// -1 when the instance cannot be had, and then nothing opens.
int RunAlmanacDialog(const char* templateName, w16::HWND owner, w16::DLGPROC proc);

w16::BOOL MainScreenProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
