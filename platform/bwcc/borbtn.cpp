// The "BorBtn" push button: a grey face with a glyph and a label chosen by the
// control number (OK, Cancel, Yes, No), or the window's own text for any other
// number; a thick black frame when it is the default.
//
// Sections: state and layout; painting; the class procedure.
#include "bwcc_internal.h"
#include "user/controlkit.h"
#include "user/controls.h"

#include <algorithm>
#include <string>

namespace w16 {

// --- State and layout -------------------------------------------------------------

namespace {

struct BorButton final : ControlState {
    bool pressed = false;  // drawn sunk in
    bool tracking = false; // the mouse went down on it and is held
    bool focused = false;
};

bool IsDefault(HWND hwnd)
{
    return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F) == BS_DEFPUSHBUTTON;
}

std::string TextOf(HWND hwnd)
{
    int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Where the glyph and the label go inside the bevel: side by side and centred as a
// pair, the glyph as large as the height allows (up to 18 pixels) and shrunk to
// make room for a long label; the glyph above the label when it would shrink
// below 10 pixels and the height has room; the label alone when neither fits.
struct Layout {
    int glyphSize = 0;
    POINT glyph{};
    RECT label{};
};

Layout LayOut(const RECT& inner, SIZE text, bool hasGlyph)
{
    Layout out;
    constexpr int Gap = 3, Least = 10;
    int width = inner.right - inner.left, height = inner.bottom - inner.top;
    int cy = (inner.top + inner.bottom) / 2;
    int byHeight = hasGlyph ? std::min(height - 12, 18) : 0;
    // Two pixels each side are the focus rectangle's.
    int size = std::min(byHeight, width - 4 - Gap - text.cx);
    if (size >= Least) {
        int left = inner.left + (width - (size + Gap + text.cx)) / 2;
        out.glyphSize = size;
        out.glyph = {left, cy - size / 2};
        int x = left + size + Gap;
        out.label = {x, cy - text.cy / 2, x + text.cx, cy - text.cy / 2 + text.cy};
        return out;
    }
    size = std::min(byHeight, height - text.cy - 2);
    if (size >= Least) {
        int top = inner.top + (height - (size + text.cy)) / 2;
        out.glyphSize = size;
        out.glyph = {inner.left + (width - size) / 2, top};
        out.label = {inner.left, top + size, inner.right, top + size + text.cy};
        return out;
    }
    out.label = {inner.left, cy - text.cy / 2, inner.right, cy - text.cy / 2 + text.cy};
    return out;
}

// --- Painting -----------------------------------------------------------------------

void Bevel(HDC dc, const RECT& r, int width, COLORREF topLeft, COLORREF bottomRight)
{
    for (int i = 0; i < width; ++i) {
        DrawLine(dc, r.left, r.top + i, r.right - i, r.top + i, topLeft);
        DrawLine(dc, r.left + i, r.top, r.left + i, r.bottom - i, topLeft);
        DrawLine(dc, r.left + i + 1, r.bottom - 1 - i, r.right, r.bottom - 1 - i, bottomRight);
        DrawLine(dc, r.right - 1 - i, r.top + i + 1, r.right - 1 - i, r.bottom, bottomRight);
    }
}

void PaintButton(HWND hwnd, HDC dc, const BorButton& s)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The parent's brush shows only at the cut corners.
    FillRect(dc, &r, ControlColours(hwnd, dc, CTLCOLOR_BTN));
    int w = r.right, h = r.bottom;
    int edge = IsDefault(hwnd) ? 2 : 1;
    COLORREF black = RGB(0, 0, 0);
    for (int i = 0; i < edge; ++i) {
        DrawLine(dc, 1, i, w - 1, i, black);
        DrawLine(dc, 1, h - 1 - i, w - 1, h - 1 - i, black);
        DrawLine(dc, i, 1, i, h - 1, black);
        DrawLine(dc, w - 1 - i, 1, w - 1 - i, h - 1, black);
    }
    RECT face{edge, edge, w - edge, h - edge};
    HBRUSH grey = HBRUSH{GetStockObject(LTGRAY_BRUSH)};
    FillRect(dc, &face, grey);
    // Pressed, the light falls the other way and everything on the face sinks a pixel.
    if (s.pressed)
        Bevel(dc, face, 2, BWCC_SHADOW, BWCC_LIGHT);
    else
        Bevel(dc, face, 2, BWCC_LIGHT, BWCC_SHADOW);
    // What sits on the face keeps its place whether the frame is thick or thin.
    RECT inner{4, 4, w - 4, h - 4};
    if (s.pressed)
        OffsetRect(&inner, 1, 1);

    int id = GetDlgCtrlID(hwnd);
    Glyph glyph = GlyphForId(id);
    std::string label = TextOf(hwnd);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    RECT extent{0, 0, 0, 0};
    DrawText(dc, label.c_str(), -1, &extent, DT_SINGLELINE | DT_CALCRECT);
    Layout layout = LayOut(inner, {extent.right - extent.left, extent.bottom - extent.top}, glyph != Glyph::None);
    bool enabled = IsWindowEnabled(hwnd) != 0;
    if (layout.glyphSize)
        DrawGlyph(dc, glyph, layout.glyph, layout.glyphSize, enabled);
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_CENTER | DT_SINGLELINE | DT_VCENTER;
    if (enabled) {
        SetTextColor(dc, RGB(0, 0, 0));
        DrawText(dc, label.c_str(), -1, &layout.label, format);
    } else {
        // Etched: a white copy a pixel down and right under the shadow-grey text.
        RECT lower = layout.label;
        OffsetRect(&lower, 1, 1);
        SetTextColor(dc, BWCC_LIGHT);
        DrawText(dc, label.c_str(), -1, &lower, format);
        SetTextColor(dc, BWCC_SHADOW);
        DrawText(dc, label.c_str(), -1, &layout.label, format);
    }
    if (s.focused) {
        RECT focus = layout.label;
        int cx = (focus.left + focus.right) / 2, textWidth = extent.right - extent.left;
        focus = {cx - textWidth / 2 - 2, focus.top - 1, cx + (textWidth + 1) / 2 + 2, focus.bottom + 1};
        IntersectRect(&focus, &focus, &inner);
        DrawFocusRect(dc, &focus);
    }
    SelectObject(dc, old);
}

void Press(HWND hwnd, BorButton& s, bool pressed)
{
    if (s.pressed != pressed) {
        s.pressed = pressed;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

LRESULT OnCreate(HWND hwnd)
{
    SetState(hwnd, std::make_unique<BorButton>());
    // Templates call every one of these "Button"; the number says which it is, and
    // its label is its text, so that its mnemonic works like any button's.
    if (const char* label = LabelForId(GetDlgCtrlID(hwnd)))
        DefWindowProc(hwnd, WM_SETTEXT, 0, LParamFromPointer(label));
    return 0;
}

LRESULT OnPaint(HWND hwnd, const BorButton* s)
{
    return AnswerPaint(hwnd, [&](HDC dc) {
        if (s)
            PaintButton(hwnd, dc, *s);
    });
}

LRESULT OnFocus(HWND hwnd, BorButton* s, bool focused)
{
    if (s) {
        s->focused = focused;
        // Losing the focus lets the button go without a click.
        if (!focused && s->tracking) {
            s->tracking = false;
            ReleaseCapture();
        }
        if (!focused)
            s->pressed = false;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, BorButton* s)
{
    if (!s)
        return 0;
    SetCapture(hwnd);
    SetFocus(hwnd);
    s->tracking = true;
    Press(hwnd, *s, true);
    return 0;
}

// While the mouse is held, the button is drawn pushed only with the pointer over it.
LRESULT OnMouseMove(HWND hwnd, BorButton* s, LPARAM lParam)
{
    if (!s || !s->tracking)
        return 0;
    RECT r;
    GetClientRect(hwnd, &r);
    Press(hwnd, *s, PtInRect(&r, PointFromLParam(lParam)) != 0);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, BorButton* s)
{
    if (!s || !s->tracking)
        return 0;
    bool click = s->pressed;
    s->tracking = false;
    ReleaseCapture();
    Press(hwnd, *s, false);
    if (click)
        Notify(hwnd, BN_CLICKED);
    return 0;
}

LRESULT OnKeyUp(HWND hwnd, BorButton* s, WPARAM key)
{
    if (s && key == VK_SPACE && s->pressed) {
        Press(hwnd, *s, false);
        Notify(hwnd, BN_CLICKED);
    }
    return 0;
}

LRESULT SetStyle(HWND hwnd, WPARAM wParam, bool redraw)
{
    // Only the default and the plain push button are ours to be; the dialog manager
    // moves the default with this.
    DWORD kind = (wParam & 0x0F) == BS_DEFPUSHBUTTON ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0Fu) | kind));
    if (redraw)
        InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

} // namespace

// --- The class procedure ----------------------------------------------------------------

LRESULT BorBtnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result))
        return result;
    auto* s = StateAs<BorButton>(hwnd);
    switch (message) {
    case WM_CREATE: return OnCreate(hwnd);
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT: return OnPaint(hwnd, s);
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT:
        DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_SETFOCUS: return OnFocus(hwnd, s, true);
    case WM_KILLFOCUS: return OnFocus(hwnd, s, false);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnLButtonDown(hwnd, s);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(hwnd, s);
    case WM_KEYDOWN:
        if (s && wParam == VK_SPACE)
            Press(hwnd, *s, true);
        return 0;
    case WM_KEYUP: return OnKeyUp(hwnd, s, wParam);
    // A button that is not the default does not tell the dialog manager it is a
    // push button: Enter then presses the dialog's default whichever button has
    // the focus (a yes/no box answers Yes to Enter even with the focus on No), and
    // the default's frame stays where it is. Space presses the focused one.
    case WM_GETDLGCODE: return DLGC_BUTTON | (IsDefault(hwnd) ? DLGC_DEFPUSHBUTTON : 0);
    case BM_GETSTATE: return s ? ((s->pressed ? 4 : 0) | (s->focused ? 8 : 0)) : 0;
    case BM_SETSTATE:
        if (s)
            Press(hwnd, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE: return SetStyle(hwnd, wParam, LOWORD(static_cast<DWORD>(lParam)) != 0);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
