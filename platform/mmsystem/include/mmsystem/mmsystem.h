// MMSYSTEM: the media control interface (MCI) with its three drivers
// ("waveaudio", "sequencer", "avivideo"), and sndPlaySound.
//
// Commands travel with a parameter block whose address is the last argument of
// mciSendCommand, as on the platform; a non-zero result is an MCIERR_ code that
// mciGetErrorString turns into a sentence. Playback runs on the layer's own
// threads; the program learns of its end through MM_MCINOTIFY, posted to the
// window named in the block's callback field.
#pragma once

#include "kernel/types.h"

#include <cstdint>

namespace w16 {

using LPCSTR = const char*;
using MCIERROR = DWORD;
using MCIDEVICEID = UINT;
// A parameter block's address; the platform passed it in a DWORD.
using DWORD_PTR = std::uintptr_t;

// Commands.
inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_STOP = 0x0808;
inline constexpr UINT MCI_STATUS = 0x0814;

// Flags every command takes.
inline constexpr DWORD MCI_NOTIFY = 0x00000001;
inline constexpr DWORD MCI_WAIT = 0x00000002;
inline constexpr DWORD MCI_FROM = 0x00000004;
inline constexpr DWORD MCI_TO = 0x00000008;
// MCI_OPEN.
inline constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
inline constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
inline constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
inline constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
// MCI_STATUS.
inline constexpr DWORD MCI_STATUS_ITEM = 0x00000100;

// Status items.
inline constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
inline constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
inline constexpr DWORD MCI_STATUS_MODE = 0x00000004;
inline constexpr DWORD MCI_STATUS_READY = 0x00000007;
inline constexpr DWORD MCI_DGV_STATUS_HWND = 0x00004001;

// Modes that MCI_STATUS_MODE gives back.
inline constexpr DWORD MCI_MODE_NOT_READY = 524;
inline constexpr DWORD MCI_MODE_STOP = 525;
inline constexpr DWORD MCI_MODE_PLAY = 526;
inline constexpr DWORD MCI_MODE_RECORD = 527;
inline constexpr DWORD MCI_MODE_SEEK = 528;
inline constexpr DWORD MCI_MODE_PAUSE = 529;
inline constexpr DWORD MCI_MODE_OPEN = 530;

// The notification: wParam one of the MCI_NOTIFY_ codes, the device in the low word of lParam.
inline constexpr UINT MM_MCINOTIFY = 0x03B9;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
inline constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
inline constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

// Errors. The layer's drivers give the ones listed; the rest keep the platform's numbers.
inline constexpr MCIERROR MCIERR_BASE = 256;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
inline constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
inline constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
inline constexpr MCIERROR MCIERR_INTERNAL = MCIERR_BASE + 21;
inline constexpr MCIERROR MCIERR_DRIVER = MCIERR_BASE + 22;
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
inline constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = MCIERR_BASE + 31;
inline constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
inline constexpr MCIERROR MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48;
inline constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50;
inline constexpr MCIERROR MCIERR_WAVE_OUTPUTSINUSE = MCIERR_BASE + 64;
inline constexpr MCIERROR MCIERR_WAVE_OUTPUTSUNSUITABLE = MCIERR_BASE + 70;
inline constexpr MCIERROR MCIERR_SEQ_NOMIDIPRESENT = MCIERR_BASE + 87;
inline constexpr MCIERROR MCIERR_NO_WINDOW = MCIERR_BASE + 90;
inline constexpr MCIERROR MCIERR_CREATEWINDOW = MCIERR_BASE + 91;
inline constexpr MCIERROR MCIERR_FILE_READ = MCIERR_BASE + 92;

// Parameter blocks. dwCallback holds the window for MCI_NOTIFY in its low word.
struct MCI_GENERIC_PARMS {
    DWORD dwCallback;
};

struct MCI_OPEN_PARMS {
    DWORD dwCallback;
    MCIDEVICEID wDeviceID; // filled in by MCI_OPEN
    UINT wReserved0;
    LPCSTR lpstrDeviceType;  // "waveaudio", "sequencer", "avivideo"
    LPCSTR lpstrElementName; // the file, a program path (Windows-1252)
    LPCSTR lpstrAlias;
};

struct MCI_PLAY_PARMS {
    DWORD dwCallback;
    DWORD dwFrom; // milliseconds, with MCI_FROM
    DWORD dwTo;   // milliseconds, with MCI_TO
};

struct MCI_STATUS_PARMS {
    DWORD dwCallback;
    DWORD dwReturn; // the answer; MCI_DGV_STATUS_HWND gives the window in its low word
    DWORD dwItem;
    DWORD dwTrack;
};

MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD flags, DWORD_PTR parameters);
// Copies the error's text (Windows-1252, NUL-ended, cut to fit); FALSE for a code with no text.
BOOL mciGetErrorString(MCIERROR error, char* buffer, UINT length);

// sndPlaySound.
inline constexpr UINT SND_SYNC = 0x0000;
inline constexpr UINT SND_ASYNC = 0x0001;
inline constexpr UINT SND_NODEFAULT = 0x0002;
inline constexpr UINT SND_MEMORY = 0x0004;
inline constexpr UINT SND_LOOP = 0x0008;
inline constexpr UINT SND_NOSTOP = 0x0010;

// Plays a wave file on its own, outside MCI; a null name stops what plays.
// SND_SYNC returns when the sound has played (the loop keeps serving sent
// messages meanwhile). TRUE when the sound started.
BOOL sndPlaySound(LPCSTR sound, UINT flags);

} // namespace w16
