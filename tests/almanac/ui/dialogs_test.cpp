// The almanac's dialogs through the headless driver: the calendar, the setup
// dialog with its colour chooser and font box, and the About box.
#include "almanac/core/calendar.h"
#include "almanac/core/tables.h"
#include "almanac/ui/aboutbox.h"
#include "almanac/ui/calendarbox.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/mainscreen.h"
#include "almanac/core/settings.h"
#include "almanac/ui/setupbox.h"
#include "testing/driver.h"
#include "commdlg/colordlg.h"
#include "gdi/gdi.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/resource.h"
#include "user/controls.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace w16;
using namespace std::chrono_literals;

namespace {

class Dialogs : public AlmanacTest {
protected:

    // Runs the program with the steps; a last step closes the main screen unless the
    // program is to close itself after the given ones (a step left over fails the test).
    enum class Ending { CloseAfterTheSteps, ProgramClosesItself };
    void Run(LocalDateTime start, std::vector<std::function<void()>> steps, const std::string& settings = "",
        Ending ending = Ending::CloseAfterTheSteps)
    {
        if (!settings.empty())
            WriteSettings(settings);
        driver = std::make_unique<TestDriver>(start);
        driver->Then([this] { main = GetActiveWindow(); });
        for (auto& step : steps)
            driver->Then(step);
        if (ending == Ending::CloseAfterTheSteps) {
            driver->Then([this] {
                if (IsWindow(main))
                    SendMessage(main, WM_COMMAND, CmdClose, 0);
            });
        }
        KeldowanMain(Instance(), HINSTANCE{}, "", 1);
        driver = nullptr;
    }
    HWND Active() { return GetActiveWindow(); }
    std::string Item(int id) { return driver->Text(GetDlgItem(Active(), id)); }
    void ClickClient(POINT p) { driver->ClickClient(Active(), p); }
    // Opens a dialog from the main screen's system menu and runs `inside` once it is up.
    void Open(const char* item) { driver->ChooseSystemMenu(main, item); }

    HWND main;
    std::unique_ptr<TestDriver> driver;
};

// --- The calendar ---------------------------------------------------------------------------

TEST_F(Dialogs, CalendarOpensOnTodayAndClicksPickDays)
{
    HWND calendar{};
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { Open("Calendar"); },
        [&] {
            calendar = Active();
            EXPECT_EQ(driver->Text(calendar), "Calendar");
            EXPECT_EQ(Item(102), FindObservance(2, 5));
            EXPECT_EQ(Item(103), "");
            EXPECT_EQ(GetScrollPos(GetDlgItem(calendar, 201), SB_CTL), 1994);
            EXPECT_EQ(GetScrollPos(GetDlgItem(calendar, 202), SB_CTL), 2);
            // March 1994 begins on a Tuesday: the first cell of the first row is blank.
            ClickClient({8, 80});
        },
        [&] {
            EXPECT_EQ(Item(103), "");
            ClickClient({29 + 42 * 2 + 5, 90 + 5}); // column 2, row 0: March 1
        },
        [&] {
            EXPECT_EQ(Item(102), FindObservance(2, 1));
            EXPECT_EQ(Item(103), std::string("March 1, 1994\n\n") + WeekdayLoreTable[2]);
            SendMessage(calendar, WM_COMMAND, IDOK, 0);
        },
    });
    EXPECT_FALSE(IsWindow(calendar));
}

