// The viewer's start: the record, the picture window, then the next program.
#pragma once

#include "user/user.h"
#include "viewer/ui/viewer_state.h"

// The program's entry: the record, the picture window, then the next program.
int VolmirexMain(w16::HINSTANCE instance, w16::HINSTANCE previous, const char* commandLine, int show);
// Starts the record's NextProgram when a file of exactly that path exists.
void StartNextProgram();
