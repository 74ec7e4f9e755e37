// The decoding thread, the picture queue and the sound store of a movie's run.
#include "movie_playback.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace w16 {

namespace {

// The queue holds about this many bytes of pictures, 2 to 12 of them; the store
// holds at least half a second of sound ahead and never more than four.
constexpr std::size_t PictureBytes = std::size_t{24} << 20;
constexpr std::size_t MinPictures = 2;
constexpr std::size_t MaxPictures = 12;

} // namespace

struct MovieQueues {
    std::mutex lock;
    std::condition_variable changed;

    std::deque<AviPicture> pictures;
    std::size_t pictureLimit = MinPictures;

    // Interleaved stereo; the first stored frame is frame `soundHead` of the movie.
    std::deque<float> sound;
    std::int64_t soundHead = 0;
    std::size_t soundLow = 0;
    std::size_t soundLimit = 0;
    bool hasSound = false;

    bool ended = false;
    bool quit = false;

    std::size_t SoundFrames() const { return sound.size() / 2; }

    // Under `lock`: whether the decoding thread goes on. Past its soft limit the
    // picture queue still grows (up to twice) while the sound runs short, so that
    // a file whose sound lies far behind its pictures does not starve the output.
    bool WantsMore() const
    {
        if (quit || ended)
            return false;
        if (pictures.size() >= 2 * pictureLimit || (hasSound && SoundFrames() >= soundLimit))
            return false;
        return pictures.size() < pictureLimit || (hasSound && SoundFrames() < soundLow);
    }

    // Under `lock`: forgets the stored sound before movie frame `frame`.
    void DropSoundBefore(std::int64_t frame)
    {
        if (soundHead >= frame)
            return;
        const auto drop = static_cast<std::size_t>(
            std::min<std::int64_t>(frame - soundHead, static_cast<std::int64_t>(SoundFrames())));
        sound.erase(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(2 * drop));
        soundHead = frame;
    }
};

namespace {

// The movie's sound as the output pulls it, from a given frame of the movie on.
// Silence stands in for sound the decoder has not delivered yet, and the frames
// it stood in for are skipped when they come, so the sound stays on the clock.
class MovieSound final : public SampleSource {
public:
    MovieSound(std::shared_ptr<MovieQueues> queues, std::int64_t from) : m_queues(std::move(queues)), m_position(from)
    {}

    std::size_t Render(float* out, std::size_t frames) override
    {
        MovieQueues& q = *m_queues;
        std::lock_guard guard(q.lock);
        q.DropSoundBefore(m_position);
        if (q.ended && q.sound.empty())
            return 0;
        std::size_t written = 0;
        // A gap in the stored sound (sound delivered late) is silence.
        if (q.soundHead > m_position) {
            const auto gap = static_cast<std::size_t>(
                std::min<std::int64_t>(q.soundHead - m_position, static_cast<std::int64_t>(frames)));
            std::fill_n(out, 2 * gap, 0.0f);
            written = gap;
        }
        const std::size_t copy = std::min(frames - written, q.SoundFrames());
        std::copy_n(q.sound.begin(), 2 * copy, out + 2 * written);
        q.sound.erase(q.sound.begin(), q.sound.begin() + static_cast<std::ptrdiff_t>(2 * copy));
        q.soundHead += static_cast<std::int64_t>(copy);
        written += copy;
        if (written < frames && !(q.ended && q.sound.empty())) {
            std::fill_n(out + 2 * written, 2 * (frames - written), 0.0f);
            written = frames;
        }
        m_position += static_cast<std::int64_t>(written);
        q.changed.notify_all();
        return written;
    }

private:
    std::shared_ptr<MovieQueues> m_queues;
    std::int64_t m_position;
};

} // namespace

MoviePlayback::MoviePlayback(std::unique_ptr<AviDecoder> decoder, int audioRate)
    : m_decoder(std::move(decoder)), m_info(m_decoder->Info()), m_audioRate(m_info.hasAudio ? audioRate : 0),
      m_queues(std::make_shared<MovieQueues>())
{
    const std::size_t bytes = static_cast<std::size_t>(m_info.width) * static_cast<std::size_t>(m_info.height) * 4;
    m_queues->pictureLimit = std::clamp(PictureBytes / std::max<std::size_t>(bytes, 1), MinPictures, MaxPictures);
    m_queues->hasSound = m_audioRate > 0;
    m_queues->soundLow = static_cast<std::size_t>(m_audioRate) / 2;
    m_queues->soundLimit = static_cast<std::size_t>(m_audioRate) * 4;
    m_thread = std::thread([this] { Decode(); });
}

MoviePlayback::~MoviePlayback()
{
    {
        std::lock_guard guard(m_queues->lock);
        m_queues->quit = true;
    }
    m_queues->changed.notify_all();
    m_thread.join();
}

void MoviePlayback::Decode()
{
    MovieQueues& q = *m_queues;
    AviPicture picture;
    std::vector<float> sound;
    for (;;) {
        {
            std::unique_lock guard(q.lock);
            q.changed.wait(guard, [&q] { return q.WantsMore() || q.quit; });
            if (q.quit)
                return;
        }
        const AviDecoder::Step step = m_decoder->Next(picture, sound);
        std::lock_guard guard(q.lock);
        switch (step) {
        case AviDecoder::Step::Picture: q.pictures.push_back(std::move(picture)); break;
        case AviDecoder::Step::Sound:
            if (q.hasSound)
                q.sound.insert(q.sound.end(), sound.begin(), sound.end());
            break;
        case AviDecoder::Step::End: q.ended = true; break;
        }
        q.changed.notify_all();
    }
}

void MoviePlayback::WaitUntilReady(std::chrono::milliseconds limit)
{
    MovieQueues& q = *m_queues;
    std::unique_lock guard(q.lock);
    q.changed.wait_for(guard, limit, [&q] { return !q.WantsMore(); });
}

std::optional<AviPicture> MoviePlayback::TakeDue(std::int64_t clockUs, int& dropped)
{
    MovieQueues& q = *m_queues;
    std::optional<AviPicture> due;
    dropped = 0;
    {
        std::lock_guard guard(q.lock);
        while (!q.pictures.empty() && q.pictures.front().timeUs <= clockUs) {
            if (due)
                ++dropped;
            due = std::move(q.pictures.front());
            q.pictures.pop_front();
        }
        // Sound that nobody pulls (no output, or stopped) must not fill the store
        // and stall the pictures: what lies well behind the clock goes.
        if (q.hasSound)
            q.DropSoundBefore((clockUs - 500000) * m_audioRate / 1000000);
    }
    if (due)
        q.changed.notify_all();
    return due;
}

std::optional<std::int64_t> MoviePlayback::NextTime() const
{
    std::lock_guard guard(m_queues->lock);
    if (m_queues->pictures.empty())
        return std::nullopt;
    return m_queues->pictures.front().timeUs;
}

bool MoviePlayback::PicturesDone() const
{
    std::lock_guard guard(m_queues->lock);
    return m_queues->ended && m_queues->pictures.empty();
}

std::shared_ptr<SampleSource> MoviePlayback::Sound(std::int64_t fromUs)
{
    if (m_audioRate <= 0)
        return nullptr;
    return std::make_shared<MovieSound>(m_queues, fromUs * m_audioRate / 1000000);
}

} // namespace w16
