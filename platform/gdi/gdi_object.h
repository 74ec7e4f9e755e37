// Inside the GDI module: the objects that GDI handles stand for.
//
// Every GDI object counts the device contexts it is selected into, so that
// DeleteObject can refuse one still in use, and stock objects are never freed.
#pragma once

#include "gdi/font.h"
#include "gdi/palette.h"
#include "gdi/surface.h"
#include "kernel/handles.h"

#include <memory>
#include <vector>

namespace w16 {

class RealizedFont;

class GdiObject : public HandleObject {
public:
    using HandleObject::HandleObject;
    bool stock = false;
    int selections = 0;
};

// A GDI object of any kind behind a handle, or nullptr.
GdiObject* LookupGdiObject(WORD handle);

class BrushObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Brush;
    BrushObject(COLORREF c, bool isHollow) : GdiObject(kKind), color(c), hollow(isHollow) {}
    COLORREF color;
    bool hollow;
};

class PenObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Pen;
    PenObject(int s, int w, COLORREF c) : GdiObject(kKind), style(s), width(w), color(c) {}
    int style;
    int width;
    COLORREF color;
};

class BitmapObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Bitmap;
    explicit BitmapObject(std::shared_ptr<Surface> s) : GdiObject(kKind), surface(std::move(s)) {}
    std::shared_ptr<Surface> surface;
};

class PaletteObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Palette;
    explicit PaletteObject(std::vector<PALETTEENTRY> e) : GdiObject(kKind), entries(std::move(e)) {}
    std::vector<PALETTEENTRY> entries;
};

class FontObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Font;
    explicit FontObject(const LOGFONT& lf) : GdiObject(kKind), logfont(lf) {}
    LOGFONT logfont;

    // The face is matched and opened when the font is first measured or drawn
    // with, so a font that a program makes and never uses opens no face file and
    // making one never waits for the font engine's start. Null when no face loads.
    RealizedFont* Realized();

private:
    bool m_realizeTried = false;
    std::shared_ptr<RealizedFont> m_realized;
};

// The 1 x 1 bitmap that a new memory DC holds until the program selects its own.
HBITMAP StockBitmap();

} // namespace w16
