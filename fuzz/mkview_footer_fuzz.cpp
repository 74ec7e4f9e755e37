// Fuzzes w16mkview's check of the footer that a prepared copy ends with, which
// tells how much of the file given as the viewer is the program: any bytes give
// a length inside them, short of the whole only where a block with its magic
// starts and the footer's magic ends the file; and the same bytes with a block
// appended come back to their own length.
#include "reach.h"
#include "resource_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

fuzzreach::Reach Whole("a file with no block of ours");
fuzzreach::Reach Block("a block found at the end of the input");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::span<const std::uint8_t> file(data, size);
    const std::size_t length = mkview::ProgramLength(file);
    if (length > size)
        std::abort();
    if (length == size) {
        Whole.Hit();
    } else {
        if (std::memcmp(data + length, mkview::ResourceBlockMagic, 8) != 0
            || std::memcmp(data + size - 8, mkview::ResourceFooterMagic, 8) != 0)
            std::abort();
        Block.Hit();
    }

    // A copy prepared from these bytes: the program is given back as it was.
    mkview::AppendedResource resource;
    resource.typeName = "PICTUREINFORMATION";
    resource.nameId = 1;
    resource.data.assign(data, data + std::min<std::size_t>(size, 64));
    const std::optional<std::vector<std::uint8_t>> block = mkview::EncodeResourceBlock({&resource, 1});
    if (!block)
        std::abort();
    std::vector<std::uint8_t> prepared(data, data + size);
    prepared.insert(prepared.end(), block->begin(), block->end());
    if (mkview::ProgramLength(prepared) != size)
        std::abort();
    return 0;
}
