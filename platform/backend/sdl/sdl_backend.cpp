// The SDL2 back end.
//
// Sections: settings; start and end; the screen; windows; presenting; input; the
// rest (wake, beep, cursor).
//
// Waiting: SDL sleeps on its display connection only; the loop's other
// descriptors are watched by a thread of their own (descriptor_watcher.h) that
// wakes SDL's wait with the same user event as Wake().
#include "backend/sdl/sdl_backend.h"

#include "backend/display_lost.h"
#include "backend/sdl/sdl_audio.h"
#include "backend/sdl/sdl_keys.h"
#include "descriptor_watcher.h"
#include "gdi/surface.h"
#include "kernel/codepage.h"
#include "kernel/icon.h"
#include "kernel/keys.h"
#include "x11_errors.h"
#include "x11_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace w16 {

// --- Settings --------------------------------------------------------------------

int ScaleForDpi(float dpi)
{
    // Above this a 16-pixel system font is smaller than 2.4 mm: too small to read.
    return dpi > 170.0f ? 2 : 1;
}

// --- Start and end ---------------------------------------------------------------

SdlBackend::SdlBackend(const NativeSettings& settings)
    : m_scale(settings.scale), m_exitAfterFirstFrame(settings.exitAfterFirstFrame), m_windowClass(settings.windowClass)
{}

std::unique_ptr<SdlBackend> SdlBackend::Create(const NativeSettings& settings, std::string& error)
{
    std::unique_ptr<SdlBackend> backend{new SdlBackend(settings)};
    if (!backend->Init(error))
        return nullptr;
    return backend;
}

bool SdlBackend::Init(std::string& error)
{
    // The end signals are the layer's own (user/session_end.h), for every back end alike.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A desktop program: the screen saver may run and the compositor keeps working.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window surface stays a plain block of memory: a GL texture behind it
    // would cost ten times the memory of the whole program.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing the last window is the layer's business (a dialog may follow).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Windows stand at places of the layer's choosing, which only X11 allows
    // (on a Wayland desktop through XWayland). SDL_VIDEODRIVER still wins, which
    // the benchmarks use for the offscreen driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Before SDL opens the display, so that SDL keeps this handler as the one it
    // falls back to, also while it closes the display at the end.
    KeepGoingAfterStaleWindowErrors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    m_sdlUp = true;
    WatchForLostDisplay();
    if (SDL_GetNumVideoDisplays() < 1) {
        error = "the display has no screen";
        return false;
    }
    // A screen with a colour map would take the layer's colours as cell numbers and
    // show a window all black: the program says so and ends instead. SDL knows no
    // format for some such screens at all, nor for ones of more than 8 bits a
    // colour. The reason starts "the screen is", which the caller shows as it is.
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0
        && (SDL_ISPIXELFORMAT_INDEXED(mode.format) || SDL_BITSPERPIXEL(mode.format) < 15)) {
        const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
        error = std::string("the screen is ")
            + (bits ? std::to_string(bits) + "-bit with a colour map" : "of a kind SDL does not draw (a colour map, or over 8 bits a colour)")
            + ", which the programs cannot draw on; give them a 16- or 24-bit true-colour screen "
              "(for a virtual one: Xvfb -screen 0 1024x768x24)";
        return false;
    }
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    m_origin = {bounds.x, bounds.y};
    if (m_scale < 1 || m_scale > 4) {
        float dpi = 0;
        m_scale = SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 ? ScaleForDpi(dpi) : 1;
    }
    m_wakeType = SDL_RegisterEvents(1);
    if (m_wakeType == static_cast<Uint32>(-1)) {
        error = "SDL has no user event left";
        return false;
    }
    // Key chords arrive as keys; the typed characters arrive as text.
    SDL_StartTextInput();
    m_beeper = std::make_unique<Beeper>(MakeSdlAudioOutput);
    return true;
}

// Xlib hands out the display connection only through a window; a hidden one
// costs nothing on the screen.
void SdlBackend::WatchForLostDisplay()
{
    m_lostWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return;
    SurviveLostDisplay(probe);
    SDL_DestroyWindow(probe);
}

bool SdlBackend::Lost() const
{
    return DisplayConnectionLost();
}

