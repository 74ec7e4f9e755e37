// Popup menus, the system menu and the modal tracking of an open menu.
//
// Sections: menu objects; the system menu; the menu window; tracking.
#include "user/menu.h"

#include "backend/backend.h"
#include "gdi/gdi.h"
#include "internal.h"
#include "kernel/codepage.h"
#include "kernel/handles.h"
#include "user/controlkit.h"
#include "user/desktop.h"
#include "user/user.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace w16 {

// --- Menu objects -----------------------------------------------------------------

namespace {

struct MenuItem {
    UINT id = 0;
    UINT flags = 0;
    std::string text;
};

class Menu final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Menu;
    Menu() : HandleObject(kKind) {}
    std::vector<MenuItem> items;
};

MenuItem* FindItem(Menu* m, UINT item, UINT flags)
{
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION)
        return item < m->items.size() ? &m->items[item] : nullptr;
    for (MenuItem& i : m->items) {
        if (!(i.flags & MF_SEPARATOR) && i.id == item)
            return &i;
    }
    return nullptr;
}

std::string WithoutMarks(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t')
            break;
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

} // namespace

HMENU CreatePopupMenu()
{
    return HMENU{AllocateHandle(std::make_unique<Menu>())};
}

HMENU CreateMenu()
{
    return CreatePopupMenu();
}

BOOL DestroyMenu(HMENU menu)
{
    Menu* m = Lookup<Menu>(menu);
    if (!m)
        return FALSE;
    std::vector<HMENU> popups;
    for (const MenuItem& item : m->items) {
        if (item.flags & MF_POPUP)
            popups.push_back(HMENU{static_cast<WORD>(item.id)});
    }
    for (HMENU popup : popups) {
        if (popup != menu)
            DestroyMenu(popup);
    }
    return FreeHandle(menu.value) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text)
{
    Menu* m = Lookup<Menu>(menu);
    if (!m)
        return FALSE;
    MenuItem item;
    item.id = id;
    item.flags = flags;
    if (!(flags & MF_SEPARATOR))
        item.text = text ? text : "";
    m->items.push_back(item);
    return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuItem* i = FindItem(Lookup<Menu>(menu), item, flags);
    if (!i)
        return static_cast<UINT>(-1);
    UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MenuItem* i = FindItem(Lookup<Menu>(menu), item, flags);
    return i ? i->flags : static_cast<UINT>(-1);
}

int GetMenuItemCount(HMENU menu)
{
    Menu* m = Lookup<Menu>(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags)
{
    MenuItem* i = FindItem(Lookup<Menu>(menu), item, flags);
    if (!i || !buffer || size <= 0)
        return 0;
    int n = std::min(static_cast<int>(i->text.size()), size - 1);
    std::copy_n(i->text.begin(), n, buffer);
    buffer[n] = '\0';
    return n;
}

// --- The system menu -------------------------------------------------------------------

static HMENU MakeSystemMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return menu;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    Window* w = TopLevelOf(WindowOf(hwnd));
    if (!w)
        return nullptr;
    if (revert) {
        if (w->systemMenu)
            DestroyMenu(w->systemMenu);
        w->systemMenu = nullptr;
        return nullptr;
    }
    if (!Lookup<Menu>(w->systemMenu))
        w->systemMenu = MakeSystemMenu();
    return w->systemMenu;
}

// The platform's own items follow the window's state each time the menu opens;
// the program's items keep whatever it set.
static void UpdateSystemItems(Window* w, HMENU menu)
{
    bool sized = w->minimized || w->maximized;
    auto set = [&](UINT id, bool enabled) { EnableMenuItem(menu, id, enabled ? MF_ENABLED : MF_GRAYED); };
    set(SC_RESTORE, sized);
    set(SC_MOVE, !w->maximized);
    set(SC_SIZE, (w->style & WS_THICKFRAME) && !sized);
    set(SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !w->minimized);
    set(SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) && !w->maximized);
}

// --- The menu window --------------------------------------------------------------------

