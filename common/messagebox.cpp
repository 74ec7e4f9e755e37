// The message and yes/no boxes and their dialog procedure.
#include "common/messagebox.h"

#include "common/centre.h"
#include "gdi/gdi.h"

using namespace w16;

// The box that is open; the boxes are modal and never open twice at once.
static const MessageBoxStyle* OpenStyle = nullptr;
static const char* BoxText = "";

static int RunMessageBox(const MessageBoxStyle& style, HWND owner, const char* templateName, const char* text)
{
    const MessageBoxStyle* outer = OpenStyle;
    OpenStyle = &style;
    BoxText = text ? text : "";
    int result = RunDialog(style.instance, templateName, owner, MessageBoxProc, style.withoutBox, style.run);
    OpenStyle = outer;
    return result;
}

void ShowMessage(const MessageBoxStyle& style, HWND owner, const char* text)
{
    RunMessageBox(style, owner, "MessageBox", text);
}

int AskYesNo(const MessageBoxStyle& style, HWND owner, const char* text)
{
    return RunMessageBox(style, owner, style.yesNoTemplate, text);
}

static BOOL OnCtlColor(HWND box, WPARAM wParam, LPARAM lParam)
{
    const WORD kind = HIWORD(static_cast<DWORD>(lParam));
    if (!OpenStyle || !OpenStyle->paintsItsGrey
        || (kind != CTLCOLOR_BTN && kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC))
        return FALSE;
    HDC dc = HandleFromWord<HDC>(wParam);
    SetBkColor(dc, RGB(192, 192, 192));
    SetTextColor(dc, RGB(0, 0, 0));
    return AnswerWithAlignedBrush(box, dc, HBRUSH(GetStockObject(kind == CTLCOLOR_BTN ? BLACK_BRUSH : LTGRAY_BRUSH)));
}

BOOL MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (OpenStyle)
            SetDlgItemText(box, OpenStyle->textId, BoxText);
        CentreWindow(box);
        return TRUE; // the dialog manager gives the focus to the first tab stop
    case WM_CTLCOLOR: return OnCtlColor(box, wParam, lParam);
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES || wParam == IDNO) {
            EndDialog(box, wParam);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
