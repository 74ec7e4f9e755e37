// The AVI reader on movies made by the test: what it says of the movie, the
// pictures' times and pixels, the sound's length, and files it must refuse.
#include "avi_decoder.h"

#include "avi_maker.h"
#include "movie_playback.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace w16 {
namespace {

// The process id keeps test processes running at the same time from writing over each other's
// files. Within one process the same name gives the same path.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("w16-avi-" + std::to_string(getpid()) + "-" + name)).string();
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream's destructor flushes and closes the file, so the bytes are on hand when the caller
// opens the path after this returns.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Decoded {
    std::vector<AviPicture> pictures;
    std::size_t soundFrames = 0;
};

// Steps the decoder to its end and keeps the pictures for the tests to look at afterwards. This
// needs Next to leave the pixels of earlier pictures alone when it hands out a new one.
Decoded DecodeAll(AviDecoder& decoder)
{
    Decoded d;
    AviPicture picture;
    std::vector<float> sound;
    // The limit turns a decoder that never reports End into a failed test instead of a hang.
    for (int steps = 0; steps < 100000; ++steps) {
        switch (decoder.Next(picture, sound)) {
        case AviDecoder::Step::Picture: d.pictures.push_back(picture); break;
        // Sound comes as interleaved stereo, two floats to a frame, and the vector must hold this
        // step's samples alone or the total would count some twice.
        case AviDecoder::Step::Sound: d.soundFrames += sound.size() / 2; break;
        case AviDecoder::Step::End: return d;
        }
    }
    ADD_FAILURE() << "the decoder never ended";
    return d;
}

class AviDecoderTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this one movie, so they must
    // read it and not change it; those that need damaged bytes work on a copy.
    static void SetUpTestSuite()
    {
        s_movie = TempPath("movie.avi");
        ASSERT_TRUE(MakeAvi(s_movie, MovieRecipe{}));
    }
    static void TearDownTestSuite() { std::filesystem::remove(s_movie); }
    static inline std::string s_movie;
};

TEST_F(AviDecoderTest, ReadsTheMovieItWasGiven)
{
    // Starts at a non-zero value, so the check for 0 below shows that a successful open sets it.
    MCIERROR error = 1;
    auto decoder = AviDecoder::OpenFile(s_movie, 44100, error);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(error, 0u);
    const AviInfo& info = decoder->Info();
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.framePeriodUs, 100000);
    EXPECT_NEAR(static_cast<double>(info.lengthUs), 1e6, 1e3);
    EXPECT_TRUE(info.hasAudio);

    const Decoded d = DecodeAll(*decoder);
    // The loop below indexes ten pictures, so a wrong count has to end the test here.
    ASSERT_EQ(d.pictures.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const AviPicture& p = d.pictures[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.timeUs, i * 100000);
        ASSERT_EQ(p.pixels->Width(), 64);
        // Raw pictures come back exact; rows are top-down whatever the file's order.
        EXPECT_EQ(p.pixels->At(1, 46), ColourOfPicture(i)) << "picture " << i;
        // The square is a quarter of the height, 12 pixels, on rows 12..23, with its left edge at
        // i * 7 modulo 64 - 12 = 52. For picture 8 that is 56 % 52 = 4, so column 5 is inside. In
        // an upside-down picture row 13 would show row 34, which is plain background.
        EXPECT_EQ(p.pixels->At((i * 7) % 52 + 1, 13), 0xFFFFFFu) << "picture " << i;
    }
    // One second of sound at the rate asked for, give or take the resampler's edges.
    EXPECT_NEAR(static_cast<double>(d.soundFrames), 44100.0, 100.0);
}

// A rate of 0 asks for no sound: the same movie that has audio in the test above must now report
// none and give none, with its pictures unchanged.
TEST_F(AviDecoderTest, WithoutARateTheSoundIsLeftAlone)
{
    MCIERROR error = 0;
    auto decoder = AviDecoder::OpenFile(s_movie, 0, error);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->Info().hasAudio);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_EQ(d.pictures.size(), 10u);
    EXPECT_EQ(d.soundFrames, 0u);
}

TEST_F(AviDecoderTest, MotionJpegWithoutSound)
{
    const std::string path = TempPath("mjpeg.avi");
    ASSERT_TRUE(MakeAvi(path,
        MovieRecipe{.width = 96, .height = 64, .fps = 25, .pictures = 5, .motionJpeg = true, .soundRate = 0}));
    MCIERROR error = 0;
    auto decoder = AviDecoder::OpenFile(path, 48000, error);
    // Removed before the checks, so a failed one leaves no file behind. The decoder goes on
    // reading afterwards.
    std::filesystem::remove(path);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->Info().hasAudio);
    EXPECT_EQ(decoder->Info().framePeriodUs, 40000);
    const Decoded d = DecodeAll(*decoder);
    ASSERT_EQ(d.pictures.size(), 5u);
    // The white square covers rows 16..31 here, so row 60 is background. JPEG is lossy, so each
    // colour channel is compared by itself and may be off by 12.
    const std::uint32_t got = d.pictures[3].pixels->At(2, 60);
    const std::uint32_t want = ColourOfPicture(3);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 12);
}

