// The almanac's dialogs through the headless driver: the calendar, the setup
// dialog with its colour chooser and font box, and the About box.
#include "almanac/core/calendar.h"
#include "almanac/core/layout.h"
#include "almanac/core/settings.h"
#include "almanac/core/tables.h"
#include "almanac/ui/aboutbox.h"
#include "almanac/ui/calendarbox.h"
#include "almanac/ui/fontbox.h"
#include "almanac/ui/keldowan_ids.h"
#include "almanac/ui/look.h"
#include "almanac/ui/mainscreen.h"
#include "commdlg/colordlg.h"
#include "fixture.h"
#include "gdi/gdi.h"
#include "kernel/handles.h"
#include "testing/canvas.h"
#include "testing/driver.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <strings.h>
#include <utility>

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
        KeldowanMain(KeldowanInstance(), HINSTANCE{}, "", 1);
        driver = nullptr;
    }
    HWND Active() { return GetActiveWindow(); }
    HWND Item(int id) { return GetDlgItem(Active(), id); }
    std::string ItemText(int id) { return driver->Text(Item(id)); }
    void ClickClient(POINT p) { driver->ClickClient(Active(), p); }
    // Opens a dialog from the main screen's system menu.
    void Open(const char* item) { driver->ChooseSystemMenu(main, item); }

    HWND main;
    std::unique_ptr<TestDriver> driver;
};

// --- The calendar ---------------------------------------------------------------------------

// A point well inside a cell of the calendar's grid.
POINT CellPoint(int column, int row)
{
    return {GridColumnLeft(column) + 5, GridRowTop(row) + 5};
}

// What the calendar shows for a picked day.
std::string DayText(const char* date, int weekday)
{
    return std::string(date) + "\n\n" + WeekdayLoreTable[weekday];
}

TEST_F(Dialogs, CalendarOpensOnTodayAndOnlyOkClosesIt)
{
    HWND calendar{};
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("Calendar"); },
            [&] {
                calendar = Active();
                EXPECT_EQ(driver->Text(calendar), "Calendar");
                // A caption and the thin frame: the modal frame is Setup's, the font box's and About's.
                auto style = static_cast<DWORD>(GetWindowLong(calendar, GWL_STYLE));
                EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
                EXPECT_FALSE(style & DS_MODALFRAME);
                RECT window, client;
                GetWindowRect(calendar, &window);
                GetClientRect(calendar, &client);
                EXPECT_EQ(window.right - window.left - client.right, 2); // one pixel each side
                EXPECT_EQ(client.right, 656);
                EXPECT_EQ(ItemText(IdCalendarObservance), FindObservance(2, 5));
                EXPECT_EQ(ItemText(IdCalendarDay), "");
                EXPECT_EQ(GetScrollPos(Item(IdYearBar), SB_CTL), 1994);
                EXPECT_EQ(GetScrollPos(Item(IdMonthBar), SB_CTL), 2);
                SendMessage(calendar, WM_COMMAND, IDCANCEL, 0); // Escape's Cancel does nothing
            },
            [&] {
                EXPECT_EQ(Active(), calendar);
                SendMessage(calendar, WM_COMMAND, IDOK, 0);
            },
        });
    EXPECT_FALSE(IsWindow(calendar));
}

