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
