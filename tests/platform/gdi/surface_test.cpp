// Surfaces: colour conversion, clipped fills and resizing.
#include "gdi_test_support.h"

using namespace gditest;

TEST(Surface, ColorrefAndPixelSwapRedAndBlue)
{
    struct Case {
        COLORREF color;
        Pixel pixel;
    };
    const Case cases[] = {
        {RGB(255, 0, 0), 0xFF0000},
        {RGB(0, 0, 255), 0x0000FF},
        {RGB(0x12, 0x34, 0x56), 0x123456},
        {RGB(255, 255, 255), 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelFromColor(c.color), c.pixel);
        EXPECT_EQ(ColorFromPixel(c.pixel), c.color);
    }
}

TEST(Surface, FillIsClippedToTheSurface)
{
    Surface s(4, 3);
    s.Fill({-5, 1, 2, 99}, 0xFF0000);
    std::vector<std::string> expected{"....", "rr..", "rr.."};
    EXPECT_EQ(Art(s), expected);
}

TEST(Surface, ResizeKeepsTheOverlap)
{
    Surface s(2, 2, 0xFF0000);
    s.Resize(3, 1, 0x0000FF);
    std::vector<std::string> expected{"rrb"};
    EXPECT_EQ(Art(s), expected);
}

// A window's picture in memory the display back end lends: rows longer than
// the surface is wide, the memory freed by its owner once the surface is done.
struct LentMemory {
    static constexpr Pixel kPad = 0xABCDEF;
    std::vector<Pixel> pixels;
    int freed = 0;
    explicit LentMemory(std::size_t size) : pixels(size, kPad) {}
    std::shared_ptr<void> Owner()
    {
        return {this, [](LentMemory* m) { ++m->freed; }};
    }
};

TEST(Surface, LentMemoryKeepsToItsRowsAndIsFreedOnce)
{
    LentMemory memory(5 * 3);
    {
        auto s = std::make_shared<Surface>(3, 3, memory.pixels.data(), 5, memory.Owner());
        s->Fill({-1, 1, 9, 2}, 0xFF0000);
        s->Put(2, 2, 0x0000FF);
        std::vector<std::string> expected{"...", "rrr", "..b"};
        EXPECT_EQ(Art(*s), expected);
        EXPECT_EQ(s->Stride(), 5u);
        // What lies beyond the surface's width in each row is never written.
        for (std::size_t y = 0; y < 3; ++y) {
            EXPECT_EQ(memory.pixels[y * 5 + 3], LentMemory::kPad);
            EXPECT_EQ(memory.pixels[y * 5 + 4], LentMemory::kPad);
        }
        EXPECT_EQ(memory.pixels[5 + 1], 0xFF0000u);

        // A copy owns its pixels: painting it leaves the lent memory alone.
        Surface copy = *s;
        EXPECT_EQ(copy, *s);
        EXPECT_FALSE(copy.Lender());
        copy.Fill(copy.Bounds(), 0x00FF00);
        EXPECT_EQ(memory.pixels[0], Surface::kWhite);

        // A moved surface takes the memory along; only the last holder frees it.
        Surface moved = std::move(*s);
        s.reset();
        EXPECT_EQ(memory.freed, 0);
        EXPECT_EQ(moved.At(1, 1), 0xFF0000u);

        // Resized, it keeps the corner in memory of its own and lets the lent go.
        moved.Resize(4, 2, 0x0000FF);
        EXPECT_EQ(memory.freed, 1);
        std::vector<std::string> resized{"...b", "rrrb"};
        EXPECT_EQ(Art(moved), resized);
    }
    EXPECT_EQ(memory.freed, 1);
}

TEST(Surface, CopyCornerTakesTheOverlapBetweenStrides)
{
    LentMemory memory(4 * 2);
    Surface from(3, 3, 0xFF0000);
    from.Put(0, 1, 0x0000FF);
    Surface to(2, 2, memory.pixels.data(), 4, memory.Owner());
    to.CopyCorner(from);
    std::vector<std::string> expected{"rr", "br"};
    EXPECT_EQ(Art(to), expected);
    EXPECT_EQ(memory.pixels[2], LentMemory::kPad);
}
