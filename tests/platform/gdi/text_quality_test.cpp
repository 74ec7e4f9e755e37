// Crisp text by default, smoothed text with W16_SMOOTH_TEXT=1. The same test runs
// in both settings (two binaries, since the setting is read once a process) and
// finds grey pixels only where smoothing was asked for. Each binary knows which it
// is, so that a setting lost on the way to it fails the test.
#include "gdi_test_support.h"

#include <cstdlib>
#include <cstring>

#ifndef W16_EXPECT_SMOOTH_TEXT
#define W16_EXPECT_SMOOTH_TEXT 0
#endif

using namespace gditest;

TEST(TextQuality, GreyEdgesOnlyWhenSmoothingIsAskedFor)
{
    const bool smooth = W16_EXPECT_SMOOTH_TEXT != 0;
    const char* setting = std::getenv("W16_SMOOTH_TEXT");
    EXPECT_EQ(setting && std::strcmp(setting, "1") == 0, smooth) << "W16_SMOOTH_TEXT=" << (setting ? setting : "");
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        Canvas c(240, 30);
        HFONT font = CreateFont(16, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HFONT old = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        ASSERT_TRUE(TextOut(c.dc, 4, 4, "Keldowan, 14 March 1994", 23));
        int black = 0, grey = 0;
        for (int y = 0; y < c.surface->Height(); ++y) {
            for (int x = 0; x < c.surface->Width(); ++x) {
                Pixel p = c.surface->At(x, y);
                black += p == 0;
                grey += p != 0 && p != Surface::kWhite;
            }
        }
        EXPECT_GT(black, 100) << weight;
        EXPECT_EQ(grey > 0, smooth) << weight << ": " << grey << " grey pixels";
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
}
