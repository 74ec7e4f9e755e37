// Fuzzes the preparing tool's picture readers: any bytes, taken as a PNG, JPEG
// (with its Exif orientation), GIF or BMP file (run-length compressed too; the
// format chosen by the first bytes, as the tool does), are read without a crash or a read outside them; a picture that
// comes out is whole and within the viewer's sizes, and survives the reduction and the icon.
#include "picture.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

fuzzreach::Reach Decoded("a picture decoded");
fuzzreach::Reach Reduced("a small picture reduced to 16 colours");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    const std::span<const std::uint8_t> file(data, size);
    mkview::PictureResult result = mkview::DecodePicture(file);
    // The BMP reader and the Exif reader are our own: they also get every input as it stands.
    mkview::DecodeBmp(file);
    const int orientation = mkview::ExifOrientation(file);
    if (orientation < 1 || orientation > 8)
        std::abort();
    const mkview::RgbaImage* image = std::get_if<mkview::RgbaImage>(&result);
    if (!image) {
        Refused.Hit();
        return 0;
    }
    Decoded.Hit();
    if (image->width <= 0 || image->height <= 0 || image->width > mkview::MaxPictureSide
        || image->height > mkview::MaxPictureSide
        || image->rgba.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
        std::abort();
    // Small pictures only: the quantiser's cost grows with the pixels, not with the input.
    if (image->rgba.size() <= 64 * 64 * 4) {
        std::string error;
        const mkview::ReducedPicture reduced = mkview::ReducePicture(*image, 4, error);
        if (error.empty() && mkview::EncodeDib(reduced).size() < 40 + 64)
            std::abort();
        if (error.empty())
            Reduced.Hit();
        mkview::MakeIcon(*image, error);
    }
    return 0;
}
