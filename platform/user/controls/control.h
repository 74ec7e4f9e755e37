// What the built-in controls share beyond the control kit: the window scroll bars
// and the class procedures.
#pragma once

#include "../internal.h"
#include "user/controlkit.h"
#include "user/controls.h"

namespace w16 {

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
