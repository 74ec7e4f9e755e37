// Logical palettes: entries round trip, selection and a realisation that maps nothing.
#include "gdi_test_support.h"
#include "kernel/memory.h"

#include <cstring>

using namespace gditest;

namespace {

// A LOGPALETTE in a block whose size the layer knows, `cut` bytes short of what `count` needs.
struct PaletteBlock {
    PaletteBlock(WORD version, WORD count, const std::vector<PALETTEENTRY>& entries, std::size_t cut = 0)
    {
        std::size_t size = 4 + entries.size() * sizeof(PALETTEENTRY) - cut;
        block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
        auto* p = static_cast<BYTE*>(GlobalLock(block));
        std::vector<BYTE> bytes(4 + entries.size() * sizeof(PALETTEENTRY));
        std::memcpy(bytes.data(), &version, 2);
        std::memcpy(bytes.data() + 2, &count, 2);
        std::memcpy(bytes.data() + 4, entries.data(), entries.size() * sizeof(PALETTEENTRY));
        std::memcpy(p, bytes.data(), size);
        logpalette = reinterpret_cast<const LOGPALETTE*>(p);
    }
    ~PaletteBlock() { GlobalFree(block); }
    HGLOBAL block;
    const LOGPALETTE* logpalette;
};

const std::vector<PALETTEENTRY> kEntries{{255, 0, 0, 0}, {0, 255, 0, PC_RESERVED}, {0, 0, 255, 0}};

} // namespace

TEST(Palette, EntriesRoundTrip)
{
    PaletteBlock lp(0x300, 3, kEntries);
    HPALETTE palette = CreatePalette(lp.logpalette);
    ASSERT_TRUE(palette);
    PALETTEENTRY out[4] = {};
    EXPECT_EQ(GetPaletteEntries(palette, 0, 4, out), 3u);
    EXPECT_EQ(std::vector<PALETTEENTRY>(out, out + 3), kEntries);
    EXPECT_EQ(GetPaletteEntries(palette, 2, 1, out), 1u);
    EXPECT_EQ(out[0], kEntries[2]);
    WORD count = 0;
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(10, 200, 10)), 1u);
    EXPECT_TRUE(DeleteObject(palette));
}

TEST(Palette, SelectionRealisesNothingAndPaletteIndexColoursResolve)
{
    PaletteBlock lp(0x300, 3, kEntries);
    HPALETTE palette = CreatePalette(lp.logpalette);
    Canvas c(3, 1);
    EXPECT_EQ(SelectPalette(c.dc, palette, FALSE), HPALETTE{GetStockObject(DEFAULT_PALETTE)});
    EXPECT_EQ(RealizePalette(c.dc), 0u);
    EXPECT_FALSE(DeleteObject(palette));
    for (WORD i = 0; i < 3; ++i)
        SetPixel(c.dc, i, 0, PALETTEINDEX(static_cast<WORD>(2 - i)));
    EXPECT_EQ(Art(*c.surface)[0], "bgr");
    EXPECT_EQ(SelectPalette(c.dc, HPALETTE{GetStockObject(DEFAULT_PALETTE)}, TRUE), palette);
    EXPECT_TRUE(DeleteObject(palette));
}

TEST(Palette, MalformedLogicalPalettesAreRefused)
{
    PaletteBlock wrongVersion(0x200, 3, kEntries);
    PaletteBlock empty(0x300, 0, kEntries);
    PaletteBlock truncated(0x300, 3, kEntries, 1);
    PaletteBlock lying(0x300, 200, kEntries);
    for (const LOGPALETTE* p : {wrongVersion.logpalette, empty.logpalette, truncated.logpalette, lying.logpalette})
        EXPECT_FALSE(CreatePalette(p));
}
