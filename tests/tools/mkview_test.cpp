// The viewer-preparing tool's parts: the BMP reader on good and broken files,
// the reduced picture read back through that reader, the icon read by the
// layer, the record's fields, the sequence list and its copies' names, the
// viewer's mark, and the tool's copies read back block by block.
#include "kernel/appended_resources.h"
#include "kernel/icon.h"
#include "picture.h"
#include "private_screen.h"
#include "record.h"
#include "resource_block.h"
#include "viewer_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mkview;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of the value, lowest first, whatever the host's byte order:
// Put(out, 0x1234, 2) appends 34 12. `bytes` must be at most 4, as a shift by 32 or more is
// undefined.
void Put(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The reverse of Put: it starts at the highest byte and shifts down to the lowest. The caller must
// know that `at + bytes` lies within the data.
std::uint32_t Get(const Bytes& in, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

// A BMP file: the file header, a 40-byte info header, `table` and `pixels` as given.
Bytes Bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression, const Bytes& table,
    const Bytes& pixels, std::uint32_t coloursUsed = 0)
{
    Bytes out{'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header, so with a 12-byte table and 4
    // bytes of pixels the file is 70 bytes long and its pixels start at 66.
    Put(out, static_cast<std::uint32_t>(54 + table.size() + pixels.size()), 4);
    Put(out, 0, 4);
    Put(out, static_cast<std::uint32_t>(54 + table.size()), 4);
    Put(out, 40, 4);
    Put(out, static_cast<std::uint32_t>(width), 4);
    // A negative height goes in as two's complement, -2 as 0xFFFFFFFE, and marks rows stored from
    // the top down.
    Put(out, static_cast<std::uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint32_t>(bits), 2);
    Put(out, compression, 4);
    Put(out, static_cast<std::uint32_t>(pixels.size()), 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    // Zero stands for the full table of the depth; tests with a shorter table must give its count
    // here.
    Put(out, coloursUsed, 4);
    Put(out, 0, 4);
    // With compression 3 the same place holds the three colour masks instead of a colour table.
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The file form of a resource DIB, for reading it back with our BMP reader.
Bytes FileOfDib(const Bytes& dib)
{
    // A resource DIB starts at the info header, where the depth lies at offset 14.
    const std::uint32_t bits = Get(dib, 14, 2);
    Bytes out{'B', 'M'};
    Put(out, static_cast<std::uint32_t>(14 + dib.size()), 4);
    Put(out, 0, 4);
    // The pixels follow both headers and a full colour table of four bytes an entry: at 4 bits
    // that is 64 bytes, giving 118, and at 24 bits there is no table, giving 54. A DIB with a
    // shortened table would be read from the wrong place.
    Put(out, 14 + 40 + (bits == 24 ? 0 : 4u << bits), 4);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// Copies one pixel as red, green, blue, alpha. Rows lie one after the other without padding, so in
// a picture 13 wide pixel (8, 5) starts at byte (5 * 13 + 8) * 4 = 292. The coordinates must lie
// inside the picture.
std::array<std::uint8_t, 4> Pixel(const RgbaImage& image, int x, int y)
{
    std::array<std::uint8_t, 4> out;
    std::memcpy(out.data(),
        &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x))
            * 4],
        4);
    return out;
}

// Decodes a file that should be good. A refusal is reported as a failure with the reader's reason,
// and an empty picture comes back because ASSERT cannot be used in a function that returns a
// value; callers look at the size before they take pixels.
RgbaImage Decoded(const Bytes& file)
{
    PictureResult result = DecodeBmp(file);
    if (const std::string* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<RgbaImage>(result);
}

// A small reader of the appended block, independent of the writer.
std::map<std::string, Bytes> ReadBlock(const Bytes& file)
{
    std::map<std::string, Bytes> out;
    // The footer is the last 16 bytes: the block's size, a zero word and the mark. The length is
    // tested first, since the subtractions would wrap on a shorter file.
    if (file.size() < 16 || std::memcmp(file.data() + file.size() - 8, "W16RSEND", 8) != 0
        || Get(file, file.size() - 12, 4) != 0) {
        ADD_FAILURE() << "no footer";
        return out;
    }
    // The size covers the whole block, header and footer included, so counting back from the end
    // of the file finds the start without knowing how long the viewer is.
    const std::size_t size = Get(file, file.size() - 16, 4);
    const std::size_t start = file.size() - size;
    EXPECT_EQ(0, std::memcmp(file.data() + start, "W16RSRC1", 8));
    // Entries begin after the 8-byte mark and the 4-byte count.
    std::size_t at = start + 12;
    // An entry is the type's number and text length, the type's text, the same for the name, then
    // the data's offset and length. Type 10 named PictureInformation takes 4 + 0 + 4 + 18 + 8 = 34
    // bytes.
    for (std::uint32_t n = Get(file, start + 8, 4); n > 0; --n) {
        const std::uint32_t type = Get(file, at, 2);
        const std::size_t typeLength = Get(file, at + 2, 2);
        // A type with text is keyed by that text, one without by its number, as in
        // "10/PictureInformation".
        std::string key = typeLength ? std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                              file.begin() + static_cast<std::ptrdiff_t>(at + 4 + typeLength))
                                     : std::to_string(type);
        at += 4 + typeLength;
        // Only the name's text enters the key; the number at `at` is passed over, so a resource
        // named by number alone has a key that ends in the slash.
        const std::size_t nameLength = Get(file, at + 2, 2);
        key += "/"
            + std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                file.begin() + static_cast<std::ptrdiff_t>(at + 4 + nameLength));
        at += 4 + nameLength;
        // The offset counts from the start of the block, not of the file.
        const std::size_t offset = Get(file, at, 4), length = Get(file, at + 4, 4);
        at += 8;
        // The data must end before the 16-byte footer.
        EXPECT_LE(offset + length, size - 16) << key;
        out[key] = Bytes(file.begin() + static_cast<std::ptrdiff_t>(start + offset),
            file.begin() + static_cast<std::ptrdiff_t>(start + offset + length));
    }
    return out;
}

// Reads in binary so that no byte is changed on the way; a file that cannot be opened gives empty
// bytes.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a text field up to its first NUL, so the field must hold one.
std::string Text(const Bytes& record, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(record.data() + at));
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tool run in `dir` on the built viewer; its exit status.
int RunTool(const fs::path& dir, const std::string& arguments)
{
    const std::string command = "cd '" + dir.string() + "' && " + W16MKVIEW_PATH + " --viewer " + W16VOLMIREX_PATH + " "
        + arguments + " >/dev/null";
    return std::system(command.c_str());
}

// A copy's picture record.
Bytes RecordOf(const fs::path& copy)
{
    const std::map<std::string, Bytes> resources = ReadBlock(ReadFile(copy));
    const auto record = resources.find("10/PictureInformation");
    return record == resources.end() ? Bytes(RecordSize, 0) : record->second;
}

// --- Small ELF files, of either class and byte order, with one note segment.

void PutIn(Bytes& out, std::size_t at, std::uint64_t value, int bytes, bool big)
{
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (big ? bytes - 1 - i : i)));
}

