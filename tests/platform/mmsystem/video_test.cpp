// The "avivideo" driver through MCI on the headless back end and the null audio
// output: the movie's window, its pictures at their times on the sound's clock,
// one notification at the end, the user's close as an abort, and refusals.
#include "avi_maker.h"
#include "kernel/keys.h"
#include "mci_fixture.h"
#include "mmsystem/audio.h"
#include "mmsystem/driver.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/null_audio.h"
#include "testing/driver.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace w16 {
namespace {

using namespace std::chrono_literals;

class Video : public MciFixture {
protected:
    Video() : MciFixture("video", "avivideo") {}

    static void SetUpTestSuite()
    {
        TestDriver::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << "test driver: " << message; });
        s_folder = std::filesystem::temp_directory_path() / ("w16-video-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder);
        ASSERT_TRUE(MakeAvi(Path("Clip.avi"), MovieRecipe{}));
        ASSERT_TRUE(MakeAvi(Path("silent.avi"),
            MovieRecipe{.width = 80, .height = 60, .fps = 20, .pictures = 10, .soundRate = 0}));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }
    static std::string Path(const std::string& name) { return (s_folder / name).string(); }

    HWND MovieWindow(MCIDEVICEID id) { return HandleFromWord<HWND>(LOWORD(Status(id, MCI_DGV_STATUS_HWND))); }
    // The windows among `of` as the back end is told to stack them, topmost first.
    std::vector<HWND> Stacking(std::initializer_list<HWND> of)
    {
        std::vector<HWND> order;
        for (const TopLevelView& v : driver.Screen().Windows()) {
            HWND h = HandleFromWord<HWND>(v.window);
            if (std::find(of.begin(), of.end(), h) != of.end())
                order.push_back(h);
        }
        return order;
    }

    static inline std::filesystem::path s_folder;
};

TEST_F(Video, TheWindowFitsTheMovieAndBearsItsName)
{
    MCIDEVICEID id = OpenOk(Path("Clip.avi"));
    HWND movie = MovieWindow(id);
    ASSERT_TRUE(IsWindow(movie));
    RECT client{};
    GetClientRect(movie, &client);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 48);
    char caption[64]{};
    GetWindowText(movie, caption, sizeof caption);
    EXPECT_STREQ(caption, "Clip.avi");
    EXPECT_FALSE(IsWindowVisible(movie)) << "shown before the play";
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1000u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    ASSERT_EQ(Send(id, MCI_CLOSE, 0), 0u);
    opened.clear();
    EXPECT_FALSE(IsWindow(movie)) << "the window outlived its device";
}

// A program that plays while it sets up its own window (a dialog's WM_INITDIALOG)
// shows that window after the play: the movie stays above the window its play
// is for, whenever that window comes up, and beneath any other over it.
TEST_F(Video, TheMovieStaysAboveTheWindowItPlaysFor)
{
    MCIDEVICEID id = OpenOk(Path("Clip.avi"));
    HWND movie = MovieWindow(id);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    ShowWindow(window, SW_SHOW);
    driver.Advance(10ms, 10ms);
    EXPECT_EQ(GetWindow(movie, GW_OWNER), window);
    EXPECT_EQ(Stacking({movie, window}), (std::vector<HWND>{movie, window}));
    HWND other =
        CreateWindow("MciFixture", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, HINSTANCE{}, nullptr);
    ASSERT_TRUE(other);
    driver.Advance(10ms, 5ms);
    EXPECT_EQ(Stacking({movie, window, other}), (std::vector<HWND>{other, movie, window}));
    BringWindowToTop(window);
    driver.Advance(10ms, 5ms);
    EXPECT_EQ(Stacking({movie, window, other}), (std::vector<HWND>{movie, window, other}));
    DestroyWindow(other);
}

