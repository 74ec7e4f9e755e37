// Calls between the window manager's own files; not for programs.
#pragma once

#include "window.h"

#include <optional>

namespace w16 {

struct IconImage;

void EnsureBuiltInClasses();
WindowClassRecord* FindWindowClass(const char* name);
const IconImage* WindowIconImage(const Window* w);

// Invalidation of a window and everything inside it, frame included.
void InvalidateWindowTree(Window* w, bool erase);
// Bookkeeping when a window goes away, hides or is disabled: focus, capture, activation, timers.
void WindowBeingDestroyed(Window* w);
void WindowHidden(Window* w);
void WindowDisabled(Window* w);

void ForgetWindowScrollBars(HWND hwnd);
void MinimizeWindow(Window* w);
void MaximizeWindow(Window* w);
void RestoreWindow(Window* w);

// The non-client area: drawing and hit testing.
void PaintNonClient(Window* w);
int HitTestNonClient(Window* w, POINT screen);

// The system menu opened for a window at a screen point; returns the chosen
// command or 0. `boxPressTime`: the menu was opened by a press on the
// system-menu box at that message time, so that a second press on the box
// within the double-click time is a double-click and chooses SC_CLOSE.
UINT TrackSystemMenu(Window* w, POINT screen, std::optional<DWORD> boxPressTime = std::nullopt);
// Whether the window's system menu lets it be closed (Close is there and not greyed).
bool SystemMenuCloses(Window* w);

// The menu bar: its place in the window (window coordinates; empty without one),
// its drawing, and the popup of the bar's item at a window point, or of the item
// whose mnemonic is `letter`, opened and run; the choice is sent as WM_COMMAND.
RECT MenuBarRect(const Window* w);
void PaintMenuBar(Window* w, HDC windowDC);
bool TrackMenuBarAt(Window* w, POINT local);
bool TrackMenuBarByLetter(Window* w, UINT letter);

// The dialog manager's share of the message loop.
// Moves the default push button's frame after the focus has moved to `focus`.
void DialogFocusMoved(HWND focus);

// Lays out the built-in control classes.
void RegisterControlClasses();

} // namespace w16