SdlBackend::~SdlBackend()
{
    // First: the watcher's thread pushes SDL events.
    m_watcher.reset();
    if (Lost()) {
        // Closing anything of SDL's video would talk to a display that is not
        // there; the process is about to end, which frees it all.
        for (Native& n : m_windows)
            static_cast<void>(n.sdl.release());
        for (auto& cursor : m_cursors)
            static_cast<void>(cursor.release());
        m_windows.clear();
        m_beeper.reset();
        if (m_lostWake >= 0)
            close(m_lostWake);
        return;
    }
    m_windows.clear();
    for (auto& cursor : m_cursors)
        cursor.reset();
    m_beeper.reset();
    if (m_sdlUp)
        SDL_Quit();
    if (m_lostWake >= 0)
        close(m_lostWake);
}

void SdlBackend::Shutdown()
{
    Flush();
    if (m_beeper)
        m_beeper->Close();
}

// --- The screen ------------------------------------------------------------------

namespace {

// Division that rounds towards minus infinity, so that a point left of or above a
// window stays outside it after scaling.
int FloorDiv(int value, int by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

bool IsModifier(UINT key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

// How long released modifiers wait for the focus to arrive at another of our windows.
constexpr std::chrono::milliseconds HandOverTime{100};

} // namespace

int SdlBackend::ToLayer(int native) const
{
    return FloorDiv(native, m_scale);
}

POINT SdlBackend::NativePlace(POINT layer) const
{
    return {m_origin.x + layer.x * m_scale, m_origin.y + layer.y * m_scale};
}

SIZE SdlBackend::ScreenSize() const
{
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(0, &r) != 0)
        return {640, 480};
    return {r.w / m_scale, r.h / m_scale};
}

RECT SdlBackend::WorkArea() const
{
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0)
        return Backend::WorkArea();
    int left = ToLayer(r.x - m_origin.x);
    int top = ToLayer(r.y - m_origin.y);
    return {left, top, left + r.w / m_scale, top + r.h / m_scale};
}

// --- Windows ---------------------------------------------------------------------

SdlBackend::Native* SdlBackend::Find(WORD window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Native& n) { return n.window == window; });
    return it == m_windows.end() ? nullptr : &*it;
}

const SdlBackend::Native* SdlBackend::Find(WORD window) const
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Native& n) { return n.window == window; });
    return it == m_windows.end() ? nullptr : &*it;
}

SdlBackend::Native* SdlBackend::FindNative(Uint32 id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const Native& n) { return n.id == id; });
    return it == m_windows.end() ? nullptr : &*it;
}

SDL_Window* SdlBackend::NativeWindowOf(WORD window) const
{
    const Native* n = Find(window);
    return n ? n->sdl.get() : nullptr;
}

namespace {

void SetIcon(SDL_Window* window, const IconImage* icon)
{
    if (!icon || icon->width <= 0 || icon->height <= 0
        || icon->argb.size() < static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height))
        return;
    // SDL copies the pixels into the window's property, so the surface may wrap the icon's own.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon->argb.data()),
        icon->width, icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// What of a window the surface covers, on the screen: the layer backs only the
// part the screen shows.
RECT ShownPart(const TopLevelView& view)
{
    const int left = view.rect.left + view.surfaceOrigin.x;
    const int top = view.rect.top + view.surfaceOrigin.y;
    const int width = view.surface ? view.surface->Width() : Width(view.rect);
    const int height = view.surface ? view.surface->Height() : Height(view.rect);
    return {left, top, left + width, top + height};
}

} // namespace

