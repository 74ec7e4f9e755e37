// The built-in controls through injected input: statics, buttons, the edit field,
// scroll bars and the list box.
#include "fixture.h"

namespace w16 {
namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
    // Runs the AllControls dialog with the given steps, then closes it.
    void Run(std::function<void(HWND)> steps)
    {
        driver.Then([steps] { steps(GetActiveWindow()); });
        driver.Then([] { EndDialog(GetActiveWindow(), 1); });
        DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
    }
    std::vector<std::pair<UINT, WORD>> ScrollRequests(UINT message)
    {
        std::vector<std::pair<UINT, WORD>> out;
        for (const Logged& l : Log()) {
            if (l.message == message)
                out.emplace_back(l.wParam, LOWORD(static_cast<DWORD>(l.lParam)));
        }
        return out;
    }
    std::vector<WORD> Notifications(int id)
    {
        std::vector<WORD> out;
        for (const Logged& l : Log()) {
            if (l.message == WM_COMMAND && l.wParam == id)
                out.push_back(HIWORD(static_cast<DWORD>(l.lParam)));
        }
        return out;
    }
    TestDriver driver;
};

TEST_F(Controls, StaticsDrawTheirTextInTheParentsColours)
{
    static HBRUSH red;
    red = CreateSolidBrush(RGB(255, 0, 0));
    auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_CTLCOLOR && HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_STATIC) {
            SetBkColor(HandleFromWord<HDC>(wParam), RGB(255, 0, 0));
            SetTextColor(HandleFromWord<HDC>(wParam), RGB(0, 0, 255));
            return static_cast<BOOL>(red.value);
        }
        return LoggingDialogProc(dialog, message, wParam, lParam);
    };
    driver.Then([&] {
        HWND dialog = GetActiveWindow();
        HWND left = GetDlgItem(dialog, IdLeftText);
        RECT r;
        GetClientRect(left, &r);
        // The background is the parent's brush; some pixels of the text are the text colour,
        // and the text starts at the left edge.
        EXPECT_EQ(driver.PixelAtClient(left, {r.right - 1, r.bottom - 1}), PixelFromColor(RGB(255, 0, 0)));
        int blue = 0, firstBlue = r.right;
        Surface screen = driver.Screen().Compose();
        POINT at{0, 0};
        ClientToScreen(left, &at);
        for (int y = 0; y < r.bottom; ++y) {
            for (int x = 0; x < r.right; ++x) {
                if (screen.At(at.x + x, at.y + y) == PixelFromColor(RGB(0, 0, 255))) {
                    ++blue;
                    firstBlue = std::min(firstBlue, x);
                }
            }
        }
        EXPECT_GT(blue, 20);
        EXPECT_LT(firstBlue, 4);
        // The frame is a black outline around its rectangle.
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(driver.PixelAt({origin.x + 8, origin.y + 60}), PixelFromColor(RGB(0, 0, 0)));
        EndDialog(dialog, 1);
    });
    DialogBox(TestInstance(), "AllControls", nullptr, proc);
    DeleteObject(red);
}

TEST_F(Controls, SetFontWithAndWithoutRedraw)
{
    Run([&](HWND dialog) {
        HWND text = GetDlgItem(dialog, IdLeftText);
        HFONT font = CreateFont(20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        ValidateRect(text, nullptr);
        SendMessage(text, WM_SETFONT, HandleWord(font), MAKELPARAM(FALSE, 0));
        RECT update;
        EXPECT_FALSE(GetUpdateRect(text, &update, FALSE));
        EXPECT_EQ(SendMessage(text, WM_GETFONT, 0, 0), font.value);
        SendMessage(text, WM_SETFONT, HandleWord(font), MAKELPARAM(TRUE, 0));
        EXPECT_TRUE(GetUpdateRect(text, &update, FALSE));
    });
}

TEST_F(Controls, EditFieldTypingLowerCaseAndKeys)
{
    Run([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, IdNameField);
        EXPECT_EQ(GetFocus(), edit);
        driver.Type("HeLLo \xC6\xD8!");
        driver.Next([&, edit] {
            EXPECT_EQ(driver.Text(edit), "hello \xE6\xF8!");
            driver.Key(VK_BACK);
            driver.Key(VK_HOME);
            driver.Key(VK_DELETE);
            driver.Type("J");
            driver.Next([&, edit] {
                EXPECT_EQ(driver.Text(edit), "jello \xE6\xF8");
                std::vector<WORD> changes = Notifications(201);
                EXPECT_GE(std::count(changes.begin(), changes.end(), EN_CHANGE), 10);
                // Shift+End selects to the end; typing replaces the selection.
                driver.Key(VK_END, false, true);
                driver.Type("y");
                driver.Next([&, edit] { EXPECT_EQ(driver.Text(edit), "jy"); });
            });
        });
    });
}

