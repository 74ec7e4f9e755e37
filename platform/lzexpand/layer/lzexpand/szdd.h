// The SZDD compressed form: its header and the LZSS decoder, over bytes in
// memory, so that the file calls, the tests and the fuzzer share one decoder.
//
// A file is: "SZDD" 0x88 0xF0 0x27 0x33, the mode byte 'A', the character
// that the '_' at the end of the file's name replaced (0 when none), the
// expanded length (32 bits, little-endian), then the data. The data are groups
// of one control byte and eight items, its bits read from the lowest: 1 is a
// literal byte, 0 a match of two bytes, the low byte of a 12-bit window
// position, then the position's top four bits over the length less 3. The
// window is 4096 bytes, blanks at first, written from position 4096 - 16.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace w16 {

inline constexpr std::size_t SzddHeaderSize = 14;
inline constexpr std::size_t SzddWindowSize = 4096;
inline constexpr std::size_t SzddWindowStart = SzddWindowSize - 16;
inline constexpr std::size_t SzddMinMatch = 3;
inline constexpr std::size_t SzddMaxMatch = 18;

enum class SzddKind {
    Plain,       // not compressed: copied as it is
    Compressed,  // mode 'A'
    UnknownMode, // the magic, then a mode we cannot expand
    CutHeader,   // the magic, then less than a whole header
};

struct SzddHeader {
    SzddKind kind = SzddKind::Plain;
    char missingLastChar = 0;
    DWORD expandedLength = 0;
};

SzddHeader ReadSzddHeader(std::span<const BYTE> file);

enum class SzddStatus {
    Complete, // the data gave exactly the promised length
    Short,    // the data ended before the promised length
    Long,     // the data held more than the promised length
    SinkFailed,
};

struct SzddResult {
    SzddStatus status = SzddStatus::Complete;
    std::size_t written = 0; // never more than the promised length
};

// Takes each block of expanded bytes in order; false stops the expansion.
using SzddSink = std::function<bool(std::span<const BYTE>)>;

// Expands the data that follow the header (`data` starts after it) into
// `sink`, in blocks of up to about a mebibyte, writing at most `length` bytes.
// Bytes at the end that make no whole item (a lone control byte, half a
// match) give nothing and are not a fault.
SzddResult ExpandSzddData(std::span<const BYTE> data, std::size_t length, const SzddSink& sink);

} // namespace w16
