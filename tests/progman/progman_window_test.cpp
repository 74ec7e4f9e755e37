// progman's window on the headless screen in real time: its groups drawn, a
// double-click that starts an item, and the DDE server answering in-process.
#include "progman/ui/progman_window.h"

#include "gdi/gdi.h"
#include "kernel/atom.h"
#include "kernel/memory.h"
#include "progman/core/menu_store.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace {

std::vector<std::pair<UINT, LPARAM>> ClientInbox;

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DDE_ACK) {
        ClientInbox.emplace_back(message, lParam);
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
    WNDCLASS wc;
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = "ProgmanIconsClient";
    RegisterClass(&wc);
    HWND client = CreateWindow("ProgmanIconsClient", "", 0, 0, 0, 0, 0, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ATOM name = GlobalAddAtom("PROGMAN");
    SendMessage(window, WM_DDE_INITIATE, client.value, MAKELPARAM(name, name));
    GlobalDeleteAtom(name);
    ClientInbox.clear();
    auto execute = [&](const std::string& command) {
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
    };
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
