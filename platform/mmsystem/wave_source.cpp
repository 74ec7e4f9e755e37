// The wave's sample source.
#include "mmsystem/wave_source.h"

#include <algorithm>
#include <cstddef>

namespace w16 {

// The play position and step are 32.32 fixed point, with the whole frame in the high half and the
// fraction in the low half.
WaveSource::WaveSource(std::shared_ptr<const Wave> wave, int outputRate, std::uint64_t startFrame, bool loop)
    : m_wave(std::move(wave)), m_step(0), m_loop(loop), m_position(startFrame << 32)
{
    // A 22050 Hz wave played at 44100 gives a step of 0x80000000, half a source frame per output
    // frame. With no wave or no usable rate the step stays 0, which Render takes as nothing to
    // play.
    if (m_wave && outputRate > 0)
        m_step = (static_cast<std::uint64_t>(m_wave->rate) << 32) / static_cast<std::uint64_t>(outputRate);
}

// Writes interleaved stereo and returns the frames written. A count below the request means the
// wave ended, and the rest of the buffer is left untouched.
std::size_t WaveSource::Render(float* out, std::size_t frames)
{
    if (!m_wave || m_step == 0)
        return 0;
    const Wave& w = *m_wave;
    std::size_t total = w.Frames();
    if (total == 0)
        return 0;
    auto channels = static_cast<std::size_t>(w.channels);
    const float* samples = w.samples.data();
    auto last = static_cast<std::ptrdiff_t>(total - 1);
    // Neighbours before the first or after the last frame repeat that edge frame, so the curve
    // never reads outside the samples.
    auto at = [&](std::ptrdiff_t frame, std::size_t channel) {
        return samples[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(frame, 0, last)) * channels + channel];
    };
    std::uint64_t position = m_position.load();
    std::size_t n = 0;
    for (; n < frames; ++n) {
        auto frame = static_cast<std::size_t>(position >> 32);
        if (frame >= total) {
            if (!m_loop)
                break;
            position -= static_cast<std::uint64_t>(total) << 32;
            frame = static_cast<std::size_t>(position >> 32);
        }
        // Catmull-Rom through the four nearest frames: smoother than a straight
        // line between two at the same cost in memory, and exact at whole frames.
        float t = static_cast<float>(position & 0xFFFFFFFFu) / 4294967296.0f;
        auto i = static_cast<std::ptrdiff_t>(frame);
        for (std::size_t c = 0; c < 2; ++c) {
            // A mono wave feeds channel 0 to both sides; channels past the second are ignored.
            std::size_t ch = std::min(c, channels - 1);
            float p0 = at(i - 1, ch), p1 = at(i, ch), p2 = at(i + 1, ch), p3 = at(i + 2, ch);
            float v = p1
                + 0.5f * t
                    * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
            // The curve can overshoot its points: 0, 1, 1, 0 at t = 0.5 gives 1.125, hence the
            // clamp.
            out[n * 2 + c] = std::clamp(v, -1.0f, 1.0f);
        }
        position += m_step;
    }
    m_position.store(position);
    return n;
}

} // namespace w16
