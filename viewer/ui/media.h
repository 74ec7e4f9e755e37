// Playing the picture's media file through MCI.
#pragma once

#include "user/user.h"

inline constexpr int NoMediaDevice = -1;

// The device now playing `fileName` with `owner` as its notification window, or
// NoMediaDevice: for a file that is not a wave, MIDI or AVI file (silently), or
// after showing the MCI error in the message box owned by `owner`.
int PlayMediaFile(w16::HWND owner, const char* fileName);
int PlayWaveFile(const char* fileName, w16::HWND owner);
int PlayMidiFile(const char* fileName, w16::HWND owner);
int PlayMovieFile(const char* fileName, w16::HWND owner);

// Stops the device; its end is notified to `notified`, which then closes it.
void StopMedia(w16::HWND notified, int device);
// Closes the device that an MM_MCINOTIFY's lParam names: whatever ended its
// playback (its end, a stop, another play), the device is let go.
void CloseNotifiedMedia(w16::LPARAM notification);
