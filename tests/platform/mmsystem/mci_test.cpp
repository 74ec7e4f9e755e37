// MCI through the "waveaudio" driver on the null output, with the clock moved by
// hand: notifications and their timing, what is played, stops and closes,
// status, errors and their texts, and sndPlaySound.
#include "mci_fixture.h"
#include "mmsystem/audio.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/null_audio.h"
#include "testing/driver.h"
#include "user/user.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace w16 {
namespace {

using namespace w16::testing;
using namespace std::chrono_literals;

// Drives MCI and sndPlaySound against the null output while time moves only when the test driver
// moves it, so each expected tick, notification and sample count is exact or nearly so. A typical
// test writes a wave into the fixture's folder, opens it, sends a command, advances the clock in
// 10 ms steps, and then compares Notes with output->Played(). Calls that block until a sound ends
// need StepClockUntil set up beforehand, because the test itself can't advance the clock while it
// is inside them. Played() holds two floats for each frame, also for mono files, which is why
// frame counts are doubled.
class Mci : public MciFixture {
protected:
    // The rate is left at the fixture's default of 44100, the same as Tone's, so lengths in
    // milliseconds turn into played frames without resampling.
    Mci() : MciFixture("mci", "waveaudio") {}

    // A 16-bit mono wave of `ms` milliseconds at 44100 frames a second.
    std::string Tone(int ms)
    {
        // The product is taken before the division to keep whole frames: 250 ms gives 44100 * 250
        // / 1000 = 11025. It is computed in int, so `ms` must stay below about 48,000. Each call
        // overwrites the same tone.wav.
        return Write("tone.wav",
            PcmWave(44100, 1, 16, Sine(44100, 1, 440, static_cast<std::size_t>(44100 * ms / 1000))));
    }

    // Moves the clock on by 10 ms whenever a loop that waits would sleep, until
    // the tick count `until`: the null output notices an end at its first pull
    // after the last frame, so a sound of n ms is over at n + 10.
    void StepClockUntil(DWORD until)
    {
        // The callback queues its own successor instead of looping, so the waiting code gets to
        // look at the new time after each step. With `until` 210 ms ahead it runs 21 times: the
        // last step reaches the limit and queues nothing more.
        driver.Then([this, until] {
            driver.Clock().Advance(10ms);
            if (GetTickCount() < until)
                StepClockUntil(until);
        });
    }
};

TEST_F(Mci, PlayNotifiesOnceWhenTheEndHasBeenPlayed)
{
    MCIDEVICEID id = OpenOk(Tone(250));
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 250u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    // The tone lasts 250 ms, so at 240 nothing may have arrived yet. The next 20 ms cross both the
    // last frame and the pull after it, at 260, where the end is noticed.
    driver.Advance(240ms, 10ms);
    EXPECT_TRUE(Notes.empty()) << "notified before the end";
    driver.Advance(20ms, 10ms);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUCCESSFUL, static_cast<WORD>(id)}}));
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    // More time after the end shows that the notification isn't repeated and that no further
    // frames are played.
    driver.Advance(200ms, 10ms);
    EXPECT_EQ(Notes.size(), 1u);
    // 250 * 441 / 10 is 11025 frames, times two channels makes 22050 floats. Multiplying first
    // keeps the integer division exact.
    EXPECT_EQ(output->Played().size(), 250u * 441 / 10 * 2);
}

TEST_F(Mci, ASecondPlayWithNotifySupersedesTheFirstsNotification)
{
    MCIDEVICEID id = OpenOk(Tone(100));
    auto device = static_cast<WORD>(id);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(50ms, 10ms);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u); // goes on playing, not from the start
    // 50 + 70 ms is past the 110 ms at which a 100 ms tone is over. Had the second play begun
    // again from the start, it would still be sounding here and the successful note would be
    // absent.
    driver.Advance(70ms, 10ms);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUPERSEDED, device}, {MCI_NOTIFY_SUCCESSFUL, device}}));
}

