// The viewer's message box and yes/no question, on plain dialogs it paints grey.
#include "viewer/ui/messagebox.h"

#include "common/messagebox.h"
#include "viewer/ui/viewer.h"
#include "viewer/ui/volmirex_ids.h"

using namespace w16;

// Without a box to show, the run goes on as if Yes had been chosen.
static int RunBox(HWND owner, const char* templateName, const char* text)
{
    const MessageBoxStyle style{ViewerInstance, DialogBox, IdBoxText, true, IDYES};
    return RunMessageBox(style, owner, templateName, text);
}

void ViewerShowMessage(HWND owner, const char* text)
{
    RunBox(owner, "MessageBox", text);
}

bool ViewerAskYesNo(HWND owner, const char* text)
{
    return RunBox(owner, "YesNoBox", text) == IDYES;
}
