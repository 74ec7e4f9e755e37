// Cursors, the default beep and window icons.
#include "backend/backend.h"
#include "gdi/dib.h"
#include "gdi/draw.h"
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

HBITMAP LoadBitmap(HINSTANCE instance, const char* name)
{
    HRSRC info = FindResource(instance, name, RT_BITMAP);
    HGLOBAL resource = info ? LoadResource(instance, info) : HGLOBAL{};
    const void* packed = resource ? LockResource(resource) : nullptr;
    HBITMAP bitmap;
    if (packed) {
        // The decoder checks every read against the locked resource's size.
        HDC screen = GetDC(HWND{});
        bitmap = CreateBitmapFromPackedDib(screen, packed);
        ReleaseDC(HWND{}, screen);
    }
    if (resource)
        FreeResource(resource);
    return bitmap;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    const IconImage* image = IconImageOf(icon);
    if (!image || !hdc)
        return FALSE;
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < image->width; ++column) {
            std::uint32_t argb = image->argb[static_cast<std::size_t>(row * image->width + column)];
            unsigned alpha = argb >> 24;
            if (alpha == 0)
                continue;
            auto channel = [&](unsigned shift, BYTE under) {
                unsigned over = (argb >> shift) & 0xFF;
                return static_cast<BYTE>((over * alpha + under * (255 - alpha)) / 255);
            };
            COLORREF under = alpha == 255 ? 0 : GetPixel(hdc, x + column, y + row);
            SetPixel(hdc, x + column, y + row,
                RGB(channel(16, GetRValue(under)), channel(8, GetGValue(under)), channel(0, GetBValue(under))));
        }
    }
    return TRUE;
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
