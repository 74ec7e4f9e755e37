// Text output: TextOut, extents and DrawText's formatted, wrapped text.
//
// Strings are Windows-1252 bytes; each byte is drawn as its Unicode character.
#pragma once

#include "kernel/types.h"

namespace w16 {

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_TABSTOP = 0x0080;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_EXTERNALLEADING = 0x0200;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Draws at (x, y) as SetTextAlign places it, in the text colour; in OPAQUE mode
// the text's cell box is filled with the background colour first.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
// cx in the low word, cy in the high word.
DWORD GetTextExtent(HDC hdc, const char* text, int count);
BOOL GetTextExtentPoint(HDC hdc, const char* text, int count, SIZE* size);

// count -1: up to the terminating zero. Returns the height of the text (with
// DT_VCENTER or DT_BOTTOM, from the rectangle's top to the text's bottom).
// With DT_CALCRECT the rectangle is fitted to the text and nothing is drawn.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);

} // namespace w16
