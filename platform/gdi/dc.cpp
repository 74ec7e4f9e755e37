// Device contexts: creation, selection of objects and the drawing state.
#include "gdi/dc.h"

#include "dc_object.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "gdi_object.h"

#include <cassert>
#include <climits>

namespace w16 {

namespace {

// Keeps the drawing state behind each HDC and answers queries about it. A context is either a
// memory DC, which draws on its selected bitmap, or a surface DC, which shares ownership of the
// surface it was given. Selections go through SwapSelection, which keeps the use counts of GDI
// objects in step with the slots that hold them. Target, DeviceClip and Resolve turn the stored
// state into a surface, a pixel rectangle and a pixel value. The public functions look the handle
// up first and report failure by their return value if it names no context. The screen size below
// is shared by all contexts and read by GetDeviceCaps.
SIZE Screen{1024, 768};

// Memory DCs clip only to their bitmap.
constexpr RECT kUnbounded{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

// Each coordinate is cut to 16 bits, x in the low word and y in the high: (-1, 2) becomes
// 0x0002FFFF.
DWORD PackPoint(POINT p)
{
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

template <class H>
H StockOf(int object)
{
    return H{GetStockObject(object)};
}

} // namespace

// The new object is counted before the old one is released, so putting the same object back leaves
// its count unchanged. A word for which the lookup finds no object changes no count.
WORD SwapSelection(WORD& slot, WORD object)
{
    WORD old = slot;
    if (GdiObject* o = LookupGdiObject(object))
        ++o->selections;
    if (GdiObject* o = LookupGdiObject(old))
        --o->selections;
    slot = object;
    return old;
}

// Stock objects are counted like others, which the destructor balances. The bitmap slot stays
// unset here; CreateCompatibleDC fills it for memory DCs.
DeviceContext::DeviceContext() : HandleObject(kKind), clip(kUnbounded)
{
    SwapSelection(brush.value, StockOf<HBRUSH>(WHITE_BRUSH).value);
    SwapSelection(pen.value, StockOf<HPEN>(BLACK_PEN).value);
    SwapSelection(font.value, StockOf<HFONT>(SYSTEM_FONT).value);
    SwapSelection(palette.value, StockOf<HPALETTE>(DEFAULT_PALETTE).value);
}

DeviceContext::~DeviceContext()
{
    for (WORD* slot : {&brush.value, &pen.value, &font.value, &bitmap.value, &palette.value})
        SwapSelection(*slot, 0);
}

Surface* DeviceContext::Target() const
{
    if (!memory)
        return windowSurface.get();
    BitmapObject* b = Lookup<BitmapObject>(bitmap);
    return b ? b->Pixels().get() : nullptr;
}

BitmapObject* DeviceContext::PendingBitmap() const
{
    BitmapObject* b = memory ? Lookup<BitmapObject>(bitmap) : nullptr;
    return b && b->Pending() ? b : nullptr;
}

// Without a surface the clip is empty. For a memory DC the unbounded clip shrinks to the bitmap's
// own bounds.
RECT DeviceContext::DeviceClip() const
{
    Surface* s = Target();
    return s ? Intersection(clip, s->Bounds()) : RECT{};
}

Pixel DeviceContext::Resolve(COLORREF color) const
{
    // The top byte tells how the colour is meant. With 0x01 the low word is a palette index, so
    // 0x01000002 picks the third entry; an index past the end gives pixel 0.
    switch (color >> 24) {
    case 0x01: {
        const auto& entries = Palette().entries;
        WORD index = LOWORD(color);
        if (index >= entries.size())
            return 0;
        const PALETTEENTRY& e = entries[index];
        return PixelFromColor(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    default:
        // An exact colour and a palette-matched one look the same on a true-colour screen.
        return PixelFromColor(color & 0x00FFFFFF);
    }
}

// Selected objects cannot be deleted, so these lookups always succeed.
BrushObject& DeviceContext::Brush() const
{
    auto* o = Lookup<BrushObject>(brush);
    assert(o);
    return *o;
}

PenObject& DeviceContext::Pen() const
{
    auto* o = Lookup<PenObject>(pen);
    assert(o);
    return *o;
}

FontObject& DeviceContext::Font() const
{
    auto* o = Lookup<FontObject>(font);
    assert(o);
    return *o;
}

PaletteObject& DeviceContext::Palette() const
{
    auto* o = Lookup<PaletteObject>(palette);
    assert(o);
    return *o;
}

HDC CreateCompatibleDC(HDC hdc)
{
    // A null hdc is accepted, but any other value must name a device context. Nothing is copied
    // from it.
    if (hdc && !Lookup<DeviceContext>(hdc))
        return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->memory = true;
    SwapSelection(dc->bitmap.value, StockBitmap().value);
    return HDC{AllocateHandle(std::move(dc))};
}

// The clip is in surface pixels, as DeviceClip intersects it with the surface's bounds, and the
// origin is where the caller's (0, 0) lies on that surface.
HDC CreateSurfaceDC(std::shared_ptr<Surface> surface, POINT origin, const RECT& clip)
{
    assert(surface);
    auto dc = std::make_unique<DeviceContext>();
    dc->windowSurface = std::move(surface);
    dc->origin = origin;
    dc->clip = clip;
    return HDC{AllocateHandle(std::move(dc))};
}

void SetSurfaceDCClip(HDC hdc, const RECT& clip)
{
    // Memory DCs are passed over, so they keep their unbounded clip.
    if (DeviceContext* dc = Lookup<DeviceContext>(hdc); dc && !dc->memory)
        dc->clip = clip;
}

Surface* SurfaceOfDC(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? dc->Target() : nullptr;
}

void SetScreenSize(SIZE size)
{
    Screen = size;
}

BOOL DeleteDC(HDC hdc)
{
    // The lookup comes first so that a handle of some other kind is not freed through this
    // function.
    return Lookup<DeviceContext>(hdc) && FreeHandle(hdc.value) ? TRUE : FALSE;
}

// The object's own kind picks the slot. The previous object is returned so that the caller can
// select it again later; null means that nothing changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    GdiObject* o = LookupGdiObject(object.value);
    if (!dc || !o)
        return nullptr;
    switch (o->Kind()) {
    case HandleKind::Brush: return HGDIOBJ{SwapSelection(dc->brush.value, object.value)};
    case HandleKind::Pen: return HGDIOBJ{SwapSelection(dc->pen.value, object.value)};
    case HandleKind::Font: return HGDIOBJ{SwapSelection(dc->font.value, object.value)};
    case HandleKind::Bitmap:
        // A bitmap is drawn on through one memory DC at a time.
        if (!dc->memory || (!o->stock && o->selections > 0 && dc->bitmap.value != object.value))
            return nullptr;
        // Selecting the bitmap this DC already holds gets this far too. Stock bitmaps are exempt
        // from the limit because every new memory DC starts with one.
        return HGDIOBJ{SwapSelection(dc->bitmap.value, object.value)};
    default: return nullptr;
    }
}

// The typed overloads only convert handles; the kind of the object, not the C++ type, still
// decides the slot.
HBRUSH SelectObject(HDC hdc, HBRUSH brush)
{
    return HBRUSH{SelectObject(hdc, HGDIOBJ{brush})};
}
HPEN SelectObject(HDC hdc, HPEN pen)
{
    return HPEN{SelectObject(hdc, HGDIOBJ{pen})};
}
HFONT SelectObject(HDC hdc, HFONT font)
{
    return HFONT{SelectObject(hdc, HGDIOBJ{font})};
}
HBITMAP SelectObject(HDC hdc, HBITMAP bitmap)
{
    return HBITMAP{SelectObject(hdc, HGDIOBJ{bitmap})};
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->textColor;
    // The colour is kept as given, without going through Resolve, so GetTextColor returns a
    // palette-relative colour unchanged.
    dc->textColor = color;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? dc->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

COLORREF GetBkColor(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? dc->bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    // An unknown mode is refused and the old one kept. 0 is neither OPAQUE nor TRANSPARENT, so it
    // marks failure.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? dc->bkMode : 0;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return 0;
    UINT old = dc->textAlign;
    dc->textAlign = align;
    return old;
}

DWORD SetBrushOrg(HDC hdc, int x, int y)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return 0;
    DWORD old = PackPoint(dc->brushOrg);
    // The origin is stored at full width; only the returned old value is packed into words.
    dc->brushOrg = {x, y};
    return old;
}

DWORD GetBrushOrg(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? PackPoint(dc->brushOrg) : 0;
}

DWORD GetCurrentPosition(HDC hdc)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    return dc ? PackPoint(dc->position) : 0;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    // Going to a pixel and back turns a palette-relative colour into the plain RGB that would be
    // drawn.
    return dc ? ColorFromPixel(dc->Resolve(color)) : CLR_INVALID;
}

int GetDeviceCaps(HDC hdc, int index)
{
    if (!Lookup<DeviceContext>(hdc))
        return 0;
    constexpr int dpi = 96;
    switch (index) {
    case DRIVERVERSION: return 0x0300;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres are pixels times 25.4 over the dpi, scaled by ten to stay in integers: 1024
    // pixels give 270, rounded down.
    case HORZSIZE: return Screen.cx * 254 / (dpi * 10);
    case VERTSIZE: return Screen.cy * 254 / (dpi * 10);
    case HORZRES: return Screen.cx;
    case VERTRES: return Screen.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1; // more colours than a table could list
    case NUMFONTS: return 0;
    case ASPECTX:
    case ASPECTY: return 10;
    // The diagonal of a 10 by 10 pixel, about 14.1, rounded down.
    case ASPECTXY: return 14;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
    }
}

int GetClipBox(HDC hdc, RECT* rect)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc || !rect)
        return ERROR;
    // The clip is held in surface pixels, while callers count from the DC's origin. With an origin
    // of 50, a clip from 50 to 150 is reported as 0 to 100.
    RECT clip = dc->DeviceClip();
    if (!HasArea(clip)) {
        *rect = {};
        return NULLREGION;
    }
    *rect = Offset(clip, -dc->origin.x, -dc->origin.y);
    return SIMPLEREGION;
}

} // namespace w16
