// The sequencer: the MIDI file reader on files written in code (times, order,
// malformed files), the FluidSynth source's sound and timing, and the driver
// through MCI on the null output with the clock moved by hand.
#include "mci_fixture.h"
#include "midi_files.h"
#include "mmsystem/audio.h"
#include "mmsystem/midi_file.h"
#include "mmsystem/midi_render.h"
#include "mmsystem/mmsystem.h"
#include "mmsystem/null_audio.h"
#include "testing/driver.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace w16;
using namespace w16::testing;

namespace {

using Timed = std::tuple<std::uint64_t, int, int, int>;

std::vector<Timed> Times(const MidiSong& song)
{
    std::vector<Timed> out;
    for (const MidiEvent& e : song.events)
        out.emplace_back(e.timeUs, e.status, e.data1, e.data2);
    return out;
}

MidiReadResult Read(const std::vector<BYTE>& bytes)
{
    return ReadMidiFile(bytes);
}

} // namespace

TEST(MidiFile, FormatZeroWithRunningStatusAndSkippedEvents)
{
    MidiTrack track;
    track
        .Event(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}) // a track name
        .Event(0, {0xC0, 0x05})
        .Event(0, {0xF0, 0x03, 0x7E, 0x09, 0xF7}) // a GM reset, as system exclusive
        .NoteOn(0, 0, 60)
        .Event(240, {64, 90}) // running status after the system exclusive
        .Event(240, {0x80, 60, 0})
        .Event(0, {64, 0})
        .Event(120, {0xE1, 0x00, 0x40})
        .End(120);
    std::vector<BYTE> file = MidiFile(0, 480, {track});
    // A chunk of a kind the reader does not know, after the track, is skipped.
    PutTag(file, "XFIH");
    PutBig(file, 2, 4);
    file.insert(file.end(), {1, 2});

    const MidiReadResult read = Read(file);
    ASSERT_TRUE(read.Ok()) << read.error;
    const std::vector<Timed> expected = {{0, 0xC0, 5, 0}, {0, 0x90, 60, 100}, {250000, 0x90, 64, 90},
        {500000, 0x80, 60, 0}, {500000, 0x80, 64, 0}, {625000, 0xE1, 0x00, 0x40}};
    EXPECT_EQ(Times(read.song), expected);
    EXPECT_EQ(read.song.lengthUs, 750000u);
}

TEST(MidiFile, FormatOneMergesTracksAndFollowsTempoChanges)
{
    MidiTrack conductor;
    conductor.Tempo(0, 600000).Tempo(192, 250000).End(192);
    MidiTrack melody;
    melody.Event(0, {0xC0, 0x38}).NoteOn(0, 0, 60).NoteOff(96, 0, 60).NoteOn(96, 0, 62).NoteOff(96, 0, 62).End(192);
    MidiTrack bass;
    bass.NoteOn(0, 1, 36).NoteOff(192, 1, 36).NoteOn(96, 1, 38).NoteOff(96, 1, 38).End(0);

    const MidiReadResult read = Read(MidiFile(1, 96, {conductor, melody, bass}));
    ASSERT_TRUE(read.Ok()) << read.error;
    // 96 ticks a quarter: 600 ms a quarter until tick 192, then 250 ms; at one tick, tracks in file order.
    const std::vector<Timed> expected = {{0, 0xC0, 0x38, 0}, {0, 0x90, 60, 100}, {0, 0x91, 36, 100},
        {600000, 0x80, 60, 0}, {1200000, 0x90, 62, 100}, {1200000, 0x81, 36, 0}, {1450000, 0x80, 62, 0},
        {1450000, 0x91, 38, 100}, {1700000, 0x81, 38, 0}};
    EXPECT_EQ(Times(read.song), expected);
    EXPECT_EQ(read.song.lengthUs, 1950000u); // the melody's end, 96 ticks after its last note
}

