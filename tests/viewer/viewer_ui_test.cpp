// The viewer through the headless driver: the picture window's placement,
// countdown, clicks, abort question, painting at each bit depth, malformed
// pictures, the boxes, the About box, and the next program.
#include "fixture.h"
#include "user/desktop.h"
#include "viewer/ui/mainbox.h"
#include "viewer/ui/media.h"
#include "viewer/ui/messagebox.h"

// --- Placement and look ------------------------------------------------------------------

TEST_F(Viewer, OpensCentredOnThePictureHeightWithTheCaptionBelow)
{
    const struct {
        SIZE screen;
        int width, height;
        DWORD flags;
        RECT expected;
    } cases[] = {
        {{640, 480}, 640, 480, 0, {0, 0, 640, 500}},
        {{1024, 768}, 1200, 900, 0, {-88, -66, 1112, 854}},      // larger than the screen: over both edges
        {{1024, 768}, 101, 51, 0, {461, 358, 562, 429}},         // odd differences round toward zero
        {{1024, 768}, 300, 200, NoBorder, {362, 284, 662, 484}}, // exactly the picture
        {{1024, 768}, 0, 0, 0, {512, 384, 512, 404}},
    };
    for (const auto& c : cases) {
        NewDriver(c.screen);
        driver->Then([&] {
            EXPECT_EQ(WindowRect(), c.expected) << c.width << " x " << c.height;
            const LONG style = GetWindowLong(Window(), GWL_STYLE);
            EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, !(c.flags & NoBorder));
            EXPECT_EQ(driver->Text(Window()), "Picture");
            Close();
        });
        EXPECT_EQ(Run(Record().Size(c.width, c.height, 8).Flags(c.flags)), 0);
    }
}

TEST_F(Viewer, TitleBackgroundAndMenuComeFromTheRecord)
{
    const struct {
        DWORD flags;
        const char* commandLine;
        const char* mediaFile;
        const char* playText; // nullptr: no third item
        Pixel background;
    } cases[] = {
        {PaletteBackground, "", "chime.WAV", "&Sound", PixelFromColor(RGB(0, 0, 191))},
        {0, "", "tune.mid", "&Music", LightGreyPixel},
        {0x00200000, "film.avi", "", "&Movie", LightGreyPixel}, // upper bits mean nothing
        {NoBorder, "", "notes.txt", nullptr, LightGreyPixel},
        {0, "", "", nullptr, LightGreyPixel},
    };
    for (const auto& c : cases) {
        NewDriver();
        Record record = Record()
                            .Size(60, 40, 4)
                            .Flags(c.flags)
                            .Text(PictureField::Title, "Sunset")
                            .Text(PictureField::MediaFile, c.mediaFile);
        record.Word(PictureField::BackgroundIndex, 4).Palette({{}, {}, {}, {}, {0, 0, 191}});
        driver->Then([&] {
            HWND window = Window();
            EXPECT_EQ(driver->Text(window), "Sunset");
            RECT client;
            GetClientRect(window, &client);
            EXPECT_EQ(driver->PixelAtClient(window, {client.right - 1, client.bottom - 1}), c.background)
                << c.mediaFile;
            EXPECT_EQ(MenuText(window, CmdAbout), "&About...");
            EXPECT_EQ(MenuText(window, CmdPlayMedia), c.playText ? c.playText : "") << c.mediaFile;
            Close();
        });
        Run(record, std::nullopt, c.commandLine); // no picture: the background alone
    }
}

// --- The countdown and clicks ------------------------------------------------------------

TEST_F(Viewer, TheCountdownClosesOnTickDelayPlusOne)
{
    for (int delay : {0, 3}) {
        NewDriver();
        int ticks = 0;
        // Ticks until the window goes, but never past ten: a window that stays is a failure, not a hang.
        std::function<void()> tick = [&] {
            if (ticks == 10)
                return Close();
            ++ticks;
            driver->Clock().Advance(1s);
            driver->RunUntilIdle();
            if (!QuitPosted())
                driver->Then(tick);
        };
        driver->Then(tick);
        EXPECT_EQ(Run(Record().Size(8, 8, 24).Flags(CloseAfterDelay).Delay(delay)), 0);
        EXPECT_EQ(ticks, delay + 1) << "delay " << delay;
    }
    // Without the flag the delay means nothing.
    NewDriver();
    driver->Then([&] {
        driver->Clock().Advance(5s);
        driver->RunUntilIdle();
        EXPECT_FALSE(QuitPosted());
        Close();
    });
    Run(Record().Size(8, 8, 24).Delay(1));
}

