// Decoding picture files into RGBA: PNG, JPEG and GIF through their libraries,
// BMP by our own reader. Every size is checked before pixels are allocated, so
// a small hostile file cannot ask for gigabytes.
//
// Sections: sizes and sniffing; PNG; JPEG; GIF; BMP.
#include "kernel/dib_rows.h"
#include "picture.h"

#include <gif_lib.h>
#include <png.h>
// jpeglib.h wants FILE and size_t declared before it.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <variant>

namespace mkview {

namespace {

// ---------------------------------------------------------------- sizes and sniffing

std::string CheckSize(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    if (width > MaxPictureSide || height > MaxPictureSide)
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels; a viewer picture is at most 32767 pixels wide and high (its size is a signed 16-bit number)";
    if (width * height > MaxPicturePixels)
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most "
            + std::to_string(MaxPicturePixels) + " pixels are prepared";
    return {};
}

RgbaImage Blank(int width, int height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return image;
}

bool StartsWith(std::span<const std::uint8_t> file, const char* magic, std::size_t length)
{
    return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
}

// ---------------------------------------------------------------- PNG

PictureResult DecodePng(std::span<const std::uint8_t> file)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
        return std::string("not a PNG file that can be read: ") + png.message;
    if (std::string refused = CheckSize(png.width, png.height); !refused.empty()) {
        png_image_free(&png);
        return refused;
    }
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image = Blank(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
        return std::string("not a PNG file that can be read: ") + png.message;
    return image;
}

// ---------------------------------------------------------------- JPEG

// The Exif block's TIFF header decides the byte order of every number in it.
std::uint32_t ExifNumber(std::span<const std::uint8_t> tiff, std::size_t at, int bytes, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::size_t from = at + static_cast<std::size_t>(bigEndian ? i : bytes - 1 - i);
        value = (value << 8) | tiff[from];
    }
    return value;
}

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // libjpeg's documented way out of a failed read: its caller never returns to it.
    std::longjmp(errors->jump, 1); // NOLINT(cert-err52-cpp)
}

// The library's warnings (a corrupt but readable stream) would go to standard error.
void JpegQuiet(j_common_ptr, int) {}

