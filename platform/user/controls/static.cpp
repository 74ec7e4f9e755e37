// The static control: text left, centred or right with word wrap, frames and filled rectangles.
#include "control.h"

namespace w16 {

namespace {

// Works in two stages. The rectangle and frame kinds fill or outline the client area with one
// system colour and return before any text work; the text kinds get a background brush, fill the
// area and draw the window text over it. That fill is needed because StaticProc answers
// WM_ERASEBKGND without painting anything.
void PaintStatic(HWND hwnd, HDC dc)
{
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    RECT client;
    GetClientRect(hwnd, &client);
    // The low four bits hold one kind, not separate flags, so they are compared as a whole number.
    // A style of 0x82 gives kind 2, SS_RIGHT, and its 0x80 bit is tested later as SS_NOPREFIX.
    DWORD kind = style & 0x0F;
    auto solid = [&](int index, bool frame) {
        HBRUSH brush = SystemColourBrush(index);
        if (frame)
            FrameRect(dc, &client, brush);
        else
            FillRect(dc, &client, brush);
    };
    switch (kind) {
    case SS_BLACKRECT: solid(COLOR_WINDOWFRAME, false); return;
    case SS_GRAYRECT: solid(COLOR_BACKGROUND, false); return;
    case SS_WHITERECT: solid(COLOR_WINDOW, false); return;
    case SS_BLACKFRAME: solid(COLOR_WINDOWFRAME, true); return;
    case SS_GRAYFRAME: solid(COLOR_BACKGROUND, true); return;
    case SS_WHITEFRAME: solid(COLOR_WINDOW, true); return;
    case SS_ICON: return;
    default: break;
    }
    HBRUSH brush = ControlColours(hwnd, dc, CTLCOLOR_STATIC);
    FillRect(dc, &client, brush);
    UINT format = DT_EXPANDTABS;
    switch (kind) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    int length = GetWindowTextLength(hwnd);
    // The extra byte is for the terminator: five characters need six bytes, and an empty text
    // still needs one.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    // Set after ControlColours, so grey replaces whatever text colour the device context holds by
    // then.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), length, &client, format);
    SelectObject(dc, old);
}

} // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE: SetState(hwnd, std::make_unique<ControlState>()); return 0;
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT: return AnswerPaint(hwnd, [hwnd](HDC dc) { PaintStatic(hwnd, dc); });
    case WM_ERASEBKGND: return 1; // the paint fills the background itself
    case WM_SETTEXT:
        DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // Statics let clicks through to the window beneath, as on the platform.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
