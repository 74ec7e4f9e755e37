// Reading the pictures that a viewer copy is prepared from: PNG, JPEG and GIF
// through their libraries, BMP by a reader of our own; and reducing a picture to
// the colours of a device-independent bitmap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mkview {

// Width and height of the picture record are signed 16-bit numbers.
inline constexpr int MaxPictureSide = 32767;
// A bound on memory: 64 million pixels (a 4 × 1080p photograph is 8 million).
inline constexpr std::size_t MaxPicturePixels = std::size_t{1} << 26;

// Top row first, four bytes a pixel: red, green, blue, straight alpha.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Either the picture or one line saying why there is none.
using PictureResult = std::variant<RgbaImage, std::string>;

// Decodes a whole picture file, whatever its name: the format is known by its
// first bytes. A picture wider or taller than MaxPictureSide, or of more than
// MaxPicturePixels, is refused before its pixels are decoded.
PictureResult DecodePicture(std::span<const std::uint8_t> file);
PictureResult DecodeBmp(std::span<const std::uint8_t> file);

// The orientation (1 to 8, as Exif numbers them; 1 is upright) that a JPEG
// file's APP1 block gives, its marker and length not included; 1 for a block
// that is not Exif or gives none.
int ExifOrientation(std::span<const std::uint8_t> app1);
// The picture turned and flipped upright from the way a camera held in
// `orientation` stored it: 6 turns it a quarter clockwise, 8 anticlockwise.
RgbaImage Oriented(RgbaImage image, int orientation);

// The size within `boxWidth` × `boxHeight` that keeps the picture's proportions;
// a picture that fits already keeps its size.
std::pair<int, int> FitSize(int width, int height, int boxWidth, int boxHeight);
// The picture scaled to `width` × `height` with a Lanczos filter of three lobes,
// widened as the picture shrinks so that fine detail averages out, not aliases.
RgbaImage Scaled(const RgbaImage& image, int width, int height);
// The size of the screen that DISPLAY names, less its panels (the window
// manager's work area) where one is published, or 1024 × 768 when there is
// no display to ask; asked once a run.
std::pair<int, int> ScreenSize();

using Rgb = std::array<std::uint8_t, 3>;

// A picture in the form the viewer draws: 1, 4 or 8 bits with a palette of
// 2^bits entries (one index a byte here), or 24 bits (three bytes a pixel,
// red first). Rows top first.
struct ReducedPicture {
    int width = 0;
    int height = 0;
    int bits = 24;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> pixels;
    std::uint16_t reservedIndex = 0; // where the reserved colour stands in the palette
};

// Lays the picture over white, then for 1, 4 and 8 bits chooses the palette and
// dithers to it. For 24 bits, `palette` holds 256 colours that stand for the
// picture, for a palette background. `reserved`, when given, is kept in the
// palette exactly, at `reservedIndex`. `error` is set when the quantiser fails.
// `speed` is the quantiser's: 1 slowest, 10 fastest. 5, not libimagequant's own
// 4, by measurement on photographs (bench/mkview_convert.sh prints the table):
// a tenth faster at a twentieth of a decibel less; from 6 on, a decibel is lost.
inline constexpr int DefaultQuantiserSpeed = 5;
ReducedPicture ReducePicture(const RgbaImage& image, int bits, std::string& error,
    const std::optional<Rgb>& reserved = std::nullopt, int speed = DefaultQuantiserSpeed);

// The device-independent bitmap of a resource: a 40-byte header, the colour
// table (none for 24 bits), the rows bottom-up, each padded to four bytes.
std::vector<std::uint8_t> EncodeDib(const ReducedPicture& picture);

// A .ico file of one 32 × 32, 8-bit picture with its mask: the picture scaled
// to fit, keeping its shape, and transparent around it.
std::vector<std::uint8_t> MakeIcon(const RgbaImage& image, std::string& error);

} // namespace mkview