std::optional<SdlBackend::Native> SdlBackend::Make(const TopLevelView& view, SDL_Window* owner)
{
    Native n;
    n.window = view.window;
    n.rect = view.rect;
    // Menus are the only top-level windows without a title; they take no focus and
    // no task-bar entry, and the window manager leaves them where they are put.
    n.popup = view.title.empty();
    n.role = MakeX11WindowRole(view, owner != nullptr);
    n.sizable = view.sizable;
    n.minimum = view.minimum;
    n.desktopColour = view.desktopColour;
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (n.popup)
        flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
    else if (n.role.skipTaskbar)
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    // SDL holds a window that cannot be resized to its size in its size hints.
    if (n.sizable)
        flags |= SDL_WINDOW_RESIZABLE;
    n.shown = ShownPart(view);
    n.origin = view.surfaceOrigin;
    POINT at = NativePlace({n.shown.left, n.shown.top});
    int w = std::max(1, Width(n.shown)) * m_scale;
    int h = std::max(1, Height(n.shown)) * m_scale;
    n.sdl.reset(SDL_CreateWindow(AnsiToUtf8(view.title).c_str(), at.x, at.y, w, h, flags));
    if (!n.sdl) {
        std::fprintf(stderr, "SDL cannot make a window: %s\n", SDL_GetError());
        return std::nullopt;
    }
    n.id = SDL_GetWindowID(n.sdl.get());
    n.title = view.title;
    n.icon = view.icon;
    SetIcon(n.sdl.get(), view.icon);
    n.surface = view.surface;
    n.minimized = view.minimized;
    n.wholePending = true;
    n.ownMoves.push_back(at);
    // SDL names its windows' class once for the process, from its environment
    // (SDL_VIDEO_X11_WMCLASS, which the programs this one starts would inherit)
    // or the executable's name, and both halves alike: each window is named here
    // instead, before it is shown, as the X11 back end names its own.
    if (!m_windowClass.instance.empty())
        NameWindowClass(n.sdl.get(), m_windowClass);
    NameWindowTitle(n.sdl.get(), view.title);
    SetSizing(n);
    if (n.role.transient && SDL_SetWindowModalFor(n.sdl.get(), owner) == 0)
        n.modalFor = owner;
    NameWindowRole(n.sdl.get(), n.role, false, nullptr);
    SDL_ShowWindow(n.sdl.get());
    if (n.minimized)
        SDL_MinimizeWindow(n.sdl.get());
    return n;
}

void SdlBackend::SetSizing(Native& n)
{
    if (!n.sizable)
        return;
    int w = std::max(1, Width(n.shown)) * m_scale;
    int h = std::max(1, Height(n.shown)) * m_scale;
    // Never more than the window has: a window manager would grow it at once.
    SDL_SetWindowMinimumSize(n.sdl.get(), std::min(n.minimum.cx * m_scale, w), std::min(n.minimum.cy * m_scale, h));
}

void SdlBackend::Update(Native& n, const TopLevelView& view, SDL_Window* owner)
{
    const RECT shown = ShownPart(view);
    if (shown.left != n.shown.left || shown.top != n.shown.top) {
        POINT at = NativePlace({shown.left, shown.top});
        // Every move comes back as a report; only a report of none of ours is the desktop's.
        if (n.ownMoves.size() >= 16)
            n.ownMoves.pop_front();
        n.ownMoves.push_back(at);
        SDL_SetWindowPosition(n.sdl.get(), at.x, at.y);
    }
    // Only a new size of the layer's own is asked for: a size the desktop imposed
    // stays, and the picture is shown in it as it is.
    bool resized = Width(shown) != Width(n.shown) || Height(shown) != Height(n.shown);
    bool sizingChanged = view.sizable != n.sizable || view.minimum != n.minimum;
    n.rect = view.rect;
    n.shown = shown;
    n.origin = view.surfaceOrigin;
    n.sizable = view.sizable;
    n.minimum = view.minimum;
    n.desktopColour = view.desktopColour;
    if (sizingChanged)
        SDL_SetWindowResizable(n.sdl.get(), n.sizable ? SDL_TRUE : SDL_FALSE);
    if (resized || sizingChanged)
        SetSizing(n);
    if (resized) {
        SIZE size{std::max(1, Width(shown)) * m_scale, std::max(1, Height(shown)) * m_scale};
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(n.sdl.get(), &w, &h);
        if (size != SIZE{w, h}) {
            if (n.ownSizes.size() >= 16)
                n.ownSizes.pop_front();
            n.ownSizes.push_back(size);
            SDL_SetWindowSize(n.sdl.get(), size.cx, size.cy);
        }
        n.wholePending = true;
    }
    X11WindowRole role = MakeX11WindowRole(view, owner != nullptr);
    // SDL can make a window transient for another, but not take it back.
    if (role.transient && owner != n.modalFor && SDL_SetWindowModalFor(n.sdl.get(), owner) == 0)
        n.modalFor = owner;
    if (!(role == n.role)) {
        NameWindowRole(n.sdl.get(), role, true, &n.role);
        n.role = role;
    }
    if (view.title != n.title) {
        n.title = view.title;
        SDL_SetWindowTitle(n.sdl.get(), AnsiToUtf8(view.title).c_str());
        NameWindowTitle(n.sdl.get(), view.title);
    }
    if (view.icon != n.icon) {
        n.icon = view.icon;
        SetIcon(n.sdl.get(), view.icon);
    }
    if (view.surface != n.surface) {
        n.surface = view.surface;
        n.wholePending = true;
    }

    if (view.minimized != n.minimized) {
        n.minimized = view.minimized;
        if (n.minimized) {
            SDL_MinimizeWindow(n.sdl.get());
        } else {
            SDL_RestoreWindow(n.sdl.get());
            n.wholePending = true;
        }
    }
    if (n.wholePending)
        m_present.Mark();
}

