// The button control: push and default push buttons, check boxes, radio buttons and group boxes.
#include "control.h"

namespace w16 {

namespace {

// Per-window state, attached on WM_CREATE and dropped on WM_NCDESTROY. Pressed and tracking are
// separate because dragging off a held button clears pressed while tracking stays set, and a press
// with the space bar sets pressed without tracking.
struct ButtonState final : ControlState {
    bool pressed = false;  // drawn pushed in
    bool tracking = false; // the mouse went down on it and is held
    bool focused = false;
    // Holds whatever BM_SETCHECK was given; the painting treats every nonzero value as checked.
    int check = 0;
};

// The button kind is a number in the low four style bits, not a set of flags, so callers compare
// it for equality. A style of 0x50010001 gives kind 1.
DWORD Kind(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F;
}

// User and owner-draw buttons count as push buttons here, for painting as well as for the dialog
// code. Every other kind goes to PaintCheck.
bool IsPush(DWORD kind)
{
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON || kind == BS_OWNERDRAW;
}

std::string TextOf(HWND hwnd)
{
    int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void PaintPush(HWND hwnd, HDC dc, const ButtonState& s, bool isDefault)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // The parent's brush shows only at the rounded corners; the face is the button colour.
    HBRUSH back = ControlColours(hwnd, dc, CTLCOLOR_BTN);
    FillRect(dc, &r, back);
    COLORREF black = RGB(0, 0, 0);
    int w = r.right, h = r.bottom;
    // A default button gets a second black ring inside the first, and its face shrinks to match:
    // at 60 by 20 the face runs from 2,2 to 58,18.
    int edge = isDefault ? 2 : 1;
    for (int i = 0; i < edge; ++i) {
        DrawLine(dc, 1, i, w - 1, i, black);
        DrawLine(dc, 1, h - 1 - i, w - 1, h - 1 - i, black);
        DrawLine(dc, i, 1, i, h - 1, black);
        DrawLine(dc, w - 1 - i, 1, w - 1 - i, h - 1, black);
    }
    RECT face{edge, edge, w - edge, h - edge};
    HBRUSH faceBrush = SystemColourBrush(COLOR_BTNFACE);
    FillRect(dc, &face, faceBrush);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // A pressed face has one line of shadow at the top and left. A raised one has a bevel two
    // pixels deep, each inner line shortened by one so that light and shadow meet on a slant at
    // the corners.
    if (s.pressed) {
        DrawLine(dc, face.left, face.top, face.right, face.top, shadow);
        DrawLine(dc, face.left, face.top, face.left, face.bottom, shadow);
    } else {
        for (int i = 0; i < 2; ++i) {
            DrawLine(dc, face.left, face.top + i, face.right - 1 - i, face.top + i, light);
            DrawLine(dc, face.left + i, face.top, face.left + i, face.bottom - 1 - i, light);
            DrawLine(dc, face.left + i, face.bottom - 1 - i, face.right, face.bottom - 1 - i, shadow);
            DrawLine(dc, face.right - 1 - i, face.top + i, face.right - 1 - i, face.bottom, shadow);
        }
    }
    RECT text = face;
    // The label moves one pixel down and right with the press, and the focus rectangle follows
    // because it is worked out from the same rectangle.
    if (s.pressed)
        OffsetRect(&text, 1, 1);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(hwnd) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
    std::string label = TextOf(hwnd);
    DrawText(dc, label.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (s.focused) {
        RECT extent = text;
        // DT_CALCRECT only measures. The size is then centred by hand and widened by 2 pixels
        // across and 1 down: in a text area from 2 to 58, a label 30 wide gets a focus rectangle
        // from 13 to 47.
        DrawText(dc, label.c_str(), -1, &extent, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_CALCRECT);
        int width = extent.right - extent.left, height = extent.bottom - extent.top;
        RECT focus{(text.left + text.right - width) / 2 - 2, (text.top + text.bottom - height) / 2 - 1,
            (text.left + text.right + width) / 2 + 2, (text.top + text.bottom + height) / 2 + 1};
        // A label wider than the button would push the focus rectangle over the border, so it is
        // cut to the face.
        IntersectRect(&focus, &focus, &face);
        DrawFocusRect(dc, &focus);
    }
    SelectObject(dc, old);
}

void PaintCheck(HWND hwnd, HDC dc, const ButtonState& s, DWORD kind)
{
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH back = ControlColours(hwnd, dc, CTLCOLOR_BTN);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    std::string label = TextOf(hwnd);
    if (kind == BS_GROUPBOX) {
        // The frame starts 8 pixels down, so its top line runs behind the middle of the 16-pixel
        // caption strip. Opaque text then blanks the line behind the letters. The interior is not
        // filled, so what is already drawn there stays.
        RECT frame{r.left, r.top + 8, r.right, r.bottom};
        FrameRect(dc, &frame, HBRUSH{GetStockObject(BLACK_BRUSH)});
        RECT text{r.left + 8, r.top, r.right - 8, r.top + 16};
        SetBkMode(dc, OPAQUE);
        DrawText(dc, label.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE);
        SelectObject(dc, old);
        return;
    }
    FillRect(dc, &r, back);
    int box = 12;
    // The box is centred on the height: a control 20 high has it from 4 to 16.
    int top = (r.bottom - box) / 2;
    RECT boxRect{0, top, box, top + box};
    FillRect(dc, &boxRect, HBRUSH{GetStockObject(WHITE_BRUSH)});
    FrameRect(dc, &boxRect, HBRUSH{GetStockObject(BLACK_BRUSH)});
    if (s.check) {
        bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
        if (radio) {
            RECT dot{3, top + 3, box - 3, top + box - 3};
            FillRect(dc, &dot, HBRUSH{GetStockObject(BLACK_BRUSH)});
        } else {
            DrawLine(dc, 2, top + 2, box - 2, top + box - 2, RGB(0, 0, 0));
            DrawLine(dc, box - 3, top + 2, 1, top + box - 2, RGB(0, 0, 0));
        }
    }
    RECT text{box + 4, r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Unlike on a push button, the focus rectangle surrounds the whole text area and not the
    // measured label.
    if (s.focused)
        DrawFocusRect(dc, &text);
    SelectObject(dc, old);
}

// Shared end of a mouse click and a space-bar click. The automatic kinds change their check before
// the parent is told, so a handler that asks with BM_GETCHECK gets the new value; other kinds keep
// theirs as it was. Notify stays last because the handler may destroy the window, and the state
// with it.
void Clicked(HWND hwnd, ButtonState& s)
{
    DWORD kind = Kind(hwnd);
    if (kind == BS_AUTOCHECKBOX)
        s.check = !s.check;
    else if (kind == BS_AUTORADIOBUTTON)
        s.check = 1;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, BN_CLICKED);
}

LRESULT OnPaint(HWND hwnd, const ButtonState* s)
{
    return AnswerPaint(hwnd, [&](HDC dc) {
        if (!s)
            return;
        DWORD kind = Kind(hwnd);
        if (IsPush(kind))
            PaintPush(hwnd, dc, *s, kind == BS_DEFPUSHBUTTON);
        else
            PaintCheck(hwnd, dc, *s, kind);
    });
}

LRESULT OnFocus(HWND hwnd, ButtonState* s, bool focused)
{
    if (s) {
        s->focused = focused;
        // Losing the focus mid-press lets the button go without a click.
        if (!focused && s->pressed) {
            s->pressed = s->tracking = false;
            ReleaseCapture();
        }
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, ButtonState* s)
{
    if (!s)
        return 0;
    SetCapture(hwnd);
    SetFocus(hwnd);
    s->tracking = s->pressed = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// While the mouse is held, the button is drawn pushed only with the pointer over it.
LRESULT OnMouseMove(HWND hwnd, ButtonState* s, LPARAM lParam)
{
    if (!s || !s->tracking)
        return 0;
    RECT r;
    GetClientRect(hwnd, &r);
    bool inside = PtInRect(&r, PointFromLParam(lParam)) != 0;
    if (inside != s->pressed) {
        s->pressed = inside;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, ButtonState* s)
{
    if (!s || !s->tracking)
        return 0;
    bool click = s->pressed;
    s->tracking = s->pressed = false;
    ReleaseCapture();
    InvalidateRect(hwnd, nullptr, FALSE);
    if (click)
        Clicked(hwnd, *s);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ButtonState* s, WPARAM key)
{
    if (s && key == VK_SPACE && !s->pressed) {
        s->pressed = true;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT OnKeyUp(HWND hwnd, ButtonState* s, WPARAM key)
{
    if (s && key == VK_SPACE && s->pressed) {
        s->pressed = false;
        Clicked(hwnd, *s);
    }
    return 0;
}

LRESULT DialogCode(HWND hwnd)
{
    DWORD kind = Kind(hwnd);
    if (kind == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (IsPush(kind))
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

LRESULT SetCheck(HWND hwnd, ButtonState* s, WPARAM check)
{
    if (s) {
        s->check = check;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT SetPushed(HWND hwnd, ButtonState* s, bool pushed)
{
    if (s) {
        s->pressed = pushed;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT SetStyle(HWND hwnd, WPARAM style, bool redraw)
{
    SetWindowLong(hwnd, GWL_STYLE,
        static_cast<LONG>((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ~0x0Fu) | (style & 0x0F)));
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

} // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result))
        return result;
    auto* s = StateAs<ButtonState>(hwnd);
    switch (message) {
    case WM_CREATE: SetState(hwnd, std::make_unique<ButtonState>()); return 0;
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT: return OnPaint(hwnd, s);
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT:
        DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS: return OnFocus(hwnd, s, true);
    case WM_KILLFOCUS: return OnFocus(hwnd, s, false);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnLButtonDown(hwnd, s);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(hwnd, s);
    case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam);
    case WM_KEYUP: return OnKeyUp(hwnd, s, wParam);
    case WM_GETDLGCODE: return DialogCode(hwnd);
    case BM_GETCHECK: return s ? s->check : 0;
    case BM_SETCHECK: return SetCheck(hwnd, s, wParam);
    case BM_GETSTATE: return s ? (s->check | (s->pressed ? 4 : 0) | (s->focused ? 8 : 0)) : 0;
    case BM_SETSTATE: return SetPushed(hwnd, s, wParam != 0);
    case BM_SETSTYLE: return SetStyle(hwnd, wParam, LOWORD(static_cast<DWORD>(lParam)) != 0);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
