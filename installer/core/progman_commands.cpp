// Building the Program Manager commands.
#include "installer/core/progman_commands.h"

#include <cstdio>
#include <cstring>

static bool HasAny(const char* text, const char* characters)
{
    return std::strpbrk(text, characters) != nullptr;
}

// Characters that end an unquoted argument, or the command, early.
static const char ArgumentBreakers[] = ",()[]\"";

static bool Fits(int written, std::size_t size)
{
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

static bool FormatGroupCommand(char* buffer, std::size_t size, const char* format, const char* groupName)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    if (!groupName || HasAny(groupName, ArgumentBreakers))
        return false;
    if (!Fits(std::snprintf(buffer, size, format, groupName), size)) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool FormatDeleteGroup(char* buffer, std::size_t size, const char* groupName)
{
    return FormatGroupCommand(buffer, size, "[deletegroup(%s)]", groupName);
}

bool FormatCreateGroup(char* buffer, std::size_t size, const char* groupName)
{
    return FormatGroupCommand(buffer, size, "[creategroup(%s)]", groupName);
}

bool FormatAddItem(char* buffer, std::size_t size, const char* commandLine, const char* title, const char* iconFile)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    if (!commandLine || !title)
        return false;
    const char* icon = iconFile && *iconFile ? iconFile : commandLine;
    if (HasAny(commandLine, ArgumentBreakers) || HasAny(icon, ArgumentBreakers) || std::strchr(title, '"'))
        return false;
    if (!Fits(std::snprintf(buffer, size, "[additem(%s,\"%s\",%s,%d)]", commandLine, title, icon, 0), size)) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
