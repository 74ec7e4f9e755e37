// The viewer's message box and yes/no question, on plain dialogs it paints grey.
#include "viewer/ui/messagebox.h"

#include "viewer/ui/viewer_state.h"
#include "viewer/ui/volmirex_ids.h"

using namespace w16;

MessageBoxStyle ViewerBoxes()
{
    return {ViewerInstance, DialogBox, IdBoxText, true, IDYES, "YesNoBox"};
}
