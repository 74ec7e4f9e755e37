// BWCC: the grey dialog class, the buttons that draw their face from their control
// number and the panels, run as a program runs them (BWCCDialogBox) on the headless
// screen.
#include "bwcc/bwcc.h"

#include "bwcc_test_resources.h"
#include "fixtures/bwcc_test_ids.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "testing/driver.h"
#include "user/controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace w16 {
namespace {

const bool DriverFailuresFailTheTest = [] {
    TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
    return true;
}();

HINSTANCE Instance()
{
    static HINSTANCE instance = RegisterInstance({BwccTestResources, BwccTestResourcesCount});
    return instance;
}

// What the dialog procedure was told, as (control, notification) pairs.
std::vector<std::pair<int, int>> Commands;

// Ends on any button with a value that is not the button's number, so that the
// test sees EndDialog's value come back rather than the control number.
BOOL EndOnAnyButton(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND) {
        Commands.emplace_back(static_cast<int>(wParam), HIWORD(static_cast<DWORD>(lParam)));
        EndDialog(dialog, 100 + static_cast<int>(wParam));
        return TRUE;
    }
    return FALSE;
}

enum class Hue { Green, Red, Grey };

bool Is(Pixel p, Hue hue)
{
    int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    switch (hue) {
    case Hue::Green: return g >= 128 && r < 64 && b < 64;
    case Hue::Red: return r >= 160 && g < 64 && b < 64;
    case Hue::Grey: return r == g && g == b;
    }
    return false;
}

// The screen as it is now, read many times without composing it again.
class Snapshot {
public:
    explicit Snapshot(TestDriver& driver) : m_screen(driver.Screen().Compose()) {}
    Pixel At(HWND control, POINT client) const
    {
        ClientToScreen(control, &client);
        return m_screen.Contains(client.x, client.y) ? m_screen.At(client.x, client.y) : 0;
    }

private:
    Surface m_screen;
};

// How many pixels of the control show the hue, and the leftmost column that does.
struct Count {
    int pixels = 0;
    int left = -1;
};

Count CountHue(const Snapshot& screen, HWND control, Hue hue)
{
    RECT r;
    GetClientRect(control, &r);
    Count out;
    for (int y = 0; y < r.bottom; ++y) {
        for (int x = 0; x < r.right; ++x) {
            if (Is(screen.At(control, {x, y}), hue)) {
                ++out.pixels;
                if (out.left < 0 || x < out.left)
                    out.left = x;
            }
        }
    }
    return out;
}

bool WearsDefaultFrame(const Snapshot& screen, HWND button)
{
    // The thick frame's second line lies where a plain button shows its white bevel.
    RECT r;
    GetClientRect(button, &r);
    return screen.At(button, {1, r.bottom / 2}) == PixelFromColor(RGB(0, 0, 0));
}

class Bwcc : public ::testing::Test {
protected:
    void SetUp() override { Commands.clear(); }
    TestDriver driver;
};

TEST_F(Bwcc, RegisteringTwiceIsHarmless)
{
    EXPECT_TRUE(BWCCInitialise());
    EXPECT_TRUE(BWCCRegister(Instance()));
    WNDCLASS wc;
    for (const char* name : {BORDLGCLASS, BORBTNCLASS, BORSHADECLASS})
        EXPECT_TRUE(GetClassInfo(HINSTANCE{}, name, &wc)) << name;
    EXPECT_EQ(wc.lpszClassName, std::string(BORSHADECLASS));
}

TEST_F(Bwcc, KeysAndClicksEndTheDialogWithTheProceduresValue)
{
    struct Case {
        const char* name;
        std::function<void(TestDriver&, HWND)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter presses the default", [](TestDriver& d, HWND) { d.Key(VK_RETURN); }, 100 + IDOK},
        {"Escape is Cancel", [](TestDriver& d, HWND) { d.Key(VK_ESCAPE); }, 100 + IDCANCEL},
        {"space presses the focused button", [](TestDriver& d, HWND) { d.Key(VK_SPACE); }, 100 + IDOK},
        {"Tab then Enter still presses the default",
            [](TestDriver& d, HWND) {
                d.Key(VK_TAB);
                d.Key(VK_RETURN);
            },
            100 + IDOK},
        {"space on Cancel presses Cancel",
            [](TestDriver& d, HWND dialog) {
                SetFocus(GetDlgItem(dialog, IDCANCEL));
                d.Key(VK_SPACE);
            },
            100 + IDCANCEL},
        {"a click on Cancel", [](TestDriver& d, HWND dialog) { d.Click(GetDlgItem(dialog, IDCANCEL)); },
            100 + IDCANCEL},
        // The panel lets the click through to the dialog, which does nothing with it.
        {"a click on the panel, then Enter",
            [](TestDriver& d, HWND dialog) {
                d.ClickClient(GetDlgItem(dialog, IdPanel), {2, 2});
                d.Key(VK_RETURN);
            },
            100 + IDOK},
    };
    for (const Case& c : cases) {
        Commands.clear();
        driver.Then([&] { c.act(driver, GetActiveWindow()); });
        EXPECT_EQ(BWCCDialogBox(Instance(), "Setup", nullptr, EndOnAnyButton), c.result) << c.name;
        ASSERT_EQ(Commands.size(), 1u) << c.name;
        EXPECT_EQ(Commands[0], std::make_pair(c.result - 100, static_cast<int>(BN_CLICKED))) << c.name;
    }
}

