// Wave files made in code for the tests and the benchmark: whole PCM files, and
// the chunks to build damaged ones from.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace w16::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline void PutTag(Bytes& b, const char* four)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(four[i]));
}

// A chunk whose size field says `claimed` (the body's own length unless given).
inline Bytes Chunk(const char* tag, const Bytes& body, std::int64_t claimed = -1)
{
    Bytes b;
    PutTag(b, tag);
    Put32(b, static_cast<std::uint32_t>(claimed < 0 ? static_cast<std::int64_t>(body.size()) : claimed));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2)
        b.push_back(0);
    return b;
}

inline Bytes FormatBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits, unsigned blockAlign = 0,
    const Bytes& extra = {})
{
    Bytes b;
    if (blockAlign == 0)
        blockAlign = channels * bits / 8;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * blockAlign);
    Put16(b, blockAlign);
    Put16(b, bits);
    if (tag != 1) {
        Put16(b, static_cast<unsigned>(extra.size()));
        b.insert(b.end(), extra.begin(), extra.end());
    }
    return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    PutTag(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A PCM wave of interleaved samples (-1 to 1) in 8 or 16 bits.
inline Bytes PcmWave(std::uint32_t rate, unsigned channels, unsigned bits, const std::vector<float>& samples)
{
    Bytes data;
    for (float s : samples) {
        if (bits == 8) {
            data.push_back(
                static_cast<std::uint8_t>(std::lround(std::fmax(-128.0, std::fmin(127.0, s * 128.0))) + 128));
        } else {
            long v = std::lround(std::fmax(-32768.0, std::fmin(32767.0, s * 32768.0)));
            Put16(data, static_cast<unsigned>(v) & 0xFFFF);
        }
    }
    return Riff({Chunk("fmt ", FormatBody(1, channels, rate, bits)), Chunk("data", data)});
}

// `frames` frames of a sine at `hertz`, in every channel, at half of full scale.
inline std::vector<float> Sine(std::uint32_t rate, unsigned channels, double hertz, std::size_t frames)
{
    std::vector<float> s;
    for (std::size_t i = 0; i < frames; ++i) {
        float v =
            static_cast<float>(0.5 * std::sin(2 * 3.14159265358979323846 * hertz * static_cast<double>(i) / rate));
        for (unsigned c = 0; c < channels; ++c)
            s.push_back(v);
    }
    return s;
}

} // namespace w16::testing