TEST(MidiFile, OtherDivisionsAndWrapper)
{
    MidiTrack track;
    track.NoteOn(0, 0, 60).NoteOff(1000, 0, 60).End();
    // SMPTE: 25 frames of 40 ticks, a millisecond a tick; 29 means 29.97 frames.
    const MidiReadResult smpte = Read(MidiFile(0, 0xE728, {track}));
    ASSERT_TRUE(smpte.Ok()) << smpte.error;
    EXPECT_EQ(smpte.song.events.back().timeUs, 1000000u);
    const MidiReadResult drop = Read(MidiFile(0, 0xE364, {track}));
    ASSERT_TRUE(drop.Ok()) << drop.error;
    EXPECT_EQ(drop.song.events.back().timeUs, 333666u); // 1000 ticks of 1001/300000 s

    // A RIFF "RMID" file with an odd-sized chunk before the data.
    const std::vector<BYTE> inner = MidiFile(0, 0xE728, {track});
    std::vector<BYTE> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'I', 'N', 'F', 'O', 1, 0, 0, 0, 'x',
        0, 'd', 'a', 't', 'a'};
    const auto size = static_cast<DWORD>(inner.size());
    riff.insert(riff.end(), {LOBYTE(LOWORD(size)), HIBYTE(LOWORD(size)), LOBYTE(HIWORD(size)), HIBYTE(HIWORD(size))});
    riff.insert(riff.end(), inner.begin(), inner.end());
    const auto riffSize = static_cast<DWORD>(riff.size() - 8);
    riff[4] = LOBYTE(LOWORD(riffSize));
    riff[5] = HIBYTE(LOWORD(riffSize));
    const MidiReadResult wrapped = Read(riff);
    ASSERT_TRUE(wrapped.Ok()) << wrapped.error;
    EXPECT_EQ(Times(wrapped.song), Times(smpte.song));
}

TEST(MidiFile, MalformedFilesAreRefused)
{
    const MidiTrack good = MidiTrack().NoteOn(0, 0, 60).NoteOff(96, 0, 60).End();
    const std::vector<BYTE> goodFile = MidiFile(0, 96, {good});
    const auto cut = [&goodFile](
                         std::size_t keep) { return std::vector<BYTE>(goodFile.begin(), goodFile.begin() + keep); };
    std::vector<BYTE> trackTooLong = goodFile;
    trackTooLong[21] = static_cast<BYTE>(trackTooLong[21] + 1);
    std::vector<BYTE> shortHeader = goodFile;
    shortHeader[7] = 5;
    std::vector<BYTE> hugeHeader = goodFile;
    hugeHeader[4] = 0x7F;
    // Over a day: the largest tempo (16.8 s a quarter) for 6000 quarters.
    MidiTrack endless;
    endless.Tempo(0, 0xFFFFFF);
    for (int i = 0; i < 20; ++i)
        endless.NoteOn(300, 0, 60);
    endless.End();

    // One message more than the reader takes, in three bytes each with running status.
    MidiTrack crowded;
    crowded.Event(0, {0xB0, 1, 0});
    for (std::size_t i = 0; i < MidiMaxEvents; ++i)
        crowded.Raw({0, 1, 0});

    struct Case {
        const char* name;
        const char* why; // a part of the reason given
        std::vector<BYTE> file;
    };
    const Case cases[] = {
        {"empty", "MIDI header", {}},
        {"not MIDI", "not of MIDI", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"header cut short", "cut short", cut(10)},
        {"header length below six", "cut short", shortHeader},
        {"header length past the end", "cut short", hugeHeader},
        {"format 2", "format 2", MidiFile(2, 96, {good})},
        {"format 3", "unknown format", MidiFile(3, 96, {good})},
        {"no tracks", "no tracks", MidiFile(1, 96, {})},
        {"division zero", "no ticks", MidiFile(0, 0, {good})},
        {"SMPTE 26 frames", "SMPTE", MidiFile(0, 0xE628, {good})},
        {"SMPTE no ticks a frame", "SMPTE", MidiFile(0, 0xE700, {good})},
        {"track length past the end", "past the end", trackTooLong},
        {"file cut in a track", "past the end", cut(goodFile.size() - 5)},
        {"track cut in a message", "middle of a message", MidiFile(0, 96, {MidiTrack().Raw({0x00, 0x90, 60})})},
        {"fewer tracks than promised", "promises 3 tracks", MidiFile(1, 96, {good, good}, 3)},
        {"delta time of five bytes", "longer than four",
            MidiFile(0, 96, {MidiTrack().Raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})})},
        {"cut in a delta time", "middle of a delta", MidiFile(0, 96, {MidiTrack().Raw({0x00, 0x90, 60, 1, 0x81})})},
        {"data byte first", "data byte", MidiFile(0, 96, {MidiTrack().Raw({0x00, 60, 100})})},
        {"status inside a message", "status byte inside", MidiFile(0, 96, {MidiTrack().Raw({0x00, 0x90, 60, 0x90})})},
        {"meta longer than the track", "longer than the track",
            MidiFile(0, 96, {MidiTrack().Raw({0x00, 0xFF, 0x01, 0x10, 'a'})})},
        {"sysex longer than the track", "longer than the track",
            MidiFile(0, 96, {MidiTrack().Raw({0x00, 0xF0, 0x7F, 0x01})})},
        {"system common message", "system message", MidiFile(0, 96, {MidiTrack().Raw({0x00, 0xF2, 0x00, 0x00})})},
        {"RIFF size past the end", "RIFF wrapper", {'R', 'I', 'F', 'F', 0xFF, 0, 0, 0, 'R', 'M', 'I', 'D'}},
        {"RIFF without data", "no MIDI data", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}},
        {"longer than a day", "a day", MidiFile(0, 1, {endless})},
        {"too many events", "more than", MidiFile(0, 96, {crowded})},
    };
    for (const Case& c : cases) {
        const MidiReadResult read = Read(c.file);
        EXPECT_NE(read.error.find(c.why), std::string::npos) << c.name << ": " << read.error;
        EXPECT_TRUE(read.song.events.empty()) << c.name;
    }
}

