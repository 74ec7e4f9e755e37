// A decoded wave as a sample source: resampled to the output's rate on the fly,
// so that starting costs nothing however long the sound.
#pragma once

#include "backend/audio_output.h"
#include "mmsystem/wave_file.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace w16 {

class WaveSource final : public SampleSource {
public:
    // Plays from `startFrame` (a frame of the wave); `loop` starts over at the end.
    WaveSource(std::shared_ptr<const Wave> wave, int outputRate, std::uint64_t startFrame = 0, bool loop = false);
    std::size_t Render(float* out, std::size_t frames) override;
    // The wave's frame reached; read it after the output has stopped the source.
    std::uint64_t Frame() const { return m_position.load() >> 32; }

private:
    std::shared_ptr<const Wave> m_wave;
    std::uint64_t m_step; // wave frames per output frame, 32.32 fixed point
    bool m_loop;
    std::atomic<std::uint64_t> m_position; // 32.32 fixed point
};

} // namespace w16
