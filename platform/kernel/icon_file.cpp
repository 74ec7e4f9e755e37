// Icons read from files on disk: an .ico file, or a program file of ours that
// carries its icons in an icon block (kernel/icon_block.h).
//
// Sections: where the bytes come from; finding the section; choosing the kind of file.
//
// The file comes from outside (a name another program sent), so it is read the
// way a hostile file must be: only what the headers point at, every offset and
// size checked against the file's size before it is read, and nothing larger
// than a generous bound for an icon.
#include "kernel/appended_resources.h"
#include "kernel/icon.h"
#include "kernel/icon_block.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace w16 {

namespace {

// A 256-pixel picture of 32 bits is a quarter of a megabyte; no honest icon
// file or icon block comes near these.
constexpr std::size_t MaxIconFileSize = 16u << 20;
constexpr std::size_t MaxIconBlockSize = 16u << 20;
// A linker's section names fill a few hundred bytes.
constexpr std::size_t MaxSectionNamesSize = 1u << 20;

// ---------------------------------------------------------------- where the bytes come from

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly `length` bytes from `at`, or nullopt when the source does not hold them all.
    virtual std::optional<std::vector<BYTE>> Read(std::uint64_t at, std::size_t length) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::optional<std::vector<BYTE>> Read(std::uint64_t at, std::size_t length) const override
    {
        if (at > m_bytes.size() || length > m_bytes.size() - at)
            return std::nullopt;
        const auto from = m_bytes.begin() + static_cast<std::ptrdiff_t>(at);
        return std::vector<BYTE>(from, from + static_cast<std::ptrdiff_t>(length));
    }

private:
    std::span<const BYTE> m_bytes;
};

class FileSource final : public ByteSource {
public:
    // Only a regular file is read: a pipe or a device named as an icon file
    // would block the caller or never end. O_NONBLOCK keeps the open itself
    // from waiting for a pipe's writer.
    static std::optional<FileSource> Open(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        FileSource file(fd);
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
            return std::nullopt;
        file.m_size = static_cast<std::uint64_t>(status.st_size);
        return file;
    }

