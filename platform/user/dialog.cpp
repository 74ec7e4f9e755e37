// The dialog manager: dialogs from resource templates, modal runs, the default
// dialog procedure, keyboard navigation and the dialog-item helpers.
//
// Sections: procedure instances; creating a dialog; the dialog class; modal
// runs; keyboard navigation; item helpers.
#include "backend/backend.h"
#include "gdi/gdi.h"
#include "internal.h"
#include "kernel/codepage.h"
#include "kernel/memory.h"
#include "user/controlkit.h"
#include "user/controls.h"
#include "user/dialog_template.h"
#include "user/user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace w16 {

// --- Procedure instances --------------------------------------------------------------

namespace {
// The base units of the 16-pixel system font, whatever font a template names: a
// horizontal dialog unit is a quarter of the first, a vertical one an eighth of the
// second, two pixels each way.
constexpr int BaseUnitX = 8;
constexpr int BaseUnitY = 16;
int DialogX(int units)
{
    return units * BaseUnitX / 4;
}
int DialogY(int units)
{
    return units * BaseUnitY / 8;
}
int InstanceFailures = 0;
const char DialogClassName[] = "#32770";
} // namespace

// Each refusal uses up one armed failure: after FailNextProcInstances(2), two calls return false
// and the third returns true.
bool TakeProcInstance()
{
    if (InstanceFailures > 0) {
        --InstanceFailures;
        return false;
    }
    return true;
}

void FailNextProcInstances(int count)
{
    // Replaces any failures still waiting, it does not add to them; zero disarms.
    InstanceFailures = count;
}

// --- The dialog class -------------------------------------------------------------------

namespace {

// Climbs the parent links from hwnd, which counts as its own descendant. The climb stops at the
// first window that is not a child, so an owned popup is not part of its owner. A null handle
// gives false.
bool IsDescendant(HWND ancestor, HWND hwnd)
{
    for (Window* w = WindowOf(hwnd); w; w = w->IsChild() ? WindowOf(w->parent) : nullptr) {
        if (w->self == ancestor)
            return true;
    }
    return false;
}

// Messages whose answer is the dialog procedure's own return value rather than DWL_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    return message == WM_CTLCOLOR || message == WM_INITDIALOG || message == WM_QUERYDRAGICON;
}

