// The pictures' headers: the size fields, read only within the bytes there are.
#include "almanac/core/pictureheader.h"

#include "gdi/dib.h"
#include "kernel/resource.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace w16;

namespace {

// A 1-bit header whose width and height do not fit 16 bits: only their low words are kept.
BITMAPINFOHEADER OddHeader()
{
    BITMAPINFOHEADER header;
    header.biWidth = 0x12345;
    header.biHeight = -150;
    header.biBitCount = 1;
    return header;
}

TEST(PictureHeader, TheSizeIsReadOnlyWhenItsFieldsAreThere)
{
    BITMAPINFOHEADER header = OddHeader();
    const struct {
        std::size_t size;
        bool read;
    } cases[] = {{0, false}, {15, false}, {16, true}, {40, true}};
    for (const auto& c : cases) {
        PictureSize size{};
        ASSERT_EQ(ReadPictureSize(&header, c.size, &size), c.read) << c.size;
        if (c.read) {
            EXPECT_EQ(size.width, 0x2345) << c.size;
            EXPECT_EQ(size.height, 0xFF6A) << c.size;
            EXPECT_EQ(size.bitsPerPixel, 1) << c.size;
        }
    }
    PictureSize size{};
    EXPECT_FALSE(ReadPictureSize(nullptr, 40, &size));
}

TEST(PictureHeader, TheRowsFollowTheColourTableUpTo8BitsAPixel)
{
    const struct {
        WORD bits;
        int colours;
        std::size_t rowsAt;
    } cases[] = {{0, 0, 40}, {1, 2, 48}, {4, 16, 104}, {8, 256, 1064}, {16, 0, 40}, {24, 0, 40}, {32, 0, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(PictureColourCount(c.bits), c.colours) << c.bits;
        EXPECT_EQ(PictureRowsOffset(c.bits), c.rowsAt) << c.bits;
    }
}

TEST(PictureHeader, AResourceTooShortForTheFieldsHasNoSize)
{
    // An instance's tables are not copied: they live as long as the test process.
    static const BITMAPINFOHEADER header = OddHeader();
    static const BYTE* bytes = reinterpret_cast<const BYTE*>(&header);
    static const ResourceEntry resources[] = {
        {2, nullptr, 0, "CUTSHORT", bytes, 15},
        {2, nullptr, 0, "JUSTENOUGH", bytes, 16},
        {10, nullptr, 0, "NOTABITMAP", bytes, 40},
    };
    HINSTANCE instance = RegisterInstance(resources);
    PictureSize size{};
    EXPECT_FALSE(GetPictureSize(instance, "CUTSHORT", &size));
    EXPECT_FALSE(GetPictureSize(instance, "NOTABITMAP", &size));
    EXPECT_FALSE(GetPictureSize(instance, "MISSING", &size));
    ASSERT_TRUE(GetPictureSize(instance, "justenough", &size)); // names compare without regard to case
    EXPECT_EQ(size.width, 0x2345);
    EXPECT_EQ(size.bitsPerPixel, 1);
}

} // namespace
