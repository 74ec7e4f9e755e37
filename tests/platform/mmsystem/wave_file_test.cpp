// The wave reader and the resampling source, without a window: each sample form,
// the ADPCM block layouts, and the damaged files it must refuse.
#include "mmsystem/wave_file.h"

#include "mmsystem/wave_source.h"
#include "wave_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {
namespace {

using namespace w16::testing;

Wave Read(const Bytes& bytes, WaveError expected = WaveError::None)
{
    WaveError error = WaveError::None;
    Wave wave = ReadWave(bytes, error);
    EXPECT_EQ(error, expected);
    return wave;
}

TEST(WaveFile, EverySampleFormDecodesToTheSameScale)
{
    struct Case {
        const char* what;
        unsigned tag;
        unsigned channels;
        unsigned bits;
        Bytes data;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"8-bit mono is unsigned", 1, 1, 8, {0, 128, 255, 192}, {-1.0f, 0.0f, 127 / 128.0f, 0.5f}},
        {"16-bit stereo", 1, 2, 16, {0x00, 0x80, 0x00, 0x40, 0xFF, 0xFF, 0x00, 0x00},
            {-1.0f, 0.5f, -1 / 32768.0f, 0.0f}},
        {"24-bit keeps its sign", 1, 1, 24, {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40}, {-0.5f, 0.5f}},
        {"32-bit float", 3, 1, 32, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF}, {0.5f, -1.0f}},
        {"a torn last frame is dropped", 1, 2, 16, {0x00, 0x40, 0x00, 0x40, 0x00}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wave wave = Read(Riff({Chunk("fmt ", FormatBody(c.tag, c.channels, 8000, c.bits)), Chunk("data", c.data)}));
        EXPECT_EQ(wave.rate, 8000);
        EXPECT_EQ(wave.channels, static_cast<int>(c.channels));
        EXPECT_EQ(wave.samples, c.expected);
    }
}

TEST(WaveFile, ChunksBeforeAndBetweenAreSkippedAndTheRiffSizeIsNotTrusted)
{
    Bytes wave = Riff({Chunk("LIST", {'a', 'b', 'c'}), Chunk("fmt ", FormatBody(1, 1, 11025, 8)),
        Chunk("fact", {1, 0, 0, 0}), Chunk("data", {128, 255})});
    wave[4] = 0xFF; // a RIFF size far beyond the file, as streaming writers leave it
    Wave w = Read(wave);
    EXPECT_EQ(w.rate, 11025);
    EXPECT_EQ(w.samples, (std::vector<float>{0.0f, 127 / 128.0f}));
}

TEST(WaveFile, DamagedAndForeignFilesAreRefused)
{
    Bytes fmt = Chunk("fmt ", FormatBody(1, 1, 8000, 16));
    Bytes data = Chunk("data", {0, 0, 0, 0});
    Bytes truncated = Riff({fmt, data});
    truncated.resize(truncated.size() - 2);
    struct Case {
        const char* what;
        Bytes bytes;
        WaveError expected;
    };
    const Case cases[] = {
        {"an empty file", {}, WaveError::NotWave},
        {"a MIDI file", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}, WaveError::NotWave},
        {"RIFF of another kind", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, WaveError::NotWave},
        {"no format chunk", Riff({data}), WaveError::NotWave},
        {"no data chunk", Riff({fmt}), WaveError::NotWave},
        {"data cut short", truncated, WaveError::NotWave},
        {"a data size beyond the file", Riff({fmt, Chunk("data", {0, 0}, 1000)}), WaveError::NotWave},
        {"a format size beyond the file", Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 16), 0x7FFFFFF0)}),
            WaveError::NotWave},
        {"a format chunk too short", Riff({Chunk("fmt ", {1, 0, 1, 0}), data}), WaveError::NotWave},
        {"no channels", Riff({Chunk("fmt ", FormatBody(1, 0, 8000, 16, 2)), data}), WaveError::NotWave},
        {"a rate of 0", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 16)), data}), WaveError::NotWave},
        {"six channels", Riff({Chunk("fmt ", FormatBody(1, 6, 8000, 16)), data}), WaveError::Unsupported},
        {"MPEG layer 3", Riff({Chunk("fmt ", FormatBody(0x55, 1, 8000, 0, 1)), data}), WaveError::Unsupported},
        {"12-bit PCM", Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 12, 2)), data}), WaveError::Unsupported},
        {"a rate of 500", Riff({Chunk("fmt ", FormatBody(1, 1, 500, 16)), data}), WaveError::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wave wave = Read(c.bytes, c.expected);
        EXPECT_TRUE(wave.samples.empty());
    }
}

