// The main screen through the headless driver on the virtual clock.
#include "almanac/ui/mainscreen.h"

#include "almanac/core/layout.h"
#include "almanac/core/settings.h"
#include "almanac/core/tables.h"
#include "almanac/ui/keldowan_ids.h"
#include "fixture.h"
#include "testing/driver.h"
#include "user/menu.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace w16;
using namespace std::chrono_literals;

namespace {

std::string TideText(int entry)
{
    std::string s = TideTable[entry];
    return s.substr(s.find(';') + 1);
}

class MainScreen : public AlmanacTest {
protected:
    int Run(const char* commandLine = "") { return KeldowanMain(KeldowanInstance(), HINSTANCE{}, commandLine, 1); }
    HWND Main() { return GetActiveWindow(); }
    std::string Text(int id) { return driver->Text(GetDlgItem(Main(), id)); }
    void Tick() { driver->Clock().Advance(1s); }
    void Close() { SendMessage(Main(), WM_COMMAND, CmdClose, 0); }
    Pixel PanelPixel(int x, int yFromBottom)
    {
        RECT client;
        GetClientRect(Main(), &client);
        return driver->PixelAtClient(Main(), {x, client.bottom - yFromBottom});
    }

    std::unique_ptr<TestDriver> driver;
};

TEST_F(MainScreen, OpensWithTheFiveTextsThePictureAndTheColours)
{
    driver = std::make_unique<TestDriver>(LocalDateTime{1994, 3, 5, 9, 30, 0, 0});
    driver->Then([&] {
        HWND main = Main();
        EXPECT_EQ(driver->Text(main), "The Keldowan");
        EXPECT_EQ(Text(IdDateText), "March 5, 1994");
        EXPECT_EQ(Text(IdObservanceText), FindObservance(2, 5));
        EXPECT_EQ(Text(IdLoreText), FindWeekdayLore(6));
        EXPECT_EQ(Text(IdTimeText), "9:30 am");
        EXPECT_EQ(Text(IdTideText), TideText(2));
        EXPECT_STREQ(MainScreenPictureName(), "KELDO000");
        RECT client, window;
        GetClientRect(main, &client);
        GetWindowRect(main, &window);
        EXPECT_EQ(client, (RECT{0, 0, 568, 376}));
        // Centred on the 1024 x 768 screen.
        EXPECT_EQ(window.left, (1024 - (window.right - window.left)) / 2);
        EXPECT_EQ(window.top, (768 - (window.bottom - window.top)) / 2);
        // The background is the Back colour, and so is the panel where the picture is white.
        EXPECT_EQ(driver->PixelAtClient(main, {400, 200}), PixelFromColor(RGB(0, 128, 0)));
        EXPECT_EQ(PanelPixel(PanelRight - 2, 1), PixelFromColor(RGB(0, 128, 0)));
        // The texts are set in the control font.
        EXPECT_NE(SendMessage(GetDlgItem(main, IdDateText), WM_GETFONT, 0, 0), 0);
        // The system menu carries the almanac's own entries.
        HMENU menu = GetSystemMenu(main, FALSE);
        char text[32];
        GetMenuString(menu, MenuCalendar, text, sizeof text, MF_BYCOMMAND);
        EXPECT_STREQ(text, "Ca&lendar");
        Close();
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(MainScreen, AMinuteChangesOnlyTheTimeAndASecondChangesNothing)
{
    driver = std::make_unique<TestDriver>(LocalDateTime{1994, 3, 5, 10, 29, 58, 0});
    int presents = 0;
    driver->Then([&] {
        EXPECT_EQ(Text(IdTimeText), "10:29 am");
        presents = driver->Screen().Presents();
        Tick(); // 10:29:59: nothing to rewrite
    });
    driver->Then([&] {
        EXPECT_EQ(driver->Screen().Presents(), presents);
        Tick(); // 10:30:00
    });
    driver->Then([&] {
        EXPECT_EQ(Text(IdTimeText), "10:30 am");
        EXPECT_EQ(Text(IdTideText), TideText(3));
        EXPECT_EQ(Text(IdDateText), "March 5, 1994");
        EXPECT_GT(driver->Screen().Presents(), presents);
        Close();
    });
    Run();
}

TEST_F(MainScreen, MidnightBringsTheNewDayAndItsPicture)
{
    driver = std::make_unique<TestDriver>(LocalDateTime{1994, 3, 13, 23, 59, 59, 0});
    driver->Then([&] {
        EXPECT_STREQ(MainScreenPictureName(), "KELDO000");
        Tick();
    });
    driver->Then([&] {
        EXPECT_EQ(Text(IdDateText), "March 14, 1994");
        EXPECT_EQ(Text(IdTimeText), "12:00 am");
        EXPECT_EQ(Text(IdLoreText), FindWeekdayLore(1));
        EXPECT_EQ(Text(IdObservanceText), FindObservance(2, 14));
        EXPECT_STREQ(MainScreenPictureName(), "KELDO005");
        // The whole window was repainted: the panel shows the new, narrower picture,
        // so the panel's right part is plain background.
        EXPECT_EQ(PanelPixel(140, 75), PixelFromColor(RGB(0, 128, 0)));
        Close();
    });
    Run();
}

TEST_F(MainScreen, ClosesItselfAtTheFifthTickUnlessToldNotTo)
{
    // Only /NOTIMEOUT exactly so keeps the window; in small letters or with more after it, it is not the option.
    const struct {
        const char* commandLine;
        int ticksToClose; // 0: still open after twenty ticks
    } cases[] = {{"", 5}, {"/NOTIMEOUT", 0}, {"/notimeout", 5}, {"/NOTIMEOUT x", 5}};
    for (const auto& c : cases) {
        ResetSettings();
        WriteSettings("DelayTime = 5\n");
        driver = std::make_unique<TestDriver>();
        int ticks = 0;
        // Ticks until the window goes, but never past twenty: a window that stays is a failure, not a hang.
        std::function<void()> tick = [&] {
            if (!IsWindow(Main()) || ticks == 20)
                return Close();
            ++ticks;
            Tick();
            // The tick that closes the window ends the run: no step may be left behind it.
            driver->RunUntilIdle();
            MSG quit;
            if (!PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
                driver->Then(tick);
        };
        driver->Then(tick);
        EXPECT_EQ(Run(c.commandLine), 0) << c.commandLine;
        EXPECT_EQ(ticks, c.ticksToClose ? c.ticksToClose : 20) << c.commandLine;
        if (!c.ticksToClose) {
            EXPECT_EQ(MainScreenElapsedSeconds(), 0) << c.commandLine;
        }
        driver = nullptr;
    }
}

TEST_F(MainScreen, ADelayOfZeroNeverCloses)
{
    WriteSettings("DelayTime = 0\n");
    driver = std::make_unique<TestDriver>();
    for (int i = 0; i < 20; ++i)
        driver->Then([&] { Tick(); });
    driver->Then([&] {
        EXPECT_TRUE(IsWindow(Main()));
        EXPECT_EQ(MainScreenElapsedSeconds(), 0);
        Close();
    });
    Run();
}

TEST_F(MainScreen, ClosingFromTheSystemMenuSavesTheSettings)
{
    WriteSettings("DelayTime = 300\nBackRed = 7\n");
    driver = std::make_unique<TestDriver>();
    driver->Then([&] {
        Tick();
        driver->ChooseSystemMenu(Main(), "Close");
    });
    EXPECT_EQ(Run(), 0);
    std::string content = ReadSettings();
    EXPECT_NE(content.find("BackRed = 7\r\n"), std::string::npos);
    EXPECT_NE(content.find("DelayTime = 300\r\n"), std::string::npos);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 18);
}

} // namespace
