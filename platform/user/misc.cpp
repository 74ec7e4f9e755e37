// Cursors, the default beep and window icons.
#include "backend/backend.h"
#include "internal.h"
#include "kernel/icon.h"
#include "user/user.h"

namespace w16 {

namespace {

// The layer's cursors are the back end's shapes; a handle's value is its shape plus one.
HCURSOR CursorHandle(CursorShape shape)
{
    return HCURSOR{static_cast<WORD>(static_cast<int>(shape) + 1)};
}

HCURSOR CurrentCursor = CursorHandle(CursorShape::Arrow);

} // namespace

HCURSOR LoadCursor(HINSTANCE, const char* name)
{
    if (name == IDC_ARROW)
        return CursorHandle(CursorShape::Arrow);
    if (name == IDC_WAIT)
        return CursorHandle(CursorShape::Wait);
    if (name == IDC_IBEAM)
        return CursorHandle(CursorShape::IBeam);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = CurrentCursor;
    if (cursor.value >= 1 && cursor.value <= 3) {
        CurrentCursor = cursor;
        ActiveBackend().SetCursor(static_cast<CursorShape>(cursor.value - 1));
    }
    return old;
}

void MessageBeep(UINT)
{
    ActiveBackend().Beep();
}

const IconImage* WindowIconImage(const Window* w)
{
    if (!w)
        return nullptr;
    HICON icon = w->icon ? w->icon : w->windowClass->wc.hIcon;
    return IconImageOf(icon);
}

} // namespace w16