TEST_F(Mci, WithoutATypeTheExtensionChoosesTheDevice)
{
    std::string path = Write("CHIME.WAV", PcmWave(8000, 1, 8, {0, 0}));
    MCI_OPEN_PARMS open{};
    // Sent directly because the fixture's Open always passes MCI_OPEN_TYPE. The upper-case name
    // shows that the extension is matched whatever its letters' case.
    open.lpstrElementName = path.c_str();
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
    // Opened without the fixture's help, so the id is recorded by hand for TearDown to close.
    opened.push_back(open.wDeviceID);
    std::string other = Write("chime.snd", PcmWave(8000, 1, 8, {0, 0}));
    open.lpstrElementName = other.c_str();
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)),
        MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, WhatIsPlayedIsTheFilesSamples)
{
    // Left a rising ramp, right a falling one: a swap or a slip shows.
    std::vector<float> samples;
    // 441 frames are 10 ms at the output's own rate, so no resampling alters them. Steps of 1/512
    // are 64 steps of a 16-bit sample and the peak is 440/512, so nothing is rounded or clipped,
    // and a tolerance of one 16-bit step is enough.
    for (int i = 0; i < 441; ++i) {
        samples.push_back(static_cast<float>(i) / 512.0f);
        samples.push_back(-static_cast<float>(i) / 512.0f);
    }
    MCIDEVICEID id = OpenOk(Write("ramp.wav", PcmWave(44100, 2, 16, samples)));
    ASSERT_EQ(Send(id, MCI_PLAY, 0), 0u);
    driver.Advance(30ms, 10ms);
    ASSERT_EQ(output->Played().size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(output->Played()[i], samples[i], 1.0 / 32768) << "sample " << i;
}

TEST_F(Mci, ResamplingKeepsThePitch)
{
    struct Case {
        std::uint32_t rate;
        unsigned channels;
        unsigned bits;
    };
    // The cases cover doubling the rate, an uneven ratio with 8-bit stereo, and reducing the rate
    // from above the output's.
    for (const Case& c : {Case{22050, 1, 16}, Case{8000, 2, 8}, Case{96000, 1, 16}}) {
        SCOPED_TRACE(c.rate);
        // The output gathers samples across the cases; without this the size and the crossings
        // would include the previous case's sound.
        output->ClearPlayed();
        MCIDEVICEID id =
            OpenOk(Write("sine.wav", PcmWave(c.rate, c.channels, c.bits, Sine(c.rate, c.channels, 1000, c.rate / 2))));
        ASSERT_EQ(Send(id, MCI_PLAY, 0), 0u);
        driver.Advance(510ms, 10ms);
        const std::vector<float>& played = output->Played();
        // Half a second is 22050 frames or 44100 floats. The margin of 882 floats is 441 frames,
        // which is 10 ms.
        ASSERT_NEAR(static_cast<double>(played.size()), 44100.0, 2.0 * 441);
        // Upward zero crossings of the left channel in the half second: 500 for 1000 Hz.
        int crossings = 0;
        // Steps by two to stay on the left channel, and starts at 2 so that i - 2 is the frame
        // before. A touch of zero counts once, since the earlier sample must be strictly negative.
        for (std::size_t i = 2; i < played.size(); i += 2)
            crossings += played[i - 2] < 0 && played[i] >= 0;
        EXPECT_NEAR(crossings, 500, 2);
    }
}

TEST_F(Mci, StopWithNotifyAndWaitAbortsThePlayAndSucceedsItself)
{
    MCIDEVICEID id = OpenOk(Tone(1000));
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(100ms, 10ms);
    ASSERT_EQ(Send(id, MCI_STOP, MCI_NOTIFY | MCI_WAIT), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(output->Streams(), 0u) << "the sound went on after the stop's wait";
    // The stop has already taken effect, but its notes are window messages, so the loop must run
    // before Notes can be compared. The aborted play is reported ahead of the stop's own success.
    driver.RunUntilIdle();
    auto device = static_cast<WORD>(id);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_ABORTED, device}, {MCI_NOTIFY_SUCCESSFUL, device}}));
    std::size_t played = output->Played().size();
    driver.Advance(1000ms, 10ms);
    EXPECT_EQ(Notes.size(), 2u);
    EXPECT_EQ(output->Played().size(), played);
    // A stopped device goes on from where it stopped, and ends on time.
    Notes.clear();
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    // 100 of the 1000 ms were played before the stop, leaving 900. At 890 the sound is still
    // going; at 910 the end has been noticed.
    driver.Advance(890ms, 10ms);
    EXPECT_TRUE(Notes.empty());
    driver.Advance(20ms, 10ms);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUCCESSFUL, device}}));
}

