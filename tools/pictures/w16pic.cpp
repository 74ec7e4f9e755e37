// w16pic: turns a picture rendered from a vector source (an 8-bit PNG) into the
// device-independent bitmap file the resource compiler takes: either one bit per
// pixel, black at index 0 and white at index 1, every pixel darker than mid-grey
// black; or, given a palette of 16 colours, four bits per pixel, each pixel the
// palette's nearest colour.
#include "kernel/dib_rows.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> grey;      // luminance over white, one byte a pixel
    std::vector<std::array<int, 3>> rgb; // the colours, over black
};

std::uint32_t BigEndian(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int Paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "w16pic: %s\n", what.c_str());
    return false;
}

// Reads an 8-bit, non-interlaced PNG in grey, grey with alpha, RGB or RGBA,
// laying any transparency over white.
bool ReadPng(const std::string& path, Image& image)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(path + " cannot be read");
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin()))
        return Fail(path + " is not a PNG file");
    int colourType = -1;
    std::vector<std::uint8_t> compressed;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = BigEndian(&file[at]);
        if (length > file.size() - at - 12)
            return Fail(path + ": a chunk runs past the end of the file");
        std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const std::uint8_t* data = &file[at + 8];
        if (type == "IHDR" && length >= 13) {
            image.width = BigEndian(data);
            image.height = BigEndian(data + 4);
            colourType = data[9];
            if (data[8] != 8 || data[12] != 0)
                return Fail(path + ": only 8-bit, non-interlaced pictures are taken");
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    int channels = colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
    if (colourType < 0)
        return Fail(path + ": no header chunk (IHDR) before the picture data");
    if (!channels)
        return Fail(
            path + ": colour type " + std::to_string(colourType) + " is not taken (grey, RGB, with or without alpha)");
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096)
        return Fail(path + ": a size of " + std::to_string(image.width) + " x " + std::to_string(image.height)
            + " pixels; 1 to 4096 each way are taken");
    std::size_t stride = image.width * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK
        || rawSize != raw.size())
        return Fail(path + ": the picture data do not inflate to its size");
    std::vector<std::uint8_t> previous(stride, 0), row(stride);
    image.grey.resize(static_cast<std::size_t>(image.width) * image.height);
    image.rgb.resize(image.grey.size());
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* line = &raw[y * (stride + 1)];
        int filter = line[0];
        if (filter > 4)
            return Fail(path + ": row " + std::to_string(y) + " has an unknown filter " + std::to_string(filter));
        for (std::size_t i = 0; i < stride; ++i) {
            int left = i >= static_cast<std::size_t>(channels) ? row[i - static_cast<std::size_t>(channels)] : 0;
            int up = previous[i];
            int corner = i >= static_cast<std::size_t>(channels) ? previous[i - static_cast<std::size_t>(channels)] : 0;
            int predictor = filter == 1 ? left
                : filter == 2           ? up
                : filter == 3           ? (left + up) / 2
                : filter == 4           ? Paeth(left, up, corner)
                                        : 0;
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &row[x * static_cast<std::size_t>(channels)];
            int r = p[0], g = channels >= 3 ? p[1] : p[0], b = channels >= 3 ? p[2] : p[0];
            int a = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
            int luminance = (299 * r + 587 * g + 114 * b) / 1000;
            image.grey[y * image.width + x] = static_cast<std::uint8_t>((luminance * a + 255 * (255 - a)) / 255);
            image.rgb[y * image.width + x] = {r * a / 255, g * a / 255, b * a / 255};
        }
        previous = row;
    }
    return true;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The file header and the 40-byte information header of a bottom-up, uncompressed
// bitmap whose colour table of `colours` entries follows.
std::vector<std::uint8_t> BmpHeaders(const Image& image, int bitsPerPixel, std::uint32_t colours, std::uint32_t stride)
{
    std::uint32_t bits = stride * image.height;
    std::uint32_t offset = 14 + 40 + 4 * colours;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + bits);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, image.width);
    Put32(out, image.height); // bottom-up rows
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 0);
    Put32(out, bits);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, colours);
    return out;
}

std::vector<std::uint8_t> OneBitBmp(const Image& image)
{
    const auto stride = static_cast<std::uint32_t>(w16::DibStride(image.width, 1));
    std::vector<std::uint8_t> out = BmpHeaders(image, 1, 2, stride);
    // Black at index 0 and white at index 1: drawn with AND, white leaves the background alone.
    for (std::uint8_t v : {0, 0, 0, 0, 255, 255, 255, 0})
        out.push_back(v);
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::vector<std::uint8_t> line(stride, 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.grey[row * image.width + x] >= 128)
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

bool ReadPalette(const std::string& path, std::vector<std::array<int, 3>>& palette)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned value = 0;
        if (line.size() >= 7 && line[0] == '#' && std::sscanf(line.c_str() + 1, "%6x", &value) == 1)
            palette.push_back(
                {static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)});
    }
    if (palette.size() != 16)
        return Fail(path + ": a palette holds 16 colours, one #RRGGBB a line");
    return true;
}

std::vector<std::uint8_t> FourBitBmp(const Image& image, const std::vector<std::array<int, 3>>& palette)
{
    const auto stride = static_cast<std::uint32_t>(w16::DibStride(image.width, 4));
    std::vector<std::uint8_t> out = BmpHeaders(image, 4, 16, stride);
    for (const auto& c : palette) {
        out.push_back(static_cast<std::uint8_t>(c[2]));
        out.push_back(static_cast<std::uint8_t>(c[1]));
        out.push_back(static_cast<std::uint8_t>(c[0]));
        out.push_back(0);
    }
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::vector<std::uint8_t> line(stride, 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto& p = image.rgb[row * image.width + x];
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 16; ++i) {
                int dr = p[0] - palette[static_cast<std::size_t>(i)][0];
                int dg = p[1] - palette[static_cast<std::size_t>(i)][1];
                int db = p[2] - palette[static_cast<std::size_t>(i)][2];
                int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                }
            }
            line[x / 2] |= static_cast<std::uint8_t>(x % 2 ? best : best << 4);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string palettePath;
    if (argc == 5 && std::string(argv[1]) == "--palette") {
        palettePath = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: w16pic [--palette COLOURS.palette] PICTURE.png OUTPUT.bmp\n");
        return 2;
    }
    Image image;
    if (!ReadPng(argv[1], image))
        return 1;
    std::vector<std::array<int, 3>> palette;
    if (!palettePath.empty() && !ReadPalette(palettePath, palette))
        return 1;
    std::vector<std::uint8_t> bmp = palette.empty() ? OneBitBmp(image) : FourBitBmp(image, palette);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "w16pic: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
