// GDI objects and DCs: stock objects, selection, deletion rules, refused handles, leaks.
#include "gdi/surface_dc.h"
#include "gdi_test_support.h"
#include "kernel/handles.h"
#include "kernel/memory.h"

using namespace gditest;

// Checks the rules that GDI handles follow from creation to deletion: what a new DC holds, which
// handles are refused, and whether anything is left over. SelectObject returns the object it
// replaces, which the tests use both to read a DC's defaults and to put them back. That order
// matters throughout, since a selected object can't be deleted: first restore the old one or
// delete the DC, then delete the object. The last two tests cover the reported device capabilities
// and the limits on bitmap sizes.
TEST(Objects, StockObjectsExistAndSurviveDeletion)
{
    for (int id : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN,
             NULL_PEN, OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
             DEFAULT_PALETTE, SYSTEM_FIXED_FONT}) {
        HGDIOBJ stock = GetStockObject(id);
        ASSERT_TRUE(stock) << id;
        EXPECT_EQ(GetStockObject(id), stock) << id;
        // Deleting a stock object reports success but leaves it in place, as the next check shows:
        // with no buffer, GetObject returns the object's size, and zero would mean that the handle
        // is dead.
        EXPECT_TRUE(DeleteObject(stock)) << id;
        EXPECT_NE(GetObject(stock, 0, nullptr), 0) << id << " still there";
    }
    // 9 is a gap in the numbering between NULL_PEN and OEM_FIXED_FONT, and 17 comes just after
    // SYSTEM_FIXED_FONT.
    EXPECT_FALSE(GetStockObject(9));
    EXPECT_FALSE(GetStockObject(17));
}

TEST(Objects, ANewDCHoldsTheDefaultObjectsAndState)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HFONT font = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "");
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 4);

    // The first selection of each kind hands back the default the DC was created with.
    EXPECT_EQ(HGDIOBJ{SelectObject(dc, brush)}, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(HGDIOBJ{SelectObject(dc, pen)}, GetStockObject(BLACK_PEN));
    EXPECT_EQ(HGDIOBJ{SelectObject(dc, font)}, GetStockObject(SYSTEM_FONT));
    // A new memory DC holds a 1 by 1 bitmap until a real one is selected.
    HBITMAP first = SelectObject(dc, bitmap);
    BITMAP bm;
    ASSERT_EQ(GetObject(first, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 4);
    // Selecting the default palette returns the default palette, so the DC already held it.
    EXPECT_EQ(SelectPalette(dc, HPALETTE{GetStockObject(DEFAULT_PALETTE)}, FALSE),
        HPALETTE{GetStockObject(DEFAULT_PALETTE)});

    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    // Setters return the value they replace, so the following checks also read the defaults.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetTextAlign(dc, TA_RIGHT), TA_LEFT | TA_TOP);
    EXPECT_EQ(SetBrushOrg(dc, 3, 5), 0u);
    EXPECT_EQ(GetBrushOrg(dc), static_cast<DWORD>(MAKELONG(3, 5)));
    EXPECT_EQ(UnrealizeObject(brush), TRUE);
    // In true colour every colour is available, so the nearest one is the colour itself.
    EXPECT_EQ(GetNearestColor(dc, RGB(13, 57, 99)), RGB(13, 57, 99));

    // The four objects are still selected at this point. Deleting the DC releases them, and only
    // then can they be deleted.
    EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ o : {HGDIOBJ{brush}, HGDIOBJ{pen}, HGDIOBJ{font}, HGDIOBJ{bitmap}})
        EXPECT_TRUE(DeleteObject(o));
}

TEST(Objects, ASelectedObjectCannotBeDeleted)
{
    Canvas c(2, 2);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH old = SelectObject(c.dc, brush);
    EXPECT_FALSE(DeleteObject(brush));
    // The canvas keeps its own bitmap selected, so the same rule protects it.
    EXPECT_FALSE(DeleteObject(c.bitmap));
    SelectObject(c.dc, old);
    // The refused attempt above left the brush intact. After this call the handle is stale, and a
    // second deletion fails.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
}

TEST(Objects, ABitmapIsSelectedIntoOneDCAtATime)
{
    Canvas c(2, 2);
    HDC other = CreateCompatibleDC(c.dc);
    EXPECT_FALSE(SelectObject(other, c.bitmap));
    // Selecting the bitmap again into the DC that already holds it is allowed and returns the same
    // bitmap.
    EXPECT_EQ(SelectObject(c.dc, c.bitmap), c.bitmap);
    DeleteDC(other);
}

