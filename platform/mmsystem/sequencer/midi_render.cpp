// FluidSynth behind the sequencer: the sound font's path, the process's pool of
// synthesizers with its worker thread, and the sample source.
//
// FluidSynth only renders here: no audio driver of its own is ever made (the
// layer's output plays what we render), its log is silenced (the driver gives
// its own MCI error), and it neither pins memory nor starts threads.
#include "mmsystem/midi_render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <numeric>
#include <thread>
#include <unistd.h>
#include <vector>

namespace w16 {

class MidiSynth {
public:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int rate = 0;

    MidiSynth() = default;
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;
    ~MidiSynth()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

namespace {

// FluidSynth's default gain of 0.2 leaves a single instrument some 30 dB below
// full scale; this is nearer what the platform's synthesizers gave while a
// full General MIDI arrangement still stays clear of clipping.
constexpr double SynthGain = 0.5;
// Synthesizers kept for later devices once their device has closed.
constexpr std::size_t IdleLimit = 2;

void SilenceFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

std::unique_ptr<MidiSynth> LoadSynth(const std::string& font, int rate)
{
    auto made = std::make_unique<MidiSynth>();
    made->rate = rate;
    made->settings = new_fluid_settings();
    if (!made->settings)
        return nullptr;
    fluid_settings_setnum(made->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(made->settings, "synth.gain", SynthGain);
    // One thread at a time plays on a synthesizer, and the pool hands it over
    // under its lock; FluidSynth's own locking would only cost time.
    fluid_settings_setint(made->settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(made->settings, "synth.cpu-cores", 1);
    fluid_settings_setint(made->settings, "synth.lock-memory", 0);
    made->synth = new_fluid_synth(made->settings);
    if (!made->synth || fluid_synth_sfload(made->synth, font.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return made;
}

} // namespace

std::string GeneralMidiSoundFont()
{
    const auto readable = [](const char* path) { return path && *path && access(path, R_OK) == 0; };
    if (const char* chosen = std::getenv("W16_SOUNDFONT"); chosen && *chosen)
        return readable(chosen) ? chosen : "";
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (readable(path))
            return path;
    return {};
}

// Never destroyed: the worker may still be loading when the process ends, and
// a ticket may be let go on an output's thread during exit.
class MidiSynthPool {
public:
    static MidiSynthPool& Get()
    {
        static MidiSynthPool* pool = new MidiSynthPool;
        return *pool;
    }

    std::shared_ptr<MidiSynthTicket> Request(int rate)
    {
        auto ticket = std::make_shared<MidiSynthTicket>(rate);
        std::lock_guard lock(mutex_);
        if (std::unique_ptr<MidiSynth> idle = TakeIdle(rate)) {
            ticket->synth_ = std::move(idle);
            ticket->state_.store(MidiSynthTicket::State::Ready, std::memory_order_release);
            return ticket;
        }
        if (fontFailed_) {
            ticket->state_.store(MidiSynthTicket::State::Failed, std::memory_order_release);
            return ticket;
        }
        pending_.push_back(ticket);
        if (!workerStarted_) {
            workerStarted_ = true;
            std::thread([this] { Work(); }).detach();
        }
        wake_.notify_all();
        return ticket;
    }

    // A ticket's synthesizer, back from a device that has closed. Runs on any
    // thread, the audio thread too: anything slow is left to the worker.
    void Return(std::unique_ptr<MidiSynth> synth)
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(synth));
        if (idle_.size() > IdleLimit) {
            doomed_.push_back(std::move(idle_.front()));
            idle_.erase(idle_.begin());
            wake_.notify_all();
        }
    }

    void Wait(const MidiSynthTicket& ticket)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&ticket] { return ticket.Poll() != MidiSynthTicket::State::Loading; });
    }

private:
    std::unique_ptr<MidiSynth> TakeIdle(int rate)
    {
        const auto found = std::find_if(idle_.begin(), idle_.end(), [rate](const auto& s) { return s->rate == rate; });
        if (found == idle_.end())
            return nullptr;
        std::unique_ptr<MidiSynth> taken = std::move(*found);
        idle_.erase(found);
        return taken;
    }

    void Work()
    {
        SilenceFluidSynth();
        const std::string font = GeneralMidiSoundFont();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !pending_.empty() || !doomed_.empty(); });
            if (!doomed_.empty()) {
                std::vector<std::unique_ptr<MidiSynth>> doomed = std::move(doomed_);
                doomed_.clear();
                lock.unlock();
                doomed.clear();
                lock.lock();
                continue;
            }
            const std::shared_ptr<MidiSynthTicket> ticket = pending_.front().lock();
            pending_.pop_front();
            if (!ticket)
                continue; // its device closed before the worker came to it
            std::unique_ptr<MidiSynth> synth = TakeIdle(ticket->Rate());
            if (!synth && !fontFailed_) {
                lock.unlock();
                synth = font.empty() ? nullptr : LoadSynth(font, ticket->Rate());
                lock.lock();
                fontFailed_ = !synth;
            }
            if (synth) {
                ticket->synth_ = std::move(synth);
                ticket->state_.store(MidiSynthTicket::State::Ready, std::memory_order_release);
            } else {
                ticket->state_.store(MidiSynthTicket::State::Failed, std::memory_order_release);
            }
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::weak_ptr<MidiSynthTicket>> pending_;
    std::vector<std::unique_ptr<MidiSynth>> idle_;
    std::vector<std::unique_ptr<MidiSynth>> doomed_;
    bool workerStarted_ = false;
    bool fontFailed_ = false;
};

