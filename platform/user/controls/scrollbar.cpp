// Scroll bars: the scroll-bar control and the scroll bars of a window's frame,
// their drawing, and the mouse and keyboard requests they send.
//
// Sections: state; geometry; drawing; tracking; the control; the calls.
#include "control.h"

#include <algorithm>
#include <functional>
#include <map>

namespace w16 {

// --- State -------------------------------------------------------------------------

namespace {

// pos is what the owner set through SetScrollPos. During a drag the thumb follows dragPos instead,
// and pos stays as it is until the owner answers the requests.
struct ScrollInfo {
    int min = 0;
    int max = 100;
    int pos = 0;
    bool dragging = false;
    int dragPos = 0; // where the thumb is drawn while it is dragged
};

struct ScrollBarState final : ControlState {
    ScrollInfo info;
    bool focused = false;
};

// Window scroll bars, by window and bar.
std::map<std::pair<WORD, int>, ScrollInfo>& WindowBars()
{
    static std::map<std::pair<WORD, int>, ScrollInfo> bars;
    return bars;
}

// A scroll bar control keeps its values in its own state. For a window's bars the entry is created
// on first request with the default range, so a live window with SB_HORZ or SB_VERT gets a
// pointer; PaintWindowScrollBars relies on that. Adding entries does not move existing ones in a
// std::map, so the pointer lasts until ForgetWindowScrollBars erases the entry.
ScrollInfo* InfoOf(HWND hwnd, int bar)
{
    if (!IsWindow(hwnd))
        return nullptr;
    if (bar == SB_CTL) {
        auto* s = StateAs<ScrollBarState>(hwnd);
        return s ? &s->info : nullptr;
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    return &WindowBars()[{hwnd.value, bar}];
}

// --- Geometry ------------------------------------------------------------------------

enum class Part { None, LineBack, PageBack, Thumb, PageForward, LineForward };

struct Layout {
    bool vertical = true;
    RECT whole;         // in the coordinates of whatever draws it
    RECT back, forward; // the arrow boxes
    RECT thumb;         // empty when the range is empty
    // Measured along the bar, so y for a vertical bar and x for a horizontal one.
    int shaftStart = 0, shaftEnd = 0, thumbSize = 0;
};

Layout LayOut(RECT r, bool vertical, const ScrollInfo& info)
{
    Layout l;
    l.vertical = vertical;
    l.whole = r;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    int breadth = vertical ? r.right - r.left : r.bottom - r.top;
    // Arrow boxes and the thumb are square, as wide as the bar, shrinking when the bar is short.
    int arrow = std::min(breadth, length / 2);
    l.thumbSize = std::min(breadth, std::max(0, length - 2 * arrow));
    int start = vertical ? r.top : r.left;
    l.shaftStart = start + arrow;
    l.shaftEnd = start + length - arrow;
    if (vertical) {
        l.back = {r.left, r.top, r.right, r.top + arrow};
        l.forward = {r.left, r.bottom - arrow, r.right, r.bottom};
    } else {
        l.back = {r.left, r.top, r.left + arrow, r.bottom};
        l.forward = {r.right - arrow, r.top, r.right, r.bottom};
    }
    int range = info.max - info.min;
    if (range > 0 && l.thumbSize > 0) {
        // While dragging, the thumb is laid out from dragPos, so it follows the pointer even if
        // the owner does not move pos.
        int pos = std::clamp(info.dragging ? info.dragPos : info.pos, info.min, info.max);
        // Travel is the shaft less the thumb. For the 16 by 200 bar at 0 that is 168 - 16 = 152,
        // so position 50 of 0 to 100 puts the thumb at 16 + 76 = 92. The product is taken in 64
        // bits because a wide range times the travel could overflow an int.
        int travel = l.shaftEnd - l.shaftStart - l.thumbSize;
        int at = l.shaftStart + static_cast<int>(static_cast<long long>(pos - info.min) * travel / range);
        l.thumb = vertical ? RECT{r.left, at, r.right, at + l.thumbSize} : RECT{at, r.top, at + l.thumbSize, r.bottom};
    }
    return l;
}

// The arrows are tested first and answer even when the range is empty. The shaft counts only while
// there is a thumb, because paging is judged by the side of the thumb the point is on.
Part PartAt(const Layout& l, POINT p)
{
    if (PtInRect(&l.back, p))
        return Part::LineBack;
    if (PtInRect(&l.forward, p))
        return Part::LineForward;
    if (!PtInRect(&l.whole, p) || IsRectEmpty(&l.thumb))
        return Part::None;
    if (PtInRect(&l.thumb, p))
        return Part::Thumb;
    int along = l.vertical ? p.y : p.x;
    int thumbStart = l.vertical ? l.thumb.top : l.thumb.left;
    return along < thumbStart ? Part::PageBack : Part::PageForward;
}

// The position a thumb dragged to `along` stands for, by the nearest step.
int PositionAt(const Layout& l, const ScrollInfo& info, int along, int grab)
{
    // The reverse of the sum in LayOut. grab is how far into the thumb the pointer took hold. With
    // travel 152, shaft start 16, range 0 to 100 and grab 8, a pointer at 100 gives offset 76 and
    // (7600 + 76) / 152 = 50; adding half the travel rounds to the nearest step. A thumb with no
    // room to move keeps the current position.
    int travel = l.shaftEnd - l.shaftStart - l.thumbSize;
    if (travel <= 0)
        return info.pos;
    int offset = std::clamp(along - grab - l.shaftStart, 0, travel);
    int range = info.max - info.min;
    return info.min + static_cast<int>((static_cast<long long>(offset) * range + travel / 2) / travel);
}

// --- Drawing ------------------------------------------------------------------------------

void RaisedBox(HDC dc, RECT r)
{
    FillRect(dc, &r, SystemColourBrush(COLOR_BTNFACE));
    FrameRect(dc, &r, HBRUSH{GetStockObject(BLACK_BRUSH)});
    // Light edges on the top and left, shadow on the bottom and right, all just inside the black
    // outline. The shadow is drawn last and takes the corners the lines share.
    DrawLine(dc, r.left + 1, r.top + 1, r.right - 1, r.top + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
    DrawLine(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
}

void Arrow(HDC dc, RECT r, bool vertical, bool forward, bool enabled)
{
    RaisedBox(dc, r);
    COLORREF colour = enabled ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Four strokes build the triangle from its tip, each reaching one pixel further to both sides.
    // Forward, d runs from 1 to -2, so the tip is lowest or rightmost; backward it runs from -2 to
    // 1.
    for (int i = 0; i < 4; ++i) {
        int d = forward ? 1 - i : i - 2; // the tip points the way the arrow scrolls
        if (vertical)
            DrawLine(dc, cx - i, cy + d, cx + i + 1, cy + d, colour);
        else
            DrawLine(dc, cx + d, cy - i, cx + d, cy + i + 1, colour);
    }
}

void PaintBar(HDC dc, const Layout& l, HBRUSH shaft, bool enabled)
{
    RECT s = l.whole;
    FillRect(dc, &s, shaft);
    FrameRect(dc, &s, HBRUSH{GetStockObject(BLACK_BRUSH)});
    Arrow(dc, l.back, l.vertical, false, enabled);
    Arrow(dc, l.forward, l.vertical, true, enabled);
    // A disabled bar shows grey arrows and an empty shaft, without a thumb.
    if (enabled && !IsRectEmpty(&l.thumb))
        RaisedBox(dc, l.thumb);
}

// --- Tracking --------------------------------------------------------------------------------

// Sends one request: a control tells its parent, a window bar tells its window.
void Request(HWND hwnd, int bar, UINT code, int pos)
{
    bool vertical = bar == SB_VERT;
    HWND target = hwnd;
    WORD control = 0;
    if (bar == SB_CTL) {
        vertical = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & SBS_VERT) != 0;
        target = GetParent(hwnd);
        control = hwnd.value;
    }
    // The low word of lParam carries the position, cut to 16 bits, and the high word the control's
    // handle. It is 0 for a window's own bar, which lets the receiver tell the two apart.
    SendMessage(target, vertical ? WM_VSCROLL : WM_HSCROLL, code,
        MAKELONG(static_cast<WORD>(static_cast<std::int16_t>(pos)), control));
}

// The vertical codes serve horizontal bars too, since the left and right codes have the same
// values. Track sends a code from here only for arrows and shaft; the thumb has its own requests.
UINT CodeOf(Part part)
{
    switch (part) {
    case Part::LineBack: return SB_LINEUP;
    case Part::LineForward: return SB_LINEDOWN;
    case Part::PageBack: return SB_PAGEUP;
    case Part::PageForward: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
    }
}

// Runs the whole press: repeats arrow and page requests while the button is held
// over the part, drags the thumb, and ends with SB_ENDSCROLL.
void Track(HWND hwnd, int bar, POINT start, const std::function<Layout()>& layout,
    const std::function<POINT(POINT)>& toLocal, const std::function<void()>& redraw)
{
    ScrollInfo* info = InfoOf(hwnd, bar);
    if (!info)
        return;
    Layout l = layout();
    POINT local = toLocal(start);
    Part part = PartAt(l, local);
    if (part == Part::None)
        return;
    // Remembered so that the thumb does not jump to put its edge under the pointer when the drag
    // begins.
    int grab = part == Part::Thumb ? (l.vertical ? local.y - l.thumb.top : local.x - l.thumb.left) : 0;
    constexpr UINT RepeatTimer = 0xFFF0;
    SetCapture(hwnd);
    if (part == Part::Thumb) {
        info->dragging = true;
        info->dragPos = info->pos;
    } else {
        // The first request goes out at once. The timer then waits 400 ms before repeating, and
        // the loop below shortens it to 100 ms, much like a held key.
        Request(hwnd, bar, CodeOf(part), 0);
        SetTimer(hwnd, RepeatTimer, 400, nullptr);
    }
    bool over = true;
    MSG msg;
    bool quit = false;
    // A nested message loop that lasts as long as the capture does, so it also ends if another
    // window takes the capture.
    while (GetCapture() == hwnd) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // This loop has taken the WM_QUIT meant for the application's own loop. It is posted
            // again after the tidying up, with its exit code.
            quit = true;
            break;
        }
        // Fetched anew for each message: requests and dispatched messages run application code,
        // which may have destroyed the window and its ScrollInfo.
        info = InfoOf(hwnd, bar);
        if (!info)
            break;
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == RepeatTimer) {
            SetTimer(hwnd, RepeatTimer, 100, nullptr);
            // The owner has probably moved the position since the last request, so the thumb's
            // place is worked out afresh.
            l = layout();
            // Page requests stop once the thumb has reached the pointer.
            if (over && PartAt(l, toLocal(msg.pt)) == part)
                Request(hwnd, bar, CodeOf(part), 0);
            continue;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            POINT p = toLocal(msg.pt);
            l = layout();
            if (part == Part::Thumb) {
                int pos = PositionAt(l, *info, l.vertical ? p.y : p.x, grab);
                // Only a change of position is reported; small moves within one step send nothing.
                // dragPos is stored before redraw because the layout is drawn from it.
                if (pos != info->dragPos) {
                    info->dragPos = pos;
                    redraw();
                    Request(hwnd, bar, SB_THUMBTRACK, pos);
                }
                if (msg.message == WM_LBUTTONUP) {
                    // SB_THUMBTRACK above may have ended the window, hence the new lookup.
                    // dragging is cleared before SB_THUMBPOSITION, so when the owner sets the
                    // position in reply, the bar is drawn from pos.
                    info = InfoOf(hwnd, bar);
                    if (info)
                        info->dragging = false;
                    Request(hwnd, bar, SB_THUMBPOSITION, pos);
                    break;
                }
            } else {
                // Leaving the pressed part pauses the repeats without ending the press; coming
                // back resumes them.
                over = PartAt(l, p) == part;
                if (msg.message == WM_LBUTTONUP)
                    break;
            }
            continue;
        }
        // Keys and further presses are swallowed while the button is held.
        if (msg.message == WM_KEYDOWN || msg.message == WM_CHAR || msg.message == WM_LBUTTONDOWN)
            continue;
        // Everything else is dispatched as usual, so windows go on painting while the bar is held.
        DispatchMessage(&msg);
    }
    KillTimer(hwnd, RepeatTimer);
    // Covers the exits that skip the release above, such as a lost capture. Left set, dragging
    // would hold the thumb at dragPos.
    if ((info = InfoOf(hwnd, bar)))
        info->dragging = false;
    ReleaseCapture();
    // A window that survived the press gets the closing request however the loop ended.
    if (IsWindow(hwnd)) {
        Request(hwnd, bar, SB_ENDSCROLL, 0);
        redraw();
    }
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
}

// The control does not change its own position: it only asks, and the parent answers with
// SetScrollPos. Each key counts as a complete press and so ends with SB_ENDSCROLL.
LRESULT KeyRequest(HWND hwnd, WPARAM key)
{
    ScrollInfo* info = InfoOf(hwnd, SB_CTL);
    if (!info)
        return 0;
    switch (key) {
    case VK_UP:
    case VK_LEFT: Request(hwnd, SB_CTL, SB_LINEUP, 0); break;
    case VK_DOWN:
    case VK_RIGHT: Request(hwnd, SB_CTL, SB_LINEDOWN, 0); break;
    case VK_PRIOR: Request(hwnd, SB_CTL, SB_PAGEUP, 0); break;
    case VK_NEXT: Request(hwnd, SB_CTL, SB_PAGEDOWN, 0); break;
    case VK_HOME: Request(hwnd, SB_CTL, SB_TOP, 0); break;
    case VK_END: Request(hwnd, SB_CTL, SB_BOTTOM, 0); break;
    default: return 0;
    }
    Request(hwnd, SB_CTL, SB_ENDSCROLL, 0);
    return 0;
}

Layout ControlLayout(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    ScrollInfo* info = InfoOf(hwnd, SB_CTL);
    return LayOut(r, (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & SBS_VERT) != 0, info ? *info : ScrollInfo{});
}

} // namespace

