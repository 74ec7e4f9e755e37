// progman's window and DDE server.
//
// Sections: state; layout and painting; starting items; the DDE server;
// the window's place between runs; the window procedure; start-up.
#include "progman/ui/progman_window.h"

#include "dde/dde.h"
#include "gdi/gdi.h"
#include "kernel/atom.h"
#include "kernel/exec.h"
#include "kernel/icon.h"
#include "kernel/memory.h"
#include "progman/core/executor.h"
#include "progman/core/menu_store.h"
#include "progman/core/window_place.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
// The item a click picked: group and item index, or -1.
static int SelectedGroup = -1;
static int SelectedItem = -1;
static HFONT TitleFont;

// --- Layout and painting -------------------------------------------------------------

static const int Margin = 6;
static const int HeaderHeight = 20;
static const int CellWidth = 96; // room for a title such as "Documentation" on one line
static const int CellHeight = 70;

struct ItemCell {
    int group;
    int item;
    RECT rect;
};

// Each group is a band: its name in a caption, its items in rows beneath. The
// bands that begin below `bottom` are left out: a long list costs what is seen.
static std::vector<ItemCell> LayOut(int width, int bottom, std::vector<RECT>* headers)
{
    std::vector<ItemCell> cells;
    int columns = std::max(1, (width - 2 * Margin) / CellWidth);
    int y = Margin;
    const auto& groups = Store->Groups();
    for (int g = 0; g < static_cast<int>(groups.size()) && y < bottom; ++g) {
        if (headers)
            headers->push_back({Margin, y, width - Margin, y + HeaderHeight});
        y += HeaderHeight + 2;
        const auto& items = groups[static_cast<std::size_t>(g)].items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            int x = Margin + (i % columns) * CellWidth;
            int top = y + (i / columns) * CellHeight;
            cells.push_back({g, i, {x, top, x + CellWidth, top + CellHeight}});
        }
        int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
        y += std::max(rows, 1) * CellHeight + Margin;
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
    HBRUSH selection = CreateSolidBrush(RGB(0, 0, 128));
    HGDIOBJ oldFont = SelectObject(dc, TitleFont);
    SetBkMode(dc, TRANSPARENT);
    std::vector<RECT> headers;
    std::vector<ItemCell> cells = LayOut(client.right, client.bottom, &headers);
    const auto& groups = Store->Groups();
    for (std::size_t g = 0; g < headers.size(); ++g) {
        FillRect(dc, &headers[g], caption);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT text = headers[g];
        DrawText(dc, groups[g].name.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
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
    DeleteObject(selection);
}

static const ItemCell* CellAt(HWND hwnd, POINT point, std::vector<ItemCell>& cells)
{
    RECT client;
    GetClientRect(hwnd, &client);
    cells = LayOut(client.right, point.y + 1, nullptr);
    for (const ItemCell& cell : cells) {
        if (PtInRect(&cell.rect, point))
            return &cell;
    }
    return nullptr;
}

// --- Starting items -------------------------------------------------------------------

static void StartItem(int group, int item)
{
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
        line = "xdg-open \"";
        for (char c : (*words)[1])
            line += c == '"' ? std::string("\\\"") : std::string(1, c);
        line += '"';
    }
    if (WinExec(line.c_str(), chosen.minimize ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL) <= 31)
        MessageBeep(0);
}

// --- The DDE server ---------------------------------------------------------------------

static std::string AtomText(ATOM atom)
{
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

static void OnExecute(HWND hwnd, HWND client, LPARAM lParam)
{
    HGLOBAL block{HIWORD(static_cast<DWORD>(lParam))};
    progman::ExecuteResult result;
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
    if (result.showGroup) {
        for (std::size_t g = 0; g < Store->Groups().size(); ++g) {
            if (Store->FindGroup(*result.showGroup) == &Store->Groups()[g])
                SelectedGroup = static_cast<int>(g), SelectedItem = -1;
        }
    }
    UpdateIcons(result.changedGroups);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (result.exitRequested) {
        if (result.saveRequested)
            SaveWindowPlace(hwnd);
        DestroyWindow(hwnd);
    }
}

static void OnTerminate(HWND hwnd, HWND client)
{
    if (Clients.erase(client.value))
        PostMessage(client, WM_DDE_TERMINATE, hwnd.value, 0);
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
    std::ofstream(PlacePath()) << progman::FormatWindowPlace(r);
}

static RECT LoadWindowPlace()
{
    std::ifstream in(PlacePath());
    std::string line;
    std::getline(in, line);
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
    case WM_SIZE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        std::vector<ItemCell> cells;
        const ItemCell* cell = CellAt(hwnd, PointFromLParam(lParam), cells);
        SelectedGroup = cell ? cell->group : -1;
        SelectedItem = cell ? cell->item : -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (cell && message == WM_LBUTTONDBLCLK)
            StartItem(cell->group, cell->item);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            StartItem(SelectedGroup, SelectedItem);
        return 0;
    case WM_DDE_INITIATE: OnInitiate(hwnd, HWND{wParam}, lParam); return 0;
    case WM_DDE_EXECUTE: OnExecute(hwnd, HWND{wParam}, lParam); return 0;
    case WM_DDE_TERMINATE: OnTerminate(hwnd, HWND{wParam}); return 0;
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
    HWND hwnd = CreateWindow(ProgmanClass, ProgmanTitle, WS_OVERLAPPEDWINDOW, place.left, place.top,
        place.right - place.left, place.bottom - place.top, HWND{}, HMENU{}, instance, nullptr);
    if (!hwnd)
        return nullptr;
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
    return static_cast<int>(msg.wParam);
}
