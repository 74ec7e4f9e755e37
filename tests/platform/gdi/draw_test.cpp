// Drawing calls, checked pixel by pixel on small memory bitmaps.
#include "gdi/surface_dc.h"
#include "gdi_test_support.h"

#include <functional>

using namespace gditest;

namespace {

// Draws on small in-memory bitmaps and compares the result with pictures written as text, one
// letter per pixel and one string per row. The shape cases sit in a table: DrawOnBlank gives each
// callback a fresh bitmap, so no case sees what another drew or selected, and Art turns the
// surface into strings for the comparison. The later tests make their own canvases to check dotted
// pens, the current position, edge coordinates, block transfers, and a DC that covers part of a
// shared surface.
struct ArtCase {
    const char* name;
    std::function<void(HDC)> draw;
    // Top row first. A dot is white, k, r, g and b are black, red, green and blue, and a question
    // mark is any other colour.
    std::vector<std::string> expected;
};

// Draws with a red brush and a black pen selected, on an 8 x 6 white bitmap.
std::vector<std::string> DrawOnBlank(const std::function<void(HDC)>& draw)
{
    Canvas c(8, 6);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH old = SelectObject(c.dc, red);
    draw(c.dc);
    // Deletion fails while the brush is selected, so the old one goes back first. This works
    // whichever brush the case left selected.
    SelectObject(c.dc, old);
    EXPECT_TRUE(DeleteObject(red));
    return Art(*c.surface);
}

HPEN Stock(int pen)
{
    return HPEN{GetStockObject(pen)};
}
HBRUSH StockBrush(int brush)
{
    return HBRUSH{GetStockObject(brush)};
}

} // namespace