// A box put on top while the movie plays (a question centred by the program)
// stays over it for the rest of the movie.
TEST_F(Video, ABoxPutOnTopDuringThePlayStaysOverTheMovie)
{
    auto front = [this] { return driver.Screen().Windows().front().window; };
    struct Case {
        const char* what;
        DWORD flags;
    } cases[] = {
        {"a play for a window", MCI_NOTIFY},
        // Nothing says which window it is for: the movie comes to the top once, at
        // the first look of the loop after the play.
        {"a play that names no window", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCIDEVICEID id = OpenOk(Path("Clip.avi"));
        HWND movie = MovieWindow(id);
        ASSERT_EQ(Send(id, MCI_PLAY, c.flags), 0u);
        driver.Advance(10ms, 5ms);
        ASSERT_EQ(front(), HandleWord(movie));
        HWND box = CreateWindow("MciFixture", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, HINSTANCE{},
            nullptr);
        ASSERT_TRUE(box);
        SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        for (auto at : {5ms, 100ms, 600ms}) {
            driver.Advance(at, 5ms);
            EXPECT_EQ(front(), HandleWord(box)) << "after " << at.count() << " ms more";
        }
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
        DestroyWindow(box);
        ASSERT_EQ(Send(id, MCI_CLOSE, 0), 0u);
    }
}

// Each picture is on the screen from its time to the next one's, on the sound's
// clock; the one notification comes when the sound has played out, at 1 s.
TEST_F(Video, PicturesKeepToTheSoundAndTheEndIsNotifiedOnce)
{
    MCIDEVICEID id = OpenOk(Path("Clip.avi"));
    HWND movie = MovieWindow(id);
    const DWORD start = GetTickCount();
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(movie));
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    for (int i = 0; i < 10; ++i) {
        driver.Advance(i == 0 ? 50ms : 100ms, 5ms);
        EXPECT_EQ(driver.PixelAtClient(movie, {1, 46}), ColourOfPicture(i)) << "picture " << i;
        EXPECT_EQ(driver.PixelAtClient(movie, {(i * 7) % 52 + 1, 13}), 0xFFFFFFu) << "picture " << i;
    }
    EXPECT_TRUE(Notes.empty()) << "notified before the end";
    driver.Advance(500ms, 5ms);
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_EQ(Notes[0].code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Notes[0].device, static_cast<WORD>(id));
    EXPECT_NEAR(static_cast<double>(Notes[0].tick - start), 1000.0, 20.0);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);

    // Played again, the movie starts from its beginning.
    ASSERT_EQ(Send(id, MCI_PLAY, 0), 0u);
    driver.Advance(20ms, 5ms);
    EXPECT_EQ(driver.PixelAtClient(movie, {1, 46}), ColourOfPicture(0));
}

// A silent movie keeps to the active clock; a stop holds its picture, and a
// play goes on from there.
TEST_F(Video, AStopHoldsThePictureAndPlayGoesOnFromThere)
{
    MCIDEVICEID id = OpenOk(Path("silent.avi"));
    HWND movie = MovieWindow(id);
    const POINT corner{1, 58};
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(170ms, 5ms);
    EXPECT_EQ(driver.PixelAtClient(movie, corner), ColourOfPicture(3));
    ASSERT_EQ(Send(id, MCI_STOP, MCI_WAIT), 0u);
    driver.Advance(1000ms, 10ms);
    EXPECT_EQ(driver.PixelAtClient(movie, corner), ColourOfPicture(3));
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_EQ(Notes[0].code, MCI_NOTIFY_ABORTED);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(100ms, 5ms);
    EXPECT_EQ(driver.PixelAtClient(movie, corner), ColourOfPicture(5));
    driver.Advance(300ms, 5ms);
    ASSERT_EQ(Notes.size(), 2u);
    EXPECT_EQ(Notes[1].code, MCI_NOTIFY_SUCCESSFUL);
}

// Alt+F4, the system menu's Close and the desktop's close button stop the movie
// and abort its play; the window stays the device's, hidden, until it closes.
TEST_F(Video, TheUsersCloseAbortsThePlay)
{
    enum class Way { AltF4, SystemMenu, Desktop };
    for (Way way : {Way::AltF4, Way::SystemMenu, Way::Desktop}) {
        SCOPED_TRACE(static_cast<int>(way));
        Notes.clear();
        MCIDEVICEID id = OpenOk(Path("Clip.avi"));
        HWND movie = MovieWindow(id);
        ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
        driver.Advance(300ms, 5ms);
        switch (way) {
        case Way::AltF4:
            SetActiveWindow(movie);
            driver.Key(VK_F4, true);
            break;
        case Way::SystemMenu: driver.ChooseSystemMenu(movie, "Close"); break;
        case Way::Desktop: {
            InputEvent close;
            close.type = InputEvent::Type::CloseRequest;
            close.window = HandleWord(movie);
            driver.Screen().Inject(close);
            break;
        }
        }
        driver.RunUntilIdle();
        ASSERT_EQ(Notes.size(), 1u);
        EXPECT_EQ(Notes[0].code, MCI_NOTIFY_ABORTED);
        EXPECT_EQ(Notes[0].device, static_cast<WORD>(id));
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
        EXPECT_FALSE(IsWindowVisible(movie));
        EXPECT_TRUE(IsWindow(movie));
        driver.Advance(1500ms, 10ms);
        EXPECT_EQ(Notes.size(), 1u);
    }
}

