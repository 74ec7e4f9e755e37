// The message box and the yes/no box that the installer and the viewer show from
// their own templates: a text, and OK, or Yes and No.
#pragma once

#include "common/dialog_run.h"
#include "user/user.h"

// What differs between the programs' boxes.
struct MessageBoxStyle {
    w16::HINSTANCE instance{};
    DialogRunner run = w16::DialogBox;
    int textId = 0;                 // the static that takes the text
    bool paintsItsGrey = false;     // a plain dialog answers its colours itself; BWCC's does its own
    int withoutBox = w16::IDCANCEL; // the answer when no box can be shown
    const char* yesNoTemplate = "YesNoBox";
};

// The template "MessageBox" with `text` in it, and OK.
void ShowMessage(const MessageBoxStyle& style, w16::HWND owner, const char* text);
// The style's yes/no template with `text` in it: IDYES, IDNO, or IDCANCEL for the
// Escape key; without a box, the style's `withoutBox`.
int AskYesNo(const MessageBoxStyle& style, w16::HWND owner, const char* text);
w16::BOOL MessageBoxProc(w16::HWND box, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
