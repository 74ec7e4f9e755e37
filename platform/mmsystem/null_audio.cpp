// The null audio output.
#include "mmsystem/null_audio.h"

#include "kernel/clock.h"
#include "user/event_sources.h"

#include <algorithm>
#include <chrono>

namespace w16 {

namespace {

// How often the output pulls: as often as a sound card's buffer of the period
// would be refilled, so that an end is noticed within 10 ms of the clock.
constexpr std::chrono::milliseconds PullPeriod{10};
// The most rendered at once; a clock moved on by minutes is caught up in pieces.
constexpr std::uint64_t ChunkFrames = 4096;
// A jump further than this is no time that passed but another clock (a test's
// driver replaced): the output starts counting again from there.
constexpr DWORD ClockJumpMs = 3600 * 1000;

} // namespace

NullAudioOutput::NullAudioOutput(int rate, bool keep) : m_rate(rate), m_keep(keep) {}

NullAudioOutput::~NullAudioOutput() = default;

unsigned NullAudioOutput::Start(std::shared_ptr<SampleSource> source, std::function<void()> finished)
{
    if (!source)
        return 0;
    if (!m_timer) {
        m_timer = StartLayerTimer(PullPeriod, [this] { Pull(); });
        if (!m_timer)
            return 0;
        m_base = m_lastPull = GetTickCount();
        m_pulled = 0;
    }
    unsigned id = m_nextId;
    m_nextId = m_nextId == ~0u ? 1 : m_nextId + 1;
    m_streams.push_back(Stream{id, std::move(source), std::move(finished), 0});
    return id;
}

void NullAudioOutput::Stop(unsigned stream)
{
    std::erase_if(m_streams, [stream](const Stream& s) { return s.id == stream; });
}

std::uint64_t NullAudioOutput::PlayedFrames(unsigned stream) const
{
    auto it = std::find_if(m_streams.begin(), m_streams.end(), [stream](const Stream& s) { return s.id == stream; });
    return it == m_streams.end() ? 0 : it->played;
}

void NullAudioOutput::Pull()
{
    DWORD now = GetTickCount();
    DWORD sinceLast = now - m_lastPull;
    m_lastPull = now;
    if (sinceLast > ClockJumpMs) {
        m_base = now;
        m_pulled = 0;
        return;
    }
    DWORD elapsed = now - m_base;
    std::uint64_t due = static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(m_rate) / 1000;
    std::vector<std::function<void()>> ended;
    while (m_pulled < due && !m_streams.empty()) {
        std::uint64_t count = std::min(due - m_pulled, ChunkFrames);
        auto frames = static_cast<std::size_t>(count);
        m_mix.assign(frames * 2, 0.0f);
        m_scratch.resize(frames * 2);
        std::size_t longest = 0;
        for (auto it = m_streams.begin(); it != m_streams.end();) {
            std::size_t got = std::min(it->source->Render(m_scratch.data(), frames), frames);
            for (std::size_t i = 0; i < got * 2; ++i)
                m_mix[i] += m_scratch[i];
            it->played += got;
            longest = std::max(longest, got);
            if (got < frames) {
                ended.push_back(std::move(it->finished));
                it = m_streams.erase(it);
            } else {
                ++it;
            }
        }
        // After the last stream's end there is nothing more to keep.
        std::size_t kept = m_streams.empty() ? longest : frames;
        if (m_keep)
            m_played.insert(m_played.end(), m_mix.begin(), m_mix.begin() + static_cast<std::ptrdiff_t>(kept * 2));
        m_pulled += count;
    }
    if (m_streams.empty())
        m_timer.Reset();
    // Last, as a finished stream's owner may start another at once.
    for (auto& finished : ended) {
        if (finished)
            finished();
    }
}

} // namespace w16
