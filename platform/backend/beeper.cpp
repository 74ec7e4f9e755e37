// The beep through the sound device.
#include "backend/beeper.h"

#include <algorithm>
#include <cmath>

namespace w16 {

namespace {

constexpr int ToneMilliseconds = 120;
constexpr int RampMilliseconds = 5;
constexpr double ToneHertz = 880.0;

} // namespace

std::vector<std::int16_t> BeepTone(int sampleRate)
{
    int count = sampleRate * ToneMilliseconds / 1000;
    int ramp = std::max(1, sampleRate * RampMilliseconds / 1000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        // A sine with its third harmonic: brighter than a pure tone, softer than a square.
        double wave = std::sin(2 * pi * ToneHertz * t) + std::sin(2 * pi * 3 * ToneHertz * t) / 3;
        double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(count - 1 - i) / ramp});
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(wave * envelope * 6000);
    }
    return samples;
}

namespace {

// The tone as a stream of the sound device: mono samples into both channels.
class ToneSource final : public SampleSource {
public:
    explicit ToneSource(std::vector<std::int16_t> samples) : m_samples(std::move(samples)) {}
    std::size_t Render(float* out, std::size_t frames) override
    {
        std::size_t n = std::min(frames, m_samples.size() - m_next);
        for (std::size_t i = 0; i < n; ++i)
            out[2 * i] = out[2 * i + 1] = static_cast<float>(m_samples[m_next + i]) / 32768.0f;
        m_next += n;
        return n;
    }

private:
    std::vector<std::int16_t> m_samples;
    std::size_t m_next = 0;
};

} // namespace

Beeper::Beeper(std::function<std::unique_ptr<AudioOutput>()> makeDevice) : m_makeDevice(std::move(makeDevice)) {}

Beeper::~Beeper()
{
    Close();
}

void Beeper::Beep()
{
    if (m_makeDevice) {
        m_output = m_makeDevice();
        m_makeDevice = nullptr;
    }
    if (!m_output || !m_output->Open())
        return;
    // Beeps that come faster than they play are not stacked up behind each other:
    // one in its first half is enough.
    auto now = std::chrono::steady_clock::now();
    if (m_stream && !m_done->load() && now - m_started < std::chrono::milliseconds{ToneMilliseconds / 2})
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    unsigned stream =
        m_output->Start(std::make_shared<ToneSource>(BeepTone(m_output->Rate())), [done] { done->store(true); });
    if (!stream)
        return;
    m_stream = stream;
    m_done = std::move(done);
    m_started = now;
}

void Beeper::Close()
{
    if (m_stream && !m_done->load())
        m_output->Stop(m_stream);
    m_stream = 0;
}

} // namespace w16
