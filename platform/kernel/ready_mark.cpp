// Reading the ready mark from a program's file, mapped rather than read: only
// the pages of its header, program headers and notes are ever touched.
#include "kernel/ready_mark.h"

#include "kernel/elf_note.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

bool CarriesReadyMark(const std::string& hostPath)
{
    // Non-blocking, and only a regular file: a pipe or a device would hold the starter.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    void* mapped = MAP_FAILED;
    std::size_t size = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size = static_cast<std::size_t>(info.st_size);
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (mapped == MAP_FAILED)
        return false;
    constexpr ReadyMarkNote mark{};
    const ElfNoteName note{{mark.name, mark.nameSize}, mark.type, {mark.description, mark.descriptionSize}};
    const bool carries =
        FindElfNote(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), size), note)
        == ElfNoteFinding::Found;
    munmap(mapped, size);
    return carries;
}

} // namespace w16
