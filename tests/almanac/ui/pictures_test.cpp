// The date pictures as resources, and the picture panel by its pixels.
#include "almanac/ui/pictures.h"

#include "almanac/core/datepics.h"
#include "almanac/core/layout.h"
#include "almanac/core/pictureheader.h"
#include "almanac/ui/look.h"
#include "fixture.h"
#include "gdi/gdi.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "kernel/resource.h"
#include "testing/canvas.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace w16;

namespace {

class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AlmanacInstance = KeldowanInstance(); }
    Canvas canvas{300, 300};
    HDC dc = canvas.dc;
};

TEST_F(Pictures, EveryDatePictureHasItsSizeAndTwoColours)
{
    const int sizes[DatePictureCount][2] = {{150, 142}, {108, 148}, {148, 148}, {122, 148}, {122, 148}, {95, 148},
        {122, 148}, {135, 148}, {68, 148}, {119, 149}, {122, 148}, {122, 148}, {108, 148}, {122, 148}, {88, 148},
        {81, 148}, {95, 148}, {95, 148}, {134, 149}, {90, 149}, {119, 149}, {134, 149}, {16, 149}, {149, 149},
        {134, 149}, {150, 150}, {150, 149}, {149, 150}, {151, 150}, {150, 136}, {150, 150}, {150, 138}, {150, 150},
        {147, 154}, {150, 150}, {144, 150}, {150, 150}};
    for (int i = 0; i < DatePictureCount; ++i) {
        char name[9];
        std::snprintf(name, sizeof name, "KELDO%03d", i);
        PictureSize size{};
        ASSERT_TRUE(GetPictureSize(AlmanacInstance, name, &size)) << name;
        EXPECT_EQ(size.width, sizes[i][0]) << name;
        EXPECT_EQ(size.height, sizes[i][1]) << name;
        EXPECT_EQ(size.bitsPerPixel, 1) << name;
        // Every picture fits its panel inside the inset.
        EXPECT_LE(size.width, PanelRight - 1 - 2 * PanelInset);
        EXPECT_LE(size.height, PanelHeight - 2 * PanelInset);
        // Black at index 0 and white at index 1, so that AND keeps the background under white.
        HRSRC info = FindResource(AlmanacInstance, name, RT_BITMAP);
        HGLOBAL data = LoadResource(AlmanacInstance, info);
        const auto* bytes = static_cast<const BYTE*>(LockResource(data));
        ASSERT_NE(bytes, nullptr);
        const auto* colours = reinterpret_cast<const RGBQUAD*>(bytes + sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(colours[0].rgbRed | colours[0].rgbGreen | colours[0].rgbBlue, 0) << name;
        EXPECT_EQ(colours[1].rgbRed & colours[1].rgbGreen & colours[1].rgbBlue, 255) << name;
        GlobalUnlock(data);
        FreeResource(data);
    }
    PictureSize size{};
    EXPECT_FALSE(GetPictureSize(AlmanacInstance, "KELDO037", &size));
    EXPECT_FALSE(GetPictureSize(AlmanacInstance, "NoSuchPicture", &size));
}

TEST_F(Pictures, ThePanelFillsItsPixelsAndTheTallestPictureSitsInside)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    const int H = 300;
    DrawPicturePanel(dc, H, green, "KELDO033", true); // 147 x 154, the tallest
    auto at = [&](int x, int y) { return GetPixel(dc, x, y); };
    COLORREF g = RGB(0, 128, 0), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Without an outline the fill leaves out the right column and the bottom row of its rectangle.
    RECT panel = PicturePanelRect(H);
    EXPECT_EQ(panel, (RECT{0, H - 158, 156, H + 1})); // the panel's place, pinned once here
    EXPECT_EQ(at(0, panel.top), g);
    EXPECT_EQ(at(panel.right - 2, H - 1), g);
    EXPECT_EQ(at(panel.right - 1, H - 1), white);
    EXPECT_EQ(at(0, panel.top - 1), white);
    EXPECT_EQ(at(PanelInset - 1, H - 1), g); // the border below and left of the picture
    // The picture's pixels are black or the panel's colour: AND keeps green under white.
    int blacks = 0, others = 0;
    for (int y = H - 154 - PanelInset; y < H - PanelInset; ++y) {
        for (int x = PanelInset; x < PanelInset + 147; ++x) {
            COLORREF c = at(x, y);
            blacks += c == black;
            others += c != black && c != g;
        }
    }
    EXPECT_GT(blacks, 200);
    EXPECT_EQ(others, 0);
    DeleteObject(green);
}

TEST_F(Pictures, AMissingPictureDrawsNothingAndRepaintsLeaveNothingBehind)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    DrawPicturePanel(dc, 300, green, "NoSuchPicture", true);
    EXPECT_EQ(GetPixel(dc, 10, 290), RGB(255, 255, 255));
    DrawPicturePanel(dc, 300, green, "NoSuchPicture", false); // the calendar fills the panel all the same
    EXPECT_EQ(GetPixel(dc, 10, 290), RGB(0, 128, 0));
    // The first drawing makes the stock objects it needs (the default palette); later ones make nothing that stays.
    DrawPicturePanel(dc, 300, green, "KELDO025", true);
    std::size_t before = LiveHandleCount();
    for (int i = 0; i < 50; ++i)
        DrawPicturePanel(dc, 300, green, "KELDO025", true);
    EXPECT_EQ(LiveHandleCount(), before);
    DeleteObject(green);
}

} // namespace
