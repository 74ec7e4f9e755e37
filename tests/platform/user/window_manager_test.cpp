// What the layer tells a desktop's window manager of its top-level windows
// (owner, dialog, modal, sizing frame), and what it takes from one: a click on
// the native window the display names, a size the desktop imposes.
#include "backend/headless/headless_backend.h"
#include "fixture.h"

#include <algorithm>

namespace w16 {
namespace {

std::vector<Logged> ManagedLog;
// Marks in the log: which of the two windows took a press.
constexpr UINT OwnerPressed = WM_USER + 1;
constexpr UINT PopupPressed = WM_USER + 2;

LRESULT ManagedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ManagedLog.push_back({message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ManagedLog.clear();
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.lpfnWndProc = ManagedWindowProc;
            wc.hbrBackground = HBRUSH{GetStockObject(WHITE_BRUSH)};
            wc.lpszClassName = "ManagedWindow";
            registered = RegisterClass(&wc) != 0;
        }
    }
    HWND Make(DWORD style, RECT r, HWND owner = HWND{})
    {
        HWND hwnd = CreateWindow("ManagedWindow", "Managed", style | WS_VISIBLE, r.left, r.top, r.right - r.left,
            r.bottom - r.top, owner, nullptr, HINSTANCE{}, nullptr);
        driver.RunUntilIdle();
        return hwnd;
    }
    const TopLevelView* View(HWND hwnd)
    {
        const auto& views = driver.Screen().Windows();
        auto it =
            std::find_if(views.begin(), views.end(), [&](const TopLevelView& v) { return v.window == hwnd.value; });
        return it == views.end() ? nullptr : &*it;
    }
    static int Count(UINT message)
    {
        return static_cast<int>(
            std::count_if(ManagedLog.begin(), ManagedLog.end(), [&](const Logged& l) { return l.message == message; }));
    }
    TestDriver driver;
};

TEST_F(WindowManager, EachKindOfWindowIsDescribedToTheBackEnd)
{
    struct Case {
        const char* what;
        bool owned;
        bool dialog;
        bool ownerDisabled;
        DWORD style;
        bool maximise;
        bool wantModal;
        bool wantSizable;
    };
    const Case cases[] = {
        {"a main window with a sizing frame", false, false, false, WS_OVERLAPPEDWINDOW, false, false, true},
        {"a main window of fixed size", false, false, false, WS_POPUP | WS_CAPTION | WS_SYSMENU, false, false, false},
        {"a maximised window", false, false, false, WS_OVERLAPPEDWINDOW, true, false, false},
        {"an owned window beside an enabled owner", true, false, false, WS_POPUP | WS_CAPTION, false, false, false},
        {"an owned window of a disabled owner", true, false, true, WS_POPUP | WS_CAPTION, false, true, false},
        {"a modeless dialog", true, true, false, 0, false, false, false},
        {"a dialog whose owner waits on it", true, true, true, 0, false, true, false},
        {"a dialog without an owner", false, true, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = Make(WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
        HWND w = c.dialog ? CreateDialog(TestInstance(), "Plain", c.owned ? owner : HWND{}, LoggingDialogProc)
                          : Make(c.style, {150, 150, 350, 300}, c.owned ? owner : HWND{});
        ASSERT_TRUE(IsWindow(w));
        if (c.maximise)
            ShowWindow(w, SW_MAXIMIZE);
        if (c.ownerDisabled)
            EnableWindow(owner, FALSE);
        driver.RunUntilIdle();
        const TopLevelView* v = View(w);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->owner, c.owned ? owner.value : 0);
        EXPECT_EQ(v->dialog, c.dialog);
        EXPECT_EQ(v->modal, c.wantModal);
        EXPECT_EQ(v->sizable, c.wantSizable);
        EXPECT_EQ(v->minimum, (SIZE{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)}));
        EXPECT_EQ(v->desktopColour, PixelFromColor(GetSysColor(COLOR_BACKGROUND)));
        // The owner waits no longer once it is enabled again: the back end hears at once.
        EnableWindow(owner, TRUE);
        ASSERT_NE(View(w), nullptr);
        EXPECT_FALSE(View(w)->modal);
        DestroyWindow(w);
        DestroyWindow(owner);
    }
}

// The owned popup lies over its owner; the display may show them otherwise (a
// window manager raised the owner) and says which window the press was in.
TEST_F(WindowManager, APressGoesToTheWindowTheDisplayNames)
{
    struct Case {
        const char* what;
        bool sayWindow; // the event names the owner; else the layer finds the window by position
        bool ownerDisabled;
        int wantOwnerPresses;
        int wantPopupPresses;
        int wantBeeps;
    };
    const Case cases[] = {
        {"by position: the layer's topmost", false, false, 0, 1, 0},
        {"the owner, enabled", true, false, 1, 0, 0},
        {"the owner, disabled: a beep and nothing else", true, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND owner = Make(WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
        HWND popup = Make(WS_POPUP | WS_CAPTION, {150, 150, 450, 350}, owner);
        if (c.ownerDisabled)
            EnableWindow(owner, FALSE);
        SetActiveWindow(popup);
        driver.RunUntilIdle();
        ManagedLog.clear();
        SubclassWindow(owner, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_LBUTTONDOWN)
                ManagedLog.push_back({OwnerPressed, 0, 0});
            return ManagedWindowProc(h, m, w, l);
        });
        SubclassWindow(popup, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_LBUTTONDOWN)
                ManagedLog.push_back({PopupPressed, 0, 0});
            return ManagedWindowProc(h, m, w, l);
        });
        const int beeps = driver.Screen().Beeps();
        const POINT inBoth = CentreOnScreen(popup);
        for (auto type : {InputEvent::Type::MouseDown, InputEvent::Type::MouseUp}) {
            InputEvent e;
            e.type = type;
            e.screen = inBoth;
            e.window = c.sayWindow ? owner.value : 0;
            driver.Screen().Inject(e);
            driver.RunUntilIdle();
        }
        EXPECT_EQ(Count(OwnerPressed), c.wantOwnerPresses);
        EXPECT_EQ(Count(PopupPressed), c.wantPopupPresses);
        EXPECT_EQ(driver.Screen().Beeps(), beeps + c.wantBeeps);
        // Whatever was clicked, the enabled popup stays active over its owner.
        if (c.ownerDisabled) {
            EXPECT_EQ(GetActiveWindow(), popup);
            EXPECT_EQ(TopLevelWindows().front(), popup);
        }
        DestroyWindow(popup);
        DestroyWindow(owner);
    }
}

