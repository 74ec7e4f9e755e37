// The colour chooser.
//
// Sections: state; the colour grids; the dialog; the call.
#include "commdlg/colordlg.h"

#include "gdi/gdi.h"
#include "user/controlkit.h"
#include "user/dialog_template.h"

#include <map>

namespace w16 {

// Runs a modal dialog in which two static controls are subclassed into colour grids. ChooseColor
// passes the caller's structure to ChooserProc, which keeps it in a Chooser filed under the
// dialog's handle, where GridProc finds it too. Both grids share one index space, 0 to 47 for this
// table and 48 to 63 for the caller's custom colours, so a single number names grid and cell.
// Clicks and arrow keys go through Select, and only OK copies the current colour back to the
// caller.
const COLORREF BasicColours[48] = {
    RGB(255, 128, 128),
    RGB(255, 255, 128),
    RGB(128, 255, 128),
    RGB(0, 255, 128),
    RGB(128, 255, 255),
    RGB(0, 128, 255),
    RGB(255, 128, 192),
    RGB(255, 128, 255),
    RGB(255, 0, 0),
    RGB(255, 255, 0),
    RGB(128, 255, 0),
    RGB(0, 255, 64),
    RGB(0, 255, 255),
    RGB(0, 128, 192),
    RGB(128, 128, 192),
    RGB(255, 0, 255),
    RGB(128, 64, 64),
    RGB(255, 128, 64),
    RGB(0, 255, 0),
    RGB(0, 128, 128),
    RGB(0, 64, 128),
    RGB(128, 128, 255),
    RGB(128, 0, 64),
    RGB(255, 0, 128),
    RGB(128, 0, 0),
    RGB(255, 128, 0),
    RGB(0, 128, 0),
    RGB(0, 128, 64),
    RGB(0, 0, 255),
    RGB(0, 0, 160),
    RGB(128, 0, 128),
    RGB(128, 0, 255),
    RGB(64, 0, 0),
    RGB(128, 64, 0),
    RGB(0, 64, 0),
    RGB(0, 64, 64),
    RGB(0, 0, 128),
    RGB(0, 0, 64),
    RGB(64, 0, 64),
    RGB(64, 0, 128),
    RGB(0, 0, 0),
    RGB(128, 128, 0),
    RGB(128, 128, 64),
    RGB(128, 128, 128),
    RGB(64, 128, 128),
    RGB(192, 192, 192),
    RGB(255, 255, 255),
    RGB(64, 64, 64),
};

namespace {

// --- State ---------------------------------------------------------------------------

struct Chooser {
    // Borrowed from ChooseColor's caller; it stays valid because that call does not return until
    // the modal dialog ends.
    CHOOSECOLOR* choose = nullptr;
    COLORREF current = 0;
    int selected = -1; // 0..47 basic, 48..63 custom
    // One slot serves both grids, the second subclassing overwriting the first, so both controls
    // must be of the same class, as they are in BuiltInTemplate.
    WNDPROC gridProc = nullptr;
};

// One chooser a dialog; a hook may open another chooser from its own.
std::map<WORD, Chooser>& Choosers()
{
    // A std::map leaves its other elements in place when one is added or erased, so a Chooser
    // reference held by an outer dialog survives a second chooser opened from its hook.
    static std::map<WORD, Chooser> choosers;
    return choosers;
}

// Null before WM_INITDIALOG has made the entry and after WM_DESTROY has erased it. Messages arrive
// at both times, so callers must test the result.
Chooser* ChooserOf(HWND dialog)
{
    auto it = Choosers().find(dialog.value);
    return it != Choosers().end() ? &it->second : nullptr;
}

// --- The colour grids --------------------------------------------------------------------

bool IsCustomGrid(HWND grid)
{
    return GetDlgCtrlID(grid) == IdCustomColours;
}

// GridProc writes this number as a plain 8 in its hit test and arrow keys, so a change here must
// be made there too.
int Columns()
{
    return 8;
}
int Rows(HWND grid)
{
    return IsCustomGrid(grid) ? 2 : 6;
}
int FirstIndex(HWND grid)
{
    return IsCustomGrid(grid) ? 48 : 0;
}

// The index must lie in 0 to 63; the unselected value -1 must not be passed. Without a custom
// array the last sixteen cells read as white.
COLORREF ColourAt(const Chooser& c, int index)
{
    if (index < 48)
        return BasicColours[index];
    return c.choose->lpCustColors ? c.choose->lpCustColors[index - 48] : RGB(255, 255, 255);
}

// Multiplying before dividing makes neighbouring cells share an edge and leaves no gap at the
// right. With a client 283 wide, column 0 spans 0 to 35, column 1 spans 35 to 70, and column 7
// spans 247 to 283.
RECT CellRect(HWND grid, int cell)
{
    RECT client;
    GetClientRect(grid, &client);
    int rows = Rows(grid);
    int column = cell % Columns(), row = cell / Columns();
    return {client.right * column / Columns(), client.bottom * row / rows, client.right * (column + 1) / Columns(),
        client.bottom * (row + 1) / rows};
}

void PaintGrid(HWND grid, HDC dc, const Chooser& c)
{
    HBRUSH back = ControlColours(grid, dc, CTLCOLOR_STATIC);
    RECT client;
    GetClientRect(grid, &client);
    FillRect(dc, &client, back);
    int cells = Columns() * Rows(grid);
    for (int i = 0; i < cells; ++i) {
        RECT r = CellRect(grid, i);
        // The three-pixel inset leaves room for the rings of the chosen cell: the black one lies
        // two pixels outside the swatch and still one pixel inside the cell.
        InflateRect(&r, -3, -3);
        HBRUSH swatch = CreateSolidBrush(ColourAt(c, FirstIndex(grid) + i));
        FillRect(dc, &r, swatch);
        // Freed in each pass, or one paint of the basic grid would leak 48 brushes.
        DeleteObject(swatch);
        FrameRect(dc, &r, HBRUSH{GetStockObject(BLACK_BRUSH)});
        if (FirstIndex(grid) + i == c.selected) {
            // The chosen colour wears a black and a white ring.
            RECT ring = r;
            InflateRect(&ring, 2, 2);
            FrameRect(dc, &ring, HBRUSH{GetStockObject(BLACK_BRUSH)});
            InflateRect(&ring, -1, -1);
            FrameRect(dc, &ring, HBRUSH{GetStockObject(WHITE_BRUSH)});
            if (GetFocus() == grid) {
                RECT focus = CellRect(grid, i);
                // This is the same rectangle as the black ring, so the focus dots invert pixels of
                // that ring.
                InflateRect(&focus, -1, -1);
                DrawFocusRect(dc, &focus);
            }
        }
    }
}

void Select(HWND dialog, Chooser& c, int index)
{
    c.selected = index;
    c.current = ColourAt(c, index);
    // Both grids are repainted because the previous choice may be in the other one and must lose
    // its ring there.
    InvalidateRect(GetDlgItem(dialog, IdBasicColours), nullptr, FALSE);
    InvalidateRect(GetDlgItem(dialog, IdCustomColours), nullptr, FALSE);
}

LRESULT GridProc(HWND grid, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND dialog = GetParent(grid);
    Chooser* c = ChooserOf(dialog);
    if (!c)
        return DefWindowProc(grid, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(grid, &ps);
        PaintGrid(grid, dc, *c);
        EndPaint(grid, &ps);
        return 0;
    }
    // PaintGrid fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTCLIENT; // unlike a plain static, the grid takes the mouse
    // Without this the dialog manager would use the arrow keys to move between controls, and
    // WM_KEYDOWN would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // A grid gaining focus without holding the choice takes it over at its first cell: tabbing
        // from the basic grid to the custom one selects 48.
        if (message == WM_SETFOCUS
            && (c->selected < FirstIndex(grid) || c->selected >= FirstIndex(grid) + 8 * Rows(grid)))
            Select(dialog, *c, FirstIndex(grid));
        InvalidateRect(grid, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = PointFromLParam(lParam);
        for (int i = 0; i < 8 * Rows(grid); ++i) {
            RECT r = CellRect(grid, i);
            if (PtInRect(&r, p)) {
                Select(dialog, *c, FirstIndex(grid) + i);
                SetFocus(grid);
                // Posted rather than sent, so this handler has returned before the dialog starts
                // to end.
                if (message == WM_LBUTTONDBLCLK)
                    PostMessage(dialog, WM_COMMAND, IDOK, 0);
                break;
            }
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int at = c->selected - FirstIndex(grid);
        int cells = 8 * Rows(grid);
        // When the choice is in the other grid, the key moves from this grid's first cell.
        if (at < 0 || at >= cells)
            at = 0;
        switch (wParam) {
        // Left and right wrap within the row, up and down within the column. In the basic grid,
        // left from 8 gives 15, up from 3 gives (3 + 48 - 8) % 48 = 43, and down from 43 gives 3
        // again.
        case VK_LEFT: at = at % 8 ? at - 1 : at + 7; break;
        case VK_RIGHT: at = at % 8 == 7 ? at - 7 : at + 1; break;
        case VK_UP: at = (at + cells - 8) % cells; break;
        case VK_DOWN: at = (at + 8) % cells; break;
        default: return 0;
        }
        Select(dialog, *c, FirstIndex(grid) + at);
        return 0;
    }
    default: return CallWindowProc(c->gridProc, grid, message, wParam, lParam);
    }
}

// --- The dialog ------------------------------------------------------------------------------

BOOL CallHook(const Chooser& c, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!(c.choose->Flags & CC_ENABLEHOOK) || !c.choose->lpfnHook)
        return FALSE;
    return static_cast<BOOL>(c.choose->lpfnHook(dialog, message, wParam, lParam));
}

BOOL ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        Chooser& c = Choosers()[dialog.value];
        c.choose = LParamAs<CHOOSECOLOR>(lParam);
        if (!c.choose)
            return FALSE;
        c.current = (c.choose->Flags & CC_RGBINIT) ? c.choose->rgbResult : RGB(0, 0, 0);
        // The first match wins, so a basic cell goes before a custom one of the same colour:
        // RGB(192, 192, 192) stops at 45 whatever the custom slots hold.
        for (int i = 0; i < 64; ++i) {
            if (ColourAt(c, i) == c.current && (c.choose->Flags & CC_RGBINIT)) {
                c.selected = i;
                break;
            }
        }
        for (int id : {IdBasicColours, IdCustomColours}) {
            // A program's own template may leave out a grid, so a missing control is passed over.
            if (HWND grid = GetDlgItem(dialog, id))
                c.gridProc = SubclassWindow(grid, GridProc);
        }
        if (!(c.choose->Flags & CC_SHOWHELP))
            ShowWindow(GetDlgItem(dialog, IdColourHelp), SW_HIDE);
        // The basic form only: the full form's definition of colours is not offered.
        EnableWindow(GetDlgItem(dialog, IdDefineCustomColours), FALSE);
        // The hook runs after the controls are set up, so it can change them. Its answer to this
        // message is not used.
        CallHook(c, dialog, message, wParam, LParamFromPointer(c.choose));
        SetFocus(GetDlgItem(dialog, c.selected >= 48 ? IdCustomColours : IdBasicColours));
        // FALSE tells the dialog manager that the focus has been set here and must be left alone.
        return FALSE;
    }
    Chooser* c = ChooserOf(dialog);
    if (!c)
        return FALSE;
    // A nonzero answer ends the handling. A hook that takes IDOK this way must end the dialog
    // itself, and rgbResult is not written for it.
    if (BOOL answer = CallHook(*c, dialog, message, wParam, lParam))
        return answer;
    switch (message) {
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            if (wParam == IDOK)
                c->choose->rgbResult = c->current;
            EndDialog(dialog, wParam == IDOK ? TRUE : FALSE);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: Choosers().erase(dialog.value); return FALSE;
    default: return FALSE;
    }
}

