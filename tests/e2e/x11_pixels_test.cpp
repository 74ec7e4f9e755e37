// Which X screens the X11 back end draws on, what it says of the others, and
// the conversion of the layer's pixels to a 16-bit or 15-bit screen's.
#include "backend/x11/x11_pixels.h"

#include <gtest/gtest.h>

namespace w16 {
namespace {

TEST(X11Pixels, TrueColourScreensOfTheLayersDepthsAreDrawnOnAndOthersRefusedWithWhatWouldServe)
{
    struct Case {
        const char* what;
        X11ScreenFacts facts;
        bool drawn;
        int bytes;
        const char* said; // a part of the reason, when refused
        bool namesSdl;
    };
    const Case cases[] = {
        {"24-bit, 32 bits a pixel, red high", {24, 32, 32, true, {0xFF0000, 0xFF00, 0xFF}, true}, true, 4, "", false},
        {"16-bit 5-6-5", {16, 16, 32, true, {0xF800, 0x07E0, 0x001F}, true}, true, 2, "", false},
        {"15-bit 5-5-5", {15, 16, 32, true, {0x7C00, 0x03E0, 0x001F}, true}, true, 2, "", false},
        {"8-bit with a colour map", {8, 8, 32, false, {0, 0, 0}, true}, false, 0, "8-bit with a colour map", false},
        {"24-bit, blue high", {24, 32, 32, true, {0xFF, 0xFF00, 0xFF0000}, true}, false, 0, "24-bit", true},
        {"24-bit, bytes high first", {24, 32, 32, true, {0xFF0000, 0xFF00, 0xFF}, false}, false, 0, "24-bit", true},
        {"24-bit packed in 3 bytes", {24, 24, 32, true, {0xFF0000, 0xFF00, 0xFF}, true}, false, 0, "24-bit", true},
        {"30-bit 10-10-10", {30, 32, 32, true, {0x3FF00000, 0xFFC00, 0x3FF}, true}, false, 0, "30-bit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::optional<X11PixelFormat> format = ChooseX11PixelFormat(c.facts, error);
        EXPECT_EQ(format.has_value(), c.drawn) << error;
        if (format) {
            EXPECT_EQ(format->bytes, c.bytes);
            EXPECT_EQ(format->depth, c.facts.depth);
            continue;
        }
        EXPECT_EQ(error.rfind("the screen is ", 0), 0u) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find("W16_BACKEND=sdl") != std::string::npos, c.namesSdl) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(X11Pixels, EachChannelIsCutToItsWidthInItsPlace)
{
    std::string error;
    const X11PixelFormat rgb565 = *ChooseX11PixelFormat({16, 16, 32, true, {0xF800, 0x07E0, 0x001F}, true}, error);
    const X11PixelFormat rgb555 = *ChooseX11PixelFormat({15, 16, 32, true, {0x7C00, 0x03E0, 0x001F}, true}, error);
    const X11PixelFormat rgb888 = *ChooseX11PixelFormat({}, error);
    struct Case {
        Pixel pixel;
        std::uint32_t want565;
        std::uint32_t want555;
    };
    const Case cases[] = {
        {0xFF0000, 0xF800, 0x7C00},
        {0x00FF00, 0x07E0, 0x03E0},
        {0x0000FF, 0x001F, 0x001F},
        {0xFFFFFF, 0xFFFF, 0x7FFF},
        {0x000000, 0x0000, 0x0000},
        {0x123456, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3, (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | 0x56 >> 3},
        {0x070307, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb565.Native(c.pixel), c.want565) << std::hex << c.pixel;
        EXPECT_EQ(rgb555.Native(c.pixel), c.want555) << std::hex << c.pixel;
        EXPECT_EQ(rgb888.Native(c.pixel), c.pixel) << std::hex << c.pixel;
    }
}

} // namespace
} // namespace w16