// A sound file is read whole, so only a regular file is: a FIFO is not waited
// on (on another thread, so that a wait fails here at once) and a device is
// not read.
TEST(WaveFile, OnlyARegularFileIsRead)
{
    const std::filesystem::path fifo =
        std::filesystem::path(::testing::TempDir()) / ("w16-wave-fifo-" + std::to_string(getpid()));
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
        std::future<WaveError> read = std::async(std::launch::async, [path] {
            WaveError error = WaveError::None;
            ReadWaveFile(path, error);
            return error;
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the read waits\n", path.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        EXPECT_EQ(read.get(), WaveError::Unreadable) << path;
    }
    std::filesystem::remove(fifo);
}

TEST(WaveFile, ImaAdpcmTakesEachChannelsLowNibbleFirst)
{
    // Stereo, 16-byte blocks: per channel a 4-byte header, then one run of four
    // bytes (eight samples) each. At step index 0 a nibble of 4 adds 7 and moves
    // to the step of 9; a nibble of 0 then adds 9 / 8.
    Bytes block = {0xE8, 0x03, 0, 0, 0x30, 0xF8, 0, 0}; // left 1000, right -2000
    Bytes left = {0x04, 0, 0, 0};
    Bytes right = {0, 0, 0, 0};
    block.insert(block.end(), left.begin(), left.end());
    block.insert(block.end(), right.begin(), right.end());
    Bytes extra = {9, 0}; // samples per block
    Wave wave = Read(Riff({Chunk("fmt ", FormatBody(0x11, 2, 22050, 4, 16, extra)), Chunk("data", block)}));
    ASSERT_EQ(wave.Frames(), 9u);
    EXPECT_FLOAT_EQ(wave.samples[0], 1000 / 32768.0f);
    EXPECT_FLOAT_EQ(wave.samples[1], -2000 / 32768.0f);
    EXPECT_FLOAT_EQ(wave.samples[2], 1007 / 32768.0f);
    EXPECT_FLOAT_EQ(wave.samples[4], 1008 / 32768.0f);
    for (std::size_t f = 0; f < 9; ++f)
        EXPECT_FLOAT_EQ(wave.samples[f * 2 + 1], -2000 / 32768.0f) << "frame " << f;
}

TEST(WaveFile, MsAdpcmStartsWithTheOlderHeaderSampleAndTakesTheHighNibbleFirst)
{
    // Mono, predictor 0 (the previous sample, unscaled), delta 16: a nibble of 1 adds 16.
    Bytes block = {0, 16, 0, 100, 0, 50, 0, 0x10, 0x00};
    Bytes extra = {6, 0, 0, 0}; // samples per block; no coefficients of its own: the standard ones
    Wave wave = Read(Riff({Chunk("fmt ", FormatBody(0x02, 1, 22050, 4, 9, extra)), Chunk("data", block)}));
    std::vector<float> expected;
    for (int v : {50, 100, 116, 116, 116, 116})
        expected.push_back(static_cast<float>(v) / 32768.0f);
    EXPECT_EQ(wave.samples, expected);
}

TEST(WaveSource, KeepsWholeFramesAndInterpolatesBetweenThem)
{
    auto wave = std::make_shared<Wave>();
    wave->rate = 8000;
    wave->channels = 1;
    wave->samples = {0.0f, 0.25f, 0.5f, 0.75f};
    // The same rate: a copy, the mono sample in both channels.
    WaveSource same(wave, 8000);
    std::vector<float> out(20, -2.0f);
    EXPECT_EQ(same.Render(out.data(), 10), 4u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 8),
        (std::vector<float>{0.0f, 0.0f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f}));
    // Twice the rate: every other frame is the wave's, the ones between lie halfway on a straight ramp.
    WaveSource twice(wave, 16000);
    EXPECT_EQ(twice.Render(out.data(), 10), 8u);
    EXPECT_FLOAT_EQ(out[2 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[3 * 2], 0.375f);
    EXPECT_FLOAT_EQ(out[3 * 2 + 1], 0.375f);
    // From a given frame on, as a stopped device goes on.
    WaveSource later(wave, 8000, 3);
    EXPECT_EQ(later.Render(out.data(), 10), 1u);
    EXPECT_EQ(later.Frame(), 4u);
}

} // namespace
} // namespace w16
