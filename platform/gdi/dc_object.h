// Inside the GDI module: the device context behind an HDC.
#pragma once

#include "gdi/dc.h"
#include "gdi/surface.h"
#include "kernel/handles.h"

#include <memory>

namespace w16 {

class BitmapObject;
class BrushObject;
class PenObject;
class FontObject;
class PaletteObject;

class DeviceContext final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::DeviceContext;

    DeviceContext();           // selects the stock objects
    ~DeviceContext() override; // lets go of the selected objects

    // The surface drawn on: the window's, or the selected bitmap's for a memory DC.
    // A bitmap's pixels are decoded here if they were not yet.
    Surface* Target() const;
    // The selected bitmap, when its pixels are still only in their DIB.
    BitmapObject* PendingBitmap() const;
    // The clip in surface pixels, within the surface.
    RECT DeviceClip() const;
    // A colour as a pixel: palette-relative colours go through the selected palette.
    Pixel Resolve(COLORREF color) const;

    BrushObject& Brush() const;
    PenObject& Pen() const;
    FontObject& Font() const;
    PaletteObject& Palette() const;

    std::shared_ptr<Surface> windowSurface; // null for a memory DC
    bool memory = false;
    POINT origin;
    RECT clip;

    HBRUSH brush;
    HPEN pen;
    HFONT font;
    HBITMAP bitmap;
    HPALETTE palette;

    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT brushOrg;
    POINT position;
};

// Moves the selection count from the object in `slot` to `object` and returns the old one.
WORD SwapSelection(WORD& slot, WORD object);

} // namespace w16