MidiSynthTicket::MidiSynthTicket(int rate) : rate_(rate) { }

MidiSynthTicket::~MidiSynthTicket()
{
    if (synth_)
        MidiSynthPool::Get().Return(std::move(synth_));
}

MidiSynthTicket::State MidiSynthTicket::Wait() const
{
    MidiSynthPool::Get().Wait(*this);
    return Poll();
}

std::shared_ptr<MidiSynthTicket> RequestMidiSynth(int rate)
{
    return MidiSynthPool::Get().Request(rate);
}

MidiSource::MidiSource(std::shared_ptr<const MidiSong> song, std::shared_ptr<MidiSynthTicket> synth)
    : song_(std::move(song)),
      ticket_(std::move(synth)),
      rate_(static_cast<std::uint64_t>(ticket_->Rate())),
      endFrame_(FrameOf(song_->lengthUs))
{
}

std::uint64_t MidiSource::FrameOf(std::uint64_t us) const
{
    // Nearest frame; a song's length is capped at a day, so this stays in 64 bits.
    return (us * rate_ + 500000) / 1000000;
}

void MidiSource::Rewind()
{
    position_ = 0;
    next_ = 0;
    quietFrames_ = 0;
    primed_ = false;
    ended_.store(false, std::memory_order_release);
}

void MidiSource::Prime()
{
    // The reset alone lets the voices ring out through their release; sounds-off
    // after it (not before: then they still ring) silences at once what a stop cut off.
    fluid_synth_system_reset(synth_->synth);
    fluid_synth_all_sounds_off(synth_->synth, -1);
    // Notes that began before a resume stay silent; everything that shapes the
    // sound of the notes to come is sent again.
    for (std::size_t i = 0; i < next_; ++i) {
        const int kind = song_->events[i].status & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xA0)
            Dispatch(song_->events[i]);
    }
    primed_ = true;
}

void MidiSource::Dispatch(const MidiEvent& event)
{
    fluid_synth_t* const synth = synth_->synth;
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, event.data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth, channel, event.data1, event.data2); // velocity 0 is a note-off
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, event.data1, event.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, event.data1, event.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, event.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, event.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, event.data1 | (event.data2 << 7));
        break;
    }
}

std::size_t MidiSource::Render(float* out, std::size_t frames)
{
    if (ended_.load(std::memory_order_relaxed))
        return 0;
    if (!synth_) {
        switch (ticket_->Poll()) {
        case MidiSynthTicket::State::Loading:
            std::fill_n(out, 2 * frames, 0.0f);
            return frames;
        case MidiSynthTicket::State::Failed:
            ended_.store(true, std::memory_order_release);
            return 0;
        case MidiSynthTicket::State::Ready:
            synth_ = ticket_->Synth();
            break;
        }
    }
    if (!primed_)
        Prime();

    const std::vector<MidiEvent>& events = song_->events;
    const std::uint64_t tailEnd = endFrame_ + rate_ * TailSeconds;
    // The tail ends once no voice sounds and the reverb has been this quiet for 20 ms.
    const std::uint64_t quietEnough = rate_ / 50;
    constexpr float Quiet = 1e-4f;
    std::size_t done = 0;
    while (done < frames) {
        while (next_ < events.size() && FrameOf(events[next_].timeUs) <= position_)
            Dispatch(events[next_++]);
        const bool tail = next_ == events.size() && position_ >= endFrame_;
        if (tail && (position_ >= tailEnd || quietFrames_ >= quietEnough)) {
            ended_.store(true, std::memory_order_release);
            break;
        }
        const std::uint64_t until = next_ < events.size() ? FrameOf(events[next_].timeUs)
            : position_ < endFrame_                       ? endFrame_
                                                          : tailEnd;
        // FluidSynth takes an int count; a tenth of a second at most keeps the tail's checks frequent.
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>({until - position_, frames - done, std::max<std::uint64_t>(rate_ / 10, 1)}));
        float* const at = out + 2 * done;
        fluid_synth_write_float(synth_->synth, static_cast<int>(chunk), at, 0, 2, at, 1, 2);
        if (tail) {
            const float peak = std::accumulate(at, at + 2 * chunk, 0.0f,
                [](float most, float sample) { return std::max(most, std::fabs(sample)); });
            const bool silent = peak < Quiet && fluid_synth_get_active_voice_count(synth_->synth) == 0;
            quietFrames_ = silent ? quietFrames_ + chunk : 0;
        }
        done += chunk;
        position_ += chunk;
    }
    return done;
}

} // namespace w16
