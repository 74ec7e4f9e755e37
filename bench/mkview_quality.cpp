// The preparing tool's side of bench/mkview_convert.sh: how near a prepared
// copy's picture (or any other picture) comes to the original, and what each
// of the quantiser's speeds costs and gives on one picture.
//
//   mkview_quality psnr ORIGINAL COPY-OR-PICTURE   prints the PSNR in dB
//   mkview_quality speeds PICTURE [BITS]           one line a speed: milliseconds and PSNR
#include "kernel/appended_resources.h"
#include "picture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Decode(const Bytes& file, mkview::RgbaImage& image, const char* path)
{
    mkview::PictureResult result = mkview::DecodePicture(file);
    if (const std::string* error = std::get_if<std::string>(&result)) {
        std::fprintf(stderr, "mkview_quality: %s: %s\n", path, error->c_str());
        return false;
    }
    image = std::move(std::get<mkview::RgbaImage>(result));
    return true;
}

// The picture a prepared copy carries, in the form of a BMP file for our reader.
bool PictureOfCopy(const Bytes& file, mkview::RgbaImage& image)
{
    std::string problem;
    const auto block = w16::ParseAppendedResources(file, file.size(), problem);
    if (!block)
        return false;
    for (const auto& entry : block->entries) {
        if (entry.typeId != 2)
            continue;
        const std::uint32_t bits = entry.data[14] | entry.data[15] << 8;
        const std::uint32_t pixelsAt = 14 + 40 + (bits == 24 ? 0 : 4u << bits);
        Bytes bmp{'B', 'M'};
        for (std::uint32_t value : {static_cast<std::uint32_t>(14 + entry.size), 0u, pixelsAt})
            for (int i = 0; i < 4; ++i)
                bmp.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        bmp.insert(bmp.end(), entry.data, entry.data + entry.size);
        return Decode(bmp, image, "the copy's picture");
    }
    return false;
}

// Over the three colours, the original laid over white as the tool lays it.
double Psnr(const mkview::RgbaImage& original, const mkview::RgbaImage& other)
{
    double sum = 0;
    const std::size_t count = static_cast<std::size_t>(original.width) * static_cast<std::size_t>(original.height);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned alpha = original.rgba[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const double want = (original.rgba[i * 4 + c] * alpha + 255.0 * (255 - alpha)) / 255.0;
            const double got = other.rgba[i * 4 + c];
            sum += (want - got) * (want - got);
        }
    }
    const double mse = sum / (static_cast<double>(count) * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

mkview::RgbaImage AsImage(const mkview::ReducedPicture& picture)
{
    mkview::RgbaImage image;
    image.width = picture.width;
    image.height = picture.height;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    image.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const mkview::Rgb colour = picture.bits == 24
            ? mkview::Rgb{picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2]}
            : picture.palette[picture.pixels[i]];
        std::memcpy(&image.rgba[i * 4], colour.data(), 3);
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "psnr") == 0) {
        mkview::RgbaImage original, other;
        const Bytes otherFile = ReadFile(argv[3]);
        if (!Decode(ReadFile(argv[2]), original, argv[2])
            || !(PictureOfCopy(otherFile, other) || Decode(otherFile, other, argv[3])))
            return 1;
        if (other.width != original.width || other.height != original.height) {
            std::fprintf(stderr, "mkview_quality: the pictures differ in size\n");
            return 1;
        }
        std::printf("%.2f\n", Psnr(original, other));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "speeds") == 0) {
        mkview::RgbaImage original;
        if (!Decode(ReadFile(argv[2]), original, argv[2]))
            return 1;
        const int bits = argc >= 4 ? std::atoi(argv[3]) : 8;
        std::printf("speed  ms (best of 3)  PSNR dB\n");
        for (int speed = 1; speed <= 10; ++speed) {
            double best = 1e9;
            double psnr = 0;
            for (int round = 0; round < 3; ++round) {
                std::string error;
                const auto start = std::chrono::steady_clock::now();
                const mkview::ReducedPicture reduced =
                    mkview::ReducePicture(original, bits, error, std::nullopt, speed);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                best = std::min(best, ms);
                if (!error.empty()) {
                    std::fprintf(stderr, "mkview_quality: %s\n", error.c_str());
                    return 1;
                }
                psnr = Psnr(original, AsImage(reduced));
            }
            std::printf("%5d  %16.0f  %7.2f%s\n", speed, best, psnr,
                speed == mkview::DefaultQuantiserSpeed ? "  <- the tool's" : "");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: mkview_quality psnr ORIGINAL COPY-OR-PICTURE | speeds PICTURE [BITS]\n");
    return 2;
}
