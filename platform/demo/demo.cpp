// w16demo: the layer's own demonstration, one dialog with each control.
#include "demo_ids.h"
#include "demo_resources.h"
#include "gdi/gdi.h"
#include "user/controls.h"
#include "user/menu.h"
#include "user/program.h"
#include "user/user.h"

#include <cstdio>

using namespace w16;

namespace {

// Runs one modal dialog that exercises scroll bars, a font list, a system menu entry and control
// colours. RunWindowsProgram is handed DemoMain, which shows the dialog and turns its result into
// the exit code. While the dialog is open, DemoDialogProc receives its messages and passes
// scrolling on to DemoOnScroll. The brush below is shared between messages: WM_INITDIALOG makes
// it, WM_CTLCOLOR returns it, and the closing command deletes it.
HBRUSH DemoBackBrush;

// The list box arrives as a handle word inside the LPARAM that EnumFontFamilies passes through.
// Returning 1 even for a skipped face keeps the enumeration going.
int DemoAddFace(const LOGFONT* font, const TEXTMETRIC*, int type, LPARAM list)
{
    if (type & TRUETYPE_FONTTYPE)
        SendMessage(HandleFromWord<HWND>(static_cast<WORD>(list)), LB_ADDSTRING, 0,
            LParamFromPointer(font->lfFaceName));
    return 1;
}

void DemoShowPosition(HWND dialog, int pos)
{
    char text[32];
    std::snprintf(text, sizeof text, "Position: %d", pos);
    SetDlgItemText(dialog, IdPositionText, text);
}

void DemoOnScroll(HWND dialog, WPARAM code, LPARAM lParam)
{
    // The high word of lParam holds the bar's handle; for the thumb codes the low word holds the
    // position.
    HWND bar = HandleFromWord<HWND>(HIWORD(static_cast<DWORD>(lParam)));
    int pos = GetScrollPos(bar, SB_CTL);
    switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= 10; break;
    case SB_PAGEDOWN: pos += 10; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = PointFromLParam(lParam).x; break;
    default: return;
    }
    // The new position may lie outside the range, as 95 plus a page of 10 gives 105, so the text
    // shows what the bar reports afterwards and not the sum.
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    DemoShowPosition(dialog, GetScrollPos(bar, SB_CTL));
}

BOOL DemoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        DemoBackBrush = CreateSolidBrush(RGB(192, 192, 192));
        HMENU menu = GetSystemMenu(dialog, FALSE);
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, MenuAbout, "&About the demo");
        for (int id : {IdHorzBar, IdVertBar})
            SetScrollRange(GetDlgItem(dialog, id), SB_CTL, 0, 100, FALSE);
        HDC dc = GetDC(dialog);
        // The null family name asks for one font of each family.
        EnumFontFamilies(dc, nullptr, DemoAddFace, GetDlgItem(dialog, IdFaceList).value);
        ReleaseDC(dialog, dc);
        // DemoAddFace passes on TrueType faces only, so this one is added by hand.
        SendDlgItemMessage(dialog, IdFaceList, LB_ADDSTRING, 0, LParamFromPointer("System"));
        RECT r;
        GetWindowRect(dialog, &r);
        // Half the space left over goes on each side: a dialog 400 wide on a screen of 1024 starts
        // at 312. SWP_NOSIZE makes the two zero sizes ignored.
        SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
            (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE);
        return TRUE;
    }
    case WM_CTLCOLOR:
        if (HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_DLG || HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_STATIC
            || HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_BTN) {
            HDC hdc = HandleFromWord<HDC>(wParam);
            SetBkColor(hdc, RGB(192, 192, 192));
            SetTextColor(hdc, RGB(0, 0, 0));
            return static_cast<BOOL>(DemoBackBrush.value);
        }
        return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL: DemoOnScroll(dialog, wParam, lParam); return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            // Closing from the system menu takes the same path as Cancel, so the brush is deleted
            // in one place.
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        if (wParam == MenuAbout)
            SetDlgItemText(dialog, IdFaceText, "A demo of the platform layer");
        return FALSE;
    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
        case IDCANCEL:
            DeleteObject(DemoBackBrush);
            // The button's number becomes the result of DialogBox, which DemoMain compares with
            // IDOK.
            EndDialog(dialog, static_cast<int>(wParam));
            return TRUE;
        case IdBeepButton: MessageBeep(0); return TRUE;
        case IdFaceList:
            if (HIWORD(static_cast<DWORD>(lParam)) == LBN_SELCHANGE) {
                char face[64] = {};
                LRESULT at = SendDlgItemMessage(dialog, IdFaceList, LB_GETCURSEL, 0, 0);
                SendDlgItemMessage(dialog, IdFaceList, LB_GETTEXT, static_cast<WPARAM>(at), LParamFromPointer(face));
                SetDlgItemText(dialog, IdFaceText, face);
            }
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

int DemoMain(HINSTANCE instance, HINSTANCE, const char*, int)
{
    DLGPROC proc = MakeProcInstance<DLGPROC>(DemoDialogProc, instance);
    if (!proc)
        return 1;
    int result = DialogBox(instance, "Demo", nullptr, proc);
    // The dialog calls through proc until DialogBox returns, so it can be freed only now.
    FreeProcInstance(proc);
    return result == IDOK ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunWindowsProgram(argc, argv, {DemoResources, DemoResourcesCount}, DemoMain);
}
