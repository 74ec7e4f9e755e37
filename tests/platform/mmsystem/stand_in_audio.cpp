// Until the command layer's own outputs join this branch: the output in force is
// one that pulls its streams on the active clock, as a headless program's does.
#include "mmsystem/audio.h"
#include "kernel/clock.h"
#include "user/event_sources.h"

#include <algorithm>
#include <map>
#include <vector>

namespace w16 {
namespace {

// Nothing is heard: a layer timer renders the streams into a scratch buffer that is then dropped,
// and the frames count as played. All streams share one time base, set when a stream starts while
// none is held.
class ClockOutput final : public AudioOutput {
public:
    bool Open() override { return true; }
    int Rate() const override { return 8000; }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override
    {
        if (m_streams.empty()) {
            m_base = GetTickCount();
            m_pulled = 0;
            m_timer = StartLayerTimer(std::chrono::milliseconds{5}, [this] { Pull(); });
        }
        const unsigned id = m_next++;
        m_streams[id] = {std::move(source), std::move(finished), 0};
        return id;
    }
    void Stop(unsigned stream) override
    {
        m_streams.erase(stream);
        if (m_streams.empty() && m_timer)
            StopLayerTimer(m_timer), m_timer = 0;
    }
    // Moves in steps of a pull, and falls back to 0 once the stream is stopped or runs out, since
    // its entry is gone.
    std::uint64_t PlayedFrames(unsigned stream) const override
    {
        auto it = m_streams.find(stream);
        return it == m_streams.end() ? 0 : it->second.played;
    }

private:
    struct Stream {
        std::shared_ptr<SampleSource> source;
        std::function<void()> finished;
        std::uint64_t played;
    };
    void Pull()
    {
        // At 8 frames a millisecond, 15 ms after the base with 80 frames pulled, 120 are due and
        // 40 get rendered. Counting from the base lets a late tick catch up, and the DWORD
        // difference survives a wrap of the tick count.
        const std::uint64_t due = std::uint64_t{static_cast<DWORD>(GetTickCount() - m_base)} * 8;
        const std::size_t frames = static_cast<std::size_t>(due - m_pulled);
        m_pulled = due;
        std::vector<float> buffer(2 * frames);
        for (auto it = m_streams.begin(); it != m_streams.end();) {
            const std::size_t got = it->second.source->Render(buffer.data(), frames);
            it->second.played += got;
            // A short render means the source has ended. The callback is moved out first because
            // the erase destroys its entry.
            if (got < frames) {
                auto finished = std::move(it->second.finished);
                it = m_streams.erase(it);
                finished();
            } else {
                ++it;
            }
        }
    }
    std::map<unsigned, Stream> m_streams;
    unsigned m_next = 1;
    unsigned m_timer = 0;
    DWORD m_base = 0;
    std::uint64_t m_pulled = 0;
};

} // namespace

AudioOutput& ActiveAudioOutput()
{
    static ClockOutput output;
    return output;
}

} // namespace w16
