// The Program Manager commands the installer sends, built in the buffers they
// have always had: 144 bytes for a group command, 200 for an item.
#pragma once

#include <cstddef>

inline constexpr std::size_t GroupCommandSize = 144;
inline constexpr std::size_t ItemCommandSize = 200;
inline constexpr char ExitProgmanCommand[] = "[exitprogman(1)]";

// "[deletegroup(name)]" and "[creategroup(name)]". False, with nothing written
// that could be sent, when the command does not fit (a name over 128
// characters) or the name would change the command's shape: a comma, a
// bracket, a parenthesis or a double quote ends an unquoted argument early.
bool FormatDeleteGroup(char* buffer, std::size_t size, const char* groupName);
bool FormatCreateGroup(char* buffer, std::size_t size, const char* groupName);

// "[additem(command line,"title",icon file,0)]": the title between double
// quotes, the rest as it comes. An empty icon file stands for the command line.
// False when the whole is over 199 characters or a text would change the
// command's shape (a double quote in the title; a comma, bracket, parenthesis
// or double quote in the command line or icon file).
bool FormatAddItem(char* buffer, std::size_t size, const char* commandLine, const char* title, const char* iconFile);
