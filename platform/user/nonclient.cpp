// The non-client area in the Windows 3.1 manner: frames, the caption bar with its
// system-menu, minimise and maximise boxes, active and inactive; hit testing;
// and the system metrics that size them.
#include "backend/backend.h"
#include "controls/control.h"
#include "gdi/gdi.h"
#include "internal.h"
#include "kernel/icon.h"
#include "user/user.h"

namespace w16 {

namespace {

// Caption-bar boxes are square and as tall as the bar.
constexpr int BoxSize = 18;

struct CaptionLayout {
    bool caption = false;
    RECT bar;    // window coordinates
    RECT sysBox; // empty when the window has no system menu
    RECT minBox; // empty when absent
    RECT maxBox; // empty when absent
};

CaptionLayout LayoutCaption(const Window* w)
{
    CaptionLayout l;
    if (w->IsChild() || (w->style & WS_CAPTION) != WS_CAPTION)
        return l;
    RECT in = NonClientInsets(w);
    int width = w->rect.right - w->rect.left;
    int frame = in.left;
    l.caption = true;
    l.bar = {frame, frame, width - frame, frame + GetSystemMetrics(SM_CYCAPTION) - 2};
    int right = l.bar.right;
    if (w->style & WS_MAXIMIZEBOX) {
        l.maxBox = {right - BoxSize, l.bar.top, right, l.bar.bottom};
        right -= BoxSize + 1;
    }
    if (w->style & WS_MINIMIZEBOX) {
        l.minBox = {right - BoxSize, l.bar.top, right, l.bar.bottom};
        right -= BoxSize + 1;
    }
    if (w->style & WS_SYSMENU)
        l.sysBox = {l.bar.left, l.bar.top, l.bar.left + BoxSize, l.bar.bottom};
    return l;
}

void Fill(HDC dc, RECT r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A raised grey box with a black triangle, pointing up or down, or both for "restore".
void DrawSizeBox(HDC dc, RECT r, bool up, bool down)
{
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    DrawLine(dc, r.left, r.top, r.right - 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, r.left, r.top, r.left, r.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, GetSysColor(COLOR_BTNSHADOW));
    int cx = (r.left + r.right) / 2;
    auto triangle = [&](int tipY, int dir) {
        for (int i = 0; i < 4; ++i)
            DrawLine(dc, cx - i, tipY + dir * i, cx + i + 1, tipY + dir * i, RGB(0, 0, 0));
    };
    int cy = (r.top + r.bottom) / 2;
    if (up && down) {
        triangle(cy - 6, 1);
        triangle(cy + 5, -1);
    } else if (up) {
        triangle(cy - 2, 1);
    } else if (down) {
        triangle(cy + 1, -1);
    }
}

} // namespace

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HPEN old = SelectObject(dc, pen);
    MoveTo(dc, x1, y1);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return ActiveBackend().ScreenSize().cx;
    case SM_CYSCREEN: return ActiveBackend().ScreenSize().cy;
    case SM_CYFULLSCREEN: return ActiveBackend().ScreenSize().cy - 20;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 28;
    case SM_CXSIZE:
    case SM_CYSIZE: return BoxSize;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

UINT GetDoubleClickTime()
{
    // The platform's default; the X11 back end counts the desktop's clicks with
    // the same time, so the layer and the desktop agree on what a double-click is.
    return 500;
}

void PaintNonClient(Window* w)
{
    if (!w || !(w->style & WS_VISIBLE))
        return;
    RECT in = NonClientInsets(w);
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0)
        return;
    HDC dc = GetWindowDC(w->self);
    if (!dc)
        return;
    int width = w->rect.right - w->rect.left;
    int height = w->rect.bottom - w->rect.top;
    bool active = !w->IsChild() && GetActiveWindow() == w->self;
    COLORREF frameColour = GetSysColor(COLOR_WINDOWFRAME);
    RECT whole{0, 0, width, height};
    HBRUSH black = HBRUSH{GetStockObject(BLACK_BRUSH)};
    if (in.left > 0)
        FrameRect(dc, &whole, black);
    if (in.left > 1) {
        // Dialog frames wear the caption's colour; sizing frames the border colour.
        bool dialogFrame = !(w->style & WS_THICKFRAME);
        COLORREF band = dialogFrame ? GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)
                                    : GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        Fill(dc, {1, 1, width - 1, in.top}, band);
        Fill(dc, {1, 1, in.left, height - 1}, band);
        Fill(dc, {width - in.right, 1, width - 1, height - 1}, band);
        Fill(dc, {1, height - in.bottom, width - 1, height - 1}, band);
        RECT inner{in.left - 1, in.left - 1, width - in.right + 1, height - in.bottom + 1};
        FrameRect(dc, &inner, black);
    }
    // Over the frame's bands, which span the whole insets they sit in.
    PaintWindowScrollBars(w, dc);
    PaintMenuBar(w, dc);
    CaptionLayout l = LayoutCaption(w);
    if (l.caption) {
        Fill(dc, l.bar, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        DrawLine(dc, l.bar.left, l.bar.bottom, l.bar.right, l.bar.bottom, frameColour);
        RECT textArea = l.bar;
        if (!IsRectEmpty(&l.sysBox)) {
            Fill(dc, l.sysBox, GetSysColor(COLOR_BTNFACE));
            // The box shows a bar like the space bar that also opens it.
            int midY = (l.sysBox.top + l.sysBox.bottom) / 2;
            Fill(dc, {l.sysBox.left + 3, midY - 1, l.sysBox.right - 3, midY + 2}, RGB(255, 255, 255));
            RECT barFrame{l.sysBox.left + 2, midY - 2, l.sysBox.right - 2, midY + 3};
            FrameRect(dc, &barFrame, black);
            DrawLine(dc, l.sysBox.right, l.bar.top, l.sysBox.right, l.bar.bottom, frameColour);
            textArea.left = l.sysBox.right + 1;
        }
        if (!IsRectEmpty(&l.minBox)) {
            DrawSizeBox(dc, l.minBox, false, true);
            DrawLine(dc, l.minBox.left - 1, l.bar.top, l.minBox.left - 1, l.bar.bottom, frameColour);
            textArea.right = l.minBox.left - 1;
        }
        if (!IsRectEmpty(&l.maxBox)) {
            DrawSizeBox(dc, l.maxBox, true, w->maximized);
            DrawLine(dc, l.maxBox.left - 1, l.bar.top, l.maxBox.left - 1, l.bar.bottom, frameColour);
            if (IsRectEmpty(&l.minBox))
                textArea.right = l.maxBox.left - 1;
        }
        HFONT oldFont = SelectObject(dc, HFONT{GetStockObject(SYSTEM_FONT)});
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        DrawText(dc, w->text.c_str(), -1, &textArea, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
    ReleaseDC(w->self, dc);
}

int HitTestNonClient(Window* w, POINT screen)
{
    RECT bounds;
    GetWindowRect(w->self, &bounds);
    if (!PtInRect(&bounds, screen))
        return HTNOWHERE;
    POINT client = screen;
    ScreenToClient(w->self, &client);
    RECT clientRect = ClientRectOf(w);
    if (PtInRect(&clientRect, client))
        return HTCLIENT;
    CaptionLayout l = LayoutCaption(w);
    POINT local{screen.x - bounds.left, screen.y - bounds.top};
    RECT vertical = ScrollBarRectOnWindow(w, SB_VERT);
    RECT horizontal = ScrollBarRectOnWindow(w, SB_HORZ);
    RECT menuBar = MenuBarRect(w);
    if (PtInRect(&menuBar, local))
        return HTMENU;
    if (PtInRect(&vertical, local))
        return HTVSCROLL;
    if (PtInRect(&horizontal, local))
        return HTHSCROLL;
    if (l.caption && PtInRect(&l.bar, local)) {
        if (PtInRect(&l.sysBox, local))
            return HTSYSMENU;
        if (PtInRect(&l.minBox, local))
            return HTMINBUTTON;
        if (PtInRect(&l.maxBox, local))
            return HTMAXBUTTON;
        return HTCAPTION;
    }
    return HTBORDER;
}

RECT SystemMenuBoxOnScreen(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return {};
    CaptionLayout l = LayoutCaption(w);
    RECT box = l.sysBox;
    OffsetRect(&box, w->rect.left, w->rect.top);
    return box;
}

} // namespace w16