TEST_F(Dialogs, CalendarSixRowsEdgesAndScrollClamps)
{
    Run({1994, 10, 5, 9, 30, 0, 0}, {
        [&] { ShowCalendarBox(main); },
        [&] {
            // October 1994 begins on a Saturday and fills six rows; row 5, column 1 is the 31st.
            ClickClient({29 + 42 + 3, 90 + 16 * 5 + 3});
        },
        [&] {
            EXPECT_EQ(Item(103), std::string("October 31, 1994\n\n") + WeekdayLoreTable[1]);
            EXPECT_EQ(Item(102), FindObservance(9, 31));
            HWND years = GetDlgItem(Active(), 201);
            SendMessage(Active(), WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(1583, years.value));
            EXPECT_EQ(Item(103), ""); // a new year empties the day's text
            ClickClient({29 + 42 * 3 + 5, 90 + 16 + 5});
        },
        [&] {
            // Line up at 1583 changes nothing but emptying the observance: the day's text stays.
            HWND years = GetDlgItem(Active(), 201);
            std::string dayText = Item(103);
            EXPECT_FALSE(dayText.empty());
            SendMessage(Active(), WM_VSCROLL, SB_LINEUP, MAKELONG(0, years.value));
            EXPECT_EQ(GetScrollPos(years, SB_CTL), 1583);
            EXPECT_EQ(Item(102), "");
            EXPECT_EQ(Item(103), dayText);
            // Page down from 4040 gives 4045; the thumb dropped at 4046 comes back to 4045.
            SendMessage(Active(), WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(4040, years.value));
            SendMessage(Active(), WM_VSCROLL, SB_PAGEDOWN, MAKELONG(0, years.value));
            EXPECT_EQ(GetScrollPos(years, SB_CTL), 4045);
            SendMessage(Active(), WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(2000, years.value));
            // Now with the mouse: the thumb dragged to the very end.
            RECT bar;
            GetWindowRect(years, &bar);
            POINT thumb{(bar.left + bar.right) / 2, 0};
            thumb.y = bar.top + 18 + static_cast<int>((2000 - 1583) * (bar.bottom - bar.top - 54) / 2463) + 9;
            driver->Press(thumb);
            driver->MoveTo({thumb.x, bar.bottom + 50});
            driver->Release({thumb.x, bar.bottom + 50});
        },
        [&] {
            HWND years = GetDlgItem(Active(), 201);
            EXPECT_EQ(GetScrollPos(years, SB_CTL), 4045);
            // The month stops at December; it does not run into the next year.
            HWND months = GetDlgItem(Active(), 202);
            SendMessage(Active(), WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(11, months.value));
            SendMessage(Active(), WM_HSCROLL, SB_LINERIGHT, MAKELONG(0, months.value));
            EXPECT_EQ(GetScrollPos(months, SB_CTL), 11);
            EXPECT_EQ(GetScrollPos(years, SB_CTL), 4045);
            // May 1994 begins on a Sunday: (8, 75) is its first cell, (8, 74) is nothing.
            SendMessage(Active(), WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(1994, years.value));
            SendMessage(Active(), WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(4, months.value));
            ClickClient({8, 74});
        },
        [&] {
            EXPECT_EQ(Item(103), "");
            ClickClient({8, 75});
        },
        [&] {
            EXPECT_EQ(Item(103).rfind("May 1, 1994\n\n", 0), 0u);
            SendMessage(Active(), WM_COMMAND, IDCANCEL, 0); // Escape's Cancel does nothing
            EXPECT_EQ(driver->Text(Active()), "Calendar");
            SendMessage(Active(), WM_COMMAND, IDOK, 0);
        },
    });
}

TEST_F(Dialogs, ThePanelIsNotRedrawnForAnotherDayWithTheSamePicture)
{
    auto smudge = [&] {
        // Paint black straight onto the panel, behind the dialog's back.
        HDC dc = GetDC(Active());
        RECT client;
        GetClientRect(Active(), &client);
        RECT spot{140, client.bottom - 20, 150, client.bottom - 10};
        FillRect(dc, &spot, HBRUSH{GetStockObject(BLACK_BRUSH)});
        ReleaseDC(Active(), dc);
    };
    auto spot = [&] {
        RECT client;
        GetClientRect(Active(), &client);
        return driver->PixelAtClient(Active(), {145, client.bottom - 15});
    };
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { ShowCalendarBox(main); },
        [&] {
            smudge();
            ClickClient({29 + 42 * 3 + 5, 90 + 5}); // March 2: the same picture as March 5
        },
        [&] {
            EXPECT_EQ(spot(), PixelFromColor(RGB(0, 0, 0)));
            ClickClient({29 + 42 * 1 + 5, 90 + 16 * 2 + 5}); // March 14: a picture of its own
        },
        [&] {
            EXPECT_NE(spot(), PixelFromColor(RGB(0, 0, 0)));
            SendMessage(Active(), WM_COMMAND, IDOK, 0);
        },
    });
}

