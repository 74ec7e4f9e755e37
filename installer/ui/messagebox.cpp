// The installer's message box and yes/no box, on BWCC's grey dialogs.
#include "installer/ui/messagebox.h"

#include "bwcc/bwcc.h"
#include "installer/ui/installer.h"
#include "installer/ui/quillix_ids.h"

using namespace w16;

MessageBoxStyle InstallerBoxes()
{
    return {InstallerInstance, BWCCDialogBox, IdBoxText, false, IDCANCEL, "YesnoBox"};
}

void InstallerShowMessage(HWND owner, const char* text)
{
    ShowMessage(InstallerBoxes(), owner, text);
}
