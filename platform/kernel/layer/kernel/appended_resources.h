// The resources a prepared copy of a program carries appended to its executable,
// found before the program's built-in ones.
//
// One block at the very end of the file; every integer is little-endian:
//
//   "W16RSRC1"  count (u32)  `count` entries, each:
//       type id (u16, 0 for a named type)  type name length (u16)  type name bytes
//       name id (u16, 0 for a named resource)  name length (u16)  name bytes
//       data offset (u32, from the block's start)  data size (u32)
//   data bytes
//   footer, the last 16 bytes of the file: block size (u32, the whole block with
//       the footer)  0 (u32)  "W16RSEND"
//
// Names are Windows-1252 without a NUL. An entry has either an id or a name for
// its type, and either an id or a name for itself, never both and never neither.
#pragma once

#include "kernel/resource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace w16 {

inline constexpr std::size_t kAppendedFooterSize = 16;

// A block read and checked: its entries point into its own copy of the bytes (or
// its read-only mapping of the file) and its own names, so it must outlive any
// instance it is added to.
struct AppendedResources {
    AppendedResources() = default;
    AppendedResources(const AppendedResources&) = delete;
    AppendedResources& operator=(const AppendedResources&) = delete;
    ~AppendedResources();

    std::vector<BYTE> block;        // the bytes, when copied
    std::span<const BYTE> mapping;  // the file's pages holding the block, when mapped
    std::vector<std::string> names; // sized once, before entries point into it
    std::vector<ResourceEntry> entries;
};

// The block size a footer gives, or 0 when `footer` (the file's last 16 bytes)
// is not a footer at all: a file that carries no block.
std::uint32_t AppendedBlockSize(std::span<const BYTE> footer);

// Reads the block from `tail`, the last bytes of a file of `fileSize` bytes.
// nullptr when the file carries no block (problem left empty) or when the block
// fails a check: then `problem` says which, in a few words.
std::unique_ptr<AppendedResources> ParseAppendedResources(std::span<const BYTE> tail, std::uint64_t fileSize,
    std::string& problem);

// Maps the block appended to the program file at `path` (the running program's
// by default) read-only and adds its resources to `instance` ahead of the
// built-in ones, as ResourceStorage::MappedFile: nothing of it is read until used.
// A broken block is ignored with one line on standard error; a file without one
// is no fault. TRUE when resources were added.
BOOL AddAppendedResources(HINSTANCE instance, const char* path = "/proc/self/exe");

} // namespace w16
