// Window, dialog and control style bits, and the predefined control classes of
// dialog templates. Shared by the window manager and the resource compiler.
#pragma once

#include "kernel/types.h"

namespace w16 {

// Each style's constant, from the one list that the resource compiler reads too.
#define W16_STYLE(name, value) inline constexpr DWORD name = value;
#include "user/style_list.h"

// Class atoms that a dialog template may give instead of a class name.
inline constexpr BYTE DialogClassButton = 0x80;
inline constexpr BYTE DialogClassEdit = 0x81;
inline constexpr BYTE DialogClassStatic = 0x82;
inline constexpr BYTE DialogClassListBox = 0x83;
inline constexpr BYTE DialogClassScrollBar = 0x84;
inline constexpr BYTE DialogClassComboBox = 0x85;

} // namespace w16
