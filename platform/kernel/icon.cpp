// Decoding .ico pictures and the icon handles behind HICON.
//
// Sections: reading little-endian fields; decoding one picture; choosing a
// picture; icon handles.
#include "kernel/icon.h"

#include "kernel/dib_rows.h"
#include "kernel/handles.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>

namespace w16 {

namespace {

// ---------------------------------------------------------------- little-endian fields

// Callers check `at + width <= bytes.size()` before reading.
WORD ReadWord(std::span<const BYTE> bytes, std::size_t at)
{
    // Low byte first, so the bytes 34 12 give 0x1234. The bytes widen to int before the shift, so
    // nothing is lost off the top.
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

DWORD ReadDword(std::span<const BYTE> bytes, std::size_t at)
{
    // The high word is widened to DWORD before the shift, because a WORD would promote to signed
    // int and a top bit would be shifted into its sign.
    return ReadWord(bytes, at) | (static_cast<DWORD>(ReadWord(bytes, at + 2)) << 16);
}

// ---------------------------------------------------------------- one picture

constexpr std::size_t InfoHeaderSize = 40;
constexpr DWORD NoCompression = 0;
constexpr int MaxIconSide = 256;

std::uint32_t Argb(BYTE a, BYTE r, BYTE g, BYTE b)
{
    // Each channel is widened first for the same reason: 0xFF shifted left by 24 does not fit a
    // signed int.
    return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// A picture stored as a device-independent bitmap whose height counts the
// colour rows and the mask rows together.
std::optional<IconImage> DecodePicture(std::span<const BYTE> pic)
{
    if (pic.size() < InfoHeaderSize)
        return std::nullopt;
    const DWORD headerSize = ReadDword(pic, 0);
    const auto width = static_cast<std::int32_t>(ReadDword(pic, 4));
    const auto doubleHeight = static_cast<std::int32_t>(ReadDword(pic, 8));
    const WORD planes = ReadWord(pic, 12);
    const WORD bits = ReadWord(pic, 14);
    const DWORD compression = ReadDword(pic, 16);
    const DWORD coloursUsed = ReadDword(pic, 32);
    if (headerSize < InfoHeaderSize || headerSize > pic.size() || planes != 1 || compression != NoCompression)
        return std::nullopt;
    if (width <= 0 || width > MaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0
        || doubleHeight / 2 > MaxIconSide)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;
    const int height = doubleHeight / 2;

    std::size_t paletteEntries = 0;
    if (bits <= 8) {
        const std::size_t full = std::size_t{1} << bits;
        if (coloursUsed > full)
            return std::nullopt;
        paletteEntries = coloursUsed ? coloursUsed : full;
    }
    const std::size_t paletteAt = headerSize;
    const std::size_t colourAt = paletteAt + paletteEntries * 4;
    const std::size_t colourStride = DibStride(static_cast<std::size_t>(width), bits);
    const std::size_t maskAt = colourAt + colourStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = DibStride(static_cast<std::size_t>(width), 1);
    const std::size_t end = maskAt + maskStride * static_cast<std::size_t>(height);
    if (end > pic.size())
        return std::nullopt;

    // A 32-bit picture whose alpha is all zero predates alpha: its mask decides.
    bool useAlpha = false;
    if (bits == 32) {
        for (int y = 0; y < height && !useAlpha; ++y)
            for (int x = 0; x < width && !useAlpha; ++x)
                useAlpha =
                    pic[colourAt + static_cast<std::size_t>(y) * colourStride + static_cast<std::size_t>(x) * 4 + 3]
                    != 0;
    }

    IconImage image{width, height,
        std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (int row = 0; row < height; ++row) {
        // Stored rows run bottom to top.
        const std::size_t colourRow = colourAt + static_cast<std::size_t>(height - 1 - row) * colourStride;
        const std::size_t maskRow = maskAt + static_cast<std::size_t>(height - 1 - row) * maskStride;
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            std::uint32_t pixel = 0;
            if (bits <= 8) {
                const std::size_t index = DibIndexAt(&pic[colourRow], ux, bits);
                // An index past a short palette has no colour; it shows black.
                if (index < paletteEntries) {
                    const std::size_t at = paletteAt + index * 4;
                    pixel = Argb(0xFF, pic[at + 2], pic[at + 1], pic[at]);
                } else {
                    pixel = Argb(0xFF, 0, 0, 0);
                }
            } else {
                const std::size_t at = colourRow + ux * (bits / 8);
                const BYTE alpha = bits == 32 && useAlpha ? pic[at + 3] : 0xFF;
                pixel = Argb(alpha, pic[at + 2], pic[at + 1], pic[at]);
            }
            const bool masked = DibIndexAt(&pic[maskRow], ux, 1) != 0;
            if (!useAlpha && masked)
                pixel = 0;
            if (useAlpha && (pixel >> 24) == 0)
                pixel = 0;
            image.argb[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + ux] = pixel;
        }
    }
    return image;
}

// ---------------------------------------------------------------- choosing a picture

constexpr std::size_t DirectorySize = 6;
constexpr std::size_t DirectoryEntrySize = 16;
constexpr WORD IconResourceType = 1;

// What the directory says of a picture, used only to order the attempts. The bytes are a view into
// the caller's buffer and must not outlive it.
struct Candidate {
    int side;
    int bits;
    std::span<const BYTE> bytes;
};

} // namespace

// Checks the whole directory first, then tries the pictures from best match to worst. The result
// keeps the size of the picture chosen; nothing is scaled to preferredSize.
std::optional<IconImage> DecodeIcon(const void* bytes, std::size_t size, int preferredSize)
{
    if (!bytes || size < DirectorySize)
        return std::nullopt;
    const std::span<const BYTE> file(static_cast<const BYTE*>(bytes), size);
    const WORD count = ReadWord(file, 4);
    if (ReadWord(file, 0) != 0 || ReadWord(file, 2) != IconResourceType || count == 0)
        return std::nullopt;
    // Makes sure the directory itself fits before its entries are read: a file of 38 bytes has
    // room for (38 - 6) / 16 = 2.
    if (count > (size - DirectorySize) / DirectoryEntrySize)
        return std::nullopt;

    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = DirectorySize + i * DirectoryEntrySize;
        const DWORD length = ReadDword(file, at + 8);
        const DWORD offset = ReadDword(file, at + 12);
        // A directory that points outside the file, or into itself, is not to be trusted at all.
        if (offset < DirectorySize + count * DirectoryEntrySize || offset > size || length > size - offset)
            return std::nullopt;
        // A side of 0 in the directory means 256.
        const int side = file[at] ? file[at] : 256;
        candidates.push_back({side, ReadWord(file, at + 6), file.subspan(offset, length)});
    }
    // Nearest size first, then the larger, then the deeper. For a preferred 32, sides 16 and 48
    // are both 16 away, so 48 leads. Full ties keep the file's order.
    std::stable_sort(candidates.begin(), candidates.end(), [preferredSize](const Candidate& a, const Candidate& b) {
        const int da = std::abs(a.side - preferredSize);
        const int db = std::abs(b.side - preferredSize);
        if (da != db)
            return da < db;
        if (a.side != b.side)
            return a.side > b.side; // shrinking looks better than growing
        return a.bits > b.bits;
    });
    // A picture that cannot be decoded gives way to the next best. That includes one stored as
    // PNG, whose signature and first chunk do not pass as a bitmap header.
    for (const Candidate& c : candidates)
        if (std::optional<IconImage> image = DecodePicture(c.bytes))
            return image;
    return std::nullopt;
}

// ---------------------------------------------------------------- icon handles

namespace {

// (instance, resource) of each icon LoadIcon has made and not yet destroyed.
// Never destroyed itself: the handle table, made before it, destroys at exit the
// icons still loaded, and each of them erases its key here.
using IconKey = std::pair<WORD, WORD>;
std::map<IconKey, WORD>& LoadedIcons()
{
    static auto* icons = new std::map<IconKey, WORD>;
    return *icons;
}

class IconObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Icon;
    explicit IconObject(IconImage i, std::optional<IconKey> k = std::nullopt)
        : HandleObject(kKind), image(std::move(i)), key(k)
    {}
    ~IconObject() override
    {
        if (key)
            LoadedIcons().erase(*key);
    }

