// The almanac's start and its main screen: today's texts and picture, refreshed
// every second, closing itself after DelayTime seconds, with its system-menu commands.
#pragma once

#include "user/user.h"

// The seconds the open main screen has counted towards closing itself, and the
// name of the picture it shows (empty before the first): for the tests.
w16::WORD MainScreenElapsedSeconds();
const char* MainScreenPictureName();

// The program: settings in, the main screen run, settings out. Returns the main screen's result.
int KeldowanMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);

w16::BOOL MainScreenProc(w16::HWND dialog, w16::UINT message, w16::WPARAM wParam, w16::LPARAM lParam);