TEST(CalendarGrid, FebruaryIn1900And2000AndTheFestivalColour)
{
    ResetSettings();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 330, 200);
    HBITMAP old = SelectObject(dc, bitmap);
    auto countIn = [&](RECT r, COLORREF colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == colour;
        return n;
    };
    // Day 29 of February 2000 stands in row 4, column 2 (February 2000 began on a Tuesday).
    RECT cell29In2000{50 + 84 - 20, 90 + 64 + 10, 50 + 84, 90 + 64 + 26};
    CellMetrics m = DrawCalendarGrid(dc, 2000, 1, 0, 0);
    EXPECT_EQ(m.charWidth, 7);
    EXPECT_EQ(m.rowHeight, 16);
    EXPECT_GT(countIn(cell29In2000, RoleColour(Text)), 5); // February 29 is a festival day
    // February 1900 began on a Thursday and has no 29th: that cell is plain background.
    DrawCalendarGrid(dc, 1900, 1, 0, 0);
    RECT cell29In1900{50 + 168 - 20, 90 + 64 + 10, 50 + 168, 90 + 64 + 26};
    EXPECT_EQ(countIn(cell29In1900, RoleColour(DarkBack)), 20 * 16);
    EXPECT_EQ(countIn({20, 20, 315, 190}, RGB(255, 255, 255)), 0); // the background covers the grid
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// --- The setup dialog -------------------------------------------------------------------------

// The screen point of a basic colour's swatch in the open chooser.
POINT SwatchOf(COLORREF colour)
{
    int index = 0;
    while (index < 48 && BasicColours[index] != colour)
        ++index;
    HWND grid = GetDlgItem(GetActiveWindow(), IdBasicColours);
    RECT r;
    GetClientRect(grid, &r);
    POINT p{r.right * (index % 8) / 8 + r.right / 16, r.bottom * (index / 8) / 6 + r.bottom / 12};
    ClientToScreen(grid, &p);
    return p;
}

TEST_F(Dialogs, ColourButtonsRefuseOnlyThePartnersColour)
{
    int beeps = 0;
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { Open("Setup"); },
        [&] {
            beeps = driver->Screen().Beeps();
            driver->Click(GetDlgItem(Active(), 101)); // Window Background
        },
        [&] {
            EXPECT_EQ(driver->Text(Active()), "Window Background"); // the chooser carries the button's text
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(Active(), IdDefineCustomColours)));
            driver->ClickAt(SwatchOf(RGB(255, 255, 0))); // the Window Text colour
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] {
            EXPECT_EQ(driver->Screen().Beeps(), beeps + 1);
            EXPECT_EQ(RoleColour(Back), RGB(0, 128, 0));
            driver->Click(GetDlgItem(Active(), 101));
        },
        [&] {
            driver->ClickAt(SwatchOf(RGB(0, 0, 0))); // the Other Text colour: only the partner counts
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] {
            EXPECT_EQ(RoleColour(Back), RGB(0, 0, 0));
            // Cancel in the chooser changes nothing.
            driver->Click(GetDlgItem(Active(), 103));
        },
        [&] {
            driver->ClickAt(SwatchOf(RGB(255, 0, 0)));
            driver->Click(GetDlgItem(Active(), IDCANCEL));
        },
        [&] {
            EXPECT_EQ(RoleColour(DarkBack), RGB(128, 128, 0));
            // A stored partner value above 255 never equals a chosen component.
            Settings.Colours.DarkText = {256, 256, 256};
            driver->Click(GetDlgItem(Active(), 103));
        },
        [&] {
            driver->ClickAt(SwatchOf(RGB(0, 0, 0)));
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] {
            EXPECT_EQ(RoleColour(DarkBack), RGB(0, 0, 0));
            // The setup dialog repaints at once in the new Other Background.
            POINT inside{250, 250};
            EXPECT_EQ(driver->PixelAtClient(Active(), inside), PixelFromColor(RGB(0, 0, 0)));
            SendMessage(Active(), WM_COMMAND, IDOK, 0);
        },
    });
}

