// The installer's message box and yes/no box: a text in a recessed panel, and
// OK, or No and Yes, on BWCC's grey dialogs.
#pragma once

#include "common/messagebox.h"
#include "user/user.h"

// For ShowMessage and AskYesNo; a yes/no box answers IDCANCEL to the Escape key
// (which every caller takes as No) and when it cannot be shown.
MessageBoxStyle InstallerBoxes();
// The message box as a plain function, for the setup script's effects.
void InstallerShowMessage(w16::HWND owner, const char* text);