namespace {

constexpr int Rate = 22050;

// Program 0 (piano): middle C from 0.25 s to 0.75 s; the song lasts a second.
std::shared_ptr<const MidiSong> OneNote()
{
    MidiTrack track;
    track.Event(0, {0xC0, 0x00}).NoteOn(500, 0, 60, 110).NoteOff(1000, 0, 60).End(500);
    MidiReadResult read = ReadMidiFile(MidiFile(0, 1000, {track}));
    EXPECT_TRUE(read.Ok()) << read.error;
    return std::make_shared<const MidiSong>(std::move(read.song));
}

std::shared_ptr<MidiSynthTicket> ReadySynth()
{
    std::shared_ptr<MidiSynthTicket> ticket = RequestMidiSynth(Rate);
    if (ticket->Wait() != MidiSynthTicket::State::Ready)
        return nullptr;
    return ticket;
}

// Everything the source gives, pulled in blocks that do not fall on its events.
std::vector<float> RenderAll(MidiSource& source, std::size_t block = 1000)
{
    std::vector<float> out;
    std::vector<float> buffer(2 * block);
    for (;;) {
        const std::size_t got = source.Render(buffer.data(), block);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * got));
        if (got < block)
            return out;
    }
}

float Peak(const std::vector<float>& samples, double from, double to)
{
    const auto first = samples.begin() + 2 * static_cast<std::ptrdiff_t>(from * Rate);
    const auto last = samples.begin() + 2 * static_cast<std::ptrdiff_t>(to * Rate);
    float peak = 0;
    for (auto it = first; it != last; ++it)
        peak = std::max(peak, std::fabs(*it));
    return peak;
}

} // namespace

TEST(MidiSource, SoundsWhileTheNoteSoundsAndEndsAfterTheSong)
{
    const std::shared_ptr<MidiSynthTicket> ticket = ReadySynth();
    if (!ticket)
        GTEST_SKIP() << "no General MIDI sound font";
    MidiSource source(OneNote(), ticket);
    const std::vector<float> samples = RenderAll(source);
    const std::size_t frames = samples.size() / 2;
    EXPECT_TRUE(source.Ended());
    EXPECT_EQ(source.EndFrame(), static_cast<std::uint64_t>(Rate));
    EXPECT_GT(frames, static_cast<std::size_t>(Rate)); // the piano's release is heard
    EXPECT_LE(frames, static_cast<std::size_t>(Rate) * (1 + MidiSource::TailSeconds));

    EXPECT_LT(Peak(samples, 0, 0.25), 1e-6f);
    EXPECT_GT(Peak(samples, 0.3, 0.7), 0.02f);
    // The note begins at its own frame, give or take FluidSynth's 64-frame block.
    const auto loud = std::find_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) > 1e-4f; });
    const auto onset = (loud - samples.begin()) / 2;
    EXPECT_GE(onset, Rate / 4);
    EXPECT_LT(onset, Rate / 4 + 64 + 32);
}

