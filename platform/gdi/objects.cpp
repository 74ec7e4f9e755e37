// Stock objects, brushes, pens, device bitmaps and the calls common to every GDI object.
#include "gdi/objects.h"

#include "font_engine.h"
#include "gdi/palette.h"
#include "gdi/surface_dc.h"
#include "gdi_object.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace w16 {

namespace {

template <class T>
WORD Adopt(std::unique_ptr<T> object)
{
    return AllocateHandle(std::move(object));
}

// The twenty colours every palette-less display of the platform keeps.
std::vector<PALETTEENTRY> DefaultPaletteEntries()
{
    static constexpr BYTE rgb[20][3] = {
        {0, 0, 0},
        {128, 0, 0},
        {0, 128, 0},
        {128, 128, 0},
        {0, 0, 128},
        {128, 0, 128},
        {0, 128, 128},
        {192, 192, 192},
        {192, 220, 192},
        {166, 202, 240},
        {255, 251, 240},
        {160, 160, 164},
        {128, 128, 128},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {0, 0, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    };
    std::vector<PALETTEENTRY> entries;
    for (const auto& c : rgb)
        entries.push_back({c[0], c[1], c[2], 0});
    return entries;
}

LOGFONT StockFontDescription(int object)
{
    LOGFONT lf;
    switch (object) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        lf.lfHeight = 16;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        break;
    case ANSI_VAR_FONT:
        // The platform's small dialog face: 8 points at 96 dots per inch.
        lf.lfHeight = 13;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        break;
    default: // SYSTEM_FONT, DEVICE_DEFAULT_FONT
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        // The platform's System face is about as wide as Arial's bold: dialogs were
        // laid out for it, so a wider sans would wrap their labels.
        std::strcpy(lf.lfFaceName, "Arial");
        break;
    }
    return lf;
}

std::unique_ptr<GdiObject> MakeStockObject(int object)
{
    switch (object) {
    case WHITE_BRUSH: return std::make_unique<BrushObject>(RGB(255, 255, 255), false);
    case LTGRAY_BRUSH: return std::make_unique<BrushObject>(RGB(192, 192, 192), false);
    case GRAY_BRUSH: return std::make_unique<BrushObject>(RGB(128, 128, 128), false);
    case DKGRAY_BRUSH: return std::make_unique<BrushObject>(RGB(64, 64, 64), false);
    case BLACK_BRUSH: return std::make_unique<BrushObject>(RGB(0, 0, 0), false);
    case NULL_BRUSH: return std::make_unique<BrushObject>(RGB(0, 0, 0), true);
    case WHITE_PEN: return std::make_unique<PenObject>(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN: return std::make_unique<PenObject>(PS_SOLID, 1, RGB(0, 0, 0));
    case NULL_PEN: return std::make_unique<PenObject>(PS_NULL, 1, RGB(0, 0, 0));
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT: {
        // Kept even when no face loads, so that a DC always has a font selected.
        return std::make_unique<FontObject>(StockFontDescription(object));
    }
    case DEFAULT_PALETTE: return std::make_unique<PaletteObject>(DefaultPaletteEntries());
    default: return nullptr;
    }
}

// Stock objects live for the whole run; slot 17 holds the memory DCs' bitmap.
constexpr int kStockBitmapSlot = 17;
std::array<WORD, 18> StockHandles{};

WORD Stock(int slot)
{
    WORD& h = StockHandles[static_cast<std::size_t>(slot)];
    if (h && LookupGdiObject(h))
        return h;
    std::unique_ptr<GdiObject> object = slot == kStockBitmapSlot
        ? std::make_unique<BitmapObject>(std::make_shared<Surface>(1, 1, 0))
        : MakeStockObject(slot);
    if (!object)
        return 0;
    object->stock = true;
    h = AllocateHandle(std::move(object));
    return h;
}

template <class T>
int CopyOut(const T& value, int bufferSize, void* buffer)
{
    if (!buffer)
        return static_cast<int>(sizeof(T));
    int n = std::min(bufferSize, static_cast<int>(sizeof(T)));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, &value, static_cast<std::size_t>(n));
    return n;
}

} // namespace

GdiObject* LookupGdiObject(WORD handle)
{
    HandleObject* object = LookupHandle(handle);
    return object && IsGdiObjectKind(object->Kind()) ? dynamic_cast<GdiObject*>(object) : nullptr;
}

HBITMAP StockBitmap()
{
    return HBITMAP{Stock(kStockBitmapSlot)};
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > SYSTEM_FIXED_FONT || object == 9)
        return nullptr;
    return HGDIOBJ{Stock(object)};
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return HBRUSH{Adopt(std::make_unique<BrushObject>(color, false))};
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    // Width 0 is the platform's one-pixel "cosmetic" pen.
    return HPEN{Adopt(std::make_unique<PenObject>(style, std::max(width, 1), color))};
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > kMaxBitmapPixels)
        return nullptr;
    // A zero size gives the platform's 1 x 1 bitmap rather than a failure.
    if (width == 0 || height == 0)
        width = height = 1;
    return CreateBitmapOfSurface(std::make_shared<Surface>(width, height, 0));
}

HBITMAP CreateBitmapOfSurface(std::shared_ptr<Surface> surface)
{
    if (!surface)
        return nullptr;
    return HBITMAP{Adopt(std::make_unique<BitmapObject>(std::move(surface)))};
}

HBITMAP CreateBitmapOfDib(DibSource pending)
{
    return HBITMAP{Adopt(std::make_unique<BitmapObject>(std::move(pending)))};
}

std::shared_ptr<Surface> SurfaceOfBitmap(HBITMAP bitmap)
{
    BitmapObject* b = Lookup<BitmapObject>(bitmap);
    return b ? b->Pixels() : nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* o = LookupGdiObject(object.value);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->selections > 0)
        return FALSE;
    return FreeHandle(object.value) ? TRUE : FALSE;
}

int GetObject(HGDIOBJ object, int bufferSize, void* buffer)
{
    GdiObject* o = LookupGdiObject(object.value);
    if (!o)
        return 0;
    switch (o->Kind()) {
    case HandleKind::Brush: {
        auto& b = static_cast<BrushObject&>(*o);
        return CopyOut(LOGBRUSH{b.hollow ? BS_NULL : BS_SOLID, b.color, 0}, bufferSize, buffer);
    }
    case HandleKind::Pen: {
        auto& p = static_cast<PenObject&>(*o);
        return CopyOut(LOGPEN{static_cast<UINT>(p.style), {p.width, 0}, p.color}, bufferSize, buffer);
    }
    case HandleKind::Bitmap: {
        const SIZE size = static_cast<BitmapObject&>(*o).Size();
        BITMAP bm;
        bm.bmWidth = size.cx;
        bm.bmHeight = size.cy;
        bm.bmWidthBytes = size.cx * 4;
        return CopyOut(bm, bufferSize, buffer);
    }
    case HandleKind::Font: return CopyOut(static_cast<FontObject&>(*o).logfont, bufferSize, buffer);
    case HandleKind::Palette:
        return CopyOut(static_cast<WORD>(static_cast<PaletteObject&>(*o).entries.size()), bufferSize, buffer);
    default: return 0;
    }
}

BOOL UnrealizeObject(HGDIOBJ object)
{
    // A solid brush has no pattern to realign and a palette nothing to unmap.
    GdiObject* o = LookupGdiObject(object.value);
    return o && (o->Kind() == HandleKind::Brush || o->Kind() == HandleKind::Palette) ? TRUE : FALSE;
}

} // namespace w16
