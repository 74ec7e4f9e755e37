// The "BorShade" control: panels and lines that group a dialog's controls, cut
// into the grey face or standing out of it. It is scenery: the mouse goes through
// it and the focus never stops on it.
#include "bwcc_internal.h"
#include "user/controlkit.h"

namespace w16 {

namespace {

// A two-pixel line across the middle of the control (the rest of it is the dialog's face): shadow then light for a dip,
// light then shadow for a bump.
void PaintLine(HDC dc, const RECT& r, bool horizontal, bool dip)
{
    COLORREF first = dip ? BWCC_SHADOW : BWCC_LIGHT;
    COLORREF second = dip ? BWCC_LIGHT : BWCC_SHADOW;
    if (horizontal) {
        int y = (r.bottom - 2) / 2;
        DrawLine(dc, r.left, y, r.right, y, first);
        DrawLine(dc, r.left, y + 1, r.right, y + 1, second);
    } else {
        int x = (r.right - 2) / 2;
        DrawLine(dc, x, r.top, x, r.bottom, first);
        DrawLine(dc, x + 1, r.top, x + 1, r.bottom, second);
    }
}

// A panel with a one-pixel edge: shadow above and left when it is recessed, light
// when it is raised, and the other colour below and right. Inside it is the dialog's
// own face, left as the dialog painted it, so that the panel may stand anywhere in
// the template's order without covering the controls it holds.
void PaintPanel(HDC dc, const RECT& r, bool recessed)
{
    COLORREF topLeft = recessed ? BWCC_SHADOW : BWCC_LIGHT;
    COLORREF bottomRight = recessed ? BWCC_LIGHT : BWCC_SHADOW;
    DrawLine(dc, r.left, r.top, r.right, r.top, topLeft);
    DrawLine(dc, r.left, r.top, r.left, r.bottom, topLeft);
    DrawLine(dc, r.left + 1, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
    DrawLine(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, bottomRight);
}

void PaintShade(HWND hwnd, HDC dc)
{
    RECT r;
    GetClientRect(hwnd, &r);
    switch (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F) {
    case BSS_GROUP: PaintPanel(dc, r, true); break;
    case BSS_HDIP: PaintLine(dc, r, true, true); break;
    case BSS_VDIP: PaintLine(dc, r, false, true); break;
    case BSS_HBUMP: PaintLine(dc, r, true, false); break;
    case BSS_VBUMP: PaintLine(dc, r, false, false); break;
    default: PaintPanel(dc, r, false); break;
    }
}

} // namespace

LRESULT BorShadeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: return AnswerPaint(hwnd, [hwnd](HDC dc) { PaintShade(hwnd, dc); });
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETFOCUS:
        // Given the focus by a program, it hands it back: a panel takes no keys.
        if (HWND before = HandleFromWord<HWND>(wParam); before && IsWindow(before) && before != hwnd)
            SetFocus(before);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
