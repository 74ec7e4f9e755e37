// The installer's flow through the headless driver: the proposal, OK with the
// final message, Cancel answered No and Yes, the missing script and a second OK,
// an empty destination, typed capitals, Close from the system menu and Alt+F4
// asking once, destinations the script cannot hold refused; and its boxes.
#include "gdi/gdi.h"
#include "installer/core/setup_script.h"
#include "installer/ui/installer.h"
#include "installer/ui/mainbox.h"
#include "installer/ui/messagebox.h"
#include "installer/ui/progman_link.h"
#include "installer/ui/quillix_ids.h"
#include "kernel/files.h"
#include "quillix_resources.h"
#include "testing/driver.h"
#include "user/controls.h"
#include "user/session_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace w16;

namespace {

// Runs the installer's main function without a display and checks its boxes, its fields and the
// files it leaves. The fixture builds a temporary root whose disk directory is drive A and the
// current directory, and whose home directory receives what is installed on drive C. Actions are
// queued on the driver before Run, because Run returns only when the installer has ended; nested
// callbacks then press keys and look at the box that follows. The installer keeps its state in
// globals, so SetUp resets them before each test.
const bool DriverFailuresFailTheTest = [] {
    // Adds a failure to the running test without stopping it, so the remaining callbacks can still
    // close the boxes.
    TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
    return true;
}();

HINSTANCE Instance()
{
    // Registered on first use and kept, so all tests of the process share one instance handle.
    static HINSTANCE instance = RegisterInstance({QuillixResources, QuillixResourcesCount});
    return instance;
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(::testing::TempDir())
            / (std::string("w16-quillix-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "disk");
        fs::create_directories(root / "home" / ".config");
        saved = fs::current_path();
        fs::current_path(root / "disk");
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
        setenv("W16_DRIVE_A", (root / "disk").c_str(), 1);
        setenv("PATH", "/usr/bin:/bin", 1); // no Program Manager to be found
        ResetDriveTable();
        std::strcpy(ProductName, "Untitled");
        DefaultPath[0] = '\0';
        ScriptRunResult = 0;
        ResetProgmanLink();
        driver = std::make_unique<TestDriver>();
    }
    void TearDown() override
    {
        driver.reset();
        fs::current_path(saved);
        unsetenv("W16_DRIVE_A");
        ResetDriveTable();
    }

    void Script(const std::string& text) { std::ofstream(root / "disk" / "SETUP.SCR") << text; }
    int Run()
    {
        // The DDE window's class is registered by the first run of the process only.
        static bool first = true;
        HINSTANCE previous = first ? HINSTANCE{} : Instance();
        first = false;
        return QuillixMain(Instance(), previous, "", SW_SHOWNORMAL);
    }
    // Changes as boxes open and close, so callbacks that need the main box later keep its handle
    // from the start.
    HWND Box() { return GetActiveWindow(); }
    std::string Field() { return driver->Text(GetDlgItem(Box(), IdDestinationField)); }
    std::string BoxText() { return driver->Text(GetDlgItem(Box(), IdBoxText)); }

    fs::path root;
    fs::path saved;
    std::unique_ptr<TestDriver> driver;
};

} // namespace

TEST_F(Installer, OkInstallsAndSaysSo)
{
    Script("setname Tool$Deluxe\r\nsetpath \\apps\\tool\r\ncopy a:\\readme.txt %1\\readme.txt ; the notes\r\n");
    std::ofstream(root / "disk" / "readme.txt") << "notes";
    driver->Then([&] {
        HWND box = Box();
        EXPECT_EQ(driver->Text(box), "Orrindale Application Setup");
        EXPECT_EQ(Field(), "c:\\apps\\tool") << "the Windows directory's drive, a colon and the script's path";
        HWND label = GetDlgItem(box, IdDestinationLabel);
        EXPECT_EQ(driver->Text(label), "Your software will be installed in:");
        // The label holds one line: the system face is no wider than the platform's.
        HDC dc = GetDC(label);
        // The message returns the font as a 16-bit word, which has to be turned back into a handle
        // before it can be selected.
        SelectObject(dc,
            HFONT(static_cast<HGDIOBJ>(
                HandleFromWord<HGDIOBJ>(static_cast<WORD>(SendMessage(label, WM_GETFONT, 0, 0))))));
        SIZE extent{};
        // 35 is the length of the text, which is passed without its terminating zero.
        GetTextExtentPoint(dc, "Your software will be installed in:", 35, &extent);
        ReleaseDC(label, dc);
        RECT labelRect;
        GetClientRect(label, &labelRect);
        EXPECT_LE(extent.cx, labelRect.right);
        driver->Key(VK_RETURN);
        // The box is captured by value: it is a local of the outer callback, which has returned by
        // the time this one runs.
        driver->Next([&, box] {
            EXPECT_NE(Box(), box) << "the final message is open";
            // The dollar sign in the script's product name comes out as a space: Tool$Deluxe is
            // shown as Tool Deluxe.
            EXPECT_EQ(BoxText(),
                "Tool Deluxe has been installed. Click on the Documentation icon for additional instructions.");
            // The main box still exists under the message and keeps the line of its last step.
            EXPECT_EQ(driver->Text(GetDlgItem(box, IdStatusLine)), "Copying a:\\readme.txt");
            driver->Key(VK_RETURN);
        });
    });
    EXPECT_EQ(Run(), 0);
    // Neither directory existed before, so the run made the destination as well as the copy.
    EXPECT_TRUE(fs::exists(root / "home" / "apps" / "tool" / "readme.txt"));
}

TEST_F(Installer, CancelAsksAndNoKeepsTheBoxOpen)
{
    Script("setname Tool\r\ncopy a:\\readme.txt %1\\readme.txt\r\n");
    std::ofstream(root / "disk" / "readme.txt") << "notes";
    driver->Then([&] {
        HWND main = Box();
        driver->Key(VK_ESCAPE);
        driver->Next([&, main] {
            EXPECT_EQ(BoxText(), "Do you want to quit without installing Tool?");
            // Alt+N, the mnemonic of the No button.
            driver->Key('N', true);
            driver->Next([&, main] {
                EXPECT_EQ(Box(), main) << "No leaves the main box as it was";
                // Close on the system menu asks the same question.
                driver->ChooseSystemMenu(main, "Close");
                driver->Then([&] {
                    EXPECT_EQ(BoxText(), "Do you want to quit without installing Tool?");
                    driver->Key(VK_RETURN); // Yes is the default
                });
            });
        });
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(fs::exists(root / "home" / "readme.txt")) << "nothing was copied";
}

TEST_F(Installer, AMissingScriptIsAskedAboutAndASecondOkRunsIt)
{
    driver->Then([&] {
        HWND main = Box();
        EXPECT_EQ(Field(), "c:") << "no script: the drive and a colon alone";
        driver->Key(VK_RETURN);
        driver->Next([&, main] {
            EXPECT_EQ(BoxText(), "Do you want to quit without installing Untitled?");
            driver->Key('N', true);
            driver->Next([&, main] {
                // Written only now, so that the first OK finds no script and the second one does.
                Script("setname Later\r\n");
                SetDlgItemText(main, IdDestinationField, "c:\\later");
                driver->Key(VK_RETURN);
                driver->Next([&] {
                    EXPECT_EQ(BoxText(),
                        "Untitled has been installed. Click on the Documentation icon for additional instructions.")
                        << "the product name is read when the box opens, not on OK";
                    driver->Key(VK_RETURN);
                });
            });
        });
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(fs::is_directory(root / "home" / "later")) << "the destination was made on both OKs";
}

TEST_F(Installer, AnEmptyDestinationAndTypedCapitals)
{
    Script("copy a:\\readme.txt %1readme.cpy\r\n");
    std::ofstream(root / "disk" / "readme.txt") << "notes";
    driver->Then([&] {
        HWND main = Box();
        HWND field = GetDlgItem(main, IdDestinationField);
        SetFocus(field);
        // Selects the whole field, start 0 to end 0xFFFF, so that the typing replaces the proposed
        // path instead of adding to it.
        SendMessage(field, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver->Type("C:\\APPS");
        driver->Next([&, main, field] {
            EXPECT_EQ(driver->Text(field), "c:\\apps") << "the field turns typed letters into lower case";
            SetDlgItemText(main, IdDestinationField, "");
            driver->Key(VK_RETURN);
            // Closes the final message; without this the run would not end.
            driver->Next([&] { driver->Key(VK_RETURN); });
        });
    });
    EXPECT_EQ(Run(), 0);
    // "%1" stood for nothing: the copy went to the current directory, and no directory was made.
    EXPECT_TRUE(fs::exists(root / "disk" / "readme.cpy"));
    EXPECT_FALSE(fs::exists(root / "home" / "apps"));
}

TEST_F(Installer, TheBoxesAnswerByNumber)
{
    InstallerInstance = Instance();
    struct Case {
        bool question;
        UINT key;
        bool alt;
        int expected;
    } cases[] = {
        {false, VK_RETURN, false, IDOK},
        {false, VK_ESCAPE, false, IDCANCEL},
        {true, VK_RETURN, false, IDYES},
        {true, VK_ESCAPE, false, IDCANCEL},
        {true, 'N', true, IDNO},
    };
    for (const Case& c : cases) {
        driver->Then([&] {
            EXPECT_EQ(BoxText(), "Text");
            driver->Key(c.key, c.alt);
        });
        if (c.question) {
            EXPECT_EQ(AskYesNo(InstallerBoxes(), HWND{}, "Text"), c.expected);
        } else {
            InstallerShowMessage(HWND{}, "Text");
        }
    }
    // Without a box to show, the question counts as escaped, which every caller takes as No.
    FailNextProcInstances(1);
    EXPECT_EQ(AskYesNo(InstallerBoxes(), HWND{}, "Text"), IDCANCEL);
}

TEST_F(Installer, AProductNameOf107CharactersFitsTheFinalMessage)
{
    // With the 81 characters of fixed text the message comes to 188, and it has to arrive without
    // being cut.
    std::string name(107, 'N');
    Script("setname " + name + "\r\n");
    driver->Then([&] {
        driver->Key(VK_RETURN);
        driver->Next([&] {
            EXPECT_EQ(BoxText(),
                name + " has been installed. Click on the Documentation icon for additional instructions.");
            driver->Key(VK_RETURN);
        });
    });
    EXPECT_EQ(Run(), 0);
}

namespace {

// What the installer shows each time it waits for the user: the main box, or the
// text of the box on top of it.
std::string Showing(TestDriver& driver, HWND main)
{
    HWND box = GetActiveWindow();
    return box == main ? "main box" : driver.Text(GetDlgItem(box, IdBoxText));
}

} // namespace

TEST_F(Installer, CloseAndAltF4AskOnceAndNoKeepsTheBoxOpen)
{
    const std::string question = "Do you want to quit without installing Tool?";
    struct Case {
        const char* how;
        void (*close)(TestDriver& driver, HWND main);
    } cases[] = {
        {"the system menu's Close", [](TestDriver& d, HWND main) { d.ChooseSystemMenu(main, "Close"); }},
        {"Alt+F4", [](TestDriver& d, HWND) { d.Key(VK_F4, true); }},
    };
    Script("setname Tool\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh screen and queue: the quit that ended the last run stays posted.
        driver.reset();
        driver = std::make_unique<TestDriver>();
        ScriptRunResult = 0;
        // Each time the installer waits: the main box is closed, the first
        // question answered No and any later one Yes, which ends the run.
        std::vector<std::string> seen;
        HWND main{};
        std::function<void()> respond = [&] {
            if (!main)
                main = Box();
            seen.push_back(Showing(*driver, main));
            if (seen.size() > 6) {
                PostQuitMessage(0);
                return;
            }
            bool asked = seen.back() != "main box";
            bool askedBefore = std::count(seen.begin(), seen.end() - 1, question) > 0;
            if (!asked)
                c.close(*driver, main);
            else
                driver->Key(askedBefore ? VK_RETURN : 'N', !askedBefore);
            if (!asked || !askedBefore)
                driver->Then(respond);
        };
        driver->Then(respond);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(seen, (std::vector<std::string>{"main box", question, "main box", question}))
            << "after a No the box waits for the user again, with no second question";
    }
}

// A blank or a control character would end the word of every script line that
// holds "%1", and a "$" would turn into a blank; such a destination is refused
// with a beep and its reason under the field, and left for the user to mend;
// nothing is made or copied.
TEST_F(Installer, ADestinationTheScriptCannotHoldIsRefused)
{
    Script("copy a:\\readme.txt %1\\readme.txt\r\n");
    std::ofstream(root / "disk" / "readme.txt") << "notes";
    struct Case {
        const char* typed;
        int at; // the character selected for mending
        const char* reason;
    } cases[] = {
        {"c:\\my apps", 5, "The folder cannot hold a blank."},
        {"c:\\my$apps", 5, "The folder cannot hold a $."},
        {"c:\\my\tapps", 5, "The folder cannot hold that sign."},
        {" c:\\apps", 0, "The folder cannot hold a blank."},
        {"c:\\apps ", 7, "The folder cannot hold a blank."},
    };
    for (const Case& c : cases) {
        driver->Then([&] {
            HWND main = Box();
            SetDlgItemText(main, IdDestinationField, c.typed);
            driver->Click(GetDlgItem(main, IDOK));
            int beeps = driver->Screen().Beeps();
            driver->Next([&, main, beeps] {
                SCOPED_TRACE(c.typed);
                HWND field = GetDlgItem(main, IdDestinationField);
                EXPECT_EQ(Box(), main) << "no run, no final message and no question";
                EXPECT_EQ(driver->Screen().Beeps(), beeps + 1);
                EXPECT_EQ(driver->Text(field), c.typed) << "the field is kept as typed";
                EXPECT_EQ(GetFocus(), field);
                DWORD selection = static_cast<DWORD>(SendMessage(field, EM_GETSEL, 0, 0));
                EXPECT_EQ(LOWORD(selection), c.at);
                EXPECT_EQ(HIWORD(selection), c.at + 1);
                EXPECT_EQ(driver->Text(GetDlgItem(main, IdStatusLine)), c.reason)
                    << "the reason, and no copy was begun";
            });
        });
    }
    driver->Then([&] {
        SetDlgItemText(Box(), IdDestinationField, "c:\\myapps");
        driver->Key(VK_RETURN);
        driver->Next([&] {
            EXPECT_EQ(BoxText(),
                "Untitled has been installed. Click on the Documentation icon for additional instructions.");
            driver->Key(VK_RETURN);
        });
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(fs::exists(root / "home" / "myapps" / "readme.txt"));
    std::vector<std::string> made;
    // The settings and the face cache of the user's own folders are not destinations.
    for (const auto& entry : fs::directory_iterator(root / "home")) {
        if (entry.path().filename() != ".cache")
            made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{".config", "myapps"})) << "the refused destinations made nothing";
}

// A run that copies nothing sets no status of its own, so the reason for an
// earlier refusal would stand under a destination that was taken.
TEST_F(Installer, AnAcceptedDestinationTakesAwayTheReasonForARefusal)
{
    Script("setname Notes\r\n");
    driver->Then([&] {
        HWND main = Box();
        SetDlgItemText(main, IdDestinationField, "c:\\my apps");
        driver->Key(VK_RETURN);
        driver->Next([&, main] {
            EXPECT_EQ(driver->Text(GetDlgItem(main, IdStatusLine)), "The folder cannot hold a blank.");
            SetDlgItemText(main, IdDestinationField, "c:\\myapps");
            driver->Key(VK_RETURN);
            driver->Next([&, main] {
                EXPECT_EQ(BoxText(),
                    "Notes has been installed. Click on the Documentation icon for additional instructions.");
                EXPECT_EQ(driver->Text(GetDlgItem(main, IdStatusLine)), "");
                driver->Key(VK_RETURN);
            });
        });
    });
    EXPECT_EQ(Run(), 0);
}

// The end signals, handled for the whole process, are tried in a child of its
// own. The signal comes while the first copy runs, which takes no messages:
// the copy stops short and leaves no part of its file, and the script, its
// "onerror" and its next copy go no further.
TEST_F(Installer, ASignalDuringACopyEndsTheRunWithNothingHalfCopied)
{
    Script(
        "setname Tool\r\ncopy a:\\big.bin %1\\big.bin\r\nonerror - The$copy$failed.\r\n"
        "copy a:\\readme.txt %1\\readme.txt\r\n");
    std::ofstream(root / "disk" / "big.bin") << std::string(1 << 16, 'x');
    std::ofstream(root / "disk" / "readme.txt") << "notes";
    const fs::path destination = root / "home" / "tool";
    fs::create_directories(destination);
    EXPECT_EXIT(
        {
            EndSessionOnSignals();
            static int shown = 0;
            driver->Then([&] {
                SetupScriptEffects.CopyExpandedFile = [](const char* source, const char* to) {
                    std::raise(SIGTERM);
                    return CopyExpandedFile(source, to);
                };
                SetupScriptEffects.ShowMessage = [](HWND, const char*) { ++shown; };
                SetDlgItemText(Box(), IdDestinationField, "c:\\tool");
                driver->Key(VK_RETURN);
            });
            int result = Run();
            std::size_t left = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(destination))
                ++left;
            if (result != 0 || left != 0 || shown != 0) {
                std::fprintf(stderr, "status %d, %zu files left, %d messages\n", result, left, shown);
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
