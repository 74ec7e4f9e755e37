// Opening the SDL module (backend/sdl_module.h) once, on first need.
#pragma once

#include "backend/backend.h"

#include <memory>
#include <string>

namespace w16 {

// The SDL back end through the module, its windows of `windowClass`, or nullptr
// and why: the module's own reason (no display…) or why the module could not be
// opened.
std::unique_ptr<Backend> MakeSdlBackendThroughModule(const WindowClass& windowClass, std::string& error);

} // namespace w16