TEST_F(Dialogs, TheDelayFieldAndEscape)
{
    struct Case {
        const char* typed;
        WORD delay;
    };
    const Case cases[] = {{"150", 99}, {"-5", 99}, {"", 0}, {"abc", 0}, {"12abc", 12}, {"7", 7}};
    for (const Case& c : cases) {
        Run({1994, 3, 5, 9, 30, 0, 0}, {
            [&] { Open("Setup"); },
            [&] {
                // The field shows a stored delay above 99 as it is.
                EXPECT_EQ(Item(201), "300");
                SetDlgItemText(Active(), 201, c.typed);
                driver->Key(VK_ESCAPE); // nothing: there is no Cancel
            },
            [&] {
                EXPECT_EQ(driver->Text(Active()), "Setup");
                driver->Click(GetDlgItem(Active(), IDOK));
            },
            [&] { EXPECT_EQ(Settings.DelayTime, c.delay) << c.typed; },
        }, "DelayTime = 300\n");
    }
}

TEST_F(Dialogs, TheFontBoxOffersTrueTypeFacesAndSystem)
{
    std::size_t fontsBefore = 0;
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { Open("Setup"); },
        [&] {
            SetDlgItemText(Active(), 201, "42"); // typed, never confirmed
            fontsBefore = LiveHandleCount(HandleKind::Font);
            driver->Click(GetDlgItem(Active(), 105));
        },
        [&] {
            HWND list = GetDlgItem(Active(), 101);
            auto find = [&](const char* face) {
                return SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), LParamFromPointer(face));
            };
            EXPECT_NE(find("System"), LB_ERR);
            EXPECT_NE(find("Liberation Sans"), LB_ERR);
            EXPECT_EQ(find("OpenSymbol"), LB_ERR); // a symbol face is not offered
            // Sorted, and the face in use selected.
            char first[64], second[64];
            SendMessage(list, LB_GETTEXT, 0, LParamFromPointer(first));
            SendMessage(list, LB_GETTEXT, 1, LParamFromPointer(second));
            EXPECT_LE(strcasecmp(first, second), 0);
            char selected[64] = {};
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(SendMessage(list, LB_GETCURSEL, 0, 0)),
                LParamFromPointer(selected));
            EXPECT_STREQ(selected, "Liberation Sans");
            // A selection makes the sample font; Cancel lets it go.
            SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(find("DejaVu Serif")), 0);
            SendMessage(Active(), WM_COMMAND, 101, MAKELPARAM(list.value, LBN_SELCHANGE));
            EXPECT_EQ(LiveHandleCount(HandleKind::Font), fontsBefore + 1);
            driver->Click(GetDlgItem(Active(), IDCANCEL));
        },
        [&] {
            EXPECT_EQ(LiveHandleCount(HandleKind::Font), fontsBefore);
            EXPECT_STREQ(Settings.ControlFontName, "Liberation Sans");
            driver->Click(GetDlgItem(Active(), 105));
        },
        [&] {
            // A double-click on an entry picks it.
            HWND list = GetDlgItem(Active(), 101);
            LRESULT at = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), LParamFromPointer("DejaVu Serif"));
            SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
            RECT item;
            SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), LParamFromPointer(&item));
            POINT p{item.left + 10, item.top + 4};
            ClientToScreen(list, &p);
            driver->DoubleClickAt(p);
        },
        [&] {
            EXPECT_STREQ(Settings.ControlFontName, "DejaVu Serif");
            // The setup dialog's controls take the new face at once; the typed delay is gone.
            EXPECT_EQ(SendDlgItemMessage(Active(), 101, WM_GETFONT, 0, 0), HandleWord(ControlFont));
            EXPECT_NE(SendDlgItemMessage(Active(), 202, WM_GETFONT, 0, 0), HandleWord(ControlFont));
            EXPECT_EQ(Item(201), "0");
            // A font box with nothing selected: OK is Cancel.
            std::strcpy(Settings.ControlFontName, "NoSuchFaceAnywhere");
            driver->Click(GetDlgItem(Active(), 105));
        },
        [&] {
            EXPECT_EQ(SendDlgItemMessage(Active(), 101, LB_GETCURSEL, 0, 0), LB_ERR);
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] {
            EXPECT_STREQ(Settings.ControlFontName, "NoSuchFaceAnywhere");
            // The default face, "Arial", is in the list as the metric twin's classic name, and selected.
            std::strcpy(Settings.ControlFontName, "Arial");
            driver->Click(GetDlgItem(Active(), 105));
        },
        [&] {
            char selected[64] = {};
            LRESULT at = SendDlgItemMessage(Active(), 101, LB_GETCURSEL, 0, 0);
            ASSERT_NE(at, LB_ERR);
            SendDlgItemMessage(Active(), 101, LB_GETTEXT, static_cast<WPARAM>(at), LParamFromPointer(selected));
            EXPECT_STREQ(selected, "Arial");
            driver->Click(GetDlgItem(Active(), IDCANCEL));
        },
        [&] { driver->Click(GetDlgItem(Active(), IDOK)); },
        [&] {
            // Back on the main screen: its texts wear the new font.
            EXPECT_EQ(SendDlgItemMessage(main, IdDateText, WM_GETFONT, 0, 0), HandleWord(ControlFont));
        },
    }, "ControlFontName = Liberation Sans\n");
}

