// The installer's message box and yes/no box, on BWCC's grey dialogs.
#include "installer/ui/messagebox.h"

#include "bwcc/bwcc.h"
#include "common/messagebox.h"
#include "installer/ui/installer.h"
#include "installer/ui/quillix_ids.h"

using namespace w16;

static int RunBox(HWND owner, const char* templateName, const char* text)
{
    const MessageBoxStyle style{InstallerInstance, BWCCDialogBox, IdBoxText, false, IDCANCEL};
    return RunMessageBox(style, owner, templateName, text);
}

void InstallerShowMessage(HWND owner, const char* text)
{
    RunBox(owner, "MessageBox", text);
}

int InstallerAskYesNo(HWND owner, const char* text)
{
    return RunBox(owner, "YesnoBox", text);
}
