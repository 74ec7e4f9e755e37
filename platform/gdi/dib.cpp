// Decoding device-independent bitmaps, bounds-checked against their memory blocks.
//
// Headers are copied out byte-wise: a DIB inside a resource need not be aligned.
#include "gdi/dib.h"

#include "dc_object.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "gdi_object.h"
#include "kernel/memory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace w16 {

namespace {

// Turns device-independent bitmaps into surfaces of 32-bit pixels and wraps those as HBITMAPs.
// ReadLayout checks a header and works out the sizes that the later steps rely on; a header it
// refuses makes the public functions return null or no value. DecodeDib then checks the bits,
// builds the colour table and writes the rows. CreateDIBitmap fits the decoded picture to the size
// its header asks for, and CreateBitmapFromPackedDib first finds the bits behind the header and
// table.
struct Layout {
    int width = 0;
    int height = 0; // always positive
    bool topDown = false;
    int bitCount = 0;
    std::size_t headerSize = 0;
    // The number of entries stored after the header, which for 24 and 32 bits may be more than
    // zero although the pixels do not use them.
    std::size_t colorCount = 0;
    // 4 bytes with a long header, 3 with a core header, 2 when the entries are palette indexes.
    std::size_t colorEntrySize = 4;
    // Bytes from one stored row to the next, padding included; it stays 0 when the layout is read
    // without a usage.
    std::size_t stride = 0;
    // The size the header itself states, or 0 where it gives none.
    std::size_t sizeImage = 0;

    std::size_t TableBytes() const { return colorCount * colorEntrySize; }
    std::size_t BitsBytes() const { return stride * static_cast<std::size_t>(height); }
};

// Whether `bytes` may be read at `p`: always when the block is unknown.
bool Readable(const void* p, std::size_t bytes)
{
    std::optional<std::size_t> available = BytesAvailableAt(p);
    return !available || *available >= bytes;
}

template <class T>
T ReadAt(const void* p, std::size_t offset = 0)
{
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(p) + offset, sizeof value);
    return value;
}

// The header's dimensions and format; the colour table only when `usage` is given.
std::optional<Layout> ReadLayout(const void* header, std::optional<UINT> usage)
{
    if (!header || !Readable(header, sizeof(DWORD)))
        return std::nullopt;
    Layout l;
    l.headerSize = ReadAt<DWORD>(header);
    long long width = 0, height = 0;
    DWORD compression = BI_RGB, clrUsed = 0;
    WORD planes = 0;
    if (l.headerSize == sizeof(BITMAPCOREHEADER)) {
        if (!Readable(header, l.headerSize))
            return std::nullopt;
        auto core = ReadAt<BITMAPCOREHEADER>(header);
        width = core.bcWidth;
        height = core.bcHeight;
        planes = core.bcPlanes;
        l.bitCount = core.bcBitCount;
        l.colorEntrySize = 3;
    } else if (l.headerSize >= sizeof(BITMAPINFOHEADER) && l.headerSize <= 1024) {
        // Later, longer headers begin with the same 40 bytes.
        if (!Readable(header, l.headerSize))
            return std::nullopt;
        auto info = ReadAt<BITMAPINFOHEADER>(header);
        width = info.biWidth;
        height = info.biHeight;
        planes = info.biPlanes;
        l.bitCount = info.biBitCount;
        compression = info.biCompression;
        clrUsed = info.biClrUsed;
        l.sizeImage = info.biSizeImage;
    } else {
        return std::nullopt;
    }

    l.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels)
        return std::nullopt;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);
    if (!usage)
        return l;

    if (planes != 1 || compression != BI_RGB)
        return std::nullopt;
    switch (l.bitCount) {
    case 1:
    case 4:
    case 8: {
        std::size_t most = std::size_t{1} << l.bitCount;
        if (clrUsed > most)
            return std::nullopt;
        l.colorCount = clrUsed ? clrUsed : most;
        break;
    }
    case 24:
    case 32:
        // A table here only suggests colours for palette displays; it still takes room.
        if (clrUsed > 256)
            return std::nullopt;
        l.colorCount = clrUsed;
        break;
    default: return std::nullopt;
    }
    if (*usage == DIB_PAL_COLORS)
        l.colorEntrySize = sizeof(WORD);
    else if (*usage != DIB_RGB_COLORS)
        return std::nullopt;
    l.stride = DibStride(static_cast<std::size_t>(l.width), l.bitCount);
    if (!Readable(header, l.headerSize + l.TableBytes()))
        return std::nullopt;
    return l;
}