void SdlBackend::TopLevelsChanged(const std::vector<TopLevelView>& windows)
{
    if (Lost())
        return;
    std::vector<Native> next;
    // The native window of an owner: made already when it is beneath the window it
    // owns, as owners are; one above it is still in the old list.
    auto nativeOf = [&](WORD window) -> SDL_Window* {
        if (!window)
            return nullptr;
        for (const std::vector<Native>* list : {&next, &m_windows}) {
            for (const Native& n : *list) {
                if (n.window == window && n.sdl)
                    return n.sdl.get();
            }
        }
        return nullptr;
    };
    // Bottom first: a new window is mapped above all others, so making them in this
    // order stacks the new ones right without raising anything.
    for (auto view = windows.rbegin(); view != windows.rend(); ++view) {
        if (!view->visible || !view->surface)
            continue;
        SDL_Window* owner = nativeOf(view->owner);
        if (Native* known = Find(view->window); known && known->sdl) {
            Native n = std::move(*known);
            Update(n, *view, owner);
            next.push_back(std::move(n));
        } else if (auto made = Make(*view, owner)) {
            next.push_back(std::move(*made));
            m_present.Mark();
        }
    }
    std::reverse(next.begin(), next.end());
    // What is left behind in m_windows is gone from the list: its native windows close here.
    m_windows = std::move(next);
    bool focusGone = m_focused && !FindNative(m_focused);
    Restack();
    if (focusGone) {
        // The window with the keyboard has closed (a dialog, a menu that a desktop
        // without a window manager had focused): the keyboard goes to the front window,
        // as the platform hands activation back to the owner.
        m_focused = 0;
        auto top =
            std::find_if(m_windows.begin(), m_windows.end(), [](const Native& w) { return !w.popup && !w.minimized; });
        if (top != m_windows.end())
            SDL_SetWindowInputFocus(top->sdl.get());
    }
}

void SdlBackend::Restack()
{
    // An open menu floats above every other window, wherever the list puts it: it
    // takes the mouse and the keys until it closes, so it must be seen.
    std::stable_partition(m_windows.begin(), m_windows.end(), [](const Native& n) { return n.popup; });
    std::vector<Uint32> order;
    for (const Native& n : m_windows)
        order.push_back(n.id);
    // The windows that were there before, in their old order, with the new ones on top:
    // that is how the desktop stacks them already.
    std::vector<Uint32> expected;
    for (Uint32 id : order) {
        if (std::find(m_order.begin(), m_order.end(), id) == m_order.end())
            expected.push_back(id);
    }
    for (Uint32 id : m_order) {
        if (std::find(order.begin(), order.end(), id) != order.end())
            expected.push_back(id);
    }
    bool needed = m_restackNeeded || expected != order;
    m_order = order;
    m_restackNeeded = false;
    if (!needed || m_windows.size() < 2)
        return;
    // Raising also asks the desktop to focus the window; the focus reports those
    // raises cause are ours, not the user's, and must not come back as activations.
    m_raised.clear();
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (it->minimized)
            continue;
        SDL_RaiseWindow(it->sdl.get());
        m_raised.push_back(it->id);
    }
}

// --- Presenting ------------------------------------------------------------------

