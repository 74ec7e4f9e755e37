// The date pictures as resources, and the picture panel by its pixels.
#include "almanac/ui/pictures.h"

#include "almanac/core/datepics.h"
#include "gdi/gdi.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "kernel/resource.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "keldowan_resources.h"

using namespace w16;

namespace {

class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AlmanacInstance = RegisterInstance({KeldowanResources, KeldowanResourcesCount}); }
    void SetUp() override
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, 300, 300);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, 300, 300};
        FillRect(dc, &all, HBRUSH{GetStockObject(WHITE_BRUSH)});
    }
    void TearDown() override
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HBITMAP old;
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
        WORD width = 0, height = 0, bits = 0;
        ASSERT_TRUE(GetPictureSize(name, &width, &height, &bits)) << name;
        EXPECT_EQ(width, sizes[i][0]) << name;
        EXPECT_EQ(height, sizes[i][1]) << name;
        EXPECT_EQ(bits, 1) << name;
        EXPECT_LE(width, 151);
        EXPECT_LE(height, 154);
        // Black at index 0 and white at index 1, so that AND keeps the background under white.
        HRSRC info = FindResource(AlmanacInstance, name, RT_BITMAP);
        HGLOBAL data = LoadResource(AlmanacInstance, info);
        const auto* bytes = static_cast<const BYTE*>(LockResource(data));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes[40] | bytes[41] | bytes[42], 0) << name;
        EXPECT_EQ(bytes[44] & bytes[45] & bytes[46], 255) << name;
        GlobalUnlock(data);
        FreeResource(data);
    }
    EXPECT_FALSE(GetPictureSize("KELDO037", nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetPictureSize("NoSuchPicture", nullptr, nullptr, nullptr));
}

TEST_F(Pictures, ThePanelFillsItsPixelsAndTheTallestPictureSitsInside)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    const int H = 300;
    DrawPicturePanel(dc, H, green, "KELDO033", true); // 147 x 154, the tallest
    auto at = [&](int x, int y) { return GetPixel(dc, x, y); };
    COLORREF g = RGB(0, 128, 0), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Columns 0 to 154, rows H - 158 to H - 1; the right and bottom corners given are left out.
    EXPECT_EQ(at(0, H - 158), g);
    EXPECT_EQ(at(154, H - 1), g);
    EXPECT_EQ(at(155, H - 1), white);
    EXPECT_EQ(at(0, H - 159), white);
    EXPECT_EQ(at(1, H - 1), g); // 2 pixels of border below and left of the picture
    // The picture's pixels are black or the panel's colour: AND keeps green under white.
    int blacks = 0, others = 0;
    for (int y = H - 156; y < H - 2; ++y) {
        for (int x = 2; x < 2 + 147; ++x) {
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
