// RunDialog and AnswerWithAlignedBrush.
#include "common/dialog_run.h"

#include "gdi/gdi.h"

using namespace w16;

int RunDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, int withoutDialog,
    DialogRunner run)
{
    DLGPROC bound = MakeProcInstance<DLGPROC>(proc, instance);
    if (!bound)
        return withoutDialog;
    int result = run(instance, templateName, owner, bound);
    FreeProcInstance(bound);
    return result;
}

BOOL AnswerWithAlignedBrush(HWND window, HDC dc, HBRUSH brush)
{
    UnrealizeObject(brush);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    SetBrushOrg(dc, origin.x, origin.y);
    return static_cast<BOOL>(HandleWord(brush));
}