void SdlBackend::CopyToWindow(Native& n, RECT area)
{
    SDL_Surface* target = SDL_GetWindowSurface(n.sdl.get());
    if (!target || !n.surface)
        return;
    const Surface& from = *n.surface;
    area = Intersection(area, from.Bounds());
    area = Intersection(area, RECT{0, 0, target->w / m_scale, target->h / m_scale});
    if (!HasArea(area))
        return;
    const int s = m_scale;
    const int width = Width(area) * s;
    bool direct =
        target->format->format == SDL_PIXELFORMAT_RGB888 || target->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    std::vector<Uint32> scratch;
    if (!direct)
        scratch.resize(static_cast<std::size_t>(width));
    for (int y = area.top; y < area.bottom; ++y) {
        auto row = from.Row(y).subspan(static_cast<std::size_t>(area.left), static_cast<std::size_t>(Width(area)));
        for (int dy = 0; dy < s; ++dy) {
            auto* line = static_cast<Uint8*>(target->pixels) + static_cast<std::ptrdiff_t>(y * s + dy) * target->pitch;
            auto* out = direct ? reinterpret_cast<Uint32*>(line) + area.left * s : scratch.data();
            if (dy > 0 && direct) {
                // The rows of one source row are alike: copy the first.
                std::memcpy(out, reinterpret_cast<Uint32*>(line - target->pitch) + area.left * s,
                    static_cast<std::size_t>(width) * 4);
                continue;
            }
            if (s == 1) {
                std::copy(row.begin(), row.end(), out);
            } else {
                for (std::size_t x = 0; x < row.size(); ++x)
                    std::fill_n(out + x * static_cast<std::size_t>(s), s, row[x]);
            }
            if (!direct) {
                SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, scratch.data(), width * 4, target->format->format,
                    line + area.left * s * target->format->BytesPerPixel, target->pitch);
            }
        }
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    n.pending.push_back({area.left * s, area.top * s, width, Height(area) * s});
    m_present.Mark();
}

// A window the desktop made larger than the layer's picture (a tiling window
// manager, a tool) shows the desktop around the picture, not a new surface's black.
void SdlBackend::FillBeyondPicture(Native& n)
{
    SDL_Surface* target = SDL_GetWindowSurface(n.sdl.get());
    if (!target)
        return;
    const int w = n.surface ? n.surface->Width() * m_scale : 0;
    const int h = n.surface ? n.surface->Height() * m_scale : 0;
    if (target->w <= w && target->h <= h)
        return;
    const Uint32 colour = SDL_MapRGB(target->format, static_cast<Uint8>(n.desktopColour >> 16),
        static_cast<Uint8>(n.desktopColour >> 8), static_cast<Uint8>(n.desktopColour));
    const SDL_Rect parts[2] = {{w, 0, std::max(0, target->w - w), target->h},
        {0, h, std::min(w, target->w), std::max(0, target->h - h)}};
    SDL_FillRects(target, parts, 2, colour);
    n.pending.push_back({0, 0, target->w, target->h});
    m_present.Mark();
}

void SdlBackend::Present(WORD window, const RECT& dirty)
{
    if (Lost())
        return;
    Native* n = Find(window);
    if (!n)
        return;
    if (n->wholePending) {
        // Flush sends the whole picture anyway; copying this rectangle now would be work twice.
        return;
    }
    CopyToWindow(*n, Offset(dirty, -n->origin.x, -n->origin.y));
}

void SdlBackend::Flush()
{
    if (Lost())
        return;
    auto drawWhole = [this](Native& n) {
        FillBeyondPicture(n);
        if (n.surface)
            CopyToWindow(n, n.surface->Bounds());
    };
    auto send = [](Native& n) {
        // Many small parts (a dialog's controls) go out as the one rectangle around
        // them: one image request is cheaper than many, and their gaps are few.
        SDL_Rect all = n.pending.front();
        for (const SDL_Rect& r : n.pending)
            SDL_UnionRect(&all, &r, &all);
        SDL_UpdateWindowSurfaceRects(n.sdl.get(), &all, 1);
    };
    m_present.Flush(m_windows, drawWhole, send);
}

// --- Input -----------------------------------------------------------------------

POINT SdlBackend::ToScreen(const Native& n, int x, int y) const
{
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(n.sdl.get(), &wx, &wy);
    return {ToLayer(wx - m_origin.x + x), ToLayer(wy - m_origin.y + y)};
}

