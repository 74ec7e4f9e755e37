// Windows and the message loop: posted and sent messages, filters, timers,
// painting, the non-client area, the system menu and stale handles.
#include "backend/headless/headless_backend.h"
#include "fixture.h"
#include "kernel/handles.h"

#include <thread>

namespace w16 {
namespace {

// The window procedure is a plain function with no object to write to, so it records here. The log
// outlives a single test: SetUp empties it, and a test that counts or compares messages empties it
// again after making its windows, to drop what creation and first showing sent.
std::vector<Logged> WindowLog;

LRESULT LoggingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the default handling runs, so a message that DefWindowProc sends in turn
    // lands after the one that caused it: WM_PAINT, then WM_ERASEBKGND.
    WindowLog.push_back({message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Picks the wanted kinds out of the log in order of arrival, repeats included. The order of the
// argument does not matter, so a comparison checks the real sequence and size() counts
// occurrences.
std::vector<UINT> WindowMessages(std::initializer_list<UINT> wanted)
{
    std::vector<UINT> out;
    for (const Logged& l : WindowLog) {
        if (std::find(wanted.begin(), wanted.end(), l.message) != wanted.end())
            out.push_back(l.message);
    }
    return out;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowLog.clear();
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = LoggingWindowProc;
            wc.hbrBackground = HBRUSH{GetStockObject(LTGRAY_BRUSH)};
            wc.lpszClassName = "TestWindow";
            registered = RegisterClass(&wc) != 0;
            // The same window without double-clicks: a class must ask for them.
            wc.style = 0;
            wc.lpszClassName = "TestWindowNoDoubleClicks";
            registered = registered && RegisterClass(&wc) != 0;
        }
    }
    HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 100, int y = 100,
        const char* className = "TestWindow")
    {
        HWND hwnd = CreateWindow(className, "Test", style, x, y, 300, 200, nullptr, nullptr, HINSTANCE{}, nullptr);
        driver.RunUntilIdle();
        return hwnd;
    }
    TestDriver driver;
};

TEST_F(Windows, PostedMessagesComeInOrderAndFiltersPickThemOut)
{
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    // The queue is now a+1, b+2, a+3. Taking b's message first leaves +1 and +3; the look at +3
    // does not remove it, so the wide range still yields +1 and then +3.
    PostMessage(a, WM_USER + 1, 1, 0);
    PostMessage(b, WM_USER + 2, 2, 0);
    PostMessage(a, WM_USER + 3, 3, 0);
    MSG msg;
    // By window, then by range, then the rest in order.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
    // A window's messages go with it.
    PostMessage(a, WM_USER + 4, 0, 0);
    // The peek below asks for any window, so it would return the +4 message if destroying its
    // window had left it queued.
    DestroyWindow(a);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

TEST_F(Windows, APostFromAnotherThreadWakesAWaitingLoop)
{
    // A real-time headless back end that really waits.
    InstallBackend(std::make_unique<HeadlessBackend>(SIZE{640, 480}, false));
    InstallClock(nullptr);
    HWND hwnd = CreateWindow("TestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
    // A watchdog: a missed wake would leave the loop waiting for this timer, which
    // is then due, instead of until the test runner gives up.
    ASSERT_NE(SetTimer(hwnd, 1, 10000, nullptr), 0u);
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
        PostMessage(hwnd, WM_USER + 9, 9, 0);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(msg.message, WM_USER + 9);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE))
        << "the loop woke only when the watchdog was due";
    KillTimer(hwnd, 1);
    DestroyWindow(hwnd);
}

TEST_F(Windows, TimersTickOnTheClockAndNeverPileUp)
{
    // The tick count wraps after 49.7 days: a timer set just before the wrap is due
    // just after it, neither at once nor never.
    const DWORD starts[] = {0, 0xFFFFFFFFu - 499};
    HWND hwnd = MakeWindow();
    for (DWORD start : starts) {
        SCOPED_TRACE(start);
        driver.Clock().Advance(std::chrono::milliseconds{static_cast<DWORD>(start - GetTickCount())});
        ASSERT_EQ(GetTickCount(), start);
        ASSERT_EQ(SetTimer(hwnd, 1, 1000, nullptr), 1);
        WindowLog.clear();
        for (int ms : {499, 500}) { // the second one passes the wrap
            driver.Clock().Advance(std::chrono::milliseconds{ms});
            driver.RunUntilIdle();
            EXPECT_TRUE(WindowMessages({WM_TIMER}).empty()) << GetTickCount();
        }
        driver.Clock().Advance(std::chrono::milliseconds{1});
        driver.RunUntilIdle();
        EXPECT_EQ(WindowMessages({WM_TIMER}).size(), 1u);
        // A long stall gives one tick, not one for every period missed.
        driver.Clock().Advance(std::chrono::seconds{10});
        driver.RunUntilIdle();
        EXPECT_EQ(WindowMessages({WM_TIMER}).size(), 2u);
        driver.Advance(std::chrono::seconds{3});
        EXPECT_EQ(WindowMessages({WM_TIMER}).size(), 5u);
        EXPECT_TRUE(KillTimer(hwnd, 1));
        EXPECT_FALSE(KillTimer(hwnd, 1));
        driver.Advance(std::chrono::seconds{3});
        EXPECT_EQ(WindowMessages({WM_TIMER}).size(), 5u);
    }
}

TEST_F(Windows, InvalidationWithAndWithoutErasing)
{
    HWND hwnd = MakeWindow();
    RECT r{10, 10, 20, 20};
    struct Case {
        BOOL erase;
        std::vector<UINT> expected;
    };
    for (const Case& c : {Case{TRUE, {WM_PAINT, WM_ERASEBKGND}}, Case{FALSE, {WM_PAINT}}}) {
        WindowLog.clear();
        // Erasing happens while WM_PAINT is being handled, which is why WM_ERASEBKGND is expected
        // second. With FALSE the old pixels stay and no erase message comes.
        InvalidateRect(hwnd, &r, c.erase);
        RECT update;
        // The FALSE here asks for the rectangle without erasing, so the query itself adds no
        // WM_ERASEBKGND to the log.
        EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
        EXPECT_EQ(update, r);
        driver.RunUntilIdle();
        EXPECT_EQ(WindowMessages({WM_PAINT, WM_ERASEBKGND}), c.expected);
        EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    }
    // The class brush erased the whole window's client area once it was first shown.
    POINT inside{150, 100};
    EXPECT_EQ(driver.PixelAtClient(hwnd, inside), PixelFromColor(RGB(192, 192, 192)));
}

TEST_F(Windows, SizeMoveAndCoordinates)
{
    HWND hwnd = MakeWindow();
    WindowLog.clear();
    SetWindowPos(hwnd, HWND{}, 50, 60, 400, 300, SWP_NOZORDER);
    // No loop runs between the call and this check, so both messages must be sent from inside
    // SetWindowPos, the size before the move.
    EXPECT_EQ(WindowMessages({WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(window, (RECT{50, 60, 450, 360}));
    // Adjusting an empty rectangle leaves just the frame's thickness, with left and top negative.
    // Hence the client's width is 400 less the span, and its screen origin is 50 minus a negative
    // left.
    RECT insets{0, 0, 0, 0};
    AdjustWindowRect(&insets, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(client.right, 400 - (insets.right - insets.left));
    EXPECT_EQ(client.bottom, 300 - (insets.bottom - insets.top));
    POINT p{0, 0};
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(p, (POINT{50 - insets.left, 60 - insets.top}));
    ScreenToClient(hwnd, &p);
    EXPECT_EQ(p, (POINT{0, 0}));
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(Windows, ActivationMovesTheCaptionColour)
{
    HWND first = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    // The first window spans x from 100 to 400, so starting at 500 keeps both captions uncovered
    // for the pixel reads.
    HWND second = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 100);
    EXPECT_EQ(GetActiveWindow(), second);
    // Samples 60 to the right of the middle and 6 below the top edge; for the first window that is
    // x = 250 + 60 = 310, y = 106.
    auto captionPixel = [&](HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return driver.PixelAt({(r.left + r.right) / 2 + 60, r.top + 6});
    };
    Pixel active = PixelFromColor(GetSysColor(COLOR_ACTIVECAPTION));
    Pixel inactive = PixelFromColor(GetSysColor(COLOR_INACTIVECAPTION));
    EXPECT_EQ(captionPixel(second), active);
    EXPECT_EQ(captionPixel(first), inactive);
    driver.ClickClient(first, {10, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(captionPixel(first), active);
    EXPECT_EQ(captionPixel(second), inactive);
    WindowLog.clear();
    SetActiveWindow(second);
    // The log keeps no window handle, so this checks kinds and order: one deactivation pair, one
    // activation pair, then the focus leaving and arriving.
    ExpectSequence(WindowMessages({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
        {{WM_NCACTIVATE}, {WM_ACTIVATE}, {WM_NCACTIVATE}, {WM_ACTIVATE}, {WM_KILLFOCUS}, {WM_SETFOCUS}},
        "activation moves from one window to the other");
}

TEST_F(Windows, ALeftPressWithTheRightButtonHeldSaysSo)
{
    HWND hwnd = MakeWindow();
    auto& backend = dynamic_cast<HeadlessBackend&>(ActiveBackend());
    const POINT centre = CentreOnScreen(hwnd);
    // Button 2 is the right one. It goes down and stays down through the first click, and comes up
    // before the second, so the two left presses differ in the MK_RBUTTON bit alone.
    InputEvent right;
    right.type = InputEvent::Type::MouseDown;
    right.button = 2;
    right.screen = centre;
    backend.Inject(right);
    driver.ClickAt(centre);
    driver.RunUntilIdle();
    right.type = InputEvent::Type::MouseUp;
    backend.Inject(right);
    driver.ClickAt(centre);
    driver.RunUntilIdle();
    std::vector<WPARAM> presses;
    for (const Logged& l : WindowLog)
        if (l.message == WM_LBUTTONDOWN)
            presses.push_back(l.wParam);
    EXPECT_EQ((std::vector<WPARAM>{MK_LBUTTON | MK_RBUTTON, MK_LBUTTON}), presses);
    DestroyWindow(hwnd);
}

TEST_F(Windows, OnlyAClassThatAsksForDoubleClicksGetsThem)
{
    struct Case {
        const char* className;
        std::vector<Expect> clicks;
    };
    const Case cases[] = {
        {"TestWindow", {{WM_LBUTTONDOWN}, {WM_LBUTTONUP}, {WM_LBUTTONDBLCLK}, {WM_LBUTTONUP}}},
        {"TestWindowNoDoubleClicks", {{WM_LBUTTONDOWN}, {WM_LBUTTONUP}, {WM_LBUTTONDOWN}, {WM_LBUTTONUP}}},
    };
    for (const Case& c : cases) {
        HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, c.className);
        WindowLog.clear();
        driver.DoubleClickAt(CentreOnScreen(hwnd));
        driver.RunUntilIdle();
        ExpectSequence(WindowMessages({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), c.clicks, c.className);
        DestroyWindow(hwnd);
    }
}

TEST_F(Windows, HitTestsOfTheFrame)
{
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    RECT r;
    GetWindowRect(hwnd, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    struct Case {
        POINT at; // from the window's top-left corner
        LRESULT hit;
    };
    const Case cases[] = {
        {{12, 12}, HTSYSMENU},
        {{width / 2, 12}, HTCAPTION},
        {{width - 12, 12}, HTMAXBUTTON},
        {{width - 32, 12}, HTMINBUTTON},
        {{width / 2, 100}, HTCLIENT},
        {{1, 100}, HTBORDER},
        {{-5, 100}, HTNOWHERE},
        // A rectangle holds its left and top edges, not its right and bottom ones.
        {{0, 100}, HTBORDER},
        {{width - 1, 100}, HTBORDER},
        {{width, 100}, HTNOWHERE},
        {{width / 2, height - 1}, HTBORDER},
        {{width / 2, height}, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0,
                      MAKELPARAM(static_cast<WORD>(r.left + c.at.x), static_cast<WORD>(r.top + c.at.y))),
            c.hit)
            << c.at.x << "," << c.at.y;
    }
}

TEST(Rectangles, APointOnTheRightOrBottomEdgeIsOutside)
{
    const RECT r{10, 20, 30, 40};
    const struct {
        POINT p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},
        {{29, 39}, true},
        {{30, 25}, false},
        {{15, 40}, false},
        {{30, 40}, false},
        {{9, 25}, false},
        {{15, 19}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtInRect(&r, c.p) != 0, c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(PtInRect(nullptr, POINT{10, 20}));
}

TEST_F(Windows, TheSystemMenuGoesWithItsWindow)
{
    const std::size_t before = LiveHandleCount(HandleKind::Menu);
    HWND hwnd = MakeWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_TRUE(menu);
    AppendMenu(menu, MF_STRING, 100, "&About");
    EXPECT_EQ(LiveHandleCount(HandleKind::Menu), before + 1);
    DestroyWindow(hwnd);
    EXPECT_EQ(LiveHandleCount(HandleKind::Menu), before);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST_F(Windows, SystemMenuCommandsAndGreyedItems)
{
    // The style has a minimise box but neither a sizing border nor a maximise box, which is what
    // greys Maximize further down.
    HWND hwnd = MakeWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuItemCount(menu), 7);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, 100, "&About");
    AppendMenu(menu, MF_STRING, 101, "&Setup");
    // The call returns the item's former state, so greying an enabled item gives MF_ENABLED; an id
    // that is not in the menu gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 101, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_GRAYED), static_cast<UINT>(-1));

    // The commands since the log was last cleared. Opening the menu with the mouse is itself a
    // command, SC_MOUSEMENU, so a choice shows as that followed by the item's id.
    auto chosen = [&] {
        std::vector<WPARAM> out;
        for (const Logged& l : WindowLog) {
            if (l.message == WM_SYSCOMMAND)
                out.push_back(l.wParam);
        }
        return out;
    };
    WindowLog.clear();
    driver.ChooseSystemMenu(hwnd, "&About");
    driver.RunUntilIdle();
    EXPECT_EQ(chosen(), (std::vector<WPARAM>{SC_MOUSEMENU, 100}));

    // A greyed item cannot be chosen: the menu stays open until Escape.
    WindowLog.clear();
    driver.ChooseSystemMenu(hwnd, "Setup");
    // This step runs while the menu is still open and its Escape closes it. The log then holds the
    // opening and no 101.
    driver.Then([&] {
        EXPECT_TRUE(IsMenuOpen());
        driver.Key(VK_ESCAPE);
    });
    driver.RunUntilIdle();
    EXPECT_FALSE(IsMenuOpen());
    EXPECT_EQ(chosen(), (std::vector<WPARAM>{SC_MOUSEMENU}));

    // Alt+Space opens the menu from the keyboard; Maximize is greyed for a window without the box.
    WindowLog.clear();
    driver.Key(VK_SPACE, true);
    driver.Then([&] {
        RECT maximize;
        EXPECT_TRUE(OpenMenuItemRect("Maximize", &maximize));
        driver.ClickAt({(maximize.left + maximize.right) / 2, (maximize.top + maximize.bottom) / 2});
        // Escape waits for a later step, so that the click on the greyed item is handled first and
        // has its chance to maximise the window.
        driver.Next([&] { driver.Key(VK_ESCAPE); });
    });
    driver.RunUntilIdle();
    EXPECT_FALSE(IsZoomed(hwnd));

    // Close ends the window through WM_CLOSE.
    driver.ChooseSystemMenu(hwnd, "Close");
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Windows, MinimiseAndRestore)
{
    HWND hwnd = MakeWindow();
    WindowLog.clear();
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    ASSERT_FALSE(WindowLog.empty());
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    // Restoring sends sizes as well, so the loop looks for at least one WM_SIZE marked as
    // minimised anywhere in the log.
    bool minimisedSize = false;
    for (const Logged& l : WindowLog)
        minimisedSize |= l.message == WM_SIZE && l.wParam == SIZE_MINIMIZED;
    EXPECT_TRUE(minimisedSize);
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT r;
    GetWindowRect(hwnd, &r);
    // Maximised means exactly the virtual screen, with no border hanging over its edges; restoring
    // then brings back the original rectangle.
    EXPECT_EQ(r, (RECT{0, 0, 1024, 768}));
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r, (RECT{100, 100, 400, 300}));
}

TEST_F(Windows, StaleForeignAndZeroHandlesAreRefused)
{
    HWND hwnd = MakeWindow();
    DestroyWindow(hwnd);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // A live brush's value dressed as a window handle: a lookup must check the kind of object as
    // well as the value.
    HWND foreign{brush.value};
    for (HWND bad : {hwnd, foreign, HWND{}}) {
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_EQ(SendMessage(bad, WM_GETTEXTLENGTH, 0, 0), 0);
        EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
        RECT r;
        EXPECT_FALSE(GetClientRect(bad, &r));
        EXPECT_EQ(GetDlgItem(bad, 1), nullptr);
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_EQ(BeginPaint(bad, nullptr), nullptr);
    }
    // The brush can still be deleted, so DestroyWindow on its value left it alone. After this the
    // value is both stale and of the wrong kind for the menu call.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetMenuItemCount(HMENU{brush.value}), -1);
}

TEST_F(Windows, CursorsBeepsAndIcons)
{
    SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT));
    EXPECT_EQ(driver.Screen().Cursor(), CursorShape::Wait);
    SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
    EXPECT_EQ(driver.Screen().Cursor(), CursorShape::Arrow);
    int before = driver.Screen().Beeps();
    MessageBeep(0);
    EXPECT_EQ(driver.Screen().Beeps(), before + 1);
    HWND hwnd = MakeWindow();
    // The call returns the former value, and the class was registered without an icon. Writing 0
    // leaves the class, which other tests share, as it was.
    EXPECT_EQ(SetClassWord(hwnd, GCW_HICON, 0), 0);
    EXPECT_EQ(GetClassWord(hwnd, GCW_HICON), 0);
}

TEST_F(Windows, AClickOnADisabledOwnerBringsItsPopupForward)
{
    HWND owner = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100);
    HWND popup = CreateWindow("TestWindow", "Popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 400, 200, 100, owner,
        nullptr, HINSTANCE{}, nullptr);
    // The state a modal dialog leaves its owner in. Both activating the owner and clicking it must
    // lead to the popup, and the click also beeps once.
    EnableWindow(owner, FALSE);
    SetActiveWindow(owner);
    EXPECT_EQ(GetActiveWindow(), popup);
    int beeps = driver.Screen().Beeps();
    driver.ClickClient(owner, {10, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(driver.Screen().Beeps(), beeps + 1);
    // An owned window stays above its owner.
    EXPECT_EQ(GetWindow(popup, GW_HWNDFIRST), popup);
}

} // namespace
} // namespace w16

namespace w16 {
namespace {

TEST(HeadlessProcess, TheScreenshotIsTakenAsTheProgramsLoopEnds)
{
    std::string path = ::testing::TempDir() + "w16-screenshot.png";
    // Removes a picture left by an earlier run, so that the file opened below must come from this
    // one.
    std::remove(path.c_str());
    auto backend = std::make_unique<HeadlessBackend>(SIZE{640, 480}, false);
    backend->ScreenshotAt(path, std::nullopt);
    InstallBackend(std::move(backend));
    HWND hwnd = CreateWindow("STATIC", "Shot", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
        HINSTANCE{}, nullptr);
    ASSERT_TRUE(IsWindow(hwnd));
    // Posted before the loop starts, so the loop ends by itself: GetMessage returns 0 for the quit
    // message.
    PostQuitMessage(0);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    DestroyWindow(hwnd);
    InstallBackend(nullptr);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Enough for the 8-byte signature, the first chunk's length and type (4 bytes each), then
    // width at 16 and height at 20. The letters "PNG" start at byte 1, after a non-text byte.
    unsigned char head[24] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, file), sizeof head);
    std::fclose(file);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
    // The IHDR chunk's width and height, big-endian, are the virtual screen's.
    EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 640);
    EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 480);
}

} // namespace
} // namespace w16

namespace w16 {
namespace {

TEST(SystemMenuKeys, ALetterChoosesTheOneSelectableItemItMarks)
{
    TestDriver driver;
    HWND hwnd = CreateWindow("STATIC", "Keys", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 10, 10, 300, 200,
        nullptr, nullptr, HINSTANCE{}, nullptr);
    // A plain window: the default handling of everything, and the program's own item noted in its title.
    SubclassWindow(hwnd, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // A lambda that converts to a window procedure can capture nothing, so the choice is noted
        // in the window's title, where the test reads it.
        if (m == WM_SYSCOMMAND && w == 101)
            SetWindowText(h, "chosen");
        return DefWindowProc(h, m, w, l);
    });
    AppendMenu(GetSystemMenu(hwnd, FALSE), MF_STRING, 101, "&Setup");
    SetActiveWindow(hwnd);
    // "&Size" is greyed for a window that cannot be sized, so "s" goes straight to "&Setup".
    driver.Key(VK_SPACE, true);
    // Queued as a step, so the letter is typed once Alt+Space has opened the menu.
    driver.Then([&] { driver.Type("s"); });
    driver.RunUntilIdle();
    EXPECT_EQ(driver.Text(hwnd), "chosen");
    DestroyWindow(hwnd);
}

} // namespace
} // namespace w16

