// The setup dialog: the four colours, the control font and the closing delay.
#include "almanac/ui/setupbox.h"

#include "almanac/core/settings.h"
#include "almanac/ui/choosecolour.h"
#include "almanac/ui/fontbox.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "common/centre.h"
#include "gdi/gdi.h"

#include <cstdio>
#include <cstring>

using namespace w16;

static HBRUSH SetupBrush;

// Which role each colour button sets, and which role's colour it may not take.
struct ColourButton {
    int id;
    ColourRole role;
    ColourRole partner;
};
static const ColourButton ColourButtons[] = {
    {IdBackgroundButton, Back, Text},
    {IdTextButton, Text, Back},
    {IdDarkBackgroundButton, DarkBack, DarkText},
    {IdDarkTextButton, DarkText, DarkBack},
};

// The controls that wear the control font; "seconds" keeps the dialog's own.
static const int FontedControls[] = {IDOK, IdBackgroundButton, IdTextButton, IdDarkBackgroundButton, IdDarkTextButton,
    IdFontButton, IdDelayField, IdDelayHelp};

static void Initialise(HWND dialog)
{
    SetupBrush = MakePureBrush(dialog, RoleColour(DarkBack));
    if (ControlFont) {
        for (int id : FontedControls)
            SendDlgItemMessage(dialog, id, WM_SETFONT, HandleWord(ControlFont), FALSE);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u", unsigned{CurrentSettings.DelayTime});
    SetDlgItemText(dialog, IdDelayField, text);
    CentreWindow(dialog);
}

static void OnColourButton(HWND dialog, const ColourButton& button)
{
    COLORREF colour = RoleColour(button.role);
    char caption[129];
    GetDlgItemText(dialog, button.id, caption, sizeof caption);
    if (!PickColour(dialog, &colour, caption))
        return;
    // Only the partner role is compared, and with its stored 16-bit values: a
    // setting above 255 never equals a chosen component.
    const RoleSettings& partner = RoleOf(button.partner);
    if (GetRValue(colour) == partner.Red && GetGValue(colour) == partner.Green && GetBValue(colour) == partner.Blue) {
        MessageBeep(0);
        return;
    }
    RoleSettings& role = RoleOf(button.role);
    role = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    if (button.role == DarkBack) {
        DeleteObject(SetupBrush);
        SetupBrush = MakePureBrush(dialog, RoleColour(DarkBack));
        InvalidateRect(dialog, nullptr, TRUE);
    } else if (button.role == DarkText) {
        InvalidateRect(dialog, nullptr, TRUE);
    }
}

static void OnFontButton(HWND dialog)
{
    char face[ControlFontNameSize];
    std::strcpy(face, CurrentSettings.ControlFontName);
    if (!PickFontFace(dialog, face))
        return;
    std::strcpy(CurrentSettings.ControlFontName, face);
    RenewControlFont();
    DeleteObject(SetupBrush);
    // A number typed but not yet confirmed is lost: the field shows DelayTime again.
    Initialise(dialog);
    if (!ControlFont) {
        for (int id : FontedControls)
            SendDlgItemMessage(dialog, id, WM_SETFONT, 0, FALSE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

// The delay as the settings file reads numbers, kept to 99 seconds.
static WORD ReadDelay(HWND dialog)
{
    char text[129];
    GetDlgItemText(dialog, IdDelayField, text, sizeof text);
    WORD delay = LOWORD(ReadDecimal(text));
    return delay > 99 ? 99 : delay;
}

// Every way out comes here, OK or the end of the program while Setup is open.
static void OnDestroy()
{
    DeleteObject(SetupBrush);
    SetupBrush = nullptr;
}

BOOL SetupBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: Initialise(dialog); return TRUE;
    case WM_DESTROY: OnDestroy(); return FALSE;
    case WM_CTLCOLOR:
        return AnswerDarkColours(dialog, HandleFromWord<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)), SetupBrush);
    case WM_COMMAND:
        for (const ColourButton& button : ColourButtons) {
            if (static_cast<int>(wParam) == button.id) {
                OnColourButton(dialog, button);
                return TRUE;
            }
        }
        if (wParam == IdFontButton) {
            OnFontButton(dialog);
            return TRUE;
        }
        if (wParam == IDOK) {
            CurrentSettings.DelayTime = ReadDelay(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        }
        // Nothing else, not even Escape's Cancel: OK is the only way out.
        return TRUE;
    default: return FALSE;
    }
}

bool RunSetupBox(HWND owner)
{
    return RunAlmanacDialog("SetupBox", owner, SetupBoxProc) != -1;
}
