// Drawing the almanac's bitmap resources: the date pictures, their panel and the About picture.
#include "almanac/ui/pictures.h"

#include "almanac/core/layout.h"
#include "almanac/core/pictureheader.h"
#include "almanac/ui/look.h"
#include "gdi/gdi.h"
#include "kernel/memory.h"
#include "kernel/resource.h"

#include <cstddef>

using namespace w16;

static const int PaletteBlockSize = 1032; // the palette header and 256 entries

// A palette of the colour table's colours, made through a temporary block as the
// program did; nullptr when the block or the palette cannot be had.
static HPALETTE MakePicturePalette(const BYTE* table, int count)
{
    HLOCAL block = LocalAlloc(LMEM_FIXED, PaletteBlockSize);
    if (!block)
        return nullptr;
    auto* palette = static_cast<LOGPALETTE*>(LocalLock(block));
    HPALETTE result{};
    if (palette) {
        palette->palVersion = 0x300;
        palette->palNumEntries = static_cast<WORD>(count);
        // The entries run on past the declared one, through the rest of the block.
        BYTE* entries = reinterpret_cast<BYTE*>(palette) + offsetof(LOGPALETTE, palPalEntry);
        for (int i = 0; i < count; ++i) {
            // The table holds blue, green, red; the palette red, green, blue.
            entries[4 * i] = table[4 * i + 2];
            entries[4 * i + 1] = table[4 * i + 1];
            entries[4 * i + 2] = table[4 * i];
            entries[4 * i + 3] = 0;
        }
        result = CreatePalette(palette);
        LocalUnlock(block);
    }
    LocalFree(block);
    return result;
}

void DrawPictureResource(HDC dc, std::int16_t x, std::int16_t y, HGLOBAL resource, DWORD rop)
{
    if (!resource)
        return;
    const auto* bytes = static_cast<const BYTE*>(LockResource(resource));
    if (!bytes)
        return;
    std::size_t available = BytesAvailableAt(bytes).value_or(0);
    PictureSize size{};
    // The whole header and the colour table must be there: CreateDIBitmap reads them all.
    if (available < sizeof(BITMAPINFOHEADER) || !ReadPictureSize(bytes, available, &size) || size.bitsPerPixel == 0
        || PictureRowsOffset(size.bitsPerPixel) > available) {
        GlobalUnlock(resource);
        return;
    }
    int colours = PictureColourCount(size.bitsPerPixel);
    std::size_t rowsAt = PictureRowsOffset(size.bitsPerPixel);
    HPALETTE palette = colours ? MakePicturePalette(bytes + sizeof(BITMAPINFOHEADER), colours) : HPALETTE{};
    HPALETTE previousPalette;
    if (palette) {
        previousPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    HBITMAP bitmap = CreateDIBitmap(dc, header, CBM_INIT, bytes + rowsAt, reinterpret_cast<const BITMAPINFO*>(bytes),
        DIB_RGB_COLORS);
    if (bitmap) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HBITMAP previous = SelectObject(memory, bitmap);
            if (previous) {
                BitBlt(dc, x, y, size.width, size.height, memory, 0, 0, rop);
                SelectObject(memory, previous);
            }
            DeleteDC(memory);
        }
        DeleteObject(bitmap);
    }
    if (palette) {
        SelectPalette(dc, previousPalette, FALSE);
        DeleteObject(palette);
    }
    GlobalUnlock(resource);
}

bool DrawNamedPicture(HDC dc, int x, int y, const char* name, DWORD rop)
{
    HRSRC info = FindResource(AlmanacInstance, name, RT_BITMAP);
    HGLOBAL resource = info ? LoadResource(AlmanacInstance, info) : HGLOBAL{};
    if (!resource)
        return false;
    DrawPictureResource(dc, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), resource, rop);
    FreeResource(resource);
    return true;
}

RECT PicturePanelRect(int clientHeight)
{
    return {0, clientHeight - PanelHeight, PanelRight, clientHeight + 1};
}

void DrawPicturePanel(HDC dc, int clientHeight, HBRUSH brush, const char* pictureName, bool fillOnlyWithPicture)
{
    PictureSize size{};
    bool known = GetPictureSize(AlmanacInstance, pictureName, &size);
    if (fillOnlyWithPicture && !known)
        return;
    HBRUSH oldBrush = SelectObject(dc, brush);
    HPEN oldPen = SelectObject(dc, HPEN{GetStockObject(NULL_PEN)});
    // Without an outline the fill stops one pixel short of the right and bottom corner given.
    RECT panel = PicturePanelRect(clientHeight);
    Rectangle(dc, panel.left, panel.top, panel.right, panel.bottom);
    if (known)
        DrawNamedPicture(dc, PanelInset, clientHeight - size.height - PanelInset, pictureName, SRCAND);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}
