// The RIFF/WAVE reader: a wave file's bytes decoded to float samples at the
// file's own rate. Knows PCM (8-bit unsigned, 16-, 24- and 32-bit signed),
// 32-bit float, and the IMA and Microsoft ADPCM forms of the early nineties.
// Every chunk is checked against the bytes there are before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace w16 {

enum class WaveError {
    None,
    NotWave,     // not RIFF/WAVE, or damaged: a chunk longer than the file, no format or data
    Unsupported, // a wave, but in a form this reader cannot decode
    Unreadable,  // the file could not be read at all
};

struct Wave {
    int rate = 0;               // frames per second
    int channels = 0;           // 1 or 2
    std::vector<float> samples; // interleaved, -1 to 1

    std::size_t Frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    std::uint32_t LengthMs() const;
};

// Decodes a whole wave file; `error` says why when the result is empty.
Wave ReadWave(std::span<const std::uint8_t> bytes, WaveError& error);
// Reads and decodes the file at a host path; NotWave also for a file that cannot be read.
Wave ReadWaveFile(const std::string& hostPath, WaveError& error);

} // namespace w16
