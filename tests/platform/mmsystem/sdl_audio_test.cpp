// The sound device through SDL's audio: silent on a machine without a sound
// card (the beep too), and on SDL's dummy device, sources played in real time on
// the audio thread, with the end of a wave reaching its window as MM_MCINOTIFY.
#include "backend/sdl/sdl_audio.h"

#include "backend/beeper.h"
#include "backend/headless/headless_backend.h"
#include "kernel/clock.h"
#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"
#include "user/user.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace w16 {
namespace {

using namespace std::chrono_literals;

// A tone of a given number of frames that counts how often it is asked.
class CountingSource final : public SampleSource {
public:
    // `frames` counts stereo frames, each of which takes two floats in Render's buffer.
    explicit CountingSource(std::size_t frames) : m_left(frames) {}
    // Hands out what is left, up to the number asked for: with 100 frames left and 512 wanted it
    // fills 200 floats and returns 100, then 0 on later calls.
    std::size_t Render(float* out, std::size_t frames) override
    {
        ++calls;
        std::size_t n = std::min(frames, m_left);
        std::fill(out, out + n * 2, 0.25f);
        m_left -= n;
        return n;
    }
    // Atomic because the test's thread reads it while the audio thread may be inside Render.
    std::atomic<int> calls{0};

private:
    // Needs no lock, as after construction only Render touches it.
    std::size_t m_left;
};

// Run first, before anything in this process has chosen SDL's audio driver.
TEST(SdlAudio, AMachineWithoutASoundCardHearsNothingAndReadsNothing)
{
    // With a driver named in the environment SDL would use that one, and the failure on a machine
    // without sound would not be met.
    unsetenv("SDL_AUDIODRIVER");
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "this machine has a sound card: the quiet failure cannot be seen here";
    ::testing::internal::CaptureStderr();
    bool opened = false;
    {
        // The inner scope destroys the output and the beeper before the captured text is fetched,
        // so anything they print on closing counts as well.
        SdlAudioOutput output;
        opened = output.Open();
        Beeper beeper(MakeSdlAudioOutput);
        beeper.Beep();
        beeper.Close();
    }
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_EQ(written, "") << "the sound libraries spoke on standard error";
}

class SdlDummyAudio : public ::testing::Test {
protected:
    // Must be set before a test opens its output, since SDL reads the variable when it starts its
    // audio.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SdlDummyAudio, ASourcePlaysToItsEndOnTheAudioThread)
{
    SdlAudioOutput output;
    ASSERT_TRUE(output.Open());
    ASSERT_GT(output.Rate(), 0);
    // A tenth of a second at whatever rate the device opened with.
    auto source = std::make_shared<CountingSource>(static_cast<std::size_t>(output.Rate() / 10));
    // Carries the id of the thread that ran the callback. A promise takes one value only, so a
    // second call of the callback would throw.
    std::promise<std::thread::id> finished;
    auto ended = finished.get_future();
    unsigned stream = output.Start(source, [&finished] { finished.set_value(std::this_thread::get_id()); });
    ASSERT_NE(stream, 0u);
    // The limit keeps a callback that doesn't come from hanging the test; get() below would block
    // without end.
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
    EXPECT_NE(ended.get(), std::this_thread::get_id());
}

TEST_F(SdlDummyAudio, AStoppedSourceIsNotAskedAgainAndDoesNotFinish)
{
    SdlAudioOutput output;
    ASSERT_TRUE(output.Open());
    auto source = std::make_shared<CountingSource>(static_cast<std::size_t>(output.Rate()) * 60);
    std::atomic<bool> finished{false};
    unsigned stream = output.Start(source, [&finished] { finished = true; });
    for (int i = 0; i < 500 && source->calls == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(source->calls.load(), 0);
    EXPECT_GT(output.PlayedFrames(stream), 0u);
    output.Stop(stream);
    int calls = source->calls;
    // A second source started after the stop witnesses the audio thread's next
    // rounds, however late the machine runs them: by its third the stopped
    // source would have been asked again.
    auto witness = std::make_shared<CountingSource>(static_cast<std::size_t>(output.Rate()) * 60);
    unsigned witnessStream = output.Start(witness, [] {});
    ASSERT_NE(witnessStream, 0u);
    for (int i = 0; i < 1000 && witness->calls < 3 && source->calls == calls; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(source->calls.load(), calls) << "the stopped source was asked again";
    if (source->calls == calls) {
        EXPECT_GE(witness->calls.load(), 3) << "the audio thread stopped playing";
    }
    output.Stop(witnessStream);
    EXPECT_FALSE(finished);
}

LRESULT NotifiedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Passes the notification's code on as the quit code, so that the test can read it from the
    // WM_QUIT message.
    if (message == MM_MCINOTIFY)
        PostQuitMessage(static_cast<int>(wParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(SdlDummyAudio, TheEndOfAWaveReachesItsWindowFromTheAudioThread)
{
    InstallBackend(std::make_unique<HeadlessBackend>(SIZE{640, 480}, false));
    InstallAudioOutput(std::make_unique<SdlAudioOutput>());
    WNDCLASS wc;
    wc.lpfnWndProc = NotifiedProc;
    wc.lpszClassName = "SdlAudioTest";
    RegisterClass(&wc);
    HWND window = CreateWindow("SdlAudioTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);
    std::string path =
        (std::filesystem::temp_directory_path() / ("w16-sdl-audio-" + std::to_string(getpid()) + ".wav")).string();
    // 2205 frames at 22050 a second are 100 ms of sound.
    auto bytes = testing::PcmWave(22050, 1, 16, testing::Sine(22050, 1, 440, 22050 / 10));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = path.c_str();
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
    MCI_PLAY_PARMS play{};
    play.dwCallback = HandleWord(window);
    DWORD start = GetTickCount();
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    SetTimer(window, 1, 5000, nullptr); // a watchdog: its WM_TIMER ends the loop as a failure
    MSG msg;
    // GetMessage returns 0 on WM_QUIT but still fills in `msg`, so after the loop the message
    // tells whether the notification or the watchdog ended it.
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER)
            break;
        DispatchMessage(&msg);
    }
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "no notification within 5 s";
    EXPECT_EQ(msg.wParam, MCI_NOTIFY_SUCCESSFUL);
    // Real time is measured here, so the 100 ms sound is allowed to seem 10 ms shorter; a note
    // sent at the start would still be caught.
    EXPECT_GE(took, 90u);
    // The device is closed while its output is still installed; the window, the output and the
    // backend go after it.
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
    DestroyWindow(window);
    InstallAudioOutput(nullptr);
    InstallBackend(nullptr);
    std::filesystem::remove(path);
}

} // namespace
} // namespace w16