TEST_F(Controls, ScrollBarLinePageAndThumbRequests)
{
    Run([&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, IdVertBar); // vertical, 18 x 120 pixels
        SetScrollRange(bar, SB_CTL, 1583, 4046, TRUE);
        SetScrollPos(bar, SB_CTL, 1994, TRUE);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1994);
        EXPECT_EQ(SetScrollPos(bar, SB_CTL, 9999, FALSE), 1994);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4046); // kept inside the range
        SetScrollPos(bar, SB_CTL, 1583, FALSE);
        RECT r;
        GetClientRect(bar, &r);
        Log().clear();
        driver.ClickClient(bar, {r.right / 2, r.bottom - 3}); // the down arrow
        driver.Next([&, bar, r] {
            driver.ClickClient(bar, {r.right / 2, r.bottom - 30}); // the shaft below the thumb
            driver.Next([&, bar, r] {
                EXPECT_EQ(ScrollRequests(WM_VSCROLL),
                    (std::vector<std::pair<UINT, WORD>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0},
                        {SB_ENDSCROLL, 0}}));
                // Dragging the thumb to the bottom: track positions, then the final one.
                Log().clear();
                POINT thumb{r.right / 2, 18 + 9};
                ClientToScreen(bar, &thumb);
                POINT bottom{thumb.x, thumb.y + 200};
                driver.Press(thumb);
                driver.MoveTo({thumb.x, thumb.y + 40});
                driver.MoveTo(bottom);
                driver.Release(bottom);
                driver.Next([&] {
                    auto requests = ScrollRequests(WM_VSCROLL);
                    ASSERT_GE(requests.size(), 3u);
                    EXPECT_EQ(requests.front().first, SB_THUMBTRACK);
                    EXPECT_EQ(requests[requests.size() - 2], (std::pair<UINT, WORD>{SB_THUMBPOSITION, 4046}));
                    EXPECT_EQ(requests.back().first, SB_ENDSCROLL);
                });
            });
        });
    });
}

TEST_F(Controls, HorizontalScrollBarAndKeyboard)
{
    Run([&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, IdHorzBar);
        SetScrollRange(bar, SB_CTL, 0, 11, FALSE);
        RECT r;
        GetClientRect(bar, &r);
        Log().clear();
        driver.ClickClient(bar, {3, r.bottom / 2}); // the left arrow
        driver.Next([&, bar] {
            SetFocus(bar);
            driver.Key(VK_NEXT);
            driver.Next([&] {
                EXPECT_EQ(ScrollRequests(WM_HSCROLL),
                    (std::vector<std::pair<UINT, WORD>>{{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}, {SB_PAGERIGHT, 0},
                        {SB_ENDSCROLL, 0}}));
            });
        });
    });
}

// Holds the button down at `at` for `held` in 100 ms steps of the clock, moving
// the pointer to `leaveTo` once `leaveAfter` has passed, then releases it and runs `then`.
void HoldButton(TestDriver& driver, POINT at, std::chrono::milliseconds held, std::chrono::milliseconds leaveAfter,
    POINT leaveTo, std::function<void()> then)
{
    using namespace std::chrono_literals;
    std::vector<std::function<void()>> steps;
    POINT end = at;
    for (auto t = 0ms; t < held; t += 100ms) {
        if (t == leaveAfter) {
            steps.emplace_back([&driver, leaveTo] { driver.MoveTo(leaveTo); });
            end = leaveTo;
        }
        steps.emplace_back([&driver] { driver.Clock().Advance(100ms); });
    }
    steps.emplace_back([&driver, end] { driver.Release(end); });
    steps.push_back(std::move(then));
    driver.Press(at);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        driver.Next(*it);
}

