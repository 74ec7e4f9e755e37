// The platform's default handling of window messages, and minimising, maximising and restoring.
#include "backend/backend.h"
#include "controls/control.h"
#include "gdi/gdi.h"
#include "internal.h"
#include "user/user.h"

#include <algorithm>
#include <cstring>

namespace w16 {

namespace {

// Copies at most size - 1 characters, adds the terminator and returns the count without it:
// "Hello" into a buffer of 4 leaves "Hel" and returns 3. A size of zero must be turned away first,
// or size - 1u would wrap round to a huge limit.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM lParam)
{
    char* buffer = LParamAs<char>(lParam);
    if (!buffer || size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Moves a window with the mouse held down on its caption, until the button comes up.
void DragWindow(Window* w, POINT start)
{
    // The loop uses only this handle and the saved rectangle, not w, because a dispatched message
    // may run code that destroys the window.
    HWND hwnd = w->self;
    RECT origin = w->rect;
    SetCapture(hwnd);
    MSG msg;
    // The drag also ends when something else takes the capture, or when GetMessage returns zero
    // for WM_QUIT.
    while (GetCapture() == hwnd && GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            POINT at = msg.pt;
            // Each position is the original corner plus the whole mouse travel, so rounding or
            // skipped moves cannot add up. With the left edge at 100 and a start at 150, a pointer
            // at 170 puts the edge at 120.
            SetWindowPos(hwnd, HWND{}, origin.left + at.x - start.x, origin.top + at.y - start.y, 0, 0,
                SWP_NOSIZE | SWP_NOZORDER);
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, HWND{}, origin.left, origin.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            break;
        }
        DispatchMessage(&msg);
    }
    // This loop has taken the quit message off the queue, so it is posted again for the loop
    // outside to see.
    if (msg.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(msg.wParam));
    ReleaseCapture();
}

} // namespace

void MinimizeWindow(Window* w)
{
    if (w->minimized || w->IsChild())
        return;
    HWND hwnd = w->self;
    // The flag and the style bit must change together, and before the activation below sends
    // messages to other windows.
    w->minimized = true;
    w->style |= WS_MINIMIZE;
    if (GetActiveWindow() == hwnd) {
        // The next window down takes the activation, as the minimised one leaves the screen.
        for (HWND h : TopLevelWindows()) {
            Window* other = WindowOf(h);
            // The first window that is visible, not minimised and not disabled is taken. If none
            // fits, the activation is left as it is.
            if (other && other != w && (other->style & WS_VISIBLE) && !other->minimized
                && !(other->style & WS_DISABLED)) {
                SetActiveWindow(h);
                break;
            }
        }
    }
    PublishTopLevels();
    SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

void RestoreWindow(Window* w)
{
    HWND hwnd = w->self;
    // Minimised is undone before maximised, one step a call: a window minimised while maximised
    // comes back maximised, and only a second restore returns it to restoreRect.
    if (w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        InvalidateWindowTree(w, true);
        PublishTopLevels();
        RECT client = ClientRectOf(w);
        SendMessage(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        // Activation comes after the flag is cleared, since the default WM_ACTIVATE handling gives
        // no focus to a minimised window.
        SetActiveWindow(hwnd);
        return;
    }
    if (w->maximized) {
        w->maximized = false;
        w->style &= ~WS_MAXIMIZE;
        RECT r = w->restoreRect;
        SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    }
}

void MaximizeWindow(Window* w)
{
    if (w->IsChild())
        return;
    // A window that was maximised before it was minimised is maximised again after this call, so
    // the next test returns and restoreRect keeps the normal size instead of being overwritten
    // with the full-screen one.
    if (w->minimized)
        RestoreWindow(w);
    if (w->maximized)
        return;
    // Must be saved before SetWindowPos changes the window's rectangle.
    w->restoreRect = w->rect;
    w->maximized = true;
    w->style |= WS_MAXIMIZE;
    RECT area = ActiveBackend().WorkArea();
    SetWindowPos(w->self, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
}

namespace {

LRESULT OnNcActivate(Window* w)
{
    if (!w->IsChild()) {
        w->frameDirty = true;
        PaintNonClient(w);
        w->frameDirty = false;
    }
    return TRUE;
}

// An activated window gives the focus back to the control that last had it, else takes it itself.
LRESULT OnActivate(Window* w, WPARAM wParam)
{
    if (LOWORD(static_cast<DWORD>(wParam)) == WA_INACTIVE || w->minimized)
        return 0;
    Window* focus = WindowOf(GetFocus());
    if (!focus || TopLevelOf(focus) != w)
        SetFocus(WindowOf(w->lastFocus) && TopLevelOf(WindowOf(w->lastFocus)) == w ? w->lastFocus : w->self);
    return 0;
}

LRESULT OnSetText(Window* w, LPARAM lParam)
{
    const char* text = LParamAs<const char>(lParam);
    w->text = text ? text : "";
    if (!w->IsChild()) {
        w->frameDirty = true;
        PublishTopLevels();
    }
    return TRUE;
}

LRESULT OnEraseBackground(Window* w, WPARAM wParam)
{
    HBRUSH brush = w->windowClass->wc.hbrBackground;
    if (!brush)
        return 0;
    RECT client = ClientRectOf(w);
    FillRect(HandleFromWord<HDC>(wParam), &client, brush);
    return 1;
}

LRESULT OnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam)
{
    HDC hdc = HandleFromWord<HDC>(wParam);
    SetTextColor(hdc, SystemColour(COLOR_WINDOWTEXT));
    if (HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_SCROLLBAR) {
        SetBkColor(hdc, RGB(255, 255, 255));
        return HandleWord(SystemColourBrush(COLOR_SCROLLBAR));
    }
    SetBkColor(hdc, SystemColour(COLOR_WINDOW));
    return HandleWord(SystemColourBrush(COLOR_WINDOW));
}

LRESULT OpenSystemMenu(Window* w, WPARAM wParam)
{
    Window* top = TopLevelOf(w);
    if (!top || !(top->style & WS_SYSMENU))
        return 0;
    RECT r = top->rect;
    RECT in = NonClientInsets(top);
    // Opened by a press on the box: the second press of a double-click
    // goes to the menu's own loop, which tells it from a press that only
    // closes the menu.
    std::optional<DWORD> boxPress;
    if ((wParam & 0xFFF0) == SC_MOUSEMENU)
        boxPress = GetMessageTime();
    // Under the caption, over the menu bar where there is one.
    RECT bar = MenuBarRect(top);
    int below = IsRectEmpty(&bar) ? in.top : bar.top;
    UINT choice = TrackSystemMenu(top, {r.left + in.left, r.top + below}, boxPress);
    if (choice && IsWindow(top->self))
        SendMessage(top->self, WM_SYSCOMMAND, choice, 0);
    return 0;
}

LRESULT OnSysCommand(Window* w, WPARAM wParam)
{
    switch (wParam & 0xFFF0) {
    case SC_CLOSE: SendMessage(w->self, WM_CLOSE, 0, 0); return 0;
    case SC_MINIMIZE: MinimizeWindow(TopLevelOf(w)); return 0;
    case SC_MAXIMIZE: MaximizeWindow(TopLevelOf(w)); return 0;
    case SC_RESTORE: RestoreWindow(TopLevelOf(w)); return 0;
    case SC_MOVE: {
        RECT r = w->rect;
        DragWindow(w, {(r.left + r.right) / 2, r.top + 4});
        return 0;
    }
    case SC_KEYMENU:
    case SC_MOUSEMENU: return OpenSystemMenu(w, wParam);
    default: return 0;
    }
}

LRESULT OnNcLButtonDown(Window* w, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = w->self;
    POINT at = PointFromLParam(lParam);
    switch (wParam) {
    case HTCAPTION: DragWindow(TopLevelOf(w), at); return 0;
    case HTSYSMENU: SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU, lParam); return 0;
    case HTMINBUTTON: SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam); return 0;
    case HTMAXBUTTON: SendMessage(hwnd, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam); return 0;
    case HTVSCROLL: TrackWindowScrollBar(hwnd, SB_VERT, at); return 0;
    case HTHSCROLL: TrackWindowScrollBar(hwnd, SB_HORZ, at); return 0;
    case HTMENU: {
        RECT bounds;
        GetWindowRect(hwnd, &bounds);
        TrackMenuBarAt(w, {at.x - bounds.left, at.y - bounds.top});
        return 0;
    }
    default: return 0;
    }
}

LRESULT OnNcLButtonDoubleClick(Window* w, WPARAM wParam, LPARAM lParam)
{
    // A double-click on the system-menu box closes the window, as on the
    // platform, unless its Close is greyed. It comes here only when the first
    // press did not open the menu (a program that takes that press itself).
    if (wParam == HTSYSMENU) {
        if (SystemMenuCloses(TopLevelOf(w)))
            SendMessage(w->self, WM_SYSCOMMAND, SC_CLOSE, lParam);
    } else if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        return OnNcLButtonDown(w, wParam, lParam);
    return 0;
}

LRESULT OnSysKeyDown(Window* w, WPARAM wParam)
{
    Window* top = TopLevelOf(w);
    if (!top)
        return 0;
    if (wParam == VK_F4)
        SendMessage(top->self, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (wParam == VK_SPACE)
        SendMessage(top->self, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    else
        TrackMenuBarByLetter(top, static_cast<UINT>(wParam));
    return 0;
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_NCHITTEST: return HitTestNonClient(w, PointFromLParam(lParam));
    case WM_NCPAINT: PaintNonClient(w); return 0;
    case WM_NCACTIVATE: return OnNcActivate(w);
    case WM_ACTIVATE: return OnActivate(w, wParam);
    case WM_SETTEXT: return OnSetText(w, lParam);
    case WM_GETTEXT: return CopyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND: return OnEraseBackground(w, wParam);
    case WM_PAINT: return OnPaint(hwnd);
    case WM_CTLCOLOR: return OnCtlColor(wParam, lParam);
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: return OnSysCommand(w, wParam);
    case WM_NCLBUTTONDOWN: return OnNcLButtonDown(w, wParam, lParam);
    case WM_NCLBUTTONDBLCLK: return OnNcLButtonDoubleClick(w, wParam, lParam);
    case WM_SYSKEYDOWN: return OnSysKeyDown(w, wParam);
    case WM_MOUSEACTIVATE: return 1;
    case WM_MOUSEWHEEL:
        if (w->IsChild())
            return SendMessage(w->parent, message, wParam, lParam);
        return 0;
    default: return 0;
    }
}

} // namespace w16
