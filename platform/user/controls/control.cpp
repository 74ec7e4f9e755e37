// The built-in control classes and what they share.
#include "control.h"

#include <map>

namespace w16 {

namespace {

// Control state by the 16-bit value of the window handle. The map owns the state objects, and as a
// static inside the function it is built on first use.
std::map<WORD, std::unique_ptr<ControlState>>& States()
{
    static std::map<WORD, std::unique_ptr<ControlState>> states;
    return states;
}

} // namespace

// The pointer is borrowed: DropState, or SetState on the same handle, destroys what it points to.
// An entry whose window has gone counts as missing.
ControlState* StateOf(HWND hwnd)
{
    auto it = States().find(hwnd.value);
    return it != States().end() && IsWindow(hwnd) ? it->second.get() : nullptr;
}

void SetState(HWND hwnd, std::unique_ptr<ControlState> state)
{
    States()[hwnd.value] = std::move(state);
}

void DropState(HWND hwnd)
{
    States().erase(hwnd.value);
}

// The parent gets WM_CTLCOLOR first and can set colours in hdc as well as return a brush; a
// control without a parent asks DefWindowProc instead. A zero answer falls back to a system colour
// brush.
HBRUSH ControlColours(HWND control, HDC hdc, UINT kind)
{
    HWND parent = GetParent(control);
    LRESULT answer = parent ? SendMessage(parent, WM_CTLCOLOR, HandleWord(hdc), MAKELPARAM(control.value, kind))
                            : DefWindowProc(control, WM_CTLCOLOR, HandleWord(hdc), MAKELPARAM(control.value, kind));
    auto brush = HandleFromWord<HBRUSH>(static_cast<WORD>(answer));
    return brush ? brush : SystemColourBrush(kind == CTLCOLOR_SCROLLBAR ? COLOR_SCROLLBAR : COLOR_WINDOW);
}

void Notify(HWND control, UINT code)
{
    HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
            MAKELPARAM(control.value, static_cast<WORD>(code)));
}

HFONT ControlFontOf(HWND control)
{
    ControlState* s = StateOf(control);
    return s && s->font ? s->font : HFONT{GetStockObject(SYSTEM_FONT)};
}

// Returns true when the message is answered and result is set. Before the state exists it returns
// false, so the message goes on through the caller's own handling.
bool HandleFontMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    ControlState* s = StateOf(hwnd);
    if (!s)
        return false;
    if (message == WM_SETFONT) {
        s->font = HandleFromWord<HFONT>(wParam);
        if (LOWORD(static_cast<DWORD>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    }
    if (message == WM_GETFONT) {
        result = HandleWord(s->font);
        return true;
    }
    return false;
}

void EnsureDialogClass();

void RegisterControlClasses()
{
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
    };
    const Entry entries[] = {
        {"STATIC", StaticProc, 0},
        {"BUTTON", ButtonProc, CS_DBLCLKS},
        {"EDIT", EditProc, CS_DBLCLKS},
        {"SCROLLBAR", ScrollBarProc, CS_DBLCLKS},
        {"LISTBOX", ListBoxProc, CS_DBLCLKS},
    };
    for (const Entry& e : entries) {
        WNDCLASS wc;
        wc.style = e.style;
        wc.lpfnWndProc = e.proc;
        wc.lpszClassName = e.name;
        RegisterClass(&wc);
    }
}

void EnsureBuiltInClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before registering, so that a call made during registration returns at once.
    done = true;
    RegisterControlClasses();
    EnsureDialogClass();
}

} // namespace w16