TEST(Draw, ShapesCoverTheDocumentedPixels)
{
    // Right and bottom are exclusive: this covers columns 1 to 5 and rows 1 to 4. The callbacks
    // hold it by reference, which is valid because they run inside this test.
    const RECT r{1, 1, 6, 5};
    const ArtCase cases[] = {
        {"Rectangle with a pen leaves right and bottom edges", [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
            {"........", ".kkkkk..", ".krrrk..", ".krrrk..", ".kkkkk..", "........"}},
        {"Rectangle with the null pen fills one short",
            [](HDC dc) {
                // Without a pen the right and bottom border is not drawn and the fill doesn't take
                // its place: columns 1 to 4 and rows 1 to 3 turn red, 4 by 3 instead of 5 by 4.
                SelectObject(dc, Stock(NULL_PEN));
                Rectangle(dc, 1, 1, 6, 5);
            },
            {"........", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........"}},
        {"Rectangle with the hollow brush draws only the outline",
            [](HDC dc) {
                SelectObject(dc, StockBrush(NULL_BRUSH));
                // The corners come in reverse order and must give the same outline as 1, 1, 6, 5.
                Rectangle(dc, 6, 5, 1, 1);
            },
            {"........", ".kkkkk..", ".k...k..", ".k...k..", ".kkkkk..", "........"}},
        {"FillRect", [&](HDC dc) { FillRect(dc, &r, StockBrush(BLACK_BRUSH)); },
            {"........", ".kkkkk..", ".kkkkk..", ".kkkkk..", ".kkkkk..", "........"}},
        {"FrameRect", [&](HDC dc) { FrameRect(dc, &r, StockBrush(BLACK_BRUSH)); },
            {"........", ".kkkkk..", ".k...k..", ".k...k..", ".kkkkk..", "........"}},
        {"InvertRect", [&](HDC dc) { InvertRect(dc, &r); },
            {"........", ".kkkkk..", ".kkkkk..", ".kkkkk..", ".kkkkk..", "........"}},
        {"DrawFocusRect dots the border", [&](HDC dc) { DrawFocusRect(dc, &r); },
            {"........", ".k.k.k..", "........", ".k...k..", "..k.k...", "........"}},
        {"DrawFocusRect twice leaves nothing",
            [&](HDC dc) {
                DrawFocusRect(dc, &r);
                // The dots are made by inverting pixels, so a second call on the same rectangle
                // restores what was there.
                DrawFocusRect(dc, &r);
            },
            {"........", "........", "........", "........", "........", "........"}},
        {"PatBlt PATCOPY with a negative width", [](HDC dc) { PatBlt(dc, 4, 1, -3, 2, PATCOPY); },
            {"........", ".rrr....", ".rrr....", "........", "........", "........"}},
        {"PatBlt PATINVERT over black",
            [](HDC dc) {
                // PATINVERT XORs the brush into the destination. Black first makes the result the
                // brush colour itself, 0 ^ FF0000 = red; over white it would be cyan, which has no
                // letter.
                PatBlt(dc, 1, 1, 2, 1, BLACKNESS);
                PatBlt(dc, 1, 1, 2, 1, PATINVERT);
            },
            {"........", ".rr.....", "........", "........", "........", "........"}},
        {"PatBlt BLACKNESS then DSTINVERT",
            [](HDC dc) {
                PatBlt(dc, 0, 0, 3, 2, BLACKNESS);
                // Inverts columns 1 to 4 of row 0. Columns 1 and 2 were black and turn white, 3
                // and 4 were white and turn black, and column 0 stays black.
                PatBlt(dc, 1, 0, 4, 1, DSTINVERT);
            },
            {"k..kk...", "kkk.....", "........", "........", "........", "........"}},
        {"LineTo leaves out the end point",
            [](HDC dc) {
                MoveTo(dc, 1, 1);
                // Draws columns 1 to 5 only. The corner at (6,1) comes from the next call, which
                // starts there and stops at row 3, one short of its own end.
                LineTo(dc, 6, 1);
                LineTo(dc, 6, 4);
            },
            {"........", ".kkkkkk.", "......k.", "......k.", "........", "........"}},
        {"LineTo with the null pen only moves",
            [](HDC dc) {
                SelectObject(dc, Stock(NULL_PEN));
                MoveTo(dc, 0, 0);
                // Nothing is drawn, but the position moves to (7,0). The black line below
                // therefore starts in the last column and covers rows 0 to 2.
                LineTo(dc, 7, 0);
                SelectObject(dc, Stock(BLACK_PEN));
                LineTo(dc, 7, 3);
            },
            {".......k", ".......k", ".......k", "........", "........", "........"}},
        {"A diagonal",
            [](HDC dc) {
                MoveTo(dc, 0, 0);
                LineTo(dc, 4, 4);
            },
            {"k.......", ".k......", "..k.....", "...k....", "........", "........"}},
        {"SetPixel", [](HDC dc) { SetPixel(dc, 7, 5, RGB(0, 0, 255)); },
            {"........", "........", "........", "........", "........", ".......b"}},
    };
    for (const ArtCase& c : cases)
        EXPECT_EQ(DrawOnBlank(c.draw), c.expected) << c.name;
}

TEST(Draw, ADottedPenShowsTheBackgroundInItsGapsOnlyWhenOpaque)
{
    // The background colour is set in both modes, so a difference in the gaps can come only from
    // the mode.
    for (int mode : {OPAQUE, TRANSPARENT}) {
        Canvas c(12, 1);
        HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        HPEN old = SelectObject(c.dc, dotted);
        SetBkMode(c.dc, mode);
        SetBkColor(c.dc, RGB(255, 0, 0));
        MoveTo(c.dc, 0, 0);
        // The end point is left out, so x = 12 covers columns 0 to 11: two full periods of three
        // pixels on and three off.
        LineTo(c.dc, 12, 0);
        SelectObject(c.dc, old);
        DeleteObject(dotted);
        std::vector<std::string> expected{mode == OPAQUE ? "kkkrrrkkkrrr" : "kkk...kkk..."};
        EXPECT_EQ(Art(*c.surface), expected) << mode;
    }
}

TEST(Draw, MoveToReturnsThePreviousPositionPacked)
{
    Canvas c(4, 4);
    // Row 7 lies below this 4 by 4 bitmap. The position is kept as given and is not limited to the
    // surface.
    MoveTo(c.dc, 3, 7);
    // The old position comes back with x in the low word and y in the high word.
    DWORD previous = MoveTo(c.dc, 1, 1);
    EXPECT_EQ(LOWORD(previous), 3);
    EXPECT_EQ(HIWORD(previous), 7);
    EXPECT_EQ(GetCurrentPosition(c.dc), static_cast<DWORD>(MAKELONG(1, 1)));
}

TEST(Draw, PixelsOutsideTheSurfaceAreRefused)
{
    Canvas c(4, 4);
    // Valid columns are 0 to 3, so 4 is the first one past the right edge.
    EXPECT_EQ(SetPixel(c.dc, 4, 0, RGB(0, 0, 0)), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, 3, 3, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(1, 2, 3));
}

TEST(BitBlt, RasterOperationsCombineSourceAndDestination)
{
    // Source row: white, black, red, blue. Destination row: green everywhere.
    struct Case {
        DWORD rop;
        const char* expected;
    };
    // Each result is the bitwise operation on the two colours. For SRCAND, white & green = green,
    // while black, red and blue share no bits with green and give black. For SRCINVERT, black ^
    // green = green, and the other three give magenta, yellow and cyan, which all show as question
    // marks.
    const Case cases[] = {
        {SRCCOPY, ".krb"},
        {SRCAND, "gkkk"},   // white keeps what is under it; black draws black
        {SRCPAINT, ".g??"}, // yellow and cyan have no letters here
        {SRCINVERT, "?g??"},
        {BLACKNESS, "kkkk"},
        {WHITENESS, "...."},
        {NOTSRCCOPY, "k.??"},
    };
    for (const Case& c : cases) {
        // New bitmaps for each operation, since the copy changes the destination. Source pixel 0
        // is never set and relies on a new canvas being white.
        Canvas src(4, 1), dst(4, 1);
        SetPixel(src.dc, 1, 0, RGB(0, 0, 0));
        SetPixel(src.dc, 2, 0, RGB(255, 0, 0));
        SetPixel(src.dc, 3, 0, RGB(0, 0, 255));
        dst.surface->Fill(dst.surface->Bounds(), 0x00FF00);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, c.rop));
        EXPECT_EQ(Art(*dst.surface)[0], c.expected) << std::hex << c.rop;
    }
}

TEST(BitBlt, IsClippedOnBothSides)
{
    Canvas src(3, 3), dst(5, 5);
    // Surface pixels are written as 0xRRGGBB, so this is red; RGB() puts red in the low byte
    // instead.
    src.surface->Fill(src.surface->Bounds(), 0xFF0000);
    // Source runs off its right and bottom edges; destination off its left edge.
    ASSERT_TRUE(BitBlt(dst.dc, -1, 1, 10, 10, src.dc, 1, 1, SRCCOPY));
    // From (1,1) the source has two columns and two rows left. They land on columns -1 and 0 and
    // rows 1 and 2, and column -1 is cut off, which leaves one red pixel in each of two rows.
    std::vector<std::string> expected{".....", "r....", "r....", ".....", "....."};
    EXPECT_EQ(Art(*dst.surface), expected);
}

TEST(BitBlt, OverlappingCopyWithinOneBitmapScrolls)
{
    Canvas c(1, 4);
    SetPixel(c.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(c.dc, 0, 1, RGB(0, 255, 0));
    SetPixel(c.dc, 0, 2, RGB(0, 0, 255));
    // Rows 0 to 2 move down by one onto themselves. A plain top-down copy would overwrite row 1
    // before reading it and smear red over all four rows, so the copy has to respect the overlap.
    ASSERT_TRUE(BitBlt(c.dc, 0, 1, 1, 3, c.dc, 0, 0, SRCCOPY));
    std::vector<std::string> expected{"r", "r", "g", "b"};
    EXPECT_EQ(Art(*c.surface), expected);
}

TEST(SurfaceDC, DrawsAtItsOriginWithinItsClip)
{
    auto surface = std::make_shared<Surface>(8, 6);
    // The origin and the clip are both given in surface coordinates: the DC's (0,0) is surface
    // pixel (2,1), and drawing reaches columns 1 to 5 and rows 1 to 3.
    HDC dc = CreateSurfaceDC(surface, {2, 1}, {1, 1, 6, 4});
    ASSERT_TRUE(dc);
    EXPECT_EQ(SurfaceOfDC(dc), surface.get());
    RECT everything{-100, -100, 100, 100};
    FillRect(dc, &everything, HBRUSH{GetStockObject(BLACK_BRUSH)});
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The clip box is reported relative to the origin: 1-2, 1-1, 6-2 and 4-1.
    EXPECT_EQ(box, (RECT{-1, 0, 4, 3}));

    // The new clip is in surface coordinates too and replaces the old one, while the origin stays.
    // DC point (5,4) is surface pixel (7,5), which only the new clip lets through.
    SetSurfaceDCClip(dc, {6, 4, 8, 6});
    SetPixel(dc, 5, 4, RGB(0, 0, 255));
    std::vector<std::string> expected{"........", ".krkkk..", ".kkkkk..", ".kkkkk..", "........", ".......b"};
    EXPECT_EQ(Art(*surface), expected);
    EXPECT_TRUE(DeleteDC(dc));
}
