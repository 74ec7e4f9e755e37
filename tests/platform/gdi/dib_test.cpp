// DIB decoding: every depth, row padding, both row orders, and refusal of
// truncated or lying bitmaps without a read out of bounds.
#include "gdi/surface_dc.h"
#include "gdi_test_support.h"
#include "kernel/memory.h"

#include <cstring>

using namespace gditest;

namespace {

// Colour table entries, blue first as the layout has them.
constexpr RGBQUAD K{0, 0, 0, 0};
constexpr RGBQUAD R{0, 0, 255, 0};
constexpr RGBQUAD G{0, 255, 0, 0};
constexpr RGBQUAD B{255, 0, 0, 0};
constexpr RGBQUAD W{255, 255, 255, 0};

// Lays header, colour table and bits end to end. Nothing is padded or checked: the caller gives
// rows already padded to four bytes, and may give a table or size that does not fit. A negative
// height means top-down rows, and clrUsed 0 means the full table for the depth.
std::vector<BYTE> PackedDib(int bitCount, LONG width, LONG height, const std::vector<RGBQUAD>& colors,
    const std::vector<BYTE>& bits, DWORD clrUsed = 0)
{
    // Size, planes and compression are not set here, so this counts on the structure's own default
    // values.
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biClrUsed = clrUsed;
    // Two colours and two 4-byte rows, for example, give 40 + 8 + 8 = 56 bytes.
    std::vector<BYTE> out(sizeof h + colors.size() * sizeof(RGBQUAD) + bits.size());
    std::memcpy(out.data(), &h, sizeof h);
    std::copy_n(reinterpret_cast<const BYTE*>(colors.data()), colors.size() * sizeof(RGBQUAD), out.data() + sizeof h);
    std::copy(bits.begin(), bits.end(),
        out.begin() + static_cast<std::ptrdiff_t>(sizeof h + colors.size() * sizeof(RGBQUAD)));
    return out;
}

// The bytes in a GlobalAlloc block, so that the layer knows where they end.
class Block {
public:
    // Leaves the last `cut` bytes out of both the allocation and the copy, so the block really
    // ends early. `cut` must not exceed the size, or the unsigned subtraction wraps.
    explicit Block(const std::vector<BYTE>& bytes, std::size_t cut = 0)
    {
        m_handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size() - cut));
        // Stays locked for the object's whole life, which keeps the pointer valid until the block
        // is freed.
        m_bytes = static_cast<BYTE*>(GlobalLock(m_handle));
        std::memcpy(m_bytes, bytes.data(), bytes.size() - cut);
    }
    ~Block() { GlobalFree(m_handle); }
    BYTE* Bytes() const { return m_bytes; }
    // The offset is passed on unchecked, so a test can point the bits where the header does not
    // put them. The caller deletes the bitmap.
    HBITMAP Decode(std::size_t bitsOffset, UINT usage = DIB_RGB_COLORS, HDC dc = nullptr) const
    {
        auto* info = reinterpret_cast<const BITMAPINFO*>(m_bytes);
        return CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, m_bytes + bitsOffset, info, usage);
    }

private:
    HGLOBAL m_handle;
    BYTE* m_bytes;
};

// One string for each row from the top, one letter for each pixel, with '.' for white and 'k' for
// black. A refused bitmap becomes "(null)", so it shows up as a plain mismatch.
std::vector<std::string> ArtOf(HBITMAP bitmap)
{
    auto surface = SurfaceOfBitmap(bitmap);
    return surface ? Art(*surface) : std::vector<std::string>{"(null)"};
}

} // namespace

