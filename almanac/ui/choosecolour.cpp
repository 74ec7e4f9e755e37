// The colour chooser: the platform's colour dialog with the "ChooseColour" template and the hook.
#include "almanac/ui/choosecolour.h"

#include "almanac/core/settings.h"
#include "almanac/ui/look.h"
#include "commdlg/colordlg.h"
#include "common/centre.h"
#include "gdi/gdi.h"

#include <cstring>

using namespace w16;

// Runs the platform's colour dialog with its own template and lets a hook restyle it. PickColour
// fills the request and blocks until the dialog ends, while the hook colours, centres and titles
// it from inside. The caption and the brush are statics shared by the two, so one chooser can run
// at a time.
static char ChooserCaption[129];
static HBRUSH ChooserBrush;

bool PickColour(HWND owner, COLORREF* colour, const char* caption)
{
    // The custom colours are a grey ramp, laid out afresh each time.
    COLORREF custom[16];
    // The ramp runs from 0 to 240 in steps of 16.
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(static_cast<BYTE>(16 * i), static_cast<BYTE>(16 * i), static_cast<BYTE>(16 * i));
    // The caption must be stored before the dialog starts, since the hook reads it during
    // WM_INITDIALOG; a null caption becomes an empty one.
    std::strncpy(ChooserCaption, caption ? caption : "", sizeof ChooserCaption - 1);
    ChooserCaption[sizeof ChooserCaption - 1] = '\0';
    CCHOOKPROC hook = MakeProcInstance<CCHOOKPROC>(ColourChooserHook, AlmanacInstance);
    if (!hook)
        return false;
    CHOOSECOLOR choose;
    choose.hwndOwner = owner;
    choose.hInstance = AlmanacInstance;
    choose.rgbResult = *colour;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT | CC_PREVENTFULLOPEN | CC_ENABLEHOOK | CC_ENABLETEMPLATE; // 0x35
    choose.lCustData = 0;
    choose.lpfnHook = hook;
    choose.lpTemplateName = "ChooseColour";
    BOOL chosen = ChooseColor(&choose);
    // The instance must last as long as the dialog calls the hook, so it is freed after
    // ChooseColor returns.
    FreeProcInstance(hook);
    *colour = choose.rgbResult;
    return chosen != FALSE;
}

UINT ColourChooserHook(HWND chooser, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ChooserBrush = MakePureBrush(chooser, RoleColour(DarkBack));
        CentreWindow(chooser);
        SetControlFont(chooser, {IdBasicColourLabel, IdCustomColourLabel});
        // CC_PREVENTFULLOPEN already disables this button; hiding it removes it from view as well.
        ShowWindow(GetDlgItem(chooser, IdDefineCustomColours), SW_HIDE);
        SetControlFont(chooser, {IDOK, IDCANCEL});
        SetWindowText(chooser, ChooserCaption);
        return 0;
    case WM_CTLCOLOR:
        return static_cast<UINT>(
            AnswerDarkColours(chooser, HandleFromWord<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)), ChooserBrush));
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            // The brush goes as the chooser ends; the platform ends it.
            DeleteObject(ChooserBrush);
            ChooserBrush = nullptr;
        }
        // Zero passes the command on, so the platform's dialog still acts on OK and Cancel.
        return 0;
    default: return 0;
    }
}