TEST_F(WindowManager, ASizeTheDesktopImposesIsFollowedOnlyByASizingFrame)
{
    struct Case {
        const char* what;
        DWORD style;
        bool maximise;
        SIZE imposed;
        SIZE want;
        int wantSizeMessages;
    };
    const SIZE least{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    const Case cases[] = {
        {"a sizing frame follows", WS_OVERLAPPEDWINDOW, false, {900, 600}, {900, 600}, 1},
        {"a sizing frame stops at its least size", WS_OVERLAPPEDWINDOW, false, {20, 10}, least, 1},
        {"a fixed window keeps its size", WS_POPUP | WS_CAPTION | WS_SYSMENU, false, {900, 600}, {400, 300}, 0},
        {"a maximised window keeps the work area", WS_OVERLAPPEDWINDOW, true, {900, 600}, {1024, 768}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Make(c.style, {100, 100, 500, 400});
        if (c.maximise)
            ShowWindow(w, SW_MAXIMIZE);
        driver.RunUntilIdle();
        RECT before;
        GetWindowRect(w, &before);
        ManagedLog.clear();
        InputEvent e;
        e.type = InputEvent::Type::Resized;
        e.window = w.value;
        e.size = c.imposed;
        driver.Screen().Inject(e);
        driver.RunUntilIdle();
        RECT after;
        GetWindowRect(w, &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ((SIZE{after.right - after.left, after.bottom - after.top}), c.want);
        EXPECT_EQ(Count(WM_SIZE), c.wantSizeMessages);
        // The back end is told the size the layer took, and paints it whole.
        ASSERT_NE(View(w), nullptr);
        EXPECT_EQ(View(w)->rect, after);
        EXPECT_EQ(View(w)->surface->Width(), after.right - after.left);
        DestroyWindow(w);
    }
}

// A window is backed only where the screen shows it (1024 x 768 here); the
// window itself keeps the place and size its program gave it.
TEST_F(WindowManager, OnlyTheShownPartOfAWindowIsBacked)
{
    struct Case {
        const char* what;
        RECT rect;
        RECT wantPart; // window coordinates
    };
    const Case cases[] = {
        {"wholly on the screen", {100, 100, 500, 400}, {0, 0, 400, 300}},
        {"over the left and top edges", {-720, -700, 3280, 2300}, {720, 700, 1744, 1468}},
        {"over the right and bottom edges", {900, 700, 1100, 800}, {0, 0, 124, 68}},
        {"a size no screen has", {-16000, -16000, 16767, 16767}, {16000, 16000, 17024, 16768}},
        {"wholly off the screen", {2000, 100, 2200, 300}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Make(WS_POPUP | WS_CAPTION, c.rect);
        ASSERT_TRUE(IsWindow(w));
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r, c.rect);
        const TopLevelView* v = View(w);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->surface, nullptr);
        EXPECT_EQ(v->rect, c.rect);
        EXPECT_EQ(v->surfaceOrigin, (POINT{c.wantPart.left, c.wantPart.top}));
        EXPECT_EQ(v->surface->Width(), c.wantPart.right - c.wantPart.left);
        EXPECT_EQ(v->surface->Height(), c.wantPart.bottom - c.wantPart.top);
        DestroyWindow(w);
    }
}

LRESULT BlackWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What comes into view when a window moves is painted, frame and client alike;
// what was in view already keeps its picture.
TEST_F(WindowManager, WhatAMoveBringsIntoViewIsPainted)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = BlackWindowProc;
        wc.hbrBackground = HBRUSH{GetStockObject(BLACK_BRUSH)};
        wc.lpszClassName = "BlackWindow";
        registered = RegisterClass(&wc) != 0;
    }
    struct Case {
        const char* what;
        POINT from;
        POINT to;
    };
    const Case cases[] = {
        {"in from the left", {-500, 100}, {0, 100}},
        {"in from the top", {100, -150}, {100, 0}},
        {"in from beyond the right", {900, 100}, {300, 100}},
        {"from wholly off the screen", {-2000, -2000}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = CreateWindow("BlackWindow", "Moved", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.from.x, c.from.y, 600, 200,
            HWND{}, nullptr, HINSTANCE{}, nullptr);
        ASSERT_TRUE(IsWindow(w));
        driver.RunUntilIdle();
        ASSERT_TRUE(MoveWindow(w, c.to.x, c.to.y, 600, 200, TRUE));
        driver.RunUntilIdle();
        Surface screen = driver.Screen().Compose();
        const Pixel caption = PixelFromColor(GetSysColor(COLOR_ACTIVECAPTION));
        const Pixel inactive = PixelFromColor(GetSysColor(COLOR_INACTIVECAPTION));
        const int captionY = c.to.y + GetSystemMetrics(SM_CYCAPTION) / 2;
        for (int x = c.to.x + 20; x < c.to.x + 580; x += 40) {
            SCOPED_TRACE(x);
            EXPECT_EQ(screen.At(x, c.to.y + 100), 0u) << "the client, in black";
            Pixel p = screen.At(x, captionY);
            EXPECT_TRUE(p == caption || p == inactive || p == PixelFromColor(GetSysColor(COLOR_CAPTIONTEXT)))
                << std::hex << p;
        }
        DestroyWindow(w);
    }
}

// Memory for a window that cannot be had makes the call fail, as the platform
// reports it, and leaves everything as it was; nothing is thrown.
TEST_F(WindowManager, AWindowWithoutMemoryFailsItsCall)
{
    HWND small = Make(WS_POPUP | WS_CAPTION, {100, 100, 200, 150});
    ASSERT_TRUE(IsWindow(small));
    driver.Screen().LimitWindowSurfaces(100 * 50);
    HWND big = HWND{};
    EXPECT_NO_THROW(big = CreateWindow("ManagedWindow", "Big", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, HWND{}, nullptr,
                        HINSTANCE{}, nullptr));
    EXPECT_FALSE(big);
    BOOL moved = TRUE;
    EXPECT_NO_THROW(moved = MoveWindow(small, 100, 100, 300, 300, TRUE));
    EXPECT_FALSE(moved);
    RECT r;
    GetWindowRect(small, &r);
    EXPECT_EQ(r, (RECT{100, 100, 200, 150}));
    ASSERT_NE(View(small), nullptr);
    EXPECT_EQ(View(small)->surface->Width(), 100);
    // A move that shows no more of it needs no more memory.
    EXPECT_TRUE(MoveWindow(small, 50, 50, 100, 50, TRUE));
    driver.Screen().LimitWindowSurfaces(SIZE_MAX);
    DestroyWindow(small);
}

// The top-level windows among `of`, topmost first.
std::vector<HWND> Stacking(std::initializer_list<HWND> of)
{
    std::vector<HWND> order;
    for (HWND h : TopLevelWindows()) {
        if (std::find(of.begin(), of.end(), h) != of.end())
            order.push_back(h);
    }
    return order;
}

TEST_F(WindowManager, AnOwnerRaisedHasEveryWindowItOwnsAboveItInTheirOrder)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
    HWND first = Make(WS_POPUP | WS_CAPTION, {150, 150, 350, 300}, owner);
    HWND second = Make(WS_POPUP | WS_CAPTION, {200, 200, 400, 350}, owner);
    HWND other = Make(WS_OVERLAPPEDWINDOW, {0, 0, 300, 200});
    ASSERT_EQ(Stacking({owner, first, second, other}), (std::vector<HWND>{other, second, first, owner}));
    BringWindowToTop(owner);
    EXPECT_EQ(Stacking({owner, first, second, other}), (std::vector<HWND>{second, first, owner, other}));
    BringWindowToTop(first);
    BringWindowToTop(owner);
    EXPECT_EQ(Stacking({owner, first, second, other}), (std::vector<HWND>{first, second, owner, other}));
    for (HWND h : {other, owner})
        DestroyWindow(h);
}