TEST_F(Dialogs, ACalendarClickPicksTheDayUnderIt)
{
    const struct {
        LocalDateTime today; // the calendar opens on its month
        POINT click;
        const char* date; // nullptr: nothing is picked and the texts stay
        int weekday;
        int day;
    } cases[] = {
        {{1994, 3, 5}, CellPoint(0, 0), nullptr, 0, 0}, // March 1994 begins on a Tuesday: a blank cell
        {{1994, 3, 5}, CellPoint(2, 0), "March 1, 1994", 2, 1},
        {{1994, 10, 5}, CellPoint(1, 5), "October 31, 1994", 1, 31}, // a month of six rows
        {{2000, 2, 5}, CellPoint(2, 4), "February 29, 2000", 2, 29},
        {{1994, 5, 5}, {8, 74}, nullptr, 0, 0}, // May 1994 begins on a Sunday: above its first cell
        {{1994, 5, 5}, {8, 75}, "May 1, 1994", 0, 1},
    };
    for (const auto& c : cases) {
        std::string label = std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + " at "
            + std::to_string(c.click.x) + ", " + std::to_string(c.click.y);
        int monthIndex = c.today.month - 1;
        Run(c.today,
            {
                [&] { ShowCalendarBox(main); },
                [&] { ClickClient(c.click); },
                [&] {
                    EXPECT_EQ(ItemText(IdCalendarDay), c.date ? DayText(c.date, c.weekday) : "") << label;
                    EXPECT_EQ(ItemText(IdCalendarObservance), FindObservance(monthIndex, c.date ? c.day : c.today.day))
                        << label;
                    SendMessage(Active(), WM_COMMAND, IDOK, 0);
                },
            });
    }
}

enum class Bar { Years, Months };

TEST_F(Dialogs, TheScrollBarsStopAtTheirEnds)
{
    // Each request starts from `from` with a day picked; a request that moves
    // the bar empties the day's text, and every request empties the observance.
    const struct {
        Bar bar;
        UINT request;
        int thumbAt; // for SB_THUMBPOSITION
        int from;
        int expected;
    } cases[] = {
        {Bar::Years, SB_LINEUP, 0, 1583, 1583},
        {Bar::Years, SB_LINEDOWN, 0, 4045, 4045},
        {Bar::Years, SB_LINEDOWN, 0, 1994, 1995},
        {Bar::Years, SB_PAGEUP, 0, 1590, 1583},
        {Bar::Years, SB_PAGEDOWN, 0, 1994, 2004},
        {Bar::Years, SB_PAGEDOWN, 0, 4040, 4045},
        {Bar::Years, SB_THUMBPOSITION, 4046, 2000, 4045}, // the bar's range runs one past the last year
        {Bar::Years, SB_THUMBPOSITION, 1500, 2000, 1583},
        {Bar::Months, SB_LINELEFT, 0, 0, 0}, // January and December do not run into another year
        {Bar::Months, SB_LINERIGHT, 0, 11, 11},
        {Bar::Months, SB_LINERIGHT, 0, 4, 5},
        {Bar::Months, SB_PAGELEFT, 0, 1, 0},
        {Bar::Months, SB_PAGERIGHT, 0, 10, 11},
        {Bar::Months, SB_THUMBPOSITION, 7, 2, 7},
    };
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { ShowCalendarBox(main); },
            [&] {
                HWND calendar = Active();
                for (const auto& c : cases) {
                    bool years = c.bar == Bar::Years;
                    UINT message = years ? WM_VSCROLL : WM_HSCROLL;
                    HWND bar = Item(years ? IdYearBar : IdMonthBar);
                    HWND other = Item(years ? IdMonthBar : IdYearBar);
                    SendMessage(calendar, message, SB_THUMBPOSITION, MAKELONG(c.from, bar.value));
                    // Row 2 holds a day in every month.
                    POINT day = CellPoint(3, 2);
                    SendMessage(calendar, WM_LBUTTONDOWN, 0, MAKELONG(day.x, day.y));
                    std::string dayText = ItemText(IdCalendarDay);
                    ASSERT_FALSE(dayText.empty());
                    int otherAt = GetScrollPos(other, SB_CTL);
                    SendMessage(calendar, message, c.request, MAKELONG(c.thumbAt, bar.value));
                    EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.expected) << c.request << " from " << c.from;
                    EXPECT_EQ(GetScrollPos(other, SB_CTL), otherAt) << c.request << " from " << c.from;
                    EXPECT_EQ(ItemText(IdCalendarObservance), "") << c.request << " from " << c.from;
                    EXPECT_EQ(ItemText(IdCalendarDay), c.expected == c.from ? dayText : "")
                        << c.request << " from " << c.from;
                }
                SendMessage(calendar, WM_COMMAND, IDOK, 0);
            },
        });
}