struct ElfNote {
    std::string name; // with its NUL
    std::uint32_t type;
    std::string description;
};

Bytes NoteBytes(const std::vector<ElfNote>& notes, bool big, std::size_t pad)
{
    Bytes out;
    for (const ElfNote& note : notes) {
        const std::size_t at = out.size();
        out.resize(at + 12);
        PutIn(out, at, note.name.size(), 4, big);
        PutIn(out, at + 4, note.description.size(), 4, big);
        PutIn(out, at + 8, note.type, 4, big);
        out.insert(out.end(), note.name.begin(), note.name.end());
        out.resize((out.size() + pad - 1) / pad * pad);
        out.insert(out.end(), note.description.begin(), note.description.end());
        out.resize((out.size() + pad - 1) / pad * pad);
    }
    return out;
}

// The ELF header, one program header of `segment` type over `notes`, then the notes.
Bytes Elf(bool wide, bool big, std::uint16_t type, const Bytes& notes, std::uint64_t align = 4,
    std::uint32_t segment = 4)
{
    const std::size_t header = wide ? 64 : 52, programHeader = wide ? 56 : 32;
    Bytes out(header + programHeader, 0);
    const int word = wide ? 8 : 4;
    out[0] = 0x7F, out[1] = 'E', out[2] = 'L', out[3] = 'F';
    out[4] = wide ? 2 : 1, out[5] = big ? 2 : 1, out[6] = 1;
    PutIn(out, 16, type, 2, big);
    PutIn(out, 18, 62, 2, big);
    PutIn(out, 20, 1, 4, big);
    PutIn(out, wide ? 32 : 28, header, word, big);
    PutIn(out, wide ? 52 : 40, header, 2, big);
    PutIn(out, wide ? 54 : 42, programHeader, 2, big);
    PutIn(out, wide ? 56 : 44, 1, 2, big);
    PutIn(out, header, segment, 4, big);
    PutIn(out, header + (wide ? 8 : 4), header + programHeader, word, big);
    PutIn(out, header + (wide ? 32 : 16), notes.size(), word, big);
    PutIn(out, header + (wide ? 48 : 28), align, word, big);
    out.insert(out.end(), notes.begin(), notes.end());
    return out;
}

} // namespace

TEST(MkviewBmp, ReadsEachDepth)
{
    // Table entries are stored as blue, green, red and an unused byte, so 0, 0, 255, 0 is red.
    const Bytes palette2{0, 0, 255, 0, 255, 0, 0, 0};                  // red, blue
    const Bytes palette16{0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}; // green, white, black…
    // Each row of pixels is padded to four bytes. In the 1-bit case 0x40 starts with the bits 0
    // and 1, so the top row is red, then blue. In the 4-bit case 0x01 holds index 0 in its high
    // half and 1 in its low half. Index 200 lies past a table of three and must read as black. At
    // 5-5-5, 0x7C00 is full red and must widen to 255. The masks 0xFF000000, 0xFF0000 and 0xFF00
    // take red, green and blue from the fourth, third and second byte, hence 4, 3, 2.
    struct Case {
        const char* name;
        Bytes file;
        // In a picture one pixel wide both corners are the same pixel.
        std::array<std::uint8_t, 4> topLeft, topRight;
    } cases[] = {
        // Bottom-up rows: the second row in the file is the top one.
        {"1 bit", Bmp(2, 2, 1, 0, palette2, {0x00, 0, 0, 0, 0x40, 0, 0, 0}), {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"4 bits", Bmp(2, 1, 4, 0, palette16, {0x01, 0, 0, 0}, 3), {0, 255, 0, 255}, {255, 255, 255, 255}},
        {"8 bits, index past the table", Bmp(2, 1, 8, 0, palette16, {2, 200, 0, 0}, 3), {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"24 bits top-down", Bmp(2, -2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 9, 9, 9, 9, 9, 9, 0, 0}), {3, 2, 1, 255},
            {6, 5, 4, 255}},
        {"16 bits 5-5-5", Bmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}), {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"32 bits, alpha zero read as opaque", Bmp(1, 1, 32, 0, {}, {10, 20, 30, 0}), {30, 20, 10, 255},
            {30, 20, 10, 255}},
        {"32 bits with masks", Bmp(1, 1, 32, 3, {0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, {1, 2, 3, 4}),
            {4, 3, 2, 255}, {4, 3, 2, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaImage image = Decoded(c.file);
        // Decoded has already reported the failure, and an empty picture has no pixels to look at.
        if (image.width == 0)
            continue;
        EXPECT_EQ(c.topLeft, Pixel(image, 0, 0));
        EXPECT_EQ(c.topRight, Pixel(image, image.width - 1, 0));
    }
}

TEST(MkviewBmp, RefusesBrokenFilesWithAReason)
{
    Bytes truncatedPixels = Bmp(4, 4, 24, 0, {}, Bytes(47, 0));
    Bytes shortTable = Bmp(2, 1, 8, 0, Bytes(8, 0), {}, 256);
    Bytes hugeOffset = Bmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
    hugeOffset[10] = 0xFF;
    hugeOffset[13] = 0xFF;
    Bytes oddHeader = Bmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
    oddHeader[14] = 41;
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"too short", {'B', 'M', 0, 0}, "too short"},
        {"odd header", oddHeader, "41-byte header"},
        {"pixels cut short", truncatedPixels, "shorter than its pixels"},
        {"pixels past the end", hugeOffset, "shorter than its pixels"},
        {"table cut short", shortTable, "colour table"},
        {"zero width", Bmp(0, 5, 24, 0, {}, {}), "no pixels"},
        {"wider than a signed 16-bit size", Bmp(32768, 1, 1, 0, Bytes(8, 0), Bytes(4096, 0)), "32767"},
        {"run-length on 24 bits", Bmp(1, 1, 24, 1, {}, {0, 0}), "run-length"},
        {"2 bits", Bmp(1, 1, 2, 0, {}, {0, 0, 0, 0}), "2 bits"},
        {"masks on 24 bits", Bmp(1, 1, 24, 3, Bytes(12, 0), {0, 0, 0, 0}), "colour masks"},
        {"negative width", Bmp(-1, 1, 24, 0, {}, {0, 0, 0, 0}), "negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureResult result = DecodeBmp(c.file);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_NE(std::string::npos, std::get<std::string>(result).find(c.reason)) << std::get<std::string>(result);
    }
}

// Plain text has no known signature; the other three begin as PNG, JPEG and GIF do and then break
// off. In both cases the answer must be a reason and not a picture.
TEST(MkviewPicture, UnknownBytesAreNoPicture)
{
    const Bytes text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_TRUE(std::holds_alternative<std::string>(DecodePicture(text)));
    const Bytes brokenPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    EXPECT_TRUE(std::holds_alternative<std::string>(DecodePicture(brokenPng)));
    const Bytes brokenJpeg{0xff, 0xd8, 0xff, 0xe0, 0, 0};
    EXPECT_TRUE(std::holds_alternative<std::string>(DecodePicture(brokenJpeg)));
    const Bytes brokenGif{'G', 'I', 'F', '8', '9', 'a', 1, 0};
    EXPECT_TRUE(std::holds_alternative<std::string>(DecodePicture(brokenGif)));
}

// A picture of three flat colours, half-transparent in one corner: each depth's
// bitmap, read back, keeps the colours the depth can hold.
TEST(MkviewPicture, EachDepthReadsBackWithItsPalette)
{
    RgbaImage image;
    image.width = 13; // rows of odd length test the padding
    image.height = 6;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Columns 0 to 3 are red, 4 to 8 blue and 9 to 12 fully transparent, the same on every
            // row.
            const std::array<std::uint8_t, 4> colour = x < 4 ? std::array<std::uint8_t, 4>{200, 0, 0, 255}
                : x < 9                                      ? std::array<std::uint8_t, 4>{0, 0, 160, 255}
                                                             : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            image.rgba.insert(image.rgba.end(), colour.begin(), colour.end());
        }
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        std::string error;
        const ReducedPicture picture = ReducePicture(image, bits, error);
        ASSERT_EQ("", error);
        // At 24 bits the reduced picture still carries 256 palette entries, although its DIB has
        // no colour table, as the size check below shows.
        EXPECT_EQ(bits == 24 ? 256u : 1u << bits, picture.palette.size());
        const Bytes dib = EncodeDib(picture);
        // Rounds a row up to whole 32-bit words: 13 pixels take 4 bytes at 1 bit, 8 at 4 bits, 16
        // at 8 bits and 40 at 24 bits. The 1-bit DIB is thus 40 + 8 + 6 * 4 = 72 bytes.
        const std::size_t stride = (13u * static_cast<unsigned>(bits) + 31) / 32 * 4;
        EXPECT_EQ(40 + (bits == 24 ? 0 : 4u << bits) + stride * 6, dib.size());
        const RgbaImage back = Decoded(FileOfDib(dib));
        ASSERT_EQ(13, back.width);
        ASSERT_EQ(6, back.height);
        // Transparency shows white; two colours and white need more than one bit.
        EXPECT_EQ((std::array<std::uint8_t, 4>{255, 255, 255, 255}), Pixel(back, 12, 5));
        if (bits == 1)
            continue;
        EXPECT_EQ((std::array<std::uint8_t, 4>{200, 0, 0, 255}), Pixel(back, 0, 0));
        EXPECT_EQ((std::array<std::uint8_t, 4>{0, 0, 160, 255}), Pixel(back, 8, 5));
    }
}

