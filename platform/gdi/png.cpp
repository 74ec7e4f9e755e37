// PNG encoding with zlib: one IHDR, one IDAT of unfiltered RGB or RGBA rows, IEND.
#include "gdi/png.h"

#include <zlib.h>

#include <fstream>

namespace w16 {

namespace {

void PutBigEndian(std::vector<BYTE>& out, DWORD v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(v >> shift));
}

void PutChunk(std::vector<BYTE>& out, const char (&type)[5], const std::vector<BYTE>& data)
{
    PutBigEndian(out, static_cast<DWORD>(data.size()));
    std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The check value covers the type and the data.
    uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutBigEndian(out, static_cast<DWORD>(crc));
}

// The file around rows already laid out with their filter bytes.
std::vector<BYTE> PackPng(int width, int height, BYTE colourType, const std::vector<BYTE>& raw)
{
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<BYTE> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<BYTE> header;
    PutBigEndian(header, static_cast<DWORD>(width));
    PutBigEndian(header, static_cast<DWORD>(height));
    header.insert(header.end(), {8, colourType, 0, 0, 0}); // 8 bits, deflate, no filter set, no interlace

    std::vector<BYTE> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace

std::vector<BYTE> EncodePng(const Surface& surface)
{
    const auto width = static_cast<std::size_t>(surface.Width());
    std::vector<BYTE> raw;
    raw.reserve((1 + 3 * width) * static_cast<std::size_t>(surface.Height()));
    for (int y = 0; y < surface.Height(); ++y) {
        raw.push_back(0); // filter: none
        for (Pixel p : surface.Row(y)) {
            raw.push_back(static_cast<BYTE>(p >> 16));
            raw.push_back(static_cast<BYTE>(p >> 8));
            raw.push_back(static_cast<BYTE>(p));
        }
    }
    return PackPng(surface.Width(), surface.Height(), 2, raw); // truecolour
}

std::vector<BYTE> EncodePngArgb(int width, int height, const std::uint32_t* argb)
{
    if (width <= 0 || height <= 0 || !argb)
        return {};
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<BYTE> raw;
    raw.reserve((1 + 4 * w) * h);
    for (std::size_t i = 0; i < w * h; ++i) {
        if (i % w == 0)
            raw.push_back(0); // filter: none
        std::uint32_t p = argb[i];
        raw.insert(raw.end(),
            {static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p), static_cast<BYTE>(p >> 24)});
    }
    return PackPng(width, height, 6, raw); // truecolour with alpha
}

bool WritePng(const Surface& surface, const std::string& path)
{
    std::vector<BYTE> png = EncodePng(surface);
    if (png.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file.flush());
}

} // namespace w16
