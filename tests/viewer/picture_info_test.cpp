// The picture information record read at its exact offsets, a short record, text
// fields without a NUL, and the media type by the extension rule.
#include "viewer/core/picture_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace w16;

namespace {

std::vector<BYTE> RecordWith(std::initializer_list<std::pair<std::size_t, std::vector<BYTE>>> fields,
    std::size_t size = 1542)
{
    // A field that runs past a short record keeps only what fits: the rest lay beyond its end.
    std::vector<BYTE> record(size, 0);
    for (const auto& [at, bytes] : fields) {
        if (at < size)
            std::memcpy(record.data() + at, bytes.data(), std::min(bytes.size(), size - at));
    }
    return record;
}

std::vector<BYTE> TextBytes(const char* text)
{
    return std::vector<BYTE>(text, text + std::strlen(text) + 1);
}

} // namespace

TEST(PictureRecord, EveryFieldIsReadAtItsOffsetLittleEndian)
{
    std::vector<BYTE> bytes = RecordWith({
        {0, TextBytes("VOLMIREX")},
        {9, {1}},
        {10, {0x01, 0x00}},
        {12, {0x02, 0x00}},
        {14, {0x68, 0x00}},
        {16, {0x80, 0x07}}, // 1920
        {18, {0xFE, 0xFF}}, // -2
        {20, {0x18, 0x7F}}, // 24; the high byte does not count
        {22, TextBytes("mkview 1.0")},
        {51, {0xDB, 0x00, 0x34, 0x12}},    // odd offset
        {55, {0x05, 0x01}},                // 261, odd offset
        {57, TextBytes("C:\\SHOW\\NEXT")}, // odd offset
        {201, TextBytes("chime.wav")},     // odd offset
        {345 + 3 * 4, {0, 0, 191}},        // palette entry 4, odd offset
        {345 + 3 * 255, {1, 2, 3}},
        {1113, TextBytes("A Title")}, // odd offset
        {1178, TextBytes("About it")},
        {1478, {0x04, 0x01}},
    });
    PictureInformation record;
    record.Fill(bytes);
    EXPECT_EQ(record.Signature(), "VOLMIREX");
    EXPECT_EQ(record.FormatByte(), 1);
    EXPECT_EQ(record.AuxWord1(), 1);
    EXPECT_EQ(record.AuxWord2(), 2);
    EXPECT_EQ(record.AuxWord3(), 104);
    EXPECT_EQ(record.Width(), 1920);
    EXPECT_EQ(record.Height(), -2);
    EXPECT_EQ(record.BitCount(), 24);
    EXPECT_EQ(record.CreatorText(), "mkview 1.0");
    EXPECT_EQ(record.Flags(), 0x123400DBu);
    EXPECT_EQ(record.DelaySeconds(), 261);
    EXPECT_EQ(record.NextProgram(), "C:\\SHOW\\NEXT");
    EXPECT_EQ(record.MediaFile(), "chime.wav");
    const PaletteColour four = record.PaletteEntry(4);
    EXPECT_EQ((std::vector<int>{four.red, four.green, four.blue}), (std::vector<int>{0, 0, 191}));
    EXPECT_EQ(record.PaletteEntry(255).blue, 3);
    EXPECT_EQ(record.PaletteEntry(256).red, 0) << "past the palette: black, nothing read";
    EXPECT_EQ(record.Title(), "A Title");
    EXPECT_EQ(record.AboutText(), "About it");
    EXPECT_EQ(record.BackgroundIndex(), 260);

    record.ClearNextProgram();
    EXPECT_EQ(record.NextProgram(), "");
    EXPECT_EQ(record.MediaFile(), "chime.wav") << "the fields beside it stay";
    EXPECT_EQ(record.DelaySeconds(), 261);
}

TEST(PictureRecord, AShortRecordIsReadAsFarAsItGoesAndALongOneIsCut)
{
    PictureInformation record;
    record.Fill(RecordWith({{16, {0x20, 0x00}}, {55, {9, 0}}, {57, {'A', 'B'}}}, 58));
    EXPECT_EQ(record.Width(), 32);
    EXPECT_EQ(record.DelaySeconds(), 9);
    EXPECT_EQ(record.NextProgram(), "A") << "the second byte lay past the record";
    EXPECT_EQ(record.Title(), "");

    // A second fill leaves nothing of the first behind.
    record.Fill(RecordWith({}, 10));
    EXPECT_EQ(record.Width(), 0);
    EXPECT_EQ(record.NextProgram(), "");

    std::vector<BYTE> longer(2000, 'x');
    record.Fill(longer);
    EXPECT_EQ(record.Bytes().size(), 1542u);
    EXPECT_EQ(record.AboutText().size(), 300u) << "no NUL: the text is cut at its width";
    record.Fill({});
    EXPECT_EQ(record.Flags(), 0u);
}

TEST(PictureRecord, TextsWithoutANulAreCutAtTheirWidth)
{
    std::vector<BYTE> bytes(1542, 'z');
    PictureInformation record;
    record.Fill(bytes);
    EXPECT_EQ(record.Signature().size(), 9u);
    EXPECT_EQ(record.CreatorText().size(), 29u);
    EXPECT_EQ(record.NextProgram(), std::string(144, 'z'));
    EXPECT_EQ(record.MediaFile(), std::string(144, 'z'));
    EXPECT_EQ(record.Title().size(), 65u);
    EXPECT_EQ(record.AboutText().size(), 300u);
}

TEST(MediaType, ComesFromTheLastComponentsLastDot)
{
    const struct {
        const char* path;
        MediaType type;
    } cases[] = {
        {"chime.wav", MediaType::Wave}, {"C:\\SOUNDS\\CHIME.WAV", MediaType::Wave}, {"tune.MiD", MediaType::Midi},
        {"/home/me/film.avi", MediaType::Movie}, {"   film.avi", MediaType::Movie}, // leading blanks skipped
        {"song.backup.mid", MediaType::Midi},                                       // two dots: the last counts
        {"song.mid.bak", MediaType::None}, {"dir.wav\\readme", MediaType::None}, // a dot in a directory does not count
        {"dir.wav/readme", MediaType::None}, {"a:tune.mid", MediaType::Midi},
        {"c.avi:tune", MediaType::None}, // a drive's colon ends the directory part
        {"sound.wave", MediaType::Wave}, // cut to the dot and three more
        {"sound.wa", MediaType::None}, {"sound.mp3", MediaType::None}, {"wav", MediaType::None},
        {".wav", MediaType::Wave}, {"", MediaType::None}, {nullptr, MediaType::None},
        {"chime.wav extra", MediaType::Wave}, // ".wav " cut to four characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaTypeOf(c.path), c.type) << (c.path ? c.path : "(null)");

    // Only the first 80 characters are looked at.
    std::string longPath = std::string(73, 'd') + "\\x.wav";
    EXPECT_EQ(MediaTypeOf(longPath.c_str()), MediaType::Wave) << "79 characters";
    longPath = std::string(75, 'd') + "\\x.wav";
    EXPECT_EQ(MediaTypeOf(longPath.c_str()), MediaType::None) << "the 80th is the \"a\" of \".wav\"";
    EXPECT_EQ(MediaTypeOf((std::string(70, 'd') + "\\" + std::string(10, 'n') + ".mid").c_str()), MediaType::None);
}
