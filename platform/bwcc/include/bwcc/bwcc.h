// BWCC: the chiselled grey dialog class "BorDlg", the bitmap-style push buttons
// "BorBtn" and the grouping panels and lines "BorShade".
#pragma once

#include "user/user.h"

namespace w16 {

// The classes, by the names templates give them.
inline constexpr char BORDLGCLASS[] = "BorDlg";
inline constexpr char BORBTNCLASS[] = "BorBtn";
inline constexpr char BORSHADECLASS[] = "BorShade";

// The face of every BWCC dialog, panel and button.
inline constexpr COLORREF BWCC_FACE = RGB(192, 192, 192);

// "BorShade" kinds, in the low bits of the control's style. Any other number is
// a raised box.
inline constexpr DWORD BSS_GROUP = 1;  // a recessed panel
inline constexpr DWORD BSS_HDIP = 2;   // a horizontal line cut into the face
inline constexpr DWORD BSS_VDIP = 3;   // a vertical one
inline constexpr DWORD BSS_HBUMP = 4;  // a horizontal line standing out of the face
inline constexpr DWORD BSS_VBUMP = 5;  // a vertical one
inline constexpr DWORD BSS_RGROUP = 6; // a raised panel

// Entry 11: registers the three classes; calling it again does nothing. TRUE once
// they are there.
BOOL BWCCInitialise();
// The platform's spelling of the same entry, which took the program's instance.
BOOL BWCCRegister(HINSTANCE instance);

// Entry 2: runs the template as a modal dialog (its CLASS "BorDlg" or any other)
// and returns what its procedure passed to EndDialog, or -1 when it could not be
// made.
int BWCCDialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);

} // namespace w16
