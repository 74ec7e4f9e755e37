// The Program Manager commands the installer sends, built in the buffers they
// have always had: 144 bytes for a group command, 200 for an item.
#pragma once

#include <cstddef>

inline constexpr std::size_t GroupCommandSize = 144;
inline constexpr std::size_t ItemCommandSize = 200;
inline constexpr char ExitProgmanCommand[] = "[exitprogman(1)]";

// How an argument is written: as it stands, unless it holds a comma, a
// bracket, a parenthesis or a double quote, or begins or ends with a blank;
// then between double quotes with each double quote in it doubled, so that
// Program Manager reads back exactly the text given and the command keeps its
// shape whatever the script's words hold.

// "[deletegroup(name)]" and "[creategroup(name)]". False, with nothing written
// that could be sent, when the command does not fit the buffer (a plain name
// over 128 characters; quoting takes room too).
bool FormatDeleteGroup(char* buffer, std::size_t size, const char* groupName);
bool FormatCreateGroup(char* buffer, std::size_t size, const char* groupName);

// "[additem(command line,"title",icon file,0)]": the title always between
// quotes. An empty icon file stands for the command line. False, with nothing
// written, when the whole is over 199 characters.
bool FormatAddItem(char* buffer, std::size_t size, const char* commandLine, const char* title, const char* iconFile);
