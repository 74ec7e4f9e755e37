// The "avivideo" driver on the headless back end: the movie's window, its
// pictures at their times on the sound's clock, the end, and the user's close.
#include "avi_maker.h"
#include "kernel/keys.h"
#include "mmsystem/driver.h"
#include "testing/driver.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace w16 {
namespace {

std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("w16-video-" + std::to_string(getpid()) + "-" + name)).string();
}

class VideoDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_movie = TempPath("Clip.avi");
        ASSERT_TRUE(MakeAvi(s_movie, MovieRecipe{}));
        s_silent = TempPath("silent.avi");
        ASSERT_TRUE(MakeAvi(s_silent, MovieRecipe{.width = 80, .height = 60, .fps = 20, .pictures = 10, .soundRate = 0}));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove(s_movie);
        std::filesystem::remove(s_silent);
    }

    std::unique_ptr<MciDevice> Open(const std::string& path)
    {
        MCIERROR error = 1;
        auto device = OpenVideoDevice(path, error);
        EXPECT_TRUE(device) << path;
        EXPECT_EQ(error, 0u);
        return device;
    }
    HWND WindowOf(const MciDevice& device)
    {
        HWND window{};
        EXPECT_EQ(device.Window(&window), 0u);
        return window;
    }

    static inline std::string s_movie;
    static inline std::string s_silent;
    TestDriver driver;
};

TEST_F(VideoDevice, TheWindowFitsTheMovieAndBearsItsName)
{
    auto device = Open(s_movie);
    HWND window = WindowOf(*device);
    ASSERT_TRUE(IsWindow(window));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 48);
    char caption[64]{};
    GetWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, std::filesystem::path(s_movie).filename().string().c_str());
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(device->LengthMs(), 1000u);
    EXPECT_EQ(device->Mode(), MCI_MODE_STOP);
    device.reset();
    EXPECT_FALSE(IsWindow(window));
}

// Each picture is on the screen from its time to the next one's; the end comes
// once, when the sound has played out, a second after the start.
TEST_F(VideoDevice, PicturesKeepToTheSoundAndTheEndComesOnce)
{
    auto device = Open(s_movie);
    HWND window = WindowOf(*device);
    int ends = 0;
    DWORD endedAt = 0;
    const DWORD start = GetTickCount();
    ASSERT_EQ(device->Play([&] {
        ++ends;
        endedAt = GetTickCount() - start;
    }),
        0u);
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(device->Mode(), MCI_MODE_PLAY);
    for (int i = 0; i < 10; ++i) {
        driver.Advance(std::chrono::milliseconds{i == 0 ? 50 : 100}, std::chrono::milliseconds{5});
        EXPECT_EQ(driver.PixelAtClient(window, {1, 46}), ColourOfPicture(i)) << "at picture " << i;
        EXPECT_EQ(driver.PixelAtClient(window, {(i * 7) % 52 + 1, 13}), 0xFFFFFFu) << "at picture " << i;
    }
    EXPECT_EQ(ends, 0);
    driver.Advance(std::chrono::milliseconds{200}, std::chrono::milliseconds{5});
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(static_cast<double>(endedAt), 1000.0, 20.0);
    EXPECT_EQ(device->Mode(), MCI_MODE_STOP);
    // Played again, it starts from the beginning.
    ASSERT_EQ(device->Play(nullptr), 0u);
    driver.Advance(std::chrono::milliseconds{20}, std::chrono::milliseconds{5});
    EXPECT_EQ(driver.PixelAtClient(window, {1, 46}), ColourOfPicture(0));
}

TEST_F(VideoDevice, AStopHoldsThePictureAndPlayGoesOnFromThere)
{
    auto device = Open(s_silent);
    HWND window = WindowOf(*device);
    int ends = 0;
    ASSERT_EQ(device->Play([&] { ++ends; }), 0u);
    driver.Advance(std::chrono::milliseconds{170}, std::chrono::milliseconds{5});
    EXPECT_EQ(driver.PixelAtClient(window, {1, 58}), ColourOfPicture(3));
    EXPECT_EQ(device->Stop(), 0u);
    driver.Advance(std::chrono::milliseconds{1000}, std::chrono::milliseconds{10});
    EXPECT_EQ(driver.PixelAtClient(window, {1, 58}), ColourOfPicture(3));
    EXPECT_EQ(ends, 0);
    ASSERT_EQ(device->Play([&] { ++ends; }), 0u);
    driver.Advance(std::chrono::milliseconds{100}, std::chrono::milliseconds{5});
    EXPECT_EQ(driver.PixelAtClient(window, {1, 58}), ColourOfPicture(5));
    driver.Advance(std::chrono::milliseconds{300}, std::chrono::milliseconds{5});
    EXPECT_EQ(ends, 1);
}

// Alt+F4 and the system menu's Close both stop the movie and report it aborted;
// the window stays the device's until the device closes.
TEST_F(VideoDevice, TheUsersCloseStopsTheMovie)
{
    for (bool menu : {false, true}) {
        auto device = Open(s_movie);
        HWND window = WindowOf(*device);
        int aborts = 0;
        int ends = 0;
        device->aborted = [&] {
            ++aborts;
            device->Stop();
        };
        ASSERT_EQ(device->Play([&] { ++ends; }), 0u);
        driver.Advance(std::chrono::milliseconds{300}, std::chrono::milliseconds{5});
        if (menu) {
            driver.ChooseSystemMenu(window, "Close");
        } else {
            SetActiveWindow(window);
            driver.Key(VK_F4, true);
        }
        driver.RunUntilIdle();
        EXPECT_EQ(aborts, 1) << (menu ? "menu" : "Alt+F4");
        EXPECT_EQ(device->Mode(), MCI_MODE_STOP);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindow(window));
        driver.Advance(std::chrono::milliseconds{1500}, std::chrono::milliseconds{10});
        EXPECT_EQ(ends, 0);
    }
}

TEST_F(VideoDevice, FilesThatAreNoMovieAreRefused)
{
    const std::string path = TempPath("sound.avi");
    {
        std::ofstream out(path, std::ios::binary);
        out << "RIFF\x24\x00\x00\x00WAVEfmt " << std::string(40, '\0');
    }
    MCIERROR error = 0;
    EXPECT_FALSE(OpenVideoDevice(path, error));
    EXPECT_EQ(error, MCIERR_INVALID_FILE);
    std::filesystem::remove(path);
}

} // namespace
} // namespace w16