// The picture is four times as wide as high. Shrunk to 32 wide it is 8 rows high and, centred,
// covers rows 12 to 19, so the first and last pixels of the icon lie outside it and row 16 inside.
TEST(MkviewIcon, TheLayerReadsItTransparentAroundAWidePicture)
{
    RgbaImage wide;
    wide.width = 64;
    wide.height = 16;
    for (int i = 0; i < 64 * 16; ++i)
        wide.rgba.insert(wide.rgba.end(), {0, 128, 0, 255});
    std::string error;
    const Bytes icon = MakeIcon(wide, error);
    ASSERT_EQ("", error);
    // Read by the w16 layer's own decoder, so the icon must suit its real user and not just the
    // code that wrote it.
    const std::optional<w16::IconImage> image = w16::DecodeIcon(icon.data(), icon.size(), 32);
    ASSERT_TRUE(image);
    ASSERT_EQ(32, image->width);
    ASSERT_EQ(32, image->height);
    EXPECT_EQ(0u, image->argb[0]) << "above the picture";
    // The value is alpha, red, green, blue from the top byte down: opaque, with green 0x80 = 128
    // as in the source.
    EXPECT_EQ(0xFF008000u, image->argb[16 * 32 + 16]) << "the middle";
    EXPECT_EQ(0u, image->argb[31 * 32 + 31]) << "below the picture";
}

