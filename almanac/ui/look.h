// The look every window of the almanac shares: the program instance, the control
// font, pure brushes, the dark dialogs' colours and the dialog runner.
#pragma once

#include "user/user.h"

#include <initializer_list>

// The program instance whose resources hold the templates and pictures; set at start.
extern w16::HINSTANCE AlmanacInstance;

// The font of the dialogs' texts and buttons, made from CurrentSettings.ControlFontName;
// nullptr when there is none, and then the controls keep the dialog's font.
extern w16::HFONT ControlFont;

// Makes a control font from ControlFontName (height 16, the platform's default
// weight); nullptr when the name is empty or no font can be made.
w16::HFONT MakeControlFont();
// Puts a font made from the current ControlFontName in ControlFont's place. The
// old font is only retired: controls of open windows still hold it.
void RenewControlFont();
// Deletes the retired control fonts, once every control has taken the new one.
void ReleaseRetiredControlFonts();
// Deletes ControlFont itself, as the program ends.
void DeleteControlFont();
// Gives each of the dialog's controls ControlFont, when there is one.
void SetControlFont(w16::HWND dialog, std::initializer_list<int> ids);

// A solid brush of the pure colour the screen shows nearest to `colour`.
w16::HBRUSH MakePureBrush(w16::HWND window, w16::COLORREF colour);
// The colours of the dialogs that wear the dark roles: DarkBack behind and DarkText
// for the dialog and its static texts, DarkBack for buttons, all with `brush`;
// every other kind of control keeps the platform's colours (FALSE).
w16::BOOL AnswerDarkColours(w16::HWND dialog, w16::HDC dc, w16::UINT kind, w16::HBRUSH brush);

// Runs one of the almanac's dialogs modally with its own procedure instance;
// -1 when the instance cannot be had, and then nothing opens.
int RunAlmanacDialog(const char* templateName, w16::HWND owner, w16::DLGPROC proc);
