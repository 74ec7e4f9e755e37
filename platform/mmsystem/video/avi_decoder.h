// The "avivideo" driver's reader: an AVI file demuxed and decoded through FFmpeg
// into 32-bit pictures and stereo float sound, with no window and no thread, so
// that the driver, the tests, the benchmark and the fuzzer share one decoder.
//
// Only the AVI demuxer is ever tried, whatever the bytes look like, and every
// read goes through our own I/O callbacks (no protocol or path reaches FFmpeg).
// Each call into FFmpeg runs under a deadline and the streams' sizes are
// bounded, so a malformed file ends in an error or an early end, never a hang.
#pragma once

#include "gdi/surface.h"
#include "mmsystem/mmsystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace w16 {

inline constexpr int AviMaxDimension = 4096;

struct AviInfo {
    int width = 0;
    int height = 0;
    std::int64_t framePeriodUs = 0; // one picture's time on screen
    std::int64_t lengthUs = 0;      // the movie's length, its longest stream
    bool hasAudio = false;          // a sound stream that we can decode
};

// A decoded picture and when it is due, from the start of the movie.
struct AviPicture {
    std::int64_t timeUs = 0;
    std::shared_ptr<Surface> pixels;
};

class AviDecoder {
public:
    ~AviDecoder();
    AviDecoder(const AviDecoder&) = delete;
    AviDecoder& operator=(const AviDecoder&) = delete;

    // `audioRate` is the rate sound is resampled to; 0 leaves the sound stream
    // undecoded. nullptr with `error` set (MCIERR_FILE_NOT_FOUND,
    // MCIERR_INVALID_FILE, MCIERR_OUT_OF_MEMORY) when the file is no movie we can play.
    static std::unique_ptr<AviDecoder> OpenFile(const std::string& hostPath, int audioRate, MCIERROR& error);
    // The same over bytes in memory; they must outlive the decoder.
    static std::unique_ptr<AviDecoder> OpenMemory(std::span<const std::uint8_t> bytes, int audioRate, MCIERROR& error);

    const AviInfo& Info() const { return m_info; }

    enum class Step {
        Picture, // `picture` holds the next picture
        Sound,   // `sound` holds the next interleaved stereo frames at the chosen rate
        End,     // no more of either; also after a read or decoding error late in the file
    };
    // Decodes until something comes out. Bounded: each call reads at most a
    // few hundred packets and gives up after a second.
    Step Next(AviPicture& picture, std::vector<float>& sound);

private:
    struct State;
    explicit AviDecoder(std::unique_ptr<State> state);
    static std::unique_ptr<AviDecoder> Open(std::unique_ptr<State> state, int audioRate, MCIERROR& error);
    bool ConvertSound(std::vector<float>& sound);
    bool DrainResampler(std::vector<float>& sound);

    std::unique_ptr<State> m_state;
    AviInfo m_info;
};

} // namespace w16