TEST(MidiSource, ResumesWhereItStopped)
{
    const std::shared_ptr<MidiSynthTicket> ticket = ReadySynth();
    if (!ticket)
        GTEST_SKIP() << "no General MIDI sound font";
    MidiSource source(OneNote(), ticket);
    std::vector<float> buffer(2 * Rate / 2);
    ASSERT_EQ(source.Render(buffer.data(), Rate / 2), static_cast<std::size_t>(Rate / 2));
    EXPECT_EQ(source.Position(), static_cast<std::uint64_t>(Rate / 2));
    source.Resume();
    // The note was cut by the stop and is not struck again; the rest of the song plays out.
    const std::vector<float> rest = RenderAll(source, 777);
    // (After the rest of FluidSynth's 64-frame block that was made before the stop.)
    EXPECT_LT(Peak(rest, 0.005, 0.25), 1e-3f);
    EXPECT_GE(source.Position(), static_cast<std::uint64_t>(Rate));
    source.Rewind();
    EXPECT_EQ(source.Position(), 0u);
    EXPECT_FALSE(source.Ended());
    EXPECT_GT(Peak(RenderAll(source), 0.3, 0.7), 0.02f);
}

TEST(MidiSynthPool, LendsTheLoadedSynthesizerAgain)
{
    std::shared_ptr<MidiSynthTicket> first = ReadySynth();
    if (!first)
        GTEST_SKIP() << "no General MIDI sound font";
    const MidiSynth* lent = first->Synth();
    first.reset();
    // No second load: the synthesizer the first holder gave back is ready at once.
    const std::shared_ptr<MidiSynthTicket> again = RequestMidiSynth(Rate);
    ASSERT_EQ(again->Poll(), MidiSynthTicket::State::Ready);
    EXPECT_EQ(again->Synth(), lent);
    // A holder alongside gets one of its own.
    const std::shared_ptr<MidiSynthTicket> other = ReadySynth();
    ASSERT_TRUE(other);
    EXPECT_NE(other->Synth(), lent);
}

namespace {

using namespace std::chrono_literals;

constexpr int OutputRate = 44100;

// A piano note from 0 to 200 ms, then silence to the end at 1500 ms: the
// release has died away by then, so the source ends as the song does.
std::vector<BYTE> ShortSong()
{
    MidiTrack track;
    track.Event(0, {0xC0, 0x00}).NoteOn(0, 0, 67, 110).NoteOff(200, 0, 67).End(1300);
    return MidiFile(0, 500, {track}); // a millisecond a tick at the default tempo
}

// Notes all the way through two seconds.
std::vector<BYTE> LongSong()
{
    MidiTrack track;
    track.Event(0, {0xC0, 0x00});
    for (int i = 0; i < 8; ++i)
        track.NoteOn(0, 0, 60 + i, 100).NoteOff(250, 0, 60 + i);
    return MidiFile(0, 500, {track.End()});
}

class Sequencer : public MciFixture {
protected:
    Sequencer() : MciFixture("sequencer", "sequencer", OutputRate) {}

    void SetUp() override
    {
        MciFixture::SetUp();
        // The font loads once, before the device opens, so that the song starts
        // when the play does; a synthesizer given back is lent to the device at once.
        fontLoaded = RequestMidiSynth(OutputRate)->Wait() == MidiSynthTicket::State::Ready;
    }

