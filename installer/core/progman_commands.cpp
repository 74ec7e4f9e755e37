// Building the Program Manager commands.
#include "installer/core/progman_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

// Characters that end an unquoted argument, or the command, early.
static const char ArgumentBreakers[] = ",()[]\"";

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Program Manager trims the blanks around an unquoted argument and reads one of
// these characters as the end of it; a "$" in the script can put blanks at
// either end of a name, and nothing keeps these characters out of it.
static bool NeedsQuotes(const char* text)
{
    std::size_t length = std::strlen(text);
    if (length > 0 && (IsBlank(text[0]) || IsBlank(text[length - 1])))
        return true;
    return std::strpbrk(text, ArgumentBreakers) != nullptr;
}

// The text between double quotes, each quote in it doubled, as Program Manager
// reads a quoted argument.
static std::string Quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"')
            out += '"';
        out += *c;
    }
    out += '"';
    return out;
}

static std::string Argument(const char* text)
{
    return NeedsQuotes(text) ? Quoted(text) : std::string(text);
}

// The whole command or nothing: a command cut short at the buffer's end would
// be another command.
static bool Store(char* buffer, std::size_t size, const std::string& command)
{
    if (command.size() >= size)
        return false;
    std::memcpy(buffer, command.c_str(), command.size() + 1);
    return true;
}

static bool FormatGroupCommand(char* buffer, std::size_t size, const char* verb, const char* groupName)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    if (!groupName)
        return false;
    return Store(buffer, size, std::string("[") + verb + "(" + Argument(groupName) + ")]");
}

bool FormatDeleteGroup(char* buffer, std::size_t size, const char* groupName)
{
    return FormatGroupCommand(buffer, size, "deletegroup", groupName);
}

bool FormatCreateGroup(char* buffer, std::size_t size, const char* groupName)
{
    return FormatGroupCommand(buffer, size, "creategroup", groupName);
}

bool FormatAddItem(char* buffer, std::size_t size, const char* commandLine, const char* title, const char* iconFile)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    if (!commandLine || !title)
        return false;
    const char* icon = iconFile && *iconFile ? iconFile : commandLine;
    // The title always stands between quotes; the icon index is always 0.
    return Store(buffer, size,
        "[additem(" + Argument(commandLine) + "," + Quoted(title) + "," + Argument(icon) + ",0)]");
}