TEST_F(Mci, ClosingAPlayingDeviceAbortsItsNotificationAndFreesTheId)
{
    MCIDEVICEID id = OpenOk(Tone(500));
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(50ms, 10ms);
    // As a program closes on a notification: MCI_WAIT and no block.
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
    // The id is already closed, so TearDown must not try to close it again.
    opened.clear();
    // Longer than the whole 500 ms tone, so a success wrongly sent after the close would have had
    // time to show up.
    driver.Advance(600ms, 10ms);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_ABORTED, static_cast<WORD>(id)}}));
    EXPECT_EQ(output->Streams(), 0u);
    EXPECT_EQ(Send(id, MCI_PLAY, 0), MCIERR_INVALID_DEVICE_ID);
    // The next device gets a new number, not the closed one's.
    MCIDEVICEID next = OpenOk(Tone(10));
    EXPECT_NE(next, id);
}

TEST_F(Mci, PlayWithWaitReturnsAtTheEndWhileTheLoopRuns)
{
    MCIDEVICEID id = OpenOk(Tone(200));
    DWORD start = GetTickCount();
    // Must come before the play, which doesn't return until the sound is over. 200 ms of sound
    // plus the 10 ms pull that notices the end gives 210.
    StepClockUntil(start + 210);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_WAIT | MCI_NOTIFY), 0u);
    EXPECT_EQ(GetTickCount() - start, 210u);
    // The wait ends with the sound, yet the note still has to be dispatched to the window.
    driver.RunUntilIdle();
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUCCESSFUL, static_cast<WORD>(id)}}));
}

TEST_F(Mci, OpenErrorsHaveTheirCodes)
{
    Bytes good = PcmWave(8000, 1, 8, {0, 0, 0, 0});
    Bytes truncated = good;
    // Cuts two of the four data bytes while the sizes in the headers stay as they were.
    truncated.resize(truncated.size() - 2);
    Bytes lying = good;
    // Changes the low byte of the little-endian size, so 4 becomes 255 with only four bytes behind
    // it.
    lying[40] = 0xFF; // the data chunk's size
    struct Case {
        const char* what;
        const char* type;
        // No value means that no file is written, which differs from an empty Bytes, where a file
        // of zero length exists.
        std::optional<Bytes> file;
        MCIERROR expected;
    };
    const Case cases[] = {
        {"a missing file", "waveaudio", std::nullopt, MCIERR_FILE_NOT_FOUND},
        {"an empty file", "waveaudio", Bytes{}, MCIERR_INVALID_FILE},
        {"a truncated file", "waveaudio", truncated, MCIERR_INVALID_FILE},
        {"a data size beyond the file", "waveaudio", lying, MCIERR_INVALID_FILE},
        {"a MIDI file", "waveaudio", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, MCIERR_INVALID_FILE},
        {"MPEG sound in a wave", "waveaudio",
            Riff({Chunk("fmt ", FormatBody(0x55, 1, 8000, 0, 1)), Chunk("data", {0})}), MCIERR_WAVE_OUTPUTSUNSUITABLE},
        {"an unknown device type", "cdaudio", good, MCIERR_INVALID_DEVICE_NAME},
        {"the type's name in other letters", "WaveAudio", good, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.file ? Write("case.wav", *c.file) : (folder / "missing.wav").string();
        MCIDEVICEID id = 0;
        EXPECT_EQ(Open(path, id, c.type), c.expected);
        char text[129];
        // Looks up the expected code rather than the returned one. The last case passes 0, so
        // success must have a text as well.
        EXPECT_EQ(mciGetErrorString(c.expected, text, sizeof text), TRUE);
        EXPECT_GT(std::strlen(text), 20u);
    }
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open(folder.string(), id), MCIERR_FILE_NOT_FOUND) << "a folder is no file";
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, 0), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(Mci, CommandErrorsHaveTheirCodes)
{
    MCIDEVICEID id = OpenOk(Tone(10));
    MCI_STATUS_PARMS status{};
    // Asks for a window, which a wave device has none of, so this block is well formed but its
    // item is refused. The other cases borrow the same block where they only need a pointer that
    // isn't null.
    status.dwItem = MCI_DGV_STATUS_HWND;
    auto block = reinterpret_cast<DWORD_PTR>(&status);
    struct Case {
        const char* what;
        MCIDEVICEID device;
        UINT command;
        DWORD flags;
        DWORD_PTR parameters;
        MCIERROR expected;
    };
    const Case cases[] = {
        {"play on no device", 999, MCI_PLAY, 0, block, MCIERR_INVALID_DEVICE_ID},
        {"stop on no device", 999, MCI_STOP, 0, block, MCIERR_INVALID_DEVICE_ID},
        {"close on no device", 999, MCI_CLOSE, MCI_WAIT, 0, MCIERR_INVALID_DEVICE_ID},
        {"a notification to nowhere", id, MCI_PLAY, MCI_NOTIFY, 0, MCIERR_NULL_PARAMETER_BLOCK},
        {"a status without a block", id, MCI_STATUS, MCI_STATUS_ITEM, 0, MCIERR_NULL_PARAMETER_BLOCK},
        {"a status without an item", id, MCI_STATUS, 0, block, MCIERR_MISSING_PARAMETER},
        {"a wave has no window", id, MCI_STATUS, MCI_STATUS_ITEM, block, MCIERR_UNSUPPORTED_FUNCTION},
        {"a position to play from", id, MCI_PLAY, MCI_FROM, block, MCIERR_UNSUPPORTED_FUNCTION},
        {"an unknown command", id, 0x0807, 0, block, MCIERR_UNRECOGNIZED_COMMAND},
        {"a stop without a block", id, MCI_STOP, MCI_WAIT, 0, 0},
    };
    // The device stays open through all the cases, so each refusal must leave it usable for the
    // next; the last case succeeds on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mciSendCommand(c.device, c.command, c.flags, c.parameters), c.expected);
    }
}

