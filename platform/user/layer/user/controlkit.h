// The control kit: what a layer module (COMMDLG, BWCC, MMSYSTEM) needs to write a
// control class that behaves like the built-in ones. Not for programs.
//
// A control keeps its state in a ControlState subclass tied to its window (made
// at WM_CREATE, dropped at WM_NCDESTROY), asks its parent for colours with
// ControlColours, tells it what happened with Notify, and answers WM_SETFONT and
// WM_GETFONT through HandleFontMessage, so every control of a dialog draws with
// the dialog's font and colours.
#pragma once

#include "gdi/gdi.h"
#include "user/user.h"

#include <memory>

namespace w16 {

// Each control keeps its state in an object tied to its window; the window's
// extra bytes hold nothing a program could corrupt.
class ControlState {
public:
    virtual ~ControlState() = default;
    HFONT font; // set by WM_SETFONT; none means the system font
};

// The state of a live window, or null.
ControlState* StateOf(HWND hwnd);
void SetState(HWND hwnd, std::unique_ptr<ControlState> state);
void DropState(HWND hwnd);

// The state as the control's own kind, or null when the window has another kind or none.
template <class T>
T* StateAs(HWND hwnd)
{
    return dynamic_cast<T*>(StateOf(hwnd));
}

// Asks the parent for the colours and brush of a control of `kind` (CTLCOLOR_*),
// with the DC's colours set by it; falls back to the platform's defaults when the
// parent answers no brush.
HBRUSH ControlColours(HWND control, HDC hdc, UINT kind);
// Sends WM_COMMAND with a notification code to the parent.
void Notify(HWND control, UINT code);
// The font the control draws with: its own, else the system font.
HFONT ControlFontOf(HWND control);
// Answers WM_SETFONT and WM_GETFONT for a control with a state; false for any
// other message, or when the control has no state yet.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// For a dialog class of another module: asks the dialog's procedure about a
// message, as DefDlgProc does first. True when the procedure handled it, with its
// answer (DWL_MSGRESULT, or the return value itself for WM_CTLCOLOR and the like)
// in `result`; the class then answers anything else with DefDlgProc, or with its
// own default (its WM_CTLCOLOR) without asking the procedure twice.
bool AskDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// A one-pixel solid line in a colour, the end point left out: the bevels and
// marks of the layer's own drawing.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);

// The answer to WM_PAINT: `paint(dc)` between BeginPaint and EndPaint.
template <class Paint>
LRESULT AnswerPaint(HWND hwnd, Paint paint)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

} // namespace w16
