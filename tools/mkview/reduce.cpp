// Reducing a picture to the viewer's bit depths with libimagequant, and writing
// it as a device-independent bitmap and as a 32 × 32 icon.
#include "kernel/dib_rows.h"
#include "picture.h"

#include <algorithm>
#include <cstring>
#include <libimagequant.h>
#include <memory>
#include <optional>

namespace mkview {

namespace {

// The 24-bit picture's palette only stands for its colours (for a palette
// background): a copy of about this many pixels tells them as well as the whole.
constexpr std::size_t PaletteSamplePixels = 256 * 1024;

// Every `step`-th pixel of every `step`-th row.
std::vector<std::uint8_t> Subsampled(const std::vector<std::uint8_t>& rgba, int width, int height, int step,
    int& sampledWidth, int& sampledHeight)
{
    sampledWidth = (width + step - 1) / step;
    sampledHeight = (height + step - 1) / step;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(sampledWidth) * static_cast<std::size_t>(sampledHeight) * 4);
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            const std::uint8_t* p =
                &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))
                    * 4];
            out.insert(out.end(), p, p + 4);
        }
    return out;
}

// The entry nearest `colour`, made exactly it: the quantiser keeps a fixed
// colour, but may round it on its way through its own colour space.
std::uint16_t PinColour(std::vector<Rgb>& palette, const Rgb& colour)
{
    std::size_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int distance = 0;
        for (std::size_t c = 0; c < 3; ++c)
            distance += (palette[i][c] - colour[c]) * (palette[i][c] - colour[c]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (palette.empty())
        palette.push_back(colour);
    palette[best] = colour;
    return static_cast<std::uint16_t>(best);
}

struct LiqAttrFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct LiqImageFree {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct LiqResultFree {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Palette and indices for `rgba` (width × height) in at most `colours` colours,
// dithered; false when the quantiser gives up.
bool Quantise(const std::vector<std::uint8_t>& rgba, int width, int height, int colours, bool remap,
    std::vector<Rgb>& palette, std::vector<std::uint8_t>& indices, const std::optional<Rgb>& reserved = std::nullopt,
    int speed = DefaultQuantiserSpeed)
{
    std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), colours) != LIQ_OK || liq_set_speed(attr.get(), speed) != LIQ_OK)
        return false;
    std::unique_ptr<liq_image, LiqImageFree> image(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    if (!image)
        return false;
    if (reserved
        && liq_image_add_fixed_color(image.get(), liq_color{(*reserved)[0], (*reserved)[1], (*reserved)[2], 255})
            != LIQ_OK)
        return false;
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        return false;
    std::unique_ptr<liq_result, LiqResultFree> result(raw);
    if (remap) {
        liq_set_dithering_level(result.get(), 1.0f);
        indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
            return false;
    }
    // Read after remapping: the quantiser refines its palette while it dithers.
    const liq_palette* chosen = liq_get_palette(result.get());
    palette.clear();
    for (unsigned i = 0; i < chosen->count; ++i)
        palette.push_back(Rgb{chosen->entries[i].r, chosen->entries[i].g, chosen->entries[i].b});
    return true;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bits, std::uint32_t imageSize)
{
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0); // uncompressed
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0); // every colour of the table is used
    Put32(out, 0);
}

void PutColourTable(std::vector<std::uint8_t>& out, const std::vector<Rgb>& palette, std::size_t entries)
{
    for (std::size_t i = 0; i < entries; ++i) {
        const Rgb colour = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        out.push_back(colour[2]);
        out.push_back(colour[1]);
        out.push_back(colour[0]);
        out.push_back(0);
    }
}

std::size_t Stride(int width, int bits)
{
    return w16::DibStride(static_cast<std::size_t>(width), static_cast<std::size_t>(bits));
}

} // namespace

ReducedPicture ReducePicture(const RgbaImage& image, int bits, std::string& error, const std::optional<Rgb>& reserved,
    int speed)
{
    ReducedPicture out;
    out.width = image.width;
    out.height = image.height;
    out.bits = bits;
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // The viewer has no transparency: whatever is see-through shows white.
    std::vector<std::uint8_t> opaque(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned alpha = image.rgba[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c)
            opaque[i * 4 + c] =
                static_cast<std::uint8_t>((image.rgba[i * 4 + c] * alpha + 255 * (255 - alpha) + 127) / 255);
        opaque[i * 4 + 3] = 255;
    }
    if (bits == 24) {
        out.pixels.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(&out.pixels[i * 3], &opaque[i * 4], 3);
        std::vector<std::uint8_t> unused;
        int step = 1;
        while (count / (static_cast<std::size_t>(step) * static_cast<std::size_t>(step)) > PaletteSamplePixels)
            ++step;
        int sampledWidth = image.width, sampledHeight = image.height;
        const std::vector<std::uint8_t> sample =
            step == 1 ? opaque : Subsampled(opaque, image.width, image.height, step, sampledWidth, sampledHeight);
        if (!Quantise(sample, sampledWidth, sampledHeight, 256, false, out.palette, unused, reserved, speed))
            error = "the picture's colours could not be summed up in a palette";
    } else if (!Quantise(opaque, image.width, image.height, 1 << bits, true, out.palette, out.pixels, reserved,
                   speed)) {
        error = "the picture could not be reduced to " + std::to_string(1 << bits) + " colours";
    }
    if (reserved && error.empty())
        out.reservedIndex = PinColour(out.palette, *reserved);
    out.palette.resize(bits == 24 ? 256 : std::size_t{1} << bits, Rgb{0, 0, 0});
    return out;
}

