// The viewer's message box and yes/no question, on plain dialogs it paints grey.
#pragma once

#include "common/messagebox.h"

// For ShowMessage and AskYesNo. Without a box to show, the run goes on as if Yes
// had been chosen.
MessageBoxStyle ViewerBoxes();
