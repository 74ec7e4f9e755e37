// What a top-level X window says of itself and of its program to the desktop,
// as the bytes its properties carry: made apart from the connection, so that
// they can be checked without a server.
#pragma once

#include "backend/backend.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace w16 {

// The same for every window of the process.
struct X11ProgramProperties {
    // WM_CLASS (STRING): the instance and the class, each ended by a NUL.
    std::string wmClass;
    // WM_CLIENT_MACHINE (STRING) and _NET_WM_PID (CARDINAL) go together: a pid
    // means nothing without the machine it runs on, so without a host name
    // neither is set.
    std::optional<std::string> clientMachine;
    std::uint32_t pid = 0;
};

X11ProgramProperties MakeX11ProgramProperties(const WindowClass& windowClass, std::uint32_t pid, std::string_view host);
// The machine's name as its programs report it; empty when it has none.
std::string X11HostName();

// A caption, Windows-1252 bytes, in the two forms a window carries it.
struct X11TitleProperties {
    std::string netWmName; // _NET_WM_NAME, UTF8_STRING
    std::string wmName;    // WM_NAME: Latin-1 STRING when the caption has such a form, else UTF-8 as well
    bool wmNameIsLatin1 = false;
};

X11TitleProperties MakeX11TitleProperties(std::string_view ansi);

// What a top-level window is to a window manager: how it stacks, whether it has
// a task-bar entry of its own, whether its owner waits on it.
struct X11WindowRole {
    enum class Type { Normal, Dialog, PopupMenu }; // _NET_WM_WINDOW_TYPE_*
    Type type = Type::Normal;
    bool transient = false;   // WM_TRANSIENT_FOR: the owner's native window
    bool skipTaskbar = false; // _NET_WM_STATE_SKIP_TASKBAR
    bool modal = false;       // _NET_WM_STATE_MODAL
    friend bool operator==(const X11WindowRole&, const X11WindowRole&) = default;
};

// `ownerShown`: the view's owner has a native window now. A window whose owner
// has none (a dialog of a hidden window) stands for its program on the desktop.
X11WindowRole MakeX11WindowRole(const TopLevelView& view, bool ownerShown);

// WM_NORMAL_HINTS (WM_SIZE_HINTS: 18 CARD32s), in native pixels. The place is the
// program's, as a user would have chosen it; a window without a sizing frame has
// the one size (least and most alike), one with a frame a least size and no most.
using X11SizeHints = std::array<std::uint32_t, 18>;
X11SizeHints MakeX11SizeHints(POINT at, SIZE size, bool sizable, SIZE minimum);

// WM_HINTS (WM_HINTS: 9 CARD32s). Every window takes the keyboard when the
// window manager gives it (the input hint: the layer moves it among a window's
// controls itself, so no WM_TAKE_FOCUS), starts normal or iconic, and belongs
// to the program's group, whose leader is a window never shown.
using X11WmHints = std::array<std::uint32_t, 9>;
X11WmHints MakeX11WmHints(bool iconic, std::uint32_t group);

} // namespace w16
