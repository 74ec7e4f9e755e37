// Running a dialog and answering its control-colour requests, the same in the three programs.
#pragma once

#include "user/user.h"

// DialogBox, or a library's own runner of the same shape (BWCC's grey dialogs).
using DialogRunner = int (*)(w16::HINSTANCE instance, const char* templateName, w16::HWND owner, w16::DLGPROC proc);

// Runs the template modally with `proc` bound to the instance, as the platform
// wants of a dialog procedure, and frees the binding afterwards. `withoutDialog`
// is the answer when the procedure cannot be bound and no dialog shows.
int RunDialog(w16::HINSTANCE instance, const char* templateName, w16::HWND owner, w16::DLGPROC proc, int withoutDialog,
    DialogRunner run = w16::DialogBox);

// The answer to WM_CTLCOLOR with `brush`: reset, and its pattern anchored at the
// window's client origin, so that the dialog and each of its controls paint it in step.
w16::BOOL AnswerWithAlignedBrush(w16::HWND window, w16::HDC dc, w16::HBRUSH brush);
