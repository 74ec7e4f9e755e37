// Scaling a picture down to fit a screen or a box, its proportions kept.
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace mkview {

std::pair<int, int> FitSize(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= boxWidth && height <= boxHeight)
        return {width, height};
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    const int fitWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth);
    const int fitHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight);
    return {fitWidth, fitHeight};
}

namespace {

constexpr double Lobes = 3.0;

double Lanczos(double x)
{
    x = std::fabs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= Lobes)
        return 0.0;
    const double pi = 3.14159265358979323846;
    return Lobes * std::sin(pi * x) * std::sin(pi * x / Lobes) / (pi * pi * x * x);
}

// For each output position, the first input position it reads and the weights
// of that and the following ones, which sum to one.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `width` a position
    int width = 0;
};

Taps MakeTaps(int from, int to)
{
    const double scale = static_cast<double>(from) / to;
    const double stretch = std::max(scale, 1.0); // widened when shrinking
    const double reach = Lobes * stretch;
    Taps taps;
    taps.width = static_cast<int>(std::ceil(reach)) * 2 + 1;
    taps.first.resize(static_cast<std::size_t>(to));
    taps.count.resize(static_cast<std::size_t>(to));
    taps.weights.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(taps.width), 0.0f);
    for (int out = 0; out < to; ++out) {
        const double centre = (out + 0.5) * scale - 0.5;
        const int first = std::max(0, static_cast<int>(std::ceil(centre - reach)));
        const int last = std::min(from - 1, static_cast<int>(std::floor(centre + reach)));
        const int count = std::min(std::max(last - first + 1, 1), taps.width);
        double sum = 0;
        std::vector<double> weights(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            weights[static_cast<std::size_t>(i)] = Lanczos((first + i - centre) / stretch);
            sum += weights[static_cast<std::size_t>(i)];
        }
        float* row = &taps.weights[static_cast<std::size_t>(out) * static_cast<std::size_t>(taps.width)];
        for (int i = 0; i < count; ++i)
            row[i] = static_cast<float>(sum != 0 ? weights[static_cast<std::size_t>(i)] / sum : 1.0 / count);
        taps.first[static_cast<std::size_t>(out)] = std::min(first, from - 1);
        taps.count[static_cast<std::size_t>(out)] = count;
    }
    return taps;
}

} // namespace

RgbaImage Scaled(const RgbaImage& image, int width, int height)
{
    if (width == image.width && height == image.height)
        return image;
    const std::size_t inWidth = static_cast<std::size_t>(image.width);
    const std::size_t inHeight = static_cast<std::size_t>(image.height);
    const std::size_t outWidth = static_cast<std::size_t>(width);
    const std::size_t outHeight = static_cast<std::size_t>(height);
    // Across first, then down, each pass with its own taps. Colours are weighted
    // by their alpha, so that a see-through pixel's colour does not bleed into
    // its opaque neighbours; a row at a time, so that a large picture is not
    // held twice over in floating point.
    const Taps across = MakeTaps(image.width, width);
    std::vector<float> wide(outWidth * inHeight * 4);
    std::vector<float> row(inWidth * 4);
    for (std::size_t y = 0; y < inHeight; ++y) {
        const std::uint8_t* in = &image.rgba[y * inWidth * 4];
        for (std::size_t x = 0; x < inWidth; ++x) {
            const float alpha = in[x * 4 + 3] / 255.0f;
            for (std::size_t c = 0; c < 3; ++c)
                row[x * 4 + c] = in[x * 4 + c] * alpha;
            row[x * 4 + 3] = in[x * 4 + 3];
        }
        for (std::size_t x = 0; x < outWidth; ++x) {
            const float* weights = &across.weights[x * static_cast<std::size_t>(across.width)];
            const float* from = &row[static_cast<std::size_t>(across.first[x]) * 4];
            float sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < across.count[x]; ++i, from += 4)
                for (int c = 0; c < 4; ++c)
                    sum[c] += from[c] * weights[i];
            std::copy(sum, sum + 4, &wide[(y * outWidth + x) * 4]);
        }
    }
    const Taps down = MakeTaps(image.height, height);
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.rgba.resize(outWidth * outHeight * 4);
    std::vector<float> sum(outWidth * 4);
    for (std::size_t y = 0; y < outHeight; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* weights = &down.weights[y * static_cast<std::size_t>(down.width)];
        for (int i = 0; i < down.count[y]; ++i) {
            const float* in = &wide[(static_cast<std::size_t>(down.first[y] + i) * outWidth) * 4];
            for (std::size_t k = 0; k < outWidth * 4; ++k)
                sum[k] += in[k] * weights[i];
        }
        for (std::size_t x = 0; x < outWidth; ++x) {
            const float alpha = std::clamp(sum[x * 4 + 3], 0.0f, 255.0f);
            std::uint8_t* pixel = &out.rgba[(y * outWidth + x) * 4];
            for (std::size_t c = 0; c < 3; ++c) {
                const float colour = alpha > 0 ? sum[x * 4 + c] * 255.0f / alpha : 0.0f;
                pixel[c] = static_cast<std::uint8_t>(std::lround(std::clamp(colour, 0.0f, 255.0f)));
            }
            pixel[3] = static_cast<std::uint8_t>(std::lround(alpha));
        }
    }
    return out;
}

} // namespace mkview