// Nothing with a destructor is made between setjmp and a longjmp back to it:
// the image and row buffers live in the caller.
bool ReadJpeg(std::span<const std::uint8_t> file, RgbaImage& image, std::vector<std::uint8_t>& row, int& orientation,
    std::string& error)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFail;
    errors.base.emit_message = JpegQuiet;
    if (setjmp(errors.jump)) { // NOLINT(cert-err52-cpp): where JpegFail comes back to
        jpeg_destroy_decompress(&info);
        error.assign("not a JPEG file that can be read: ").append(errors.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1)
            orientation = ExifOrientation(std::span<const std::uint8_t>(marker->data, marker->data_length));
    error = CheckSize(info.image_width, info.image_height);
    if (error.empty() && (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK))
        error = "a CMYK JPEG file is not read; save it in RGB";
    if (!error.empty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = Blank(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    row.resize(static_cast<std::size_t>(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        std::uint8_t* out = image.rgba.data() + y * static_cast<std::size_t>(image.width) * 4;
        for (std::size_t x = 0; x < info.output_width; ++x) {
            std::memcpy(out + x * 4, row.data() + x * 3, 3);
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

PictureResult DecodeJpeg(std::span<const std::uint8_t> file)
{
    RgbaImage image;
    std::vector<std::uint8_t> row;
    std::string error;
    int orientation = 1;
    if (!ReadJpeg(file, image, row, orientation, error))
        return error;
    return Oriented(std::move(image), orientation);
}

// ---------------------------------------------------------------- GIF

struct GifInput {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int wanted)
{
    GifInput* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t take = std::min(static_cast<std::size_t>(std::max(wanted, 0)), input->file.size() - input->at);
    std::memcpy(out, input->file.data() + input->at, take);
    input->at += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string GifError(int code)
{
    const char* text = GifErrorString(code);
    return std::string("not a GIF file that can be read: ") + (text ? text : "unknown error");
}

// The first picture of the file, laid on the logical screen; the rest of an
// animation is not read.
PictureResult DecodeGif(std::span<const std::uint8_t> file)
{
    GifInput input{file};
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadGifBytes, &code));
    if (!gif)
        return GifError(code);
    if (std::string refused = CheckSize(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
            static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
        !refused.empty())
        return refused;
    RgbaImage image = Blank(gif->SWidth, gif->SHeight);
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return GifError(gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            return std::string("the GIF file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &function, &extension) == GIF_ERROR)
                return GifError(gif->Error);
            if (function == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4 && (extension[1] & 1))
                transparent = extension[4];
            while (extension) {
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    return GifError(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return GifError(gif->Error);
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours)
            return std::string("the GIF picture has no colour table");
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > MaxPictureSide || desc.Height > MaxPictureSide)
            return std::string("the GIF picture's frame has an impossible size");
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        // Interlaced pictures come in four passes of rows.
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int row = desc.Interlace ? start[pass] : 0; row < desc.Height;
                 row += desc.Interlace ? step[pass] : 1) {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                    return GifError(gif->Error);
                const int y = desc.Top + row;
                if (y < 0 || y >= image.height)
                    continue;
                for (int column = 0; column < desc.Width; ++column) {
                    const int x = desc.Left + column;
                    const int index = line[static_cast<std::size_t>(column)];
                    if (x < 0 || x >= image.width || index == transparent || index >= colours->ColorCount)
                        continue;
                    const GifColorType& colour = colours->Colors[index];
                    std::uint8_t* out = image.rgba.data()
                        + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)
                              + static_cast<std::size_t>(x))
                            * 4;
                    out[0] = colour.Red;
                    out[1] = colour.Green;
                    out[2] = colour.Blue;
                    out[3] = 255;
                }
            }
        }
        return image;
    }
}

// ---------------------------------------------------------------- BMP

std::uint32_t Little(std::span<const std::uint8_t> file, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | file[at + static_cast<std::size_t>(i)];
    return value;
}

// One channel of a bit-field pixel, scaled to 0..255; `fallback` when the mask is empty.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t fallback)
{
    if (mask == 0)
        return fallback;
    const int shift = std::countr_zero(mask);
    const std::uint64_t top = (std::uint64_t{mask} >> shift);
    const std::uint64_t value = (std::uint64_t{pixel} & mask) >> shift;
    return static_cast<std::uint8_t>(value * 255 / top);
}

// Run-length compressed pixels of 8 or 4 bits, rows from the bottom up: a
// count and an index (4 bits: two indices taken in turn), or after a zero byte
// an end of row (0), the end (1), a jump right and up (2, dx, dy) or that many
// indices as they are, padded to an even length. Pixels that no run reaches
// show the table's first colour, as a bitmap cleared to index 0 does; runs past
// a row's end are cut there, and a file that stops early keeps what it drew.
RgbaImage DecodeRuns(std::span<const std::uint8_t> data, int width, int height, std::uint32_t bits,
    const std::vector<Rgb>& palette)
{
    RgbaImage image = Blank(width, height);
    auto colourOf = [&](std::uint32_t index) { return index < palette.size() ? palette[index] : Rgb{0, 0, 0}; };
    const Rgb background = colourOf(0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::memcpy(&image.rgba[i], background.data(), 3);
        image.rgba[i + 3] = 255;
    }
    long x = 0, row = 0; // row 0 is the bottom one
    auto put = [&](std::uint32_t index) {
        if (x < width && row < height) {
            const Rgb colour = colourOf(index);
            std::uint8_t* out =
                &image.rgba[(static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width)
                                + static_cast<std::size_t>(x))
                    * 4];
            std::memcpy(out, colour.data(), 3);
        }
        ++x;
    };
    std::size_t at = 0;
    while (at + 1 < data.size() && row < height) {
        const std::uint32_t count = data[at];
        const std::uint32_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (std::uint32_t i = 0; i < count && x < width; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= data.size())
                break;
            x += data[at];
            row += data[at + 1];
            at += 2;
        } else {
            const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (data.size() - at < bytes)
                break;
            for (std::uint32_t i = 0; i < value && x < width; ++i) {
                const std::uint32_t byte = data[at + (bits == 8 ? i : i / 2)];
                put(bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F));
            }
            at += (bytes + 1) / 2 * 2;
        }
    }
    return image;
}

