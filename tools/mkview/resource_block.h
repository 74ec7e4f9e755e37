// The resource block that a prepared copy of a program carries at the end of
// its executable, found by the kernel before the program's built-in resources.
//
//   block start:  "W16RSRC1"  count (u32)
//                 count entries: typeId (u16, 0 when named)  typeName length (u16)
//                 and bytes  nameId (u16, 0 when named)  name length (u16) and
//                 bytes  dataOffset (u32, from the block start)  dataSize (u32)
//                 the data, one resource after another
//   footer:       blockSize (u32, the whole block, footer included)  0 (u32)
//                 "W16RSEND" -- the last 16 bytes of the file
//
// Every integer is little-endian; names are Windows-1252 bytes without a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mkview {

inline constexpr char ResourceBlockMagic[] = "W16RSRC1";
inline constexpr char ResourceFooterMagic[] = "W16RSEND";
inline constexpr std::size_t ResourceFooterSize = 16;

struct AppendedResource {
    std::uint16_t typeId = 0; // RT_ number, or 0 when typeName is set
    std::string typeName;
    std::uint16_t nameId = 0; // number, or 0 when name is set
    std::string name;
    std::vector<std::uint8_t> data;
};

// The whole block, footer included; nullopt when it cannot be written (a name
// longer than 65,535 bytes, or a block past 4 GiB).
std::optional<std::vector<std::uint8_t>> EncodeResourceBlock(std::span<const AppendedResource> resources);

// The length of `file` without the block that an earlier preparation appended
// (its footer names a block that starts inside the file with the block's magic),
// so that a prepared copy can serve as the viewer again; the whole length when
// the file carries no such block.
std::size_t ProgramLength(std::span<const std::uint8_t> file);

} // namespace mkview