// Held for two seconds, the year's down arrow goes on: once on the press, again
// after 400 ms and every 100 ms after that, 18 years in all.
TEST_F(Dialogs, AHeldYearArrowRepeats)
{
    std::vector<std::function<void()>> steps{[&] { ShowCalendarBox(main); }};
    POINT arrow;
    steps.emplace_back([&] {
        RECT bar;
        GetWindowRect(Item(IdYearBar), &bar);
        arrow = {(bar.left + bar.right) / 2, bar.bottom - 3};
        driver->Press(arrow);
    });
    for (int i = 0; i < 20; ++i)
        steps.emplace_back([&] { driver->Clock().Advance(100ms); });
    steps.emplace_back([&] { driver->Release(arrow); });
    steps.emplace_back([&] {
        EXPECT_EQ(GetScrollPos(Item(IdYearBar), SB_CTL), 1994 + 18);
        SendMessage(Active(), WM_COMMAND, IDOK, 0);
    });
    Run({1994, 3, 5, 9, 30, 0, 0}, steps, "DelayTime = 0\n");
}

TEST_F(Dialogs, TheYearThumbDraggedPastTheEndStopsAtTheLastYear)
{
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { ShowCalendarBox(main); },
            [&] {
                HWND years = Item(IdYearBar);
                SendMessage(Active(), WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(2000, years.value));
                RECT bar;
                GetWindowRect(years, &bar);
                POINT thumb{(bar.left + bar.right) / 2, 0};
                thumb.y = bar.top + 18 + static_cast<int>((2000 - 1583) * (bar.bottom - bar.top - 54) / 2463) + 9;
                driver->Press(thumb);
                driver->MoveTo({thumb.x, bar.bottom + 50});
                driver->Release({thumb.x, bar.bottom + 50});
            },
            [&] {
                EXPECT_EQ(GetScrollPos(Item(IdYearBar), SB_CTL), 4045);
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
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { ShowCalendarBox(main); },
            [&] {
                smudge();
                ClickClient(CellPoint(3, 0)); // March 2: the same picture as March 5
            },
            [&] {
                EXPECT_EQ(spot(), PixelFromColor(RGB(0, 0, 0)));
                ClickClient(CellPoint(1, 2)); // March 14: a picture of its own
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
    Canvas canvas(330, 200);
    HDC dc = canvas.dc;
    auto countIn = [&](RECT r, COLORREF colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == colour;
        return n;
    };
    // The 20 pixels left of a column's right edge, a row high: where a two-figure number stands.
    auto numberAt = [](int column, int row) {
        return RECT{GridColumnRight(column) - 20, GridRowTop(row), GridColumnRight(column),
            GridRowTop(row) + GridRowHeight};
    };
    // Day 29 of February 2000 stands in row 4, column 2 (February 2000 began on a Tuesday).
    DrawCalendarGrid(dc, 2000, 1, 0, 0);
    EXPECT_GT(countIn(numberAt(2, 4), RoleColour(Text)), 5); // February 29 is a festival day
    // February 1900 began on a Thursday and has no 29th: that cell is plain background.
    DrawCalendarGrid(dc, 1900, 1, 0, 0);
    EXPECT_EQ(countIn(numberAt(4, 4), RoleColour(DarkBack)), 20 * GridRowHeight);
    // Without an outline the fill stops one pixel short of the right and bottom edges given.
    RECT back{GridBackLeft, GridBackTop, GridBackRight - 1, GridBackBottom - 1};
    EXPECT_EQ(countIn(back, RGB(255, 255, 255)), 0); // the background covers the grid on a white canvas
}

// --- The observances in their boxes -----------------------------------------------------------

// Where a text drawn as the control draws it (centred, broken at word ends, in the
// control's font and width) would leave ink outside the control: every entry, and
// the text of a day without one.
std::vector<std::string> TextsThatOverflow(HWND control)
{
    RECT box;
    GetClientRect(control, &box);
    auto font = HandleFromWord<HFONT>(static_cast<WORD>(SendMessage(control, WM_GETFONT, 0, 0)));
    // Room around the box, on a white canvas, for ink that would be clipped.
    const int margin = box.right / 2;
    Canvas canvas(box.right + 2 * margin, 2 * box.bottom);
    HFONT old = SelectObject(canvas.dc, font);
    std::vector<std::string> overflowing;
    for (int month = 0; month < 12; ++month) {
        for (int day = 0; day <= 31; ++day) {
            if (day > 0 && !IsFestivalDay(month, day))
                continue;
            canvas.surface->Fill(canvas.surface->Bounds(), Surface::kWhite);
            const char* text = FindObservance(month, day);
            RECT r{margin, 0, margin + box.right, canvas.surface->Height()};
            DrawText(canvas.dc, text, -1, &r, DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS);
            int lowest = -1;
            bool outside = false;
            for (int y = 0; y < canvas.surface->Height(); ++y) {
                std::span<const Pixel> row = std::as_const(*canvas.surface).Row(y);
                for (int x = 0; x < static_cast<int>(row.size()); ++x) {
                    if (row[static_cast<std::size_t>(x)] == Surface::kWhite)
                        continue;
                    lowest = y;
                    outside = outside || x < margin || x >= margin + box.right || y >= box.bottom;
                }
            }
            if (lowest < 0)
                overflowing.push_back(std::string(MonthName(month)) + " " + std::to_string(day) + ": no ink");
            if (outside) {
                overflowing.push_back(std::string(MonthName(month)) + " " + std::to_string(day) + ": ink down to "
                    + std::to_string(lowest + 1) + " of " + std::to_string(box.bottom) + " pixels");
            }
        }
    }
    SelectObject(canvas.dc, old);
    return overflowing;
}

TEST_F(Dialogs, EveryObservanceFitsItsBoxOnTheMainScreenAndInTheCalendar)
{
    struct Case {
        const char* where;
        const char* open; // the system-menu item that opens the box, or none for the main screen
        int control;
        SIZE size; // the box as its template makes it
    };
    const Case cases[] = {
        {"main screen", nullptr, IdObservanceText, {520, 96}},
        {"calendar", "Calendar", IdCalendarObservance, {456, 112}},
    };
    for (const Case& c : cases) {
        std::vector<std::function<void()>> steps;
        if (c.open)
            steps.push_back([&] { Open(c.open); });
        steps.push_back([&] {
            HWND control = Item(c.control);
            RECT box;
            GetClientRect(control, &box);
            EXPECT_EQ((SIZE{box.right, box.bottom}), c.size) << c.where;
            EXPECT_NE(SendMessage(control, WM_GETFONT, 0, 0), 0) << c.where << ": not in the control font";
            EXPECT_EQ(TextsThatOverflow(control), std::vector<std::string>{}) << c.where;
            if (c.open)
                SendMessage(Active(), WM_COMMAND, IDOK, 0);
        });
        Run({1994, 3, 5, 9, 30, 0, 0}, steps);
    }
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
    // One after the other, each starting from what the rows before left.
    const struct {
        int button;
        RoleSettings darkText; // set before the button is pressed
        COLORREF swatch;
        int closeWith;
        ColourRole role;
        COLORREF expected;
        int beeps;
    } cases[] = {
        {IdBackgroundButton, {0, 0, 0}, RGB(255, 255, 0), IDOK, Back, RGB(0, 128, 0), 1}, // the Text colour
        {IdBackgroundButton, {0, 0, 0}, RGB(0, 0, 0), IDOK, Back, RGB(0, 0, 0), 0},       // only the partner counts
        {IdDarkBackgroundButton, {0, 0, 0}, RGB(255, 0, 0), IDCANCEL, DarkBack, RGB(128, 128, 0), 0},
        {IdDarkBackgroundButton, {0, 0, 0}, RGB(0, 0, 0), IDOK, DarkBack, RGB(128, 128, 0), 1},
        // A stored partner value above 255 never equals a chosen component.
        {IdDarkBackgroundButton, {256, 256, 256}, RGB(0, 0, 0), IDOK, DarkBack, RGB(0, 0, 0), 0},
        {IdTextButton, {0, 0, 0}, RGB(0, 0, 0), IDOK, Text, RGB(255, 255, 0), 1},
        {IdDarkTextButton, {256, 256, 256}, RGB(0, 0, 255), IDOK, DarkText, RGB(0, 0, 255), 0},
    };
    std::vector<std::function<void()>> steps{[&] { Open("Setup"); }};
    int beeps = 0;
    std::string caption;
    for (const auto& c : cases) {
        steps.push_back([&] {
            CurrentSettings.Colours.DarkText = c.darkText;
            beeps = driver->Screen().Beeps();
            caption = ItemText(c.button);
            driver->Click(Item(c.button));
        });
        steps.push_back([&] {
            // The chooser carries the button's text, and no way to define custom colours.
            EXPECT_EQ(driver->Text(Active()), caption);
            EXPECT_FALSE(IsWindowVisible(Item(IdDefineCustomColours)));
            driver->ClickAt(SwatchOf(c.swatch));
            driver->Click(Item(c.closeWith));
        });
        steps.push_back([&] {
            EXPECT_EQ(RoleColour(c.role), c.expected) << c.button;
            EXPECT_EQ(driver->Screen().Beeps(), beeps + c.beeps) << c.button;
        });
    }
    steps.push_back([&] {
        // The setup dialog repaints at once in the new Other Background.
        EXPECT_EQ(driver->PixelAtClient(Active(), {250, 250}), PixelFromColor(RoleColour(DarkBack)));
        SendMessage(Active(), WM_COMMAND, IDOK, 0);
    });
    Run({1994, 3, 5, 9, 30, 0, 0}, steps);
}

TEST_F(Dialogs, TheDelayFieldAndEscape)
{
    struct Case {
        const char* typed;
        WORD delay;
    };
    const Case cases[] = {{"150", 99}, {"-5", 99}, {"", 0}, {"abc", 0}, {"12abc", 12}, {"7", 7}};
    for (const Case& c : cases) {
        Run({1994, 3, 5, 9, 30, 0, 0},
            {
                [&] { Open("Setup"); },
                [&] {
                    // The field shows a stored delay above 99 as it is.
                    EXPECT_EQ(ItemText(IdDelayField), "300");
                    SetDlgItemText(Active(), IdDelayField, c.typed);
                    driver->Key(VK_ESCAPE); // nothing: there is no Cancel
                },
                [&] {
                    EXPECT_EQ(driver->Text(Active()), "Setup");
                    driver->Click(Item(IDOK));
                },
                [&] { EXPECT_EQ(CurrentSettings.DelayTime, c.delay) << c.typed; },
            },
            "DelayTime = 300\n");
    }
}

TEST_F(Dialogs, TabbingIntoTheDelayFieldSelectsItsTextSoTypingReplacesIt)
{
    // Every button of the box is drawn as a default button; Enter in the field is
    // still OK's, the first of them, and never the Font box's.
    struct Case {
        const char* name;
        std::function<void(TestDriver&, HWND dialog)> confirm;
    };
    const Case cases[] = {
        {"OK clicked", [](TestDriver& d, HWND dialog) { d.Click(GetDlgItem(dialog, IDOK)); }},
        {"Enter in the field", [](TestDriver& d, HWND) { d.Key(VK_RETURN); }},
    };
    for (const Case& c : cases) {
        Run({1994, 3, 5, 9, 30, 0, 0},
            {
                [&] { Open("Setup"); },
                [&] {
                    for (int id : {IDOK, IdBackgroundButton, IdTextButton, IdDarkBackgroundButton, IdDarkTextButton,
                             IdFontButton}) {
                        RECT r;
                        GetClientRect(Item(id), &r);
                        // The thick frame's second line.
                        EXPECT_EQ(driver->PixelAtClient(Item(id), {r.right / 2, 1}), 0u) << id;
                    }
                    HWND field = Item(IdDelayField);
                    EXPECT_EQ(ItemText(IdDelayField), "0");
                    SetFocus(GetNextDlgTabItem(Active(), field, TRUE));
                    driver->Key(VK_TAB);
                    driver->Type("30");
                },
                [&] {
                    EXPECT_EQ(ItemText(IdDelayField), "30");
                    c.confirm(*driver, Active());
                },
                [&] {
                    EXPECT_EQ(Active(), main) << c.name;
                    EXPECT_EQ(CurrentSettings.DelayTime, 30) << c.name;
                },
            },
            "DelayTime = 0\n");
    }
}

// --- The font box --------------------------------------------------------------------------------

LRESULT FindFace(HWND list, const char* face)
{
    return SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), LParamFromPointer(face));
}

