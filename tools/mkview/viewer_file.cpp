// Telling a built picture viewer from any other file by the note it carries.
#include "viewer_file.h"

#include "kernel/elf_note.h"
#include "viewer/core/viewer_mark.h"

namespace mkview {

std::string CheckViewerFile(std::span<const std::uint8_t> program)
{
    const w16::ElfNoteName mark{{ViewerMark.name, ViewerMark.nameSize}, ViewerMark.type,
        {ViewerMark.description, ViewerMark.descriptionSize}};
    switch (w16::FindElfNote(program, mark)) {
    case w16::ElfNoteFinding::Found: return {};
    case w16::ElfNoteFinding::NotElf: return "not an ELF program";
    case w16::ElfNoteFinding::NotAKnownKind: return "an ELF file of a kind that no program is";
    case w16::ElfNoteFinding::CutShort: return "an ELF file cut short in its header";
    case w16::ElfNoteFinding::NotAProgram: return "an ELF file that is not a program";
    case w16::ElfNoteFinding::BadProgramHeaders:
        return "an ELF program whose program headers are too small or lie outside the file";
    case w16::ElfNoteFinding::Absent: break;
    }
    return "a program without the picture viewer's mark";
}

} // namespace mkview
