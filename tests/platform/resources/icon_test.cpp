// Icons: decoding .ico pictures of every depth with their masks, refusing
// truncated and malformed ones, choosing a size, and icon handles.
#include "kernel/icon.h"

#include "fixture_resources.h"
#include "kernel/handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace w16;

namespace {

// A picture to write into a test icon. `value` gives a palette index at 8 bits
// or fewer, else the pixel as 0xAARRGGBB; rows are top first.
struct Picture {
    int width, height, bits;
    std::vector<std::uint32_t> palette;
    std::function<std::uint32_t(int, int)> value;
    std::function<bool(int, int)> masked;
    DWORD directoryBytesExtra = 0;
};

void PutWord(std::vector<BYTE>& v, WORD w)
{
    v.push_back(LOBYTE(w));
    v.push_back(HIBYTE(w));
}
void PutDword(std::vector<BYTE>& v, DWORD d)
{
    PutWord(v, LOWORD(d));
    PutWord(v, HIWORD(d));
}
std::size_t Stride(int width, int bits)
{
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// The bitmap form of a picture inside an icon: header, colours, colour rows and
// mask rows, both bottom row first.
std::vector<BYTE> PictureBytes(const Picture& p)
{
    std::vector<BYTE> v;
    for (DWORD d : {DWORD{40}, static_cast<DWORD>(p.width), static_cast<DWORD>(2 * p.height)})
        PutDword(v, d);
    PutWord(v, 1);
    PutWord(v, static_cast<WORD>(p.bits));
    for (DWORD d : {DWORD{0}, DWORD{0}, DWORD{0}, DWORD{0}, static_cast<DWORD>(p.palette.size()), DWORD{0}})
        PutDword(v, d);
    for (std::uint32_t c : p.palette)
        for (int shift : {0, 8, 16, 24})
            v.push_back(static_cast<BYTE>(shift == 24 ? 0 : c >> shift));
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<BYTE> row(Stride(p.width, p.bits));
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t value = p.value(x, y);
            if (p.bits <= 8) {
                const int bit = x * p.bits;
                row[static_cast<std::size_t>(bit / 8)] |= static_cast<BYTE>(value << (8 - p.bits - bit % 8));
            } else {
                for (int i = 0; i < p.bits / 8; ++i)
                    row[static_cast<std::size_t>(x * (p.bits / 8) + i)] = static_cast<BYTE>(value >> (8 * i));
            }
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<BYTE> row(Stride(p.width, 1));
        for (int x = 0; x < p.width; ++x)
            if (p.masked(x, y))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

std::vector<BYTE> IconFile(const std::vector<std::vector<BYTE>>& pictures, const std::vector<int>& sides,
    const std::vector<int>& bits)
{
    std::vector<BYTE> v;
    PutWord(v, 0);
    PutWord(v, 1);
    PutWord(v, static_cast<WORD>(pictures.size()));
    std::size_t offset = 6 + 16 * pictures.size();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        v.push_back(static_cast<BYTE>(sides[i]));
        v.push_back(static_cast<BYTE>(sides[i]));
        v.push_back(0);
        v.push_back(0);
        PutWord(v, 1);
        PutWord(v, static_cast<WORD>(bits[i]));
        PutDword(v, static_cast<DWORD>(pictures[i].size()));
        PutDword(v, static_cast<DWORD>(offset));
        offset += pictures[i].size();
    }
    for (const auto& p : pictures)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::vector<BYTE> IconFile(const Picture& p)
{
    return IconFile({PictureBytes(p)}, {p.width}, {p.bits});
}

std::optional<IconImage> DecodeExactly(const std::vector<BYTE>& bytes, std::size_t size, int preferred = 32)
{
    auto block = std::make_unique<BYTE[]>(size);
    if (size)
        std::memcpy(block.get(), bytes.data(), size);
    return DecodeIcon(block.get(), size, preferred);
}

constexpr std::uint32_t Opaque = 0xFF000000;

// Odd sizes, so that rows need padding in both the colours and the mask.
const Picture Pictures[] = {
    {5, 3, 1, {0x000000, 0xFFFFFF}, [](int x, int y) { return (x + y) % 2; }, [](int x, int) { return x == 0; }},
    {5, 3, 4,
        {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00,
            0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
        [](int x, int y) { return (x * 3 + y) % 16; }, [](int, int y) { return y == 1; }},
    {5, 3, 8, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0}, [](int x, int y) { return (x + 2 * y) % 5; },
        [](int x, int y) { return x == 4 && y == 2; }},
    {5, 3, 24, {},
        [](int x, int y) {
            return static_cast<std::uint32_t>(x) * 0x330000u + static_cast<std::uint32_t>(y) * 0x5500u + 0x11u;
        },
        [](int x, int y) { return (x + y) % 3 == 0; }},
    // With alpha the mask is ignored, even when it cuts out every pixel.
    {5, 3, 32, {},
        [](int x, int y) {
            return static_cast<std::uint32_t>(x) * 0x3F000000u + static_cast<std::uint32_t>(y) * 0x10203u;
        },
        [](int, int) { return true; }},
    // A 32-bit picture whose alpha is all zero is masked like the others.
    {5, 3, 32, {},
        [](int x, int y) { return static_cast<std::uint32_t>(x) * 0x100u + static_cast<std::uint32_t>(y) + 1u; },
        [](int x, int) { return x == 2; }},
};

std::uint32_t ExpectedPixel(const Picture& p, int x, int y, bool hasAlpha)
{
    const std::uint32_t value = p.value(x, y);
    if (hasAlpha)
        return value >> 24 ? value : 0;
    if (p.masked(x, y))
        return 0;
    return Opaque | (p.bits <= 8 ? p.palette[value] : value & 0xFFFFFF);
}

} // namespace

TEST(IconDecoding, EveryDepthWithItsMask)
{
    for (const Picture& p : Pictures) {
        SCOPED_TRACE(p.bits);
        const std::vector<BYTE> file = IconFile(p);
        const std::optional<IconImage> image = DecodeExactly(file, file.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, p.width);
        ASSERT_EQ(image->height, p.height);
        bool hasAlpha = false;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                hasAlpha = hasAlpha || (p.bits == 32 && p.value(x, y) >> 24);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                EXPECT_EQ(image->argb[static_cast<std::size_t>(y * p.width + x)], ExpectedPixel(p, x, y, hasAlpha))
                    << x << "," << y;
    }
}

TEST(IconDecoding, EveryTruncationIsRefused)
{
    for (const Picture& p : Pictures) {
        const std::vector<BYTE> file = IconFile(p);
        for (std::size_t size = 0; size < file.size(); ++size)
            EXPECT_FALSE(DecodeExactly(file, size)) << p.bits << " bits, cut to " << size;
    }
}

TEST(IconDecoding, MalformedIconsAreRefused)
{
    const Picture& p = Pictures[1];
    const std::vector<BYTE> good = IconFile(p);
    auto with = [&](std::size_t at, BYTE value) {
        std::vector<BYTE> v = good;
        v[at] = value;
        return v;
    };
    constexpr std::size_t Info = 6 + 16; // the picture's header
    const BYTE signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<BYTE> png(good.begin(), good.begin() + Info);
    png.insert(png.end(), std::begin(signature), std::end(signature));
    png.insert(png.end(), good.begin() + Info + sizeof signature, good.end());

    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"a cursor, not an icon", with(2, 2)},
        {"reserved word set", with(0, 1)},
        {"no pictures", with(4, 0)},
        {"more pictures than the directory holds", with(4, 9)},
        {"picture offset past the end", with(6 + 15, 0x40)},
        {"picture length past the end", with(6 + 10, 0x40)},
        {"a PNG picture", png},
        {"16 bits per pixel", with(Info + 14, 16)},
        {"two planes", with(Info + 12, 2)},
        {"compressed", with(Info + 16, 1)},
        {"odd doubled height", with(Info + 8, 7)},
        {"zero width", with(Info + 4, 0)},
        {"more colours than the depth allows", with(Info + 32, 17)},
        {"header size past the picture", with(Info + 1, 0x10)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DecodeExactly(c.bytes, c.bytes.size())) << c.what;
    EXPECT_TRUE(DecodeExactly(good, good.size()));
    EXPECT_FALSE(DecodeIcon(nullptr, 100));
}

TEST(IconDecoding, ChoosesTheNearestSizeAndSkipsWhatItCannotRead)
{
    // Each picture is one colour: its own side, so the choice shows in any pixel.
    auto square = [](int side) {
        return PictureBytes(Picture{side, side, 24, {}, [side](int, int) { return static_cast<std::uint32_t>(side); },
            [](int, int) { return false; }});
    };
    const std::vector<BYTE> file = IconFile({square(16), square(32), square(48)}, {16, 32, 48}, {24, 24, 24});
    const struct {
        int preferred;
        int side;
    } cases[] = {{16, 16}, {32, 32}, {48, 48}, {20, 16}, {24, 32}, {40, 48}, {1000, 48}, {0, 16}};
    for (const auto& c : cases) {
        const std::optional<IconImage> image = DecodeExactly(file, file.size(), c.preferred);
        ASSERT_TRUE(image) << c.preferred;
        EXPECT_EQ(image->width, c.side) << c.preferred;
        EXPECT_EQ(image->argb[0], Opaque | static_cast<std::uint32_t>(c.side)) << c.preferred;
    }

    // The 32-pixel picture spoilt (16 bits per pixel): the next nearest is taken instead.
    std::vector<BYTE> spoilt = file;
    const std::size_t second = spoilt[6 + 16 + 12] | (spoilt[6 + 16 + 13] << 8);
    spoilt[second + 14] = 16;
    const std::optional<IconImage> image = DecodeExactly(spoilt, spoilt.size(), 32);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 48);
}

