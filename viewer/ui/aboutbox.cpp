// The About box: the record's text, and a button that plays the picture's media file.
#include "viewer/ui/aboutbox.h"

#include "common/centre.h"
#include "common/dialog_run.h"
#include "gdi/gdi.h"
#include "mmsystem/mmsystem.h"
#include "viewer/ui/media.h"
#include "viewer/ui/viewer_state.h"
#include "viewer/ui/volmirex_ids.h"

using namespace w16;

// The device that the box's own button started; it lives at most as long as the box.
static int AboutMediaDevice = NoMediaDevice;

static const char* EffectText(MediaType type)
{
    switch (type) {
    case MediaType::Wave: return "Sound";
    case MediaType::Midi: return "Music";
    case MediaType::Movie: return "Movie";
    case MediaType::None: break;
    }
    return nullptr;
}

static void OnAboutInit(HWND box)
{
    SetDlgItemText(box, IdAboutText, PictureRecord.AboutText().c_str());
    if (MediaFileName[0]) {
        HWND effect = GetDlgItem(box, IdAboutEffect);
        EnableWindow(effect, TRUE);
        if (const char* text = EffectText(MediaTypeOf(MediaFileName)))
            SetWindowText(effect, text);
        else
            EnableWindow(effect, FALSE);
    }
    CentreWindow(box);
    AboutMediaDevice = NoMediaDevice;
}

static void OnAboutOk(HWND box)
{
    // The picture window hears of the stop and closes the device.
    if (AboutMediaDevice != NoMediaDevice)
        StopMedia(GetParent(box), AboutMediaDevice);
    EndDialog(box, 1);
}

static BOOL AboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnAboutInit(box); return TRUE;
    case WM_CTLCOLOR:
        switch (HIWORD(static_cast<DWORD>(lParam))) {
        case CTLCOLOR_BTN:
        case CTLCOLOR_DLG:
        case CTLCOLOR_STATIC:
            return AnswerControlColour(box, HandleFromWord<HDC>(wParam), RGB(192, 192, 192),
                HBRUSH(GetStockObject(LTGRAY_BRUSH)));
        default: return FALSE;
        }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(box, &ps);
        EndPaint(box, &ps);
        return FALSE;
    }
    case WM_COMMAND:
        if (wParam == IdAboutEffect) {
            AboutMediaDevice = PlayMediaFile(box, MediaFileName);
            if (AboutMediaDevice != NoMediaDevice)
                EnableWindow(GetDlgItem(box, IdAboutEffect), FALSE);
            return TRUE;
        }
        if (wParam == IDOK) {
            OnAboutOk(box);
            return TRUE;
        }
        return FALSE;
    case MM_MCINOTIFY:
        CloseNotifiedMedia(lParam);
        EnableWindow(GetDlgItem(box, IdAboutEffect), TRUE);
        AboutMediaDevice = NoMediaDevice;
        return TRUE;
    default: return FALSE;
    }
}

void RunAboutBox(HWND window)
{
    RunDialog(ViewerInstance, "AboutBox", window, AboutBoxProc, 0);
}
