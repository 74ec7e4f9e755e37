// Drawing: rectangles, lines, pixels, pattern fills and bit-block transfers.
#pragma once

#include "kernel/types.h"

namespace w16 {

// Raster operations (the boolean function of pattern, source and destination
// in the high word); every one of the 256 functions is carried out.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// With a pen, the outline covers left..right-1 and top..bottom-1 and the brush
// fills inside it; with the null pen the fill stops one pixel short of right and
// bottom, as on the platform.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
// Fills left..right-1, top..bottom-1.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border of the brush's colour just inside the rectangle.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC hdc, const RECT* rect);
// A dotted border drawn by inversion, so drawing it twice removes it.
void DrawFocusRect(HDC hdc, const RECT* rect);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);

// Returns the previous position, x in the low word.
DWORD MoveTo(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// Draws from the current position up to, not including, (x, y), and moves there.
BOOL LineTo(HDC hdc, int x, int y);

// The colour set, or CLR_INVALID outside the clip.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

// Clipped to the destination's clip and to both surfaces.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

} // namespace w16