// A held arrow repeats as the platform's does: once on the press, again after
// 400 ms and every 100 ms after that, for as long as the pointer stays on it.
TEST_F(Controls, AHeldArrowRepeatsWhileThePointerStaysOnIt)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::chrono::milliseconds leaveAfter; // past the hold: never
        std::size_t lines;
    };
    for (const Case& c :
        {Case{"held for 2 s", 9999ms, 1 + 17}, Case{"left after 1 s", 1000ms, 1 + 7}, Case{"left at once", 0ms, 1}}) {
        SCOPED_TRACE(c.name);
        Log().clear();
        Run([&](HWND dialog) {
            HWND bar = GetDlgItem(dialog, IdVertBar);
            SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
            RECT r;
            GetClientRect(bar, &r);
            POINT arrow{r.right / 2, r.bottom - 3};
            ClientToScreen(bar, &arrow);
            Log().clear();
            HoldButton(driver, arrow, 2000ms, c.leaveAfter, {arrow.x + 100, arrow.y}, [&] {
                auto requests = ScrollRequests(WM_VSCROLL);
                EXPECT_EQ(std::count(requests.begin(), requests.end(), std::pair<UINT, WORD>{SB_LINEDOWN, 0}),
                    static_cast<std::ptrdiff_t>(c.lines));
                ASSERT_FALSE(requests.empty());
                EXPECT_EQ(requests.back().first, SB_ENDSCROLL);
                EXPECT_EQ(GetCapture(), HWND{});
            });
        });
    }
}

// Held on the shaft, page requests repeat until the thumb has come to the pointer.
TEST_F(Controls, HeldShaftPagesUntilTheThumbReachesThePointer)
{
    using namespace std::chrono_literals;
    static int pages;
    pages = 0;
    auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_VSCROLL && wParam == SB_PAGEDOWN) {
            HWND bar = HandleFromWord<HWND>(HIWORD(static_cast<DWORD>(lParam)));
            SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + 1, TRUE);
            ++pages;
            return TRUE;
        }
        return LoggingDialogProc(dialog, message, wParam, lParam);
    };
    driver.Then([&] {
        HWND bar = GetDlgItem(GetActiveWindow(), IdVertBar);
        SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
        SetScrollPos(bar, SB_CTL, 0, TRUE);
        RECT r;
        GetClientRect(bar, &r);
        POINT shaft{r.right / 2, r.bottom - 30};
        ClientToScreen(bar, &shaft);
        HoldButton(driver, shaft, 3000ms, 9999ms, {}, [bar] {
            EXPECT_GT(pages, 2) << "the press pages once, the hold repeats it";
            // The thumb stopped under the pointer, short of the end of the range.
            EXPECT_EQ(GetScrollPos(bar, SB_CTL), pages);
            EXPECT_LT(pages, 10);
            EndDialog(GetActiveWindow(), 1);
        });
    });
    DialogBox(TestInstance(), "AllControls", nullptr, proc);
}

TEST_F(Controls, ListBoxSortsSearchesAndNotifies)
{
    Run([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IdFaceList);
        // Whole entries only: the list gave up the part of a row at its foot.
        RECT shown;
        GetClientRect(list, &shown);
        EXPECT_EQ(shown.bottom, 64);
        for (const char* face :
            {"Times", "arial", "Courier", "System", "Helvetica", "Zapf", "Book", "Gill", "Optima", "Futura"})
            SendMessage(list, LB_ADDSTRING, 0, LParamFromPointer(face));
        EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 10);
        char text[32];
        SendMessage(list, LB_GETTEXT, 0, LParamFromPointer(text));
        EXPECT_STREQ(text, "arial");
        // Case-blind prefix search from the top; no match leaves the selection alone.
        EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), LParamFromPointer("COU")), 2);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), LParamFromPointer("Nothing")), LB_ERR);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
        EXPECT_TRUE(Notifications(204).empty()); // what the program does is not notified

        // A click selects and notifies; the keyboard moves the selection; a double-click tells both.
        RECT item;
        SendMessage(list, LB_GETITEMRECT, 0, LParamFromPointer(&item));
        driver.ClickClient(list, {5, item.top + 4});
        driver.Next([&, list, item] {
            EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
            driver.Key(VK_DOWN);
            driver.Type("o"); // the next entry starting with O
            driver.Next([&, list, item] {
                EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 6);
                POINT p{5, item.top + 4};
                ClientToScreen(list, &p);
                SendMessage(list, LB_SETTOPINDEX, 0, 0);
                driver.DoubleClickAt(p);
                driver.Next([&, list] {
                    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
                    std::vector<WORD> n = Notifications(204);
                    EXPECT_EQ(std::count(n.begin(), n.end(), LBN_SELCHANGE), 4);
                    EXPECT_EQ(std::count(n.begin(), n.end(), LBN_DBLCLK), 1);
                    // Ten entries do not fit: the list's own scroll bar scrolls it.
                    int min = 0, max = 0;
                    GetScrollRange(list, SB_VERT, &min, &max);
                    EXPECT_GT(max, 0);
                    SendMessage(list, WM_VSCROLL, SB_LINEDOWN, 0);
                    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
                    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
                });
            });
        });
    });
}

