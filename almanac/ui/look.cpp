// The look every window of the almanac shares.
//
// Sections: the control font; brushes and colours; the dialog runner.
#include "almanac/ui/look.h"

#include "almanac/core/settings.h"
#include "common/dialog_run.h"
#include "gdi/gdi.h"

#include <vector>

using namespace w16;

HINSTANCE AlmanacInstance;
HFONT ControlFont;

static std::vector<HFONT> RetiredFonts;

// --- The control font ------------------------------------------------------------------

HFONT MakeControlFont()
{
    if (!CurrentSettings.ControlFontName[0])
        return nullptr;
    return CreateFont(16, 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, CurrentSettings.ControlFontName);
}

void RenewControlFont()
{
    if (ControlFont)
        RetiredFonts.push_back(ControlFont);
    ControlFont = MakeControlFont();
}

void ReleaseRetiredControlFonts()
{
    for (HFONT font : RetiredFonts)
        DeleteObject(font);
    RetiredFonts.clear();
}

void DeleteControlFont()
{
    if (ControlFont)
        DeleteObject(ControlFont);
    ControlFont = nullptr;
}

void SetControlFont(HWND dialog, std::initializer_list<int> ids)
{
    if (!ControlFont)
        return;
    for (int id : ids)
        SendDlgItemMessage(dialog, id, WM_SETFONT, HandleWord(ControlFont), FALSE);
}

// --- Brushes and colours -----------------------------------------------------------------

HBRUSH MakePureBrush(HWND window, COLORREF colour)
{
    HDC dc = GetDC(window);
    COLORREF pure = GetNearestColor(dc, colour);
    ReleaseDC(window, dc);
    return CreateSolidBrush(pure);
}

BOOL AnswerDarkColours(HWND dialog, HDC dc, UINT kind, HBRUSH brush)
{
    switch (kind) {
    case CTLCOLOR_DLG:
    case CTLCOLOR_STATIC:
        SetBkColor(dc, RoleColour(DarkBack));
        SetTextColor(dc, RoleColour(DarkText));
        return AnswerWithAlignedBrush(dialog, dc, brush);
    case CTLCOLOR_BTN:
        SetBkColor(dc, RoleColour(DarkBack));
        SetTextColor(dc, RoleColour(DarkBack));
        return AnswerWithAlignedBrush(dialog, dc, brush);
    default: return FALSE;
    }
}

// --- The dialog runner ---------------------------------------------------------------------

int RunAlmanacDialog(const char* templateName, HWND owner, DLGPROC proc)
{
    return RunDialog(AlmanacInstance, templateName, owner, proc, -1);
}