TEST_F(Viewer, ALeftClickClosesOnlyWithCloseOnClick)
{
    for (DWORD flags : {DWORD{0}, CloseOnClick}) {
        NewDriver();
        driver->Then([&] {
            driver->ClickClient(Window(), {2, 2});
            driver->RunUntilIdle();
            EXPECT_EQ(QuitPosted(), flags == CloseOnClick);
            if (!QuitPosted())
                Close();
        });
        Run(Record().Size(40, 40, 24).Flags(flags));
    }
}

TEST_F(Viewer, TheAbortQuestionEndsTheSequenceOnYesAndNotOnNo)
{
    const struct {
        DWORD flags;
        UINT answer; // the button clicked in the question
        bool closedByClick;
        bool nextRuns;
    } cases[] = {
        {0, IDYES, true, false},
        {0, IDNO, false, true}, // closed afterwards by hand: the next program runs
        {CloseOnClick, IDNO, true, true},
        {CloseOnClick, IDYES, true, false},
    };
    for (const auto& c : cases) {
        fs::remove(root / "next-ran");
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            driver->Next([&, window] {
                HWND box = Window();
                ASSERT_NE(box, window);
                EXPECT_EQ(driver->Text(GetDlgItem(box, IdBoxText)), "Do you want to abort the current image sequence?");
                driver->Click(GetDlgItem(box, static_cast<int>(c.answer)));
            });
            ClickWithRightHeld();
            EXPECT_EQ(QuitPosted(), c.closedByClick);
            if (!QuitPosted())
                Close();
        });
        Run(Record().Size(40, 40, 24).Flags(c.flags).Text(PictureField::NextProgram, NextProgram()));
        EXPECT_EQ(NextRan(), c.nextRuns) << c.flags << " " << c.answer;
    }
}

TEST_F(Viewer, TheRightButtonAsksNothingWithoutANextProgramAndCloseRunsOnce)
{
    driver->Then([&] {
        ClickWithRightHeld(); // no question: a step for it would be left over
        EXPECT_TRUE(QuitPosted()) << "CloseOnClick still closes";
        // A queued tick and another click while closing change nothing more.
        Close();
        SendMessage(Window(), WM_TIMER, 1, 0);
    });
    EXPECT_EQ(Run(Record().Size(40, 40, 24).Flags(CloseOnClick | CloseAfterDelay)), 0);
}

// --- Painting ----------------------------------------------------------------------------

TEST_F(Viewer, EachBitDepthIsPaintedWithItsColours)
{
    const int width = 21; // not a multiple of 8, so rows are padded
    const int height = 9;
    for (int bits : {1, 4, 8, 24}) {
        const std::vector<Colour> palette = Colours(bits == 24 ? 45 : 1 << bits);
        const auto index = [&](int x, int y) { return (x + width * y) % static_cast<int>(palette.size()); };
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            RECT client;
            GetClientRect(window, &client);
            // The thin border takes a pixel on each side of the picture's size.
            EXPECT_EQ(client, (RECT{0, 0, width - 2, height - 2}));
            for (int y = 0; y < client.bottom; ++y) {
                for (int x = 0; x < client.right; ++x)
                    EXPECT_EQ(driver->PixelAtClient(window, {x, y}),
                        PixelOf(palette[static_cast<std::size_t>(index(x, y))]))
                        << bits << " bits at " << x << ", " << y;
            }
            Close();
        });
        Run(Record().Size(width, height, bits).Palette(palette).Flags(NoBorder),
            Picture(width, height, bits, palette, index));
    }
}

TEST_F(Viewer, MaximisedThePictureIsCentredOnlyWithCentreWhenMaximised)
{
    const std::vector<Colour> red = {{255, 0, 0}, {0, 0, 255}};
    for (DWORD centre : {DWORD{0}, CentreWhenMaximised}) {
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            EXPECT_TRUE(IsZoomed(window));
            RECT client;
            GetClientRect(window, &client);
            const POINT middle{client.right / 2, client.bottom / 2};
            const POINT corner{0, 0};
            EXPECT_EQ(driver->PixelAtClient(window, centre ? middle : corner), PixelFromColor(RGB(255, 0, 0)));
            EXPECT_EQ(driver->PixelAtClient(window, centre ? corner : middle), LightGreyPixel);
            Close();
        });
        Run(Record().Size(8, 8, 1).Palette(red).Flags(StartMaximised | centre),
            Picture(8, 8, 1, red, [](int, int) { return 0; }));
    }
}