void SdlBackend::TranslateWindowEvent(const SDL_WindowEvent& e, std::vector<InputEvent>& out)
{
    if (e.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // SDL has just let go of every held key. Should the focus only be moving to
        // another of our windows, the modifiers among them are held back, to be
        // matched with the presses SDL makes again when that window takes it.
        while (!out.empty() && out.back().type == InputEvent::Type::KeyUp && IsModifier(out.back().key)) {
            m_heldUps.push_back(out.back());
            out.pop_back();
        }
        if (!m_heldUps.empty())
            m_heldSince = std::chrono::steady_clock::now();
        if (m_focused == e.windowID)
            m_focused = 0;
        return;
    }
    Native* n = FindNative(e.windowID);
    if (!n)
        return;
    InputEvent in;
    in.window = n->window;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (!n->popup) {
            in.type = InputEvent::Type::CloseRequest;
            out.push_back(in);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        m_focused = n->id;
        if (!m_heldUps.empty())
            m_matching = true;
        if (n->popup)
            break;
        if (auto it = std::find(m_raised.begin(), m_raised.end(), n->id); it != m_raised.end()) {
            // The last of our raises reporting back means the desktop has seen them all.
            if (n->id == m_raised.back())
                m_raised.clear();
            else
                m_raised.erase(it);
            break;
        }
        auto top =
            std::find_if(m_windows.begin(), m_windows.end(), [](const Native& w) { return !w.popup && !w.minimized; });
        if (top != m_windows.end() && top->id == n->id)
            break; // the layer's own front window: nothing changes
        in.type = InputEvent::Type::Activate;
        out.push_back(in);
        // The desktop has raised it natively; whatever the layer stacks next is set in full.
        m_restackNeeded = true;
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!n->minimized) {
            in.type = InputEvent::Type::Minimize;
            out.push_back(in);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // Our own restores report back too; only a window the layer thinks minimised is news.
        if (n->minimized) {
            in.type = InputEvent::Type::Restore;
            out.push_back(in);
        }
        break;
    case SDL_WINDOWEVENT_MOVED: {
        POINT at{e.data1, e.data2};
        auto own = std::find(n->ownMoves.begin(), n->ownMoves.end(), at);
        // SDL reads a move from the window manager's frame at the time it takes
        // the report, not when the server made it: a report made before openbox
        // framed a new window comes out at the frame's place plus the window's
        // own, twice where it is. The server says where the window truly is.
        if (own == n->ownMoves.end()) {
            if (const std::optional<POINT> truly = PlaceOnScreen(n->sdl.get()); truly && *truly != at) {
                at = *truly;
                own = std::find(n->ownMoves.begin(), n->ownMoves.end(), at);
            }
        }
        if (own != n->ownMoves.end()) {
            n->ownMoves.erase(n->ownMoves.begin(), own + 1);
            break;
        }
        in.type = InputEvent::Type::Moved;
        // The native window is the shown part; the layer's window begins before it.
        in.screen = {ToLayer(at.x - m_origin.x) - n->origin.x, ToLayer(at.y - m_origin.y) - n->origin.y};
        if (in.screen.x != n->rect.left || in.screen.y != n->rect.top) {
            out.push_back(in);
            // The native window is there already: when the layer agrees, nothing need move.
            const int dx = in.screen.x - n->rect.left;
            const int dy = in.screen.y - n->rect.top;
            n->rect = Offset(n->rect, dx, dy);
            n->shown = Offset(n->shown, dx, dy);
        }
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // A new window surface: nothing of the picture is in it yet.
        n->wholePending = true;
        m_present.Mark();
        SIZE size{e.data1, e.data2};
        auto own = std::find(n->ownSizes.begin(), n->ownSizes.end(), size);
        if (own != n->ownSizes.end()) {
            n->ownSizes.erase(n->ownSizes.begin(), own + 1);
            break;
        }
        // A size of none of ours: the desktop's (a tiling window manager, a tool).
        // What of the layer's window is not shown stays as it is.
        SIZE layer{std::max(1, size.cx / m_scale + Width(n->rect) - Width(n->shown)),
            std::max(1, size.cy / m_scale + Height(n->rect) - Height(n->shown))};
        if (layer != SIZE{Width(n->rect), Height(n->rect)}) {
            in.type = InputEvent::Type::Resized;
            in.size = layer;
            out.push_back(in);
        }
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
        // Uncovered: the picture is still in the window surface and only needs sending again.
        SDL_Surface* surface = SDL_GetWindowSurface(n->sdl.get());
        if (surface)
            n->pending.push_back({0, 0, surface->w, surface->h});
        m_present.Mark();
        break;
    }
    default: break;
    }
}