// --- The control ---------------------------------------------------------------------------

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: SetState(hwnd, std::make_unique<ScrollBarState>()); return 0;
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT:
        return AnswerPaint(hwnd, [hwnd](HDC dc) {
            HBRUSH shaft = ControlColours(hwnd, dc, CTLCOLOR_SCROLLBAR);
            PaintBar(dc, ControlLayout(hwnd), shaft, IsWindowEnabled(hwnd) != 0);
        });
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT screen = PointFromLParam(lParam);
        ClientToScreen(hwnd, &screen);
        Track(
            hwnd, SB_CTL, screen, [hwnd] { return ControlLayout(hwnd); },
            [hwnd](POINT p) {
                ScreenToClient(hwnd, &p);
                return p;
            },
            [hwnd] { InvalidateRect(hwnd, nullptr, FALSE); });
        return 0;
    }
    case WM_KEYDOWN: return KeyRequest(hwnd, wParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// --- Window scroll bars ----------------------------------------------------------------------

RECT ScrollBarRectOnWindow(const Window* w, int bar)
{
    // Without the style bit the empty rectangle tells callers that there is no bar.
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (!(w->style & flag))
        return {};
    RECT in = NonClientInsets(w);
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    int size = GetSystemMetrics(SM_CXVSCROLL);
    // A bar lies over the inner line of the frame, so that its own outline serves as the border.
    int overlap = (in.left > 0) ? 1 : 0;
    // Coordinates start at the window's top left corner. For a 200 by 100 window with insets of 1
    // left, 20 top, 17 right and 1 bottom and a bar size of 16, the vertical bar spans x 183 to
    // 199 and y 19 to 100. When the other bar is present the overlap at that end is dropped, so
    // the two do not run into the corner between them.
    if (bar == SB_VERT)
        return {width - in.right, in.top - overlap, width - in.right + size,
            height - in.bottom + ((w->style & WS_HSCROLL) ? 0 : overlap)};
    return {in.left - overlap, height - in.bottom, width - in.right + ((w->style & WS_VSCROLL) ? 0 : overlap),
        height - in.bottom + size};
}

void PaintWindowScrollBars(Window* w, HDC windowDC)
{
    for (int bar : {SB_VERT, SB_HORZ}) {
        RECT r = ScrollBarRectOnWindow(w, bar);
        if (IsRectEmpty(&r))
            continue;
        ScrollInfo* info = InfoOf(w->self, bar);
        // An empty range draws the bar as disabled even when the window itself is enabled.
        PaintBar(windowDC, LayOut(r, bar == SB_VERT, *info), SystemColourBrush(COLOR_SCROLLBAR),
            !(w->style & WS_DISABLED) && info->max > info->min);
    }
}

void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return;
    // Asked for at each conversion, so a window that moves during the press is still measured from
    // its present corner.
    auto origin = [hwnd] {
        RECT r;
        GetWindowRect(hwnd, &r);
        return POINT{r.left, r.top};
    };
    Track(
        hwnd, bar, screen,
        [hwnd, bar] {
            // The window is looked up by handle each time, because it may be destroyed during the
            // press. The empty Layout then has no part under any point.
            Window* win = WindowOf(hwnd);
            ScrollInfo* info = InfoOf(hwnd, bar);
            return win && info ? LayOut(ScrollBarRectOnWindow(win, bar), bar == SB_VERT, *info) : Layout{};
        },
        [origin](POINT p) {
            POINT o = origin();
            return POINT{p.x - o.x, p.y - o.y};
        },
        [hwnd] {
            if (Window* win = WindowOf(hwnd)) {
                // The frame is painted at once, so the thumb keeps up with the pointer; RedrawBar
                // below only raises the flag. Clearing it afterwards marks the frame as done.
                win->frameDirty = true;
                PaintNonClient(win);
                win->frameDirty = false;
            }
        });
}

