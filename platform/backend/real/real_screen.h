// The one door from back-end choice to the real screen: each build compiles exactly one file that opens it.
#pragma once

#include "backend/backend.h"

#include <memory>

namespace w16 {

enum class RealScreen { Sdl, X11 };

// The back end that shows windows on the desktop, or the end of the program
// (status 1, one line on standard error) when there is none to be had.
std::unique_ptr<Backend> MakeRealScreenBackend(RealScreen which);

} // namespace w16
