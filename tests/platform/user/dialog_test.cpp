// Dialogs: creation from templates, modal runs, the quit message, keyboard navigation.
#include "fixture.h"
#include "kernel/handles.h"

namespace w16 {
namespace {

// DialogBox does not return until its dialog ends, so a test queues its steps with Then beforehand
// and they run inside the modal loop. Keys and clicks sent in a step are handled after it; Next
// holds the checks that need their effect. Each run needs something that ends the dialog, or
// DialogBox would never return.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
    TestDriver driver;
};

// Meant for use inside a step, while a modal dialog runs. With nested dialogs it gives the
// innermost, since that one is active.
HWND ActiveDialog()
{
    return GetActiveWindow();
}

TEST_F(Dialogs, CreationAndAButtonClickInOrder)
{
    HWND dialog{};
    driver.Then([&] {
        dialog = ActiveDialog();
        // Drops everything logged while the dialog was created, including commands from the first
        // focus, so only the click's messages remain.
        Log().clear();
        // The step does not call EndDialog itself: DialogBox returns only if the click on OK ends
        // the run.
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    Log().clear();
    int result = DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(IsWindow(dialog));
    // The click takes the focus from the edit field, then the button tells the dialog, which ends it.
    std::vector<std::pair<WPARAM, WORD>> commands;
    // Keeps the control's id from wParam and the notification code from the high word of lParam.
    for (const Logged& l : Log()) {
        if (l.message == WM_COMMAND)
            commands.emplace_back(l.wParam, HIWORD(static_cast<DWORD>(l.lParam)));
    }
    EXPECT_EQ(commands, (std::vector<std::pair<WPARAM, WORD>>{{201, EN_KILLFOCUS}, {IDOK, BN_CLICKED}}));
}

TEST_F(Dialogs, CreationSequence)
{
    driver.Then([&] { EndDialog(ActiveDialog(), 5); });
    EXPECT_EQ(DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc), 5);
    // Only the listed messages are compared, in order. An entry marked true is optional and may be
    // absent.
    ExpectSequence(LoggedMessages({WM_INITDIALOG, WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_ERASEBKGND}),
        {
            {WM_INITDIALOG},
            {WM_NCACTIVATE},
            {WM_ACTIVATE},
            {WM_SHOWWINDOW},
            {WM_ERASEBKGND},
            {WM_SHOWWINDOW, true}, // as the dialog goes
            {WM_NCACTIVATE, true},
            {WM_ACTIVATE, true},
        },
        "dialog creation");
    // The background is asked for as the dialog's own colour, then each control's as it paints.
    bool askedForDialog = false, askedForStatic = false, askedForButton = false;
    // Only checks that each kind was asked for at least once; the order and the number of requests
    // are left open.
    for (const Logged& l : Log()) {
        if (l.message != WM_CTLCOLOR)
            continue;
        UINT kind = HIWORD(static_cast<DWORD>(l.lParam));
        askedForDialog |= kind == CTLCOLOR_DLG;
        askedForStatic |= kind == CTLCOLOR_STATIC;
        askedForButton |= kind == CTLCOLOR_BTN;
    }
    EXPECT_TRUE(askedForDialog);
    EXPECT_TRUE(askedForStatic);
    EXPECT_TRUE(askedForButton);
}

TEST_F(Dialogs, ATemplatesFontLivesAsLongAsItsDialog)
{
    // The first dialog also makes the system font, which stays.
    DestroyWindow(CreateDialog(TestInstance(), "Plain", nullptr, LoggingDialogProc));
    // Taken after the first dialog is gone, so the count includes the system font but no
    // template's font.
    std::size_t before = LiveHandleCount(HandleKind::Font);
    // Several rounds, so that a font left behind by one dialog would also upset the counts of the
    // next.
    for (int round = 0; round < 3; ++round) {
        HWND dialog = CreateDialog(TestInstance(), "Plain", nullptr, LoggingDialogProc);
        ASSERT_TRUE(dialog);
        auto font = HandleFromWord<HFONT>(static_cast<WORD>(SendMessage(dialog, WM_GETFONT, 0, 0)));
        EXPECT_TRUE(font);
        EXPECT_EQ(LiveHandleCount(HandleKind::Font), before + 1);
        DestroyWindow(dialog);
        EXPECT_EQ(LiveHandleCount(HandleKind::Font), before);
    }
}

TEST_F(Dialogs, GeometryIsTwoPixelsADialogUnit)
{
    driver.Then([&] {
        HWND dialog = ActiveDialog();
        RECT client;
        GetClientRect(dialog, &client);
        // 400 by 300 pixels are 200 by 150 dialog units. Likewise the edit field below, at 100, 8
        // and 60 by 12 units, lands at 200, 16 and measures 120 by 24 pixels.
        EXPECT_EQ(client.right, 400);
        EXPECT_EQ(client.bottom, 300);
        RECT edit;
        GetWindowRect(GetDlgItem(dialog, IdNameField), &edit);
        POINT origin{0, 0};
        // GetWindowRect answers in screen coordinates, so the client origin is converted too and
        // subtracted to get the field's place in the dialog.
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(edit.left - origin.x, 200);
        EXPECT_EQ(edit.top - origin.y, 16);
        EXPECT_EQ(edit.right - edit.left, 120);
        EXPECT_EQ(edit.bottom - edit.top, 24);
        RECT frame;
        GetWindowRect(dialog, &frame);
        EXPECT_EQ(origin.y - frame.top, GetSystemMetrics(SM_CYCAPTION) - 1 + GetSystemMetrics(SM_CYDLGFRAME));
        EndDialog(dialog, 1);
    });
    DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
}

// Logs like the usual procedure, but the nested button opens a second modal dialog owned by this
// one. The inner DialogBox blocks inside the handling of WM_COMMAND, so the outer procedure is
// still in that message while the inner loop runs.
BOOL NestingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({message, wParam, lParam});
    if (message == WM_COMMAND && wParam == 205) {
        int inner = DialogBox(TestInstance(), "Inner", dialog, LoggingDialogProc);
        // A marker of the test's own: its place in the log shows when the inner run returned, and
        // its wParam holds the result.
        Log().push_back({WM_USER + 100, static_cast<WPARAM>(inner), 0});
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

TEST_F(Dialogs, TheQuitMessageEndsEveryNestedRun)
{
    HWND outer{};
    driver.Then([&] {
        outer = ActiveDialog();
        driver.Click(GetDlgItem(outer, IdNestedButton));
    });
    // Queued before either dialog exists. It runs once the click from the first step has opened
    // the inner dialog, in that dialog's loop.
    driver.Then([&] {
        HWND inner = ActiveDialog();
        EXPECT_NE(inner, outer);
        // The owner is disabled while its modal dialog runs.
        EXPECT_FALSE(IsWindowEnabled(outer));
        EXPECT_EQ(GetParent(inner), outer);
        // Nothing calls EndDialog in this test, so both runs must end through the quit message
        // alone, each returning 7.
        PostQuitMessage(7);
    });
    int result = DialogBox(TestInstance(), "AllControls", nullptr, NestingProc);
    EXPECT_EQ(result, 7);
    // Outer opens, its button opens the inner dialog, the quit message ends the inner run
    // (which returns the quit code) and then the outer one.
    ExpectSequence(LoggedMessages({WM_INITDIALOG, WM_COMMAND, WM_USER + 100}),
        {{WM_INITDIALOG}, {WM_COMMAND, true}, {WM_COMMAND}, {WM_COMMAND, true}, {WM_INITDIALOG}, {WM_USER + 100}},
        "nested dialog ended by quit"); // the optional commands are the edit field's focus news
    bool innerReturned = false;
    for (const Logged& l : Log())
        innerReturned |= l.message == WM_USER + 100 && l.wParam == 7;
    EXPECT_TRUE(innerReturned);
    // The quit message is still there for the program's own loop.
    MSG msg;
    // GetMessage answers FALSE for WM_QUIT. The modal loops must therefore have passed the message
    // on instead of swallowing it. This call also removes it from the queue.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 7);
}

TEST_F(Dialogs, KeyboardEnterEscapeTabAndMnemonics)
{
    struct Case {
        const char* name;
        std::function<void(TestDriver&)> keys;
        int result;
    };
    const Case cases[] = {
        {"Enter presses the default button", [](TestDriver& d) { d.Key(VK_RETURN); }, IDOK},
        {"Escape is Cancel", [](TestDriver& d) { d.Key(VK_ESCAPE); }, IDCANCEL},
        {"Enter on a focused button presses it",
            [](TestDriver& d) {
                // Without this move the focus would stay in the edit field and Enter would press
                // OK, as in the first case.
                SetFocus(GetDlgItem(GetActiveWindow(), IDCANCEL));
                d.Key(VK_RETURN);
            },
            IDCANCEL},
    };
    for (const Case& c : cases) {
        // The step refers to the loop's case, which is fine because it runs inside the DialogBox
        // call on the next line.
        driver.Then([&] { c.keys(driver); });
        EXPECT_EQ(DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc), c.result) << c.name;
    }

    // Tab walks the tab stops in template order and wraps; Shift+Tab goes back.
    std::vector<int> visited;
    driver.Then([&] {
        HWND dialog = ActiveDialog();
        visited.push_back(GetDlgCtrlID(GetFocus()));
        for (int i = 0; i < 5; ++i)
            driver.Key(VK_TAB);
        // The dialog handle is captured by value, since this step's locals are gone when the next
        // one runs. The visited list belongs to the test body, which waits in DialogBox, so a
        // reference will do.
        driver.Next([&, dialog] {
            visited.push_back(GetDlgCtrlID(GetFocus()));
            // Shift+Tab from the first stop wraps backwards to the last one, 205.
            driver.Key(VK_TAB, false, true);
            driver.Next([&, dialog] {
                visited.push_back(GetDlgCtrlID(GetFocus()));
                EndDialog(dialog, 1);
            });
        });
    });
    DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
    // Stops: edit 201, list 204, OK 1, Cancel 2, Nested 205; five tabs come back to the edit.
    EXPECT_EQ(visited, (std::vector<int>{201, 201, 205}));

    // A letter typed into the edit field is text; Alt with the letter is the mnemonic of "&Nested".
    driver.Then([&] {
        driver.Type("N");
        driver.Next([&] {
            EXPECT_EQ(driver.Text(GetDlgItem(ActiveDialog(), IdNameField)), "n"); // the field keeps lower case
            // Typing makes the field send commands of its own, which must not be counted with the
            // mnemonic's.
            Log().clear();
            driver.Key('N', true);
            driver.Next([&] {
                // Exactly one command: had the mnemonic moved the focus, the field's EN_KILLFOCUS
                // would be a second one.
                EXPECT_EQ(LoggedMessages({WM_COMMAND}), std::vector<UINT>{WM_COMMAND});
                for (const Logged& l : Log()) {
                    if (l.message == WM_COMMAND) {
                        EXPECT_EQ(l.wParam, 205);
                    }
                }
                EndDialog(ActiveDialog(), 1);
            });
        });
    });
    DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
}

TEST_F(Dialogs, FocusGoesToTheFirstTabStopOnlyWhenInitialisationSaysSo)
{
    // Static because the dialog procedure cannot capture. It has to be set before each DialogBox
    // call.
    static bool answer;
    auto proc = [](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            // Cancel is focused in both rounds. TRUE lets the dialog manager move the focus on to
            // the first tab stop, 201; FALSE leaves it on Cancel.
            SetFocus(GetDlgItem(dialog, IDCANCEL));
            return answer;
        }
        return FALSE;
    };
    for (bool initAnswer : {true, false}) {
        answer = initAnswer;
        int focused = 0;
        driver.Then([&] {
            focused = GetDlgCtrlID(GetFocus());
            EndDialog(ActiveDialog(), 1);
        });
        DialogBox(TestInstance(), "AllControls", nullptr, proc);
        EXPECT_EQ(focused, initAnswer ? 201 : IDCANCEL) << initAnswer;
    }
}

// When the dialog manager moves the focus into an edit field, the field's text is
// selected and what is typed replaces it; a click only places the caret.
// A procedure that sets no focus and answers FALSE leaves the first focus to
// the dialog's activation, which is as much the dialog manager's move.
TEST_F(Dialogs, TheDialogManagersFocusSelectsAnEditFieldsText)
{
    static BOOL initialisationAnswer;
    auto proc = [](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            SetDlgItemText(dialog, IdNameField, "30");
            return initialisationAnswer;
        }
        return FALSE;
    };
    struct Case {
        const char* name;
        std::function<void(TestDriver&, HWND dialog, HWND edit)> move; // leaves the caret inside the text first
        const char* typed;
        BOOL answer = TRUE; // what the procedure answers WM_INITDIALOG
    };
    auto caretInside = [](HWND edit) { SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(1, 1)); };
    const Case cases[] = {
        {"the first focus", [](TestDriver&, HWND, HWND) {}, "7"},
        {"the first focus, left to the activation", [](TestDriver&, HWND, HWND) {}, "7", FALSE},
        {"Tab from the last stop",
            [&](TestDriver& d, HWND dialog, HWND edit) {
                caretInside(edit);
                SetFocus(GetDlgItem(dialog, IdNestedButton));
                d.Key(VK_TAB);
            },
            "7"},
        {"Shift+Tab from the list",
            [&](TestDriver& d, HWND dialog, HWND edit) {
                caretInside(edit);
                SetFocus(GetDlgItem(dialog, IdFaceList));
                d.Key(VK_TAB, false, true);
            },
            "7"},
        {"WM_NEXTDLGCTL",
            [&](TestDriver&, HWND dialog, HWND edit) {
                caretInside(edit);
                SetFocus(GetDlgItem(dialog, IDOK));
                SendMessage(dialog, WM_NEXTDLGCTL, edit.value, TRUE);
            },
            "7"},
        {"a click after the text",
            [&](TestDriver& d, HWND dialog, HWND edit) {
                SetFocus(GetDlgItem(dialog, IDOK));
                RECT r;
                GetClientRect(edit, &r);
                d.ClickClient(edit, {r.right - 3, r.bottom / 2});
            },
            "307"},
    };
    for (const Case& c : cases) {
        std::string text;
        initialisationAnswer = c.answer;
        driver.Then([&] {
            HWND dialog = ActiveDialog();
            HWND edit = GetDlgItem(dialog, IdNameField);
            c.move(driver, dialog, edit);
            driver.Next([&, dialog, edit] {
                EXPECT_EQ(GetFocus(), edit) << c.name;
                driver.Type("7");
                driver.Next([&, dialog, edit] {
                    text = driver.Text(edit);
                    EndDialog(dialog, 1);
                });
            });
        });
        DialogBox(TestInstance(), "AllControls", nullptr, proc);
        EXPECT_EQ(text, c.typed) << c.name;
    }
}

