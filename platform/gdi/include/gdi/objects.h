// GDI objects: stock objects, solid brushes, pens and device bitmaps, and the
// calls that create, describe and delete them.
#pragma once

#include "gdi/surface.h"
#include "kernel/types.h"

#include <memory>

namespace w16 {

// GetStockObject numbers.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;

// Pen styles. Dashed styles apply to one-pixel pens; wider pens draw solid.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles; every brush of this true-colour layer is solid or hollow.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    int lbHatch = 0;
};

struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth; // only x counts
    COLORREF lopnColor = 0;
};

struct BITMAP {
    int bmType = 0;
    int bmWidth = 0;
    int bmHeight = 0;
    int bmWidthBytes = 0;
    BYTE bmPlanes = 1;
    BYTE bmBitsPixel = 32;
    void* bmBits = nullptr;
};

HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
// Every bitmap is a true-colour device bitmap, whatever DC it is made for.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// FALSE for a zero, stale or foreign handle and for an object selected into a DC;
// TRUE (and nothing happens) for a stock object.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description (BITMAP, LOGBRUSH, LOGPEN, LOGFONT, or the
// entry count of a palette as a WORD) and returns the bytes written; with a
// null buffer, returns the bytes it would write.
int GetObject(HGDIOBJ object, int bufferSize, void* buffer);
BOOL UnrealizeObject(HGDIOBJ object);

// Bitmaps larger than this many pixels are refused rather than allocated.
inline constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;

} // namespace w16
