// A dialog template read from a program's resources, and its reader.
//
// The stored form is the 16-bit platform's binary dialog template: the header
// (style DWORD, item count BYTE, x, y, cx, cy WORDs, menu name, class name,
// caption, and with DS_SETFONT a point size WORD and a face name), then each
// item (x, y, cx, cy, id WORDs, style DWORD, class as a predefined class byte
// 0x80..0x85 or a zero-terminated name, text as a zero-terminated string or
// 0xFF followed by a WORD ordinal, and a BYTE count of extra bytes that follow).
// All WORDs and DWORDs are little-endian, strings are Windows-1252 bytes.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace w16 {

struct DialogItemTemplate {
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    WORD id = 0;
    DWORD style = 0;
    std::string className; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" or a registered name
    std::string text;
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string menuName;
    std::string className; // empty: the platform's dialog class
    std::string caption;
    bool hasFont = false;
    WORD pointSize = 0;
    std::string faceName;
    std::vector<DialogItemTemplate> items;
};

// Reads a stored template of `size` bytes. Anything that runs past the end, or
// a count that the bytes cannot hold, gives nullopt; nothing past `size` is read.
std::optional<DialogTemplate> ParseDialogTemplate(const void* bytes, std::size_t size);

} // namespace w16
