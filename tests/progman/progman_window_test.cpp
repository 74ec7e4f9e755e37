// progman's window on the headless screen in real time: its groups drawn, a
// double-click that starts an item, the DDE server answering in-process,
// scrolling to every group, and deleting after asking.
#include "progman/ui/progman_window.h"

#include "backend/headless/headless_backend.h"
#include "gdi/gdi.h"
#include "kernel/atom.h"
#include "kernel/keys.h"
#include "kernel/memory.h"
#include "progman/core/menu_store.h"
#include "user/controls.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace {

// Filled by ClientProc and read by the test. Nothing clears it, so its size counts all the
// acknowledgements since the start.
std::vector<std::pair<UINT, LPARAM>> ClientInbox;

// Window procedure of the DDE client: it records acknowledgements and leaves other messages to the
// default.
LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DDE_ACK) {
        ClientInbox.emplace_back(message, lParam);
        // An answer to an initiate carries two atoms, application in the low word and topic in the
        // high one, and its receiver must delete them or their counts stay raised.
        GlobalDeleteAtom(LOWORD(static_cast<DWORD>(lParam)));
        GlobalDeleteAtom(HIWORD(static_cast<DWORD>(lParam)));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// An empty home of the store's folders for one test, on the headless screen.
fs::path FreshHome(const char* name)
{
    fs::path root =
        fs::path(::testing::TempDir()) / ("w16-progman-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "config");
    setenv("W16_BACKEND", "headless", 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    return root;
}

// A client window of `className` in a conversation with the window.
HWND ConnectedClient(HWND window, const char* className)
{
    WNDCLASS wc;
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = className;
    RegisterClass(&wc);
    HWND client = CreateWindow(className, "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ATOM name = GlobalAddAtom("PROGMAN");
    SendMessage(window, WM_DDE_INITIATE, client.value, MAKELPARAM(name, name));
    GlobalDeleteAtom(name);
    ClientInbox.clear();
    return client;
}

// Posts the execute and runs the loop until it is answered; whether it was done.
bool Execute(HWND window, HWND client, const std::string& command)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(command.size() + 1));
    std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
    GlobalUnlock(block);
    PostMessage(window, WM_DDE_EXECUTE, client.value, MAKELPARAM(0, block.value));
    MSG msg;
    for (int i = 0; i < 1000 && ClientInbox.empty() && PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE); ++i)
        DispatchMessage(&msg);
    bool acknowledged = !ClientInbox.empty() && (LOWORD(static_cast<DWORD>(ClientInbox.back().second)) & 0x8000);
    ClientInbox.clear();
    UpdateWindow(window);
    GlobalFree(block);
    return acknowledged;
}

} // namespace

TEST(ProgmanWindow, DrawsItsGroupsAndStartsAnItemOnADoubleClick)
{
    fs::path root = FreshHome("window");
    fs::path started = root / "started";
    {
        progman::MenuStore store({progman::DefaultMenuRoots(), "w16-progman", nullptr});
        ASSERT_TRUE(store.CreateGroup("Tools").ok);
        progman::ItemRequest item;
        item.commandLine = "/bin/sh -c \"echo yes >> '" + started.string() + "'\"";
        item.title = "Starter";
        ASSERT_TRUE(store.AddItem(item).ok);
    }

    HWND window = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
    ASSERT_TRUE(window);
    char caption[64];
    GetWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Program Manager");
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 20, 10), RGB(0, 0, 128)) << "the group's caption band";
    ReleaseDC(window, dc);

    // The first item's cell lies under the group's band.
    const auto startsSoFar = [&started] {
        std::ifstream in(started);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::count(text.begin(), text.end(), '\n');
    };
    const auto waitForStarts = [&startsSoFar](long count, std::chrono::steady_clock::duration bound) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (startsSoFar() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return startsSoFar();
    };
    auto clicked = std::chrono::steady_clock::now();
    SendMessage(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 50));
    ASSERT_EQ(waitForStarts(1, 10s), 1) << "the item's program ran";
    // How long a start takes on this machine now, load and all.
    auto startTime = std::chrono::steady_clock::now() - clicked;
    // A double-click beside the items, then one on the item again: a program the
    // first had started would have started before the second's, and had its
    // line written within about as long again.
    SendMessage(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(400, 250));
    SendMessage(window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 50));
    ASSERT_GE(waitForStarts(2, 10s), 2) << "the item's program ran again";
    EXPECT_EQ(waitForStarts(3, std::max<std::chrono::steady_clock::duration>(100ms, 2 * startTime)), 2)
        << "a double-click beside the items started something";
    fs::remove(started);

    // The DDE server: an initiate for PROGMAN is answered, for anything else not,
    // and only a client that initiated may execute.
    WNDCLASS wc;
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = "ProgmanTestClient";
    RegisterClass(&wc);
    HWND client = CreateWindow("ProgmanTestClient", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ATOM other = GlobalAddAtom("OTHER");
    SendMessage(window, WM_DDE_INITIATE, client.value, MAKELPARAM(other, other));
    EXPECT_TRUE(ClientInbox.empty());
    ATOM name = GlobalAddAtom("progman");
    SendMessage(window, WM_DDE_INITIATE, client.value, MAKELPARAM(name, name));
    ASSERT_EQ(ClientInbox.size(), 1u);
    GlobalDeleteAtom(name);
    GlobalDeleteAtom(other);

    DestroyWindow(client);
    DestroyWindow(window);
    CloseProgmanResources();
    fs::remove_all(root);
}

