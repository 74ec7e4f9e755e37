// Device-independent bitmaps: the platform's DIB layout and its decoding into
// device bitmaps, with every byte read checked against the block it lies in.
#pragma once

#include "gdi/surface.h"
#include "kernel/dib_rows.h"
#include "kernel/types.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace w16 {

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD CBM_INIT = 4;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

// The 40-byte header. Rows are bottom-up unless biHeight is negative, each
// padded to a multiple of 4 bytes.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// The colour table follows the header; it has more than one entry in memory.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// The older 12-byte header that bitmaps from some tools still carry.
struct BITMAPCOREHEADER {
    DWORD bcSize = 12;
    WORD bcWidth = 0;
    WORD bcHeight = 0;
    WORD bcPlanes = 1;
    WORD bcBitCount = 0;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// Decodes `bits` laid out as `info` describes into a device bitmap of the
// header's size. Without CBM_INIT the bitmap is made but left black. A null
// handle for anything malformed, truncated or too large; nothing is read out of
// a registered block's bounds.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
    UINT usage);

// For resource loading: a header, colour table and bits in one block.
HBITMAP CreateBitmapFromPackedDib(HDC hdc, const void* packed);

// Where the bits of a packed DIB begin (header plus colour table), if the header makes sense.
std::optional<std::size_t> PackedDibBitsOffset(const void* packed, UINT usage = DIB_RGB_COLORS);

// The decoder on its own, without handles: `palette` (for DIB_PAL_COLORS) maps
// a colour index to a colour. nullptr when the DIB is refused.
using PaletteIndexLookup = COLORREF (*)(WORD index, const void* context);
std::unique_ptr<Surface> DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage = DIB_RGB_COLORS,
    PaletteIndexLookup palette = nullptr, const void* context = nullptr);

} // namespace w16