std::string ListEntry(HWND list, LRESULT at)
{
    char text[64] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), LParamFromPointer(text));
    return text;
}

TEST(FontBoxFaces, OnlyTrueTypeFacesOfACodePageAreOffered)
{
    struct Case {
        BYTE charSet;
        int fontType;
        bool offered;
    };
    const Case cases[] = {
        {ANSI_CHARSET, TRUETYPE_FONTTYPE, true},
        {DEFAULT_CHARSET, TRUETYPE_FONTTYPE, true},
        {162, TRUETYPE_FONTTYPE, true}, // Turkish, whose number has the symbol set's bit
        {SYMBOL_CHARSET, TRUETYPE_FONTTYPE, false},
        {OEM_CHARSET, TRUETYPE_FONTTYPE, false},
        {ANSI_CHARSET, 0, false},
    };
    for (const Case& c : cases) {
        LOGFONT font{};
        font.lfCharSet = c.charSet;
        EXPECT_EQ(IsOfferedFace(&font, c.fontType), c.offered) << int{c.charSet} << " " << c.fontType;
    }
}

TEST_F(Dialogs, TheFontBoxOffersTrueTypeFacesAndSystemSorted)
{
    std::size_t fontsBefore = 0;
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("Setup"); },
            [&] {
                fontsBefore = LiveHandleCount(HandleKind::Font);
                driver->Click(Item(IdFontButton));
            },
            [&] {
                HWND list = Item(IdFaceList);
                EXPECT_NE(FindFace(list, "System"), LB_ERR);
                EXPECT_NE(FindFace(list, "Liberation Sans"), LB_ERR);
                EXPECT_EQ(FindFace(list, "OpenSymbol"), LB_ERR); // a symbol face is not offered
                EXPECT_LE(strcasecmp(ListEntry(list, 0).c_str(), ListEntry(list, 1).c_str()), 0);
                // A selection makes the sample font; Cancel lets it go.
                SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(FindFace(list, "DejaVu Serif")), 0);
                SendMessage(Active(), WM_COMMAND, IdFaceList, MAKELPARAM(list.value, LBN_SELCHANGE));
                EXPECT_EQ(LiveHandleCount(HandleKind::Font), fontsBefore + 1);
                driver->Click(Item(IDCANCEL));
            },
            [&] {
                EXPECT_EQ(LiveHandleCount(HandleKind::Font), fontsBefore);
                EXPECT_STREQ(CurrentSettings.ControlFontName, "Liberation Sans");
                driver->Click(Item(IDOK));
            },
        },
        "ControlFontName = Liberation Sans\n");
}

