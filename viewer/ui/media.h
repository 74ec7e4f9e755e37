// Playing the picture's media file through MCI, and the About box that offers it.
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

w16::BOOL AboutBoxProc(w16::HWND box, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
