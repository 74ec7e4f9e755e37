// What the SDL back end's windows are called on X, set as the X11 back end sets
// its own: SDL gives both halves of the window class one name, and hands
// captions to the C library's locale, which in a program that never chose one
// makes a wrong STRING of any letter beyond ASCII and leaves _NET_WM_NAME out.
// And what SDL has no word for: a dialog's type, a modal window's state.
#pragma once

#include "backend/backend.h"
#include "backend/x11/x11_properties.h"

#include <optional>
#include <string_view>

struct SDL_Window;

namespace w16 {

// WM_CLASS of `window`'s X window. Call it before the window is first shown: a
// window manager reads the class when the window is mapped, and not again.
void NameWindowClass(SDL_Window* window, const WindowClass& windowClass);
// _NET_WM_NAME and WM_NAME of a caption in Windows-1252. Call it after SDL has
// set the title itself, which it does on each change.
void NameWindowTitle(SDL_Window* window, std::string_view ansi);

// _NET_WM_WINDOW_TYPE and the modal and task-bar states of `role`, beside what
// SDL keeps there itself. Before the window is first shown the properties are
// written; once it is, a window manager owns the state and is asked instead.
void NameWindowRole(SDL_Window* window, const X11WindowRole& role, bool shown, const X11WindowRole* before);

// Where `window`'s X window lies on the screen now, asked of the server: SDL's
// own report of a move can be wrong (see the back end's move reports).
std::optional<POINT> PlaceOnScreen(SDL_Window* window);

// All do nothing (or know nothing) when SDL is not on X.

} // namespace w16