TEST_F(Dialogs, TheFontBoxSelectsTheFaceInUseAndOkKeepsIt)
{
    // With nothing selected, OK is Cancel. The default face, "Arial", is listed
    // under the metric twin's classic name.
    const struct {
        const char* face;
        const char* selected; // nullptr: nothing
    } cases[] = {{"Liberation Sans", "Liberation Sans"}, {"Arial", "Arial"}, {"NoSuchFaceAnywhere", nullptr}};
    std::vector<std::function<void()>> steps{[&] { Open("Setup"); }};
    for (const auto& c : cases) {
        steps.push_back([&] {
            std::strcpy(CurrentSettings.ControlFontName, c.face);
            driver->Click(Item(IdFontButton));
        });
        steps.push_back([&] {
            LRESULT at = SendDlgItemMessage(Active(), IdFaceList, LB_GETCURSEL, 0, 0);
            if (c.selected) {
                EXPECT_EQ(ListEntry(Item(IdFaceList), at), c.selected) << c.face;
            } else {
                EXPECT_EQ(at, LB_ERR) << c.face;
            }
            driver->Click(Item(IDOK));
        });
        steps.push_back([&] { EXPECT_STREQ(CurrentSettings.ControlFontName, c.face); });
    }
    steps.push_back([&] { driver->Click(Item(IDOK)); });
    Run({1994, 3, 5, 9, 30, 0, 0}, steps);
}

