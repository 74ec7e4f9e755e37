// The reader of resources appended to a prepared program file.
//
// Sections: reading little-endian fields; parsing the block; the file.
//
// The block comes from outside (anyone may hand the program a file), so every
// length and offset is checked against the block before a byte is taken, in
// 64-bit arithmetic that a lying 32-bit value cannot wrap.
#include "kernel/appended_resources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

namespace {

constexpr char kBlockMagic[] = "W16RSRC1";
constexpr char kFooterMagic[] = "W16RSEND";
constexpr std::size_t kMagicSize = 8;
// The magic and the count before the first entry.
constexpr std::size_t kBlockHeaderSize = kMagicSize + 4;
// An entry with two ids, two empty names, an offset and a size.
constexpr std::size_t kSmallestEntry = 16;

// ---------------------------------------------------------------- reading little-endian fields

class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    bool Word(WORD& value)
    {
        if (m_bytes.size() - m_at < 2)
            return false;
        value = static_cast<WORD>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    bool Dword(std::uint32_t& value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        value = static_cast<std::uint32_t>(m_bytes[m_at]) | static_cast<std::uint32_t>(m_bytes[m_at + 1]) << 8
            | static_cast<std::uint32_t>(m_bytes[m_at + 2]) << 16 | static_cast<std::uint32_t>(m_bytes[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool Text(std::size_t length, std::string& text)
    {
        if (m_bytes.size() - m_at < length)
            return false;
        text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return true;
    }

private:
    std::span<const BYTE> m_bytes;
    std::size_t m_at = 0;
};

// One of an entry's two keys: an id, or a name that must then be there, never both.
bool ReadKey(Reader& reader, WORD& id, std::string& name, std::string& problem, const char* what)
{
    WORD length = 0;
    if (!reader.Word(id) || !reader.Word(length) || !reader.Text(length, name)) {
        problem = std::string("an entry's ") + what + " runs past the entry table";
        return false;
    }
    if ((id != 0) == (length != 0)) {
        problem = std::string("an entry has ") + (id ? "both an id and a name" : "neither an id nor a name")
            + " for its " + what;
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        problem = std::string("an entry's ") + what + " holds a NUL";
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- parsing the block

std::uint32_t AppendedBlockSize(std::span<const BYTE> footer)
{
    if (footer.size() != kAppendedFooterSize || std::memcmp(footer.data() + 8, kFooterMagic, kMagicSize) != 0)
        return 0;
    Reader reader(footer);
    std::uint32_t size = 0;
    std::uint32_t zero = 0;
    reader.Dword(size);
    reader.Dword(zero);
    // A footer whose reserved word is not zero is another format's, not ours.
    return zero == 0 ? size : 0;
}

AppendedResources::~AppendedResources()
{
    if (!mapping.empty())
        munmap(const_cast<BYTE*>(mapping.data()), mapping.size());
}

namespace {

// The parse itself. With `copy`, the entries point into a copy of the block that
// the result keeps; without, into `tail`, which must then outlive the result.
std::unique_ptr<AppendedResources> Parse(std::span<const BYTE> tail, std::uint64_t fileSize, std::string& problem,
    bool copy)
{
    problem.clear();
    if (tail.size() < kAppendedFooterSize || tail.size() > fileSize)
        return nullptr;
    const std::uint32_t blockSize = AppendedBlockSize(tail.last(kAppendedFooterSize));
    if (blockSize == 0)
        return nullptr;
    if (blockSize > fileSize) {
        problem = "its size is larger than the file";
        return nullptr;
    }
    if (blockSize < kBlockHeaderSize + kAppendedFooterSize) {
        problem = "its size is too small for a block";
        return nullptr;
    }
    if (blockSize > tail.size()) {
        problem = "the block was not read whole";
        return nullptr;
    }
    const std::span<const BYTE> block = tail.last(blockSize);
    if (std::memcmp(block.data(), kBlockMagic, kMagicSize) != 0) {
        problem = "its size does not lead to its start";
        return nullptr;
    }
    // Entries and data lie before the footer.
    const std::span<const BYTE> body = block.first(blockSize - kAppendedFooterSize);
    Reader reader(body.subspan(kMagicSize));
    std::uint32_t count = 0;
    reader.Dword(count);
    if (count > (body.size() - kBlockHeaderSize) / kSmallestEntry) {
        problem = "it counts more entries than it can hold";
        return nullptr;
    }

    auto result = std::make_unique<AppendedResources>();
    if (copy)
        result->block.assign(block.begin(), block.end());
    const BYTE* const base = copy ? result->block.data() : block.data();
    result->names.resize(2 * std::size_t{count});
    result->entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ResourceEntry entry{};
        std::string& typeName = result->names[2 * std::size_t{i}];
        std::string& name = result->names[2 * std::size_t{i} + 1];
        if (!ReadKey(reader, entry.typeId, typeName, problem, "type")
            || !ReadKey(reader, entry.nameId, name, problem, "name"))
            return nullptr;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        if (!reader.Dword(offset) || !reader.Dword(size)) {
            problem = "an entry's data range runs past the entry table";
            return nullptr;
        }
        if (std::uint64_t{offset} + size > body.size() || offset < kBlockHeaderSize) {
            problem = "an entry's data lies outside the block";
            return nullptr;
        }
        entry.typeName = entry.typeId ? nullptr : typeName.c_str();
        entry.name = entry.nameId ? nullptr : name.c_str();
        entry.data = base + offset;
        entry.size = size;
        result->entries.push_back(entry);
    }
    return result;
}

} // namespace

std::unique_ptr<AppendedResources> ParseAppendedResources(std::span<const BYTE> tail, std::uint64_t fileSize,
    std::string& problem)
{
    return Parse(tail, fileSize, problem, true);
}

// ---------------------------------------------------------------- the file

namespace {

bool ReadAt(int fd, BYTE* into, std::size_t length, std::uint64_t at)
{
    while (length > 0) {
        ssize_t got = pread(fd, into, length, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

// The block a file's footer announces, parsed: mapped read-only where the file
// can be mapped, else read into memory. nullptr when there is none or it is
// refused (`problem` then says why, unless the file carries no block at all).
std::unique_ptr<AppendedResources> ReadBlock(const char* path, std::string& problem)
{
    std::unique_ptr<AppendedResources> result;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size >= static_cast<off_t>(kAppendedFooterSize)) {
        const auto fileSize = static_cast<std::uint64_t>(status.st_size);
        BYTE footer[kAppendedFooterSize];
        if (ReadAt(fd, footer, sizeof footer, fileSize - sizeof footer)) {
            std::uint64_t blockSize = AppendedBlockSize(footer);
            // Sizes the parser refuses are read no further than the footer.
            if (blockSize < kAppendedFooterSize || blockSize > fileSize)
                blockSize = kAppendedFooterSize;
            // Mapping starts on a page; the pages before the block are never touched.
            // A running program's file cannot be opened for writing, and one
            // replaced by renaming leaves this mapping on the old file, so the
            // bytes cannot change or vanish under the resources.
            const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
            const std::uint64_t start = fileSize - blockSize;
            const std::uint64_t mapFrom = start / page * page;
            const std::size_t mapLength = static_cast<std::size_t>(fileSize - mapFrom);
            void* mapped = mmap(nullptr, mapLength, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(mapFrom));
            if (mapped != MAP_FAILED) {
                const std::span<const BYTE> pages(static_cast<const BYTE*>(mapped), mapLength);
                result = Parse(pages.last(static_cast<std::size_t>(blockSize)), fileSize, problem, false);
                if (result)
                    result->mapping = pages;
                else
                    munmap(mapped, mapLength);
            } else {
                std::vector<BYTE> tail(static_cast<std::size_t>(blockSize));
                if (ReadAt(fd, tail.data(), tail.size(), start))
                    result = Parse(tail, fileSize, problem, true);
                else
                    problem = "the file could not be read";
            }
        }
    }
    close(fd);
    return result;
}

// Blocks added to instances live as long as the process, as the instances do.
std::vector<std::unique_ptr<AppendedResources>>& KeptBlocks()
{
    static std::vector<std::unique_ptr<AppendedResources>> kept;
    return kept;
}

} // namespace

bool LastsUnchanged(const void* p, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    if (!p || begin + bytes < begin)
        return false;
    auto holds = [&](std::span<const BYTE> range) {
        const auto first = reinterpret_cast<std::uintptr_t>(range.data());
        return !range.empty() && begin >= first && begin + bytes <= first + range.size();
    };
    for (const std::unique_ptr<AppendedResources>& kept : KeptBlocks()) {
        if (holds(kept->mapping) || holds(kept->block))
            return true;
    }
    return false;
}

BOOL AddAppendedResources(HINSTANCE instance, const char* path)
{
    std::string problem;
    std::unique_ptr<AppendedResources> block = ReadBlock(path, problem);
    if (!block) {
        if (!problem.empty()) {
            // The program's own file by its name, rather than by the link that reaches it.
            char name[4096];
            ssize_t length = readlink(path, name, sizeof name - 1);
            name[length > 0 ? length : 0] = '\0';
            std::fprintf(stderr, "w16: the resources appended to %s are ignored: %s\n", length > 0 ? name : path,
                problem.c_str());
        }
        return FALSE;
    }
    const ResourceStorage bytes = block->mapping.empty() ? ResourceStorage::ReadOnly : ResourceStorage::MappedFile;
    if (!AddInstanceResources(instance, block->entries, bytes))
        return FALSE;
    KeptBlocks().push_back(std::move(block));
    return TRUE;
}

} // namespace w16