// The header sizes a BMP file may carry: the old core header, the info header,
// its two Adobe extensions with masks (and alpha), OS/2's second one, and the
// version 4 and 5 headers with colour spaces.
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t HeaderSizes[] = {CoreHeaderSize, InfoHeaderSize, 52, 56, 64, 108, 124};
// Headers of this size and more hold the alpha mask after the three colour ones.
constexpr std::uint32_t AlphaMaskHeaderSize = 56;
constexpr std::size_t FileHeaderSize = 14;

// The compression field's forms.
constexpr std::uint32_t Uncompressed = 0;
constexpr std::uint32_t RunLength8 = 1;
constexpr std::uint32_t RunLength4 = 2;
constexpr std::uint32_t BitFields = 3;
constexpr std::uint32_t AlphaBitFields = 6;

struct BmpHeader {
    std::uint32_t pixelsAt = 0;
    std::uint32_t headerSize = 0;
    bool core = false;
    std::int64_t width = 0, height = 0; // the height made positive
    bool topDown = false;
    std::uint32_t bits = 0, compression = Uncompressed, coloursUsed = 0;
};

// The file header and the bitmap header, or why they are refused.
std::variant<BmpHeader, std::string> ReadBmpHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < FileHeaderSize + CoreHeaderSize || !StartsWith(file, "BM", 2))
        return std::string("not a BMP file: the file is too short for its headers");
    BmpHeader h;
    h.pixelsAt = Little(file, 10, 4);
    h.headerSize = Little(file, 14, 4);
    h.core = h.headerSize == CoreHeaderSize;
    if (std::find(std::begin(HeaderSizes), std::end(HeaderSizes), h.headerSize) == std::end(HeaderSizes))
        return "a BMP file with a " + std::to_string(h.headerSize) + "-byte header is not read";
    if (file.size() < FileHeaderSize + h.headerSize)
        return std::string("the BMP file ends inside its header");
    if (h.core) {
        h.width = Little(file, 18, 2);
        h.height = Little(file, 20, 2);
        h.bits = Little(file, 24, 2);
    } else {
        h.width = static_cast<std::int32_t>(Little(file, 18, 4));
        h.height = static_cast<std::int32_t>(Little(file, 22, 4));
        h.bits = Little(file, 28, 2);
        h.compression = Little(file, 30, 4);
        h.coloursUsed = Little(file, 46, 4);
    }
    h.topDown = h.height < 0;
    h.height = h.height < 0 ? -h.height : h.height;
    if (h.width < 0)
        return std::string("the BMP file gives a negative width");
    if (std::string refused = CheckSize(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.height));
        !refused.empty())
        return refused;
    return h;
}

