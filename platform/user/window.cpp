// Window classes and windows: creation, destruction, stacking, geometry, text and words.
//
// Sections: classes; the desktop's stacking; creation and destruction;
// visibility and enabling; geometry; text, words and relations; rectangles.
#include "window.h"

#include "backend/backend.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "internal.h"
#include "kernel/codepage.h"
#include "user/menu.h"
#include "user/remote_windows.h"
#include "user/user.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace w16 {

namespace {

// Class names are compared without regard to case, with the code page's letters.
bool SameName(const std::string& a, const char* b)
{
    return b && SameTextIgnoringCase(a, b);
}

std::vector<std::unique_ptr<WindowClassRecord>>& Classes()
{
    static std::vector<std::unique_ptr<WindowClassRecord>> classes;
    return classes;
}

std::vector<HWND>& Desktop()
{
    static std::vector<HWND> windows;
    return windows;
}

} // namespace

// --- Classes ------------------------------------------------------------------

WindowClassRecord* FindWindowClass(const char* name)
{
    EnsureBuiltInClasses();
    for (auto& c : Classes()) {
        if (SameName(c->name, name))
            return c.get();
    }
    return nullptr;
}

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0
        || wc->cbClsExtra > 1024 || wc->cbWndExtra > 1024)
        return 0;
    for (auto& c : Classes()) {
        if (SameName(c->name, wc->lpszClassName))
            return 0;
    }
    auto record = std::make_unique<WindowClassRecord>();
    record->name = wc->lpszClassName;
    record->wc = *wc;
    record->wc.lpszClassName = record->name.c_str();
    record->extra.assign(static_cast<std::size_t>(wc->cbClsExtra), 0);
    Classes().push_back(std::move(record));
    return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClass(const char* className, HINSTANCE)
{
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (SameName((*it)->name, className)) {
            for (WORD h = 1; h != 0; ++h) {
                if (Window* w = Lookup<Window>(h); w && w->windowClass == it->get())
                    return FALSE;
                if (h == 0xFFFF)
                    break;
            }
            classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* wc)
{
    WindowClassRecord* record = FindWindowClass(className);
    if (!record || !wc)
        return FALSE;
    *wc = record->wc;
    return TRUE;
}

// --- The desktop's stacking ------------------------------------------------------

Window* WindowOf(HWND hwnd)
{
    Window* w = Lookup<Window>(hwnd);
    return w;
}

Window* TopLevelOf(Window* w)
{
    while (w && w->IsChild())
        w = WindowOf(w->parent);
    return w;
}

const std::vector<HWND>& TopLevelWindows()
{
    return Desktop();
}

SIZE MinimumTrackSize()
{
    return {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
}

void PublishTopLevels()
{
    std::vector<TopLevelView> views;
    const Pixel desktop = PixelFromColor(GetSysColor(COLOR_BACKGROUND));
    // An owner waits on the dialog that disabled it: an enabled window of another
    // kind that it owns besides (a movie playing for it) is not what it waits on.
    std::vector<HWND> ownersOfDialogs;
    for (HWND h : Desktop()) {
        if (Window* w = WindowOf(h); w && w->isDialog && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
            ownersOfDialogs.push_back(w->owner);
    }
    for (HWND h : Desktop()) {
        Window* w = WindowOf(h);
        if (!w)
            continue;
        TopLevelView v;
        v.window = h.value;
        v.rect = w->rect;
        v.visible = (w->style & WS_VISIBLE) != 0;
        v.minimized = w->minimized;
        v.surface = w->surface;
        v.surfaceOrigin = w->surfaceOrigin;
        v.title = w->text;
        v.icon = WindowIconImage(w);
        Window* owner = WindowOf(w->owner);
        v.owner = owner ? owner->self.value : 0;
        v.dialog = w->isDialog;
        v.modal = owner && (owner->style & WS_DISABLED) && !(w->style & WS_DISABLED)
            && (w->isDialog
                || std::find(ownersOfDialogs.begin(), ownersOfDialogs.end(), w->owner) == ownersOfDialogs.end());
        // A maximised window fills the work area and is not sized by hand until restored.
        v.sizable = (w->style & WS_THICKFRAME) && !w->maximized && !w->minimized;
        v.minimum = MinimumTrackSize();
        v.desktopColour = desktop;
        views.push_back(v);
    }
    ActiveBackend().TopLevelsChanged(views);
}

void BringToTop(Window* w)
{
    auto& desktop = Desktop();
    auto it = std::find(desktop.begin(), desktop.end(), w->self);
    if (it == desktop.end())
        return;
    desktop.erase(it);
    // A window goes in front of everything but the windows it owns, which stay
    // above their owner in the order they had among themselves.
    std::vector<HWND> owned;
    std::erase_if(desktop, [&](HWND h) {
        Window* other = WindowOf(h);
        if (!other || other->owner != w->self)
            return false;
        owned.push_back(h);
        return true;
    });
    desktop.insert(desktop.begin(), w->self);
    desktop.insert(desktop.begin(), owned.begin(), owned.end());
    PublishTopLevels();
}

BOOL BringWindowToTop(HWND hwnd)
{
    if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
        return remote->BringToTop(hwnd);
    Window* w = TopLevelOf(WindowOf(hwnd));
    if (!w)
        return FALSE;
    BringToTop(w);
    return TRUE;
}

// --- Creation and destruction ---------------------------------------------------

RECT NonClientInsets(DWORD style, bool dialogFrame)
{
    RECT r;
    bool caption = (style & WS_CAPTION) == WS_CAPTION;
    int frame = 0;
    if (style & WS_CHILD)
        frame = (style & WS_BORDER) ? 1 : 0;
    else if (style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if (dialogFrame || (style & WS_CAPTION) == WS_DLGFRAME)
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    r.left = r.right = r.bottom = frame;
    // The caption's height counts one border line, which the frame already holds.
    r.top = frame + (caption && !(style & WS_CHILD) ? GetSystemMetrics(SM_CYCAPTION) - 1 : 0);
    // Scroll bars sit inside the frame, over its inner line.
    int overlap = frame > 0 ? 1 : 0;
    if (style & WS_VSCROLL)
        r.right += GetSystemMetrics(SM_CXVSCROLL) - overlap;
    if (style & WS_HSCROLL)
        r.bottom += GetSystemMetrics(SM_CYHSCROLL) - overlap;
    return r;
}

RECT NonClientInsets(const Window* w)
{
    RECT in = NonClientInsets(w->style, w->isDialog && (w->style & DS_MODALFRAME));
    if (w->menuBar && !w->IsChild() && (w->style & WS_CAPTION) == WS_CAPTION)
        in.top += GetSystemMetrics(SM_CYMENU);
    return in;
}

RECT ClientRectOf(const Window* w)
{
    RECT in = NonClientInsets(w);
    int width = w->rect.right - w->rect.left - in.left - in.right;
    int height = w->rect.bottom - w->rect.top - in.top - in.bottom;
    return {0, 0, std::max(0, width), std::max(0, height)};
}

POINT ClientOriginOnSurface(const Window* w)
{
    POINT p{0, 0};
    while (w) {
        RECT in = NonClientInsets(w);
        p.x += in.left;
        p.y += in.top;
        if (!w->IsChild())
            break;
        p.x += w->rect.left;
        p.y += w->rect.top;
        w = WindowOf(w->parent);
    }
    return p;
}

POINT ClientOriginOnScreen(const Window* w)
{
    POINT p = ClientOriginOnSurface(w);
    Window* top = TopLevelOf(const_cast<Window*>(w));
    if (top) {
        p.x += top->rect.left;
        p.y += top->rect.top;
    }
    return p;
}

namespace {

// The part of a top-level window at `rect` that the screen shows, in window
// coordinates. A window wholly off the screen keeps one pixel at its corner:
// the back ends show a window by its surface.
RECT ShownPart(const RECT& rect)
{
    const SIZE screen = ActiveBackend().ScreenSize();
    RECT shown = Intersection(rect, RECT{0, 0, screen.cx, screen.cy});
    if (!HasArea(shown))
        return {0, 0, 1, 1};
    return Offset(shown, -rect.left, -rect.top);
}

// Copies `area` (window coordinates) from one part's surface to another's.
void CopyShared(const Surface& from, POINT fromOrigin, Surface& to, POINT toOrigin, const RECT& area)
{
    const auto width = static_cast<std::size_t>(area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y) {
        auto source = from.Row(y - fromOrigin.y).subspan(static_cast<std::size_t>(area.left - fromOrigin.x), width);
        std::copy(source.begin(), source.end(), to.Row(y - toOrigin.y).begin() + (area.left - toOrigin.x));
    }
}

} // namespace

bool FitSurface(Window* w)
{
    const RECT part = ShownPart(w->rect);
    const int width = part.right - part.left;
    const int height = part.bottom - part.top;
    const POINT origin{part.left, part.top};
    if (w->surface && w->surface->Width() == width && w->surface->Height() == height && w->surfaceOrigin == origin)
        return true;
    // The back end may hand out memory the display reads straight. No exception
    // leaves a platform call: memory that cannot be had is the caller's failure.
    std::shared_ptr<Surface> made;
    try {
        made = ActiveBackend().MakeWindowSurface(width, height);
    } catch (const std::bad_alloc&) {
        made.reset();
    }
    if (!made)
        return false;
    std::shared_ptr<Surface> old = std::exchange(w->surface, std::move(made));
    const POINT oldOrigin = std::exchange(w->surfaceOrigin, origin);
    if (!old)
        return true;
    // What both parts show keeps its picture until the window repaints; what
    // comes into view is painted anew.
    const RECT before = Offset(old->Bounds(), oldOrigin.x, oldOrigin.y);
    const RECT kept = Intersection(before, part);
    if (HasArea(kept))
        CopyShared(*old, oldOrigin, *w->surface, origin, kept);
    if (!HasArea(kept)) {
        InvalidateTopLevelArea(w, part);
        return true;
    }
    const RECT fresh[] = {{part.left, part.top, part.right, kept.top},
        {part.left, kept.bottom, part.right, part.bottom}, {part.left, kept.top, kept.left, kept.bottom},
        {kept.right, kept.top, part.right, kept.bottom}};
    for (const RECT& r : fresh) {
        if (HasArea(r))
            InvalidateTopLevelArea(w, r);
    }
    return true;
}

HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width, int height,
    HWND parent, HMENU menuOrId, HINSTANCE instance, const void* param)
{
    WindowClassRecord* cls = FindWindowClass(className);
    if (!cls)
        return nullptr;
    Window* parentWindow = WindowOf(parent);
    if ((style & WS_CHILD) && !parentWindow)
        return nullptr;
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    WORD handle = AllocateHandle(std::move(owned));
    if (!handle)
        return nullptr;
    w->self = HWND{handle};
    w->windowClass = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~WS_VISIBLE;
    w->text = windowName ? windowName : "";
    w->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
    w->instance = instance;
    if (x == CW_USEDEFAULT) {
        x = 32;
        y = 32;
    }
    if (width == CW_USEDEFAULT) {
        width = 480;
        height = 320;
    }
    w->rect = {x, y, x + width, y + height};
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = menuOrId.value;
        parentWindow->children.push_back(w->self);
    } else {
        // A top-level window's parent argument names its owner; the owner is always a top-level window.
        Window* ownerWindow = TopLevelOf(parentWindow);
        w->owner = ownerWindow ? ownerWindow->self : HWND{};
        if (!FitSurface(w)) {
            FreeHandle(handle);
            return nullptr;
        }
        // A new window comes to the top, as on the platform; activation is another matter.
        Desktop().insert(Desktop().begin(), w->self);
    }
    HWND self = w->self;
    CREATESTRUCT create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menuOrId;
    create.hwndParent = parent;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    create.style = style;
    create.lpszName = windowName;
    create.lpszClass = className;
    // Each message gets a token of its own: a procedure may convert many pointers before it answers.
    if (SendMessage(self, WM_NCCREATE, 0, LParamFromPointer(&create)) == 0
        || SendMessage(self, WM_CREATE, 0, LParamFromPointer(&create)) == -1) {
        DestroyWindow(self);
        return nullptr;
    }
    if (!IsWindow(self))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(self, SW_SHOW);
    return self;
}

BOOL DestroyWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w || w->destroying)
        return FALSE;
    w->destroying = true;
    // Owned windows go first, then the window hides, then it and its children hear of it.
    if (!w->IsChild()) {
        std::vector<HWND> ownedWindows;
        for (HWND h : Desktop()) {
            if (Window* o = WindowOf(h); o && o->owner == hwnd)
                ownedWindows.push_back(h);
        }
        for (HWND h : ownedWindows)
            DestroyWindow(h);
    }
    if (w->style & WS_VISIBLE)
        ShowWindow(hwnd, SW_HIDE);
    WindowBeingDestroyed(w);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        if (Window* c = WindowOf(child))
            c->destroying = false; // each child runs its own destruction
        DestroyWindow(child);
    }
    w = WindowOf(hwnd);
    if (!w)
        return TRUE;
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    ForgetWindowScrollBars(hwnd);
    w = WindowOf(hwnd);
    if (!w)
        return TRUE;
    if (w->IsChild()) {
        if (Window* p = WindowOf(w->parent))
            std::erase(p->children, hwnd);
    } else {
        std::erase(Desktop(), hwnd);
        PublishTopLevels();
    }
    // The font a template named is the dialog's own, and its controls are gone now.
    if (HFONT font = std::exchange(w->dialogFont, HFONT{}))
        DeleteObject(font);
    // The system menu is the window's own copy, made when the program first asked for it.
    if (HMENU menu = std::exchange(w->systemMenu, HMENU{}))
        DestroyMenu(menu);
    if (HMENU menu = std::exchange(w->menuBar, HMENU{}))
        DestroyMenu(menu);
    FreeHandle(hwnd.value);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
        return remote->Exists(hwnd);
    return WindowOf(hwnd) ? TRUE : FALSE;
}