void SdlBackend::ReleaseHeldKeys(std::vector<InputEvent>& out)
{
    out.insert(out.end(), m_heldUps.begin(), m_heldUps.end());
    m_heldUps.clear();
    m_matching = false;
}

void SdlBackend::Translate(const SDL_Event& e, std::vector<InputEvent>& out)
{
    if (m_matching) {
        UINT key = e.type == SDL_KEYDOWN ? VirtualKeyFromSdl(e.key.keysym.sym).value_or(0) : 0;
        auto held = std::find_if(m_heldUps.begin(), m_heldUps.end(),
            [&](const InputEvent& up) { return key && up.key == key; });
        if (held != m_heldUps.end()) {
            // The key was never let go: neither its release nor its new press is news.
            m_heldUps.erase(held);
            m_keyModifiers = e.key.keysym.mod;
            if (m_heldUps.empty())
                m_matching = false;
            return;
        }
        ReleaseHeldKeys(out);
    }

    if (e.type == m_wakeType) {
        m_wakePending = false;
        InputEvent in;
        in.type = InputEvent::Type::Wake;
        out.push_back(in);
        return;
    }
    switch (e.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window, out); break;
    case SDL_MOUSEMOTION: {
        Native* n = FindNative(e.motion.windowID);
        if (!n)
            break;
        InputEvent in;
        in.type = InputEvent::Type::MouseMove;
        in.window = n->window;
        if (e.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK)) {
            // While a button is held the layer may be moving this very window under
            // the pointer (a drag); the pointer's place on the desktop is the one
            // that does not depend on where the window was when the event was made.
            int gx = 0;
            int gy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            in.screen = {ToLayer(gx - m_origin.x), ToLayer(gy - m_origin.y)};
        } else {
            in.screen = ToScreen(*n, e.motion.x, e.motion.y);
        }
        // Only the latest place matters, as with the platform's own mouse moves.
        if (!out.empty() && out.back().type == InputEvent::Type::MouseMove)
            out.back() = in;
        else
            out.push_back(in);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Native* n = FindNative(e.wheel.windowID);
        if (!n || e.wheel.y == 0)
            break;
        InputEvent in;
        in.type = InputEvent::Type::Wheel;
        in.window = n->window;
        // A desktop set to "natural" scrolling reports the turn the other way round.
        in.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        in.screen = ToScreen(*n, x, y);
        out.push_back(in);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Native* n = FindNative(e.button.windowID);
        if (!n || (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT))
            break;
        m_restackNeeded = true; // a click may have raised the window natively
        InputEvent in;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        in.type = down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp;
        in.window = n->window;
        in.button = e.button.button == SDL_BUTTON_LEFT ? 1 : 2;
        // SDL counts on (3 for a triple click); the platform starts again after two.
        in.clicks = e.button.clicks % 2 == 0 ? 2 : 1;
        if (down) {
            in.screen = ToScreen(*n, e.button.x, e.button.y);
        } else {
            int gx = 0;
            int gy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            in.screen = {ToLayer(gx - m_origin.x), ToLayer(gy - m_origin.y)};
        }
        out.push_back(in);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        m_keyModifiers = e.key.keysym.mod;
        auto key = VirtualKeyFromSdl(e.key.keysym.sym);
        if (!key)
            break;
        InputEvent in;
        in.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        in.key = *key;
        in.alt = AltHeld(e.key.keysym.mod);
        in.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        out.push_back(in);
        break;
    }
    case SDL_TEXTINPUT: {
        if (!TextWanted(m_keyModifiers))
            break;
        AnsiConversion ansi = Utf8ToAnsi(e.text.text);
        if (!ansi.ok) {
            // The program's text is Windows-1252; a character beyond it cannot be
            // typed at all, and the platform says so with its beep.
            Beep();
            break;
        }
        for (char c : ansi.text) {
            InputEvent in;
            in.type = InputEvent::Type::Char;
            in.ch = static_cast<BYTE>(c);
            out.push_back(in);
        }
        break;
    }
    default: break;
    }
}

