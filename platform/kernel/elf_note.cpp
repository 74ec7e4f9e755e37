// Finding a note in an ELF program: the header, its program headers and the
// notes of its note segments, each bounds-checked in 64-bit arithmetic that a
// lying size cannot wrap.
#include "kernel/elf_note.h"

#include <cstring>

namespace w16 {

namespace {

constexpr std::uint16_t ExecutableType = 2; // ET_EXEC
constexpr std::uint16_t SharedType = 3;     // ET_DYN: every position-independent program
constexpr std::uint32_t NoteSegment = 4;    // PT_NOTE

// Fields of either byte order; a read past the end gives nothing.
class Fields {
public:
    Fields(std::span<const std::uint8_t> bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    bool Read(std::uint64_t at, int width, std::uint64_t& value) const
    {
        if (at > m_bytes.size() || m_bytes.size() - at < static_cast<std::uint64_t>(width))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i) {
            const std::uint8_t byte = m_bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
            value |= std::uint64_t{byte} << (8 * (m_bigEndian ? width - 1 - i : i));
        }
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bigEndian;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Whether the notes in [at, at + size) hold the note. A note segment aligned to
// 8 pads its notes to 8, all others to 4, as the linkers write them.
bool Holds(std::span<const std::uint8_t> file, const Fields& fields, std::uint64_t at, std::uint64_t size,
    std::uint64_t alignment, const ElfNoteName& note)
{
    const std::uint64_t pad = alignment == 8 ? 8 : 4;
    const std::uint64_t end = at + size;
    while (end - at >= 12) {
        std::uint64_t nameSize = 0, descriptionSize = 0, type = 0;
        fields.Read(at, 4, nameSize);
        fields.Read(at + 4, 4, descriptionSize);
        fields.Read(at + 8, 4, type);
        const std::uint64_t description = at + AlignUp(12 + nameSize, pad);
        if (description > end || end - description < descriptionSize)
            return false;
        if (nameSize == note.name.size() && descriptionSize == note.description.size() && type == note.type
            && std::memcmp(file.data() + at + 12, note.name.data(), note.name.size()) == 0
            && std::memcmp(file.data() + description, note.description.data(), note.description.size()) == 0)
            return true;
        const std::uint64_t next = AlignUp(description - at + descriptionSize, pad);
        if (next > end - at)
            return false;
        at += next;
    }
    return false;
}

} // namespace

ElfNoteFinding FindElfNote(std::span<const std::uint8_t> file, const ElfNoteName& note)
{
    if (file.size() < 16
        || std::memcmp(file.data(),
               "\x7F"
               "ELF",
               4)
            != 0)
        return ElfNoteFinding::NotElf;
    const std::uint8_t fileClass = file[4], byteOrder = file[5];
    if ((fileClass != 1 && fileClass != 2) || (byteOrder != 1 && byteOrder != 2))
        return ElfNoteFinding::NotAKnownKind;
    const bool wide = fileClass == 2;
    const Fields fields(file, byteOrder == 2);

    // The offsets of the header's fields and of a program header's, by class.
    const std::uint64_t headersAt = wide ? 32 : 28, headerSizeAt = wide ? 54 : 42, headerCountAt = wide ? 56 : 44;
    const std::uint64_t offsetAt = wide ? 8 : 4, fileSizeAt = wide ? 32 : 16, alignAt = wide ? 48 : 28;
    const int word = wide ? 8 : 4;
    const std::uint64_t smallestHeader = wide ? 56 : 32;
    std::uint64_t type = 0, headers = 0, headerSize = 0, headerCount = 0;
    if (!fields.Read(16, 2, type) || !fields.Read(headersAt, word, headers) || !fields.Read(headerSizeAt, 2, headerSize)
        || !fields.Read(headerCountAt, 2, headerCount))
        return ElfNoteFinding::CutShort;
    if (type != ExecutableType && type != SharedType)
        return ElfNoteFinding::NotAProgram;
    if (headerCount > 0 && headerSize < smallestHeader)
        return ElfNoteFinding::BadProgramHeaders;
    if (headers > file.size() || headerCount * headerSize > file.size() - headers)
        return ElfNoteFinding::BadProgramHeaders;

    for (std::uint64_t n = 0; n < headerCount; ++n) {
        const std::uint64_t header = headers + n * headerSize;
        std::uint64_t segmentType = 0, offset = 0, size = 0, alignment = 0;
        fields.Read(header, 4, segmentType);
        fields.Read(header + offsetAt, word, offset);
        fields.Read(header + fileSizeAt, word, size);
        fields.Read(header + alignAt, word, alignment);
        if (segmentType != NoteSegment || offset > file.size() || size > file.size() - offset)
            continue;
        if (Holds(file, fields, offset, size, alignment, note))
            return ElfNoteFinding::Found;
    }
    return ElfNoteFinding::Absent;
}

} // namespace w16
