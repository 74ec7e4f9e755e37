// A memory DC over a fresh bitmap of its own, for tests and benchmarks that draw
// and then read the pixels back.
#pragma once

#include "gdi/gdi.h"
#include "gdi/surface_dc.h"

#include <memory>

namespace w16 {

// The bitmap starts white; the DC, the bitmap and the selection all go with the canvas.
class Canvas {
public:
    Canvas(int width, int height)
        : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, width, height)),
          old(SelectObject(dc, bitmap)), surface(SurfaceOfBitmap(bitmap))
    {
        if (surface)
            surface->Fill(surface->Bounds(), Surface::kWhite);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc;
    HBITMAP bitmap;
    HBITMAP old;
    std::shared_ptr<Surface> surface; // the bitmap's pixels, to read back
};

} // namespace w16