// --- The calls ----------------------------------------------------------------------------------

static void RedrawBar(HWND hwnd, int bar)
{
    if (bar == SB_CTL) {
        InvalidateRect(hwnd, nullptr, FALSE);
    } else if (Window* w = WindowOf(hwnd)) {
        w->frameDirty = true;
    }
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    ScrollInfo* info = InfoOf(hwnd, bar);
    if (!info)
        return 0;
    int old = info->pos;
    // The position is held within the range, and the old one is returned. During a drag this does
    // not move the drawn thumb, which follows dragPos.
    info->pos = std::clamp(pos, info->min, std::max(info->min, info->max));
    if (redraw && info->pos != old)
        RedrawBar(hwnd, bar);
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    ScrollInfo* info = InfoOf(hwnd, bar);
    return info ? info->pos : 0;
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
    ScrollInfo* info = InfoOf(hwnd, bar);
    if (!info)
        return;
    info->min = min;
    // A max below min becomes an empty range at min, which keeps min <= max for the clamps. The
    // position is then pulled in: at 80, a new range of 0 to 50 makes it 50.
    info->max = std::max(min, max);
    info->pos = std::clamp(info->pos, info->min, info->max);
    if (redraw)
        RedrawBar(hwnd, bar);
}

void GetScrollRange(HWND hwnd, int bar, int* min, int* max)
{
    // Either pointer may be null if the caller wants only one end. Without a bar both read 0.
    ScrollInfo* info = InfoOf(hwnd, bar);
    if (min)
        *min = info ? info->min : 0;
    if (max)
        *max = info ? info->max : 0;
}

// The entries are keyed by handle value, so one left behind would hand its range and position to a
// later window given the same handle. A scroll bar control needs no call here, as its values go
// with DropState.
void ForgetWindowScrollBars(HWND hwnd)
{
    WindowBars().erase({hwnd.value, SB_HORZ});
    WindowBars().erase({hwnd.value, SB_VERT});
}

} // namespace w16