// The small movies the fuzzer starts from are also the kinds of the era: raw
// 24-bit and palette pictures, Cinepak, Video 1 and Motion JPEG, with 8-bit PCM
// and Microsoft ADPCM sound. Each decodes whole.
TEST(AviKinds, TheFuzzSeedsDecode)
{
    struct Case {
        const char* file;
        bool sound;
    };
    const Case cases[] = {
        {"raw-pcm.avi", true},
        {"raw-pal8.avi", false},
        {"cinepak-pcm8.avi", true},
        {"msvideo1-adpcm.avi", true},
        {"mjpeg.avi", false},
    };
    for (const Case& c : cases) {
        MCIERROR error = 0;
        auto decoder = AviDecoder::OpenFile(std::string(AVI_SEEDS_DIR) + "/" + c.file, 22050, error);
        ASSERT_TRUE(decoder) << c.file << " " << error;
        EXPECT_EQ(decoder->Info().hasAudio, c.sound) << c.file;
        const Decoded d = DecodeAll(*decoder);
        EXPECT_EQ(d.pictures.size(), 2u) << c.file;
        EXPECT_EQ(d.soundFrames > 0, c.sound) << c.file;
    }
}

// A wave file: RIFF like an AVI, but not one.
std::vector<std::uint8_t> WaveFile()
{
    std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0x10, 0, 0};
    w.resize(w.size() + 0x1000, 0);
    // The RIFF length leaves out the first 8 bytes of the file: 44 + 4096 - 8 = 4132, stored low
    // byte first.
    const auto riff = static_cast<std::uint32_t>(w.size() - 8);
    for (int i = 0; i < 4; ++i)
        w[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    return w;
}

TEST_F(AviDecoderTest, RefusesWhatIsNoMovie)
{
    const std::vector<std::uint8_t> movie = ReadAll(s_movie);
    std::vector<std::uint8_t> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<std::uint8_t> headerOnly(movie.begin(), movie.begin() + 40);
    // The whole movie with one byte changed, so the missing mark alone must be enough for a
    // refusal.
    std::vector<std::uint8_t> noRiff = movie;
    noRiff[0] = 'X';
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"a wave file", WaveFile()},
        {"cut inside the header", headerOnly},
        {"no RIFF mark", noRiff},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath("bad.avi");
        WriteAll(path, c.bytes);
        // Set back to 0 for each case, so an error code left from the case before cannot pass for
        // this one's.
        MCIERROR error = 0;
        EXPECT_FALSE(AviDecoder::OpenFile(path, 44100, error)) << c.name;
        EXPECT_EQ(error, MCIERR_INVALID_FILE) << c.name;
        std::filesystem::remove(path);
    }
    MCIERROR error = 0;
    EXPECT_FALSE(AviDecoder::OpenFile(TempPath("missing.avi"), 44100, error));
    EXPECT_EQ(error, MCIERR_FILE_NOT_FOUND);
    // A directory exists but holds no movie, so it counts as an invalid file and not as one not
    // found.
    EXPECT_FALSE(AviDecoder::OpenFile(std::filesystem::temp_directory_path().string(), 44100, error));
    EXPECT_EQ(error, MCIERR_INVALID_FILE);
}

TEST_F(AviDecoderTest, ATruncatedMovieEndsEarly)
{
    // Half the file keeps the header and the first pictures but loses the index, which an AVI
    // carries after its pictures. The decoder must still open it and give what is there.
    std::vector<std::uint8_t> movie = ReadAll(s_movie);
    movie.resize(movie.size() / 2);
    MCIERROR error = 0;
    auto decoder = AviDecoder::OpenMemory(movie, 44100, error);
    ASSERT_TRUE(decoder);
    const Decoded d = DecodeAll(*decoder);
    EXPECT_GT(d.pictures.size(), 0u);
    EXPECT_LT(d.pictures.size(), 10u);
}

// A run of the movie without a window: pictures come due by the clock, older
// ones due at once are dropped, and the sound plays out to its end.
TEST_F(AviDecoderTest, APlaybackHandsOutPicturesByTheClock)
{
    MCIERROR error = 0;
    MoviePlayback run(AviDecoder::OpenFile(s_movie, 8000, error), 8000);
    // TakeDue is called right after this and its result used at once, so the first picture has to
    // be ready by then.
    run.WaitUntilReady(std::chrono::seconds{5});
    int dropped = -1;
    EXPECT_EQ(run.TakeDue(0, dropped)->timeUs, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(run.TakeDue(99999, dropped));
    // At 350000 the pictures of 100000, 200000 and 300000 are due. The newest is handed out, the
    // two before it are counted as dropped, and 400000 is next.
    EXPECT_EQ(run.TakeDue(350000, dropped)->timeUs, 300000);
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(run.NextTime(), 400000);
    EXPECT_FALSE(run.PicturesDone());

    // From half-way, the sound gives the second half and then ends.
    auto sound = run.Sound(500000);
    ASSERT_TRUE(sound);
    std::vector<float> out(2 * 1000);
    std::size_t total = 0;
    // A block shorter than asked marks the end. Half a second at 8000 is 4000 frames; if they came
    // out exactly, a fifth call would return 0 and end the loop.
    for (std::size_t got = 1000; got == 1000;) {
        got = sound->Render(out.data(), 1000);
        total += got;
    }
    EXPECT_NEAR(static_cast<double>(total), 4000.0, 40.0);
    // Long past the end, the last picture is still handed out, and only then are the pictures
    // done.
    EXPECT_EQ(run.TakeDue(5000000, dropped)->timeUs, 900000);
    EXPECT_TRUE(run.PicturesDone());
}

} // namespace
} // namespace w16
