// The list box: single selection, sorted or in order of adding, with its own
// scroll bar, keyboard and prefix selection, and its notifications.
#include "control.h"
#include "kernel/codepage.h"

#include <algorithm>

namespace w16 {

namespace {

// data is a value the application attaches with LB_SETITEMDATA. It sits beside the text, so it
// moves with its entry when others are inserted or deleted.
struct Item {
    std::string text;
    DWORD data = 0;
};

// selected is an index into items, or -1 for none, and top is the index of the first row drawn.
// Code that inserts or removes entries has to move selected along and bring top back into range.
struct ListState final : ControlState {
    std::vector<Item> items;
    int selected = -1;
    int top = 0;
    bool focused = false;
    bool dragging = false;
};

constexpr int ItemHeight = 16;

// Counts whole rows only: a height of 40 gives 2. The minimum of 1 keeps the scrolling sums
// sensible in a list lower than one row.
int VisibleRows(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, client.bottom / ItemHeight);
}

DWORD Style(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

// The length is tested first, so a text shorter than the prefix never matches. An empty prefix
// matches each entry.
bool StartsWithCaseBlind(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && CompareTextIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

void UpdateScrollBar(HWND hwnd, const ListState& s)
{
    if (!(Style(hwnd) & WS_VSCROLL))
        return;
    // The highest top row that still fills the view: 10 entries with 4 visible rows give 6. The
    // range goes first because SetScrollPos clamps the position to it.
    int last = std::max(0, static_cast<int>(s.items.size()) - VisibleRows(hwnd));
    SetScrollRange(hwnd, SB_VERT, 0, last, FALSE);
    SetScrollPos(hwnd, SB_VERT, s.top, TRUE);
}

// Any top is accepted and clamped, so callers can pass top - 1, or the entry count for the end.
// The scroll bar is updated even if top stays, because the number of entries or visible rows may
// have changed.
void SetTop(HWND hwnd, ListState& s, int top)
{
    int last = std::max(0, static_cast<int>(s.items.size()) - VisibleRows(hwnd));
    top = std::clamp(top, 0, last);
    if (top != s.top) {
        s.top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    UpdateScrollBar(hwnd, s);
}

// An index of -1 clears the selection; anything else outside the list is ignored. Calls made for
// the user's keys and mouse pass notify as true, while the LB_ messages pass false, so a program
// is not told of its own changes.
void Select(HWND hwnd, ListState& s, int index, bool notify)
{
    if (index < -1 || index >= static_cast<int>(s.items.size()))
        return;
    bool changed = index != s.selected;
    s.selected = index;
    if (index >= 0) {
        // Scrolls no further than needed to show the row. With 4 visible rows and top 0, selecting
        // 6 gives top 3, which shows rows 3 to 6.
        if (index < s.top)
            SetTop(hwnd, s, index);
        else if (index >= s.top + VisibleRows(hwnd))
            SetTop(hwnd, s, index - VisibleRows(hwnd) + 1);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    if (changed && notify && (Style(hwnd) & LBS_NOTIFY))
        Notify(hwnd, LBN_SELCHANGE);
}

int Insert(HWND hwnd, ListState& s, const char* text, int at)
{
    Item item;
    item.text = text ? text : "";
    // An index outside the list, such as the -1 from LB_ADDSTRING, means the end.
    if (at < 0 || at > static_cast<int>(s.items.size()))
        at = static_cast<int>(s.items.size());
    if (Style(hwnd) & LBS_SORT) {
        // In a sorted list the order decides and the index asked for is dropped. upper_bound puts
        // a new entry after its equals: "pear" added to "apple", "Pear" lands at 2.
        auto it = std::upper_bound(s.items.begin(), s.items.end(), item,
            [](const Item& a, const Item& b) { return CompareTextIgnoringCase(a.text, b.text) < 0; });
        at = static_cast<int>(it - s.items.begin());
    }
    s.items.insert(s.items.begin() + at, item);
    // Keeps the same entry selected when it moves down: with 2 selected, an insertion at 2 makes
    // it 3. No selection (-1) is below any index and stays.
    if (s.selected >= at)
        ++s.selected;
    UpdateScrollBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

// Looks at each entry once, starting behind after and wrapping round: with 5 entries and after 3
// the order is 4, 0, 1, 2, 3. The starting entry comes last, so typing a letter again walks
// through the entries that begin with it. after = -1 starts at 0, and an empty list skips the loop
// and its division by count.
int FindPrefix(const ListState& s, int after, const std::string& prefix)
{
    int count = static_cast<int>(s.items.size());
    for (int n = 0; n < count; ++n) {
        int i = (after + 1 + n) % count;
        if (StartsWithCaseBlind(s.items[static_cast<std::size_t>(i)].text, prefix))
            return i;
    }
    return -1;
}

void Paint(HWND hwnd, HDC dc, const ListState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = ControlColours(hwnd, dc, CTLCOLOR_LISTBOX);
    FillRect(dc, &client, brush);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    // Read after ControlColours, so these are the colours the parent chose. Rows that are not
    // selected go back to them after a highlighted one.
    COLORREF text = GetTextColor(dc);
    COLORREF back = GetBkColor(dc);
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        RECT row{0, (i - s.top) * ItemHeight, client.right, (i - s.top + 1) * ItemHeight};
        // The loop stops at the first row wholly below the client area, so a row cut off at the
        // foot is still drawn, although VisibleRows does not count it.
        if (row.top >= client.bottom)
            break;
        bool selected = i == s.selected;
        if (selected)
            FillRect(dc, &row, SystemColourBrush(COLOR_HIGHLIGHT));
        // Transparent, so that the highlight filled in above shows behind the letters.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        // A copy, so that only the text is indented; the focus rectangle goes round the full row.
        RECT label = row;
        label.left += 2;
        DrawText(dc, s.items[static_cast<std::size_t>(i)].text.c_str(), -1, &label,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && s.focused)
            DrawFocusRect(dc, &row);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    SelectObject(dc, old);
}

// With top 3, y = 35 is row 3 + 2 = 5. The test on y is needed because integer division rounds -1
// to -15 up to row 0. Space below the last entry gives -1.
int IndexAt(const ListState& s, int y)
{
    int i = s.top + y / ItemHeight;
    return y >= 0 && i < static_cast<int>(s.items.size()) ? i : -1;
}

LRESULT KeyDown(HWND hwnd, ListState& s, WPARAM key)
{
    int count = static_cast<int>(s.items.size());
    if (count == 0)
        return 0;
    // One row less than the view, so that a row of the old page stays in sight; at least 1, so
    // that the keys still move in a tiny list.
    int page = std::max(1, VisibleRows(hwnd) - 1);
    int at = s.selected;
    switch (key) {
    // With nothing selected at is -1, and both Up and Down then land on entry 0.
    case VK_UP: at = std::max(0, at - 1); break;
    case VK_DOWN: at = std::min(count - 1, at + 1); break;
    case VK_PRIOR: at = std::max(0, at - page); break;
    // Raising -1 to 0 first makes Page Down without a selection go a full page from the top entry.
    case VK_NEXT: at = std::min(count - 1, std::max(0, at) + page); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = count - 1; break;
    default: return 0;
    }
    Select(hwnd, s, at, true);
    return 0;
}

// The entry a message's wParam names, or none when it is out of range.
Item* ItemOf(ListState& s, WPARAM wParam)
{
    int at = static_cast<std::int16_t>(wParam);
    return at >= 0 && at < static_cast<int>(s.items.size()) ? &s.items[static_cast<std::size_t>(at)] : nullptr;
}

LRESULT OnCreate(HWND hwnd)
{
    SetState(hwnd, std::make_unique<ListState>());
    // Unless told otherwise, a list shows whole entries only: it gives up the
    // part of a row at its foot, as the platform's list boxes do.
    RECT client;
    GetClientRect(hwnd, &client);
    int spare = client.bottom % ItemHeight;
    if (!(Style(hwnd) & LBS_NOINTEGRALHEIGHT) && spare && client.bottom > ItemHeight) {
        RECT window;
        GetWindowRect(hwnd, &window);
        SetWindowPos(hwnd, HWND{}, 0, 0, window.right - window.left, window.bottom - window.top - spare,
            SWP_NOMOVE | SWP_NOZORDER);
    }
    if (auto* created = StateAs<ListState>(hwnd))
        UpdateScrollBar(hwnd, *created);
    return 0;
}

LRESULT OnPaint(HWND hwnd, const ListState& s)
{
    return AnswerPaint(hwnd, [&](HDC dc) { Paint(hwnd, dc, s); });
}

LRESULT OnFocus(HWND hwnd, ListState& s, bool focused)
{
    s.focused = focused;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (Style(hwnd) & LBS_NOTIFY)
        Notify(hwnd, focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, LPARAM lParam)
{
    SetFocus(hwnd);
    // The focus change may have ended the list.
    auto* s = StateAs<ListState>(hwnd);
    if (!s)
        return 0;
    int at = IndexAt(*s, PointFromLParam(lParam).y);
    if (at >= 0)
        Select(hwnd, *s, at, true);
    s->dragging = true;
    SetCapture(hwnd);
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, ListState& s, LPARAM lParam)
{
    if (!s.dragging)
        return 0;
    int y = PointFromLParam(lParam).y;
    RECT client;
    GetClientRect(hwnd, &client);
    int at = IndexAt(s, std::clamp(y, 0, std::max(0, client.bottom - 1)));
    if (at >= 0)
        Select(hwnd, s, at, true);
    return 0;
}

LRESULT OnLButtonUp(ListState& s)
{
    if (s.dragging) {
        s.dragging = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT OnDoubleClick(HWND hwnd, ListState& s, LPARAM lParam)
{
    int at = IndexAt(s, PointFromLParam(lParam).y);
    if (at < 0)
        return 0;
    Select(hwnd, s, at, true);
    // The selection's notification may have ended the list.
    if (StateAs<ListState>(hwnd) && (Style(hwnd) & LBS_NOTIFY))
        Notify(hwnd, LBN_DBLCLK);
    return 0;
}

LRESULT OnChar(HWND hwnd, ListState& s, WPARAM wParam)
{
    // A typed letter selects the next entry that begins with it.
    if (wParam < 0x20)
        return 0;
    int at = FindPrefix(s, s.selected, std::string(1, static_cast<char>(wParam)));
    if (at >= 0)
        Select(hwnd, s, at, true);
    return 0;
}

LRESULT OnVScroll(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam)
{
    int page = std::max(1, VisibleRows(hwnd) - 1);
    switch (wParam) {
    case SB_LINEUP: SetTop(hwnd, s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(hwnd, s, s.top + 1); break;
    case SB_PAGEUP: SetTop(hwnd, s, s.top - page); break;
    case SB_PAGEDOWN: SetTop(hwnd, s, s.top + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(hwnd, s, PointFromLParam(lParam).x); break;
    case SB_TOP: SetTop(hwnd, s, 0); break;
    case SB_BOTTOM: SetTop(hwnd, s, static_cast<int>(s.items.size())); break;
    default: break;
    }
    return 0;
}

LRESULT DeleteString(HWND hwnd, ListState& s, WPARAM wParam)
{
    if (!ItemOf(s, wParam))
        return LB_ERR;
    int at = static_cast<std::int16_t>(wParam);
    s.items.erase(s.items.begin() + at);
    if (s.selected == at)
        s.selected = -1;
    else if (s.selected > at)
        --s.selected;
    SetTop(hwnd, s, s.top);
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(s.items.size());
}

LRESULT ResetContent(HWND hwnd, ListState& s)
{
    s.items.clear();
    s.selected = -1;
    s.top = 0;
    UpdateScrollBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT SetCurSel(HWND hwnd, ListState& s, WPARAM wParam)
{
    int at = static_cast<std::int16_t>(wParam);
    if (at < -1 || at >= static_cast<int>(s.items.size()))
        return LB_ERR;
    Select(hwnd, s, at, false);
    return at < 0 ? LB_ERR : at;
}

LRESULT GetText(ListState& s, WPARAM wParam, LPARAM lParam)
{
    const Item* item = ItemOf(s, wParam);
    char* buffer = LParamAs<char>(lParam);
    if (!item || !buffer)
        return LB_ERR;
    std::copy(item->text.begin(), item->text.end(), buffer);
    buffer[item->text.size()] = '\0';
    return static_cast<LRESULT>(item->text.size());
}

// LB_FINDSTRING, and LB_SELECTSTRING which selects what it finds.
LRESULT FindString(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam, bool select)
{
    const char* text = LParamAs<const char>(lParam);
    if (!text || s.items.empty())
        return LB_ERR;
    // The search starts after the given entry (-1: from the top) and goes round once.
    int after = static_cast<std::int16_t>(wParam);
    if (after < -1 || after >= static_cast<int>(s.items.size()))
        after = -1;
    int at = FindPrefix(s, after, text);
    if (at < 0)
        return LB_ERR;
    if (select)
        Select(hwnd, s, at, false);
    return at;
}

LRESULT GetItemRect(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam)
{
    RECT* r = LParamAs<RECT>(lParam);
    if (!ItemOf(s, wParam) || !r)
        return LB_ERR;
    int at = static_cast<std::int16_t>(wParam);
    RECT client;
    GetClientRect(hwnd, &client);
    *r = {0, (at - s.top) * ItemHeight, client.right, (at - s.top + 1) * ItemHeight};
    return 0;
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result))
        return result;
    if (message == WM_CREATE)
        return OnCreate(hwnd);
    auto* s = StateAs<ListState>(hwnd);
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT: return OnPaint(hwnd, *s);
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: SetTop(hwnd, *s, s->top); return 0;
    case WM_SETFOCUS: return OnFocus(hwnd, *s, true);
    case WM_KILLFOCUS: return OnFocus(hwnd, *s, false);
    case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, *s, lParam);
    case WM_LBUTTONUP: return OnLButtonUp(*s);
    case WM_LBUTTONDBLCLK: return OnDoubleClick(hwnd, *s, lParam);
    case WM_KEYDOWN: return KeyDown(hwnd, *s, wParam);
    case WM_CHAR: return OnChar(hwnd, *s, wParam);
    case WM_VSCROLL: return OnVScroll(hwnd, *s, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING: return Insert(hwnd, *s, LParamAs<const char>(lParam), -1);
    case LB_INSERTSTRING: return Insert(hwnd, *s, LParamAs<const char>(lParam), static_cast<std::int16_t>(wParam));
    case LB_DELETESTRING: return DeleteString(hwnd, *s, wParam);
    case LB_RESETCONTENT: return ResetContent(hwnd, *s);
    case LB_GETCOUNT: return static_cast<LRESULT>(s->items.size());
    case LB_GETCURSEL: return s->selected;
    case LB_SETCURSEL: return SetCurSel(hwnd, *s, wParam);
    case LB_GETTEXT: return GetText(*s, wParam, lParam);
    case LB_GETTEXTLEN: {
        const Item* item = ItemOf(*s, wParam);
        return item ? static_cast<LRESULT>(item->text.size()) : LB_ERR;
    }
    case LB_FINDSTRING: return FindString(hwnd, *s, wParam, lParam, false);
    case LB_SELECTSTRING: return FindString(hwnd, *s, wParam, lParam, true);
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX: SetTop(hwnd, *s, static_cast<std::int16_t>(wParam)); return 0;
    case LB_GETITEMDATA: {
        const Item* item = ItemOf(*s, wParam);
        return item ? static_cast<LRESULT>(item->data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
        Item* item = ItemOf(*s, wParam);
        if (!item)
            return LB_ERR;
        item->data = static_cast<DWORD>(lParam);
        return 0;
    }
    case LB_GETITEMRECT: return GetItemRect(hwnd, *s, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