// Pins the record's layout by reading raw offsets instead of going through a decoder, so a field
// that moves is caught even if writer and reader were to move together.
TEST(MkviewRecord, FieldsLieAtTheirOffsets)
{
    ViewerSettings settings;
    settings.title = "Sunrise";
    settings.about = "Drawn by us";
    // Two different bytes, so a swapped byte order would show.
    settings.delaySeconds = 0x0102;
    settings.flags = CloseAfterDelay | NoBorder;
    settings.mediaFile = "02-sunrise.wav";
    settings.nextProgram = "03-noon";
    settings.backgroundIndex = 7;
    ReducedPicture picture;
    picture.width = 640;
    picture.height = 480;
    picture.bits = 4;
    picture.palette.assign(16, Rgb{0, 0, 0});
    // The only entry that is not black, so its place in the record can be told.
    picture.palette[1] = Rgb{1, 2, 3};
    const std::array<std::uint8_t, RecordSize> array = EncodeRecord(settings, picture);
    const Bytes record(array.begin(), array.end());
    EXPECT_EQ("VOLMIREX", Text(record, 0));
    EXPECT_EQ(1, record[9]);
    EXPECT_EQ(104u, Get(record, 14, 2));
    EXPECT_EQ(640u, Get(record, 16, 2));
    EXPECT_EQ(480u, Get(record, 18, 2));
    EXPECT_EQ(4u, Get(record, 20, 2));
    // Both flags together. The tool's test below finds 0x02 with only the close-after-delay option
    // given, which leaves 0x40 for NoBorder.
    EXPECT_EQ(0x42u, Get(record, 51, 4));
    EXPECT_EQ(0x0102u, Get(record, 55, 2));
    EXPECT_EQ("03-noon", Text(record, 57));
    EXPECT_EQ("02-sunrise.wav", Text(record, 201));
    // Entries take three bytes, so entry 1 at 348 puts the table's start at 345; 256 entries then
    // end at 1113, where the title begins.
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(record.begin() + 348, record.begin() + 351));
    EXPECT_EQ("Sunrise", Text(record, 1113));
    EXPECT_EQ("Drawn by us", Text(record, 1178));
    EXPECT_EQ(7u, Get(record, 1478, 2));
    // Nothing may be left over after the background index, which ends at 1479.
    EXPECT_TRUE(std::all_of(record.begin() + 1480, record.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(MkviewRecord, TextsMustFitTheirFields)
{
    struct Case {
        // A pointer to member lets one loop fill a different field for each case.
        std::string ViewerSettings::*field;
        std::size_t most;
        const char* name;
    } cases[] = {
        {&ViewerSettings::title, MaxTitle, "title"},
        {&ViewerSettings::about, MaxAbout, "about"},
        {&ViewerSettings::mediaFile, MaxPath, "media"},
        {&ViewerSettings::nextProgram, MaxPath, "next program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerSettings settings;
        // A text of exactly the limit passes; one more character is refused, and the message must
        // name the field.
        settings.*c.field = std::string(c.most, 'x');
        EXPECT_EQ("", CheckSettings(settings));
        settings.*c.field += 'x';
        EXPECT_NE(std::string::npos, CheckSettings(settings).find(c.name)) << CheckSettings(settings);
    }
    // The two UTF-8 bytes of é become the single Windows byte E9. The Greek capital omega, CE A9,
    // has no such byte, so there is no result rather than a replacement character.
    EXPECT_EQ(std::optional<std::string>("caf\xe9"), ToWindowsText("café"));
    EXPECT_EQ(std::nullopt, ToWindowsText("\xce\xa9"));
}

TEST(MkviewSequence, ListLines)
{
    const SequenceList list = ParseSequenceList(
        "# the morning\r\n"
        "sunrise.png chimes.wav --title \"Dawn, \\\"early\\\"\"\n"
        "\n"
        "  \"my noon.jpg\"   --delay 3\n"
        "dusk.gif\n");
    ASSERT_EQ("", list.error);
    const std::vector<SequenceLine>& lines = list.lines;
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(2u, lines[0].line);
    EXPECT_EQ("sunrise.png", lines[0].picture);
    EXPECT_EQ("chimes.wav", lines[0].media);
    EXPECT_EQ((std::vector<std::string>{"--title", "Dawn, \"early\""}), lines[0].options);
    EXPECT_EQ(4u, lines[1].line);
    EXPECT_EQ("my noon.jpg", lines[1].picture);
    EXPECT_EQ("", lines[1].media);
    EXPECT_EQ((std::vector<std::string>{"--delay", "3"}), lines[1].options);
    EXPECT_EQ(5u, lines[2].line);
    EXPECT_EQ("dusk.gif", lines[2].picture);

    const struct {
        const char* text;
        std::size_t line;
    } bad[] = {{"a.png \"open\n", 1}, {"a.png\n# note\n\n--title x\n", 4}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        const SequenceList refused = ParseSequenceList(c.text);
        EXPECT_NE("", refused.error);
        EXPECT_EQ(c.line, refused.errorLine);
        EXPECT_TRUE(refused.lines.empty());
    }
}

// The host's name is UTF-8 and the record's Windows-1252: the letters both have stay.
TEST(MkviewSequence, CopyNamesKeepTheLetters)
{
    const struct {
        const char* stem;
        const char* name;
    } cases[] = {
        {"été", "été"},
        {"Straße Œuvre", "Straße_Œuvre"},
        {"dawn-1_b.v2", "dawn-1_b.v2"},
        {"Ωmega", "_mega"},       // a letter the code page lacks
        {"€ & \"×\"", "_______"}, // signs are no letters, × amid the letters neither
        {"caf\xe9", "caf_"},      // a byte that is not UTF-8
        {"\xe2\x82", "__"},       // a sequence cut short
        {"", "picture"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SequenceCopyName(c.stem), c.name) << c.stem;
        EXPECT_TRUE(ToWindowsText(SequenceCopyName(c.stem))) << c.stem;
    }
}

// Only a built viewer, or a copy of one, is taken as the viewer: its file holds
// the viewer's mark in a note segment, whatever its class and byte order.
TEST(MkviewViewer, OnlyAFileWithTheViewersMarkIsTheViewer)
{
    const std::string mark = "volmirex", owner = "keldowan";
    const ElfNote viewer{owner + '\0', 1, mark + '\0'};
    const ElfNote buildId{"GNU", 3, std::string(20, 'i')};
    Bytes lyingSize = Elf(true, false, 3, NoteBytes({viewer}, false, 4));
    PutIn(lyingSize, 64 + 56 + 4, 0xFFFFFFF0u, 4, false);
    Bytes headersPastTheEnd = Elf(true, false, 3, NoteBytes({viewer}, false, 4));
    PutIn(headersPastTheEnd, 56, 400, 2, false);
    const struct {
        const char* name;
        Bytes file;
        const char* refused; // nullptr: taken
    } cases[] = {
        {"64-bit, little-endian, after another note", Elf(true, false, 3, NoteBytes({buildId, viewer}, false, 4)),
            nullptr},
        {"32-bit, big-endian, a fixed-address program", Elf(false, true, 2, NoteBytes({viewer}, true, 4)), nullptr},
        {"a segment of notes padded to 8", Elf(true, false, 3, NoteBytes({{"GNU", 5, "12345"}, viewer}, false, 8), 8),
            nullptr},
        {"another program of ours", Elf(true, false, 3, NoteBytes({{owner + '\0', 1, "quillix"}}, false, 4)), "mark"},
        {"the mark outside a note segment", Elf(true, false, 3, NoteBytes({viewer}, false, 4), 4, 1), "mark"},
        {"a note whose size runs past its segment", lyingSize, "mark"},
        {"program headers past the end", headersPastTheEnd, "outside"},
        {"an object file", Elf(true, false, 1, NoteBytes({viewer}, false, 4)), "not a program"},
        {"a header cut short", Bytes{0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, "cut short"},
        {"a script", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'e', 'x', 'i', 't', '\n', '\n'},
            "not an ELF"},
        {"the built viewer", ReadFile(W16VOLMIREX_PATH), nullptr},
        {"this test, an ELF program not ours", ReadFile("/proc/self/exe"), "mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = CheckViewerFile(c.file);
        if (!c.refused)
            EXPECT_EQ("", why);
        else
            EXPECT_NE(std::string::npos, why.find(c.refused)) << why;
    }
}

TEST(MkviewBlock, EntriesAndFooterAgree)
{
    // One resource has a numbered type and a text name, the other a text type and a numbered name,
    // so both forms of each are written.
    const AppendedResource resources[] = {
        {10, {}, 0, "PictureInformation", Bytes(1542, 7)},
        {0, "CUSTOM", 5, {}, Bytes{1, 2, 3}},
    };
    const std::optional<Bytes> block = EncodeResourceBlock(resources);
    ASSERT_TRUE(block);
    // The bytes in front take the viewer's place and show that the block can be read wherever it
    // starts.
    Bytes file(100, 0xAA);
    file.insert(file.end(), block->begin(), block->end());
    const std::map<std::string, Bytes> read = ReadBlock(file);
    EXPECT_EQ(Bytes(1542, 7), read.at("10/PictureInformation"));
    EXPECT_EQ((Bytes{1, 2, 3}), read.at("CUSTOM/"));
    // Lengths of names are stored in two bytes, so 65535 is the most; 65536 would be written as 0
    // and must be refused.
    const AppendedResource tooLong[] = {{10, {}, 0, std::string(65536, 'n'), {}}};
    EXPECT_FALSE(EncodeResourceBlock(tooLong));
}

// The tool itself: a sequence of three copies, each naming the next by its bare
// name, the media copied beside its picture, the last naming none; each copy's
// block as the kernel reads it.
TEST(MkviewTool, ASequenceChainsItsCopies)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-sequence";
    fs::remove_all(work);
    fs::create_directories(work / "in");
    const Bytes viewer = ReadFile(W16VOLMIREX_PATH);
    const Bytes picture = Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0});
    for (const char* name : {"in/a.bmp", "in/b c.bmp", "in/été.bmp"})
        WriteFile(work / name, picture);
    std::ofstream(work / "in/tune.mid") << "MThd";
    std::ofstream(work / "in/chime été.wav") << "RIFF";
    std::ofstream(work / "in/list") << "a.bmp tune.mid --title First\n\"b c.bmp\"\na.bmp --bits 4\n"
                                    << "été.bmp \"chime été.wav\" --title \"Été\"\n";
    ASSERT_EQ(0, RunTool(work, "--sequence in/list --out-dir out --close-after-delay --delay 2 --next \"fin été\""));

    struct Expected {
        const char* name;
        const char* next;
        const char* media;
        const char* title;
        int bits;
    } expected[] = {
        {"01-a", "02-b_c", "01-a.mid", "First", 24},
        {"02-b_c", "03-a", "", "", 24},
        {"03-a", "04-\xe9t\xe9", "", "", 4},
        // The host's name keeps its letters in UTF-8, and the record names it in Windows-1252.
        {"04-été", "fin \xe9t\xe9", "04-\xe9t\xe9.wav", "\xc9t\xe9", 24},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const fs::path path = work / "out" / e.name;
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::perms::owner_exec, fs::status(path).permissions() & fs::perms::owner_exec);
        const Bytes file = ReadFile(path);
        EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), file.begin())) << "the viewer comes first";
        // The kernel's reader finds the same three resources.
        std::string problem;
        const std::unique_ptr<w16::AppendedResources> kernel = w16::ParseAppendedResources(file, file.size(), problem);
        ASSERT_TRUE(kernel) << problem;
        ASSERT_EQ(3u, kernel->entries.size());
        EXPECT_EQ(10, kernel->entries[0].typeId);
        EXPECT_STREQ("PictureInformation", kernel->entries[0].name);
        EXPECT_EQ(2, kernel->entries[1].typeId);
        EXPECT_STREQ("Picture", kernel->entries[1].name);
        EXPECT_EQ(14, kernel->entries[2].typeId);
        EXPECT_STREQ("VOLMIREX", kernel->entries[2].name);
        EXPECT_EQ(RecordSize, kernel->entries[0].size);

        const std::map<std::string, Bytes> resources = ReadBlock(file);
        ASSERT_EQ(3u, resources.size());
        const Bytes& record = resources.at("10/PictureInformation");
        ASSERT_EQ(RecordSize, record.size());
        EXPECT_EQ(e.next, Text(record, 57));
        EXPECT_EQ(e.media, Text(record, 201));
        EXPECT_EQ(e.title, Text(record, 1113));
        EXPECT_EQ(static_cast<std::uint32_t>(e.bits), Get(record, 20, 2));
        EXPECT_EQ(0x02u, Get(record, 51, 4));
        EXPECT_EQ(2u, Get(record, 55, 2));
        const RgbaImage back = Decoded(FileOfDib(resources.at("2/Picture")));
        EXPECT_EQ(2, back.width);
        EXPECT_TRUE(w16::DecodeIcon(resources.at("14/VOLMIREX").data(), resources.at("14/VOLMIREX").size()));
    }
    EXPECT_EQ("MThd", std::string(std::istreambuf_iterator<char>(std::ifstream(work / "out/01-a.mid").rdbuf()), {}));
    EXPECT_TRUE(fs::exists(work / "out/04-été.wav"));
}

