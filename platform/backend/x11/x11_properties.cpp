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

} // namespace w16
