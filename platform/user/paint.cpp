// Invalidation and painting: update areas, BeginPaint and EndPaint, window DCs,
// and handing finished pictures to the back end.
#include "backend/backend.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "gdi/surface_dc.h"
#include "internal.h"
#include "user/user.h"

#include <algorithm>

namespace w16 {

namespace {

// The part of a window's client area that is not cut away by its ancestors, in its top-level window.
RECT VisibleClientOnSurface(const Window* w)
{
    POINT origin = ClientOriginOnSurface(w);
    RECT client = ClientRectOf(w);
    OffsetRect(&client, origin.x, origin.y);
    for (const Window* p = w->IsChild() ? WindowOf(w->parent) : nullptr; p;
         p = p->IsChild() ? WindowOf(p->parent) : nullptr) {
        POINT po = ClientOriginOnSurface(p);
        RECT pc = ClientRectOf(p);
        OffsetRect(&pc, po.x, po.y);
        IntersectRect(&client, &client, &pc);
    }
    return client;
}

void AddUpdate(Window* w, RECT r, bool erase)
{
    RECT client = ClientRectOf(w);
    if (!IntersectRect(&r, &r, &client))
        return;
    if (w->hasUpdate)
        UnionRect(&w->update, &w->update, &r);
    else
        w->update = r;
    w->hasUpdate = true;
    w->updateErase = w->updateErase || erase;
}

void InvalidateArea(Window* w, RECT r, bool erase)
{
    AddUpdate(w, r, erase);
    if (w->style & WS_CLIPCHILDREN)
        return;
    // What is repainted under a child must be repainted in the child too.
    for (HWND h : w->children) {
        Window* c = WindowOf(h);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        RECT part;
        if (!IntersectRect(&part, &r, &c->rect))
            continue;
        RECT in = NonClientInsets(c);
        OffsetRect(&part, -c->rect.left - in.left, -c->rect.top - in.top);
        if (c->style & WS_BORDER)
            c->frameDirty = true;
        InvalidateArea(c, part, erase);
    }
}

} // namespace

void InvalidateWindowTree(Window* w, bool erase)
{
    w->frameDirty = true;
    AddUpdate(w, ClientRectOf(w), erase);
    for (HWND h : w->children) {
        if (Window* c = WindowOf(h))
            InvalidateWindowTree(c, erase);
    }
}

void InvalidateTopLevelArea(Window* top, const RECT& area)
{
    // Each window of the tree by its own place in the top-level window, whatever
    // its clipping styles: the area was never painted at all.
    auto mark = [&](auto& self, Window* w) -> void {
        const POINT origin = ClientOriginOnSurface(w);
        const RECT in = NonClientInsets(w);
        const RECT client = ClientRectOf(w);
        const RECT whole{origin.x - in.left, origin.y - in.top, origin.x + client.right + in.right,
            origin.y + client.bottom + in.bottom};
        if (!HasArea(Intersection(whole, area)))
            return;
        w->frameDirty = true;
        AddUpdate(w, Offset(area, -origin.x, -origin.y), true);
        for (HWND h : w->children) {
            if (Window* c = WindowOf(h))
                self(self, c);
        }
    };
    mark(mark, top);
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        // A null window means every window, as on the platform.
        if (!hwnd) {
            for (HWND h : TopLevelWindows()) {
                if (Window* top = WindowOf(h))
                    InvalidateWindowTree(top, erase != FALSE);
            }
        }
        return;
    }
    InvalidateArea(w, rect ? *rect : ClientRectOf(w), erase != FALSE);
}

void ValidateRect(HWND hwnd, const RECT* rect)
{
    Window* w = WindowOf(hwnd);
    if (!w || !w->hasUpdate)
        return;
    RECT covered;
    // The update area is kept as one rectangle: only a rectangle that covers it all takes it away.
    if (!rect || (UnionRect(&covered, rect, &w->update) && covered == *rect)) {
        w->hasUpdate = false;
        w->updateErase = false;
    }
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    Window* w = WindowOf(hwnd);
    if (!w || !w->hasUpdate) {
        if (rect)
            *rect = {};
        return FALSE;
    }
    if (rect)
        *rect = w->update;
    return TRUE;
}

void UpdateWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return;
    if (w->frameDirty) {
        w->frameDirty = false;
        SendMessage(hwnd, WM_NCPAINT, 0, 0);
    }
    if ((w = WindowOf(hwnd)) && w->hasUpdate)
        SendMessage(hwnd, WM_PAINT, 0, 0);
    if (!(w = WindowOf(hwnd)))
        return;
    std::vector<HWND> children = w->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        UpdateWindow(*it);
}

// A DC on the top-level window's surface, which may begin anywhere in the window:
// `origin` and `clip` are in window coordinates.
static HDC TopLevelDC(Window* top, POINT origin, RECT clip)
{
    const POINT at = top->surfaceOrigin;
    return CreateSurfaceDC(top->surface, {origin.x - at.x, origin.y - at.y}, Offset(clip, -at.x, -at.y));
}

static HDC ClientDC(Window* w, RECT clipInWindow)
{
    Window* top = TopLevelOf(w);
    if (!top || !top->surface)
        return nullptr;
    return TopLevelDC(top, ClientOriginOnSurface(w), clipInWindow);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    Window* w = WindowOf(hwnd);
    if (!w || !paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    RECT area = w->hasUpdate ? w->update : RECT{};
    bool erase = w->updateErase;
    w->hasUpdate = false;
    w->updateErase = false;
    POINT origin = ClientOriginOnSurface(w);
    RECT clip = area;
    OffsetRect(&clip, origin.x, origin.y);
    RECT visible = VisibleClientOnSurface(w);
    IntersectRect(&clip, &clip, &visible);
    HDC hdc = ClientDC(w, clip);
    if (!hdc)
        return nullptr;
    paint->hdc = hdc;
    paint->rcPaint = area;
    paint->fErase = TRUE;
    if (erase && (w->style & WS_VISIBLE))
        paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, HandleWord(hdc), 0) ? FALSE : TRUE;
    else
        paint->fErase = FALSE;
    return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return;
    Window* w = WindowOf(hwnd);
    DeleteDC(paint->hdc);
    if (!w)
        return;
    Window* top = TopLevelOf(w);
    POINT origin = ClientOriginOnSurface(w);
    RECT dirty = paint->rcPaint;
    OffsetRect(&dirty, origin.x, origin.y);
    if (top && !IsRectEmpty(&dirty))
        ActiveBackend().Present(top->self.value, dirty);
}

HDC GetDC(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        // The screen's DC: programs ask it for fonts and metrics, and draw nothing with it.
        return CreateCompatibleDC(nullptr);
    }
    return ClientDC(w, VisibleClientOnSurface(w));
}

HDC GetWindowDC(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    Window* top = TopLevelOf(w);
    if (!w || !top || !top->surface)
        return nullptr;
    POINT origin = ClientOriginOnSurface(w);
    RECT in = NonClientInsets(w);
    origin.x -= in.left;
    origin.y -= in.top;
    RECT whole{origin.x, origin.y, origin.x + w->rect.right - w->rect.left, origin.y + w->rect.bottom - w->rect.top};
    return TopLevelDC(top, origin, whole);
}

int ReleaseDC(HWND hwnd, HDC hdc)
{
    if (!hdc)
        return 0;
    Window* top = TopLevelOf(WindowOf(hwnd));
    DeleteDC(hdc);
    if (top)
        ActiveBackend().Present(top->self.value,
            {0, 0, top->rect.right - top->rect.left, top->rect.bottom - top->rect.top});
    return 1;
}

} // namespace w16