// Each item's icon is there after the executes that made it, whichever groups
// the later ones change, and after another Program Manager on the same store
// changed it.
TEST(ProgmanWindow, IconsFollowTheExecutes)
{
    fs::path root = FreshHome("icons");
    HWND window = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
    ASSERT_TRUE(window);
    HWND client = ConnectedClient(window, "ProgmanIconsClient");
    auto execute = [&](const std::string& command) { return Execute(window, client, command); };
    // The first cell of the band at `band` (0, 1, ...) of groups of one row each:
    // a point on the frame of the plain window picture that stands for a program without an icon.
    auto iconAt = [&](int band) {
        HDC dc = GetDC(window);
        COLORREF pixel = GetPixel(dc, 40, 36 + band * (20 + 2 + 70 + 6));
        ReleaseDC(window, dc);
        return pixel == RGB(0, 0, 0);
    };
    ASSERT_TRUE(execute("[CreateGroup(A)][AddItem(/bin/true,One)]"));
    EXPECT_TRUE(iconAt(0));
    ASSERT_TRUE(execute("[CreateGroup(B)]"));
    ASSERT_TRUE(execute("[AddItem(/bin/true,Two)]"));
    EXPECT_TRUE(iconAt(0)) << "A's icon was kept when only B changed";
    EXPECT_TRUE(iconAt(1));
    ASSERT_TRUE(execute("[DeleteGroup(A)]"));
    EXPECT_TRUE(iconAt(0)) << "B, now first, has its icon";
    EXPECT_FALSE(iconAt(1));
    {
        // Another Program Manager of the same home adds a group of its own.
        progman::MenuStore other({progman::DefaultMenuRoots(), "w16-progman", nullptr});
        other.Load();
        ASSERT_TRUE(other.CreateGroup("C").ok);
        ASSERT_TRUE(other.AddItem({"/bin/true", std::string("Three"), "", 0, "", 0, false}).ok);
    }
    ASSERT_TRUE(execute("[ShowGroup(B,1)]"));
    EXPECT_TRUE(iconAt(1)) << "the other's group came with its icon";

    DestroyWindow(client);
    DestroyWindow(window);
    CloseProgmanResources();
    fs::remove_all(root);
}

