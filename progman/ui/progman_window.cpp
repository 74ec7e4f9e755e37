// progman's window and DDE server.
//
// Sections: state; layout and painting; scrolling and the selection; starting
// items; deleting; the DDE server; the window's place between runs; the window
// procedure; start-up.
#include "progman/ui/progman_window.h"

#include "dde/dde.h"
#include "gdi/gdi.h"
#include "kernel/atom.h"
#include "kernel/clock.h"
#include "kernel/codepage.h"
#include "kernel/exec.h"
#include "kernel/files.h"
#include "kernel/icon.h"
#include "kernel/keys.h"
#include "kernel/memory.h"
#include "progman/core/executor.h"
#include "progman/core/menu_store.h"
#include "progman/core/window_place.h"
#include "user/controls.h"
#include "user/dialog_template.h"
#include "user/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace w16;

// --- State ------------------------------------------------------------------------

HINSTANCE ProgmanInstance;
static const char ProgmanClass[] = "Progman";
static const char ProgmanTitle[] = "Program Manager";
// Serves as both the application and the topic name: OnInitiate requires both to match, and the
// probe at start-up asks with both.
static const char DdeName[] = "PROGMAN";

static std::unique_ptr<progman::MenuStore> Store;
// Icons by group and title, made for an item when it is new or its picture's
// source changed; `source` says what it was made from.
struct ItemIcon {
    std::string source;
    HICON icon;
};
static std::map<std::string, std::map<std::string, ItemIcon>> ItemIcons;
// The clients that have opened a conversation with us (only they may execute),
// each with the group its commands go to.
static std::map<WORD, progman::StoreCursor> Clients;
// What a click or a key picked: a group (item -1) or one of its items; -1 for none.
static int SelectedGroup = -1;
static int SelectedItem = -1;
static HFONT TitleFont;
// How far the groups are scrolled up, in pixels.
static int ScrollTop = 0;

// The File menu's commands.
static const UINT IdmOpen = 101;
static const UINT IdmDelete = 102;
static const UINT IdmExit = 103;

// --- Layout and painting -------------------------------------------------------------

static const int Margin = 6;
static const int HeaderHeight = 20;
static const int CellWidth = 96; // room for a title such as "Documentation" on one line
static const int CellHeight = 70;

// The indices point into Store->Groups() and the rectangle is in client coordinates, so a cell
// holds only until the store or the window's width changes.
struct ItemCell {
    int group;
    int item;
    RECT rect;
};

struct HeaderCell {
    int group;
    RECT rect;
};

static int Columns(int width)
{
    return std::max(1, (width - 2 * Margin) / CellWidth);
}

