// Menus: popup menus and each window's system menu.
#pragma once

#include "kernel/types.h"

namespace w16 {

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

HMENU CreatePopupMenu();
// A menu bar: its items are popups (MF_POPUP, the popup's handle as the id),
// shown under the caption of the window it is set on.
HMENU CreateMenu();
// Destroys the menu and the popups it holds.
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
// Returns the item's previous MF_GRAYED/MF_DISABLED state, or -1 (as a UINT) when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
// Opens the popup menu with its top-left corner at (x, y) on the screen and runs it
// until an item is chosen or the menu is closed. The owner is sent
// WM_INITMENUPOPUP before the menu opens, and WM_COMMAND with the chosen item's
// number after it has closed. FALSE when the menu could not be opened.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// A window's menu bar; the window destroys it with itself. SetMenu with
// nullptr takes the bar away (without destroying it).
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int position);
void DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu; with revert, the copy is thrown away and nullptr returned.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

} // namespace w16