// A run killed with -9 leaves its staging folder; the next run into the same
// folder removes it, and only what is surely such a leftover: our name, a real
// folder, locked by no live run, unchanged for a while.
TEST(MkviewTool, AStagingFolderLeftByAKilledRunGoesAtTheNext)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-stale";
    fs::remove_all(work);
    fs::create_directories(work);
    WriteFile(work / "a.bmp", Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    std::ofstream(work / "list") << "a.bmp\n";
    const struct {
        const char* name;
        bool old;
        bool stays;
    } cases[] = {
        {".out.Ab3xY9", true, false},
        {".out.Fresh1", false, true}, // just made by a run that has yet to lock it
        {".out.Locked", true, true},  // a run that is there
        {".out.Ab3xY", true, true},   // not mkdtemp's name
        {".out.Ab3_Y9", true, true},
        {".outer.Ab3xY9", true, true},
    };
    for (const auto& c : cases) {
        fs::create_directories(work / c.name);
        std::ofstream(work / c.name / "01-a") << "half";
        if (c.old)
            fs::last_write_time(work / c.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    fs::create_directories(work / "elsewhere");
    fs::create_directory_symlink("elsewhere", work / ".out.Link12");
    const int held = open((work / ".out.Locked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    ASSERT_EQ(0, RunTool(work, "--sequence list --out-dir out"));
    close(held);
    EXPECT_TRUE(fs::exists(work / "out" / "01-a"));
    for (const auto& c : cases)
        EXPECT_EQ(c.stays, fs::exists(work / c.name)) << c.name;
    EXPECT_TRUE(fs::is_symlink(work / ".out.Link12"));
    EXPECT_TRUE(fs::is_directory(work / "elsewhere"));
}

// Names given on the command line are kept in the record as the viewer reads
// them, in Windows-1252, as the title is; a character the code page lacks is refused.
TEST(MkviewTool, RecordTextsAreWindows1252)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-texts";
    fs::remove_all(work);
    fs::create_directories(work);
    WriteFile(work / "p.bmp", Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    const struct {
        const char* option;
        std::size_t at;
    } cases[] = {{"--media", 201}, {"--next", 57}, {"--title", 1113}, {"--about", 1178}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        fs::remove(work / "copy");
        ASSERT_EQ(0, RunTool(work, std::string(c.option) + " 'chime été €.wav' --out copy p.bmp"));
        EXPECT_EQ("chime \xe9t\xe9 \x80.wav", Text(RecordOf(work / "copy"), c.at));
        EXPECT_NE(0, RunTool(work, std::string(c.option) + " 'Ωmega.wav' --out refused p.bmp 2>/dev/null"));
        EXPECT_FALSE(fs::exists(work / "refused"));
    }
}

// The viewer takes --media and --next from the folder it runs in, its drive's
// root, which ".." cannot climb above: such a path is refused when the copy is
// made, or stored absolute with --absolute-paths; one that stays below is kept.
TEST(MkviewTool, APathClimbingAboveTheViewersFolderIsRefused)
{
    const fs::path work = fs::canonical(testing::TempDir()) / "mkview-climb";
    fs::remove_all(work);
    fs::create_directories(work / "in");
    WriteFile(work / "in/p.bmp", Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    const std::string above = (work / "plain.wav").string();
    const struct {
        const char* options;
        std::size_t at;     // the field's offset in the record
        const char* stored; // or nullptr when refused
    } cases[] = {
        {"--media ../plain.wav", 201, nullptr},
        {"--next ../next", 57, nullptr},
        {"--media 'sub/../../plain.wav'", 201, nullptr},
        {"--media '..\\plain.wav'", 201, nullptr},
        {"--media 'a:../plain.wav'", 201, nullptr},
        {"--media 'sub/../plain.wav'", 201, "sub/../plain.wav"},
        {"--media './sub/plain.wav'", 201, "./sub/plain.wav"},
        {"--media /srv/../plain.wav", 201, "/srv/../plain.wav"},
        {"--media ../plain.wav --absolute-paths", 201, above.c_str()},
        {"--next 'sub/../../plain.wav' --absolute-paths", 57, above.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(work / "in/copy");
        const int status = RunTool(work / "in", std::string(c.options) + " --out copy p.bmp 2>/dev/null");
        if (!c.stored) {
            EXPECT_NE(0, status);
            EXPECT_FALSE(fs::exists(work / "in/copy"));
            continue;
        }
        ASSERT_EQ(0, status);
        EXPECT_EQ(c.stored, Text(RecordOf(work / "in/copy"), c.at));
    }
}

// With --absolute-paths the records name DIR by its canonical path, however it
// was spelled: no "." or "..", no doubled or trailing slash, no link on the way.
TEST(MkviewTool, AbsolutePathsAreCanonical)
{
    const fs::path work = fs::canonical(testing::TempDir()) / "mkview-absolute";
    fs::remove_all(work);
    fs::create_directories(work / "pics");
    fs::create_directories(work / "elsewhere");
    fs::create_directory_symlink("elsewhere", work / "link");
    WriteFile(work / "pics/a.bmp", Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    WriteFile(work / "pics/b.bmp", Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}));
    std::ofstream(work / "pics/list") << "a.bmp\nb.bmp\n";
    std::string detours;
    for (int i = 0; i < 20; ++i)
        detours += "pics/../";
    const struct {
        std::string outDir;
        fs::path folder;
    } cases[] = {
        {"pics/../seq", work / "seq"},
        {"./seq2/", work / "seq2"},
        {work.string() + "/pics/.//../seq3//", work / "seq3"},
        {"link/seq4", work / "elsewhere/seq4"},
        {"seq", work / "seq"}, // there already
        // Longer than the field as written, well within it as the path it is.
        {detours + "seq5", work / "seq5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outDir);
        ASSERT_EQ(0, RunTool(work, "--sequence pics/list --absolute-paths --out-dir '" + c.outDir + "'"));
        EXPECT_EQ((c.folder / "02-b").string(), Text(RecordOf(c.folder / "01-a"), 57));
    }
}

// --- Ordinary photographs: run-length BMP, camera orientation, fitting, a background colour, a folder.

namespace {

// A JPEG file with an Exif block of one orientation tag put right after its start marker.
Bytes WithOrientation(const Bytes& jpeg, int orientation, bool bigEndian)
{
    Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0}
                           : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    tiff[bigEndian ? 19 : 18] = static_cast<std::uint8_t>(orientation);
    tiff.insert(tiff.end(), {0, 0, 0, 0}); // no next directory
    Bytes app1{'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    Bytes out{0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>((app1.size() + 2) >> 8),
        static_cast<std::uint8_t>(app1.size() + 2)};
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

RgbaImage DecodedPicture(const Bytes& file)
{
    PictureResult result = DecodePicture(file);
    if (const std::string* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<RgbaImage>(result);
}

// A picture made at test time by a program of this machine; `command` writes `name` in `dir`.
Bytes Made(const fs::path& dir, const std::string& name, const std::string& command)
{
    fs::create_directories(dir);
    const std::string line = "cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(line.c_str())) << command;
    return ReadFile(dir / name);
}

} // namespace

TEST(MkviewExif, OrientationIsReadFromEitherByteOrder)
{
    const Bytes upright = {0xFF, 0xD8, 0xFF, 0xD9};
    for (bool big : {false, true})
        for (int orientation : {1, 3, 6, 8}) {
            const Bytes file = WithOrientation(upright, orientation, big);
            EXPECT_EQ(orientation, ExifOrientation(std::span(file).subspan(6))) << big;
        }
    Bytes wrongType = WithOrientation(upright, 6, false);
    wrongType[6 + 6 + 12] = 4; // a LONG where a SHORT belongs
    Bytes outOfRange = WithOrientation(upright, 9, true);
    Bytes cut = WithOrientation(upright, 6, true);
    cut.resize(6 + 6 + 16);
    const struct {
        const char* name;
        Bytes block;
    } ignored[] = {
        {"not Exif", Bytes{'X', 'M', 'P', 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8}},
        {"wrong type", Bytes(wrongType.begin() + 6, wrongType.end())},
        {"value 9", Bytes(outOfRange.begin() + 6, outOfRange.end())},
        {"cut inside its entry", Bytes(cut.begin() + 6, cut.end())},
        {"empty", Bytes{}},
    };
    for (const auto& c : ignored)
        EXPECT_EQ(1, ExifOrientation(c.block)) << c.name;
}

TEST(MkviewExif, AJpegIsTurnedUpright)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-exif";
    const Bytes jpeg =
        Made(work, "p.jpg", "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 p.jpg");
    const RgbaImage stored = DecodedPicture(jpeg);
    ASSERT_EQ(64, stored.width);
    // Where the shown pixel (x, y) lies in the stored picture, for each orientation.
    const struct {
        int orientation;
        bool turned;
        std::pair<int, int> (*from)(int x, int y, int w, int h);
    } cases[] = {
        {2, false,
            [](int x, int y, int w, int) {
                return std::pair{w - 1 - x, y};
            }},
        {3, false,
            [](int x, int y, int w, int h) {
                return std::pair{w - 1 - x, h - 1 - y};
            }},
        {4, false,
            [](int x, int y, int, int h) {
                return std::pair{x, h - 1 - y};
            }},
        {5, true,
            [](int x, int y, int, int) {
                return std::pair{y, x};
            }},
        {6, true,
            [](int x, int y, int, int h) {
                return std::pair{y, h - 1 - x};
            }}, // held a quarter to the right
        {7, true,
            [](int x, int y, int w, int h) {
                return std::pair{w - 1 - y, h - 1 - x};
            }},
        {8, true,
            [](int x, int y, int w, int) {
                return std::pair{w - 1 - y, x};
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const RgbaImage shown = DecodedPicture(WithOrientation(jpeg, c.orientation, c.orientation % 2 == 0));
        ASSERT_EQ(c.turned ? 48 : 64, shown.width);
        ASSERT_EQ(c.turned ? 64 : 48, shown.height);
        for (auto [x, y] : {std::pair{0, 0}, {shown.width - 1, 0}, {5, shown.height - 1}, {17, 23}}) {
            const auto [sx, sy] = c.from(x, y, 64, 48);
            EXPECT_EQ(Pixel(stored, sx, sy), Pixel(shown, x, y)) << x << "," << y;
        }
    }
}

TEST(MkviewBmp, RunLengthPixelsReadAsTheirUncompressedForm)
{
    const Bytes palette{0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}; // black, red, green, blue
    const struct {
        const char* name;
        int bits;
        int width, height;
        Bytes runs;
        const char* rows; // top row first, one index a character; '.' where nothing was drawn
    } cases[] = {
        {"8: a run, absolute pixels, end of row", 8, 5, 2, {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 1},
            "23100"
            "11100"},
        {"8: a jump over pixels", 8, 4, 2, {1, 2, 0, 2, 2, 1, 1, 3, 0, 1},
            "..03"
            "2..."},
        {"8: a run past the row is cut there", 8, 2, 1, {5, 3, 0, 1}, "33"},
        {"8: a file that stops early keeps what it drew", 8, 3, 2, {2, 1},
            "..."
            "11."},
        {"4: a run alternates its two indices", 4, 5, 1, {5, 0x12, 0, 1}, "12121"},
        {"4: absolute pixels, padded to a word", 4, 6, 2, {0, 3, 0x31, 0x20, 0, 0, 6, 0x33, 0, 1},
            "333333"
            "312000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaImage image = Decoded(Bmp(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, palette, c.runs, 4));
        ASSERT_EQ(c.width, image.width);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const char want = c.rows[y * c.width + x];
                const int index = want == '.' ? 0 : want - '0';
                const std::array<std::uint8_t, 4> colour{palette[static_cast<std::size_t>(index) * 4 + 2],
                    palette[static_cast<std::size_t>(index) * 4 + 1], palette[static_cast<std::size_t>(index) * 4],
                    255};
                EXPECT_EQ(colour, Pixel(image, x, y)) << x << "," << y;
            }
    }
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } refused[] = {
        {"runs of 8 bits on 4", Bmp(1, 1, 4, 1, Bytes(64, 0), {0, 1}), "runs are of 8-bit pixels"},
        {"runs of 4 bits on 8", Bmp(1, 1, 8, 2, Bytes(64, 0), {0, 1}), "runs are of 4-bit pixels"},
        {"from the top down", Bmp(1, -1, 8, 1, Bytes(64, 0), {0, 1}), "top down"},
    };
    for (const auto& c : refused) {
        PictureResult result = DecodeBmp(c.file);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
        EXPECT_NE(std::string::npos, std::get<std::string>(result).find(c.reason)) << std::get<std::string>(result);
    }

    // A photograph-like picture, written run-length compressed and plain by ImageMagick, reads the same.
    const fs::path work = fs::path(testing::TempDir()) / "mkview-rle";
    Made(work, "p.png", "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x90 -frames:v 1 p.png");
    const Bytes rle8 = Made(work, "rle.bmp", "convert p.png -colors 200 -compress RLE BMP3:rle.bmp");
    const Bytes plain = Made(work, "plain.bmp", "convert rle.bmp -compress None BMP3:plain.bmp");
    ASSERT_EQ(1u, Get(rle8, 30, 4)) << "ImageMagick wrote no run-length file";
    const RgbaImage fromRuns = Decoded(rle8);
    const RgbaImage fromPlain = Decoded(plain);
    EXPECT_EQ(160, fromRuns.width);
    EXPECT_TRUE(fromRuns.rgba == fromPlain.rgba);
}

TEST(MkviewScale, FitsKeepingProportions)
{
    const struct {
        int width, height, boxWidth, boxHeight, fitWidth, fitHeight;
    } cases[] = {
        {1920, 1080, 1024, 748, 1024, 576},
        {1080, 1920, 1024, 748, 421, 748},
        {800, 600, 1024, 768, 800, 600},
        {4000, 3000, 320, 240, 320, 240},
        {5000, 1, 100, 100, 100, 1},
        {1, 5000, 100, 100, 1, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::pair(c.fitWidth, c.fitHeight), FitSize(c.width, c.height, c.boxWidth, c.boxHeight))
            << c.width << "x" << c.height;

    // Left half red, right half blue, a see-through stripe in the middle of the
    // blue: the halves stay apart, and no colour bleeds from the see-through pixels.
    RgbaImage image;
    image.width = 400;
    image.height = 300;
    image.rgba.resize(400 * 300 * 4);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * 400 + x) * 4];
            const bool hole = x >= 290 && x < 310;
            p[0] = x < 200 ? 255 : 0;
            p[1] = hole ? 255 : 0;
            p[2] = x < 200 ? 0 : hole ? 0 : 255;
            p[3] = hole ? 0 : 255;
        }
    const RgbaImage small = Scaled(image, 100, 75);
    ASSERT_EQ(100, small.width);
    ASSERT_EQ(75, small.height);
    EXPECT_EQ((std::array<std::uint8_t, 4>{255, 0, 0, 255}), Pixel(small, 10, 40));
    EXPECT_EQ((std::array<std::uint8_t, 4>{0, 0, 255, 255}), Pixel(small, 90, 40));
    const std::array<std::uint8_t, 4> nearHole = Pixel(small, 70, 40);
    EXPECT_EQ(0, nearHole[1]) << "the see-through pixels' green bled";
    EXPECT_LT(nearHole[3], 255) << "the hole left no mark";
}

// A copy's picture, as the tool left it.
RgbaImage PictureOf(const fs::path& copy)
{
    return Decoded(FileOfDib(ReadBlock(ReadFile(copy)).at("2/Picture")));
}

TEST(MkviewTool, FitAndFitScreenScaleDown)
{
    unsetenv("DISPLAY"); // the screen of a machine without one
    const fs::path work = fs::path(testing::TempDir()) / "mkview-fit";
    fs::remove_all(work);
    Made(work, "photo.png", "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 photo.png");
    const struct {
        const char* options;
        int width, height;
    } cases[] = {
        {"--fit 320x240", 320, 180},
        {"--fit 4000x4000", 1920, 1080}, // never enlarged
        {"--fit-screen", 1024, 576},     // no display: 1024 x 768 less the caption
        {"--fit-screen --no-border", 1024, 576},
        {"--fit 200x200 --bits 8", 200, 113},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(work / "copy");
        ASSERT_EQ(0, RunTool(work, std::string("--out copy ") + c.options + " photo.png"));
        const RgbaImage back = PictureOf(work / "copy");
        EXPECT_EQ(c.width, back.width);
        EXPECT_EQ(c.height, back.height);
        const Bytes record = RecordOf(work / "copy");
        EXPECT_EQ(static_cast<std::uint32_t>(c.width), Get(record, 16, 2));
        EXPECT_EQ(static_cast<std::uint32_t>(c.height), Get(record, 18, 2));
    }
}

TEST(MkviewTool, ABackgroundColourIsKeptInThePalette)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-background";
    fs::remove_all(work);
    Made(work, "photo.png", "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x90 -frames:v 1 photo.png");
    const struct {
        const char* options;
        std::array<std::uint8_t, 3> colour;
    } cases[] = {
        {"--bits 24 --background '#123456'", {0x12, 0x34, 0x56}},
        {"--bits 8 --background '#FEDCBA'", {0xFE, 0xDC, 0xBA}},
        {"--bits 4 --background Navy", {0, 0, 128}},
        {"--bits 1 --background orange", {255, 165, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove(work / "copy");
        ASSERT_EQ(0, RunTool(work, std::string("--out copy ") + c.options + " photo.png"));
        const Bytes record = RecordOf(work / "copy");
        const std::uint32_t index = Get(record, 1478, 2);
        EXPECT_LT(index, 256u);
        EXPECT_EQ(0, std::memcmp(record.data() + 345 + index * 3, c.colour.data(), 3)) << "entry " << index;
        EXPECT_EQ(0x20u, Get(record, 51, 4) & 0x20) << "the background is painted";
    }
}

TEST(MkviewTool, ASequenceFromAFolderOrAGlobInNameOrder)
{
    const fs::path work = fs::path(testing::TempDir()) / "mkview-from";
    fs::remove_all(work);
    fs::create_directories(work / "photos");
    const Bytes picture = Bmp(2, 1, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0});
    for (const char* name : {"photos/b.bmp", "photos/a.BMP", "photos/c.bmp", "photos/.hidden.bmp"})
        WriteFile(work / name, picture);
    std::ofstream(work / "photos/notes.txt") << "not a picture";
    const struct {
        const char* from;
        std::vector<const char*> copies;
    } cases[] = {
        {"photos", {"01-a", "02-b", "03-c"}},
        {"'photos/[bc]*'", {"01-b", "02-c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        fs::remove_all(work / "out");
        ASSERT_EQ(0, RunTool(work, std::string("--sequence-from ") + c.from + " --out-dir out --title Holiday"));
        std::vector<std::string> made;
        for (const fs::directory_entry& entry : fs::directory_iterator(work / "out"))
            made.push_back(entry.path().filename().string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, std::vector<std::string>(c.copies.begin(), c.copies.end()));
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Bytes record = RecordOf(work / "out" / made[i]);
            EXPECT_EQ("Holiday", Text(record, 1113));
            EXPECT_EQ(i + 1 < made.size() ? made[i + 1] : "", Text(record, 57));
        }
    }
}

// With a display, --fit-screen takes its screen's size, less the task bar's
// strip where the window manager publishes its work area: a private Xvfb of 800 × 600.
TEST(MkviewTool, FitScreenTakesTheDisplaysWorkArea)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    if (std::system("command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xprop is not installed";
    const fs::path work = fs::path(testing::TempDir()) / "mkview-screen";
    fs::remove_all(work);
    Made(work, "photo.png", "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 photo.png");
    const struct {
        const char* workArea; // the root's _NET_WORKAREA, or none
        int width, height;
    } cases[] = {
        {nullptr, 800, 450},                          // 1920 x 1080 into 800 x 580, the screen less the caption
        {"0, 0, 800, 420", 711, 400},                 // into the work area less the caption: 800 x 400
        {"0, 0, 800, 600, 0, 0, 640, 300", 800, 450}, // the first desktop's, the current one unknown
        {"0, 200, 900, 900", 676, 380},               // an area past the screen's edge is cut to it: 800 x 400
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workArea ? c.workArea : "no work area");
        fs::remove(work / "copy");
        int status = -1;
        {
            const PrivateScreen screen("800x600x24");
            ASSERT_FALSE(screen.display.empty()) << "Xvfb gave no display";
            setenv("DISPLAY", screen.display.c_str(), 1);
            const std::string setArea = std::string("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '")
                + (c.workArea ? c.workArea : "") + "'";
            if (c.workArea) {
                ASSERT_EQ(0, std::system(setArea.c_str()));
            }
            status = RunTool(work, "--out copy --fit-screen photo.png");
            unsetenv("DISPLAY");
        }
        ASSERT_EQ(0, status);
        const RgbaImage back = PictureOf(work / "copy");
        EXPECT_EQ(c.width, back.width);
        EXPECT_EQ(c.height, back.height);
    }
}