TEST_F(Mci, UnknownErrorCodesGetAGenericTextAndFalse)
{
    char text[129];
    EXPECT_EQ(mciGetErrorString(4000, text, sizeof text), FALSE);
    // The text of an unknown code contains its number, although the return value is FALSE.
    EXPECT_NE(std::string(text).find("4000"), std::string::npos) << text;
    // Eight bytes hold seven characters and the terminator. A text that is cut short still counts
    // as found, so the result is TRUE.
    char small[8];
    EXPECT_EQ(mciGetErrorString(MCIERR_FILE_NOT_FOUND, small, sizeof small), TRUE);
    EXPECT_EQ(std::string(small), "The med");
    EXPECT_EQ(mciGetErrorString(MCIERR_FILE_NOT_FOUND, nullptr, 10), FALSE);
}

TEST_F(Mci, SndPlaySoundPlaysStopsAndFallsBack)
{
    // The cases below keep only c_str() pointers, so both strings must outlive the table.
    std::string tone = Tone(100);
    std::string missing = (folder / "missing.wav").string();
    struct Case {
        const char* what;
        const char* name;
        UINT flags;
        BOOL expected;
        bool plays;
    };
    const Case cases[] = {
        {"a wave, on its own", tone.c_str(), SND_ASYNC, TRUE, true},
        {"a missing file, no default", missing.c_str(), SND_ASYNC | SND_NODEFAULT, FALSE, false},
        {"a missing file, the default sound", missing.c_str(), SND_ASYNC, TRUE, true},
        {"a wave in memory", tone.c_str(), SND_ASYNC | SND_MEMORY, FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output->ClearPlayed();
        EXPECT_EQ(sndPlaySound(c.name, c.flags), c.expected);
        EXPECT_EQ(output->Streams(), c.plays ? 1u : 0u);
        // Long enough for the 100 ms tone and for the default sound too, so the next case starts
        // with no stream.
        driver.Advance(300ms, 10ms);
        EXPECT_EQ(output->Streams(), 0u);
        EXPECT_EQ(!output->Played().empty(), c.plays);
    }
    // A null name stops what plays.
    ASSERT_EQ(sndPlaySound(tone.c_str(), SND_ASYNC), TRUE);
    driver.Advance(20ms, 10ms);
    EXPECT_EQ(sndPlaySound(nullptr, 0), TRUE);
    EXPECT_EQ(output->Streams(), 0u);
    // SND_NOSTOP leaves a playing sound alone.
    ASSERT_EQ(sndPlaySound(tone.c_str(), SND_ASYNC), TRUE);
    // The refused call returns FALSE at once; the null name afterwards ends the first sound.
    EXPECT_EQ(sndPlaySound(tone.c_str(), SND_ASYNC | SND_NOSTOP), FALSE);
    EXPECT_EQ(sndPlaySound(nullptr, 0), TRUE);
}

TEST_F(Mci, SndPlaySoundSyncReturnsWhenTheSoundHasPlayed)
{
    std::string tone = Tone(100);
    DWORD start = GetTickCount();
    // Set up before the blocking call: 100 ms of sound and one more 10 ms step.
    StepClockUntil(start + 110);
    EXPECT_EQ(sndPlaySound(tone.c_str(), SND_SYNC | SND_NODEFAULT), TRUE);
    EXPECT_EQ(GetTickCount() - start, 110u);
    EXPECT_EQ(output->Streams(), 0u);
    EXPECT_EQ(output->Played().size(), 4410u * 2);
}

} // namespace
} // namespace w16