TEST_F(Viewer, MalformedPicturesShowWhatTheyCanAndNoMore)
{
    const std::vector<Colour> palette = Colours(256);
    const auto stripes = [](int, int y) { return y + 1; };
    const Pixel row1 = PixelOf(palette[1]);
    const Pixel lastRow = PixelOf(palette[8]);
    std::vector<BYTE> whole = Picture(16, 8, 8, palette, stripes);
    // Rows are bottom-up: the lowest rows come first after the table.
    std::vector<BYTE> lowerHalf(whole.begin(), whole.end() - 16 * 4);
    std::vector<BYTE> headerOnly(whole.begin(), whole.begin() + 40);
    std::vector<BYTE> headerLying = whole;
    reinterpret_cast<BITMAPINFOHEADER*>(headerLying.data())->biHeight = -30000; // the record wins over the header
    reinterpret_cast<BITMAPINFOHEADER*>(headerLying.data())->biWidth = 30000;

    const struct {
        const char* what;
        int width, height, bits;
        std::optional<std::vector<BYTE>> picture;
        std::optional<Pixel> top;    // client (0, 0)
        std::optional<Pixel> bottom; // client (0, 7)
    } cases[] = {
        {"whole", 16, 8, 8, whole, row1, lastRow},
        {"the lower half of the rows", 16, 8, 8, lowerHalf, LightGreyPixel, lastRow},
        {"a header alone", 16, 8, 8, headerOnly, LightGreyPixel, LightGreyPixel},
        {"a header that lies", 16, 8, 8, headerLying, row1, lastRow},
        {"a record far larger than the bitmap", 1000, 700, 24, whole, LightGreyPixel, LightGreyPixel},
        {"bit count 2", 16, 8, 2, whole, LightGreyPixel, LightGreyPixel},
        {"bit count 32", 16, 8, 32, whole, LightGreyPixel, LightGreyPixel},
        {"0 x 0", 0, 0, 8, whole, LightGreyPixel, LightGreyPixel},
        {"negative size", -16, -8, 8, whole, LightGreyPixel, LightGreyPixel},
        {"no picture", 16, 8, 8, std::nullopt, LightGreyPixel, LightGreyPixel},
        {"an empty picture", 16, 8, 8, std::vector<BYTE>{}, LightGreyPixel, LightGreyPixel},
    };
    for (const auto& c : cases) {
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            RECT client;
            GetClientRect(window, &client);
            if (c.top && client.right > 0 && client.bottom > 7) {
                EXPECT_EQ(driver->PixelAtClient(window, {0, 0}), *c.top) << c.what;
                EXPECT_EQ(driver->PixelAtClient(window, {0, 7}), *c.bottom) << c.what;
            }
            Close();
        });
        EXPECT_EQ(Run(Record().Size(c.width, c.height, c.bits).Palette(palette).Flags(NoBorder), c.picture), 0)
            << c.what;
    }
}

// --- The boxes ---------------------------------------------------------------------------

TEST_F(Viewer, TheQuestionAnswersYesOnlyThroughYesAndTheMessageClosesOnEnter)
{
    ViewerInstance = Prepare(std::nullopt, std::nullopt);
    const struct {
        std::function<void(HWND box)> answer;
        bool yes;
    } cases[] = {
        {[&](HWND) { driver->Key(VK_RETURN); }, true}, // Yes is the default
        {[&](HWND) { driver->Key(VK_ESCAPE); }, false},
        {[&](HWND box) { driver->Click(GetDlgItem(box, IDNO)); }, false},
        {[&](HWND box) { driver->Click(GetDlgItem(box, IDYES)); }, true},
    };
    for (const auto& c : cases) {
        driver->Then([&] {
            HWND box = Window();
            EXPECT_EQ(driver->Text(box), "Message");
            EXPECT_EQ(driver->Text(GetDlgItem(box, IdBoxText)), "Go on?");
            EXPECT_EQ(driver->Text(GetDlgItem(box, IDYES)), "Yes");
            EXPECT_EQ(driver->Text(GetDlgItem(box, IDNO)), "No");
            c.answer(box);
        });
        EXPECT_EQ(AskYesNo(ViewerBoxes(), HWND{}, "Go on?") == IDYES, c.yes);
    }
    for (UINT key : {UINT{VK_RETURN}, UINT{VK_ESCAPE}}) {
        bool shown = false;
        driver->Then([&] {
            HWND box = Window();
            EXPECT_EQ(driver->Text(box), "Message");
            EXPECT_EQ(driver->Text(GetDlgItem(box, IdBoxText)), "Something happened.");
            shown = true;
            driver->Key(key);
        });
        ShowMessage(ViewerBoxes(), HWND{}, "Something happened.");
        EXPECT_TRUE(shown);
    }
    // Without a box to show, the question counts as answered Yes.
    FailNextProcInstances(1);
    EXPECT_EQ(AskYesNo(ViewerBoxes(), HWND{}, "Go on?"), IDYES);
}