// Ends the dialog with the number of whichever button was pressed.
BOOL AnyButtonEndsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(static_cast<DWORD>(lParam)) == BN_CLICKED) {
        EndDialog(dialog, LOWORD(static_cast<DWORD>(wParam)));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

TEST_F(Dialogs, TheThickFrameFollowsTheFocusAndSaysWhatEnterPresses)
{
    // Which buttons are drawn with the thick frame ('D') as the focus moves, and
    // what Enter presses in the end. A template may give several buttons the thick
    // frame: the first of them is the default, and the others keep their frame.
    enum class Move { Opened, Focus, SetDefault };
    struct Step {
        Move move;
        int id;
        const char* frames; // read after the move, once the dialog has painted
    };
    struct Case {
        const char* name;
        const char* dialog;
        std::vector<int> buttons;
        std::vector<Step> steps;
        int enter;
    };
    const std::vector<int> all{IDOK, IDCANCEL, IdNestedButton};
    const std::vector<int> many{IDOK, IdFirstColourButton, IdSecondColourButton, IdLastButton};
    const Case cases[] = {
        {"one default", "AllControls", all,
            {{Move::Opened, 0, "D--"}, {Move::Focus, IDCANCEL, "-D-"}, {Move::Focus, IdNestedButton, "--D"},
                {Move::Focus, IdFaceList, "D--"}},
            IDOK},
        {"every button a default", "ManyDefaults", many,
            {{Move::Opened, 0, "DDDD"}, {Move::Focus, IdFirstColourButton, "-DDD"},
                {Move::Focus, IdSecondColourButton, "-DDD"}, {Move::Focus, IdDelayEdit, "DDDD"}},
            IDOK},
        {"a focused button is pressed, whatever the default", "ManyDefaults", many,
            {{Move::Focus, IdDelayEdit, "DDDD"}, {Move::Focus, IdLastButton, "-DDD"}}, IdLastButton},
        {"DM_SETDEFID takes the old default's frame for good", "ManyDefaults", many,
            {{Move::Focus, IdDelayEdit, "DDDD"}, {Move::SetDefault, IdSecondColourButton, "-DDD"},
                {Move::Focus, IdFirstColourButton, "-D-D"}, {Move::Focus, IdDelayEdit, "-DDD"}},
            IdSecondColourButton},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        auto look = [&] {
            std::string frames;
            for (int id : c.buttons) {
                HWND button = GetDlgItem(ActiveDialog(), id);
                RECT r;
                GetClientRect(button, &r);
                // The second line of the frame is black only in the thick one.
                frames += driver.PixelAtClient(button, {r.right / 2, 1}) == 0 ? 'D' : '-';
            }
            seen.push_back(frames);
        };
        for (const Step& step : c.steps) {
            driver.Then([&] {
                HWND dialog = ActiveDialog();
                if (step.move == Move::Focus)
                    SetFocus(GetDlgItem(dialog, step.id));
                else if (step.move == Move::SetDefault)
                    SendMessage(dialog, DM_SETDEFID, static_cast<WPARAM>(step.id), 0);
            });
            driver.Then(look);
        }
        driver.Then([&] { driver.Key(VK_RETURN); });
        EXPECT_EQ(DialogBox(TestInstance(), c.dialog, nullptr, AnyButtonEndsDialogProc), c.enter) << c.name;
        std::vector<std::string> expected;
        for (const Step& step : c.steps)
            expected.push_back(step.frames);
        EXPECT_EQ(seen, expected) << c.name;
    }
}

TEST_F(Dialogs, NoProcedureInstanceMeansNoDialog)
{
    // Makes just the next MakeProcInstance fail. The later call succeeds again and yields the
    // procedure itself.
    FailNextProcInstances(1);
    DLGPROC proc = MakeProcInstance<DLGPROC>(LoggingDialogProc, TestInstance());
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(DialogBox(TestInstance(), "AllControls", nullptr, proc), -1);
    EXPECT_EQ(MakeProcInstance<DLGPROC>(LoggingDialogProc, TestInstance()), &LoggingDialogProc);
    EXPECT_EQ(DialogBox(TestInstance(), "NoSuchTemplate", nullptr, LoggingDialogProc), -1);
    // Neither failed call got far enough to send the procedure a message.
    EXPECT_TRUE(Log().empty());
}

TEST_F(Dialogs, ItemHelpers)
{
    driver.Then([&] {
        HWND dialog = ActiveDialog();
        SetDlgItemText(dialog, IdNameField, "hello");
        // Room for three characters and the terminator: "hello" is cut to "hel", and the returned
        // 3 does not count the terminator.
        char text[4];
        EXPECT_EQ(GetDlgItemText(dialog, IdNameField, text, sizeof text), 3);
        EXPECT_STREQ(text, "hel");
        SetDlgItemInt(dialog, IdNameField, 4045, FALSE);
        // Starts as FALSE so that the TRUE below must come from the call.
        BOOL ok = FALSE;
        EXPECT_EQ(GetDlgItemInt(dialog, IdNameField, &ok, FALSE), 4045);
        EXPECT_TRUE(ok);
        SetDlgItemText(dialog, IdNameField, "12abc");
        // A number followed by letters is refused as a whole: the result is 0, not 12, and the
        // flag turns from TRUE to FALSE.
        EXPECT_EQ(GetDlgItemInt(dialog, IdNameField, &ok, FALSE), 0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
        EXPECT_EQ(SendDlgItemMessage(dialog, IdFaceList, LB_GETCOUNT, 0, 0), 0);
        EndDialog(dialog, 1);
    });
    DialogBox(TestInstance(), "AllControls", nullptr, LoggingDialogProc);
}

} // namespace
} // namespace w16