TEST(Objects, ZeroStaleAndForeignHandlesAreRefused)
{
    Canvas c(4, 4);
    HBRUSH stale = CreateSolidBrush(RGB(1, 1, 1));
    ASSERT_TRUE(DeleteObject(stale));
    HDC staleDc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(staleDc));
    // A live handle, but of a memory block and not of a GDI object.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 16);

    struct Case {
        const char* name;
        HGDIOBJ object;
    };
    const Case cases[] = {
        {"zero", HGDIOBJ{}},
        {"stale brush", stale},
        {"a DC", HGDIOBJ{c.dc.value}},
        {"a memory block", HGDIOBJ{memory.value}},
        {"out of range", HGDIOBJ{0xFFFF}},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(SelectObject(c.dc, k.object)) << k.name;
        EXPECT_FALSE(DeleteObject(k.object)) << k.name;
        EXPECT_EQ(GetObject(k.object, 0, nullptr), 0) << k.name;
        HDC asDc{k.object.value};
        // The canvas's own DC is left out because it is a valid DC: the copies would succeed and
        // DeleteDC would destroy the canvas under the remaining cases.
        if (asDc != c.dc) {
            EXPECT_FALSE(BitBlt(c.dc, 0, 0, 1, 1, asDc, 0, 0, SRCCOPY)) << k.name;
            EXPECT_FALSE(BitBlt(asDc, 0, 0, 1, 1, c.dc, 0, 0, SRCCOPY)) << k.name;
            EXPECT_FALSE(DeleteDC(asDc)) << k.name;
        }
    }
    // The reverse case: a good object, but a DC that no longer exists.
    EXPECT_FALSE(SelectObject(staleDc, GetStockObject(BLACK_BRUSH)));
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(FillRect(c.dc, &r, stale), 0);
    GlobalFree(memory);
}

TEST(Objects, ACreateSelectDeleteCycleLeavesNoHandleBehind)
{
    // Stock objects are made once, on first use; let a first DC make its defaults.
    DeleteDC(CreateCompatibleDC(nullptr));
    // Counted after the defaults exist; otherwise their creation would look like a leak.
    std::size_t before = LiveHandleCount();
    {
        // The inner scope destroys the canvas, with its DC and bitmap, before the handles are
        // counted again.
        Canvas c(10, 10);
        HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
        HPEN pen = CreatePen(PS_DOT, 1, RGB(9, 9, 9));
        HFONT font = CreateFont(-11, 0, 0, 0, FW_BOLD, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        PALETTEENTRY entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
        // LOGPALETTE declares room for one entry only, so this struct repeats its layout with two:
        // version, count, then the entries.
        struct {
            WORD version = 0x300, count = 2;
            PALETTEENTRY e[2];
        } lp;
        std::copy(entries, entries + 2, lp.e);
        HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
        ASSERT_TRUE(brush && pen && font && palette);
        HBRUSH oldBrush = SelectObject(c.dc, brush);
        HPEN oldPen = SelectObject(c.dc, pen);
        HFONT oldFont = SelectObject(c.dc, font);
        HPALETTE oldPalette = SelectPalette(c.dc, palette, FALSE);
        // Drawing puts the pen, brush and font to use, so a handle made along the way and kept
        // would show in the final count.
        Rectangle(c.dc, 0, 0, 5, 5);
        TextOut(c.dc, 0, 0, "x", 1);
        // Everything selected goes back before the deletions below, which would otherwise fail and
        // leave handles behind.
        SelectObject(c.dc, oldBrush);
        SelectObject(c.dc, oldPen);
        SelectObject(c.dc, oldFont);
        SelectPalette(c.dc, oldPalette, FALSE);
        for (HGDIOBJ o : {HGDIOBJ{brush}, HGDIOBJ{pen}, HGDIOBJ{font}, HGDIOBJ{palette}})
            EXPECT_TRUE(DeleteObject(o));
    }
    EXPECT_EQ(LiveHandleCount(), before);
}

TEST(Objects, DeviceCapsDescribeATrueColourScreen)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // Set after the DC was made, so the values below show that the size is looked up when asked
    // for and not fixed at creation.
    SetScreenSize({1024, 768});
    struct Case {
        int index;
        int value;
    };
    const Case cases[] = {
        {HORZRES, 1024},
        {VERTRES, 768},
        {BITSPIXEL, 32},
        {PLANES, 1},
        {NUMCOLORS, -1},
        {LOGPIXELSX, 96},
        {LOGPIXELSY, 96},
        {SIZEPALETTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    // No palette flag, in line with the palette size of 0 above.
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    DeleteDC(dc);
}

TEST(Objects, AbsurdBitmapSizesAreRefused)
{
    EXPECT_FALSE(CreateCompatibleBitmap(nullptr, -1, 5));
    // 900 million pixels, about 3.6 billion bytes at 32 bits each.
    EXPECT_FALSE(CreateCompatibleBitmap(nullptr, 30000, 30000));
    // A zero size is not an error: it gives a bitmap of 1 by 1.
    HBITMAP tiny = CreateCompatibleBitmap(nullptr, 0, 0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(SurfaceOfBitmap(tiny)->Width(), 1);
    DeleteObject(tiny);
}
