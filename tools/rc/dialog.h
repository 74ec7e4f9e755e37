// Compiles a readable dialog file (.dlg) into the platform's binary dialog template.
//
// The file, one statement a line, '#' starting a comment:
//
//   DIALOG x y cx cy                      first, once; dialog units
//   STYLE expr                            once, required
//   CAPTION "text"                        optional
//   FONT points "face"                    optional; adds DS_SETFONT
//   CLASS "name"                          optional; the dialog's window class
//   MENU name-or-number                   optional
//   CONTROL id class expr x y cx cy text  up to 255, after the lines above
//
// expr is terms joined by '|': a style name (user/style_list.h), a number, or
// NOT followed by either, which clears those bits. Controls start from
// WS_CHILD | WS_VISIBLE, so "NOT WS_VISIBLE" makes a hidden one; the dialog
// starts from nothing. class is BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR or
// COMBOBOX, or a quoted name (written as the predefined class when it names one
// in any case). id is -1 or 0..65535, as a number or as a name: one of the
// platform's dialog results (IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES,
// IDNO) or a constant of a header that the resource script names with SYMBOLS
// (see symbols.h), so that the program's code and its templates take their
// numbers from one place. text is a quoted string, or a number that the
// template stores as an ordinal (the icon of an SS_ICON static).
// Strings take \n \r \t \" \\ and \xNN (a Windows-1252 byte as it stands);
// everything else in them is UTF-8 turned into Windows-1252.
#pragma once

#include "diagnostics.h"
#include "symbols.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace w16rc {

// `file` is the name used in messages; `symbols` the names control ids may use.
// nullopt after reporting every mistake.
std::optional<std::vector<std::uint8_t>> CompileDialog(std::string_view text, std::string_view file,
    const Symbols& symbols, Diagnostics& diagnostics);

} // namespace w16rc