namespace {

// The chosen group's caption colour, and whether a client row of the window
// shows it at x = 20 (the captions' left part).
const COLORREF ChosenCaption = RGB(0, 128, 128);

int ChosenCaptionRow(HWND window)
{
    UpdateWindow(window);
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    int row = -1;
    for (int y = 0; y < client.bottom && row < 0; ++y) {
        if (GetPixel(dc, 20, y) == ChosenCaption)
            row = y;
    }
    ReleaseDC(window, dc);
    return row;
}

void Pump()
{
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

HeadlessBackend& Screen()
{
    return dynamic_cast<HeadlessBackend&>(ActiveBackend());
}

void Key(UINT key, bool alt = false)
{
    InputEvent down;
    down.type = InputEvent::Type::KeyDown;
    down.key = key;
    down.alt = alt;
    Screen().Inject(down);
    InputEvent up = down;
    up.type = InputEvent::Type::KeyUp;
    Screen().Inject(up);
}

// What the confirmation asked, and the key that answers it, pressed from within
// the box's own loop once the box is there.
std::string Asked;
UINT Answer = 0;

void AnswerTheBox(HWND, UINT, UINT id, DWORD)
{
    HWND box = GetActiveWindow();
    char text[256] = "";
    GetDlgItemText(box, 100, text, sizeof text);
    if (!*text)
        return; // not open yet
    Asked = text;
    char caption[64] = "";
    GetWindowText(box, caption, sizeof caption);
    Asked = std::string(caption) + ": " + Asked;
    KillTimer(HWND{}, id);
    Key(Answer);
}

void AnswerNextBox(UINT key)
{
    Asked.clear();
    Answer = key;
    SetTimer(HWND{}, 0, 10, AnswerTheBox);
}

} // namespace

// Two hundred groups run far past the window's bottom: the scroll bar reaches
// them, and the keys, the wheel and ShowGroup bring the chosen one into view.
TEST(ProgmanWindow, ScrollsToEveryGroup)
{
    fs::path root = FreshHome("scroll");
    {
        progman::MenuStore store({progman::DefaultMenuRoots(), "w16-progman", nullptr});
        store.BeginBatch();
        for (int g = 0; g < 200; ++g)
            ASSERT_TRUE(store.CreateGroup("Group " + std::to_string(g)).ok);
        ASSERT_TRUE(store.CommitBatch().ok);
    }
    HWND window = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
    ASSERT_TRUE(window);
    int low = 0;
    int high = 0;
    GetScrollRange(window, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    ASSERT_GT(high, 100) << "a scroll bar over the whole list";
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 0);
    EXPECT_EQ(ChosenCaptionRow(window), -1) << "nothing chosen yet";

    struct Step {
        const char* what;
        UINT key;
        bool atTop;
        bool atBottom;
    } steps[] = {
        {"End", VK_END, false, true},
        {"Home", VK_HOME, true, false},
        {"Page Down", VK_NEXT, false, false},
        {"Down", VK_DOWN, false, false},
        {"Up", VK_UP, false, false},
        {"Page Up", VK_PRIOR, true, false},
    };
    for (const Step& step : steps) {
        SendMessage(window, WM_KEYDOWN, step.key, 1);
        int row = ChosenCaptionRow(window);
        EXPECT_GE(row, 0) << step.what << ": the chosen group is in view";
        if (step.atTop) {
            EXPECT_EQ(GetScrollPos(window, SB_VERT), 0) << step.what;
        }
        if (step.atBottom) {
            EXPECT_EQ(GetScrollPos(window, SB_VERT), high) << step.what;
        }
    }
    // Page Down moves the choice on by about a window's height.
    int homeRow = ChosenCaptionRow(window);
    SendMessage(window, WM_KEYDOWN, VK_NEXT, 1);
    EXPECT_GT(ChosenCaptionRow(window), homeRow + 98);
    for (int i = 0; i < 3; ++i)
        SendMessage(window, WM_KEYDOWN, VK_NEXT, 1);
    EXPECT_GT(GetScrollPos(window, SB_VERT), 3 * 98);
    EXPECT_GE(ChosenCaptionRow(window), 0);

    // The wheel scrolls the list, not the choice; a notch away from the user goes up.
    SendMessage(window, WM_KEYDOWN, VK_HOME, 1);
    SendMessage(window, WM_MOUSEWHEEL, static_cast<WORD>(-2 * WHEEL_DELTA), 0);
    int wheeled = GetScrollPos(window, SB_VERT);
    EXPECT_GT(wheeled, 0);
    EXPECT_EQ(ChosenCaptionRow(window), -1) << "the chosen group scrolled out of view";
    SendMessage(window, WM_MOUSEWHEEL, static_cast<WORD>(WHEEL_DELTA), 0);
    EXPECT_LT(GetScrollPos(window, SB_VERT), wheeled);
    EXPECT_GT(GetScrollPos(window, SB_VERT), 0);
    SendMessage(window, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), high);
    SendMessage(window, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 0);

    // ShowGroup from an installer brings its group into view.
    HWND client = ConnectedClient(window, "ProgmanScrollClient");
    ASSERT_TRUE(Execute(window, client, "[ShowGroup(Group 150,1)]"));
    int shown = GetScrollPos(window, SB_VERT);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, high);
    EXPECT_GE(ChosenCaptionRow(window), 0) << "the shown group is in view";

    DestroyWindow(client);
    DestroyWindow(window);
    CloseProgmanResources();
    fs::remove_all(root);
}