HWND FirstTabStop(HWND dialog)
{
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

// The dialog manager's own moves of the focus (Tab, arrows, a mnemonic, the first
// focus) select all of an edit field's text, so that typing replaces it; a click,
// which the field handles itself, only places the caret.
void MoveDialogFocus(HWND target)
{
    SetFocus(target);
    // SetFocus runs other code that may move the focus elsewhere, so the target is checked again
    // before its selection changes. The range 0 to 0xFFFF reaches past the end of any ordinary
    // text.
    if (GetFocus() == target && (SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(target, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

// Passing the message lets a control answer for that one key; a null message asks for its general
// kind. No control gives 0, which claims nothing.
UINT DialogCode(HWND control, const MSG* msg)
{
    return control ? static_cast<UINT>(SendMessage(control, WM_GETDLGCODE, 0, LParamFromPointer(msg))) : 0;
}

bool IsPushButton(UINT code)
{
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The frame each push button of a dialog rests in while neither the focus nor
// the default asks otherwise, by dialog and button handle. A template may give
// several buttons the thick frame, and each keeps it: the focus on another push
// button takes it away for a while, DM_SETDEFID from an old default for good.
std::map<WORD, std::map<WORD, bool>>& RestingFrameTable()
{
    static std::map<WORD, std::map<WORD, bool>> table;
    return table;
}

// A button's resting frame is the one it wears when the dialog manager first
// meets it, before the manager has changed any: its template's, or what the
// program set before the first focus.
std::map<WORD, bool>& RestingFrames(Window* d)
{
    std::map<WORD, bool>& frames = RestingFrameTable()[d->self.value];
    // A button that has gone takes its frame with it, so that a later one given the
    // same handle is met afresh.
    std::erase_if(frames, [d](const auto& entry) {
        return std::find(d->children.begin(), d->children.end(), HWND{entry.first}) == d->children.end();
    });
    std::vector<HWND> children = d->children;
    for (HWND h : children) {
        if (UINT code = DialogCode(h, nullptr); IsPushButton(code))
            frames.try_emplace(h.value, (code & DLGC_DEFPUSHBUTTON) != 0);
    }
    return frames;
}

// One thick frame says what Enter presses: the focused push button's, else the
// default button's; the other buttons wear their resting frames.
void Reframe(Window* d, HWND focus)
{
    std::map<WORD, bool>& frames = RestingFrames(d);
    bool pushFocused = IsDescendant(d->self, focus) && IsPushButton(DialogCode(focus, nullptr));
    HWND defaultButton = GetDlgItem(d->self, d->defaultId);
    std::vector<HWND> children = d->children;
    for (HWND h : children) {
        UINT code = DialogCode(h, nullptr);
        if (!WindowOf(h) || !IsPushButton(code))
            continue;
        bool thick = h == focus ? true : h == defaultButton ? !pushFocused : frames[h.value];
        if (thick != ((code & DLGC_DEFPUSHBUTTON) != 0))
            SendMessage(h, BM_SETSTYLE, thick ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// The control that last had the focus gets it back as it was, its caret where
// the user left it; without one the dialog manager picks the first tab stop
// itself, and that is one of its own moves.
void RestoreDialogFocus(Window* d)
{
    HWND target = d->lastFocus;
    if (WindowOf(target) && IsDescendant(d->self, target) && IsWindowEnabled(target))
        SetFocus(target);
    else if (HWND first = FirstTabStop(d->self))
        MoveDialogFocus(first);
}

} // namespace

// Returns true only when the program's procedure answered non-zero, with the answer in result.
// False leaves result untouched and means that the default handling should go on.
bool AskDialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    Window* d = WindowOf(hwnd);
    if (!d || !d->dialogProc || message == WM_NCCREATE || message == WM_CREATE)
        return false;
    // Cleared before the call, so a procedure that sets no result gives 0 and not the answer to an
    // earlier message.
    d->dialogMessageResult = 0;
    BOOL handled = d->dialogProc(hwnd, message, wParam, lParam);
    if (!handled)
        return false;
    if (ReturnsDirectly(message)) {
        // Going through WORD keeps a brush handle with its top bit set, such as 0x8004, from being
        // sign-extended.
        result = static_cast<LRESULT>(static_cast<WORD>(handled));
    } else {
        // The procedure may have destroyed the dialog, so the old pointer cannot be used to fetch
        // the result.
        d = WindowOf(hwnd);
        result = d ? d->dialogMessageResult : 0;
    }
    return true;
}

// The dialog procedure sees each message first, so a dialog class of another
// module ("BorDlg") that hands its messages here gets the program's procedure too.
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* d = WindowOf(hwnd);
    if (!d)
        return 0;
    if (LRESULT answer = 0; AskDialogProcedure(hwnd, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_ERASEBKGND: {
        HDC hdc = HandleFromWord<HDC>(wParam);
        auto brush = HandleFromWord<HBRUSH>(
            static_cast<WORD>(SendMessage(hwnd, WM_CTLCOLOR, wParam, MAKELPARAM(hwnd.value, CTLCOLOR_DLG))));
        if (!brush)
            brush = SystemColourBrush(COLOR_WINDOW);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, brush);
        return 1;
    }
    case WM_CLOSE:
        // Closing a dialog is its Cancel, as the platform does.
        PostMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(hwnd, IDCANCEL).value, BN_CLICKED));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(static_cast<DWORD>(wParam)) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus && IsDescendant(hwnd, focus))
                d->lastFocus = focus;
        } else {
            RestoreDialogFocus(d);
        }
        return 0;
    case WM_SETFOCUS: RestoreDialogFocus(d); return 0;
    case WM_GETFONT: return HandleWord(d->dialogFont);
    case DM_GETDEFID: return MAKELONG(d->defaultId, DC_HASDEFID);
    case DM_SETDEFID: {
        // The old default push button loses its thick frame for good, whatever its
        // template gave it, and the new one rests in it from now on.
        std::map<WORD, bool>& frames = RestingFrames(d);
        HWND before = GetDlgItem(hwnd, d->defaultId);
        HWND after = GetDlgItem(hwnd, wParam);
        d->defaultId = wParam;
        if (frames.count(before.value))
            frames[before.value] = false;
        if (frames.count(after.value))
            frames[after.value] = true;
        Reframe(d, GetFocus());
        return TRUE;
    }
    case WM_NCDESTROY: RestingFrameTable().erase(hwnd.value); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NEXTDLGCTL: {
        HWND target = lParam ? HandleFromWord<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (target)
            MoveDialogFocus(target);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void EnsureDialogClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = DialogClassName;
    RegisterClass(&wc);
    registered = true;
}

// --- Creating a dialog --------------------------------------------------------------------

namespace {

std::optional<DialogTemplate> LoadTemplate(HINSTANCE instance, const char* name)
{
    HRSRC info = FindResource(instance, name, RT_DIALOG);
    if (!info)
        return std::nullopt;
    HGLOBAL data = LoadResource(instance, info);
    const void* bytes = LockResource(data);
    std::optional<DialogTemplate> parsed;
    if (bytes)
        parsed = ParseDialogTemplate(bytes, SizeofResource(instance, info));
    // The template is used after the resource is unlocked and freed, so the parsed form must hold
    // its own copies and not point into these bytes.
    if (bytes)
        GlobalUnlock(data);
    FreeResource(data);
    return parsed;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param)
{
    if (!t || !proc)
        return nullptr;
    EnsureBuiltInClasses();
    EnsureDialogClass();
    const char* className = t->className.empty() ? DialogClassName : t->className.c_str();
    if (!FindWindowClass(className))
        return nullptr;
    DWORD style = t->style & ~(WS_VISIBLE | WS_CHILD);
    RECT rect{DialogX(t->x), DialogY(t->y), DialogX(t->x + t->cx), DialogY(t->y + t->cy)};
    RECT in = NonClientInsets(style, (style & DS_MODALFRAME) != 0);
    if (Window* o = TopLevelOf(WindowOf(owner)); o && !(style & DS_ABSALIGN)) {
        POINT origin = ClientOriginOnScreen(o);
        OffsetRect(&rect, origin.x, origin.y);
    }
    rect.left -= in.left;
    rect.top -= in.top;
    rect.right += in.right;
    rect.bottom += in.bottom;
    HWND dialog = CreateWindow(className, t->caption.c_str(), style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, TopLevelOf(WindowOf(owner)) ? TopLevelOf(WindowOf(owner))->self : HWND{}, nullptr,
        instance, nullptr);
    Window* d = WindowOf(dialog);
    if (!d)
        return nullptr;
    // The frame was sized as a dialog frame; the window must say so before it is laid out again.
    d->isDialog = true;
    RestingFrameTable().erase(dialog.value); // a handle's earlier dialog may not have said goodbye
    d->dialogProc = proc;
    d->instance = instance;
    if (t->hasFont) {
        // Points at 96 pixels to the inch; the dialog keeps its font until it goes.
        int height = -(t->pointSize * 96 + 36) / 72;
        d->dialogFont = CreateFont(height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, t->faceName.c_str());
    }
    bool haveDefault = false;
    for (const DialogItemTemplate& item : t->items) {
        DWORD itemStyle = (item.style | WS_CHILD) & ~WS_POPUP;
        HWND control = CreateWindow(item.className.c_str(), item.text.c_str(), itemStyle, DialogX(item.x),
            DialogY(item.y), DialogX(item.cx), DialogY(item.cy), dialog, HMENU{item.id}, instance, nullptr);
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        if (d->dialogFont)
            SendMessage(control, WM_SETFONT, HandleWord(d->dialogFont), FALSE);
        // Any class may be a push button (BWCC's are not "BUTTON"): the control says
        // so itself. The first that wears the default frame is the default, as on the
        // platform; without one, Enter is still OK's.
        if (!haveDefault && (DialogCode(control, nullptr) & DLGC_DEFPUSHBUTTON)) {
            d->defaultId = item.id;
            haveDefault = true;
        }
    }
    HWND first = FirstTabStop(dialog);
    // A procedure that sets no focus leaves the first one to the dialog's
    // activation, which selects an edit field's text as any first focus does.
    if (SendMessage(dialog, WM_INITDIALOG, first.value, param) && WindowOf(first))
        MoveDialogFocus(first);
    return dialog;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param)
{
    std::optional<DialogTemplate> t = LoadTemplate(instance, name);
    return t ? CreateDialogFromTemplate(instance, &*t, owner, proc, param) : HWND{};
}

} // namespace

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc)
{
    HWND dialog = CreateDialogFromTemplate(instance, templateName, owner, proc, 0);
    // The handle can be stale if the dialog was destroyed during WM_INITDIALOG.
    if (IsWindow(dialog))
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// --- Modal runs ------------------------------------------------------------------------------

template <class Template>
static int RunModal(HINSTANCE instance, Template t, HWND owner, DLGPROC proc, LPARAM param)
{
    Window* ownerWindow = TopLevelOf(WindowOf(owner));
    HWND ownerHandle = ownerWindow ? ownerWindow->self : HWND{};
    HWND dialog = CreateDialogFromTemplate(instance, t, ownerHandle, proc, param);
    if (!WindowOf(dialog))
        return -1;
    bool ownerWasEnabled = ownerHandle && IsWindowEnabled(ownerHandle);
    if (ownerWasEnabled)
        EnableWindow(ownerHandle, FALSE);
    Window* d = WindowOf(dialog);
    if (d && !d->dialogEnded)
        ShowWindow(dialog, SW_SHOW);
    MSG msg;
    int result = -1;
    for (;;) {
        d = WindowOf(dialog);
        if (!d)
            break;
        if (d->dialogEnded) {
            result = d->dialogResult;
            break;
        }
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // The quit message ends this run and every run around it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            result = static_cast<int>(msg.wParam);
            break;
        }
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // The owner is enabled before the dialog goes, so that it takes the activation back.
    if (ownerWasEnabled && IsWindow(ownerHandle))
        EnableWindow(ownerHandle, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    return result;
}

int DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    return RunModal(instance, templateName, owner, proc, param);
}

int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc,
    LPARAM param)
{
    return RunModal(instance, &dialogTemplate, owner, proc, param);
}

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc)
{
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

void EndDialog(HWND dialog, int result)
{
    // Only records the result. RunModal destroys the window once it sees the flag, so the dialog
    // procedure can go on using the dialog after this call.
    Window* d = WindowOf(dialog);
    if (!d || !d->isDialog)
        return;
    d->dialogEnded = true;
    d->dialogResult = result;
    // A message wakes the modal loop, which looks at the flag after each one.
    PostMessage(dialog, WM_NULL, 0, 0);
}

// --- Keyboard navigation ----------------------------------------------------------------------

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = WindowOf(dialog);
    if (!d)
        return nullptr;
    // Collected on each call, because controls may be hidden, shown, enabled or disabled between
    // key presses. Only direct children count, in the order of the child list.
    std::vector<HWND> stops;
    for (HWND h : d->children) {
        Window* c = WindowOf(h);
        if (c && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(h);
    }
    if (stops.empty())
        return nullptr;
    // A null control, or one that is not a tab stop, starts the search at the first stop, or at
    // the last when going backwards.
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    std::ptrdiff_t at = it - stops.begin();
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
    // Going back adds n - 1 and not -1, which keeps the remainder from turning negative: from stop
    // 0 of 3, (0 + 2) % 3 gives 2, the last.
    return stops[static_cast<std::size_t>((at + (previous ? n - 1 : 1)) % n)];
}

namespace {

// Sent and not posted, so the dialog procedure has finished with the command on return, and the
// dialog may be gone by then.
void Click(HWND dialog, HWND control, WORD id)
{
    SendMessage(dialog, WM_COMMAND, id, MAKELPARAM(control.value, BN_CLICKED));
}

} // namespace

// A push button wears the dialog's thick default frame while it has the focus;
// when the focus moves to any other control, the dialog's default button wears it
// again. Which button Enter presses without a focused one stays DM_GETDEFID's.
void DialogFocusMoved(HWND focus)
{
    Window* c = WindowOf(focus);
    Window* d = c && c->IsChild() ? WindowOf(c->parent) : nullptr;
    if (d && d->isDialog)
        Reframe(d, focus);
}

namespace {

// The control whose text marks `ch` with '&', searched after the focus and round.
bool Mnemonic(HWND dialog, BYTE ch)
{
    Window* d = WindowOf(dialog);
    if (!d)
        return false;
    for (HWND h : d->children) {
        Window* c = WindowOf(h);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))
            continue;
        const std::string& text = c->text;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            // "&&" is a literal ampersand, not a mark, and the step further down skips both
            // characters: in "A&&B" the B is not taken as marked. Both sides are case-folded, so
            // "&Save" answers to s and S.
            if (text[i] == '&' && text[i + 1] != '&'
                && FoldCase(static_cast<unsigned char>(text[i + 1])) == FoldCase(ch)) {
                UINT code = DialogCode(h, nullptr);
                // Buttons of any kind are clicked at once, while other controls that take input
                // only get the focus.
                if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON)) {
                    Click(dialog, h, c->id);
                } else if (code & DLGC_STATIC) {
                    // A label hands the focus on to the control that follows it.
                    if (HWND next = GetNextDlgTabItem(dialog, h, FALSE))
                        MoveDialogFocus(next);
                } else {
                    MoveDialogFocus(h);
                }
                return true;
            }
            if (text[i] == '&')
                ++i;
        }
    }
    return false;
}

} // namespace

BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    // FALSE means the message was left untouched for the caller to dispatch. Past this point the
    // answer is TRUE, even when no key was special, because the message is dispatched here.
    if (!msg || !WindowOf(dialog) || !IsDescendant(dialog, msg->hwnd))
        return FALSE;
    HWND focus = GetFocus();
    // The focused control says which keys it wants for itself. With the focus outside the dialog
    // the code is 0 and the dialog takes them all.
    UINT code = IsDescendant(dialog, focus) ? DialogCode(focus, msg) : 0;
    if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
        switch (msg->wParam) {
        case VK_TAB:
            if (!(code & DLGC_WANTTAB)) {
                // GetKeyState is negative while the key is down, so Shift+Tab goes backwards.
                if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(static_cast<int>(VK_SHIFT)) < 0))
                    MoveDialogFocus(next);
                return TRUE;
            }
            break;
        case VK_RETURN: {
            // A focused push button takes Enter ahead of the dialog's default button.
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                Click(dialog, focus, static_cast<WORD>(GetDlgCtrlID(focus)));
            } else {
                // Asked by message and not read from defaultId, so that a dialog procedure can
                // give its own answer.
                auto id = LOWORD(static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0)));
                HWND button = GetDlgItem(dialog, id);
                // An id with no control still sends its command, with a zero handle; only a
                // disabled button blocks it, with a beep.
                if (!button || IsWindowEnabled(button))
                    Click(dialog, button, id);
                else
                    MessageBeep(0);
            }
            return TRUE;
        }
        // Escape sends IDCANCEL whether or not the dialog has such a button.
        case VK_ESCAPE: Click(dialog, GetDlgItem(dialog, IDCANCEL), IDCANCEL); return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (!(code & DLGC_WANTARROWS)) {
                bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                if (HWND next = GetNextDlgTabItem(dialog, focus, back))
                    MoveDialogFocus(next);
                return TRUE;
            }
            break;
        default: break;
        }
    }
    // Alt with a letter is tried as a mnemonic whatever has the focus. A plain letter is tried
    // only if the focused control does not want characters, so typing in an edit field presses no
    // buttons.
    if ((msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) || msg->message == WM_SYSCHAR) {
        if (Mnemonic(dialog, static_cast<BYTE>(msg->wParam)))
            return TRUE;
    }
    // Translating a key press here queues its WM_CHAR, which comes back through this function and
    // is then tried as a mnemonic.
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// --- Item helpers --------------------------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id)
{
    Window* d = WindowOf(dialog);
    if (!d)
        return nullptr;
    for (HWND h : d->children) {
        // Ids are compared as 16 bits, so -1 finds a control whose id is 65535. When several
        // controls share an id, the first in the child list is found.
        if (Window* c = WindowOf(h); c && c->id == static_cast<WORD>(id))
            return h;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && w->IsChild() ? w->id : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text)
{
    SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing item leaves an empty string, so the caller does not read an unset buffer.
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return GetWindowText(item, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char text[16];
    // The low 16 bits are read as signed: 65535 is written as "-1" here and as "65535" in the
    // unsigned form.
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int16_t>(value)));
    else
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    char text[32] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The number must run to the end of the text and fit 16 bits: "12a" and an empty text fail,
    // 40000 passes only as unsigned and -5 only as signed.
    bool ok =
        end != text && *end == '\0' && (isSigned ? value >= -32768 && value <= 32767 : value >= 0 && value <= 65535);
    if (translated)
        *translated = ok ? TRUE : FALSE;
    // Failure and a real zero both return 0; only translated tells them apart.
    return ok ? static_cast<UINT>(value) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

} // namespace w16