namespace {

constexpr int ItemHeight = 20;
constexpr int SeparatorHeight = 8;
constexpr int TextIndent = 16;
// The narrowest popup, so that a menu of short names still reads as a menu.
constexpr int MinimumWidth = 120;
// Room for the key named after a tab, drawn right-aligned and not measured:
// the names menus use ("Alt+F4", "Ctrl+Z") fit in it.
constexpr int AcceleratorWidth = 64;
const char MenuClassName[] = "#32768";

struct OpenMenu {
    HWND window;
    Menu* menu = nullptr;
    int hot = -1;
    bool done = false;
    UINT chosen = 0;
};

OpenMenu* Current = nullptr;

RECT ItemRect(const Menu* m, int index, int width)
{
    int y = 1;
    for (int i = 0; i < index; ++i)
        y += (m->items[static_cast<std::size_t>(i)].flags & MF_SEPARATOR) ? SeparatorHeight : ItemHeight;
    bool separator = m->items[static_cast<std::size_t>(index)].flags & MF_SEPARATOR;
    return {1, y, width - 1, y + (separator ? SeparatorHeight : ItemHeight)};
}

bool Selectable(const MenuItem& item)
{
    return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

void PaintMenu(HWND hwnd, HDC dc)
{
    if (!Current || Current->window != hwnd)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, SystemColourBrush(COLOR_MENU));
    FrameRect(dc, &client, HBRUSH{GetStockObject(BLACK_BRUSH)});
    HFONT old = SelectObject(dc, HFONT{GetStockObject(SYSTEM_FONT)});
    SetBkMode(dc, TRANSPARENT);
    const Menu* m = Current->menu;
    for (int i = 0; i < static_cast<int>(m->items.size()); ++i) {
        const MenuItem& item = m->items[static_cast<std::size_t>(i)];
        RECT r = ItemRect(m, i, client.right);
        if (item.flags & MF_SEPARATOR) {
            RECT line{r.left, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1};
            FillRect(dc, &line, HBRUSH{GetStockObject(BLACK_BRUSH)});
            continue;
        }
        bool hot = i == Current->hot;
        if (hot)
            FillRect(dc, &r, SystemColourBrush(COLOR_HIGHLIGHT));
        COLORREF colour = (item.flags & (MF_GRAYED | MF_DISABLED)) ? GetSysColor(COLOR_GRAYTEXT)
            : hot                                                  ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                                   : GetSysColor(COLOR_MENUTEXT);
        SetTextColor(dc, colour);
        std::string label = item.text;
        std::string accelerator;
        if (auto tab = label.find('\t'); tab != std::string::npos) {
            accelerator = label.substr(tab + 1);
            label.resize(tab);
        }
        RECT text = r;
        text.left += TextIndent;
        text.right -= 8;
        DrawText(dc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (!accelerator.empty())
            DrawText(dc, accelerator.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
}

int ItemAt(POINT client)
{
    if (!Current)
        return -1;
    RECT rc;
    GetClientRect(Current->window, &rc);
    for (int i = 0; i < static_cast<int>(Current->menu->items.size()); ++i) {
        RECT r = ItemRect(Current->menu, i, rc.right);
        if (PtInRect(&r, client))
            return i;
    }
    return -1;
}

void SetHot(int index)
{
    if (!Current || Current->hot == index)
        return;
    Current->hot = index;
    InvalidateRect(Current->window, nullptr, TRUE);
}

void Choose(int index)
{
    if (!Current || index < 0 || index >= static_cast<int>(Current->menu->items.size()))
        return;
    const MenuItem& item = Current->menu->items[static_cast<std::size_t>(index)];
    if (!Selectable(item))
        return;
    Current->chosen = item.id;
    Current->done = true;
}

void MoveHot(int step)
{
    if (!Current)
        return;
    int count = static_cast<int>(Current->menu->items.size());
    int at = Current->hot;
    for (int tries = 0; tries < count; ++tries) {
        at = (at + step + count) % count;
        if (Selectable(Current->menu->items[static_cast<std::size_t>(at)])) {
            SetHot(at);
            return;
        }
    }
}

// A letter chooses the one item it marks; when several items share it, it moves
// the highlight from one to the next, and Enter chooses.
void ChooseByLetter(BYTE ch)
{
    const auto& items = Current->menu->items;
    std::vector<int> matches;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const MenuItem& item = items[static_cast<std::size_t>(i)];
        auto amp = item.text.find('&');
        if (Selectable(item) && amp != std::string::npos && amp + 1 < item.text.size()
            && FoldCase(static_cast<unsigned char>(item.text[amp + 1])) == FoldCase(ch))
            matches.push_back(i);
    }
    if (matches.size() == 1) {
        Choose(matches.front());
    } else if (!matches.empty()) {
        auto next = std::upper_bound(matches.begin(), matches.end(), Current->hot);
        SetHot(next == matches.end() ? matches.front() : *next);
    }
}

LRESULT MenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: return AnswerPaint(hwnd, [hwnd](HDC dc) { PaintMenu(hwnd, dc); });
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void EnsureMenuClass()
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASS wc;
    wc.lpfnWndProc = MenuProc;
    wc.lpszClassName = MenuClassName;
    RegisterClass(&wc);
    registered = true;
}

} // namespace

bool IsMenuOpen()
{
    return Current != nullptr;
}

bool OpenMenuItemRect(const char* text, RECT* screen)
{
    if (!Current || !text || !screen)
        return false;
    RECT rc;
    GetClientRect(Current->window, &rc);
    for (int i = 0; i < static_cast<int>(Current->menu->items.size()); ++i) {
        const MenuItem& item = Current->menu->items[static_cast<std::size_t>(i)];
        if (item.flags & MF_SEPARATOR || WithoutMarks(item.text) != WithoutMarks(text))
            continue;
        RECT r = ItemRect(Current->menu, i, rc.right);
        POINT origin{0, 0};
        ClientToScreen(Current->window, &origin);
        OffsetRect(&r, origin.x, origin.y);
        *screen = r;
        return true;
    }
    return false;
}

// --- Tracking -----------------------------------------------------------------------------

namespace {

// The system-menu box whose press opened the menu, and when.
struct DoubleClickBox {
    RECT box; // screen coordinates
    DWORD firstPress = 0;
};

// The second half of a double-click on the box: a press on it within the
// double-click time of the one that opened the menu.
bool SecondPressOnBox(const DoubleClickBox& box, const MSG& press)
{
    // Unsigned arithmetic: the tick count may wrap between the two presses.
    return PtInRect(&box.box, press.pt) && press.time - box.firstPress <= GetDoubleClickTime();
}

bool CloseSelectable(Menu* m)
{
    const MenuItem* close = FindItem(m, SC_CLOSE, MF_BYCOMMAND);
    return close && Selectable(*close);
}

} // namespace

static UINT TrackMenu(HWND owner, HMENU menuHandle, POINT at, std::optional<DoubleClickBox> doubleClickBox = {},
    bool fromKeyboard = false)
{
    Menu* m = Lookup<Menu>(menuHandle);
    if (!m || m->items.empty() || Current)
        return 0;
    EnsureMenuClass();
    int width = MinimumWidth;
    int height = 2;
    HDC measure = GetDC(nullptr);
    HFONT old = SelectObject(measure, HFONT{GetStockObject(SYSTEM_FONT)});
    for (const MenuItem& item : m->items) {
        height += (item.flags & MF_SEPARATOR) ? SeparatorHeight : ItemHeight;
        SIZE extent{};
        std::string plain = WithoutMarks(item.text);
        GetTextExtentPoint(measure, plain.c_str(), static_cast<int>(plain.size()), &extent);
        int accelerator = item.text.find('\t') != std::string::npos ? AcceleratorWidth : 0;
        width = std::max(width, extent.cx + TextIndent * 2 + accelerator);
    }
    SelectObject(measure, old);
    ReleaseDC(nullptr, measure);
    SIZE screen = ActiveBackend().ScreenSize();
    at.x = std::clamp(at.x, 0, std::max(0, screen.cx - width));
    at.y = std::clamp(at.y, 0, std::max(0, screen.cy - height));

    OpenMenu open;
    open.menu = m;
    Current = &open;
    open.window =
        CreateWindow(MenuClassName, "", WS_POPUP, at.x, at.y, width, height, owner, nullptr, HINSTANCE{}, nullptr);
    if (!open.window) {
        Current = nullptr;
        return 0;
    }
    ShowWindow(open.window, SW_SHOWNA);
    SetCapture(open.window);
    // Opened from the keyboard, the first item is lit, so that Enter chooses it.
    if (fromKeyboard)
        MoveHot(1);
    MSG msg;
    bool quit = false;
    while (!open.done) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        switch (msg.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: {
            POINT p = msg.pt;
            ScreenToClient(open.window, &p);
            RECT rc;
            GetClientRect(open.window, &rc);
            if (!PtInRect(&rc, p)) {
                if (msg.message == WM_LBUTTONDOWN) {
                    open.done = true; // a click outside closes the menu
                    if (doubleClickBox && SecondPressOnBox(*doubleClickBox, msg) && CloseSelectable(m))
                        open.chosen = SC_CLOSE;
                }
                break;
            }
            int pointed = ItemAt(p);
            SetHot(pointed);
            if (msg.message == WM_LBUTTONUP)
                Choose(pointed);
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (msg.wParam == VK_ESCAPE || msg.wParam == VK_MENU)
                open.done = true;
            else if (msg.wParam == VK_DOWN)
                MoveHot(1);
            else if (msg.wParam == VK_UP)
                MoveHot(-1);
            else if (msg.wParam == VK_RETURN)
                Choose(open.hot);
            break;
        case WM_CHAR:
        case WM_SYSCHAR: ChooseByLetter(static_cast<BYTE>(msg.wParam)); break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP: break;
        default: DispatchMessage(&msg); break;
        }
    }
    ReleaseCapture();
    UINT chosen = open.chosen;
    Current = nullptr;
    DestroyWindow(open.window);
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
    return chosen;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    Window* w = WindowOf(hwnd);
    if (!w || w->IsChild() || (menu && !Lookup<Menu>(menu)))
        return FALSE;
    // The client area shrinks or grows by the bar; the window keeps its size.
    w->menuBar = menu;
    InvalidateWindowTree(w, true);
    RECT client = ClientRectOf(w);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && Lookup<Menu>(w->menuBar) ? w->menuBar : HMENU{};
}

HMENU GetSubMenu(HMENU menu, int position)
{
    MenuItem* item = FindItem(Lookup<Menu>(menu), static_cast<UINT>(position), MF_BYPOSITION);
    if (!item || !(item->flags & MF_POPUP))
        return HMENU{};
    return HMENU{static_cast<WORD>(item->id)};
}

void DrawMenuBar(HWND hwnd)
{
    if (Window* w = WindowOf(hwnd))
        InvalidateWindowTree(w, false);
}

namespace {

constexpr int BarItemPadding = 8;

// The bar's items, left to right, in window coordinates.
std::vector<RECT> BarItemRects(const Window* w, const Menu* m)
{
    std::vector<RECT> rects;
    RECT bar = MenuBarRect(w);
    HDC measure = GetDC(nullptr);
    HFONT old = SelectObject(measure, HFONT{GetStockObject(SYSTEM_FONT)});
    int x = bar.left + 2;
    for (const MenuItem& item : m->items) {
        std::string plain = WithoutMarks(item.text);
        SIZE extent{};
        GetTextExtentPoint(measure, plain.c_str(), static_cast<int>(plain.size()), &extent);
        int right = x + extent.cx + 2 * BarItemPadding;
        rects.push_back({x, bar.top, right, bar.bottom - 1});
        x = right;
    }
    SelectObject(measure, old);
    ReleaseDC(nullptr, measure);
    return rects;
}

BOOL TrackPopupFor(HMENU menu, POINT at, HWND owner, bool fromKeyboard);

bool TrackBarItem(Window* w, Menu* bar, const RECT& itemRect, std::size_t index, bool fromKeyboard)
{
    const MenuItem& item = bar->items[index];
    if (!(item.flags & MF_POPUP) || !Selectable(item))
        return false;
    HMENU popup{static_cast<WORD>(item.id)};
    RECT onScreen;
    GetWindowRect(w->self, &onScreen);
    return TrackPopupFor(popup, {onScreen.left + itemRect.left, onScreen.top + itemRect.bottom + 1}, w->self,
               fromKeyboard)
        != FALSE;
}

// The letter after the item's '&', in upper case.
UINT Mnemonic(const std::string& text)
{
    std::size_t at = text.find('&');
    if (at == std::string::npos || at + 1 >= text.size())
        return 0;
    char c = text[at + 1];
    return static_cast<UINT>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

} // namespace

RECT MenuBarRect(const Window* w)
{
    if (!w->menuBar || w->IsChild() || (w->style & WS_CAPTION) != WS_CAPTION || !Lookup<Menu>(w->menuBar))
        return {};
    RECT in = NonClientInsets(w);
    int width = w->rect.right - w->rect.left;
    int top = in.top - GetSystemMetrics(SM_CYMENU);
    return {in.left, top, width - in.left, in.top};
}

void PaintMenuBar(Window* w, HDC dc)
{
    RECT bar = MenuBarRect(w);
    Menu* m = Lookup<Menu>(w->menuBar);
    if (IsRectEmpty(&bar) || !m)
        return;
    FillRect(dc, &bar, SystemColourBrush(COLOR_MENU));
    RECT line{bar.left, bar.bottom - 1, bar.right, bar.bottom};
    FillRect(dc, &line, HBRUSH{GetStockObject(BLACK_BRUSH)});
    HFONT old = SelectObject(dc, HFONT{GetStockObject(SYSTEM_FONT)});
    SetBkMode(dc, TRANSPARENT);
    std::vector<RECT> rects = BarItemRects(w, m);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const MenuItem& item = m->items[i];
        SetTextColor(dc, GetSysColor(Selectable(item) ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
        RECT text = rects[i];
        DrawText(dc, item.text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old);
}

bool TrackMenuBarAt(Window* w, POINT local)
{
    Menu* m = Lookup<Menu>(w->menuBar);
    if (!m)
        return false;
    std::vector<RECT> rects = BarItemRects(w, m);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (PtInRect(&rects[i], local))
            return TrackBarItem(w, m, rects[i], i, false);
    }
    return false;
}

bool TrackMenuBarByLetter(Window* w, UINT letter)
{
    Menu* m = Lookup<Menu>(w->menuBar);
    if (!m)
        return false;
    std::vector<RECT> rects = BarItemRects(w, m);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (Mnemonic(m->items[i].text) == letter)
            return TrackBarItem(w, m, rects[i], i, true);
    }
    return false;
}

namespace {

BOOL TrackPopupFor(HMENU menu, POINT at, HWND owner, bool fromKeyboard)
{
    if (!Lookup<Menu>(menu) || !IsWindow(owner) || Current)
        return FALSE;
    SendMessage(owner, WM_INITMENUPOPUP, menu.value, 0);
    if (!IsWindow(owner) || !Lookup<Menu>(menu))
        return FALSE;
    UINT chosen = TrackMenu(owner, menu, at, std::nullopt, fromKeyboard);
    if (chosen && IsWindow(owner))
        SendMessage(owner, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    return TRUE;
}

} // namespace

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupFor(menu, {x, y}, owner, false);
}

UINT TrackSystemMenu(Window* w, POINT screen, std::optional<DWORD> boxPressTime)
{
    HMENU menu = GetSystemMenu(w->self, FALSE);
    UpdateSystemItems(w, menu);
    SendMessage(w->self, WM_INITMENU, menu.value, 0);
    if (!IsWindow(w->self))
        return 0;
    std::optional<DoubleClickBox> doubleClickBox;
    if (boxPressTime)
        doubleClickBox = DoubleClickBox{SystemMenuBoxOnScreen(w->self), *boxPressTime};
    return TrackMenu(w->self, menu, screen, doubleClickBox);
}

bool SystemMenuCloses(Window* w)
{
    if (!w)
        return false;
    // A window whose program never asked for its menu has the platform's own,
    // where Close is never greyed.
    Menu* m = Lookup<Menu>(w->systemMenu);
    return !m || CloseSelectable(m);
}

} // namespace w16
