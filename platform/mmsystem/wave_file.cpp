// The RIFF/WAVE reader.
//
// Sections: little-endian fields; the chunk walk; the format chunk; PCM and
// float; IMA ADPCM; Microsoft ADPCM; the entry points.
#include "mmsystem/wave_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

namespace {

// --- Little-endian fields ---------------------------------------------------------

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::int16_t I16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::int16_t>(U16(b, at));
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool Tag(std::span<const std::uint8_t> b, std::size_t at, const char* four)
{
    return std::memcmp(b.data() + at, four, 4) == 0;
}

constexpr std::uint16_t FormatPcm = 0x0001;
constexpr std::uint16_t FormatMsAdpcm = 0x0002;
constexpr std::uint16_t FormatFloat = 0x0003;
constexpr std::uint16_t FormatImaAdpcm = 0x0011;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

// Beyond this a file is refused rather than decoded into gigabytes: about 25
// minutes of CD-quality stereo, far more than any sound of the period.
constexpr std::size_t MaxSamples = std::size_t{1} << 27;

struct Format {
    std::uint16_t tag = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    std::size_t blockAlign = 0;
    int bits = 0;
    std::span<const std::uint8_t> extra; // what follows cbSize
};

// --- The chunk walk ----------------------------------------------------------------

struct Chunks {
    std::optional<std::span<const std::uint8_t>> format;
    std::optional<std::span<const std::uint8_t>> data;
};

// A chunk that claims more bytes than the file has means a damaged (cut short or
// lying) file: it is refused as a whole rather than half played, so that the
// user hears of the damage instead of a sound that stops early.
bool WalkChunks(std::span<const std::uint8_t> bytes, Chunks& found)
{
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        std::uint32_t size = U32(bytes, at + 4);
        std::size_t body = at + 8;
        if (size > bytes.size() - body)
            return false;
        auto chunk = bytes.subspan(body, size);
        if (Tag(bytes, at, "fmt ") && !found.format)
            found.format = chunk;
        else if (Tag(bytes, at, "data") && !found.data)
            found.data = chunk;
        // Chunks start on even offsets; the pad byte after an odd chunk may be
        // missing at the very end of a file.
        at = body + size + (size & 1);
        if (at >= bytes.size())
            break;
    }
    return found.format && found.data;
}

// --- The format chunk --------------------------------------------------------------

WaveError ReadFormat(std::span<const std::uint8_t> chunk, Format& f)
{
    if (chunk.size() < 14)
        return WaveError::NotWave;
    f.tag = U16(chunk, 0);
    f.channels = U16(chunk, 2);
    f.rate = U32(chunk, 4);
    f.blockAlign = U16(chunk, 12);
    f.bits = chunk.size() >= 16 ? U16(chunk, 14) : 8;
    if (chunk.size() >= 18) {
        std::size_t extra = U16(chunk, 16);
        f.extra = chunk.subspan(18, std::min(extra, chunk.size() - 18));
    }
    if (f.tag == FormatExtensible) {
        // The real form is the first word of the sub-format's identifier.
        if (f.extra.size() < 8)
            return WaveError::NotWave;
        f.tag = U16(f.extra, 6);
    }
    if (f.channels < 1 || f.rate == 0 || f.blockAlign == 0)
        return WaveError::NotWave;
    if (f.channels > 2 || f.rate < 1000 || f.rate > 192000)
        return WaveError::Unsupported;
    return WaveError::None;
}

// --- PCM and float -----------------------------------------------------------------

WaveError DecodePcm(const Format& f, std::span<const std::uint8_t> data, std::vector<float>& out)
{
    int bytes = f.bits / 8;
    bool floating = f.tag == FormatFloat;
    if (floating ? f.bits != 32 : (f.bits % 8 != 0 || bytes < 1 || bytes > 4))
        return WaveError::Unsupported;
    auto step = static_cast<std::size_t>(bytes);
    std::size_t count = data.size() / step;
    count -= count % static_cast<std::size_t>(f.channels); // a torn last frame is dropped
    if (count > MaxSamples)
        return WaveError::Unsupported;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = i * step;
        float v = 0;
        if (floating) {
            std::uint32_t word = U32(data, at);
            std::memcpy(&v, &word, sizeof v);
            v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        } else if (bytes == 1) {
            v = static_cast<float>(data[at] - 128) / 128.0f; // 8-bit samples are unsigned
        } else {
            // The sample's bytes into the top of a 32-bit word keep its sign.
            std::uint32_t word = 0;
            for (int k = 0; k < bytes; ++k)
                word |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(k)]) << (8 * (4 - bytes + k));
            v = static_cast<float>(static_cast<std::int32_t>(word)) / 2147483648.0f;
        }
        out[i] = v;
    }
    return WaveError::None;
}

