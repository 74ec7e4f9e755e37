// BWCC's entries and the "BorDlg" dialog class: a light grey face with a raised
// edge, on which statics and buttons draw grey.
#include "bwcc_internal.h"
#include "user/controlkit.h"

namespace w16 {

namespace {

bool IsGreyKind(UINT kind)
{
    return kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN || kind == CTLCOLOR_MSGBOX;
}

// The face is the grey of the whole dialog, framed inside the client area by a
// white line above and left and a shadow line below and right, so that the dialog
// reads as one raised slab under its caption.
void PaintFace(HWND hwnd, HDC dc)
{
    RECT r;
    GetClientRect(hwnd, &r);
    auto brush = HandleFromWord<HBRUSH>(
        static_cast<WORD>(SendMessage(hwnd, WM_CTLCOLOR, HandleWord(dc), MAKELPARAM(hwnd.value, CTLCOLOR_DLG))));
    FillRect(dc, &r, brush ? brush : HBRUSH{GetStockObject(LTGRAY_BRUSH)});
    DrawLine(dc, 0, 0, r.right, 0, BWCC_LIGHT);
    DrawLine(dc, 0, 0, 0, r.bottom, BWCC_LIGHT);
    DrawLine(dc, 0, r.bottom - 1, r.right, r.bottom - 1, BWCC_SHADOW);
    DrawLine(dc, r.right - 1, 0, r.right - 1, r.bottom, BWCC_SHADOW);
}

} // namespace

LRESULT BorDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CTLCOLOR: {
        // The program's procedure may colour its dialog itself; only what it leaves goes grey.
        LRESULT answer = 0;
        if (AskDialogProcedure(hwnd, message, wParam, lParam, answer))
            return answer;
        if (!IsGreyKind(HIWORD(static_cast<DWORD>(lParam))))
            return DefWindowProc(hwnd, message, wParam, lParam);
        HDC dc = HandleFromWord<HDC>(wParam);
        SetBkColor(dc, BWCC_FACE);
        SetTextColor(dc, RGB(0, 0, 0));
        return HandleWord(HBRUSH{GetStockObject(LTGRAY_BRUSH)});
    }
    case WM_ERASEBKGND: {
        LRESULT answer = 0;
        if (AskDialogProcedure(hwnd, message, wParam, lParam, answer))
            return answer;
        PaintFace(hwnd, HandleFromWord<HDC>(wParam));
        return 1;
    }
    default: return DefDlgProc(hwnd, message, wParam, lParam);
    }
}

BOOL BWCCInitialise()
{
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
        int extra;
    };
    const Entry entries[] = {
        {BORDLGCLASS, BorDlgProc, 0, DLGWINDOWEXTRA},
        {BORBTNCLASS, BorBtnProc, CS_DBLCLKS, 0},
        {BORSHADECLASS, BorShadeProc, 0, 0},
    };
    BOOL all = TRUE;
    for (const Entry& e : entries) {
        WNDCLASS existing;
        if (GetClassInfo(HINSTANCE{}, e.name, &existing))
            continue;
        WNDCLASS wc;
        wc.style = e.style;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = e.extra;
        wc.lpszClassName = e.name;
        if (!RegisterClass(&wc))
            all = FALSE;
    }
    return all;
}

BOOL BWCCRegister(HINSTANCE)
{
    return BWCCInitialise();
}

int BWCCDialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc)
{
    if (!BWCCInitialise())
        return -1;
    return DialogBox(instance, templateName, owner, proc);
}

} // namespace w16