    IconImage image;
    // Set only for icons made by LoadIcon; the destructor uses it to drop the matching entry from
    // LoadedIcons.
    std::optional<IconKey> key;
};

} // namespace

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    HRSRC info = FindResource(instance, name, RT_GROUP_ICON);
    if (!info)
        return nullptr;
    const IconKey key{instance.value, info.value};
    // Loading the same resource again returns the same handle. No count of loads is kept, so one
    // DestroyIcon ends it for every holder.
    if (auto it = LoadedIcons().find(key); it != LoadedIcons().end())
        return HICON{it->second};

    HGLOBAL data = LoadResource(instance, info);
    const void* bytes = LockResource(data);
    std::optional<IconImage> image = bytes ? DecodeIcon(bytes, SizeofResource(instance, info)) : std::nullopt;
    // The decoded image owns its pixels, so the resource can be released here, on success and
    // failure alike.
    UnlockResourceData(data);
    FreeResource(data);
    if (!image)
        return nullptr;
    const WORD handle = AllocateHandle(std::make_unique<IconObject>(std::move(*image), key));
    // A full handle table yields 0. The key is then not recorded, and a later call tries again.
    if (handle)
        LoadedIcons()[key] = handle;
    return HICON{handle};
}

HICON CreateIconFromImage(IconImage image)
{
    // The sides are tested for sign before the casts, which would turn a negative into a huge
    // number.
    if (image.width <= 0 || image.height <= 0
        || image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return nullptr;
    return HICON{AllocateHandle(std::make_unique<IconObject>(std::move(image)))};
}

BOOL DestroyIcon(HICON icon)
{
    if (!Lookup<IconObject>(icon))
        return FALSE;
    // Freeing destroys the object, whose destructor removes its key, so the next LoadIcon decodes
    // the resource afresh.
    FreeHandle(icon.value);
    return TRUE;
}

// The pointer reaches into the object the handle table owns. It survives growth of the table,
// which moves only the owning pointers, but dies with the handle.
const IconImage* IconImageOf(HICON icon)
{
    const IconObject* object = Lookup<IconObject>(icon);
    return object ? &object->image : nullptr;
}

} // namespace w16