    FileSource(FileSource&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    FileSource& operator=(FileSource&&) = delete;
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    std::uint64_t Size() const override { return m_size; }
    std::optional<std::vector<BYTE>> Read(std::uint64_t at, std::size_t length) const override
    {
        if (at > m_size || length > m_size - at)
            return std::nullopt;
        std::vector<BYTE> out(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_fd, out.data() + done, length - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            // A file that shrank under us reads short; what is missing is not made up.
            if (got <= 0)
                return std::nullopt;
            done += static_cast<std::size_t>(got);
        }
        return out;
    }

private:
    explicit FileSource(int fd) : m_fd(fd) {}

    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Callers check `at + bytes <= in.size()` before reading.
std::uint64_t LittleEndian(std::span<const BYTE> in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}

// `size` bytes at `offset` lie within a source of `total` bytes and are no more than `limit`.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t total, std::uint64_t limit)
{
    return offset <= total && size <= total - offset && size <= limit;
}

// ---------------------------------------------------------------- finding the section

// The 64-bit little-endian ELF file header and section header, at the offsets
// the ELF format gives them.
constexpr std::size_t ElfHeaderSize = 64;
constexpr BYTE ElfClass64 = 2;
constexpr BYTE ElfLittleEndian = 1;
constexpr BYTE ElfCurrentVersion = 1;
constexpr std::size_t ElfSectionTableOffset = 0x28;
constexpr std::size_t ElfSectionEntrySizeField = 0x3A;
constexpr std::size_t ElfSectionCountField = 0x3C;
constexpr std::size_t ElfSectionNamesIndexField = 0x3E;
constexpr std::size_t ElfSectionEntrySize = 64;
constexpr std::uint32_t SectionProgramData = 1; // SHT_PROGBITS
constexpr std::uint32_t SectionStrings = 3;     // SHT_STRTAB

bool IsElf64LittleEndian(std::span<const BYTE> head)
{
    return head.size() >= ElfHeaderSize && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F'
        && head[4] == ElfClass64 && head[5] == ElfLittleEndian && head[6] == ElfCurrentVersion;
}

struct SectionHeader {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
};

SectionHeader SectionAt(std::span<const BYTE> table, std::size_t index)
{
    const std::size_t at = index * ElfSectionEntrySize;
    return {static_cast<std::uint32_t>(LittleEndian(table, at, 4)),
        static_cast<std::uint32_t>(LittleEndian(table, at + 4, 4)), LittleEndian(table, at + 0x18, 8),
        LittleEndian(table, at + 0x20, 8)};
}

// The bytes of the icon section, found by name through the section header
// table. A file with more sections than the header's count can hold (the count
// then lives in the first section header) is not a program of ours.
std::optional<std::vector<BYTE>> ReadIconSection(const ByteSource& file, std::span<const BYTE> head)
{
    const std::uint64_t tableAt = LittleEndian(head, ElfSectionTableOffset, 8);
    const auto entrySize = LittleEndian(head, ElfSectionEntrySizeField, 2);
    const auto count = static_cast<std::size_t>(LittleEndian(head, ElfSectionCountField, 2));
    const auto namesIndex = static_cast<std::size_t>(LittleEndian(head, ElfSectionNamesIndexField, 2));
    if (entrySize != ElfSectionEntrySize || count == 0 || namesIndex >= count)
        return std::nullopt;
    const std::size_t tableSize = count * ElfSectionEntrySize;
    if (!Within(tableAt, tableSize, file.Size(), tableSize))
        return std::nullopt;
    const std::optional<std::vector<BYTE>> table = file.Read(tableAt, tableSize);
    if (!table)
        return std::nullopt;

    const SectionHeader namesHeader = SectionAt(*table, namesIndex);
    if (namesHeader.type != SectionStrings
        || !Within(namesHeader.offset, namesHeader.size, file.Size(), MaxSectionNamesSize))
        return std::nullopt;
    const std::optional<std::vector<BYTE>> names =
        file.Read(namesHeader.offset, static_cast<std::size_t>(namesHeader.size));
    if (!names)
        return std::nullopt;

    // The wanted name with its NUL, so that "w16icons2" is not taken for it.
    const std::size_t wantedSize = sizeof IconSectionName;
    for (std::size_t i = 0; i < count; ++i) {
        const SectionHeader section = SectionAt(*table, i);
        if (section.name > names->size() || names->size() - section.name < wantedSize
            || std::memcmp(names->data() + section.name, IconSectionName, wantedSize) != 0)
            continue;
        if (section.type != SectionProgramData || !Within(section.offset, section.size, file.Size(), MaxIconBlockSize))
            return std::nullopt;
        return file.Read(section.offset, static_cast<std::size_t>(section.size));
    }
    return std::nullopt;
}

// The block that a footer at the end of the file points at, if there is one.
std::optional<std::vector<BYTE>> ReadAppendedBlock(const ByteSource& file)
{
    if (file.Size() < IconFooterSize)
        return std::nullopt;
    const std::optional<std::vector<BYTE>> tail = file.Read(file.Size() - IconFooterSize, IconFooterSize);
    const std::optional<IconFooter> footer = tail ? ReadIconFooter(*tail, file.Size()) : std::nullopt;
    if (!footer || footer->size > MaxIconBlockSize)
        return std::nullopt;
    return file.Read(footer->offset, static_cast<std::size_t>(footer->size));
}

// ---------------------------------------------------------------- choosing the kind of file

constexpr std::size_t IcoHeaderSize = 6;
constexpr std::array<BYTE, 8> PngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsIcoFile(std::span<const BYTE> head)
{
    return head.size() >= IcoHeaderSize && LittleEndian(head, 0, 2) == 0 && LittleEndian(head, 2, 2) == 1
        && LittleEndian(head, 4, 2) != 0;
}

bool IsPngFile(std::span<const BYTE> head)
{
    return head.size() >= PngSignature.size() && std::equal(PngSignature.begin(), PngSignature.end(), head.begin());
}

// The icons among a prepared copy's appended resources, in the block's order; none
// when the file carries no such block or the block fails its checks (the program
// then reports it itself when it starts).
std::vector<std::vector<BYTE>> AppendedResourceIcons(const ByteSource& file)
{
    constexpr std::uint64_t MaxResourceBlockSize = 256u << 20;
    if (file.Size() < kAppendedFooterSize)
        return {};
    const std::optional<std::vector<BYTE>> footer = file.Read(file.Size() - kAppendedFooterSize, kAppendedFooterSize);
    const std::uint32_t size = footer ? AppendedBlockSize(*footer) : 0;
    if (size < kAppendedFooterSize || size > file.Size() || size > MaxResourceBlockSize)
        return {};
    const std::optional<std::vector<BYTE>> tail = file.Read(file.Size() - size, size);
    std::string problem;
    const std::unique_ptr<AppendedResources> block =
        tail ? ParseAppendedResources(*tail, file.Size(), problem) : nullptr;
    std::vector<std::vector<BYTE>> icons;
    if (!block)
        return icons;
    for (const ResourceEntry& entry : block->entries) {
        if (!entry.typeName && entry.typeId == reinterpret_cast<std::uintptr_t>(RT_GROUP_ICON))
            icons.emplace_back(entry.data, entry.data + entry.size);
    }
    return icons;
}

// Icon `index` of a program file: a prepared copy's appended resources come
// first, as the program finds them before its built-in ones; then the appended
// icon block's icons, as a
// prepared copy's resources are found before its built-in ones, then the
// section's. An appended block that cannot be read is passed over as if it
// were not there; the program's own icons still serve.
std::optional<IconImage> ExtractFromProgram(const ByteSource& file, std::span<const BYTE> head, std::size_t index,
    int preferredSize)
{
    const std::vector<std::vector<BYTE>> prepared = AppendedResourceIcons(file);
    if (index < prepared.size())
        return DecodeIcon(prepared[index].data(), prepared[index].size(), preferredSize);
    index -= prepared.size();
    if (const std::optional<std::vector<BYTE>> appended = ReadAppendedBlock(file)) {
        if (const std::optional<std::vector<IconBlockEntry>> entries = ReadIconBlocks(*appended)) {
            if (index < entries->size())
                return DecodeIcon((*entries)[index].data.data(), (*entries)[index].data.size(), preferredSize);
            index -= entries->size();
        }
    }
    const std::optional<std::vector<BYTE>> section = ReadIconSection(file, head);
    const std::optional<std::vector<IconBlockEntry>> entries = section ? ReadIconBlocks(*section) : std::nullopt;
    if (!entries || index >= entries->size())
        return std::nullopt;
    return DecodeIcon((*entries)[index].data.data(), (*entries)[index].data.size(), preferredSize);
}

std::optional<IconImage> Extract(const ByteSource& file, int index, int preferredSize)
{
    if (index < 0)
        return std::nullopt;
    const std::optional<std::vector<BYTE>> head =
        file.Read(0, static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), ElfHeaderSize)));
    if (!head)
        return std::nullopt;
    if (IsIcoFile(*head)) {
        if (index != 0 || file.Size() > MaxIconFileSize)
            return std::nullopt;
        const std::optional<std::vector<BYTE>> whole = file.Read(0, static_cast<std::size_t>(file.Size()));
        return whole ? DecodeIcon(whole->data(), whole->size(), preferredSize) : std::nullopt;
    }
    // A PNG picture is already what a desktop wants; the caller copies it as it is.
    if (IsPngFile(*head))
        return std::nullopt;
    if (IsElf64LittleEndian(*head))
        return ExtractFromProgram(file, *head, static_cast<std::size_t>(index), preferredSize);
    return std::nullopt;
}

} // namespace

std::optional<IconImage> ExtractIconImageFromBytes(std::span<const BYTE> file, int index, int preferredSize)
{
    return Extract(MemorySource(file), index, preferredSize);
}

std::optional<IconImage> ExtractIconImage(const std::string& hostPath, int index, int preferredSize)
{
    const std::optional<FileSource> file = FileSource::Open(hostPath);
    return file ? Extract(*file, index, preferredSize) : std::nullopt;
}

} // namespace w16