TEST(IconHandles, LoadIconDecodesTheProgramsIconAtThirtyTwoPixels)
{
    const HINSTANCE instance = FixtureInstance();
    const HICON icon = LoadIcon(instance, "KELDOWAN");
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIcon(instance, "keldowan"), icon);
    const IconImage* image = IconImageOf(icon);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 32);
    ASSERT_EQ(image->height, 32);
    // The fixture's big picture: colour index (7x + y) mod 4 of black, red,
    // green, blue; the top row masked out.
    auto at = [&](int x, int y) { return image->argb[static_cast<std::size_t>(y * 32 + x)]; };
    EXPECT_EQ(at(5, 0), 0u);
    EXPECT_EQ(at(1, 1), 0xFF000000u);
    EXPECT_EQ(at(1, 2), 0xFFFF0000u);
    EXPECT_EQ(at(1, 3), 0xFF00FF00u);
    EXPECT_EQ(at(0, 3), 0xFF0000FFu);

    EXPECT_EQ(DestroyIcon(icon), TRUE);
    EXPECT_EQ(IconImageOf(icon), nullptr);
    EXPECT_EQ(DestroyIcon(icon), FALSE);
    const HICON again = LoadIcon(instance, "Keldowan");
    ASSERT_TRUE(again);
    EXPECT_NE(again, icon);
    EXPECT_EQ(DestroyIcon(again), TRUE);
}