TEST_F(Dialogs, TheTimerStopsDuringSetupAndLowerDelaysCloseAtTheNextTick)
{
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { driver->Clock().Advance(1s); },
        [&] { driver->Clock().Advance(1s); },
        [&] {
            EXPECT_EQ(ElapsedSeconds, 2);
            Open("Setup");
        },
        [&] {
            driver->Clock().Advance(5s); // no tick while the setup dialog is open
            SetDlgItemText(Active(), 201, "1");
        },
        [&] {
            EXPECT_EQ(ElapsedSeconds, 2);
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] { driver->Clock().Advance(1s); },
    }, "DelayTime = 50\n", Ending::ProgramClosesItself);
    // The first tick after the dialog found the delay already passed and closed the program.
    EXPECT_EQ(ElapsedSeconds, 3);
    EXPECT_EQ(Settings.DelayTime, 1);
}

// --- The About box and the timer behind dialogs ---------------------------------------------

TEST_F(Dialogs, AboutIsRedOnBlackAndOnlyOkClosesIt)
{
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { Open("About"); },
        [&] {
            EXPECT_EQ(driver->Text(Active()), "About Keldowan");
            EXPECT_EQ(Item(101).rfind("Version 1.0a\n", 0), 0u);
            EXPECT_NE(Item(101).find("Orrindale"), std::string::npos);
            HWND text = GetDlgItem(Active(), 101);
            RECT r;
            GetClientRect(text, &r);
            EXPECT_EQ(driver->PixelAtClient(text, {2, r.bottom - 2}), PixelFromColor(RGB(0, 0, 0)));
            Surface screen = driver->Screen().Compose();
            POINT origin{0, 0};
            ClientToScreen(text, &origin);
            int red = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = r.right - 200; x < r.right; ++x)
                    red += screen.At(origin.x + x, origin.y + y) == PixelFromColor(RGB(255, 0, 0));
            EXPECT_GT(red, 20);
            driver->Key(VK_ESCAPE);
        },
        [&] {
            EXPECT_EQ(driver->Text(Active()), "About Keldowan");
            driver->Click(GetDlgItem(Active(), IDOK));
        },
        [&] { EXPECT_EQ(Active(), main); },
    }, "BackRed = 255\nBackGreen = 255\nBackBlue = 255\n");
}

TEST_F(Dialogs, TheDelayEndsTheProgramWhileTheCalendarIsOpen)
{
    HWND calendar{};
    Run({1994, 3, 5, 9, 30, 0, 0}, {
        [&] { Open("Calendar"); },
        [&] {
            calendar = Active();
            for (int i = 0; i < 3; ++i)
                driver->Clock().Advance(1s); // a stalled timer ticks once: the first second
        },
        [&] { driver->Clock().Advance(1s); },
        [&] { driver->Clock().Advance(1s); }, // the third second ends the program
    }, "DelayTime = 3\n", Ending::ProgramClosesItself);
    EXPECT_FALSE(IsWindow(calendar));
}

} // namespace
