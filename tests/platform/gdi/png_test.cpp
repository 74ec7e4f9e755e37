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
