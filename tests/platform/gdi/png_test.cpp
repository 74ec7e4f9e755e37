// PNG output, decoded back with zlib and compared pixel by pixel.
#include "gdi_test_support.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace gditest;

namespace {

DWORD BigEndian(const std::vector<BYTE>& b, std::size_t at)
{
    return (DWORD{b[at]} << 24) | (DWORD{b[at + 1]} << 16) | (DWORD{b[at + 2]} << 8) | b[at + 3];
}

// Reads the chunks back, checking each one's CRC, and inflates the image data.
Surface DecodeUnfiltered(const std::vector<BYTE>& png)
{
    const BYTE signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    std::size_t at = 8;
    int width = 0, height = 0;
    std::vector<BYTE> idat;
    bool ended = false;
    while (at + 12 <= png.size() && !ended) {
        DWORD length = BigEndian(png, at);
        std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
            png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const BYTE* data = png.data() + at + 8;
        EXPECT_EQ(crc32(0, png.data() + at + 4, 4 + length), BigEndian(png, at + 8 + length)) << type;
        if (type == "IHDR") {
            width = static_cast<int>(BigEndian(png, at + 8));
            height = static_cast<int>(BigEndian(png, at + 12));
            EXPECT_EQ(data[8], 8); // bits per channel
            EXPECT_EQ(data[9], 2); // RGB
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    std::vector<BYTE> raw(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    Surface s(width, height);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = raw.data() + static_cast<std::size_t>(y) * (1 + 3 * static_cast<std::size_t>(width));
        EXPECT_EQ(row[0], 0) << "filter";
        for (int x = 0; x < width; ++x)
            s.Put(x, y, (Pixel{row[1 + 3 * x]} << 16) | (Pixel{row[2 + 3 * x]} << 8) | row[3 + 3 * x]);
    }
    return s;
}

} // namespace

TEST(Png, AWrittenFileDecodesToTheSamePixels)
{
    Surface s(7, 5);
    s.Fill({1, 1, 4, 3}, 0xFF0000);
    s.Put(6, 4, 0x123456);
    s.Put(0, 4, 0x00FF00);
    auto path = std::filesystem::temp_directory_path() / ("gdi_png_test_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(WritePng(s, path.string()));
    std::ifstream file(path, std::ios::binary);
    std::vector<BYTE> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    EXPECT_EQ(DecodeUnfiltered(png), s);
}

TEST(Png, AnUnwritablePathIsReported)
{
    EXPECT_FALSE(WritePng(Surface(1, 1), "/nonexistent-directory/x.png"));
}

TEST(Png, ArgbKeepsItsAlphaAsRgba)
{
    const std::uint32_t argb[] = {0xFF102030, 0x00000000, 0x80FFFFFF, 0x7F0000FF, 0xFFFF0000, 0x01020304};
    std::vector<BYTE> png = EncodePngArgb(3, 2, argb);
    ASSERT_GT(png.size(), 8u + 25u);
    // IHDR comes first: width, height, 8 bits, colour type 6 (RGBA).
    EXPECT_EQ(BigEndian(png, 16), 3u);
    EXPECT_EQ(BigEndian(png, 20), 2u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    std::size_t idatAt = 8 + 25;
    ASSERT_EQ(std::string(png.begin() + static_cast<std::ptrdiff_t>(idatAt + 4),
                  png.begin() + static_cast<std::ptrdiff_t>(idatAt + 8)),
        "IDAT");
    DWORD length = BigEndian(png, idatAt);
    std::vector<BYTE> raw(2 * (1 + 4 * 3));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, png.data() + idatAt + 8, length), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (int y = 0; y < 2; ++y) {
        const BYTE* row = raw.data() + y * 13;
        EXPECT_EQ(row[0], 0) << "filter";
        for (int x = 0; x < 3; ++x) {
            std::uint32_t p = argb[y * 3 + x];
            const BYTE* px = row + 1 + 4 * x;
            EXPECT_EQ((std::uint32_t{px[3]} << 24) | (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2],
                p);
        }
    }
}

TEST(Png, ArgbOfNoPixelsIsRefused)
{
    std::uint32_t one = 0;
    EXPECT_TRUE(EncodePngArgb(0, 1, &one).empty());
    EXPECT_TRUE(EncodePngArgb(1, -1, &one).empty());
    EXPECT_TRUE(EncodePngArgb(1, 1, nullptr).empty());
}
