// One run of a movie: a decoding thread of its own fills a bounded queue of
// pictures and a bounded store of sound; the UI thread takes the pictures that
// are due, and the audio output pulls the sound as a SampleSource. No window:
// the driver shows what it is given, the benchmark only counts.
#pragma once

#include "avi_decoder.h"
#include "backend/audio_output.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace w16 {

struct MovieQueues;

class MoviePlayback {
public:
    // `audioRate`: the rate the decoder was opened with (0 when without sound).
    MoviePlayback(std::unique_ptr<AviDecoder> decoder, int audioRate);
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    const AviInfo& Info() const { return m_info; }

    // Blocks until the queues are full or the movie is all decoded, at most `limit`:
    // a play starts with pictures and sound ready, and a short movie (every test's)
    // is then wholly decoded before its clock runs.
    void WaitUntilReady(std::chrono::milliseconds limit);

    // The newest picture due at `clockUs`, if one came due since the last call;
    // the older ones due with it are dropped (they would be late by a whole
    // picture's period) and counted in `dropped`.
    std::optional<AviPicture> TakeDue(std::int64_t clockUs, int& dropped);
    // The time of the next picture waiting, if any.
    std::optional<std::int64_t> NextTime() const;
    // True once the decoder has ended and every picture has been taken.
    bool PicturesDone() const;

    // The sound, for AudioOutput::Start, to be played from `fromUs` of the movie
    // (0, or where a stop left it); nullptr for a movie without sound.
    std::shared_ptr<SampleSource> Sound(std::int64_t fromUs);

private:
    void Decode();

    std::unique_ptr<AviDecoder> m_decoder;
    AviInfo m_info;
    int m_audioRate;
    // Shared with the decoding thread and with the sound the output holds.
    std::shared_ptr<MovieQueues> m_queues;
    std::thread m_thread;
};

} // namespace w16
