// Writing and reading the icon block that program files carry (see kernel/icon_block.h).
#include "kernel/icon_block.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace w16 {

namespace {

// These literals also hold a terminating NUL; MagicSize leaves it out of what is written and
// compared.
constexpr char BlockMagic[] = "W16ICONS";
constexpr char FooterMagic[] = "W16ICEND";
constexpr std::size_t MagicSize = 8;
constexpr WORD BlockVersion = 1;

// Writes the low bytes first and drops whatever does not fit: 0x0102 in two bytes becomes 02 01.
// Range checks are left to the callers.
void PutLittleEndian(std::vector<BYTE>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Callers check `at + bytes <= in.size()` before reading.
std::uint64_t GetLittleEndian(std::span<const BYTE> in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    // Starts from the last byte, which is the most significant, so each step shifts it further up.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

bool HasMagic(std::span<const BYTE> in, std::size_t at, const char* magic)
{
    // The size is compared first so that the subtraction cannot wrap around.
    return in.size() >= MagicSize && at <= in.size() - MagicSize && std::memcmp(in.data() + at, magic, MagicSize) == 0;
}

// Reads the block at the start of `in`, adding its entries; the block's size, or 0 when it is malformed.
std::size_t ReadOneBlock(std::span<const BYTE> in, std::vector<IconBlockEntry>& entries)
{
    // Past this check the fixed fields can be read: version at 8, count at 10, size at 12. On
    // failure, entries already added stay in the vector, so the caller has to discard it.
    if (in.size() < IconBlockHeaderSize || !HasMagic(in, 0, BlockMagic))
        return 0;
    const auto version = GetLittleEndian(in, 8, 2);
    const auto count = GetLittleEndian(in, 10, 2);
    const auto size = GetLittleEndian(in, 12, 4);
    if (version != BlockVersion || size < IconBlockHeaderSize || size > in.size())
        return 0;
    // Entries are read only within the size the block declares, so none can run on into a
    // following block.
    const std::span<const BYTE> block = in.first(static_cast<std::size_t>(size));
    std::size_t at = IconBlockHeaderSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        // `at` never passes the block's end, because each length is checked before it is added.
        // That keeps these subtractions from wrapping.
        if (block.size() - at < 4)
            return 0;
        IconBlockEntry entry;
        entry.id = static_cast<WORD>(GetLittleEndian(block, at, 2));
        const auto nameLength = static_cast<std::size_t>(GetLittleEndian(block, at + 2, 2));
        at += 4;
        // An icon has a number or a name, never both nor neither.
        if ((entry.id == 0) == (nameLength == 0) || block.size() - at < nameLength)
            return 0;
        entry.name.assign(reinterpret_cast<const char*>(block.data() + at), nameLength);
        at += nameLength;
        if (block.size() - at < 4)
            return 0;
        const auto dataSize = GetLittleEndian(block, at, 4);
        at += 4;
        if (block.size() - at < dataSize)
            return 0;
        // The name is copied but the data is a view, so the entries are usable only while the
        // input bytes live.
        entry.data = block.subspan(at, static_cast<std::size_t>(dataSize));
        at += static_cast<std::size_t>(dataSize);
        entries.push_back(std::move(entry));
    }
    // Bytes that no entry claims mean the count or the size lies.
    return at == block.size() ? block.size() : 0;
}

} // namespace

// Writes the layout ReadOneBlock reads. An entry numbered 5 with 3 bytes of data takes 2 + 2 + 0 +
// 4 + 3 = 11 bytes.
std::optional<EncodedIconBlock> EncodeIconBlock(std::span<const IconBlockEntry> entries)
{
    constexpr std::uint64_t WordMax = std::numeric_limits<WORD>::max();
    if (entries.size() > WordMax)
        return std::nullopt;
    EncodedIconBlock out;
    out.bytes.reserve(64);
    for (std::size_t i = 0; i < MagicSize; ++i)
        out.bytes.push_back(static_cast<BYTE>(BlockMagic[i]));
    PutLittleEndian(out.bytes, BlockVersion, 2);
    PutLittleEndian(out.bytes, entries.size(), 2);
    PutLittleEndian(out.bytes, 0, 4); // the size, once it is known
    for (const IconBlockEntry& entry : entries) {
        if (entry.name.size() > WordMax || (entry.id == 0) == entry.name.empty())
            return std::nullopt;
        PutLittleEndian(out.bytes, entry.id, 2);
        PutLittleEndian(out.bytes, entry.name.size(), 2);
        out.bytes.insert(out.bytes.end(), entry.name.begin(), entry.name.end());
        PutLittleEndian(out.bytes, entry.data.size(), 4);
        // Counted from the start of the block, one offset per entry in the order given.
        out.dataOffsets.push_back(out.bytes.size());
        out.bytes.insert(out.bytes.end(), entry.data.begin(), entry.data.end());
        // This also catches a data size too big for its four-byte field: the field was cut short,
        // but the total is then over the limit and the block is dropped.
        if (out.bytes.size() > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    const std::uint64_t size = out.bytes.size();
    // Fills in the size left as zero above, at offset 12, the last field of the header. It covers
    // header and entries alike.
    for (int i = 0; i < 4; ++i)
        out.bytes[12 + static_cast<std::size_t>(i)] = static_cast<BYTE>(size >> (8 * i));
    return out;
}

std::vector<BYTE> EncodeIconFooter(std::uint64_t offset, std::uint64_t size)
{
    std::vector<BYTE> out;
    PutLittleEndian(out, offset, 8);
    PutLittleEndian(out, size, 8);
    // The magic comes last, at offset 16 after two 8-byte numbers, which is where ReadIconFooter
    // looks for it.
    out.insert(out.end(), FooterMagic, FooterMagic + MagicSize);
    return out;
}

// Reads blocks laid end to end, with zero padding between them, into one list. One bad block
// refuses them all, and so does empty input, since the loop body runs at least once.
std::optional<std::vector<IconBlockEntry>> ReadIconBlocks(std::span<const BYTE> bytes)
{
    std::vector<IconBlockEntry> entries;
    std::size_t at = 0;
    do {
        const std::size_t size = ReadOneBlock(bytes.subspan(at), entries);
        if (size == 0)
            return std::nullopt;
        at += size;
        // The outer remainder gives 0 when `at` is already aligned. With an alignment of 8, 21
        // would need 3 more bytes and 24 none. The minimum lets the last block end without
        // padding.
        const std::size_t padding =
            std::min((IconSectionAlignment - at % IconSectionAlignment) % IconSectionAlignment, bytes.size() - at);
        const std::span<const BYTE> pad = bytes.subspan(at, padding);
        if (std::any_of(pad.begin(), pad.end(), [](BYTE b) { return b != 0; }))
            return std::nullopt;
        at += padding;
    } while (at < bytes.size());
    return entries;
}

std::optional<IconFooter> ReadIconFooter(std::span<const BYTE> tail, std::uint64_t fileSize)
{
    if (tail.size() != IconFooterSize || fileSize < IconFooterSize || !HasMagic(tail, 16, FooterMagic))
        return std::nullopt;
    const IconFooter footer{GetLittleEndian(tail, 0, 8), GetLittleEndian(tail, 8, 8)};
    // The block lies wholly before the footer.
    const std::uint64_t room = fileSize - IconFooterSize;
    // Subtracting after the offset test avoids adding two numbers from the file, which could
    // overflow. With a room of 100 and an offset of 60, the size may be at most 40.
    if (footer.offset > room || footer.size > room - footer.offset)
        return std::nullopt;
    return footer;
}

} // namespace w16