// The colour masks of a bit-field file (inside a header of 52 bytes or more,
// else behind a 40-byte one, where the colour table then begins after them),
// the fixed ones of an uncompressed 16- or 32-bit file; refusals of a form or
// depth that is not read.
std::string ReadMasks(std::span<const std::uint8_t> file, const BmpHeader& h, std::uint32_t (&masks)[4],
    std::size_t& tableAt)
{
    if (h.compression == BitFields || h.compression == AlphaBitFields) {
        if (h.bits != 16 && h.bits != 32)
            return "the BMP file has colour masks for a depth other than 16 or 32 bits";
        const std::size_t count = h.compression == AlphaBitFields ? 4 : 3;
        if (h.headerSize == InfoHeaderSize) {
            if (file.size() - tableAt < count * 4)
                return "the BMP file ends inside its colour masks";
            for (std::size_t i = 0; i < count; ++i)
                masks[i] = Little(file, tableAt + i * 4, 4);
            tableAt += count * 4;
        } else {
            for (std::size_t i = 0; i < 3; ++i)
                masks[i] = Little(file, FileHeaderSize + InfoHeaderSize + i * 4, 4);
            if (h.headerSize >= AlphaMaskHeaderSize)
                masks[3] = Little(file, FileHeaderSize + InfoHeaderSize + 12, 4);
        }
    } else if (h.compression == RunLength8 || h.compression == RunLength4) {
        if (h.bits != (h.compression == RunLength8 ? 8u : 4u))
            return "a run-length compressed BMP file of " + std::to_string(h.bits)
                + " bits a pixel is not read (runs are of " + (h.compression == RunLength8 ? "8" : "4")
                + "-bit pixels)";
        if (h.topDown)
            return "a run-length compressed BMP file cannot run from the top down";
    } else if (h.compression != Uncompressed) {
        return "a BMP file compressed in form " + std::to_string(h.compression) + " is not read";
    } else if (h.bits == 16) {
        // Five bits each of red, green and blue.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (h.bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return "a BMP file of " + std::to_string(h.bits) + " bits a pixel is not read";
    return {};
}

// The colour table of a file of 8 bits a pixel or fewer: three bytes an entry
// after a core header, else four.
std::string ReadPalette(std::span<const std::uint8_t> file, const BmpHeader& h, std::size_t tableAt,
    std::vector<Rgb>& palette)
{
    if (h.bits > 8)
        return {};
    const std::size_t most = std::size_t{1} << h.bits;
    const std::size_t count = h.coloursUsed == 0 || h.coloursUsed > most ? most : h.coloursUsed;
    const std::size_t entry = h.core ? 3 : 4;
    if (tableAt > file.size() || (file.size() - tableAt) / entry < count)
        return "the BMP file ends inside its colour table";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = tableAt + i * entry;
        palette.push_back(Rgb{file[at + 2], file[at + 1], file[at]});
    }
    return {};
}

// The rows of an uncompressed file, whose size has been checked against the file.
RgbaImage DecodeRows(std::span<const std::uint8_t> file, const BmpHeader& h, std::size_t stride,
    const std::uint32_t (&masks)[4], const std::vector<Rgb>& palette)
{
    RgbaImage image = Blank(static_cast<int>(h.width), static_cast<int>(h.height));
    for (std::int64_t y = 0; y < h.height; ++y) {
        const std::int64_t fileRow = h.topDown ? y : h.height - 1 - y;
        const std::size_t rowAt = h.pixelsAt + static_cast<std::size_t>(fileRow * static_cast<std::int64_t>(stride));
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y * h.width) * 4;
        for (std::int64_t x = 0; x < h.width; ++x, out += 4) {
            const std::size_t ux = static_cast<std::size_t>(x);
            out[3] = 255;
            if (h.bits <= 8) {
                const std::uint32_t index = w16::DibIndexAt(&file[rowAt], ux, h.bits);
                // An index past a short colour table shows black, as the platform draws it.
                const Rgb colour = index < palette.size() ? palette[index] : Rgb{0, 0, 0};
                std::memcpy(out, colour.data(), 3);
            } else if (h.bits == 24) {
                const std::size_t at = rowAt + ux * 3;
                out[0] = file[at + 2];
                out[1] = file[at + 1];
                out[2] = file[at];
            } else {
                const std::uint32_t pixel = Little(file, rowAt + ux * h.bits / 8, static_cast<int>(h.bits / 8));
                out[0] = Channel(pixel, masks[0], 0);
                out[1] = Channel(pixel, masks[1], 0);
                out[2] = Channel(pixel, masks[2], 0);
                out[3] = Channel(pixel, masks[3], 255);
            }
        }
    }
    return image;
}

} // namespace

