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
#include <optional>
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

// A device-independent bitmap's rows, checked against their block, with the
// colours of its table; bitmap row 0 is the top one whichever way the rows run.
struct DibSource {
    const BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::size_t stride = 0;
    std::vector<Pixel> table;
};

// Decodes `area` of the DIB (bitmap coordinates, within its bounds) into `to`,
// its top left corner at `at`, which must lie on `to` with the whole area.
void DecodeDibArea(const DibSource& dib, const RECT& area, Surface& to, POINT at);

class BitmapObject final : public GdiObject {
public:
    static constexpr HandleKind kKind = HandleKind::Bitmap;
    explicit BitmapObject(std::shared_ptr<Surface> s) : GdiObject(kKind), m_surface(std::move(s)) {}
    // A bitmap of a DIB whose rows stay unchanged as long as the process runs
    // (LastsUnchanged): they are decoded only when the bitmap is first drawn
    // on or read, and a copy to a window decodes straight into its picture.
    explicit BitmapObject(DibSource pending) : GdiObject(kKind), m_pending(std::move(pending)) {}

    // The pixels, decoded now if they were not yet; null when the memory for them cannot be had.
    const std::shared_ptr<Surface>& Pixels();
    SIZE Size() const;
    // The DIB whose pixels are not decoded yet, or null.
    const DibSource* Pending() const { return m_pending ? &*m_pending : nullptr; }

private:
    std::shared_ptr<Surface> m_surface;
    std::optional<DibSource> m_pending;
};

// A bitmap that decodes its DIB when it is first needed.
HBITMAP CreateBitmapOfDib(DibSource pending);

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