// The layout used when the program brings no template of its own.
DialogTemplate BuiltInTemplate()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 148;
    t.cy = 184;
    t.caption = "Color";
    auto item = [&](int id, const char* cls, DWORD style, int x, int y, int cx, int cy, const char* text) {
        DialogItemTemplate i;
        i.id = static_cast<WORD>(id);
        i.className = cls;
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        i.text = text;
        t.items.push_back(i);
    };
    // Item order is tab order. Each label stands just before its grid, so that the label's
    // mnemonic moves the focus to that grid.
    item(IdBasicColourLabel, "STATIC", SS_LEFT, 4, 4, 140, 9, "&Basic Colors:");
    item(IdBasicColours, "STATIC", SS_SIMPLE | WS_TABSTOP, 4, 14, 140, 86, "");
    item(IdCustomColourLabel, "STATIC", SS_LEFT, 4, 106, 140, 9, "&Custom Colors:");
    item(IdCustomColours, "STATIC", SS_SIMPLE | WS_TABSTOP, 4, 116, 140, 28, "");
    item(IdDefineCustomColours, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 4, 150, 140, 14, "&Define Custom Colors...");
    item(IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 166, 44, 14, "OK");
    item(IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 52, 166, 44, 14, "Cancel");
    item(IdColourHelp, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 100, 166, 44, 14, "&Help");
    return t;
}

} // namespace

// --- The call -----------------------------------------------------------------------------------

BOOL ChooseColor(CHOOSECOLOR* choose)
{
    if (!choose || choose->lStructSize != sizeof(CHOOSECOLOR))
        return FALSE;
    LPARAM param = LParamFromPointer(choose);
    int result;
    if (choose->Flags & CC_ENABLETEMPLATE)
        result = DialogBoxParam(choose->hInstance, choose->lpTemplateName, choose->hwndOwner, ChooserProc, param);
    else
        result = DialogBoxIndirectParam(HINSTANCE{}, BuiltInTemplate(), choose->hwndOwner, ChooserProc, param);
    // Compared with TRUE because a dialog that could not be made returns -1, which would otherwise
    // count as success.
    return result == TRUE ? TRUE : FALSE;
}

} // namespace w16
