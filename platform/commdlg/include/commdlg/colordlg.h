// COMMDLG's colour chooser: ChooseColor in its basic form, 48 basic colours and
// 16 custom colours, with the program's own template and hook.
#pragma once

#include "commdlg/colordlg_ids.h"
#include "user/user.h"

namespace w16 {

inline constexpr DWORD CC_RGBINIT = 0x0001;
inline constexpr DWORD CC_FULLOPEN = 0x0002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;
inline constexpr DWORD CC_SHOWHELP = 0x0008;
inline constexpr DWORD CC_ENABLEHOOK = 0x0010;
inline constexpr DWORD CC_ENABLETEMPLATE = 0x0020;
inline constexpr DWORD CC_ENABLETEMPLATEHANDLE = 0x0040;

using CCHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLOR {
    DWORD lStructSize = sizeof(CHOOSECOLOR);
    HWND hwndOwner;
    HINSTANCE hInstance;              // with CC_ENABLETEMPLATE: where the template is
    COLORREF rgbResult = 0;           // in: the first colour (with CC_RGBINIT); out: the chosen one
    COLORREF* lpCustColors = nullptr; // 16 colours
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    CCHOOKPROC lpfnHook = nullptr; // with CC_ENABLEHOOK: sees every message first
    const char* lpTemplateName = nullptr;
};

// Runs the chooser modally; TRUE when it ended with OK, and then rgbResult holds the choice.
BOOL ChooseColor(CHOOSECOLOR* choose);

// The 48 basic colours, eight to a row.
extern const COLORREF BasicColours[48];

} // namespace w16
