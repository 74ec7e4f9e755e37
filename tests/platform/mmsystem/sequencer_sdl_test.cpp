// The sequencer on SDL's dummy sound device: the sound font loads while the
// audio thread already pulls, a stop and a play that goes on happen while it
// renders, and the song's end reaches its window from that thread.
#include "backend/headless/headless_backend.h"
#include "backend/sdl/sdl_audio.h"
#include "midi_files.h"
#include "mmsystem/audio.h"
#include "mmsystem/midi_render.h"
#include "mmsystem/mmsystem.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace w16 {
namespace {

using namespace std::chrono_literals;

LRESULT NotifiedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_MCINOTIFY)
        PostQuitMessage(static_cast<int>(wParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(SequencerOnSdl, TheSongsEndReachesItsWindowFromTheAudioThread)
{
    if (GeneralMidiSoundFont().empty())
        GTEST_SKIP() << "no General MIDI sound font";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InstallBackend(std::make_unique<HeadlessBackend>(SIZE{640, 480}, false));
    InstallAudioOutput(std::make_unique<SdlAudioOutput>());
    WNDCLASS wc;
    wc.lpfnWndProc = NotifiedProc;
    wc.lpszClassName = "SequencerSdlTest";
    RegisterClass(&wc);
    HWND window = CreateWindow("SequencerSdlTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, HINSTANCE{}, nullptr);

    // Six notes of 100 ms: 600 ms in all.
    testing::MidiTrack track;
    for (int i = 0; i < 6; ++i)
        track.NoteOn(0, 0, 60 + 2 * i).NoteOff(50, 0, 60 + 2 * i);
    const std::vector<BYTE> song = testing::MidiFile(0, 250, {track.End()});
    const std::string path =
        (std::filesystem::temp_directory_path() / ("w16-sequencer-sdl-" + std::to_string(getpid()) + ".mid")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));

    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path.c_str();
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
    MCI_PLAY_PARMS play{};
    play.dwCallback = HandleWord(window);
    // Played at once, while the font may still be loading: the song waits for it.
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_STOP, MCI_WAIT, 0), 0u);
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    SetTimer(window, 1, 10000, nullptr); // a watchdog: its WM_TIMER ends the loop as a failure
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER)
            break;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT)) << "no notification within 10 s";
    EXPECT_EQ(msg.wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
    DestroyWindow(window);
    InstallAudioOutput(nullptr);
    InstallBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    std::filesystem::remove(path);
}

} // namespace
} // namespace w16
