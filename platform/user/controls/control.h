// What the built-in controls share: their state block, colours from the parent,
// fonts, and notifications.
#pragma once

#include "gdi/gdi.h"
#include "user/controls.h"
#include "../internal.h"
#include "user/user.h"

#include <memory>

namespace w16 {

// Each control keeps its state in an object tied to its window; the window's
// extra bytes hold nothing a program could corrupt.
class ControlState {
public:
    virtual ~ControlState() = default;
    HFONT font;
};

ControlState* StateOf(HWND hwnd);
void SetState(HWND hwnd, std::unique_ptr<ControlState> state);
void DropState(HWND hwnd);

template <class T>
T* StateAs(HWND hwnd)
{
    return dynamic_cast<T*>(StateOf(hwnd));
}

// Asks the parent for the colours and brush of a control of `kind`, with the DC's
// colours set by it; falls back to the platform's defaults.
HBRUSH ControlColours(HWND control, HDC hdc, UINT kind);
// Sends WM_COMMAND with a notification code to the parent.
void Notify(HWND control, UINT code);
// The font the control draws with: its own, else the system font.
HFONT ControlFontOf(HWND control);
// WM_SETFONT and WM_GETFONT, shared by every control.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Window scroll bars (SB_HORZ, SB_VERT) live in the non-client area.
RECT ScrollBarRectOnWindow(const Window* w, int bar);
void PaintWindowScrollBars(Window* w, HDC windowDC);
void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen);

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace w16
