// Playing the picture's media file through MCI, and the About box.
//
// Sections: playback; the About box.
#include "viewer/ui/media.h"

#include "common/centre.h"
#include "gdi/gdi.h"
#include "mmsystem/mmsystem.h"
#include "viewer/ui/messagebox.h"
#include "viewer/ui/viewer.h"
#include "viewer/ui/volmirex_ids.h"

#include <cstdio>
#include <cstring>

using namespace w16;

// MCI's error texts are at most 128 characters.
static const int ErrorTextSize = 129;

// --- Playback -------------------------------------------------------------------------------

static void ShowMciError(HWND owner, MCIERROR error)
{
    char text[ErrorTextSize];
    if (!mciGetErrorString(error, text, sizeof text))
        std::snprintf(text, sizeof text, "The media file cannot be played (MCI error %lu).",
            static_cast<unsigned long>(error));
    ViewerShowMessage(owner, text);
}

static MCIERROR OpenDevice(const char* deviceType, const char* fileName, MCIDEVICEID* device)
{
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = deviceType;
    open.lpstrElementName = fileName;
    MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    *device = open.wDeviceID;
    return error;
}

static MCIERROR PlayDevice(MCIDEVICEID device, HWND owner)
{
    MCI_PLAY_PARMS play{};
    play.dwCallback = HandleWord(owner);
    return mciSendCommand(device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
}

// Asks for the movie's window and centres it; a driver that cannot say is no fault.
static void CentreMovieWindow(MCIDEVICEID device)
{
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_DGV_STATUS_HWND;
    if (mciSendCommand(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) == 0)
        CentreWindow(HandleFromWord<HWND>(LOWORD(status.dwReturn)));
}

enum class PlayErrorStep { Report, TrySndPlaySound };

static int PlayFile(const char* deviceType, const char* fileName, HWND owner, bool movie, PlayErrorStep onPlayError)
{
    MCIDEVICEID device = 0;
    MCIERROR error = OpenDevice(deviceType, fileName, &device);
    if (error) {
        ShowMciError(owner, error);
        return NoMediaDevice;
    }
    if (movie)
        CentreMovieWindow(device);
    error = PlayDevice(device, owner);
    if (!error)
        return static_cast<int>(device);
    // A wave file that MCI opens but cannot play may still be heard on its own,
    // without a device to keep and without a notification to wait for.
    if (onPlayError == PlayErrorStep::TrySndPlaySound && sndPlaySound(fileName, SND_ASYNC | SND_NODEFAULT)) {
        mciSendCommand(device, MCI_CLOSE, MCI_WAIT, 0);
        return NoMediaDevice;
    }
    mciSendCommand(device, MCI_CLOSE, 0, 0);
    ShowMciError(owner, error);
    return NoMediaDevice;
}

int PlayWaveFile(const char* fileName, HWND owner)
{
    return PlayFile("waveaudio", fileName, owner, false, PlayErrorStep::TrySndPlaySound);
}

int PlayMidiFile(const char* fileName, HWND owner)
{
    return PlayFile("sequencer", fileName, owner, false, PlayErrorStep::Report);
}

int PlayMovieFile(const char* fileName, HWND owner)
{
    return PlayFile("avivideo", fileName, owner, true, PlayErrorStep::Report);
}

int PlayMediaFile(HWND owner, const char* fileName)
{
    char name[MediaFileNameSize];
    std::strncpy(name, fileName ? fileName : "", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    switch (MediaTypeOf(name)) {
    case MediaType::Wave: return PlayWaveFile(name, owner);
    case MediaType::Midi: return PlayMidiFile(name, owner);
    case MediaType::Movie: return PlayMovieFile(name, owner);
    case MediaType::None: break;
    }
    return NoMediaDevice;
}

// --- The About box --------------------------------------------------------------------------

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
    if (AboutMediaDevice != NoMediaDevice) {
        MCI_GENERIC_PARMS stop{};
        stop.dwCallback = HandleWord(GetParent(box));
        mciSendCommand(static_cast<MCIDEVICEID>(AboutMediaDevice), MCI_STOP, MCI_NOTIFY | MCI_WAIT,
            reinterpret_cast<DWORD_PTR>(&stop));
    }
    EndDialog(box, 1);
}

BOOL AboutBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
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
        mciSendCommand(LOWORD(static_cast<DWORD>(lParam)), MCI_CLOSE, MCI_WAIT, 0);
        EnableWindow(GetDlgItem(box, IdAboutEffect), TRUE);
        AboutMediaDevice = NoMediaDevice;
        return TRUE;
    default: return FALSE;
    }
}