// The table has an entry for every value a pixel can take, whatever number is stored, so DecodeDib
// can index it unchecked. For 24 and 32 bits it is empty and nothing is read.
std::vector<Pixel> ColorTable(const Layout& l, const void* info, UINT usage, PaletteIndexLookup palette,
    const void* context)
{
    // Indexes past the table's end read as black rather than past the table.
    std::vector<Pixel> table(l.bitCount <= 8 ? std::size_t{1} << l.bitCount : 0, 0);
    std::size_t n = std::min(l.colorCount, table.size());
    const BYTE* entries = static_cast<const BYTE*>(info) + l.headerSize;
    for (std::size_t i = 0; i < n; ++i) {
        // Colour entries are stored as blue, green, red, while a Pixel has red in bits 16 to 23.
        // Palette entries are 16-bit indexes, which come out black when there is no lookup
        // function.
        const BYTE* e = entries + i * l.colorEntrySize;
        if (usage == DIB_PAL_COLORS)
            table[i] = palette ? PixelFromColor(palette(ReadAt<WORD>(e), context)) : 0;
        else
            table[i] = (Pixel{e[2]} << 16) | (Pixel{e[1]} << 8) | e[0];
    }
    return table;
}

// The context must point to a PaletteObject, as it does when CreateDIBitmap passes this function
// to DecodeDib. An index past the palette's end gives black.
COLORREF PaletteEntryOf(WORD index, const void* context)
{
    const auto& entries = static_cast<const PaletteObject*>(context)->entries;
    if (index >= entries.size())
        return 0;
    const PALETTEENTRY& e = entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

} // namespace

namespace {

// The DIB checked against its blocks, with its colour table read; nullopt when refused.
std::optional<DibSource> ReadDib(const BITMAPINFO* info, const void* bits, UINT usage, PaletteIndexLookup palette,
    const void* context)
{
    if (!bits)
        return std::nullopt;
    std::optional<Layout> layout = ReadLayout(info, usage);
    if (!layout)
        return std::nullopt;
    const Layout& l = *layout;
    if (!Readable(bits, std::max(l.BitsBytes(), l.sizeImage)))
        return std::nullopt;
    DibSource dib;
    dib.bits = static_cast<const BYTE*>(bits);
    dib.width = l.width;
    dib.height = l.height;
    dib.topDown = l.topDown;
    dib.bitCount = l.bitCount;
    dib.stride = l.stride;
    dib.table = ColorTable(l, info, usage, palette, context);
    return dib;
}

std::unique_ptr<Surface> Decoded(const DibSource& dib)
{
    // Every row and every pixel of it is written.
    auto surface = std::make_unique<Surface>(dib.width, dib.height, Surface::Unfilled{});
    DecodeDibArea(dib, {0, 0, dib.width, dib.height}, *surface, {0, 0});
    return surface;
}

} // namespace

void DecodeDibArea(const DibSource& dib, const RECT& area, Surface& to, POINT at)
{
    const auto left = static_cast<std::size_t>(area.left);
    const auto count = static_cast<std::size_t>(area.right - area.left);
    const std::vector<Pixel>& table = dib.table;
    for (int y = area.top; y < area.bottom; ++y) {
        const BYTE* in = dib.bits + static_cast<std::size_t>(dib.topDown ? y : dib.height - 1 - y) * dib.stride;
        Pixel* out = to.Row(at.y + y - area.top).data() + at.x;
        switch (dib.bitCount) {
        case 1:
            for (std::size_t x = 0; x < count; ++x)
                out[x] = table[DibIndexAt(in, left + x, 1)];
            break;
        case 4:
            for (std::size_t x = 0; x < count; ++x)
                out[x] = table[DibIndexAt(in, left + x, 4)];
            break;
        case 8:
            for (std::size_t x = 0; x < count; ++x)
                out[x] = table[in[left + x]];
            break;
        case 24:
            in += 3 * left;
            for (std::size_t x = 0; x < count; ++x, in += 3)
                out[x] = (Pixel{in[2]} << 16) | (Pixel{in[1]} << 8) | in[0];
            break;
        case 32:
            in += 4 * left;
            for (std::size_t x = 0; x < count; ++x, in += 4)
                out[x] = (Pixel{in[2]} << 16) | (Pixel{in[1]} << 8) | in[0];
            break;
        default: return;
        }
    }
}

