// The viewer's start: the record, the picture window, and the hand-over to the
// next program of an image sequence.
#include "viewer/ui/viewer.h"

#include "gdi/gdi.h"
#include "kernel/exec.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/resource.h"
#include "viewer/ui/mainbox.h"

#include <cstring>
#include <unistd.h>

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

void StartNextProgram()
{
    const std::string next = PictureRecord.NextProgram();
    if (next.empty())
        return;
    // The whole text is one path, tried as it stands: no search, and a text with
    // arguments behind the program names no file.
    const std::optional<std::string> path = HostPath(next);
    if (!path || access(path->c_str(), F_OK) != 0)
        return;
    WinExec(next.c_str(), SW_SHOW);
}

int VolmirexMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int)
{
    ViewerInstance = instance;
    LoadPictureInformation();
    std::strncpy(MediaFileName, commandLine ? commandLine : "", sizeof MediaFileName - 1);
    MediaFileName[sizeof MediaFileName - 1] = '\0';
    int result = 0;
    DLGPROC proc = MakeProcInstance(PictureWindowProc, instance);
    if (proc) {
        const char* templateName = (PictureRecord.Flags() & NoBorder) ? "MainBoxNoBorder" : "MainBox";
        result = DialogBox(instance, templateName, HWND{}, proc);
        FreeProcInstance(proc);
    }
    StartNextProgram();
    return result;
}

BOOL AnswerControlColour(HWND box, HDC dc, COLORREF background, HBRUSH brush)
{
    SetBkColor(dc, background);
    SetTextColor(dc, RGB(0, 0, 0));
    POINT origin{0, 0};
    ClientToScreen(box, &origin);
    UnrealizeObject(brush);
    SetBrushOrg(dc, origin.x, origin.y);
    return static_cast<BOOL>(HandleWord(brush));
}