// --- IMA ADPCM ---------------------------------------------------------------------

constexpr std::array<int, 89> ImaSteps = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
    544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
    20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> ImaIndexShift = {-1, -1, -1, -1, 2, 4, 6, 8};

float FromInt16(int v)
{
    return static_cast<float>(v) / 32768.0f;
}

struct ImaChannel {
    int predictor = 0;
    int index = 0;
    int Next(int nibble)
    {
        int step = ImaSteps[static_cast<std::size_t>(index)];
        int diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
        index = std::clamp(index + ImaIndexShift[static_cast<std::size_t>(nibble & 7)], 0, 88);
        return predictor;
    }
};

WaveError DecodeIma(const Format& f, std::span<const std::uint8_t> data, std::vector<float>& out)
{
    auto channels = static_cast<std::size_t>(f.channels);
    // Each channel's nibbles come in runs of four bytes (eight samples).
    if (f.bits != 4 || f.blockAlign <= 4 * channels || (f.blockAlign - 4 * channels) % (4 * channels) != 0)
        return WaveError::Unsupported;
    std::size_t perBlock = (f.blockAlign - 4 * channels) * 2 / channels + 1;
    if ((data.size() / f.blockAlign + 1) * perBlock * channels > MaxSamples)
        return WaveError::Unsupported;
    out.reserve((data.size() / f.blockAlign + 1) * perBlock * channels);
    for (std::size_t start = 0; data.size() - start >= 4 * channels; start += f.blockAlign) {
        auto block = data.subspan(start, std::min(f.blockAlign, data.size() - start));
        std::array<ImaChannel, 2> state;
        for (std::size_t c = 0; c < channels; ++c) {
            state[c].predictor = I16(block, 4 * c);
            state[c].index = std::min<int>(block[4 * c + 2], 88);
            out.push_back(FromInt16(state[c].predictor));
        }
        // A short last block holds fewer whole runs.
        std::size_t runs = (block.size() - 4 * channels) / (4 * channels);
        std::size_t first = out.size();
        out.resize(first + runs * 8 * channels);
        for (std::size_t r = 0; r < runs; ++r) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::size_t at = 4 * channels + (r * channels + c) * 4;
                for (std::size_t k = 0; k < 8; ++k) {
                    int byte = block[at + k / 2];
                    int nibble = k % 2 ? byte >> 4 : byte & 0x0F;
                    out[first + (r * 8 + k) * channels + c] = FromInt16(state[c].Next(nibble));
                }
            }
        }
        if (block.size() < f.blockAlign)
            break;
    }
    return WaveError::None;
}

// --- Microsoft ADPCM ---------------------------------------------------------------

constexpr std::array<int, 16> MsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230,
    230};
// The coefficient pairs every such file of the period carries; used when its own are missing.
constexpr std::array<std::array<int, 2>, 7> MsStandardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

struct MsChannel {
    int coef1 = 0;
    int coef2 = 0;
    int delta = 0;
    int sample1 = 0;
    int sample2 = 0;
    int Next(int nibble)
    {
        int predicted = (sample1 * coef1 + sample2 * coef2) / 256;
        int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        int sample = std::clamp(predicted + signedNibble * delta, -32768, 32767);
        sample2 = sample1;
        sample1 = sample;
        // Real files keep the step small; a damaged one could grow it past any
        // integer, so it is held where the samples are saturated anyway.
        std::int64_t next = std::int64_t{MsAdaptation[static_cast<std::size_t>(nibble)]} * delta / 256;
        delta = static_cast<int>(std::clamp<std::int64_t>(next, 16, 1 << 20));
        return sample;
    }
};

