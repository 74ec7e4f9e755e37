// Reading and drawing the almanac's bitmap resources.
#include "almanac/ui/pictures.h"

#include "gdi/gdi.h"
#include "kernel/memory.h"
#include "kernel/resource.h"

#include <cstddef>
#include <cstring>

using namespace w16;

HINSTANCE AlmanacInstance;

static const int PaletteBlockSize = 1032; // the palette header and 256 entries

static WORD ReadWord(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

bool GetPictureSize(const char* name, WORD* width, WORD* height, WORD* bitsPerPixel)
{
    HRSRC info = FindResource(AlmanacInstance, name, RT_BITMAP);
    HGLOBAL resource = info ? LoadResource(AlmanacInstance, info) : HGLOBAL{};
    if (!resource)
        return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(resource));
    // The header's fields must lie inside the resource before they are read.
    if (!bytes || SizeofResource(AlmanacInstance, info) < 16) {
        if (bytes)
            GlobalUnlock(resource);
        FreeResource(resource);
        return false;
    }
    if (width)
        *width = ReadWord(bytes + 4);
    if (height)
        *height = ReadWord(bytes + 8);
    if (bitsPerPixel)
        *bitsPerPixel = ReadWord(bytes + 14);
    GlobalUnlock(resource);
    FreeResource(resource);
    return true;
}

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
    WORD bits = available >= 40 ? ReadWord(bytes + 14) : 0;
    // Pictures of more than 8 bits a pixel have no colour table: their rows follow the header.
    int colours = bits == 0 ? 0 : bits <= 8 ? 1 << bits : 0;
    std::size_t rowsAt = 40 + 4 * static_cast<std::size_t>(colours);
    if (bits == 0 || rowsAt > available) {
        GlobalUnlock(resource);
        return;
    }
    HPALETTE palette = colours ? MakePicturePalette(bytes + 40, colours) : HPALETTE{};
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
                BitBlt(dc, x, y, ReadWord(bytes + 4), ReadWord(bytes + 8), memory, 0, 0, rop);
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

void DrawPicturePanel(HDC dc, int clientHeight, HBRUSH brush, const char* pictureName, bool fillOnlyWithPicture)
{
    WORD width = 0, height = 0, bits = 0;
    bool known = GetPictureSize(pictureName, &width, &height, &bits);
    if (fillOnlyWithPicture && !known)
        return;
    HBRUSH oldBrush = SelectObject(dc, brush);
    HPEN oldPen = SelectObject(dc, HPEN{GetStockObject(NULL_PEN)});
    // Without an outline the fill stops one pixel short of the right and bottom corner given.
    Rectangle(dc, 0, clientHeight - 158, 156, clientHeight + 1);
    if (known)
        DrawNamedPicture(dc, 2, clientHeight - height - 2, pictureName, SRCAND);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}
