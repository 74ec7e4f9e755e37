// The viewer's About box: the record's text, and the media button when the picture has a media file.
#pragma once

#include "user/user.h"

// Runs the box modally over the picture window. A sound it started and that is
// still playing when it closes is stopped; the picture window hears of the stop.
void RunAboutBox(w16::HWND window);