TEST(DibRows, EachRowIsPaddedToAWholeWord)
{
    struct Case {
        std::size_t width, bits, stride;
    };
    const Case cases[] = {
        {0, 8, 0},
        {1, 1, 4},
        {32, 1, 4},
        {33, 1, 8},
        {7, 4, 4},
        {9, 4, 8},
        {3, 8, 4},
        {5, 8, 8},
        {1, 24, 4},
        {3, 24, 12},
        {5, 24, 16},
        {2, 32, 8},
        {65535, 24, 196608},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
}

TEST(DibRows, IndexesAreReadLeftmostFromTheHighBits)
{
    const BYTE row[] = {0xA5, 0x3C};
    struct Case {
        unsigned bits;
        std::size_t x;
        unsigned index;
    };
    const Case cases[] = {
        {1, 0, 1},
        {1, 1, 0},
        {1, 7, 1},
        {1, 8, 0},
        {1, 10, 1},
        {2, 0, 2},
        {2, 3, 1},
        {2, 5, 3},
        {4, 0, 0xA},
        {4, 1, 0x5},
        {4, 2, 0x3},
        {4, 3, 0xC},
        {8, 0, 0xA5},
        {8, 1, 0x3C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DibIndexAt(row, c.x, c.bits), c.index) << c.bits << " bits, pixel " << c.x;
}

TEST(Dib, EachDepthDecodesToItsPixels)
{
    struct Case {
        const char* name;
        std::vector<BYTE> dib;
        std::vector<std::string> expected;
    };
    // In the 1-bit cases 0xA0 starts with the bits 1, 0, 1, which pick blue, red, blue, and 0x40
    // gives red, blue, red. Bottom-up, the first stored row is the lowest, so "brb" comes last;
    // top-down, it comes first. The 9s are padding, there to spoil the picture if a row is taken
    // to start too early.
    const Case cases[] = {
        // Rows of 3 pixels take 1, 2, 3 and 9 bytes and are padded to 4 and 12.
        {"1 bit, bottom-up", PackedDib(1, 3, 2, {R, B}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), {"rbr", "brb"}},
        {"1 bit, top-down", PackedDib(1, 3, -2, {R, B}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}), {"brb", "rbr"}},
        {"4 bits, bottom-up",
            PackedDib(4, 3, 2, std::vector<RGBQUAD>{K, R, G, B, W, W, W, W, W, W, W, W, W, W, W, W},
                {0x12, 0x30, 0, 0, 0x32, 0x10, 0, 0}),
            {"bgr", "rgb"}},
        {"8 bits, top-down, two colours used", PackedDib(8, 3, -2, {R, G}, {1, 0, 1, 9, 0, 1, 0, 9}, 2),
            {"grg", "rgr"}},
        {"8 bits, an index past the table reads black", PackedDib(8, 1, 1, {R, G}, {7, 0, 0, 0}, 2), {"k"}},
        {"24 bits, bottom-up",
            PackedDib(24, 3, 2, {},
                {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9, 255, 255, 255, 0, 0, 0, 0, 0, 255, 9, 9, 9}),
            {".kr", "rgb"}},
        {"24 bits, odd width 1", PackedDib(24, 1, 2, {}, {255, 0, 0, 9, 0, 255, 0, 9}), {"g", "b"}},
    };
    // Each DIB is decoded twice, once with the offset worked out first and once straight from the
    // packed block, and both must give the same picture.
    for (const Case& c : cases) {
        Block block(c.dib);
        auto offset = PackedDibBitsOffset(block.Bytes());
        ASSERT_TRUE(offset) << c.name;
        HBITMAP bitmap = block.Decode(*offset);
        EXPECT_EQ(ArtOf(bitmap), c.expected) << c.name;
        DeleteObject(bitmap);
        HBITMAP packed = CreateBitmapFromPackedDib(nullptr, block.Bytes());
        EXPECT_EQ(ArtOf(packed), c.expected) << c.name << " (packed)";
        DeleteObject(packed);
    }
}

TEST(Dib, ACoreHeaderDecodesWithThreeByteColours)
{
    BITMAPCOREHEADER core;
    core.bcWidth = 2;
    core.bcHeight = 1;
    core.bcBitCount = 1;
    std::vector<BYTE> bytes(sizeof core);
    std::memcpy(bytes.data(), &core, sizeof core);
    // The table is two entries of three bytes, so the row starts at 12 + 6 = 18. Its first bits, 0
    // and 1, pick red and then blue.
    bytes.insert(bytes.end(), {0, 0, 255, 255, 0, 0, 0x40, 0, 0, 0}); // red, blue, then the row
    Block block(bytes);
    HBITMAP bitmap = CreateBitmapFromPackedDib(nullptr, block.Bytes());
    EXPECT_EQ(ArtOf(bitmap), std::vector<std::string>{"rb"});
    DeleteObject(bitmap);
}

TEST(Dib, PaletteColoursComeFromTheDCPalette)
{
    // Laid out as a LOGPALETTE, whose own declaration has room for one entry only.
    struct {
        WORD version = 0x300, count = 3;
        PALETTEENTRY e[3] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    } lp;
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    // A 1-bit DIB whose table holds the palette indexes 2 and 0 as words.
    std::vector<BYTE> dib = PackedDib(1, 2, 1, {}, {});
    // As little-endian words, the table is 2 and 0, four bytes in all, so the bits start at 40 +
    // 4. Pixel bits 0 and 1 go through it to palette entries 2 and 0, blue and red.
    dib.insert(dib.end(), {2, 0, 0, 0, 0x40, 0, 0, 0});
    Block block(dib);
    HBITMAP bitmap = block.Decode(sizeof(BITMAPINFOHEADER) + 4, DIB_PAL_COLORS, dc);
    EXPECT_EQ(ArtOf(bitmap), std::vector<std::string>{"br"});
    DeleteObject(bitmap);
    // The old palette goes back first, so that ours is no longer selected when it is deleted.
    SelectPalette(dc, old, FALSE);
    DeleteDC(dc);
    DeleteObject(palette);
}

TEST(Dib, TruncatedAndLyingBitmapsGiveNoBitmap)
{
    // A valid 8-bit, 3 x 2 DIB with its full 256-entry table: 40 + 1024 + 8 bytes.
    const std::vector<RGBQUAD> table(256, G);
    const std::size_t bitsOffset = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    struct Case {
        const char* name;
        void (*lie)(BITMAPINFOHEADER&);
        std::size_t cut; // bytes missing from the block's end
    };
    // Each row changes one thing in a valid DIB. Cutting one byte removes only padding, yet the
    // bitmap is refused: two rows need 8 bytes and 7 are left. 9000 x 9000 is 81 million pixels,
    // and the most negative height has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"valid (control)", [](BITMAPINFOHEADER&) {}, 0},
        {"last row cut short", [](BITMAPINFOHEADER&) {}, 1},
        {"header larger than the block", [](BITMAPINFOHEADER& h) { h.biSize = 5000; }, 0},
        {"header size too small", [](BITMAPINFOHEADER& h) { h.biSize = 20; }, 0},
        {"more colours than the depth allows", [](BITMAPINFOHEADER& h) { h.biClrUsed = 300; }, 0},
        {"more rows than bytes", [](BITMAPINFOHEADER& h) { h.biHeight = 1000; }, 0},
        {"wider than the bytes", [](BITMAPINFOHEADER& h) { h.biWidth = 5000; }, 0},
        {"image size larger than the bytes", [](BITMAPINFOHEADER& h) { h.biSizeImage = 100000; }, 0},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, 0},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -3; }, 0},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, 0},
        {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }, 0},
        {"3 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }, 0},
        {"run-length compressed", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, 0},
        {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }, 0},
        {"over 64 megapixels", [](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 9000; }, 0},
        {"most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN; }, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> dib = PackedDib(8, 3, 2, table, {0, 1, 2, 0, 3, 4, 5, 0});
        BITMAPINFOHEADER h;
        // The header is copied out and back, as the byte vector holds no header object to change
        // in place.
        std::memcpy(&h, dib.data(), sizeof h);
        c.lie(h);
        std::memcpy(dib.data(), &h, sizeof h);
        Block block(dib, c.cut);
        HBITMAP bitmap = block.Decode(bitsOffset);
        // Only the untouched DIB may decode. Without it, a decoder that refuses everything would
        // pass.
        bool control = c.cut == 0 && std::string(c.name) == "valid (control)";
        EXPECT_EQ(static_cast<bool>(bitmap), control) << c.name;
        DeleteObject(bitmap);
    }
}