// A program that destroys the movie window itself leaves a device that still
// plays to its end, and has no window to give.
TEST_F(Video, AWindowDestroyedByTheProgramIsForgotten)
{
    MCIDEVICEID id = OpenOk(Path("silent.avi"));
    ASSERT_TRUE(DestroyWindow(MovieWindow(id)));
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_DGV_STATUS_HWND;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), MCIERR_NO_WINDOW);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(600ms, 5ms);
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_EQ(Notes[0].code, MCI_NOTIFY_SUCCESSFUL);
}

// An output that finds no sound device, as the SDL one on a machine without
// (`opens` false); or one that opens and then starts no stream, as a device
// another program has taken.
class NoDevice final : public AudioOutput {
public:
    explicit NoDevice(bool opens) : m_opens(opens) {}
    bool Open() override { return m_opens; }
    int Rate() const override { return m_opens ? 44100 : 0; }
    unsigned Start(std::shared_ptr<SampleSource>, std::function<void()>) override { return 0; }
    void Stop(unsigned) override {}
    std::uint64_t PlayedFrames(unsigned) const override { return 0; }

private:
    bool m_opens;
};

// Without a sound device a movie plays its pictures on the active clock, its
// sound left out, as a silent movie plays: it never stops at an error.
TEST_F(Video, WithoutASoundDeviceTheMoviePlaysItsPicturesSilent)
{
    const struct {
        const char* file;
        bool deviceOpens;
        POINT corner;
        int pictureAt150ms; // 10 pictures a second in Clip.avi, 20 in silent.avi
        DWORD lengthMs;
    } cases[] = {
        {"Clip.avi", false, {1, 46}, 1, 1000},
        {"Clip.avi", true, {1, 46}, 1, 1000},
        {"silent.avi", false, {1, 58}, 3, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.deviceOpens ? ", a device that starts nothing" : ", no device"));
        Notes.clear();
        InstallAudioOutput(std::make_unique<NoDevice>(c.deviceOpens));
        MCIDEVICEID id = OpenOk(Path(c.file));
        HWND movie = MovieWindow(id);
        const DWORD start = GetTickCount();
        ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
        driver.Advance(150ms, 5ms);
        EXPECT_EQ(driver.PixelAtClient(movie, c.corner), ColourOfPicture(c.pictureAt150ms));
        EXPECT_TRUE(Notes.empty());
        driver.Advance(std::chrono::milliseconds{c.lengthMs}, 5ms);
        ASSERT_EQ(Notes.size(), 1u);
        EXPECT_EQ(Notes[0].code, MCI_NOTIFY_SUCCESSFUL);
        EXPECT_NEAR(static_cast<double>(Notes[0].tick - start), static_cast<double>(c.lengthMs), 20.0);
        // Closed before the next case puts in its own output.
        ASSERT_EQ(Send(id, MCI_CLOSE, 0), 0u);
        opened.clear();
    }
}

TEST_F(Video, FilesThatAreNoMovieAreRefused)
{
    std::vector<std::uint8_t> garbage(3000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::ifstream in(Path("Clip.avi"), std::ios::binary);
    std::vector<std::uint8_t> headerOnly(60);
    in.read(reinterpret_cast<char*>(headerOnly.data()), 60);
    const std::string wave =
        std::string("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x11\x2b\0\0\x22\x56\0\0\x02\0\x10\0data\0\x10\0\0",
            44)
        + std::string(4096, '\0');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty.avi", {}},
        {"garbage.avi", garbage},
        {"cut.avi", headerOnly},
        {"wave.avi", std::vector<std::uint8_t>(wave.begin(), wave.end())},
    };
    for (const Case& c : cases) {
        std::ofstream(Path(c.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        MCIDEVICEID id = 0;
        EXPECT_EQ(Open(Path(c.name), id), MCIERR_INVALID_FILE) << c.name;
    }
    char text[128]{};
    EXPECT_TRUE(mciGetErrorString(MCIERR_INVALID_FILE, text, sizeof text));
    EXPECT_GT(std::strlen(text), 10u);
}

} // namespace
} // namespace w16