// --- Visibility and enabling ------------------------------------------------------

BOOL ShowWindow(HWND hwnd, UINT command)
{
    if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
        return remote->Show(hwnd, command);
    Window* w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = command != SW_HIDE;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
        return MinimizeWindow(w), wasVisible;
    if (command == SW_MAXIMIZE)
        return MaximizeWindow(w), wasVisible;
    if (command == SW_RESTORE && (w->minimized || w->maximized))
        return RestoreWindow(w), wasVisible;
    if (show == static_cast<bool>(wasVisible))
        return wasVisible;
    SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    w = WindowOf(hwnd);
    if (!w)
        return wasVisible;
    if (show) {
        w->style |= WS_VISIBLE;
        InvalidateWindowTree(w, true);
        if (!w->IsChild()) {
            if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->style & WS_DISABLED))
                SetActiveWindow(hwnd);
            else
                BringToTop(w);
        }
    } else {
        w->style &= ~WS_VISIBLE;
        WindowHidden(w);
        if (w->IsChild()) {
            if (Window* p = WindowOf(w->parent)) {
                RECT r = w->rect;
                InvalidateRect(p->self, &r, TRUE);
            }
        } else {
            PublishTopLevels();
        }
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    for (Window* w = WindowOf(hwnd); w; w = w->IsChild() ? WindowOf(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    }
    return WindowOf(hwnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && w->maximized ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (RemoteWindow* remote = Lookup<RemoteWindow>(hwnd))
        return remote->Enable(hwnd, enable);
    Window* w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (static_cast<bool>(enable) == !wasDisabled)
        return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        WindowDisabled(w);
    }
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if ((w = WindowOf(hwnd)))
        InvalidateWindowTree(w, true);
    // The windows it owns are modal while it is disabled, and a window manager
    // keeps a modal window above the owner it waits on.
    if (w && !w->IsChild())
        PublishTopLevels();
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// --- Geometry -----------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = WindowOf(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = ClientRectOf(w);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = WindowOf(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = w->rect;
    if (w->IsChild()) {
        POINT origin = ClientOriginOnScreen(WindowOf(w->parent));
        OffsetRect(rect, origin.x, origin.y);
    }
    return TRUE;
}

void ClientToScreen(HWND hwnd, POINT* point)
{
    Window* w = WindowOf(hwnd);
    if (!w || !point)
        return;
    POINT origin = ClientOriginOnScreen(w);
    point->x += origin.x;
    point->y += origin.y;
}

void ScreenToClient(HWND hwnd, POINT* point)
{
    Window* w = WindowOf(hwnd);
    if (!w || !point)
        return;
    POINT origin = ClientOriginOnScreen(w);
    point->x -= origin.x;
    point->y -= origin.y;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return FALSE;
    RECT old = w->rect;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    w->rect = r;
    if (!w->IsChild()) {
        if ((moved || sized) && !FitSurface(w)) {
            w->rect = old;
            return FALSE;
        }
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP)
            BringToTop(w);
    }
    if (sized) {
        RECT client = ClientRectOf(w);
        SendMessage(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
        if ((w = WindowOf(hwnd)))
            InvalidateWindowTree(w, true);
    }
    if (!w)
        return TRUE;
    if (moved) {
        // The client area's origin: in the parent's client area for a child, on the screen otherwise.
        POINT origin{};
        if (w->IsChild()) {
            RECT in = NonClientInsets(w);
            origin = {r.left + in.left, r.top + in.top};
        } else {
            origin = ClientOriginOnScreen(w);
        }
        SendMessage(hwnd, WM_MOVE, 0, LParamFromPoint(origin));
    }
    if ((w = WindowOf(hwnd)) && (moved || sized)) {
        if (w->IsChild()) {
            if (Window* p = WindowOf(w->parent)) {
                RECT both;
                UnionRect(&both, &old, &w->rect);
                InvalidateRect(p->self, &both, TRUE);
            }
        } else {
            PublishTopLevels();
        }
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, HWND{}, x, y, width, height, SWP_NOZORDER);
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL)
{
    if (!rect)
        return FALSE;
    RECT in = NonClientInsets(style, false);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

// The first visible child, one level down, whose rectangle holds the point in `w`'s client coordinates.
static HWND VisibleChildAt(Window* w, POINT client)
{
    for (HWND child : w->children) {
        Window* c = WindowOf(child);
        if (!c || !(c->style & WS_VISIBLE))
            continue;
        if (client.x >= c->rect.left && client.x < c->rect.right && client.y >= c->rect.top
            && client.y < c->rect.bottom)
            return child;
    }
    return nullptr;
}

HWND WindowFromPointWithin(Window* top, POINT screen)
{
    // Walk down through the children that hold the point.
    Window* at = top;
    for (;;) {
        POINT origin = ClientOriginOnScreen(at);
        POINT local{screen.x - origin.x, screen.y - origin.y};
        HWND child = VisibleChildAt(at, local);
        Window* c = WindowOf(child);
        if (!c)
            return at->self;
        at = c;
    }
}

HWND WindowFromPoint(POINT screen)
{
    for (HWND h : Desktop()) {
        Window* w = WindowOf(h);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized || !PtInRect(&w->rect, screen))
            continue;
        return WindowFromPointWithin(w, screen);
    }
    return nullptr;
}

// --- Text, words and relations -------------------------------------------------------

void SetWindowText(HWND hwnd, const char* text)
{
    SendMessage(hwnd, WM_SETTEXT, 0, static_cast<LPARAM>(LParamFromPointer(text ? text : "")));
}

int GetWindowText(HWND hwnd, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), LParamFromPointer(buffer)));
}