// Double-clicks on the system-menu box: the first press opens the menu, and the
// second, taken by the menu's own loop, closes the window when it comes on the
// box within the double-click time.

namespace w16 {
namespace {

std::vector<Logged> BoxLog;

LRESULT BoxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_SYSCOMMAND:
    case WM_INITMENU:
    case WM_CLOSE:
    case WM_DESTROY: BoxLog.push_back({message, wParam, lParam}); break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeBoxWindow(bool closeGreyed)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = BoxWindowProc;
        wc.lpszClassName = "SystemBoxTest";
        registered = RegisterClass(&wc) != 0;
    }
    HWND hwnd = CreateWindow("SystemBoxTest", "Almanac", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
        nullptr, HINSTANCE{}, nullptr);
    if (closeGreyed)
        EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_GRAYED);
    SetActiveWindow(hwnd);
    BoxLog.clear();
    return hwnd;
}

std::vector<UINT> BoxMessages()
{
    std::vector<UINT> out;
    for (const Logged& l : BoxLog)
        out.push_back(l.message);
    return out;
}

std::vector<WPARAM> SystemCommands()
{
    std::vector<WPARAM> out;
    for (const Logged& l : BoxLog) {
        if (l.message == WM_SYSCOMMAND)
            out.push_back(l.wParam & 0xFFF0);
    }
    return out;
}