TEST_F(WindowManager, AWindowGivenAnOwnerLaterStaysAboveIt)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
    HWND later = Make(WS_OVERLAPPED | WS_CAPTION, {150, 150, 350, 300});
    HWND child = CreateWindow("ManagedWindow", "Child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, owner, nullptr,
        HINSTANCE{}, nullptr);
    ASSERT_EQ(View(later)->owner, 0);
    // A child names its top-level window as the owner.
    SetWindowWord(later, GWW_HWNDPARENT, HandleWord(child));
    EXPECT_EQ(GetWindow(later, GW_OWNER), owner);
    ASSERT_NE(View(later), nullptr);
    EXPECT_EQ(View(later)->owner, owner.value);
    BringWindowToTop(owner);
    EXPECT_EQ(Stacking({owner, later}), (std::vector<HWND>{later, owner}));
    // Never itself, nor a window it owns: the owners must end.
    struct Refused {
        const char* what;
        HWND window;
        HWND owner;
    } refused[] = {{"itself", later, later}, {"a window it owns", owner, later}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        HWND before = GetWindow(r.window, GW_OWNER);
        SetWindowWord(r.window, GWW_HWNDPARENT, HandleWord(r.owner));
        EXPECT_EQ(GetWindow(r.window, GW_OWNER), before);
    }
    // No owner again: raised, the owner leaves it beneath.
    SetWindowWord(later, GWW_HWNDPARENT, 0);
    EXPECT_EQ(View(later)->owner, 0);
    BringWindowToTop(owner);
    EXPECT_EQ(Stacking({owner, later}), (std::vector<HWND>{owner, later}));
    DestroyWindow(later);
    DestroyWindow(owner);
}

TEST_F(WindowManager, AnOwnerWaitsOnItsDialogNotOnAnotherWindowItOwns)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW, {100, 100, 500, 400});
    HWND movie = Make(WS_OVERLAPPED | WS_CAPTION, {150, 150, 350, 300}, owner);
    HWND dialog = CreateDialog(TestInstance(), "Plain", owner, LoggingDialogProc);
    ASSERT_TRUE(IsWindow(dialog));
    ShowWindow(dialog, SW_SHOW);
    EnableWindow(owner, FALSE);
    driver.RunUntilIdle();
    EXPECT_TRUE(View(dialog)->modal);
    EXPECT_FALSE(View(movie)->modal);
    // With the dialog gone the owner, if still disabled, waits on what it owns.
    DestroyWindow(dialog);
    EXPECT_TRUE(View(movie)->modal);
    EnableWindow(owner, TRUE);
    DestroyWindow(owner);
}

} // namespace
} // namespace w16