WaveError DecodeMsAdpcm(const Format& f, std::span<const std::uint8_t> data, std::vector<float>& out)
{
    auto channels = static_cast<std::size_t>(f.channels);
    if (f.bits != 4 || f.blockAlign <= 7 * channels)
        return WaveError::Unsupported;
    std::vector<std::array<int, 2>> coefficients(MsStandardCoefficients.begin(), MsStandardCoefficients.end());
    if (f.extra.size() >= 4) {
        std::size_t count = U16(f.extra, 2);
        if (count > 0 && f.extra.size() >= 4 + count * 4) {
            coefficients.clear();
            for (std::size_t i = 0; i < count; ++i)
                coefficients.push_back({I16(f.extra, 4 + i * 4), I16(f.extra, 6 + i * 4)});
        }
    }
    std::size_t perBlock = (f.blockAlign - 7 * channels) * 2 / channels + 2;
    if ((data.size() / f.blockAlign + 1) * perBlock * channels > MaxSamples)
        return WaveError::Unsupported;
    out.reserve((data.size() / f.blockAlign + 1) * perBlock * channels);
    for (std::size_t start = 0; data.size() - start >= 7 * channels; start += f.blockAlign) {
        auto block = data.subspan(start, std::min(f.blockAlign, data.size() - start));
        std::array<MsChannel, 2> state;
        for (std::size_t c = 0; c < channels; ++c) {
            std::size_t predictor = block[c];
            const auto& pair = coefficients[predictor < coefficients.size() ? predictor : 0];
            state[c].coef1 = pair[0];
            state[c].coef2 = pair[1];
            state[c].delta = I16(block, channels + 2 * c);
            state[c].sample1 = I16(block, 3 * channels + 2 * c);
            state[c].sample2 = I16(block, 5 * channels + 2 * c);
        }
        // The block's first two samples are the header's, older one first.
        for (std::size_t c = 0; c < channels; ++c)
            out.push_back(FromInt16(state[c].sample2));
        for (std::size_t c = 0; c < channels; ++c)
            out.push_back(FromInt16(state[c].sample1));
        // High nibble first; in stereo the two nibbles of a byte are left and right.
        std::size_t nibbles = (block.size() - 7 * channels) * 2;
        nibbles -= nibbles % channels;
        for (std::size_t n = 0; n < nibbles; ++n) {
            int byte = block[7 * channels + n / 2];
            int nibble = n % 2 ? byte & 0x0F : byte >> 4;
            out.push_back(FromInt16(state[n % channels].Next(nibble)));
        }
        if (block.size() < f.blockAlign)
            break;
    }
    return WaveError::None;
}

} // namespace

// --- The entry points --------------------------------------------------------------

std::uint32_t Wave::LengthMs() const
{
    if (rate <= 0)
        return 0;
    return static_cast<std::uint32_t>(Frames() * 1000 / static_cast<std::size_t>(rate));
}

Wave ReadWave(std::span<const std::uint8_t> bytes, WaveError& error)
{
    Wave wave;
    error = WaveError::NotWave;
    if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE"))
        return wave;
    // The RIFF size itself is not trusted (writers of the time left it wrong);
    // the chunks inside are, each against the file's real length.
    Chunks chunks;
    if (!WalkChunks(bytes, chunks))
        return wave;
    Format f;
    if ((error = ReadFormat(*chunks.format, f)) != WaveError::None)
        return wave;
    std::vector<float> samples;
    switch (f.tag) {
    case FormatPcm:
    case FormatFloat: error = DecodePcm(f, *chunks.data, samples); break;
    case FormatImaAdpcm: error = DecodeIma(f, *chunks.data, samples); break;
    case FormatMsAdpcm: error = DecodeMsAdpcm(f, *chunks.data, samples); break;
    default: error = WaveError::Unsupported; break;
    }
    if (error != WaveError::None)
        return wave;
    wave.rate = static_cast<int>(f.rate);
    wave.channels = f.channels;
    wave.samples = std::move(samples);
    return wave;
}

Wave ReadWaveFile(const std::string& hostPath, WaveError& error)
{
    // A sound named by a program is read whole: only a regular file, opened
    // without waiting, as a FIFO in its place would hold the program forever.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        error = WaveError::Unreadable;
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size()) {
        error = WaveError::Unreadable;
        return {};
    }
    return ReadWave(bytes, error);
}

} // namespace w16