TEST(Dib, AColourTableCutShortGivesNoBitmap)
{
    // biClrUsed 0 asks for 256 entries; the block holds 4 before the bits begin.
    std::vector<BYTE> dib = PackedDib(8, 3, 1, {R, G, B, W}, {0, 1, 2, 0});
    Block block(dib);
    // The block is 40 + 16 + 4 = 60 bytes, while a full table alone takes 1024. The bits pointer
    // lies within the block, so the table has to be checked separately.
    EXPECT_FALSE(block.Decode(sizeof(BITMAPINFOHEADER) + 4 * sizeof(RGBQUAD)));
    EXPECT_FALSE(CreateBitmapFromPackedDib(nullptr, block.Bytes()));
}

TEST(Dib, AbsurdSizesAreRefusedBeforeAnyPixelIsRead)
{
    // Unregistered memory: only the size check stands between the decoder and a wild read.
    BITMAPINFOHEADER h;
    // At 24 bits a row takes 300,000 bytes and the whole picture 30 billion, more than 32 bits can
    // count.
    h.biWidth = 100000;
    h.biHeight = 100000;
    h.biBitCount = 24;
    BYTE bits[4] = {};
    EXPECT_FALSE(CreateDIBitmap(nullptr, &h, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS));
    // The size is refused even when no bits are to be read.
    EXPECT_FALSE(CreateDIBitmap(nullptr, &h, 0, nullptr, nullptr, DIB_RGB_COLORS));
}

TEST(Dib, WithoutInitTheBitmapTakesTheHeaderSize)
{
    BITMAPINFOHEADER h;
    h.biWidth = 7;
    // The sign gives only the row order, so the bitmap is 3 rows high.
    h.biHeight = -3;
    h.biBitCount = 8;
    HBITMAP bitmap = CreateDIBitmap(nullptr, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_TRUE(bitmap);
    BITMAP bm;
    GetObject(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 7);
    EXPECT_EQ(bm.bmHeight, 3);
    DeleteObject(bitmap);
}