TEST_F(Dialogs, AFaceDoubleClickedIsWornAtOnce)
{
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("Setup"); },
            [&] {
                SetDlgItemText(Active(), IdDelayField, "42"); // typed, never confirmed
                driver->Click(Item(IdFontButton));
            },
            [&] {
                HWND list = Item(IdFaceList);
                LRESULT at = FindFace(list, "DejaVu Serif");
                SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
                RECT item;
                SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), LParamFromPointer(&item));
                POINT p{item.left + 10, item.top + 4};
                ClientToScreen(list, &p);
                driver->DoubleClickAt(p);
            },
            [&] {
                EXPECT_STREQ(CurrentSettings.ControlFontName, "DejaVu Serif");
                // The setup dialog's controls take the new face at once, but for "seconds"; the typed delay is gone.
                EXPECT_EQ(SendDlgItemMessage(Active(), IdBackgroundButton, WM_GETFONT, 0, 0), HandleWord(ControlFont));
                EXPECT_NE(SendDlgItemMessage(Active(), IdSecondsLabel, WM_GETFONT, 0, 0), HandleWord(ControlFont));
                EXPECT_EQ(ItemText(IdDelayField), "0");
                driver->Click(Item(IDOK));
            },
            [&] {
                // Back on the main screen: its texts wear the new font.
                EXPECT_EQ(SendDlgItemMessage(main, IdDateText, WM_GETFONT, 0, 0), HandleWord(ControlFont));
            },
        },
        "ControlFontName = Liberation Sans\n");
}

