// The viewer's shared state, and the record read into it.
#include "viewer/ui/viewer_state.h"

#include "common/dialog_run.h"
#include "gdi/gdi.h"
#include "kernel/memory.h"
#include "kernel/resource.h"

using namespace w16;

HINSTANCE ViewerInstance;
PictureInformation PictureRecord;
char MediaFileName[MediaFileNameSize];

void LoadPictureInformation()
{
    PictureRecord.Clear();
    HRSRC info = FindResource(ViewerInstance, "PictureInformation", RT_RCDATA);
    HGLOBAL record = info ? LoadResource(ViewerInstance, info) : HGLOBAL{};
    if (!record)
        return;
    if (const auto* bytes = static_cast<const BYTE*>(LockResource(record))) {
        PictureRecord.Fill({bytes, SizeofResource(ViewerInstance, info)});
        GlobalUnlock(record);
    }
    FreeResource(record);
}

BOOL AnswerControlColour(HWND box, HDC dc, COLORREF background, HBRUSH brush)
{
    SetBkColor(dc, background);
    SetTextColor(dc, RGB(0, 0, 0));
    return AnswerWithAlignedBrush(box, dc, brush);
}