TEST_F(Bwcc, TheDefaultFrameStaysWhereverTheFocusGoes)
{
    std::vector<int> focus;
    std::vector<std::pair<bool, bool>> frames; // OK's, Cancel's
    auto look = [&] {
        HWND dialog = GetActiveWindow();
        HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        Snapshot screen(driver);
        frames.emplace_back(WearsDefaultFrame(screen, ok), WearsDefaultFrame(screen, cancel));
        EXPECT_EQ((SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0, frames.back().first);
    };
    driver.Then([&] {
        look();
        driver.Key(VK_TAB);
        driver.Next([&] {
            look();
            driver.Key(VK_TAB);
            driver.Next([&] {
                look();
                EndDialog(GetActiveWindow(), 0);
            });
        });
    });
    BWCCDialogBox(Instance(), "Setup", nullptr, EndOnAnyButton);
    EXPECT_EQ(focus, (std::vector<int>{IDOK, IDCANCEL, IDOK})); // the panels are no stops
    // The default keeps its frame wherever the focus goes: Enter always presses it.
    EXPECT_EQ(frames, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, false}}));
}

TEST_F(Bwcc, FacesOfTheSetupDialog)
{
    driver.Then([&] {
        HWND dialog = GetActiveWindow();
        HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
        Snapshot screen(driver);
        RECT button;
        GetClientRect(ok, &button);
        EXPECT_EQ(button.right, 64); // 32 x 20 dialog units
        EXPECT_EQ(button.bottom, 40);
        // OK wears a green check left of its label, Cancel a red cross (above its label, which is
        // too long to leave room beside it); neither the other's colour.
        Count check = CountHue(screen, ok, Hue::Green), cross = CountHue(screen, cancel, Hue::Red);
        EXPECT_GT(check.pixels, 40);
        EXPECT_GT(cross.pixels, 40);
        EXPECT_LT(check.left, 20);
        EXPECT_EQ(CountHue(screen, ok, Hue::Red).pixels, 0);
        EXPECT_EQ(CountHue(screen, cancel, Hue::Green).pixels, 0);
        char label[16];
        GetWindowText(cancel, label, sizeof label);
        EXPECT_STREQ(label, "Cancel"); // the template said "Button"

        // The dialog's face and the static on it are the library's grey.
        const Pixel grey = PixelFromColor(BWCC_FACE);
        EXPECT_EQ(screen.At(dialog, {4, 100}), grey);
        HWND message = GetDlgItem(dialog, IdMessage);
        RECT text;
        GetClientRect(message, &text);
        EXPECT_EQ(screen.At(message, {text.right - 1, text.bottom - 1}), grey);

        // The recessed panel: shadow above and left, white below and right, grey inside.
        HWND panel = GetDlgItem(dialog, IdPanel);
        RECT p;
        GetClientRect(panel, &p);
        const Pixel shadow = PixelFromColor(RGB(128, 128, 128)), white = PixelFromColor(RGB(255, 255, 255));
        EXPECT_EQ(screen.At(panel, {p.right / 2, 0}), shadow);
        EXPECT_EQ(screen.At(panel, {0, p.bottom / 2}), shadow);
        EXPECT_EQ(screen.At(panel, {p.right / 2, p.bottom - 1}), white);
        EXPECT_EQ(screen.At(panel, {p.right - 1, p.bottom / 2}), white);
        EXPECT_EQ(screen.At(panel, {2, 2}), grey);
        // The dipped rule: a shadow line over a white one.
        HWND rule = GetDlgItem(dialog, IdRule);
        EXPECT_EQ(screen.At(rule, {20, 3}), shadow);
        EXPECT_EQ(screen.At(rule, {20, 4}), white);

        if (const char* path = std::getenv("W16_BWCC_SCREENSHOT")) {
            HWND question = CreateDialog(Instance(), "Question", dialog, EndOnAnyButton);
            SetActiveWindow(dialog);
            driver.Next([&, path, question] {
                driver.SaveScreenshot(path);
                DestroyWindow(question);
                EndDialog(GetActiveWindow(), 0);
            });
            return;
        }
        EndDialog(dialog, 0);
    });
    BWCCDialogBox(Instance(), "Setup", nullptr, EndOnAnyButton);
}

