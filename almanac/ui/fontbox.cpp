// The font box: the screen's TrueType faces and "System", with a live sample.
#include "almanac/ui/fontbox.h"

#include "almanac/core/settings.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "common/centre.h"
#include "gdi/gdi.h"
#include "user/controls.h"

#include <cstring>

using namespace w16;

static char* WorkingFaceName;
static HFONT SampleFont;
static HBRUSH FontBoxBrush;

bool IsOfferedFace(const LOGFONT* font, int fontType)
{
    return (fontType & TRUETYPE_FONTTYPE) && font->lfCharSet != SYMBOL_CHARSET && font->lfCharSet != OEM_CHARSET;
}

static int AddOfferedFace(const LOGFONT* font, const TEXTMETRIC*, int fontType, LPARAM list)
{
    if (IsOfferedFace(font, fontType))
        SendMessage(HandleFromWord<HWND>(LOWORD(static_cast<DWORD>(list))), LB_ADDSTRING, 0,
            LParamFromPointer(font->lfFaceName));
    return 1;
}

static void OnInitDialog(HWND dialog)
{
    FontBoxBrush = MakePureBrush(dialog, RoleColour(DarkBack));
    HWND list = GetDlgItem(dialog, IdFaceList);
    HDC dc = GetDC(dialog);
    EnumFontFamilies(dc, nullptr, AddOfferedFace, MAKELPARAM(list.value, 0));
    ReleaseDC(dialog, dc);
    SendMessage(list, LB_ADDSTRING, 0, LParamFromPointer("System"));
    SetControlFont(dialog, {IdSampleLabel, IdSample, IDOK, IDCANCEL});
    // The list's own case-blind prefix search, from the top; no match selects nothing.
    SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), LParamFromPointer(WorkingFaceName));
    CentreWindow(dialog);
}

static void ForgetSampleFont()
{
    if (SampleFont)
        DeleteObject(SampleFont);
    SampleFont = nullptr;
}

static void OnSelectionChange(HWND dialog)
{
    LRESULT at = SendDlgItemMessage(dialog, IdFaceList, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return;
    char face[LF_FACESIZE + 1] = {};
    if (SendDlgItemMessage(dialog, IdFaceList, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) > LF_FACESIZE)
        return;
    SendDlgItemMessage(dialog, IdFaceList, LB_GETTEXT, static_cast<WPARAM>(at), LParamFromPointer(face));
    ForgetSampleFont();
    SampleFont = CreateFont(16, 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, face);
    if (SampleFont)
        SendDlgItemMessage(dialog, IdSample, WM_SETFONT, HandleWord(SampleFont), TRUE);
    else
        MessageBeep(0);
}

static void End(HWND dialog, int result)
{
    ForgetSampleFont();
    DeleteObject(FontBoxBrush);
    FontBoxBrush = nullptr;
    EndDialog(dialog, result);
}

static void OnOk(HWND dialog)
{
    LRESULT at = SendDlgItemMessage(dialog, IdFaceList, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR
        || SendDlgItemMessage(dialog, IdFaceList, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) >= ControlFontNameSize) {
        End(dialog, IDCANCEL);
        return;
    }
    SendDlgItemMessage(dialog, IdFaceList, LB_GETTEXT, static_cast<WPARAM>(at), LParamFromPointer(WorkingFaceName));
    End(dialog, 1);
}

BOOL FontBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return TRUE;
    case WM_CTLCOLOR:
        return AnswerDarkColours(dialog, HandleFromWord<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)), FontBoxBrush);
    case WM_COMMAND:
        switch (wParam) {
        case IdFaceList:
            if (HIWORD(static_cast<DWORD>(lParam)) == LBN_SELCHANGE)
                OnSelectionChange(dialog);
            else if (HIWORD(static_cast<DWORD>(lParam)) == LBN_DBLCLK)
                OnOk(dialog);
            return TRUE;
        case IDOK: OnOk(dialog); return TRUE;
        case IDCANCEL: End(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

bool PickFontFace(HWND owner, char* faceName)
{
    WorkingFaceName = faceName;
    return RunAlmanacDialog("FontBox", owner, FontBoxProc) == 1;
}