int ExifOrientation(std::span<const std::uint8_t> app1)
{
    constexpr std::size_t header = 6; // "Exif" and two zero bytes
    if (app1.size() < header + 8 || std::memcmp(app1.data(), "Exif\0\0", header) != 0)
        return 1;
    const std::span<const std::uint8_t> tiff = app1.subspan(header);
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    if (ExifNumber(tiff, 2, 2, bigEndian) != 42)
        return 1;
    const std::uint32_t ifd = ExifNumber(tiff, 4, 4, bigEndian);
    if (ifd > tiff.size() || tiff.size() - ifd < 2)
        return 1;
    const std::uint32_t entries = ExifNumber(tiff, ifd, 2, bigEndian);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (entry > tiff.size() || tiff.size() - entry < 12)
            return 1;
        constexpr std::uint32_t orientationTag = 0x0112, shortType = 3;
        if (ExifNumber(tiff, entry, 2, bigEndian) != orientationTag)
            continue;
        if (ExifNumber(tiff, entry + 2, 2, bigEndian) != shortType || ExifNumber(tiff, entry + 4, 4, bigEndian) != 1)
            return 1;
        const std::uint32_t value = ExifNumber(tiff, entry + 8, 2, bigEndian);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

RgbaImage Oriented(RgbaImage image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return image;
    const int w = image.width, h = image.height;
    const bool turned = orientation >= 5; // the sides change places
    RgbaImage out;
    out.width = turned ? h : w;
    out.height = turned ? w : h;
    out.rgba.resize(image.rgba.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Where the stored pixel of each shown one lies, for the eight ways a camera was held.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width)
                                      + static_cast<std::size_t>(x))
                            * 4],
                &image.rgba[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx))
                    * 4],
                4);
        }
    return out;
}

PictureResult DecodeBmp(std::span<const std::uint8_t> file)
{
    std::variant<BmpHeader, std::string> read = ReadBmpHeader(file);
    if (const std::string* refused = std::get_if<std::string>(&read))
        return *refused;
    const BmpHeader& h = std::get<BmpHeader>(read);
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t tableAt = FileHeaderSize + h.headerSize;
    if (std::string refused = ReadMasks(file, h, masks, tableAt); !refused.empty())
        return refused;
    std::vector<Rgb> palette;
    if (std::string refused = ReadPalette(file, h, tableAt, palette); !refused.empty())
        return refused;

    if (h.compression == RunLength8 || h.compression == RunLength4) {
        if (h.pixelsAt > file.size())
            return std::string("the BMP file is shorter than its pixels");
        return DecodeRuns(file.subspan(h.pixelsAt), static_cast<int>(h.width), static_cast<int>(h.height), h.bits,
            palette);
    }
    const std::uint64_t stride = w16::DibStride(static_cast<std::size_t>(h.width), h.bits);
    if (h.pixelsAt > file.size() || (file.size() - h.pixelsAt) / stride < static_cast<std::uint64_t>(h.height))
        return std::string("the BMP file is shorter than its pixels");
    RgbaImage image = DecodeRows(file, h, stride, masks, palette);
    // Many writers leave the alpha bits zero; a picture that is wholly
    // transparent was meant to be opaque.
    bool anyAlpha = false;
    for (std::size_t i = 3; i < image.rgba.size() && !anyAlpha; i += 4)
        anyAlpha = image.rgba[i] != 0;
    if (!anyAlpha)
        for (std::size_t i = 3; i < image.rgba.size(); i += 4)
            image.rgba[i] = 255;
    return image;
}

PictureResult DecodePicture(std::span<const std::uint8_t> file)
{
    if (StartsWith(file, "\x89PNG\r\n\x1a\n", 8))
        return DecodePng(file);
    if (StartsWith(file, "\xff\xd8\xff", 3))
        return DecodeJpeg(file);
    if (StartsWith(file, "GIF87a", 6) || StartsWith(file, "GIF89a", 6))
        return DecodeGif(file);
    if (StartsWith(file, "BM", 2))
        return DecodeBmp(file);
    return std::string("not a picture file that can be read (PNG, JPEG, GIF or BMP)");
}

} // namespace mkview