int GetWindowTextLength(HWND hwnd)
{
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetParent(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return nullptr;
    return w->IsChild() ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return nullptr;
    if (relation == GW_OWNER)
        return w->IsChild() ? HWND{} : w->owner;
    if (relation == GW_CHILD)
        return w->children.empty() ? HWND{} : w->children.front();
    const std::vector<HWND>* siblings = &Desktop();
    if (w->IsChild()) {
        Window* p = WindowOf(w->parent);
        if (!p)
            return nullptr;
        siblings = &p->children;
    }
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT: return it + 1 < siblings->end() ? *(it + 1) : HWND{};
    case GW_HWNDPREV: return it != siblings->begin() ? *(it - 1) : HWND{};
    default: return nullptr;
    }
}

static bool ExtraRange(const Window* w, int index, int bytes)
{
    return index >= 0 && static_cast<std::size_t>(index) + static_cast<std::size_t>(bytes) <= w->extra.size();
}

WORD GetWindowWord(HWND hwnd, int index)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    if (index == GWW_ID)
        return w->id;
    if (index == GWW_HWNDPARENT)
        return GetParent(hwnd).value;
    if (index == GWW_HINSTANCE)
        return w->instance.value;
    if (!ExtraRange(w, index, 2))
        return 0;
    return static_cast<WORD>(
        w->extra[static_cast<std::size_t>(index)] | (w->extra[static_cast<std::size_t>(index) + 1] << 8));
}

