// What the BWCC sources share: the class procedures and the glyphs of the buttons.
#pragma once

#include "bwcc/bwcc.h"
#include "gdi/gdi.h"

namespace w16 {

LRESULT BorDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT BorBtnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT BorShadeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The three pictures a BorBtn wears beside its text.
enum class Glyph { None, Check, Cross, NoEntry };

// The picture and label of a button with a control number that has its own face
// (IDOK, IDCANCEL, IDYES, IDNO); Glyph::None and null for any other.
Glyph GlyphForId(int id);
const char* LabelForId(int id);

// Draws a glyph into the square of `size` pixels at `origin` by code, any size
// from 8 pixels up. A disabled glyph is etched in the face's shadow colour.
void DrawGlyph(HDC dc, Glyph glyph, POINT origin, int size, bool enabled);

// The face's light and dark edge colours, as the platform's three-dimensional
// controls draw them.
inline constexpr COLORREF BWCC_LIGHT = RGB(255, 255, 255);
inline constexpr COLORREF BWCC_SHADOW = RGB(128, 128, 128);

} // namespace w16
