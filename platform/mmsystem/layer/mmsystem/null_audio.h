// The null audio output: plays on the layer's active clock without a sound
// device. The headless back end's programs hear nothing but keep time, and tests
// move the clock by hand and read back what was played.
#pragma once

#include "backend/audio_output.h"
#include "kernel/types.h"
#include "user/event_sources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace w16 {

class NullAudioOutput final : public AudioOutput {
public:
    // `keep`: whether Played() collects what was mixed (tests); a headless
    // program's output keeps nothing, so that a long piece costs no memory.
    explicit NullAudioOutput(int rate = 44100, bool keep = true);
    ~NullAudioOutput() override;
    NullAudioOutput(const NullAudioOutput&) = delete;
    NullAudioOutput& operator=(const NullAudioOutput&) = delete;

    bool Open() override { return true; }
    int Rate() const override { return m_rate; }
    // UI thread only: the output paces itself with a layer timer.
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override;
    void Stop(unsigned stream) override;
    std::uint64_t PlayedFrames(unsigned stream) const override;

    // Everything mixed while any stream played, interleaved stereo; the silences
    // between streams are not kept.
    const std::vector<float>& Played() const { return m_played; }
    void ClearPlayed() { m_played.clear(); }
    // How many streams play now.
    std::size_t Streams() const { return m_streams.size(); }

private:
    // Renders the frames that the clock says are due since the last pull.
    void Pull();

    struct Stream {
        unsigned id = 0;
        std::shared_ptr<SampleSource> source;
        std::function<void()> finished;
        std::uint64_t played = 0;
    };

    int m_rate;
    bool m_keep;
    std::vector<Stream> m_streams;
    unsigned m_nextId = 1;
    LayerTimer m_timer;
    DWORD m_base = 0; // the tick count when the timer started
    DWORD m_lastPull = 0;
    std::uint64_t m_pulled = 0; // frames rendered since then
    std::vector<float> m_played;
    std::vector<float> m_scratch;
    std::vector<float> m_mix;
};

} // namespace w16
