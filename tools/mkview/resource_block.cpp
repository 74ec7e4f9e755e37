// Writing the appended resource block (see resource_block.h).
#include "resource_block.h"

#include <cstring>
#include <limits>

namespace mkview {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    Put16(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::optional<std::vector<std::uint8_t>> EncodeResourceBlock(std::span<const AppendedResource> resources)
{
    constexpr std::size_t maxName = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint64_t maxBlock = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t headerSize = 12;
    std::uint64_t dataSize = 0;
    for (const AppendedResource& resource : resources) {
        if (resource.typeName.size() > maxName || resource.name.size() > maxName)
            return std::nullopt;
        headerSize += 16 + resource.typeName.size() + resource.name.size();
        dataSize += resource.data.size();
    }
    const std::uint64_t blockSize = headerSize + dataSize + ResourceFooterSize;
    if (blockSize > maxBlock || resources.size() > maxBlock)
        return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(blockSize));
    out.insert(out.end(), ResourceBlockMagic, ResourceBlockMagic + 8);
    Put32(out, resources.size());
    std::uint64_t offset = headerSize;
    for (const AppendedResource& resource : resources) {
        Put16(out, resource.typeName.empty() ? resource.typeId : 0);
        PutText(out, resource.typeName);
        Put16(out, resource.name.empty() ? resource.nameId : 0);
        PutText(out, resource.name);
        Put32(out, offset);
        Put32(out, resource.data.size());
        offset += resource.data.size();
    }
    for (const AppendedResource& resource : resources)
        out.insert(out.end(), resource.data.begin(), resource.data.end());
    Put32(out, blockSize);
    Put32(out, 0);
    out.insert(out.end(), ResourceFooterMagic, ResourceFooterMagic + 8);
    return out;
}

std::size_t ProgramLength(std::span<const std::uint8_t> file)
{
    const std::size_t footer = ResourceFooterSize;
    if (file.size() < footer + 12 || std::memcmp(file.data() + file.size() - 8, ResourceFooterMagic, 8) != 0)
        return file.size();
    const std::uint8_t* size = file.data() + file.size() - footer;
    const std::size_t blockSize =
        std::size_t{size[0]} | std::size_t{size[1]} << 8 | std::size_t{size[2]} << 16 | std::size_t{size[3]} << 24;
    if (blockSize < footer + 12 || blockSize > file.size()
        || std::memcmp(file.data() + file.size() - blockSize, ResourceBlockMagic, 8) != 0)
        return file.size();
    return file.size() - blockSize;
}

} // namespace mkview