WORD SetWindowWord(HWND hwnd, int index, WORD value)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    WORD old = GetWindowWord(hwnd, index);
    if (index == GWW_ID) {
        w->id = value;
    } else if (index == GWW_HWNDPARENT && !w->IsChild()) {
        // A top-level window's owner, which it stays above from now on. The owner
        // is always a top-level window, and never the window itself or one it owns.
        Window* owner = TopLevelOf(WindowOf(HandleFromWord<HWND>(value)));
        for (Window* o = owner; o; o = WindowOf(o->owner)) {
            if (o == w)
                return 0;
        }
        w->owner = owner ? owner->self : HWND{};
        PublishTopLevels();
    } else if (ExtraRange(w, index, 2)) {
        w->extra[static_cast<std::size_t>(index)] = LOBYTE(value);
        w->extra[static_cast<std::size_t>(index) + 1] = HIBYTE(value);
    } else {
        return 0;
    }
    return old;
}

LONG GetWindowLong(HWND hwnd, int index)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->style);
    if (w->isDialog && index == DWL_MSGRESULT)
        return w->dialogMessageResult;
    if (!ExtraRange(w, index, 4))
        return 0;
    return MAKELONG(GetWindowWord(hwnd, index), GetWindowWord(hwnd, index + 2));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    LONG old = GetWindowLong(hwnd, index);
    if (index == GWL_STYLE) {
        w->style = static_cast<DWORD>(value);
    } else if (w->isDialog && index == DWL_MSGRESULT) {
        w->dialogMessageResult = value;
    } else if (ExtraRange(w, index, 4)) {
        SetWindowWord(hwnd, index, LOWORD(static_cast<DWORD>(value)));
        SetWindowWord(hwnd, index + 2, HIWORD(static_cast<DWORD>(value)));
    } else {
        return 0;
    }
    return old;
}

WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc)
{
    Window* w = WindowOf(hwnd);
    if (!w || !proc)
        return nullptr;
    WNDPROC old = w->proc;
    w->proc = proc;
    return old;
}

WORD GetClassWord(HWND hwnd, int index)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GCW_HICON: return w->windowClass->wc.hIcon.value;
    case GCW_HCURSOR: return w->windowClass->wc.hCursor.value;
    case GCW_HBRBACKGROUND: return w->windowClass->wc.hbrBackground.value;
    default: return 0;
    }
}

WORD SetClassWord(HWND hwnd, int index, WORD value)
{
    Window* w = WindowOf(hwnd);
    if (!w)
        return 0;
    WORD old = GetClassWord(hwnd, index);
    switch (index) {
    case GCW_HICON:
        w->windowClass->wc.hIcon = HICON{value};
        PublishTopLevels();
        break;
    case GCW_HCURSOR: w->windowClass->wc.hCursor = HCURSOR{value}; break;
    case GCW_HBRBACKGROUND: w->windowClass->wc.hbrBackground = HBRUSH{value}; break;
    default: return 0;
    }
    return old;
}

// --- Rectangles -------------------------------------------------------------------------

BOOL PtInRect(const RECT* rect, POINT point)
{
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom
        ? TRUE
        : FALSE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
        std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = {};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b)
        return FALSE;
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

} // namespace w16