TEST_F(Viewer, TheAboutBoxShowsTheTextAndNamesTheMediaButton)
{
    const struct {
        const char* commandLine;
        const char* buttonText;
        bool enabled;
    } cases[] = {
        {"chime.wav", "Sound", true},
        {"TUNE.MID", "Music", true},
        {"c:\\films\\film.avi", "Movie", true},
        {"notes.txt", "Effect", false},
        {"", "Effect", false},
    };
    for (const auto& c : cases) {
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            driver->Next([&, window] {
                HWND box = Window();
                ASSERT_NE(box, window);
                EXPECT_EQ(driver->Text(box), "About...");
                EXPECT_EQ(driver->Text(GetDlgItem(box, IdAboutText)), "Drawn by us.");
                HWND effect = GetDlgItem(box, IdAboutEffect);
                EXPECT_EQ(driver->Text(effect), c.buttonText) << c.commandLine;
                EXPECT_EQ(IsWindowEnabled(effect), c.enabled) << c.commandLine;
                driver->Key(VK_ESCAPE); // not handled: the box stays
                driver->Next([&, box] {
                    EXPECT_EQ(Window(), box);
                    driver->Key(VK_RETURN);
                });
            });
            SendMessage(window, WM_SYSCOMMAND, CmdAbout, 0);
            EXPECT_EQ(Window(), window);
            Close();
        });
        Run(Record().Size(8, 8, 24).Text(PictureField::AboutText, "Drawn by us."), std::nullopt, c.commandLine);
    }
}

// --- Start and hand-over -----------------------------------------------------------------

TEST_F(Viewer, TheNextProgramStartsWhenItsExactPathExists)
{
    const std::string script = NextProgram();
    fs::copy_file(script, root / "with blank.sh");
    const struct {
        std::string next;
        bool runs;
    } cases[] = {
        {script, true},
        {"next.sh", true},          // relative to the current directory
        {"with blank.sh", true},    // the whole text is the program's path
        {script + " --now", false}, // arguments make a path that does not exist
        {"next", false},            // no search, no ending added
        {"", false},
    };
    for (const auto& c : cases) {
        fs::remove(root / "next-ran");
        NewDriver();
        driver->Then([&] { Close(); });
        Run(Record().Size(8, 8, 24).Text(PictureField::NextProgram, c.next));
        EXPECT_EQ(NextRan(), c.runs) << c.next;
    }
}

// What the layer does when the session ends (user/session_end.h): there once
// in a process, here once in each case.
static void EndTheSession()
{
    const std::vector<HWND> windows(TopLevelWindows().begin(), TopLevelWindows().end());
    for (HWND window : windows) {
        if (IsWindow(window))
            SendMessage(window, WM_ENDSESSION, TRUE, 0);
    }
    PostQuitMessage(0);
}

// The session's end (a signal, the display gone) ends the viewer without the
// hand-over, wherever it finds the window: showing its picture, or asking the
// abort question. Only the user's close, a click and the delay hand over.
TEST_F(Viewer, TheSessionsEndStartsNoNextProgram)
{
    const struct {
        const char* when;
        bool inTheQuestion;
    } cases[] = {
        {"showing the picture", false},
        {"asking the abort question", true},
    };
    for (const auto& c : cases) {
        fs::remove(root / "next-ran");
        NewDriver();
        driver->Then([&] {
            HWND window = Window();
            if (!c.inTheQuestion)
                return EndTheSession();
            driver->Next([&, window] {
                ASSERT_NE(Window(), window);
                EndTheSession();
            });
            ClickWithRightHeld();
        });
        EXPECT_EQ(Run(Record().Size(40, 40, 24).Flags(CloseOnClick).Text(PictureField::NextProgram, NextProgram())), 0)
            << c.when;
        EXPECT_FALSE(NextRan()) << c.when;
    }
}

TEST_F(Viewer, WithoutARecordTheWindowStillOpensAndEndsQuietly)
{
    driver->Then([&] {
        EXPECT_EQ(WindowRect(), (RECT{512, 384, 512, 404}));
        EXPECT_EQ(driver->Text(Window()), "Picture");
        EXPECT_EQ(MenuText(Window(), CmdPlayMedia), "&Music") << "the command line names the media";
        EXPECT_STREQ(MediaFileName, "tune.mid");
        Close();
    });
    EXPECT_EQ(VolmirexMain(Prepare(std::nullopt, std::nullopt), HINSTANCE{}, "tune.mid", SW_SHOWNORMAL), 0);
    EXPECT_EQ(PictureRecord.Flags(), 0u);
}

TEST_F(Viewer, TheRecordsMediaFileWinsOverTheCommandLine)
{
    driver->Then([&] {
        EXPECT_STREQ(MediaFileName, "film.avi");
        Close();
    });
    Run(Record().Size(8, 8, 24).Text(PictureField::MediaFile, "film.avi"), std::nullopt, "tune.mid");
}
