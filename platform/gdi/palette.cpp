// Logical palettes on a true-colour screen: kept and read back, never mapped.
#include "gdi/palette.h"

#include "dc_object.h"
#include "gdi_object.h"
#include "kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace w16 {

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette)
        return nullptr;
    // Read the two words and the entries byte-wise, after checking the block holds them.
    auto available = BytesAvailableAt(palette);
    if (available && *available < 2 * sizeof(WORD))
        return nullptr;
    const auto* bytes = reinterpret_cast<const BYTE*>(palette);
    WORD version, count;
    std::memcpy(&version, bytes, sizeof version);
    std::memcpy(&count, bytes + sizeof(WORD), sizeof count);
    if (version != 0x300 || count == 0)
        return nullptr;
    std::size_t tableBytes = std::size_t{count} * sizeof(PALETTEENTRY);
    if (available && *available < 2 * sizeof(WORD) + tableBytes)
        return nullptr;
    std::vector<PALETTEENTRY> entries(count);
    std::memcpy(entries.data(), bytes + 2 * sizeof(WORD), tableBytes);
    return HPALETTE{AllocateHandle(std::make_unique<PaletteObject>(std::move(entries)))};
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc || !Lookup<PaletteObject>(palette))
        return nullptr;
    return HPALETTE{SwapSelection(dc->palette.value, palette.value)};
}

UINT RealizePalette(HDC)
{
    // Every colour shows as it is, so no entry of the system palette changes.
    return 0;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    PaletteObject* p = Lookup<PaletteObject>(palette);
    if (!p)
        return 0;
    std::size_t size = p->entries.size();
    if (!entries)
        return static_cast<UINT>(size);
    if (start >= size)
        return 0;
    UINT n = static_cast<UINT>(std::min<std::size_t>(count, size - start));
    std::copy_n(p->entries.begin() + start, n, entries);
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    PaletteObject* p = Lookup<PaletteObject>(palette);
    if (!p)
        return 0;
    UINT best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        int dr = e.peRed - GetRValue(color), dg = e.peGreen - GetGValue(color), db = e.peBlue - GetBValue(color);
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

} // namespace w16
