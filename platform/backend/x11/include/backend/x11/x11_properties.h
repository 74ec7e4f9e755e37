// What a top-level X window says of itself and of its program to the desktop,
// as the bytes its properties carry: made apart from the connection, so that
// they can be checked without a server.
#pragma once

#include "backend/backend.h"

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

} // namespace w16