// Two quick clicks on the face list's scroll bar scroll it twice; they neither
// pick a face nor close the box.
TEST_F(Dialogs, ADoubleClickOnTheFaceListsScrollBarOnlyScrolls)
{
    POINT arrow{};
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("Setup"); },
            [&] { driver->Click(Item(IdFontButton)); },
            [&] {
                HWND list = Item(IdFaceList);
                SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                RECT window;
                GetWindowRect(list, &window);
                arrow = {window.right - 5, window.bottom - 5};
                driver->Press(arrow);
                driver->Release(arrow);
            },
            [&] {
                // The second click of the pair comes while the first may still be tracked.
                driver->Press(arrow, 2);
                driver->Release(arrow);
            },
            [&] {
                EXPECT_EQ(GetCapture(), HWND{});
                EXPECT_EQ(driver->Text(Active()), "Fonts");
                HWND list = Item(IdFaceList);
                EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 2);
                EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
                driver->Click(Item(IDCANCEL));
            },
            [&] {
                EXPECT_STREQ(CurrentSettings.ControlFontName, "Liberation Sans");
                driver->Click(Item(IDOK));
            },
        },
        "ControlFontName = Liberation Sans\n");
}

// --- The timer behind dialogs ----------------------------------------------------------------

TEST_F(Dialogs, TheTimerStopsDuringSetupAndLowerDelaysCloseAtTheNextTick)
{
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { driver->Clock().Advance(1s); },
            [&] { driver->Clock().Advance(1s); },
            [&] {
                EXPECT_EQ(MainScreenElapsedSeconds(), 2);
                Open("Setup");
            },
            [&] {
                driver->Clock().Advance(5s); // no tick while the setup dialog is open
                SetDlgItemText(Active(), IdDelayField, "1");
            },
            [&] {
                EXPECT_EQ(MainScreenElapsedSeconds(), 2);
                driver->Click(Item(IDOK));
            },
            [&] { driver->Clock().Advance(1s); },
        },
        "DelayTime = 50\n", Ending::ProgramClosesItself);
    // The first tick after the dialog found the delay already passed and closed the program.
    EXPECT_EQ(MainScreenElapsedSeconds(), 3);
    EXPECT_EQ(CurrentSettings.DelayTime, 1);
}

