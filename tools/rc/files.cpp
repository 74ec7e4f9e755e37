// Reading input files, and the checks on .bmp and .ico files.
#include "files.h"

#include "kernel/dib_rows.h"

#include <fstream>
#include <sstream>

namespace w16rc {

namespace {

// Loads input files into strings and checks that the fields of .bmp and .ico files agree with the
// bytes present before passing them on as resource data. The checkers read little-endian fields
// through small helpers that do no bounds checks of their own, so each size test must run before
// the reads it covers. The first check that fails reports one message at the script line and gives
// nullopt. Otherwise the bytes are copied out, less the file header for a bitmap.
std::uint32_t Word(const std::string& b, std::size_t at)
{
    // The casts to uint8_t come first because a signed char of 0x80 or more would widen with its
    // sign and set the upper bits. Bytes 0x36 0x04 give 0x0436.
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8);
}

std::uint32_t Dword(const std::string& b, std::size_t at)
{
    return Word(b, at) | (Word(b, at + 2) << 16);
}

// The same four bytes taken as signed: FE FF FF FF gives -2.
std::int32_t Long(const std::string& b, std::size_t at)
{
    return static_cast<std::int32_t>(Dword(b, at));
}

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t NoCompression = 0;
constexpr std::uint32_t RunLength8 = 1;
constexpr std::uint32_t RunLength4 = 2;
constexpr std::uint32_t BitFields = 3;
constexpr std::uint32_t AlphaBitFields = 6;

// `from` must not exceed the size of `s`; BitmapResource has established that by the time it calls
// this.
std::vector<std::uint8_t> Bytes(const std::string& s, std::size_t from)
{
    return {s.begin() + static_cast<std::ptrdiff_t>(from), s.end()};
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    // A directory opens as a stream and reads as empty, which would pass for an empty file.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream contents;
    // An empty file sets failbit on `contents`, not on `in`, so it comes back as an empty string
    // and not as nullopt.
    contents << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(contents).str();
}

std::optional<std::vector<std::uint8_t>> BitmapResource(const std::string& b, const Location& where,
    std::string_view file, Diagnostics& diagnostics)
{
    auto fail = [&](const std::string& message) {
        diagnostics.Error(where.file, where.line, std::string(file) + ": " + message);
        return std::nullopt;
    };
    if (b.size() < FileHeaderSize + 4 || b[0] != 'B' || b[1] != 'M')
        return fail("not a .bmp file (no \"BM\" file header)");
    if (Dword(b, 2) != b.size())
        return fail("the file header gives a size of " + std::to_string(Dword(b, 2)) + " bytes, but the file has "
            + std::to_string(b.size()));
    const std::uint32_t headerSize = Dword(b, FileHeaderSize);
    const bool core = headerSize == CoreHeaderSize;
    if (!core && headerSize != InfoHeaderSize && headerSize != 52 && headerSize != 56 && headerSize != 108
        && headerSize != 124)
        return fail("unknown bitmap header size " + std::to_string(headerSize));
    if (FileHeaderSize + headerSize > b.size())
        return fail("the bitmap header runs past the end of the file");

    const std::size_t h = FileHeaderSize;
    const long long width = core ? Word(b, h + 4) : Long(b, h + 4);
    const long long height = core ? static_cast<std::int16_t>(Word(b, h + 6)) : Long(b, h + 8);
    const std::uint32_t planes = Word(b, h + (core ? 8 : 12));
    const std::uint32_t bits = Word(b, h + (core ? 10 : 14));
    const std::uint32_t compression = core ? NoCompression : Dword(b, h + 16);
    const std::uint32_t coloursUsed = core ? 0 : Dword(b, h + 32);
    if (width <= 0 || height == 0)
        return fail("the bitmap is " + std::to_string(width) + " by " + std::to_string(height) + " pixels");
    if (planes != 1)
        return fail("the bitmap has " + std::to_string(planes) + " planes; only 1 is valid");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail("unsupported depth of " + std::to_string(bits) + " bits per pixel");
    if (compression != NoCompression && compression != BitFields && compression != AlphaBitFields
        && !(compression == RunLength8 && bits == 8) && !(compression == RunLength4 && bits == 4))
        return fail("unsupported compression " + std::to_string(compression));
    if (bits <= 8 && coloursUsed > (1u << bits))
        return fail("the colour table claims " + std::to_string(coloursUsed) + " colours for " + std::to_string(bits)
            + " bits per pixel");

    // The packed form has no offset of its own: a reader finds the pixels right
    // after the colour table, so the file must keep them there.
    std::size_t masks = 0;
    if (headerSize == InfoHeaderSize && compression == BitFields)
        masks = 12;
    else if (headerSize == InfoHeaderSize && compression == AlphaBitFields)
        masks = 16;
    const std::size_t colours = coloursUsed ? coloursUsed : bits <= 8 ? (std::size_t{1} << bits) : 0;
    const std::size_t expectedOffset = FileHeaderSize + headerSize + masks + colours * (core ? 3 : 4);
    const std::uint32_t offset = Dword(b, 10);
    if (offset != expectedOffset)
        return fail("the pixels begin at byte " + std::to_string(offset) + ", not right after the colour table at "
            + std::to_string(expectedOffset));
    if (offset > b.size())
        return fail("the colour table runs past the end of the file");
    if (compression == NoCompression || compression == BitFields || compression == AlphaBitFields) {
        const std::size_t stride = w16::DibStride(static_cast<std::size_t>(width), bits);
        const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
        if (stride * rows > b.size() - offset)
            return fail("the pixels need " + std::to_string(stride * rows) + " bytes but the file holds "
                + std::to_string(b.size() - offset));
    }
    return Bytes(b, FileHeaderSize);
}

std::optional<std::vector<std::uint8_t>> IconResource(const std::string& b, const Location& where,
    std::string_view file, Diagnostics& diagnostics)
{
    auto fail = [&](const std::string& message) {
        diagnostics.Error(where.file, where.line, std::string(file) + ": " + message);
        return std::nullopt;
    };
    constexpr std::size_t DirectorySize = 6;
    constexpr std::size_t EntrySize = 16;
    if (b.size() < DirectorySize || Word(b, 0) != 0 || Word(b, 2) != 1)
        return fail("not a .ico file (no icon directory)");
    const std::size_t count = Word(b, 4);
    if (count == 0)
        return fail("the icon holds no pictures");
    // The loop below reads the entries without further size tests, so the whole directory must be
    // present first.
    if (DirectorySize + count * EntrySize > b.size())
        return fail("the directory of " + std::to_string(count) + " pictures runs past the end of the file");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = DirectorySize + i * EntrySize;
        const std::uint32_t length = Dword(b, at + 8);
        const std::uint32_t offset = Dword(b, at + 12);
        // The order matters: `offset` is known to lie within the file before it is subtracted, and
        // comparing `length` with what remains avoids a 32-bit sum that could wrap. With two
        // pictures the lowest offset allowed is 6 + 2 * 16 = 38.
        if (offset < DirectorySize + count * EntrySize || offset > b.size() || length > b.size() - offset)
            return fail("picture " + std::to_string(i + 1) + " lies outside the file");
    }
    return Bytes(b, 0);
}

} // namespace w16rc
