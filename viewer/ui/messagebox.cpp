// The message box and the yes/no question.
#include "viewer/ui/messagebox.h"

#include "common/centre.h"
#include "gdi/gdi.h"
#include "viewer/ui/viewer.h"
#include "viewer/ui/volmirex_ids.h"

using namespace w16;

// The text of the box that is open; the boxes are modal and never open twice at once.
static const char* BoxText = "";

// The run's result, or IDYES when the procedure cannot be bound and no box shows.
static int RunBox(HWND owner, const char* templateName, const char* text)
{
    BoxText = text ? text : "";
    DLGPROC proc = MakeProcInstance(ViewerBoxProc, ViewerInstance);
    if (!proc)
        return IDYES;
    int result = DialogBox(ViewerInstance, templateName, owner, proc);
    FreeProcInstance(proc);
    return result;
}

void ViewerShowMessage(HWND owner, const char* text)
{
    RunBox(owner, "MessageBox", text);
}

bool ViewerAskYesNo(HWND owner, const char* text)
{
    return RunBox(owner, "YesNoBox", text) == IDYES;
}

BOOL ViewerBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(box, IdBoxText, BoxText);
        CentreWindow(box);
        return TRUE;
    case WM_CTLCOLOR: {
        HDC dc = HandleFromWord<HDC>(wParam);
        switch (HIWORD(static_cast<DWORD>(lParam))) {
        case CTLCOLOR_BTN: return AnswerControlColour(box, dc, RGB(192, 192, 192), HBRUSH(GetStockObject(BLACK_BRUSH)));
        case CTLCOLOR_DLG:
        case CTLCOLOR_STATIC:
            return AnswerControlColour(box, dc, RGB(192, 192, 192), HBRUSH(GetStockObject(LTGRAY_BRUSH)));
        default: return FALSE;
        }
    }
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES || wParam == IDNO) {
            EndDialog(box, wParam);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