// A double-click on the list's own scroll bar is two scroll clicks, never a
// double-click on an entry: whether the four mouse events reach the loop together
// or the second press comes while the first is still being tracked.
TEST_F(Controls, DoubleClickOnTheListsScrollBarOnlyScrolls)
{
    struct Case {
        const char* name;
        int down; // pixels above the list's foot: 3 is the down arrow
        bool oneBatch;
    };
    for (const Case& c :
        {Case{"arrow, one batch", 3, true}, Case{"arrow, two batches", 3, false}, Case{"track, one batch", 24, true}}) {
        SCOPED_TRACE(c.name);
        Log().clear();
        Run([&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IdFaceList);
            for (const char* face : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"})
                SendMessage(list, LB_ADDSTRING, 0, LParamFromPointer(face));
            RECT window;
            GetWindowRect(list, &window);
            POINT bar{window.right - 4, window.bottom - c.down};
            Log().clear();
            auto check = [&, list] {
                std::vector<WORD> n = Notifications(IdFaceList);
                EXPECT_EQ(std::count(n.begin(), n.end(), LBN_DBLCLK), 0);
                EXPECT_EQ(std::count(n.begin(), n.end(), LBN_SELCHANGE), 0);
                EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
                EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1); // scrolled twice
                EXPECT_EQ(GetCapture(), HWND{});
            };
            auto second = [&, bar, check] {
                driver.Press(bar, 2);
                driver.Release(bar);
                driver.Next(check);
            };
            driver.Press(bar);
            driver.Release(bar);
            if (c.oneBatch)
                second();
            else
                driver.Next(second);
        });
    }
}

TEST_F(Controls, ButtonPressedAndReleasedOutsideDoesNotClick)
{
    Run([&](HWND dialog) {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        POINT centre = CentreOnScreen(cancel);
        driver.Press(centre);
        driver.MoveTo({centre.x + 200, centre.y});
        driver.Release({centre.x + 200, centre.y});
        driver.Next([&] {
            EXPECT_TRUE(Notifications(IDCANCEL).empty());
            EXPECT_TRUE(IsWindow(GetActiveWindow()));
        });
    });
}

} // namespace
} // namespace w16

namespace w16 {
namespace {

TEST(ListBoxLetters, SortingAndPrefixSearchFoldTheCodePagesLetters)
{
    TestDriver driver;
    HWND parent = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, HINSTANCE{}, nullptr);
    HWND list =
        CreateWindow("LISTBOX", "", WS_CHILD | LBS_SORT, 0, 0, 150, 150, parent, HMENU{1}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(list);
    // Zoë, zoo, ÉCOLE, école-b, Œil sort as the folded bytes do: zoo, Zoë, Œil, ÉCOLE, école-b.
    for (const char* entry : {"Zo\xEB", "zoo",
             "\xC9"
             "COLE",
             "\xE9"
             "cole-b",
             "\x8C"
             "il"})
        SendMessage(list, LB_ADDSTRING, 0, LParamFromPointer(entry));
    char third[16] = {};
    SendMessage(list, LB_GETTEXT, 2, LParamFromPointer(third));
    EXPECT_STREQ(third,
        "\x8C"
        "il");
    struct Case {
        const char* prefix;
        int found;
    };
    const Case cases[] = {
        {"\xE9"
         "col",
            3}, // écol finds ÉCOLE
        {"\xC9"
         "COLE-",
            4},        // ÉCOLE- finds école-b
        {"\x9C", 2},   // œ finds Œil
        {"ZO\xCB", 1}, // ZOË finds Zoë
        {"e", LB_ERR}, // e is not é
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), LParamFromPointer(c.prefix)), c.found)
            << c.prefix;
    DestroyWindow(parent);
}

} // namespace
} // namespace w16