TEST(IconHandles, MissingMalformedAndForeignGiveNothing)
{
    static const BYTE garbage[] = {0, 0, 1, 0, 1, 0, 32, 32};
    static const ResourceEntry table[] = {{14, nullptr, 0, "Broken", garbage, sizeof garbage}};
    const HINSTANCE instance = RegisterInstance(table);
    const std::size_t before = LiveHandleCount();
    EXPECT_FALSE(LoadIcon(instance, "Broken"));
    EXPECT_FALSE(LoadIcon(instance, "Missing"));
    EXPECT_FALSE(LoadIcon(HINSTANCE{}, "Keldowan"));
    EXPECT_EQ(LiveHandleCount(), before + 1); // the resource's HRSRC, kept for the instance's life

    const HRSRC info = FindResource(instance, "Broken", RT_GROUP_ICON);
    EXPECT_EQ(IconImageOf(HICON{info.value}), nullptr);
    EXPECT_EQ(IconImageOf(HICON{}), nullptr);
    EXPECT_EQ(DestroyIcon(HICON{info.value}), FALSE);
    EXPECT_EQ(DestroyIcon(HICON{}), FALSE);
}

TEST(IconHandles, MadeFromAnImage)
{
    EXPECT_FALSE(CreateIconFromImage(IconImage{2, 2, {1, 2, 3}}));
    EXPECT_FALSE(CreateIconFromImage(IconImage{0, 0, {}}));
    const HICON icon = CreateIconFromImage(IconImage{1, 2, {0xFF00FF00, 0}});
    ASSERT_TRUE(icon);
    ASSERT_NE(IconImageOf(icon), nullptr);
    EXPECT_EQ(IconImageOf(icon)->argb[0], 0xFF00FF00u);
    EXPECT_EQ(DestroyIcon(icon), TRUE);
}