const std::shared_ptr<Surface>& BitmapObject::Pixels()
{
    if (m_pending) {
        // Memory that cannot be had leaves the bitmap as it was: drawing with it draws nothing.
        try {
            m_surface = Decoded(*m_pending);
            m_pending.reset();
        } catch (const std::bad_alloc&) {
            m_surface.reset();
        }
    }
    return m_surface;
}

SIZE BitmapObject::Size() const
{
    if (m_pending)
        return {m_pending->width, m_pending->height};
    return m_surface ? SIZE{m_surface->Width(), m_surface->Height()} : SIZE{};
}

std::unique_ptr<Surface> DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage, PaletteIndexLookup palette,
    const void* context)
{
    std::optional<DibSource> dib = ReadDib(info, bits, usage, palette, context);
    if (!dib)
        return nullptr;
    return Decoded(*dib);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
    UINT usage)
{
    std::optional<Layout> size = ReadLayout(header, std::nullopt);
    if (!size)
        return nullptr;
    if (!(init & CBM_INIT))
        return CreateBitmapOfSurface(std::make_shared<Surface>(size->width, size->height, 0));

    const PaletteObject* palette = nullptr;
    if (DeviceContext* dc = Lookup<DeviceContext>(hdc))
        palette = &dc->Palette();
    else
        palette = Lookup<PaletteObject>(HPALETTE{GetStockObject(DEFAULT_PALETTE)});
    std::optional<DibSource> dib = ReadDib(info, bits, usage, PaletteEntryOf, palette);
    if (!dib)
        return nullptr;
    // Rows that stay where they are (a picture among the program's resources)
    // are decoded only where the bitmap is drawn: a picture larger than the
    // screen costs no more than what is shown of it.
    if (dib->width == size->width && dib->height == size->height
        && LastsUnchanged(dib->bits, dib->stride * static_cast<std::size_t>(dib->height)))
        return CreateBitmapOfDib(std::move(*dib));
    std::unique_ptr<Surface> decoded = Decoded(*dib);
    if (decoded->Width() == size->width && decoded->Height() == size->height)
        return CreateBitmapOfSurface(std::move(decoded));

    // The header sets the bitmap's size; the bits fill what they cover from the top left.
    auto sized = std::make_shared<Surface>(size->width, size->height, 0);
    int w = std::min(size->width, decoded->Width());
    for (int y = 0; y < std::min(size->height, decoded->Height()); ++y)
        std::copy_n(decoded->Row(y).begin(), w, sized->Row(y).begin());
    return CreateBitmapOfSurface(std::move(sized));
}

std::optional<std::size_t> PackedDibBitsOffset(const void* packed, UINT usage)
{
    std::optional<Layout> l = ReadLayout(packed, usage);
    if (!l)
        return std::nullopt;
    // A 40-byte header with 16 entries of 4 bytes puts the bits at offset 104.
    return l->headerSize + l->TableBytes();
}

HBITMAP CreateBitmapFromPackedDib(HDC hdc, const void* packed)
{
    std::optional<std::size_t> offset = PackedDibBitsOffset(packed);
    if (!offset)
        return nullptr;
    // Bits that would begin just past the block's end lie in no block at all, and
    // so could not be checked: refuse them here, where the block is known.
    auto available = BytesAvailableAt(packed);
    if (available && *available <= *offset)
        return nullptr;
    const void* bits = static_cast<const BYTE*>(packed) + *offset;
    // The packed block serves as both header and info, so the two sizes agree and the decoded
    // surface is used as it is. A core header also works through this cast, since ReadLayout goes
    // by the size field.
    return CreateDIBitmap(hdc, static_cast<const BITMAPINFOHEADER*>(packed), CBM_INIT, bits,
        static_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS);
}

} // namespace w16