std::vector<std::uint8_t> EncodeDib(const ReducedPicture& picture)
{
    const std::size_t stride = Stride(picture.width, picture.bits);
    const std::size_t height = static_cast<std::size_t>(picture.height);
    const std::size_t width = static_cast<std::size_t>(picture.width);
    std::vector<std::uint8_t> out;
    out.reserve(40 + 1024 + stride * height);
    PutInfoHeader(out, picture.width, picture.height, picture.bits, static_cast<std::uint32_t>(stride * height));
    if (picture.bits != 24)
        PutColourTable(out, picture.palette, std::size_t{1} << picture.bits);
    for (std::size_t row = height; row-- > 0;) {
        const std::size_t start = out.size();
        out.resize(start + stride, 0);
        std::uint8_t* line = out.data() + start;
        if (picture.bits == 24) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* rgb = &picture.pixels[(row * width + x) * 3];
                line[x * 3] = rgb[2];
                line[x * 3 + 1] = rgb[1];
                line[x * 3 + 2] = rgb[0];
            }
            continue;
        }
        const std::size_t bits = static_cast<std::size_t>(picture.bits);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bitAt = x * bits;
            line[bitAt / 8] = static_cast<std::uint8_t>(
                line[bitAt / 8] | (picture.pixels[row * width + x] << (8 - bits - bitAt % 8)));
        }
    }
    return out;
}

std::vector<std::uint8_t> MakeIcon(const RgbaImage& image, std::string& error)
{
    constexpr int side = 32;
    // The picture scaled to fit the square, its shape kept, by averaging the
    // source pixels under each icon pixel (weighted by their alpha).
    const int longer = std::max(image.width, image.height);
    const int fitWidth = std::max(1, (image.width * side + longer / 2) / longer);
    const int fitHeight = std::max(1, (image.height * side + longer / 2) / longer);
    const int left = (side - fitWidth) / 2;
    const int top = (side - fitHeight) / 2;
    std::vector<std::uint8_t> rgba(side * side * 4, 0);
    for (int ty = 0; ty < fitHeight; ++ty) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(ty) * image.height / fitHeight);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(ty + 1) * image.height / fitHeight));
        for (int tx = 0; tx < fitWidth; ++tx) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(tx) * image.width / fitWidth);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(tx + 1) * image.width / fitWidth));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)
                                                        + static_cast<std::size_t>(x0))
                    * 4];
                for (int x = x0; x < x1; ++x, p += 4) {
                    sum[0] += std::uint64_t{p[0]} * p[3];
                    sum[1] += std::uint64_t{p[1]} * p[3];
                    sum[2] += std::uint64_t{p[2]} * p[3];
                    sum[3] += p[3];
                }
            }
            const std::uint64_t area = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
            std::uint8_t* out = &rgba[static_cast<std::size_t>((top + ty) * side + left + tx) * 4];
            // A pixel less than half covered is cut out by the mask.
            if (sum[3] * 2 < area * 255)
                continue;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(sum[c] / sum[3]);
            out[3] = 255;
        }
    }
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;
    // Index 255 stays black for the pixels under the mask: a masked pixel of
    // any other colour would invert the screen beneath it.
    if (!Quantise(rgba, side, side, 255, true, palette, indices)) {
        error = "the icon's colours could not be chosen";
        return {};
    }
    palette.resize(256, Rgb{0, 0, 0});
    palette[255] = Rgb{0, 0, 0};

    constexpr std::size_t maskStride = 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(40 + 256 * 4 + side * side + maskStride * side);
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1); // an icon file
    Put16(out, 1); // one picture
    out.push_back(side);
    out.push_back(side);
    out.push_back(0); // 256 colours
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, imageSize);
    Put32(out, 22);
    // The picture's header counts the mask's rows in its height.
    PutInfoHeader(out, side, side * 2, 8, side * side + maskStride * side);
    PutColourTable(out, palette, 256);
    for (int row = side; row-- > 0;)
        for (int x = 0; x < side; ++x) {
            const std::size_t at = static_cast<std::size_t>(row * side + x);
            out.push_back(rgba[at * 4 + 3] ? indices[at] : 255);
        }
    for (int row = side; row-- > 0;) {
        std::uint8_t mask[maskStride] = {0, 0, 0, 0};
        for (int x = 0; x < side; ++x)
            if (!rgba[static_cast<std::size_t>(row * side + x) * 4 + 3])
                mask[x / 8] = static_cast<std::uint8_t>(mask[x / 8] | (0x80 >> (x % 8)));
        out.insert(out.end(), mask, mask + maskStride);
    }
    return out;
}

} // namespace mkview
