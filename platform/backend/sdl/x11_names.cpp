// The window class and the caption of the SDL back end's X windows, and their
// true place on the screen.
#include "x11_names.h"

#include "backend/x11/x11_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <SDL_syswm.h>
#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace w16 {

namespace {

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

std::optional<XWindow> NativeWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return XWindow{info.info.x11.display, info.info.x11.window};
}

void SetText(const XWindow& x, Atom property, Atom type, const std::string& text)
{
    XChangeProperty(x.display, x.window, property, type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

bool WindowManagerRuns(const XWindow& x)
{
    Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool runs = XGetWindowProperty(x.display, DefaultRootWindow(x.display), check, 0, 1, False, XA_WINDOW, &actualType,
                    &format, &count, &after, &data)
            == Success
        && count == 1;
    if (data)
        XFree(data);
    return runs;
}

} // namespace

void NameWindowRole(SDL_Window* window, const X11WindowRole& role, bool shown, const X11WindowRole* before)
{
    std::optional<XWindow> x = NativeWindow(window);
    if (!x)
        return;
    Display* d = x->display;
    const char* typeName = role.type == X11WindowRole::Type::Dialog ? "_NET_WM_WINDOW_TYPE_DIALOG"
        : role.type == X11WindowRole::Type::PopupMenu               ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                                    : "_NET_WM_WINDOW_TYPE_NORMAL";
    Atom type = XInternAtom(d, typeName, False);
    if (!before || before->type != role.type)
        XChangeProperty(d, x->window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&type), 1);
    // SDL may leave a new window transient for the root window, which a window
    // manager reads as transient for the whole program; a window that stands for
    // its program is transient for nothing.
    if (!role.transient)
        XDeleteProperty(d, x->window, XA_WM_TRANSIENT_FOR);
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    // Without a window manager nobody takes requests: the property is ours to write still.
    if (shown && !WindowManagerRuns(*x))
        shown = false;
    const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
    const Atom skipTaskbar = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
    if (!shown) {
        // SDL's own states (skip-taskbar of a menu, above) stay as it wrote them.
        std::vector<Atom> atoms;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, x->window, state, 0, 64, False, XA_ATOM, &actualType, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32) {
                const auto* held = reinterpret_cast<const long*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    atoms.push_back(static_cast<Atom>(held[i]));
            }
            XFree(data);
        }
        std::erase_if(atoms, [&](Atom a) { return a == modal || a == skipTaskbar; });
        if (role.modal)
            atoms.push_back(modal);
        if (role.skipTaskbar)
            atoms.push_back(skipTaskbar);
        XChangeProperty(d, x->window, state, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        return;
    }
    for (auto [wanted, had, atom] : {std::tuple{role.modal, before && before->modal, modal},
             std::tuple{role.skipTaskbar, before && before->skipTaskbar, skipTaskbar}}) {
        if (wanted == had)
            continue;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x->window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = wanted ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
        e.xclient.data.l[1] = static_cast<long>(atom);
        e.xclient.data.l[3] = 1; // a request of an ordinary program
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    XFlush(d);
}

void NameWindowClass(SDL_Window* window, const WindowClass& windowClass)
{
    std::optional<XWindow> x = NativeWindow(window);
    if (!x)
        return;
    // The same bytes as the X11 back end's; Xlib's XClassHint would want writable strings.
    SetText(*x, XA_WM_CLASS, XA_STRING, MakeX11ProgramProperties(windowClass, 0, {}).wmClass);
}

void NameWindowTitle(SDL_Window* window, std::string_view ansi)
{
    std::optional<XWindow> x = NativeWindow(window);
    if (!x)
        return;
    X11TitleProperties title = MakeX11TitleProperties(ansi);
    // Xlib answers these from its own cache after the first time.
    Atom utf8 = XInternAtom(x->display, "UTF8_STRING", False);
    SetText(*x, XInternAtom(x->display, "_NET_WM_NAME", False), utf8, title.netWmName);
    SetText(*x, XA_WM_NAME, title.wmNameIsLatin1 ? XA_STRING : utf8, title.wmName);
}

std::optional<POINT> PlaceOnScreen(SDL_Window* window)
{
    std::optional<XWindow> x = NativeWindow(window);
    if (!x)
        return std::nullopt;
    int left = 0;
    int top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x->display, x->window, DefaultRootWindow(x->display), 0, 0, &left, &top, &child))
        return std::nullopt;
    return POINT{left, top};
}

} // namespace w16
