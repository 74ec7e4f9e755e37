// The SZDD header and the LZSS decoder.
//
// The decoder writes straight into a block that holds the last 4096 expanded
// bytes in front of the new ones, so a match is a copy from a fixed distance
// behind the write pointer, and the window's blanks are the block's first
// 4096 bytes. Whole groups run without bounds checks while the input holds a
// whole group and the block and the promised length have room for eight of
// the longest matches; the rest goes item by item.
#include "lzexpand/szdd.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace w16 {

namespace {

constexpr BYTE Magic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr std::size_t GroupMaxOutput = 8 * SzddMaxMatch;
constexpr std::size_t GroupMaxInput = 1 + 8 * 2;
constexpr std::size_t WindowMask = SzddWindowSize - 1;

} // namespace

SzddHeader ReadSzddHeader(std::span<const BYTE> file)
{
    SzddHeader header;
    if (file.size() < sizeof Magic || !std::equal(std::begin(Magic), std::end(Magic), file.begin()))
        return header;
    if (file.size() < SzddHeaderSize) {
        header.kind = SzddKind::CutHeader;
        return header;
    }
    header.kind = file[8] == 'A' ? SzddKind::Compressed : SzddKind::UnknownMode;
    header.missingLastChar = static_cast<char>(file[9]);
    header.expandedLength = static_cast<DWORD>(file[10]) | (static_cast<DWORD>(file[11]) << 8)
        | (static_cast<DWORD>(file[12]) << 16) | (static_cast<DWORD>(file[13]) << 24);
    return header;
}

SzddResult ExpandSzddData(std::span<const BYTE> data, std::size_t length, const SzddSink& sink)
{
    // A short file needs no mebibyte; the slack keeps room for a whole group after every flush.
    std::vector<BYTE> block(SzddWindowSize + std::min(BlockSize, length) + GroupMaxOutput);
    std::fill_n(block.begin(), SzddWindowSize, BYTE{' '});
    BYTE* const base = block.data();
    BYTE* const fresh = base + SzddWindowSize;
    BYTE* const blockEnd = base + block.size();
    BYTE* out = fresh;
    const BYTE* in = data.data();
    const BYTE* const inEnd = in + data.size();
    std::size_t flushed = 0;
    // The window position of block[i] is (bias + i) mod 4096; unsigned wrap-around keeps it right.
    std::size_t bias = SzddWindowStart - SzddWindowSize;

    const auto produced = [&] { return flushed + static_cast<std::size_t>(out - fresh); };
    const auto distance = [&](std::size_t position) {
        const std::size_t here = (bias + static_cast<std::size_t>(out - base)) & WindowMask;
        return ((here - position - 1) & WindowMask) + 1; // 1..4096: the same slot is a whole window back
    };
    const auto flush = [&] {
        const std::size_t count = static_cast<std::size_t>(out - fresh);
        if (count == 0)
            return true;
        if (!sink(std::span<const BYTE>(fresh, count)))
            return false;
        flushed += count;
        std::memmove(base, out - SzddWindowSize, SzddWindowSize);
        out = fresh;
        bias = SzddWindowStart + flushed - SzddWindowSize;
        return true;
    };
    const auto finish = [&](SzddStatus status) {
        if (!flush())
            status = SzddStatus::SinkFailed;
        return SzddResult{status, produced()};
    };

    for (;;) {
        if (static_cast<std::size_t>(blockEnd - out) < GroupMaxOutput && !flush())
            return SzddResult{SzddStatus::SinkFailed, flushed};
        if (static_cast<std::size_t>(inEnd - in) >= GroupMaxInput && length - produced() >= GroupMaxOutput) {
            unsigned control = *in++;
            for (int item = 0; item < 8; ++item, control >>= 1) {
                if (control & 1) {
                    *out++ = *in++;
                    continue;
                }
                const std::size_t position = in[0] | (static_cast<std::size_t>(in[1] & 0xF0) << 4);
                const std::size_t count = (in[1] & 0x0Fu) + SzddMinMatch;
                in += 2;
                const std::size_t back = distance(position);
                const BYTE* from = out - back;
                if (back >= SzddMaxMatch) {
                    // The group's room covers the longest match, so copying 18 bytes whatever the
                    // length only scribbles on bytes that later items overwrite.
                    std::memcpy(out, from, 16);
                    std::memcpy(out + 16, from + 16, 2);
                } else {
                    for (std::size_t i = 0; i < count; ++i)
                        out[i] = from[i];
                }
                out += count;
            }
            continue;
        }
        // One group with every check; the block has room for it.
        if (in == inEnd)
            return finish(produced() == length ? SzddStatus::Complete : SzddStatus::Short);
        unsigned control = *in++;
        for (int item = 0; item < 8; ++item, control >>= 1) {
            if (in == inEnd)
                return finish(produced() == length ? SzddStatus::Complete : SzddStatus::Short);
            const std::size_t room = length - produced();
            if (control & 1) {
                if (room == 0)
                    return finish(SzddStatus::Long);
                *out++ = *in++;
                continue;
            }
            if (inEnd - in < 2)
                return finish(produced() == length ? SzddStatus::Complete : SzddStatus::Short);
            if (room == 0)
                return finish(SzddStatus::Long);
            const std::size_t position = in[0] | (static_cast<std::size_t>(in[1] & 0xF0) << 4);
            const std::size_t count = (in[1] & 0x0Fu) + SzddMinMatch;
            in += 2;
            const BYTE* from = out - distance(position);
            const std::size_t kept = std::min(count, room);
            for (std::size_t i = 0; i < kept; ++i)
                out[i] = from[i];
            out += kept;
            if (kept < count)
                return finish(SzddStatus::Long);
        }
    }
}

} // namespace w16