TEST_F(Bwcc, APressedButtonSinksAndClicksOnlyWhenReleasedOverIt)
{
    const Pixel white = PixelFromColor(RGB(255, 255, 255)), shadow = PixelFromColor(RGB(128, 128, 128));
    driver.Then([&] {
        HWND dialog = GetActiveWindow();
        HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
        int upLeft = CountHue(Snapshot(driver), cancel, Hue::Red).left;
        // The inner bevel line, which the frame leaves alone however thick it is.
        EXPECT_EQ(Snapshot(driver).At(cancel, {2, 20}), white);
        driver.Press(CentreOnScreen(cancel));
        driver.Next([&, dialog, ok, cancel, upLeft] {
            Snapshot screen(driver);
            EXPECT_EQ(screen.At(cancel, {2, 20}), shadow); // the bevel turned round
            EXPECT_EQ(CountHue(screen, cancel, Hue::Red).left, upLeft + 1);
            // Dragged off before the release, the press is no click.
            driver.MoveTo(CentreOnScreen(ok));
            driver.Release(CentreOnScreen(ok));
            driver.Next([&, dialog] {
                EXPECT_TRUE(Commands.empty());
                EXPECT_EQ(Snapshot(driver).At(GetDlgItem(dialog, IDCANCEL), {2, 20}), white);
                driver.Key(VK_ESCAPE);
            });
        });
    });
    EXPECT_EQ(BWCCDialogBox(Instance(), "Setup", nullptr, EndOnAnyButton), 100 + IDCANCEL);
    EXPECT_EQ(Commands.size(), 1u);
}

// The program's procedure is asked before the class answers grey.
BOOL WhiteStatics(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLOR && HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_STATIC) {
        SetBkColor(HandleFromWord<HDC>(wParam), RGB(255, 255, 255));
        return static_cast<BOOL>(HandleWord(HBRUSH{GetStockObject(WHITE_BRUSH)}));
    }
    return EndOnAnyButton(dialog, message, wParam, lParam);
}

TEST_F(Bwcc, TheProgramsColoursWinOverTheGreyFace)
{
    driver.Then([&] {
        HWND dialog = GetActiveWindow();
        Snapshot screen(driver);
        EXPECT_EQ(screen.At(GetDlgItem(dialog, IdMessage), {0, 0}), PixelFromColor(RGB(255, 255, 255)));
        EXPECT_EQ(screen.At(dialog, {4, 100}), PixelFromColor(BWCC_FACE));
        driver.Key(VK_ESCAPE);
    });
    EXPECT_EQ(BWCCDialogBox(Instance(), "Setup", nullptr, WhiteStatics), 100 + IDCANCEL);
}

TEST_F(Bwcc, YesNoAndADisabledButtonOfItsOwn)
{
    driver.Then([&] {
        HWND dialog = GetActiveWindow();
        HWND yes = GetDlgItem(dialog, IDYES), no = GetDlgItem(dialog, IDNO), help = GetDlgItem(dialog, IdHelp);
        Snapshot screen(driver);
        EXPECT_GT(CountHue(screen, yes, Hue::Green).pixels, 40);
        EXPECT_GT(CountHue(screen, no, Hue::Red).pixels, 40);
        // A number without a face of its own keeps its text and has no glyph; disabled, it is etched grey.
        EXPECT_EQ(CountHue(screen, help, Hue::Green).pixels + CountHue(screen, help, Hue::Red).pixels, 0);
        RECT r;
        GetClientRect(help, &r);
        int greyText = 0;
        for (int x = 4; x < r.right - 4; ++x) {
            for (int y = 4; y < r.bottom - 4; ++y)
                greyText += screen.At(help, {x, y}) == PixelFromColor(RGB(128, 128, 128));
        }
        EXPECT_GT(greyText, 10);
        // Alt+N is No's mnemonic, from the label the number gave it.
        driver.Key('N', true);
    });
    EXPECT_EQ(BWCCDialogBox(Instance(), "Question", nullptr, EndOnAnyButton), 100 + IDNO);
}

} // namespace
} // namespace w16