POINT Centre(RECT r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

enum class Where { Box, Caption };

TEST(SystemMenuBox, ADoubleClickClosesTheWindowWithinTheDoubleClickTime)
{
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    struct Case {
        const char* what;
        int gap; // milliseconds from the first press to the second
        Where second;
        bool closeGreyed;
        bool closes;
    } cases[] = {
        {"40 ms apart", 40, Where::Box, false, true},
        {"150 ms apart", 150, Where::Box, false, true},
        {"250 ms apart", 250, Where::Box, false, true},
        {"the double-click time apart", 500, Where::Box, false, true},
        {"just over the double-click time", 501, Where::Box, false, false},
        {"a second apart", 1000, Where::Box, false, false},
        {"the second press on the caption", 150, Where::Caption, false, false},
        {"Close greyed", 150, Where::Box, true, false},
    };
    const std::vector<Expect> closing{{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND}, {WM_INITMENU}, {WM_SYSCOMMAND}, {WM_CLOSE},
        {WM_DESTROY}};
    // The second press only closes the menu; its release reaches the window as any other.
    const std::vector<Expect> staying{{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND}, {WM_INITMENU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDriver driver;
        HWND hwnd = MakeBoxWindow(c.closeGreyed);
        RECT box = SystemMenuBoxOnScreen(hwnd);
        RECT window;
        GetWindowRect(hwnd, &window);
        POINT second = c.second == Where::Box ? Centre(box) : POINT{(window.left + window.right) / 2, Centre(box).y};
        driver.ClickAt(Centre(box));
        driver.Then([&] {
            EXPECT_TRUE(IsMenuOpen()) << "the first press opens the menu";
            driver.Clock().Advance(std::chrono::milliseconds{c.gap});
            // Counted as the desktop would count them; the menu goes by the layer's clock.
            driver.Press(second, c.gap <= 500 ? 2 : 1);
            driver.Release(second);
        });
        driver.RunUntilIdle();
        EXPECT_FALSE(IsMenuOpen());
        EXPECT_EQ(IsWindow(hwnd) == FALSE, c.closes);
        ExpectSequence(BoxMessages(), c.closes ? closing : staying, c.what);
        EXPECT_EQ(SystemCommands(),
            c.closes ? (std::vector<WPARAM>{SC_MOUSEMENU, SC_CLOSE}) : (std::vector<WPARAM>{SC_MOUSEMENU}));
    }
}

TEST(SystemMenuBox, ADoubleClickThatReachesTheWindowClosesItUnlessCloseIsGreyed)
{
    // A program that takes the first press itself opens no menu, and the
    // double-click comes to the window as WM_NCLBUTTONDBLCLK.
    struct Case {
        const char* what;
        bool closeGreyed;
        bool closes;
    } cases[] = {
        {"Close enabled", false, true},
        {"Close greyed", true, false},
    };
    for (const Case& c : cases) {
        TestDriver driver;
        HWND hwnd = MakeBoxWindow(c.closeGreyed);
        POINT at = Centre(SystemMenuBoxOnScreen(hwnd));
        SendMessage(hwnd, WM_NCLBUTTONDBLCLK, HTSYSMENU, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
        driver.RunUntilIdle();
        EXPECT_EQ(IsWindow(hwnd) == FALSE, c.closes) << c.what;
        EXPECT_EQ(SystemCommands(), c.closes ? std::vector<WPARAM>{SC_CLOSE} : std::vector<WPARAM>{}) << c.what;
    }
}

// Logs each turn of the wheel with the window it reached in place of lParam.
LRESULT LogWheelTurns(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL)
        WindowLog.push_back({message, wParam, static_cast<LPARAM>(hwnd.value)});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A turn of the wheel goes to the window under the pointer, a notch as
// WHEEL_DELTA, away from the user positive; a child hands it to its parent.
TEST_F(Windows, TheWheelReachesTheWindowUnderThePointer)
{
    HWND top = MakeWindow();
    HWND child =
        CreateWindow("TestWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, HMENU{1}, HINSTANCE{}, nullptr);
    driver.RunUntilIdle();
    struct Case {
        POINT at;
        int notches;
        std::vector<HWND> reached;
    } cases[] = {
        {CentreOnScreen(top), -2, {top}}, {CentreOnScreen(child), 1, {child, top}},
        {{1000, 760}, 1, {}}, // over no window of ours
    };
    for (const Case& c : cases) {
        WindowLog.clear();
        std::vector<HWND> reached;
        for (HWND window : {top, child})
            SubclassWindow(window, LogWheelTurns);
        InputEvent wheel;
        wheel.type = InputEvent::Type::Wheel;
        wheel.wheel = c.notches;
        wheel.screen = c.at;
        driver.Screen().Inject(wheel);
        driver.RunUntilIdle();
        for (const Logged& l : WindowLog) {
            reached.push_back(HWND{static_cast<WORD>(l.lParam)});
            EXPECT_EQ(static_cast<std::int16_t>(l.wParam), c.notches * WHEEL_DELTA);
        }
        EXPECT_EQ(reached, c.reached) << c.at.x << "," << c.at.y;
    }
    DestroyWindow(top);
}

// A menu bar lies under the caption and takes its height from the client area;
// a press on one of its items opens that popup, Alt and the item's letter too,
// and the choice comes as WM_COMMAND.
TEST_F(Windows, AMenuBarOpensItsPopupsAndSendsTheChoice)
{
    HWND hwnd = MakeWindow();
    RECT before;
    GetClientRect(hwnd, &before);
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 41, "&Open");
    AppendMenu(file, MF_STRING, 42, "&Delete");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, file.value, "&File");
    ASSERT_TRUE(SetMenu(hwnd, bar));
    EXPECT_EQ(GetMenu(hwnd), bar);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    driver.RunUntilIdle();
    RECT after;
    GetClientRect(hwnd, &after);
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const POINT onFile{origin.x + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2};
    EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(onFile.x), static_cast<WORD>(onFile.y))),
        HTMENU);

    auto commands = [] {
        std::vector<WPARAM> chosen;
        for (const Logged& l : WindowLog)
            if (l.message == WM_COMMAND)
                chosen.push_back(l.wParam);
        return chosen;
    };
    WindowLog.clear();
    driver.Then([&] { driver.Type("d"); });
    driver.ClickAt(onFile);
    driver.RunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{42});
    EXPECT_EQ(WindowMessages({WM_INITMENUPOPUP}).size(), 1u);

    WindowLog.clear();
    driver.Then([&] { driver.Key(VK_RETURN); });
    driver.Key('F', true);
    driver.RunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{41}) << "Alt+F opened it, Enter chose its first item";

    WindowLog.clear();
    driver.Then([&] { driver.Key(VK_ESCAPE); });
    driver.Key('F', true);
    driver.RunUntilIdle();
    EXPECT_TRUE(commands().empty()) << "Escape closed it without a choice";

    DestroyWindow(hwnd); // and the bar with its popup
    EXPECT_EQ(GetMenuItemCount(bar), -1);
    EXPECT_EQ(GetMenuItemCount(file), -1);
}

} // namespace
} // namespace w16