void SdlBackend::WaitForEvents(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
    const std::vector<WatchedDescriptor>& watched)
{
    if (Lost()) {
        WaitWithoutDisplay(timeout, out, watched);
        return;
    }
    std::size_t before = out.size();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e, out);
    if (Lost()) {
        WaitWithoutDisplay(std::chrono::milliseconds{0}, out, watched);
        return;
    }
    if (m_matching)
        ReleaseHeldKeys(out);
    // Held keys whose window lost the focus to another program are let go after all.
    if (!m_heldUps.empty() && std::chrono::steady_clock::now() - m_heldSince >= HandOverTime)
        ReleaseHeldKeys(out);
    if (out.size() > before || (timeout && timeout->count() <= 0)) {
        // A busy loop still shows what it paints, a few times a frame.
        if (m_present.Due())
            Flush();
        return;
    }
    // Nothing to do: the moment to show everything painted since the last wait.
    Flush();
    if (m_exitAfterFirstFrame && m_present.Flushed())
        std::_Exit(0);
    std::optional<std::chrono::milliseconds> wait = timeout;
    if (!m_heldUps.empty() && (!wait || HandOverTime < *wait))
        wait = HandOverTime;
    if (!watched.empty() && !m_watcher && !m_watcherFailed) {
        m_watcher = std::make_unique<DescriptorWatcher>([this] { Wake(); });
        if (!m_watcher->Ok()) {
            std::fprintf(stderr, "sdl: no thread to watch descriptors (%s); looking at them every 10 ms instead\n",
                std::strerror(errno));
            m_watcher.reset();
            m_watcherFailed = true;
        }
    }
    if (m_watcher)
        m_watcher->Arm(watched);
    else if (!watched.empty() && (!wait || *wait > std::chrono::milliseconds{10}))
        wait = std::chrono::milliseconds{10};
    int got = 0;
    if (wait)
        got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(wait->count(), INT_MAX)));
    else
        got = SDL_WaitEvent(&e);
    if (Lost()) {
        WaitWithoutDisplay(std::chrono::milliseconds{0}, out, watched);
        return;
    }
    if (!got)
        return;
    Translate(e, out);
    while (SDL_PollEvent(&e))
        Translate(e, out);
    if (m_matching)
        ReleaseHeldKeys(out);
}

// SDL's wait would spin on the dead connection, which reads as always ready, so
// the loop sleeps on its own descriptors and the wake counter until it is done.
void SdlBackend::WaitWithoutDisplay(std::optional<std::chrono::milliseconds> timeout, std::vector<InputEvent>& out,
    const std::vector<WatchedDescriptor>& watched)
{
    if (SleepWithoutDisplay(m_lossReported, m_lostWake, timeout, out, watched))
        m_wakePending = false;
}

// --- The rest --------------------------------------------------------------------

void SdlBackend::Wake()
{
    // Heard only once the display is lost; before that, SDL's own queue wakes the wait.
    if (m_lostWake >= 0)
        static_cast<void>(eventfd_write(m_lostWake, 1));
    // One wake event in the queue is enough, however many threads post.
    if (m_wakePending.exchange(true))
        return;
    SDL_Event e{};
    e.type = m_wakeType;
    if (SDL_PushEvent(&e) != 1)
        m_wakePending = false;
}

void SdlBackend::Beep()
{
    m_beeper->Beep();
}

void SdlBackend::SetCursor(CursorShape shape)
{
    if (Lost())
        return;
    auto index = static_cast<std::size_t>(shape);
    if (index >= m_cursors.size())
        return;
    if (!m_cursors[index]) {
        static constexpr SDL_SystemCursor system[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT,
            SDL_SYSTEM_CURSOR_IBEAM};
        m_cursors[index].reset(SDL_CreateSystemCursor(system[index]));
        if (!m_cursors[index])
            return;
    }
    SDL_SetCursor(m_cursors[index].get());
}

} // namespace w16