    MCIDEVICEID OpenOk(const std::vector<BYTE>& song) { return MciFixture::OpenOk(Write("song.mid", song)); }
    float PlayedPeak(double from, double to) const
    {
        const std::vector<float>& played = output->Played();
        const auto first = std::min(played.size(), 2 * static_cast<std::size_t>(from * OutputRate));
        const auto last = std::min(played.size(), 2 * static_cast<std::size_t>(to * OutputRate));
        float peak = 0;
        for (std::size_t i = first; i < last; ++i)
            peak = std::max(peak, std::fabs(played[i]));
        return peak;
    }

    bool fontLoaded = false;
};

} // namespace

TEST_F(Sequencer, PlayNotifiesOnceAtTheSongsEnd)
{
    if (!fontLoaded)
        GTEST_SKIP() << "no General MIDI sound font";
    const MCIDEVICEID id = OpenOk(ShortSong());
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1500u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first play" : "a play after the end starts again");
        Notes.clear();
        output->ClearPlayed();
        ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
        driver.Advance(1500ms, 10ms);
        EXPECT_TRUE(Notes.empty()) << "notified before the end";
        // Silent for 20 ms after the end, noticed at the null output's next pull.
        driver.Advance(30ms, 10ms);
        EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUCCESSFUL, static_cast<WORD>(id)}}));
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
        driver.Advance(500ms, 10ms);
        EXPECT_EQ(Notes.size(), 1u);
        EXPECT_GT(PlayedPeak(0.02, 0.2), 0.02f) << "the note is not heard";
        EXPECT_LT(PlayedPeak(1.45, 1.5), 1e-3f);
    }
}

TEST_F(Sequencer, StopWaitsAndAPlayGoesOnFromThere)
{
    if (!fontLoaded)
        GTEST_SKIP() << "no General MIDI sound font";
    const MCIDEVICEID id = OpenOk(LongSong());
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 2000u);
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(500ms, 10ms);
    ASSERT_EQ(Send(id, MCI_STOP, MCI_NOTIFY | MCI_WAIT), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(output->Streams(), 0u);
    driver.RunUntilIdle();
    const auto device = static_cast<WORD>(id);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_ABORTED, device}, {MCI_NOTIFY_SUCCESSFUL, device}}));
    driver.Advance(1000ms, 10ms);
    Notes.clear();
    // 1.5 s of the song are left, then the last note's release.
    ASSERT_EQ(Send(id, MCI_PLAY, MCI_NOTIFY), 0u);
    driver.Advance(1500ms, 10ms);
    EXPECT_TRUE(Notes.empty());
    driver.Advance(std::chrono::milliseconds(1000 * MidiSource::TailSeconds + 20), 10ms);
    EXPECT_EQ(Notes, (std::vector<Note>{{MCI_NOTIFY_SUCCESSFUL, device}}));
}

TEST_F(Sequencer, OpenErrorsHaveTheirCodes)
{
    std::vector<BYTE> truncated = ShortSong();
    truncated.resize(truncated.size() - 4);
    struct Case {
        const char* what;
        std::optional<std::vector<BYTE>> file;
        MCIERROR expected;
    };
    const Case cases[] = {
        {"a missing file", std::nullopt, MCIERR_FILE_NOT_FOUND},
        {"an empty file", std::vector<BYTE>{}, MCIERR_INVALID_FILE},
        {"a truncated file", truncated, MCIERR_INVALID_FILE},
        {"a wave file", std::vector<BYTE>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, MCIERR_INVALID_FILE},
        {"format 2", MidiFile(2, 96, {MidiTrack().End()}), MCIERR_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.file ? Write("case.mid", *c.file) : (folder / "missing.mid").string();
        MCIDEVICEID id = 0;
        EXPECT_EQ(Open(path, id), c.expected);
    }
    // Without the sound font the driver says what is missing.
    MCIDEVICEID id = 0;
    setenv("W16_SOUNDFONT", (folder / "missing.sf2").c_str(), 1);
    const MCIERROR noFont = Open(Write("song.mid", ShortSong()), id);
    unsetenv("W16_SOUNDFONT");
    EXPECT_EQ(noFont, MCIERR_SEQ_NOMIDIPRESENT);
    char text[129];
    ASSERT_EQ(mciGetErrorString(noFont, text, sizeof text), TRUE);
    EXPECT_NE(std::string(text).find("sound font"), std::string::npos) << text;
}
