// Fuzzes the reader of resources appended to a prepared program file: any bytes,
// taken as the whole file, are read without a crash or a read outside them, and
// every entry that comes out points inside the block kept with it.
#include "kernel/appended_resources.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

fuzzreach::Reach Read("a block read with its entries");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::span<const w16::BYTE> file(data, size);
    std::string problem;
    const std::unique_ptr<w16::AppendedResources> block = w16::ParseAppendedResources(file, size, problem);
    if (!block) {
        Refused.Hit();
        return 0;
    }
    if (!block->entries.empty())
        Read.Hit();
    const w16::BYTE* begin = block->block.data();
    const w16::BYTE* end = begin + block->block.size();
    for (const w16::ResourceEntry& entry : block->entries) {
        if (entry.data < begin || entry.data + entry.size > end || (!entry.typeId && !entry.typeName)
            || (!entry.nameId && !entry.name))
            std::abort();
    }
    return 0;
}
