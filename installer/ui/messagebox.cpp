// The message box and the yes/no box.
#include "installer/ui/messagebox.h"

#include "bwcc/bwcc.h"
#include "common/centre.h"
#include "installer/ui/installer.h"
#include "installer/ui/quillix_ids.h"

using namespace w16;

// The text of the box that is open; the boxes are modal and never open twice at once.
static const char* BoxText = "";

static int RunBox(HWND owner, const char* templateName, const char* text)
{
    BoxText = text ? text : "";
    DLGPROC proc = MakeProcInstance(MessageBoxProc, InstallerInstance);
    if (!proc)
        return IDCANCEL;
    int result = BWCCDialogBox(InstallerInstance, templateName, owner, proc);
    FreeProcInstance(proc);
    return result;
}

void ShowMessage(HWND owner, const char* text)
{
    RunBox(owner, "MessageBox", text);
}

int AskYesNo(HWND owner, const char* text)
{
    return RunBox(owner, "YesnoBox", text);
}

BOOL MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(box, IdBoxText, BoxText);
        CentreWindow(box);
        return TRUE; // the dialog manager gives the focus to the first tab stop
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES || wParam == IDNO) {
            EndDialog(box, wParam);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
