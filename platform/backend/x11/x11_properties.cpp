// The properties of a top-level X window that name it and its program.
#include "backend/x11/x11_properties.h"

#include "kernel/codepage.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace w16 {

X11ProgramProperties MakeX11ProgramProperties(const WindowClass& windowClass, std::uint32_t pid, std::string_view host)
{
    X11ProgramProperties properties;
    properties.wmClass.reserve(windowClass.instance.size() + windowClass.name.size() + 2);
    properties.wmClass.append(windowClass.instance).push_back('\0');
    properties.wmClass.append(windowClass.name).push_back('\0');
    if (!host.empty()) {
        properties.clientMachine = std::string(host);
        properties.pid = pid;
    }
    return properties;
}

std::string X11HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

X11TitleProperties MakeX11TitleProperties(std::string_view ansi)
{
    X11TitleProperties title;
    title.netWmName = AnsiToUtf8(ansi);
    // Windows-1252 is Latin-1 but for 0x80 to 0x9F (€, the curly quotes…), and
    // STRING allows no control characters besides tab and newline; older window
    // managers and tools read WM_NAME only in that form.
    title.wmNameIsLatin1 = std::none_of(ansi.begin(), ansi.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n') || (byte >= 0x7F && byte <= 0x9F);
    });
    title.wmName = title.wmNameIsLatin1 ? std::string(ansi) : title.netWmName;
    return title;
}

X11WindowRole MakeX11WindowRole(const TopLevelView& view, bool ownerShown)
{
    X11WindowRole role;
    const bool owned = view.owner != 0 && ownerShown;
    // Menus are the only top-level windows without a title.
    if (view.title.empty()) {
        role.type = X11WindowRole::Type::PopupMenu;
        role.transient = owned;
        role.skipTaskbar = true;
        return role;
    }
    if (!owned)
        return role; // a program's main window, a dialog box (the installer's) included
    // An owned window stays above its owner, goes with it, and has the owner's
    // task-bar entry rather than one of its own.
    role.type = view.dialog ? X11WindowRole::Type::Dialog : X11WindowRole::Type::Normal;
    role.transient = true;
    role.skipTaskbar = true;
    role.modal = view.modal;
    return role;
}

X11SizeHints MakeX11SizeHints(POINT at, SIZE size, bool sizable, SIZE minimum)
{
    enum : std::uint32_t {
        USPosition = 1,
        PPosition = 4,
        PSize = 8,
        PMinSize = 16,
        PMaxSize = 32,
    };
    const auto card = [](int v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
    X11SizeHints hints{};
    hints[0] = USPosition | PPosition | PSize | PMinSize;
    // Flags, place, size (read by older window managers only), then least and most.
    hints[1] = static_cast<std::uint32_t>(at.x);
    hints[2] = static_cast<std::uint32_t>(at.y);
    hints[3] = card(size.cx);
    hints[4] = card(size.cy);
    if (sizable) {
        // Never more than the window has: a window manager would grow it at once.
        hints[5] = card(std::min(minimum.cx, size.cx));
        hints[6] = card(std::min(minimum.cy, size.cy));
        return hints;
    }
    hints[0] |= PMaxSize;
    hints[5] = hints[7] = card(size.cx);
    hints[6] = hints[8] = card(size.cy);
    return hints;
}

X11WmHints MakeX11WmHints(bool iconic, std::uint32_t group)
{
    constexpr std::uint32_t InputHint = 1;
    constexpr std::uint32_t StateHint = 2;
    constexpr std::uint32_t WindowGroupHint = 64;
    constexpr std::uint32_t NormalState = 1;
    constexpr std::uint32_t IconicState = 3;
    X11WmHints hints{};
    // Flags, input, initial state, the icon's pixmap, window, place and mask (none:
    // the icon goes as _NET_WM_ICON), then the group.
    hints[0] = InputHint | StateHint | (group ? WindowGroupHint : 0U);
    hints[1] = 1;
    hints[2] = iconic ? IconicState : NormalState;
    hints[8] = group;
    return hints;
}

} // namespace w16
