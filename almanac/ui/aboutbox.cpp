// The About box.
#include "almanac/ui/aboutbox.h"

#include "almanac/core/pictureheader.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "almanac/ui/pictures.h"
#include "common/centre.h"
#include "common/dialog_run.h"
#include "gdi/gdi.h"

#include <cstdio>

using namespace w16;

// Runs a modal box with fixed colours that do not follow the settings. Its brush is made when the
// box opens, handed out while the box and its controls are coloured, and deleted when OK closes
// it. That brush is a single static, so the code serves one open box at a time.
static const char AboutPictureName[] = "AboutPicture";
static HBRUSH AboutBrush;

static void OnInitDialog(HWND dialog)
{
    AboutBrush = MakePureBrush(dialog, RGB(0, 0, 0));
    char text[96];
    // The arguments make the first line "Version 1.0a".
    std::snprintf(text, sizeof text, "Version %u.%u%c\nPublished by Orrindale", 1u, 0u, 'a');
    SetDlgItemText(dialog, IdVersionText, text);
    SetControlFont(dialog, {IdVersionText, IDOK});
    CentreWindow(dialog);
}

static void OnPaint(HWND dialog)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    PictureSize size{};
    // The height is needed to find the top edge: a picture 120 high in a client area of 200 starts
    // at 80. Without a picture the painting is skipped, but EndPaint must still run to match
    // BeginPaint.
    if (GetPictureSize(AlmanacInstance, AboutPictureName, &size)) {
        RECT client;
        GetClientRect(dialog, &client);
        // Flush with the bottom-left corner; nothing is filled behind it.
        DrawNamedPicture(dc, 0, client.bottom - size.height, AboutPictureName, SRCCOPY);
    }
    EndPaint(dialog, &ps);
}

BOOL AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return TRUE;
    case WM_PAINT: OnPaint(dialog); return TRUE;
    case WM_CTLCOLOR: {
        UINT kind = HIWORD(static_cast<DWORD>(lParam));
        if (kind != CTLCOLOR_DLG && kind != CTLCOLOR_STATIC && kind != CTLCOLOR_BTN)
            return FALSE;
        HDC dc = HandleFromWord<HDC>(wParam);
        // Its own colours, whatever the scheme holds.
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextColor(dc, RGB(255, 0, 0));
        return AnswerWithAlignedBrush(dialog, dc, AboutBrush);
    }
    case WM_COMMAND:
        if (wParam == IDOK) {
            DeleteObject(AboutBrush);
            AboutBrush = nullptr;
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

void ShowAboutBox(HWND owner)
{
    RunAlmanacDialog("AboutBox", owner, AboutBoxProc);
}
