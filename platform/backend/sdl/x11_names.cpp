// The window class and the caption of the SDL back end's X windows.
#include "x11_names.h"

#include "backend/x11/x11_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <SDL_syswm.h>
#include <optional>
#include <string>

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

} // namespace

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

} // namespace w16
