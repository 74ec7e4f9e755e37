// Finding a note of our own in an ELF program's file: how the layer tells its
// programs (the ready mark) and the viewer preparer tells a built viewer from
// any other file. The file is whatever someone named, so every size and offset
// is checked against it before a byte is read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace w16 {

// A note as the linker lays it out: owner's name and description with their NUL.
struct ElfNoteName {
    std::string_view name;        // with its NUL, as in the file
    std::uint32_t type = 0;       // the owner's own numbering
    std::string_view description; // with its NUL, as in the file
};

enum class ElfNoteFinding {
    Found,
    NotElf,            // no ELF header
    NotAKnownKind,     // a class or byte order that no program has
    CutShort,          // the header does not fit the file
    NotAProgram,       // neither an executable nor a position-independent one
    BadProgramHeaders, // program headers too small, or outside the file
    Absent,            // a program without the note
};

// Looks through every note segment of `file` (either class, either byte order).
ElfNoteFinding FindElfNote(std::span<const std::uint8_t> file, const ElfNoteName& note);

} // namespace w16
