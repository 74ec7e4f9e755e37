// What the window manager, the back ends and resource loading ask of GDI:
// device contexts over a window's surface, bitmaps over surfaces and the screen
// size. Not for programs.
#pragma once

#include "gdi/surface.h"
#include "kernel/types.h"

#include <memory>

namespace w16 {

// For the window manager. A DC drawing on `surface`: logical (0,0) lies at
// `origin` on it, and drawing is clipped to `clip` (surface pixels) and to the surface.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const RECT& clip);
void SetSurfaceDCClip(HDC hdc, const RECT& clip);
// The surface a DC draws on (a memory DC's selected bitmap), or nullptr.
Surface* SurfaceOfDC(HDC hdc);
// The screen size GetDeviceCaps reports; the back end sets it (1024 x 768 until then).
void SetScreenSize(SIZE size);

// For the window manager and resource loading: a bitmap over an existing
// surface, and the surface behind a bitmap (nullptr for anything else).
HBITMAP CreateBitmapOfSurface(std::shared_ptr<Surface> surface);
std::shared_ptr<Surface> SurfaceOfBitmap(HBITMAP bitmap);

} // namespace w16
