// Reading the ready mark from a program's file: the ELF header, its program
// headers and the notes of its note segments, each bounds-checked in 64-bit
// arithmetic that a lying size cannot wrap.
#include "kernel/ready_mark.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

// Far above what a linker writes (a dozen program headers, notes of a few
// hundred bytes), and small enough that a file made to look otherwise costs
// nothing to turn down.
constexpr std::uint64_t MaxProgramHeaderBytes = 64 * 1024;
constexpr std::uint64_t MaxNoteSegmentBytes = 64 * 1024;

constexpr ReadyMarkNote Mark{};

class File {
public:
    explicit File(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
    ~File()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The size of a regular file; 0 for anything else (a pipe or device would hold the reader).
    std::uint64_t RegularSize() const
    {
        struct stat info {};
        if (m_fd < 0 || fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
            return 0;
        return static_cast<std::uint64_t>(info.st_size);
    }

    // Reads exactly `size` bytes at `at`.
    bool Read(std::uint64_t at, void* into, std::size_t size) const
    {
        auto* bytes = static_cast<char*>(into);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = pread(m_fd, bytes + got, size - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

std::uint32_t Word(const std::vector<unsigned char>& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Whether the notes of one segment hold the mark. A segment aligned to 8 pads
// its notes to 8, all others to 4, as the linkers write them.
bool HoldsTheMark(const std::vector<unsigned char>& notes, std::uint64_t alignment)
{
    const std::uint64_t pad = alignment == 8 ? 8 : 4;
    const std::uint64_t end = notes.size();
    std::uint64_t at = 0;
    while (end - at >= 12) {
        const std::uint64_t nameSize = Word(notes, static_cast<std::size_t>(at));
        const std::uint64_t descriptionSize = Word(notes, static_cast<std::size_t>(at + 4));
        const std::uint32_t type = Word(notes, static_cast<std::size_t>(at + 8));
        const std::uint64_t description = at + AlignUp(12 + nameSize, pad);
        if (description > end || end - description < descriptionSize)
            return false;
        if (nameSize == Mark.nameSize && descriptionSize == Mark.descriptionSize && type == Mark.type
            && std::memcmp(notes.data() + at + 12, Mark.name, Mark.nameSize) == 0
            && std::memcmp(notes.data() + description, Mark.description, Mark.descriptionSize) == 0)
            return true;
        const std::uint64_t next = AlignUp(description - at + descriptionSize, pad);
        if (next > end - at)
            return false;
        at += next;
    }
    return false;
}

} // namespace

bool CarriesReadyMark(const std::string& hostPath)
{
    const File file(hostPath);
    const std::uint64_t size = file.RegularSize();
    Elf64_Ehdr header{};
    if (size < sizeof header || !file.Read(0, &header, sizeof header))
        return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_ident[EI_DATA] != ELFDATA2LSB || (header.e_type != ET_EXEC && header.e_type != ET_DYN))
        return false;
    // PN_XNUM puts the real count elsewhere; no program of ours has so many headers.
    if (header.e_phnum == 0 || header.e_phnum == PN_XNUM || header.e_phentsize < sizeof(Elf64_Phdr))
        return false;
    const std::uint64_t tableBytes = std::uint64_t{header.e_phnum} * header.e_phentsize;
    if (tableBytes > MaxProgramHeaderBytes || header.e_phoff > size || tableBytes > size - header.e_phoff)
        return false;
    for (std::uint64_t n = 0; n < header.e_phnum; ++n) {
        Elf64_Phdr segment{};
        if (!file.Read(header.e_phoff + n * header.e_phentsize, &segment, sizeof segment))
            return false;
        if (segment.p_type != PT_NOTE || segment.p_filesz == 0 || segment.p_filesz > MaxNoteSegmentBytes
            || segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
            continue;
        std::vector<unsigned char> notes(static_cast<std::size_t>(segment.p_filesz));
        if (file.Read(segment.p_offset, notes.data(), notes.size()) && HoldsTheMark(notes, segment.p_align))
            return true;
    }
    return false;
}

} // namespace w16
