// Reads a resource script (.rc): one statement a line, '#' starting a comment.
//
//   SYMBOLS FILE      a header of control numbers (see symbols.h) whose names
//                     the script's dialog files may use as control ids; any
//                     number of them, all before the first resource
//   NAME TYPE FILE    one resource
//
// NAME is a number (1..65535) or a name of letters, digits and '_' not starting
// with a digit, other than SYMBOLS; programs find names in any letter case. TYPE
// is DIALOG (a .dlg file, see dialog.h), BITMAP (a .bmp file), ICON (a .ico
// file, kept whole as one RT_GROUP_ICON resource, and found in the program file
// by the icon's place among the script's icons) or RCDATA (bytes as they are).
// FILE is looked for beside the script, then in each search directory in turn
// (so "SYMBOLS commdlg/colordlg_ids.h" reads as the program's #include does when
// the include directory is searched), quoted when it holds blanks or '#'.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace w16rc {

struct CompiledResource {
    std::uint16_t type = 0;          // RT_* number
    std::optional<std::uint16_t> id; // a numbered resource
    std::string name;                // a named one
    std::vector<std::uint8_t> data;
};

// Every resource compiled; nullopt when any mistake was reported. `inputs`
// gets the script and every file it names, for the build's dependency list.
// `search` holds where the build puts the resources it makes (the pictures
// drawn from vector sources) and where the program's headers live.
std::optional<std::vector<CompiledResource>> CompileScript(const std::filesystem::path& script,
    Diagnostics& diagnostics, std::vector<std::filesystem::path>& inputs,
    const std::vector<std::filesystem::path>& search = {});

} // namespace w16rc