// The Delete key and File, Delete remove the chosen item or group once the user
// has said Yes, with its files; No keeps it.
TEST(ProgmanWindow, DeletesTheChosenGroupOrItemAfterAskingFirst)
{
    fs::path root = FreshHome("delete");
    progman::MenuStoreOptions options{progman::DefaultMenuRoots(), "w16-progman", nullptr};
    fs::path oneEntry;
    {
        progman::MenuStore store(options);
        ASSERT_TRUE(store.CreateGroup("Keep").ok);
        ASSERT_TRUE(store.AddItem({"/bin/true", std::string("Stay"), "", 0, "", 0, false}).ok);
        ASSERT_TRUE(store.CreateGroup("Doomed").ok);
        ASSERT_TRUE(store.AddItem({"/bin/true", std::string("One"), "", 0, "", 0, false}).ok);
        ASSERT_TRUE(store.AddItem({"/bin/true", std::string("Two"), "", 0, "", 0, false}).ok);
        oneEntry = store.DesktopFilePath(store.FindGroup("Doomed")->items[0]);
    }
    ASSERT_TRUE(fs::exists(oneEntry));
    HWND window = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
    ASSERT_TRUE(window);
    SetActiveWindow(window);
    auto stored = [&] {
        progman::MenuStore store(options);
        store.Load();
        std::string listing;
        for (const auto& group : store.Groups()) {
            listing += group.name + ":";
            for (const auto& item : group.items)
                listing += " " + item.title;
            listing += ";";
        }
        return listing;
    };
    // The second band: its caption at 6 + 98, its first item's cell below it.
    const int doomedCaption = 6 + 98 + 10;
    const int doomedFirstItem = 6 + 98 + 22 + 30;

    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(stored(), "Keep: Stay;Doomed: One Two;") << "nothing chosen, nothing deleted";

    SendMessage(window, WM_LBUTTONDOWN, 0, MAKELPARAM(40, doomedFirstItem));
    AnswerNextBox(VK_ESCAPE);
    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(Asked, "Delete: Are you sure you want to delete the item 'One'?");
    EXPECT_EQ(stored(), "Keep: Stay;Doomed: One Two;") << "No keeps it";

    AnswerNextBox(VK_RETURN);
    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(Asked, "Delete: Are you sure you want to delete the item 'One'?");
    EXPECT_EQ(stored(), "Keep: Stay;Doomed: Two;");
    EXPECT_FALSE(fs::exists(oneEntry));

    // The group through the File menu: Alt+F, then D for Delete.
    SendMessage(window, WM_LBUTTONDOWN, 0, MAKELPARAM(40, doomedCaption));
    AnswerNextBox(VK_RETURN);
    Key('F', true);
    InputEvent d;
    d.type = InputEvent::Type::Char;
    d.ch = 'd';
    Screen().Inject(d);
    Pump();
    EXPECT_EQ(Asked, "Delete: Are you sure you want to delete the group 'Doomed'?");
    EXPECT_EQ(stored(), "Keep: Stay;");
    EXPECT_EQ(fs::exists(root / "data" / "desktop-directories" / "w16-progman-doomed.directory"), false);
    EXPECT_TRUE(fs::exists(root / "data" / "desktop-directories" / "w16-progman-keep.directory"));

    DestroyWindow(window);
    CloseProgmanResources();
    fs::remove_all(root);
}

// FIFOs in the places of the state and of the window's place are neither waited
// on nor written through, at the start or at the close; a wait would stop the
// child at its alarm.
TEST(ProgmanWindow, StartsAndClosesWithFifosInPlaceOfItsFiles)
{
    EXPECT_EXIT(
        {
            fs::path folder = FreshHome("fifos") / "data" / "w16-progman";
            fs::create_directories(folder);
            for (const char* name : {"groups.ini", "window"}) {
                if (mkfifo((folder / name).c_str(), 0600) != 0)
                    std::_Exit(2);
            }
            alarm(10);
            HWND window = OpenProgmanWindow(HINSTANCE{}, SW_SHOWNORMAL);
            if (!window)
                std::_Exit(3);
            SendMessage(window, WM_CLOSE, 0, 0);
            bool kept = fs::is_fifo(folder / "groups.ini") && fs::is_fifo(folder / "window");
            std::_Exit(kept && !IsWindow(window) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
