// The row layout of a device-independent bitmap, for every reader and writer of
// one: the icon decoder here, GDI's DIB decoder, the resource compiler, the
// picture tools and the viewer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w16 {

// Bytes in one stored row: every row is padded to a whole 32-bit word.
constexpr std::size_t DibStride(std::size_t width, std::size_t bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// The colour index of pixel `x` in a row of 1, 2, 4 or 8 bits per pixel; the
// leftmost pixel of each byte sits in its highest bits.
constexpr unsigned DibIndexAt(const std::uint8_t* row, std::size_t x, unsigned bitsPerPixel)
{
    const std::size_t bit = x * bitsPerPixel;
    return (static_cast<unsigned>(row[bit / 8]) >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
}

} // namespace w16
