// The icon block: a program file's icons in a form that a reader finds in the
// file itself, for whoever shows the program (a desktop entry wants its icon).
//
// A program's resource table is a C++ table that nothing outside the running
// program can find, so the resource compiler writes the program's icons a
// second time as one block of bytes in an ELF section of their own, and a tool
// that prepares a copy of a program may append another block after the ELF
// image with a footer that points at it. All numbers are little-endian.
//
//   block:   "W16ICONS"  version (u16, 1)  count (u16)  size (u32, the whole
//            block, this header included), then `count` entries
//   entry:   id (u16, 0 for a named icon)  name length (u16, 0 for a numbered
//            one)  name bytes (no NUL)  data size (u32)  data (a whole .ico file)
//   footer:  the last 24 bytes of the file: block offset (u64)  block size (u64)
//            "W16ICEND"
//
// The linker joins the sections of every object that carries icons, each
// started at a multiple of 8 bytes from the section's start, so a section may
// hold several blocks with zero bytes between them.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace w16 {

inline constexpr char IconSectionName[] = "w16icons";
inline constexpr std::size_t IconSectionAlignment = 8;
inline constexpr std::size_t IconBlockHeaderSize = 16;
inline constexpr std::size_t IconFooterSize = 24;

struct IconBlockEntry {
    WORD id = 0;      // the icon's number, or 0 when it is named
    std::string name; // empty when numbered
    std::span<const BYTE> data;
};

struct EncodedIconBlock {
    std::vector<BYTE> bytes;
    // Where each entry's data starts in `bytes`, so a resource table can point
    // into the block instead of holding the icon twice.
    std::vector<std::size_t> dataOffsets;
};

// nullopt when the entries cannot be written: more than 65,535 of them, a name
// longer than 65,535 bytes, or a block past 4 GiB.
std::optional<EncodedIconBlock> EncodeIconBlock(std::span<const IconBlockEntry> entries);

// The footer that points at a block appended at `offset`.
std::vector<BYTE> EncodeIconFooter(std::uint64_t offset, std::uint64_t size);

// Every entry of the blocks in `bytes`, in order: one block, or a section's
// blocks with their padding. nullopt when anything in them is malformed, so that
// an icon's number never shifts because a block before it was skipped. The
// entries' data point into `bytes`.
std::optional<std::vector<IconBlockEntry>> ReadIconBlocks(std::span<const BYTE> bytes);

struct IconFooter {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The footer at the end of a file of `fileSize` bytes whose last IconFooterSize
// bytes are `tail`; nullopt when there is none or it points outside the file.
std::optional<IconFooter> ReadIconFooter(std::span<const BYTE> tail, std::uint64_t fileSize);

} // namespace w16
