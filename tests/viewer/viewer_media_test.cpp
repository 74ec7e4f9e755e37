// The viewer's media through MCI on the null audio output, with the clock moved
// by hand: the extension rule deciding what is played, error boxes, the wave
// fallback to sndPlaySound, the play command greyed while the picture window's
// media plays, and the About box's button with its stop on OK.
#include "../platform/mmsystem/wave_writer.h"
#include "avi_maker.h"
#include "fixture.h"
#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/null_audio.h"
#include "viewer/ui/media.h"

namespace {

// The null output whose first `failures` streams cannot start: a sound device
// that refuses MCI's play but takes sndPlaySound's.
class RefusingOutput final : public AudioOutput {
public:
    explicit RefusingOutput(int failures) : m_failures(failures) {}
    bool Open() override { return true; }
    int Rate() const override { return m_null.Rate(); }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override
    {
        if (m_failures > 0) {
            --m_failures;
            return 0;
        }
        return m_null.Start(std::move(source), std::move(finished));
    }
    void Stop(unsigned stream) override { m_null.Stop(stream); }
    std::uint64_t PlayedFrames(unsigned stream) const override { return m_null.PlayedFrames(stream); }
    std::size_t Streams() const { return m_null.Streams(); }

private:
    NullAudioOutput m_null;
    int m_failures;
};

// An output that finds no sound device, as SDL's on a machine without a sound card.
class NoSoundDevice final : public AudioOutput {
public:
    bool Open() override { return false; }
    int Rate() const override { return 0; }
    unsigned Start(std::shared_ptr<SampleSource>, std::function<void()>) override { return 0; }
    void Stop(unsigned) override {}
    std::uint64_t PlayedFrames(unsigned) const override { return 0; }
};

std::string ErrorText(MCIERROR error)
{
    char text[129] = "";
    mciGetErrorString(error, text, sizeof text);
    return text;
}

class ViewerMedia : public Viewer {
protected:
    void SetUp() override
    {
        Viewer::SetUp();
        InstallOutput(std::make_unique<NullAudioOutput>());
        ViewerInstance = Prepare(std::nullopt, std::nullopt);
    }
    void TearDown() override
    {
        sndPlaySound(nullptr, 0);
        InstallAudioOutput(nullptr);
        Viewer::TearDown();
    }
    template <class Output>
    Output* InstallOutput(std::unique_ptr<Output> output)
    {
        Output* kept = output.get();
        InstallAudioOutput(std::move(output));
        return kept;
    }
    // A half-second tone in the current directory.
    std::string Tone(const std::string& name = "tone.wav")
    {
        const w16::testing::Bytes wave = w16::testing::PcmWave(22050, 1, 16, w16::testing::Sine(22050, 1, 440, 11025));
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
        return name;
    }
    // A movie with sound in the current directory, `seconds` long at 10 pictures a second.
    std::string Movie(const std::string& name, int seconds)
    {
        EXPECT_TRUE(MakeAvi((root / name).string(), MovieRecipe{.pictures = 10 * seconds}));
        return name;
    }
    bool PlayGrey(HWND window)
    {
        return (GetMenuState(GetSystemMenu(window, FALSE), CmdPlayMedia, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    // The box that an error opens: its text, then Enter closes it.
    void ExpectBox(const std::string& text)
    {
        driver->Then([this, text] {
            EXPECT_EQ(driver->Text(GetDlgItem(Window(), IdBoxText)), text);
            driver->Key(VK_RETURN);
        });
    }
};

} // namespace

TEST_F(ViewerMedia, TheExtensionChoosesWhatPlaysAndMissingFilesAreReported)
{
    Tone("Tone.Wav");
    const struct {
        const char* name;
        bool plays;
        bool box; // the file-not-found box
    } cases[] = {
        {"Tone.Wav", true, false},
        {"tone.wav", true, false}, // names are matched without regard to case
        {"missing.wav", false, true},
        {"missing.MID", false, true},
        {"missing.avi", false, true},
        {"  missing.avi", false, true},
        {"Tone.Wav.txt", false, false}, // not media: nothing, not even a box
        {"", false, false},
    };
    for (const auto& c : cases) {
        if (c.box)
            ExpectBox(ErrorText(MCIERR_FILE_NOT_FOUND));
        const int device = PlayMediaFile(HWND{}, c.name);
        EXPECT_EQ(device != NoMediaDevice, c.plays) << c.name;
        if (device != NoMediaDevice)
            mciSendCommand(static_cast<MCIDEVICEID>(device), MCI_CLOSE, MCI_WAIT, 0);
    }
}

TEST_F(ViewerMedia, AWaveThatMciCannotPlayIsHeardThroughSndPlaySoundWithoutABox)
{
    const std::string tone = Tone();
    RefusingOutput* output = InstallOutput(std::make_unique<RefusingOutput>(1));
    EXPECT_EQ(PlayWaveFile(tone.c_str(), HWND{}), NoMediaDevice); // a box would stop the test: none is scripted
    EXPECT_EQ(output->Streams(), 1u) << "sndPlaySound plays it";
    sndPlaySound(nullptr, 0);

    // When sndPlaySound cannot either, MCI's play error is shown.
    InstallOutput(std::make_unique<RefusingOutput>(2));
    ExpectBox(ErrorText(MCIERR_HARDWARE));
    EXPECT_EQ(PlayWaveFile(tone.c_str(), HWND{}), NoMediaDevice);
}

TEST_F(ViewerMedia, ThePlayCommandIsGreyWhileThePictureWindowsMediaPlays)
{
    const std::string tone = Tone();
    NullAudioOutput* output = InstallOutput(std::make_unique<NullAudioOutput>());
    driver->Then([&] {
        HWND window = Window();
        EXPECT_TRUE(PlayGrey(window)) << "played at start";
        EXPECT_EQ(output->Streams(), 1u);
        driver->Advance(600ms, 100ms);
        EXPECT_FALSE(PlayGrey(window)) << "the end's notification let the device go";
        EXPECT_EQ(output->Streams(), 0u);
        // Once more from the system menu; the close stops it.
        SendMessage(window, WM_SYSCOMMAND, CmdPlayMedia, 0);
        EXPECT_TRUE(PlayGrey(window));
        EXPECT_EQ(output->Streams(), 1u);
        Close();
        EXPECT_EQ(output->Streams(), 0u);
    });
    Run(Record().Size(40, 40, 24).Flags(PlayAtStart), std::nullopt, tone.c_str());
}

TEST_F(ViewerMedia, TheAboutBoxesButtonPlaysOnceAtATimeAndOkStopsIt)
{
    const std::string tone = Tone();
    NullAudioOutput* output = InstallOutput(std::make_unique<NullAudioOutput>());
    driver->Then([&] {
        HWND window = Window();
        driver->Next([&] {
            HWND box = Window();
            HWND effect = GetDlgItem(box, IdAboutEffect);
            EXPECT_EQ(driver->Text(effect), "Sound");
            driver->Click(effect);
            driver->Next([&, effect] {
                EXPECT_FALSE(IsWindowEnabled(effect)) << "playing";
                EXPECT_EQ(output->Streams(), 1u);
                driver->Advance(600ms, 100ms);
                EXPECT_TRUE(IsWindowEnabled(effect)) << "ended";
                EXPECT_EQ(output->Streams(), 0u);
                driver->Click(effect);
                driver->Next([&] {
                    EXPECT_EQ(output->Streams(), 1u);
                    driver->Key(VK_RETURN); // OK stops it; the picture window lets the device go
                });
            });
        });
        SendMessage(window, WM_SYSCOMMAND, CmdAbout, 0);
        EXPECT_EQ(output->Streams(), 0u);
        driver->RunUntilIdle();
        EXPECT_FALSE(PlayGrey(window));
        Close();
    });
    Run(Record().Size(40, 40, 24), std::nullopt, tone.c_str());
}

// Without a sound device the movie still plays, its pictures without the sound,
// so a sequence goes on; a sound file cannot, and says so as before.
TEST_F(ViewerMedia, WithoutASoundDeviceAMovieStillPlaysAndASoundSaysItCannot)
{
    const std::string tone = Tone();
    const std::string film = Movie("film.avi", 1);
    InstallOutput(std::make_unique<NoSoundDevice>());
    const struct {
        std::string name;
        bool plays;
    } cases[] = {
        {film, true},
        {tone, false},
    };
    for (const auto& c : cases) {
        if (!c.plays)
            ExpectBox(ErrorText(MCIERR_HARDWARE)); // a box nobody expects stops the test
        const int device = PlayMediaFile(HWND{}, c.name.c_str());
        EXPECT_EQ(device != NoMediaDevice, c.plays) << c.name;
        if (device != NoMediaDevice)
            mciSendCommand(static_cast<MCIDEVICEID>(device), MCI_CLOSE, MCI_WAIT, 0);
    }
}

// The picture's movie comes up over the picture as it plays at the start, and
// the abort question comes up over the movie and stays there while it plays on.
TEST_F(ViewerMedia, TheAbortQuestionStaysOverThePlayingMovie)
{
    const std::string film = Movie("film.avi", 4);
    auto front = [this] { return HandleFromWord<HWND>(driver->Screen().Windows().front().window); };
    driver->Then([&] {
        HWND window = Window();
        driver->Advance(100ms, 5ms);
        HWND movie = front();
        ASSERT_NE(movie, window) << "the movie is over the picture";
        driver->Next([&, window, movie] {
            HWND box = Window();
            ASSERT_NE(box, window);
            for (int look = 0; look < 5; ++look) {
                EXPECT_EQ(front(), box) << "look " << look;
                driver->Advance(200ms, 5ms);
            }
            EXPECT_TRUE(IsWindowVisible(movie)) << "the movie plays on";
            driver->Key(VK_ESCAPE); // No
        });
        ClickWithRightHeld();
        Close();
    });
    Run(Record().Size(200, 150, 24).Flags(PlayAtStart).Text(PictureField::NextProgram, NextProgram()), std::nullopt,
        film.c_str());
    EXPECT_TRUE(NextRan());
}