TEST_F(Dialogs, TheDelayEndsTheProgramWhileTheCalendarIsOpen)
{
    HWND calendar{};
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("Calendar"); },
            [&] {
                calendar = Active();
                for (int i = 0; i < 3; ++i)
                    driver->Clock().Advance(1s); // a stalled timer ticks once: the first second
            },
            [&] { driver->Clock().Advance(1s); },
            [&] { driver->Clock().Advance(1s); }, // the third second ends the program
        },
        "DelayTime = 3\n", Ending::ProgramClosesItself);
    EXPECT_FALSE(IsWindow(calendar));
}

// The calendar and Setup paint with a brush of their own: every way out gives it
// back, OK as much as the end of the program while the dialog is open. Each run
// is measured against one that ends the same way without the dialog.
TEST_F(Dialogs, TheCalendarsAndSetupsBrushesGoWhicheverWayTheyClose)
{
    auto brushesLeftBy = [&](const char* dialog, bool byOk) {
        std::size_t before = LiveHandleCount(HandleKind::Brush);
        std::vector<std::function<void()>> steps;
        if (dialog)
            steps.emplace_back([&, dialog] { Open(dialog); });
        steps.emplace_back([&, dialog, byOk] {
            if (dialog) {
                EXPECT_EQ(driver->Text(Active()), dialog);
            }
            if (byOk)
                SendMessage(Active(), WM_COMMAND, IDOK, 0);
            else
                PostQuitMessage(0);
        });
        Run({1994, 3, 5, 9, 30, 0, 0}, steps, "", byOk ? Ending::CloseAfterTheSteps : Ending::ProgramClosesItself);
        return LiveHandleCount(HandleKind::Brush) - before;
    };
    // What the first run and the first opening of each dialog make once for good.
    brushesLeftBy(nullptr, false);
    brushesLeftBy("Calendar", true);
    brushesLeftBy("Setup", true);
    std::size_t plain = brushesLeftBy(nullptr, false);
    struct Case {
        const char* dialog;
        bool byOk; // else the program ends while the dialog is open
    };
    for (const Case& c : {Case{"Calendar", true}, Case{"Calendar", false}, Case{"Setup", true}, Case{"Setup", false}})
        EXPECT_EQ(brushesLeftBy(c.dialog, c.byOk), plain) << c.dialog << (c.byOk ? " by OK" : " by the program's end");
}

// --- The About box ---------------------------------------------------------------------------

TEST_F(Dialogs, AboutIsRedOnBlackAndOnlyOkClosesIt)
{
    Run({1994, 3, 5, 9, 30, 0, 0},
        {
            [&] { Open("About"); },
            [&] {
                EXPECT_EQ(driver->Text(Active()), "About Keldowan");
                EXPECT_EQ(ItemText(IdVersionText).rfind("Version 1.0a\n", 0), 0u);
                EXPECT_NE(ItemText(IdVersionText).find("Orrindale"), std::string::npos);
                HWND text = Item(IdVersionText);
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
                driver->Click(Item(IDOK));
            },
            [&] { EXPECT_EQ(Active(), main); },
        },
        "BackRed = 255\nBackGreen = 255\nBackBlue = 255\n");
}

} // namespace
