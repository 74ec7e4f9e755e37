// Playing the picture's media file through MCI.
#include "viewer/ui/media.h"

#include "common/centre.h"
#include "gdi/gdi.h"
#include "mmsystem/mmsystem.h"
#include "viewer/ui/messagebox.h"
#include "viewer/ui/viewer_state.h"
#include "viewer/ui/volmirex_ids.h"

#include <cstdio>
#include <cstring>

using namespace w16;

// MCI's error texts are at most 128 characters.
static const int ErrorTextSize = 129;

static void ShowMciError(HWND owner, MCIERROR error)
{
    char text[ErrorTextSize];
    if (!mciGetErrorString(error, text, sizeof text))
        std::snprintf(text, sizeof text, "The media file cannot be played (MCI error %lu).",
            static_cast<unsigned long>(error));
    ShowMessage(ViewerBoxes(), owner, text);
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

void StopMedia(HWND notified, int device)
{
    MCI_GENERIC_PARMS stop{};
    stop.dwCallback = HandleWord(notified);
    mciSendCommand(static_cast<MCIDEVICEID>(device), MCI_STOP, MCI_NOTIFY | MCI_WAIT,
        reinterpret_cast<DWORD_PTR>(&stop));
}

void CloseNotifiedMedia(LPARAM notification)
{
    mciSendCommand(LOWORD(static_cast<DWORD>(notification)), MCI_CLOSE, MCI_WAIT, 0);
}