// A group's band: its caption, then its items in rows (one row's room when it has none).
static int BandHeight(std::size_t items, int columns)
{
    int rows = static_cast<int>((items + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
    return HeaderHeight + 2 + std::max(rows, 1) * CellHeight + Margin;
}

static int ContentHeight(int width)
{
    int columns = Columns(width);
    int height = Margin;
    for (const auto& group : Store->Groups())
        height += BandHeight(group.items.size(), columns);
    return height;
}

// Each group is a band: its name in a caption, its items in rows beneath, all
// moved up by the scrolled distance. Only the bands between the top and `bottom`
// are laid out: a long list costs what is seen.
static std::vector<ItemCell> LayOut(int width, int bottom, std::vector<HeaderCell>* headers)
{
    std::vector<ItemCell> cells;
    int columns = Columns(width);
    int y = Margin - ScrollTop;
    const auto& groups = Store->Groups();
    for (int g = 0; g < static_cast<int>(groups.size()) && y < bottom; ++g) {
        const auto& items = groups[static_cast<std::size_t>(g)].items;
        int band = BandHeight(items.size(), columns);
        if (y + band <= 0) {
            y += band;
            continue;
        }
        if (headers)
            headers->push_back({g, {Margin, y, width - Margin, y + HeaderHeight}});
        int top = y + HeaderHeight + 2;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            int x = Margin + (i % columns) * CellWidth;
            int cellTop = top + (i / columns) * CellHeight;
            if (cellTop < bottom && cellTop + CellHeight > 0)
                cells.push_back({g, i, {x, cellTop, x + CellWidth, cellTop + CellHeight}});
        }
        y += band;
    }
    return cells;
}

static std::string IconSource(const progman::ProgmanItem& item)
{
    return item.commandLine + '\n' + item.iconFile + '\n' + std::to_string(item.iconIndex);
}

static void DestroyIcons(std::map<std::string, ItemIcon>& icons)
{
    for (auto& [title, icon] : icons)
        DestroyIcon(icon.icon);
    icons.clear();
}

// The icons of one group made again, keeping those of the items that stayed as
// they were; a group that is gone loses its own.
static void UpdateGroupIcons(const std::string& name)
{
    auto old = ItemIcons.find(name);
    const progman::ProgmanGroup* group = Store->FindGroup(name);
    if (!group || group->name != name) {
        if (old != ItemIcons.end()) {
            DestroyIcons(old->second);
            ItemIcons.erase(old);
        }
        if (!group)
            return;
    }
    std::map<std::string, ItemIcon> kept;
    std::map<std::string, ItemIcon>* before = ItemIcons.count(group->name) ? &ItemIcons[group->name] : nullptr;
    for (const auto& item : group->items) {
        std::string source = IconSource(item);
        if (before) {
            auto same = before->find(item.title);
            if (same != before->end() && same->second.source == source) {
                kept.emplace(item.title, same->second);
                before->erase(same);
                continue;
            }
        }
        kept.emplace(item.title, ItemIcon{source, CreateIconFromImage(Store->ItemIcon(item))});
    }
    if (before)
        DestroyIcons(*before);
    ItemIcons[group->name] = std::move(kept);
}

// The store's reading that the icons were made from.
static unsigned IconsMadeAtLoad;

static void MakeAllIcons()
{
    IconsMadeAtLoad = Store->Loads();
    for (auto& [name, icons] : ItemIcons)
        DestroyIcons(icons);
    ItemIcons.clear();
    for (const auto& group : Store->Groups())
        UpdateGroupIcons(group.name);
}

// After an execute only the groups it changed are looked at: a store of many
// groups must not cost their pictures again at each command.
static void UpdateIcons(const std::vector<std::string>& changed)
{
    // Another Program Manager on the same store changed it: all is read anew.
    if (Store->Loads() != IconsMadeAtLoad) {
        MakeAllIcons();
        return;
    }
    for (const std::string& name : changed)
        UpdateGroupIcons(name);
}

static void PaintContent(HDC dc, const RECT& client)
{
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &client, white);
    DeleteObject(white);
    HBRUSH caption = CreateSolidBrush(RGB(0, 0, 128));
    // A chosen group's caption stands out from the others' in the same colour family.
    HBRUSH chosenCaption = CreateSolidBrush(RGB(0, 128, 128));
    HBRUSH selection = CreateSolidBrush(RGB(0, 0, 128));
    HGDIOBJ oldFont = SelectObject(dc, TitleFont);
    SetBkMode(dc, TRANSPARENT);
    std::vector<HeaderCell> headers;
    std::vector<ItemCell> cells = LayOut(client.right, client.bottom, &headers);
    const auto& groups = Store->Groups();
    for (const HeaderCell& header : headers) {
        bool chosen = header.group == SelectedGroup && SelectedItem < 0;
        FillRect(dc, &header.rect, chosen ? chosenCaption : caption);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT text = header.rect;
        DrawText(dc, groups[static_cast<std::size_t>(header.group)].name.c_str(), -1, &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (groups.empty()) {
        SetTextColor(dc, RGB(128, 128, 128));
        RECT text = client;
        DrawText(dc, "No groups yet.", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    for (const ItemCell& cell : cells) {
        const auto& group = groups[static_cast<std::size_t>(cell.group)];
        const auto& item = group.items[static_cast<std::size_t>(cell.item)];
        int iconX = cell.rect.left + (CellWidth - 32) / 2;
        if (auto icons = ItemIcons.find(group.name); icons != ItemIcons.end()) {
            if (auto icon = icons->second.find(item.title); icon != icons->second.end())
                DrawIcon(dc, iconX, cell.rect.top + 4, icon->second.icon);
        }
        RECT text{cell.rect.left + 2, cell.rect.top + 40, cell.rect.right - 2, cell.rect.bottom};
        bool selected = cell.group == SelectedGroup && cell.item == SelectedItem;
        if (selected) {
            RECT band = text;
            DrawText(dc, item.title.c_str(), -1, &band, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
            band.left = text.left;
            band.right = text.right;
            FillRect(dc, &band, selection);
        }
        SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
        DrawText(dc, item.title.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK);
    }
    SelectObject(dc, oldFont);
    DeleteObject(caption);
    DeleteObject(chosenCaption);
    DeleteObject(selection);
}

// Repaints the bands from the group at `first` down: the ones above it stand
// where they stood, and an install into a long list changes only its end,
// which is mostly out of sight.
static void InvalidateFrom(HWND hwnd, std::size_t first)
{
    RECT client;
    GetClientRect(hwnd, &client);
    const auto& groups = Store->Groups();
    int columns = Columns(client.right);
    int y = Margin - ScrollTop;
    for (std::size_t g = 0; g < first && g < groups.size() && y < client.bottom; ++g)
        y += BandHeight(groups[g].items.size(), columns);
    if (y >= client.bottom)
        return;
    RECT below{0, first == 0 ? 0 : std::max(0, y), client.right, client.bottom};
    InvalidateRect(hwnd, &below, TRUE);
}

// The item or group caption at a point: {group, item}, item -1 for a caption;
// {-1, -1} for none.
static std::pair<int, int> PickAt(HWND hwnd, POINT point)
{
    RECT client;
    GetClientRect(hwnd, &client);
    std::vector<HeaderCell> headers;
    std::vector<ItemCell> cells = LayOut(client.right, point.y + 1, &headers);
    for (const ItemCell& cell : cells) {
        if (PtInRect(&cell.rect, point))
            return {cell.group, cell.item};
    }
    for (const HeaderCell& header : headers) {
        if (PtInRect(&header.rect, point))
            return {header.group, -1};
    }
    return {-1, -1};
}

// --- Scrolling and the selection ---------------------------------------------------

// The scroll bar counts in steps of this many pixels, so that its 16-bit
// position reaches the end of the longest list.
static int ScrollUnit(int maxTop)
{
    return 1 + maxTop / 32768;
}

static int MaxScrollTop(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(0, ContentHeight(client.right) - client.bottom);
}

// Sets the scrolled distance (kept within the list) and the bar to match.
static void ScrollTo(HWND hwnd, int top)
{
    int maxTop = MaxScrollTop(hwnd);
    int unit = ScrollUnit(maxTop);
    int clamped = std::clamp(top, 0, maxTop);
    SetScrollRange(hwnd, SB_VERT, 0, (maxTop + unit - 1) / unit, FALSE);
    SetScrollPos(hwnd, SB_VERT, clamped == maxTop ? (maxTop + unit - 1) / unit : clamped / unit, TRUE);
    if (clamped != ScrollTop) {
        ScrollTop = clamped;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// Where the selection lies in the whole list (not scrolled); empty for none.
static RECT SelectionPlace(int width)
{
    const auto& groups = Store->Groups();
    if (SelectedGroup < 0 || SelectedGroup >= static_cast<int>(groups.size()))
        return {};
    int columns = Columns(width);
    int y = Margin;
    for (int g = 0; g < SelectedGroup; ++g)
        y += BandHeight(groups[static_cast<std::size_t>(g)].items.size(), columns);
    // A group is seen with what lies under its caption: its first row.
    if (SelectedItem < 0)
        return {Margin, y, width - Margin, y + HeaderHeight + 2 + CellHeight};
    int top = y + HeaderHeight + 2 + (SelectedItem / columns) * CellHeight;
    int x = Margin + (SelectedItem % columns) * CellWidth;
    return {x, top, x + CellWidth, top + CellHeight};
}

// Scrolls as little as brings the selection wholly into view.
static void KeepSelectionInView(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    RECT place = SelectionPlace(client.right);
    int top = ScrollTop;
    if (!IsRectEmpty(&place)) {
        if (place.bottom + Margin > top + client.bottom)
            top = place.bottom + Margin - client.bottom;
        if (place.top - Margin < top)
            top = place.top - Margin;
    }
    ScrollTo(hwnd, top);
}

static void Select(HWND hwnd, int group, int item)
{
    if (group != SelectedGroup || item != SelectedItem)
        InvalidateRect(hwnd, nullptr, TRUE);
    SelectedGroup = group;
    SelectedItem = item;
    KeepSelectionInView(hwnd);
}

// The selection still valid after the groups changed: the same group and item
// by name where they are still there, else the nearest place.
static void SelectAgain(HWND hwnd, const std::string& groupName, const std::string& itemTitle)
{
    const auto& groups = Store->Groups();
    int group = -1;
    int item = -1;
    if (!groupName.empty()) {
        const progman::ProgmanGroup* found = Store->FindGroup(groupName);
        group = found ? static_cast<int>(found - groups.data())
                      : std::min(SelectedGroup, static_cast<int>(groups.size()) - 1);
        if (found && !itemTitle.empty()) {
            for (std::size_t i = 0; i < found->items.size(); ++i) {
                if (SameTextIgnoringCase(found->items[i].title, itemTitle))
                    item = static_cast<int>(i);
            }
            if (item < 0 && !found->items.empty())
                item = std::min(SelectedItem, static_cast<int>(found->items.size()) - 1);
        }
    }
    Select(hwnd, group, item);
}

// The next place for a key: captions and items in the order they are shown,
// Up and Down by rows, Page Up and Page Down by a window's height.
static std::pair<int, int> PlaceForKey(HWND hwnd, UINT key)
{
    const auto& groups = Store->Groups();
    const int count = static_cast<int>(groups.size());
    auto itemsOf = [&](int g) { return static_cast<int>(groups[static_cast<std::size_t>(g)].items.size()); };
    if (count == 0)
        return {-1, -1};
    auto last = [&] { return std::pair{count - 1, itemsOf(count - 1) - 1}; };
    if (SelectedGroup < 0 || SelectedGroup >= count)
        return key == VK_END ? last() : std::pair{0, -1};
    RECT client;
    GetClientRect(hwnd, &client);
    const int columns = Columns(client.right);
    int g = SelectedGroup;
    int i = std::min(SelectedItem, itemsOf(g) - 1);
    auto next = [&](int group, int item) -> std::pair<int, int> {
        if (item + 1 < itemsOf(group))
            return {group, item + 1};
        return group + 1 < count ? std::pair{group + 1, -1} : std::pair{group, item};
    };
    auto previous = [&](int group, int item) -> std::pair<int, int> {
        if (item >= 0)
            return {group, item - 1};
        return group > 0 ? std::pair{group - 1, itemsOf(group - 1) - 1} : std::pair{group, item};
    };
    switch (key) {
    case VK_HOME: return {0, -1};
    case VK_END: return last();
    case VK_RIGHT: return next(g, i);
    case VK_LEFT: return previous(g, i);
    case VK_DOWN:
        if (i < 0)
            return next(g, i);
        if (i + columns < itemsOf(g))
            return {g, i + columns};
        // From the last row to the next group's caption, or to its own last item.
        if ((i / columns) < (itemsOf(g) - 1) / columns)
            return {g, itemsOf(g) - 1};
        return g + 1 < count ? std::pair{g + 1, -1} : std::pair{g, i};
    case VK_UP:
        if (i >= columns)
            return {g, i - columns};
        if (i >= 0)
            return {g, -1};
        return previous(g, i);
    case VK_PRIOR:
    case VK_NEXT: {
        // The place a window's height away, found by walking the places in order.
        int height = std::max(CellHeight, client.bottom - CellHeight);
        int target = SelectionPlace(client.right).top + (key == VK_NEXT ? height : -height);
        std::pair<int, int> at{g, i};
        while (true) {
            std::pair<int, int> step = key == VK_NEXT ? next(at.first, at.second) : previous(at.first, at.second);
            if (step == at)
                return at;
            std::swap(SelectedGroup, step.first);
            std::swap(SelectedItem, step.second);
            int top = SelectionPlace(client.right).top;
            std::swap(SelectedGroup, step.first);
            std::swap(SelectedItem, step.second);
            if (key == VK_NEXT ? top > target : top < target)
                return at;
            at = step;
        }
    }
    default: return {g, i};
    }
}

static const int WheelStep = 16;

static void OnVScroll(HWND hwnd, WPARAM code, LPARAM lParam)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int page = std::max(WheelStep, client.bottom - WheelStep);
    int maxTop = MaxScrollTop(hwnd);
    switch (code) {
    case SB_LINEUP: ScrollTo(hwnd, ScrollTop - WheelStep); break;
    case SB_LINEDOWN: ScrollTo(hwnd, ScrollTop + WheelStep); break;
    case SB_PAGEUP: ScrollTo(hwnd, ScrollTop - page); break;
    case SB_PAGEDOWN: ScrollTo(hwnd, ScrollTop + page); break;
    case SB_TOP: ScrollTo(hwnd, 0); break;
    case SB_BOTTOM: ScrollTo(hwnd, maxTop); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        ScrollTo(hwnd, static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lParam))) * ScrollUnit(maxTop));
        break;
    default: break;
    }
}

// --- Starting items -------------------------------------------------------------------

static void StartItem(int group, int item)
{
    // The Return key passes the selection as it stands, which may be -1, so both indices are
    // checked against the store's present contents.
    const auto& groups = Store->Groups();
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return;
    const auto& items = groups[static_cast<std::size_t>(group)].items;
    if (item < 0 || item >= static_cast<int>(items.size()))
        return;
    const progman::ProgmanItem& chosen = items[static_cast<std::size_t>(item)];
    std::string line = chosen.commandLine;
    // A document opens in the desktop's program for it, as its menu entry does.
    std::optional<std::vector<std::string>> words = progman::HostCommand(chosen.commandLine);
    if (words && words->size() >= 2 && words->front() == "xdg-open") {
        // The document's path is quoted so that its blanks do not split it, and a quote inside it
        // gets a backslash: my "a".txt becomes "my \"a\".txt".
        line = "xdg-open \"";
        for (char c : (*words)[1])
            line += c == '"' ? std::string("\\\"") : std::string(1, c);
        line += '"';
    }
    if (WinExec(line.c_str(), chosen.minimize ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL) <= 31)
        MessageBeep(0);
}

// --- Deleting -----------------------------------------------------------------------------

static const int IdQuestion = 100;

static BOOL ConfirmProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemText(box, IdQuestion, static_cast<const char*>(PointerFromLParam(lParam)));
        // Over the middle of Program Manager's window.
        RECT owner;
        RECT self;
        GetWindowRect(GetParent(box), &owner);
        GetWindowRect(box, &self);
        int width = self.right - self.left;
        int height = self.bottom - self.top;
        SetWindowPos(box, HWND{}, (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (wParam == IDYES || wParam == IDNO || wParam == IDCANCEL) {
            EndDialog(box, wParam == IDYES ? IDYES : IDNO);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Yes or No to the question, in a box of our own: Program Manager's resources
// are not at hand where the window is made without them (its tests).
static bool Confirm(HWND hwnd, const std::string& question)
{
    DialogTemplate box;
    box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    box.cx = 200;
    box.cy = 80;
    box.caption = "Delete";
    box.items.push_back(
        {8, 8, 184, 40, static_cast<WORD>(IdQuestion), SS_CENTER | SS_NOPREFIX, "STATIC", question, {}});
    box.items.push_back({56, 56, 36, 16, IDYES, BS_DEFPUSHBUTTON | WS_TABSTOP, "BUTTON", "&Yes", {}});
    box.items.push_back({108, 56, 36, 16, IDNO, BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "&No", {}});
    return DialogBoxIndirectParam(ProgmanInstance, box, hwnd, ConfirmProc, LParamFromPointer(question.c_str()))
        == IDYES;
}

// Deletes the chosen group or item once the user has said Yes, with exactly
// the files that DeleteGroup and DeleteItem remove.
static void DeleteSelection(HWND hwnd)
{
    const auto& groups = Store->Groups();
    if (SelectedGroup < 0 || SelectedGroup >= static_cast<int>(groups.size())) {
        MessageBeep(0);
        return;
    }
    const progman::ProgmanGroup& group = groups[static_cast<std::size_t>(SelectedGroup)];
    bool isItem = SelectedItem >= 0 && SelectedItem < static_cast<int>(group.items.size());
    std::string groupName = group.name;
    std::string title = isItem ? group.items[static_cast<std::size_t>(SelectedItem)].title : std::string();
    std::string question = isItem ? "Are you sure you want to delete the item '" + title + "'?"
                                  : "Are you sure you want to delete the group '" + groupName + "'?";
    if (!Confirm(hwnd, question))
        return;
    progman::StoreResult done;
    if (isItem) {
        // The window's own place in the store, as a conversation has its own.
        progman::StoreCursor cursor{groupName, {}};
        Store->ExchangeCursor(cursor);
        done = Store->DeleteItem(title);
        Store->ExchangeCursor(cursor);
    } else {
        done = Store->DeleteGroup(groupName);
    }
    if (!done.ok)
        MessageBeep(0);
    UpdateIcons({groupName});
    // The place it had is taken by the next one, so that Delete may be pressed again.
    const int count = static_cast<int>(Store->Groups().size());
    int at = std::min(SelectedGroup, count - 1);
    int item = -1;
    if (isItem && at >= 0) {
        int items = static_cast<int>(Store->Groups()[static_cast<std::size_t>(at)].items.size());
        item = std::min(SelectedItem, items - 1);
    }
    Select(hwnd, at, item);
    ScrollTo(hwnd, ScrollTop);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// --- The DDE server ---------------------------------------------------------------------

static std::string AtomText(ATOM atom)
{
    // Room for the longest atom name, 255 characters, and its terminator. The returned length is
    // used, so an unknown atom gives an empty string.
    char name[256];
    return std::string(name, GlobalGetAtomName(atom, name, sizeof name));
}

static bool IsOurName(ATOM atom)
{
    // A zero atom asks any server; a name is compared without regard to case.
    return !atom || GlobalFindAtom(DdeName) == atom || AtomText(atom) == DdeName;
}

static void OnInitiate(HWND hwnd, HWND client, LPARAM lParam)
{
    ATOM application = LOWORD(static_cast<DWORD>(lParam));
    ATOM topic = HIWORD(static_cast<DWORD>(lParam));
    if (client == hwnd || !IsOurName(application) || !IsOurName(topic))
        return;
    Clients.emplace(client.value, progman::StoreCursor{});
    // The client deletes these atoms once it has read them.
    SendMessage(client, WM_DDE_ACK, hwnd.value, MAKELPARAM(GlobalAddAtom(DdeName), GlobalAddAtom(DdeName)));
}

static void SaveWindowPlace(HWND hwnd);
static void ReleaseInstanceLock();
static void ExitWhenOthersAreDone(HWND hwnd);

// An ExitProgman that waits for other installers' conversations to end.
struct PendingExitState {
    bool asked = false;
    bool saves = false;
    HWND asker;
    DWORD since = 0;
};
static PendingExitState PendingExit;
constexpr UINT ExitCheckTimer = 1;
// A conversation whose program has gone is seen at the next look.
constexpr UINT ExitCheckPeriod = 1000;
// A conversation that is neither ended nor gone is not waited for without end:
// an installer sends its commands in one go, in seconds.
constexpr DWORD ExitWaitLimit = 5 * 60 * 1000;

static void OnExecute(HWND hwnd, HWND client, LPARAM lParam)
{
    HGLOBAL block{HIWORD(static_cast<DWORD>(lParam))};
    progman::ExecuteResult result;
    std::string selectedName;
    std::string selectedTitle;
    if (SelectedGroup >= 0 && SelectedGroup < static_cast<int>(Store->Groups().size())) {
        const progman::ProgmanGroup& group = Store->Groups()[static_cast<std::size_t>(SelectedGroup)];
        selectedName = group.name;
        if (SelectedItem >= 0 && SelectedItem < static_cast<int>(group.items.size()))
            selectedTitle = group.items[static_cast<std::size_t>(SelectedItem)].title;
    }
    if (auto conversation = Clients.find(client.value); conversation != Clients.end()) {
        const char* text = static_cast<const char*>(GlobalLock(block));
        if (text) {
            // The block's own size bounds the text, whatever terminator it lacks.
            std::string commands(text, strnlen(text, GlobalSize(block)));
            GlobalUnlock(block);
            result = progman::ExecuteProgmanCommands(*Store, commands, &conversation->second);
        }
    }
    PostMessage(client, WM_DDE_ACK, hwnd.value, MAKELPARAM(result.ok ? 0x8000 : 0, block.value));
    // The groups may have moved under the selection: it follows them by name,
    // and ShowGroup's group is chosen and brought into view.
    std::string shown = result.showGroup.value_or(selectedName);
    SelectAgain(hwnd, shown, result.showGroup ? std::string() : selectedTitle);
    if (result.showGroup)
        Select(hwnd, SelectedGroup, -1);
    ScrollTo(hwnd, ScrollTop);
    const bool readAnew = Store->Loads() != IconsMadeAtLoad;
    UpdateIcons(result.changedGroups);
    InvalidateFrom(hwnd, readAnew ? 0 : result.firstChanged);
    if (result.exitRequested) {
        PendingExit.saves = PendingExit.saves || result.saveRequested;
        PendingExit.asker = client;
        if (!PendingExit.asked) {
            PendingExit.asked = true;
            PendingExit.since = GetTickCount();
            SetTimer(hwnd, ExitCheckTimer, ExitCheckPeriod, nullptr);
        }
        ExitWhenOthersAreDone(hwnd);
    }
}

// An installer that is done asks Program Manager to end, while others may be in
// the middle of their own conversations: the end waits until every other one is
// over, by its terminate or its program's going, and at most ExitWaitLimit.
static void ExitWhenOthersAreDone(HWND hwnd)
{
    if (!PendingExit.asked)
        return;
    for (auto it = Clients.begin(); it != Clients.end();)
        it = IsWindow(HWND{it->first}) ? std::next(it) : Clients.erase(it);
    bool othersTalking = std::any_of(Clients.begin(), Clients.end(),
        [](const auto& conversation) { return conversation.first != PendingExit.asker.value; });
    if (othersTalking && GetTickCount() - PendingExit.since < ExitWaitLimit)
        return;
    KillTimer(hwnd, ExitCheckTimer);
    if (PendingExit.saves)
        SaveWindowPlace(hwnd);
    PendingExit = {};
    DestroyWindow(hwnd);
}

static void OnTerminate(HWND hwnd, HWND client)
{
    if (Clients.erase(client.value))
        PostMessage(client, WM_DDE_TERMINATE, hwnd.value, 0);
    ExitWhenOthersAreDone(hwnd);
}

// --- The window's place between runs ------------------------------------------------------

static std::string PlacePath()
{
    return (Store->StatePath().parent_path() / "window").string();
}

static void SaveWindowPlace(HWND hwnd)
{
    RECT r;
    if (!GetWindowRect(hwnd, &r) || IsIconic(hwnd))
        return;
    // Written only into a regular file or a new one: opening a FIFO to write
    // would wait for a reader at the program's end. O_NONBLOCK makes that open
    // fail instead, and the file is cut only once it is known to be one.
    int fd = open(PlacePath().c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return;
    struct stat status {};
    const std::string text = progman::FormatWindowPlace(r);
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t written = write(fd, text.data(), text.size());
    }
    close(fd);
}

static RECT LoadWindowPlace()
{
    // Read only from a regular file, opened without waiting: a FIFO in its
    // place would hold Program Manager before its window, deaf to a signal.
    std::string line;
    if (std::FILE* in = HostFileOpenRegular(PlacePath().c_str())) {
        char text[128];
        if (std::fgets(text, sizeof text, in))
            line.assign(text, std::strcspn(text, "\n"));
        std::fclose(in);
    }
    return progman::ParseWindowPlace(line).value_or(RECT{40, 40, 40 + 460, 40 + 340});
}

// --- The window procedure -------------------------------------------------------------------

LRESULT ProgmanProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        PaintContent(dc, client);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // Another width has other rows: the selection stays in view.
        KeepSelectionInView(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        auto [group, item] = PickAt(hwnd, PointFromLParam(lParam));
        Select(hwnd, group, item);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (item >= 0 && message == WM_LBUTTONDBLCLK)
            StartItem(group, item);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN: StartItem(SelectedGroup, SelectedItem); break;
        case VK_DELETE: DeleteSelection(hwnd); break;
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END: {
            auto [group, item] = PlaceForKey(hwnd, static_cast<UINT>(wParam));
            Select(hwnd, group, item);
            break;
        }
        default: break;
        }
        return 0;
    case WM_VSCROLL: OnVScroll(hwnd, wParam, lParam); return 0;
    case WM_MOUSEWHEEL: {
        // Three rows of text a notch, as desktops scroll a list.
        int turn = static_cast<std::int16_t>(static_cast<WORD>(wParam));
        ScrollTo(hwnd, ScrollTop - turn * 3 * WheelStep / WHEEL_DELTA);
        return 0;
    }
    case WM_INITMENUPOPUP: {
        HMENU menu{static_cast<WORD>(wParam)};
        bool any = SelectedGroup >= 0;
        EnableMenuItem(menu, IdmOpen, MF_BYCOMMAND | (any && SelectedItem >= 0 ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(menu, IdmDelete, MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED));
        return 0;
    }
    case WM_COMMAND:
        if (wParam == IdmOpen)
            StartItem(SelectedGroup, SelectedItem);
        else if (wParam == IdmDelete)
            DeleteSelection(hwnd);
        else if (wParam == IdmExit)
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_DDE_INITIATE: OnInitiate(hwnd, HWND{wParam}, lParam); return 0;
    case WM_DDE_EXECUTE: OnExecute(hwnd, HWND{wParam}, lParam); return 0;
    case WM_DDE_TERMINATE: OnTerminate(hwnd, HWND{wParam}); return 0;
    case WM_TIMER:
        if (wParam == ExitCheckTimer)
            ExitWhenOthersAreDone(hwnd);
        return 0;
    case WM_CLOSE:
        SaveWindowPlace(hwnd);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        for (const auto& [client, cursor] : Clients)
            PostMessage(HWND{client}, WM_DDE_TERMINATE, hwnd.value, 0);
        Clients.clear();
        ReleaseInstanceLock();
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// --- Start-up ---------------------------------------------------------------------------------

// Another Program Manager already running is brought forward, and this one ends:
// two would both answer every installer.
static bool BringRunningOneForward(HWND probe)
{
    static HWND answered;
    answered = nullptr;
    // With ProgmanProc replaced, the probe cannot answer its own broadcast. The atoms in an
    // acknowledgement are the receiver's to delete.
    SubclassWindow(probe, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_DDE_ACK) {
            answered = HWND{wParam};
            GlobalDeleteAtom(LOWORD(static_cast<DWORD>(lParam)));
            GlobalDeleteAtom(HIWORD(static_cast<DWORD>(lParam)));
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    ATOM application = GlobalAddAtom(DdeName);
    ATOM topic = GlobalAddAtom(DdeName);
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, probe.value, MAKELPARAM(application, topic));
    GlobalDeleteAtom(application);
    GlobalDeleteAtom(topic);
    if (!answered)
        return false;
    ShowWindow(answered, SW_RESTORE);
    BringWindowToTop(answered);
    // Ends the conversation the answer opened, so the running one drops the probe from its
    // clients.
    PostMessage(answered, WM_DDE_TERMINATE, probe.value, 0);
    return true;
}

// Pictures by file and index: an install names the same program for several
// items, and its entry and the window both want the picture. The file's size,
// time and number tell a program installed anew from the one we read.
struct IconFileKey {
    std::string path;
    int index;
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t changed;
    bool operator<(const IconFileKey& other) const
    {
        return std::tie(path, index, device, inode, size, changed)
            < std::tie(other.path, other.index, other.device, other.inode, other.size, other.changed);
    }
};
static std::map<IconFileKey, std::optional<IconImage>> IconFileCache;

static std::optional<IconImage> LoadIconFile(const std::string& hostPath, int index)
{
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    IconFileKey key{hostPath, index, info.st_dev, info.st_ino, info.st_size,
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    if (auto found = IconFileCache.find(key); found != IconFileCache.end())
        return found->second;
    // A bound on what the pictures may hold; they are small, and read again when wanted.
    if (IconFileCache.size() >= 512)
        IconFileCache.clear();
    return IconFileCache.emplace(std::move(key), ExtractIconImage(hostPath, index)).first->second;
}

// One Program Manager per session and store: a second would answer installers
// too, and each would write the state over the other's. The lock is held for
// the life of the process, and the kernel lets go of it however that ends. It
// is found even when DDE cannot be had (an unsafe runtime folder), where no
// broadcast would find the first one. False when another holds it.
static int InstanceLock = -1;

static bool TakeInstanceLock()
{
    if (InstanceLock >= 0)
        return true;
    std::error_code error;
    std::filesystem::path folder = Store->StatePath().parent_path();
    std::filesystem::create_directories(folder, error);
    std::filesystem::path path = folder / ("running-" + DdeSessionTag() + ".lock");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A folder we cannot write leaves nothing to guard.
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool taken = errno == EWOULDBLOCK;
        close(fd);
        return !taken;
    }
    InstanceLock = fd;
    return true;
}

// Whether this one is to run: it holds the lock and no other answers. The one
// that holds the lock may still be starting, or already ending: it is looked
// for a while (not at all when DDE cannot reach it), and once it is gone the
// lock is ours.
static bool FirstToRun(HWND probe)
{
    for (int tries = 0;; ++tries) {
        if (TakeInstanceLock())
            return !(probe && BringRunningOneForward(probe));
        if (tries == 50 || !DdeTransportRunning() || (probe && BringRunningOneForward(probe)))
            return false;
        usleep(100 * 1000);
    }
}

// Once the window is gone nothing answers installers any more, so the next
// Program Manager may start while this process still ends.
static void ReleaseInstanceLock()
{
    if (InstanceLock >= 0)
        close(InstanceLock);
    InstanceLock = -1;
}

HWND OpenProgmanWindow(HINSTANCE instance, int show)
{
    ProgmanInstance = instance;
    progman::MenuStoreOptions options;
    options.roots = progman::DefaultMenuRoots();
    options.loadIcon = LoadIconFile;
    Store = std::make_unique<progman::MenuStore>(std::move(options));
    Store->Load();

    WNDCLASS wc;
    if (!GetClassInfo(instance, ProgmanClass, &wc)) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ProgmanProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIcon(instance, "Progman");
        wc.lpszClassName = ProgmanClass;
        if (!RegisterClass(&wc))
            return nullptr;
    }
    HWND probe = CreateWindow(ProgmanClass, "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, instance, nullptr);
    bool another = !FirstToRun(probe);
    if (probe) {
        SubclassWindow(probe, DefWindowProc);
        DestroyWindow(probe);
    }
    if (another)
        return nullptr;

    // What a Program Manager ended half-way (killed between writing an entry
    // and recording it) left behind goes before anything new is written.
    Store->RemoveLeftovers();
    if (!TitleFont)
        TitleFont = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    MakeAllIcons();
    RECT place = LoadWindowPlace();
    ScrollTop = 0;
    SelectedGroup = SelectedItem = -1;
    HWND hwnd = CreateWindow(ProgmanClass, ProgmanTitle, WS_OVERLAPPEDWINDOW | WS_VSCROLL, place.left, place.top,
        place.right - place.left, place.bottom - place.top, HWND{}, HMENU{}, instance, nullptr);
    if (!hwnd)
        return nullptr;
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, IdmOpen, "&Open\tEnter");
    AppendMenu(file, MF_STRING, IdmDelete, "&Delete\tDel");
    AppendMenu(file, MF_SEPARATOR, 0, nullptr);
    AppendMenu(file, MF_STRING, IdmExit, "E&xit");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, file.value, "&File");
    SetMenu(hwnd, bar);
    ScrollTo(hwnd, 0);
    ShowWindow(hwnd, static_cast<UINT>(show));
    UpdateWindow(hwnd);
    return hwnd;
}

void CloseProgmanResources()
{
    for (auto& [name, icons] : ItemIcons)
        DestroyIcons(icons);
    ItemIcons.clear();
    DeleteObject(TitleFont);
    TitleFont = nullptr;
    IconFileCache.clear();
    Store.reset();
}

int ProgmanMain(HINSTANCE instance, HINSTANCE, const char*, int show)
{
    // Another Program Manager that was already running has been brought forward instead.
    if (!OpenProgmanWindow(instance, show))
        return 0;
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    CloseProgmanResources();
    // After WM_QUIT this holds the value given to PostQuitMessage, which is 0.
    return static_cast<int>(msg.wParam);
}
