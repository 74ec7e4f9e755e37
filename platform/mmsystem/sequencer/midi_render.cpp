// FluidSynth behind the sequencer: the sound font's path, the process's pool of
// synthesizers with its worker thread, and the sample source.
//
// FluidSynth only renders here: no audio driver of its own is ever made (the
// layer's output plays what we render), its log is silenced (the driver gives
// its own MCI error), it pins no memory, and it renders on the caller's thread
// alone (Debian's build still loads a font's samples with OpenMP threads, on
// our worker's behalf).
#include "mmsystem/midi_render.h"

#include "fluidsynth_library.h"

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
            FluidSynth().delete_fluid_synth(synth);
        if (settings)
            FluidSynth().delete_fluid_settings(settings);
    }
};

namespace {

// FluidSynth's default gain of 0.2 leaves a single instrument some 30 dB below
// full scale; this is nearer what the platform's synthesizers gave while a
// full General MIDI arrangement still stays clear of clipping.
constexpr double SynthGain = 0.5;
// Synthesizers kept for later devices once their device has closed.
constexpr std::size_t IdleLimit = 2;

std::unique_ptr<MidiSynth> LoadSynth(const std::string& font, int rate)
{
    auto made = std::make_unique<MidiSynth>();
    made->rate = rate;
    made->settings = FluidSynth().new_fluid_settings();
    if (!made->settings)
        return nullptr;
    FluidSynth().fluid_settings_setnum(made->settings, "synth.sample-rate", rate);
    FluidSynth().fluid_settings_setnum(made->settings, "synth.gain", SynthGain);
    // One thread at a time plays on a synthesizer, and the pool hands it over
    // under its lock; FluidSynth's own locking would only cost time.
    FluidSynth().fluid_settings_setint(made->settings, "synth.threadsafe-api", 0);
    FluidSynth().fluid_settings_setint(made->settings, "synth.cpu-cores", 1);
    FluidSynth().fluid_settings_setint(made->settings, "synth.lock-memory", 0);
    made->synth = FluidSynth().new_fluid_synth(made->settings);
    if (!made->synth || FluidSynth().fluid_synth_sfload(made->synth, font.c_str(), 1) == FLUID_FAILED)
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
        if (!LoadFluidSynth()) {
            ticket->m_state.store(MidiSynthTicket::State::Failed, std::memory_order_release);
            return ticket;
        }
        std::lock_guard lock(m_mutex);
        if (std::unique_ptr<MidiSynth> idle = TakeIdle(rate)) {
            ticket->m_synth = std::move(idle);
            ticket->m_state.store(MidiSynthTicket::State::Ready, std::memory_order_release);
            return ticket;
        }
        if (m_fontFailed) {
            ticket->m_state.store(MidiSynthTicket::State::Failed, std::memory_order_release);
            return ticket;
        }
        m_pending.push_back(ticket);
        if (!m_workerStarted) {
            m_workerStarted = true;
            std::thread([this] { Work(); }).detach();
        }
        m_wake.notify_all();
        return ticket;
    }

    // A ticket's synthesizer, back from a device that has closed. Runs on any
    // thread, the audio thread too: anything slow is left to the worker.
    void Return(std::unique_ptr<MidiSynth> synth)
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(synth));
        if (m_idle.size() > IdleLimit) {
            m_doomed.push_back(std::move(m_idle.front()));
            m_idle.erase(m_idle.begin());
            m_wake.notify_all();
        }
    }

    void Wait(const MidiSynthTicket& ticket)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&ticket] { return ticket.Poll() != MidiSynthTicket::State::Loading; });
    }

private:
    std::unique_ptr<MidiSynth> TakeIdle(int rate)
    {
        const auto found =
            std::find_if(m_idle.begin(), m_idle.end(), [rate](const auto& s) { return s->rate == rate; });
        if (found == m_idle.end())
            return nullptr;
        std::unique_ptr<MidiSynth> taken = std::move(*found);
        m_idle.erase(found);
        return taken;
    }

    void Work()
    {
        const std::string font = GeneralMidiSoundFont();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_pending.empty() || !m_doomed.empty(); });
            if (!m_doomed.empty()) {
                std::vector<std::unique_ptr<MidiSynth>> doomed = std::move(m_doomed);
                m_doomed.clear();
                lock.unlock();
                doomed.clear();
                lock.lock();
                continue;
            }
            std::shared_ptr<MidiSynthTicket> ticket = m_pending.front().lock();
            m_pending.pop_front();
            if (!ticket)
                continue; // its device closed before the worker came to it
            std::unique_ptr<MidiSynth> synth = TakeIdle(ticket->Rate());
            if (!synth && !m_fontFailed) {
                lock.unlock();
                synth = font.empty() ? nullptr : LoadSynth(font, ticket->Rate());
                lock.lock();
                m_fontFailed = !synth;
            }
            if (synth) {
                ticket->m_synth = std::move(synth);
                ticket->m_state.store(MidiSynthTicket::State::Ready, std::memory_order_release);
            } else {
                ticket->m_state.store(MidiSynthTicket::State::Failed, std::memory_order_release);
            }
            // Let go before anyone waiting can see the ticket ready: a holder
            // that lets go at once then gives the synthesizer back itself, so the
            // next request finds it idle. (If the worker is the last holder, its
            // device has closed, and the synthesizer goes back under this lock.)
            ticket.reset();
            m_done.notify_all();
        }
    }

    // Recursive: a ticket let go while the pool holds it comes back through Return.
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_done;
    std::deque<std::weak_ptr<MidiSynthTicket>> m_pending;
    std::vector<std::unique_ptr<MidiSynth>> m_idle;
    std::vector<std::unique_ptr<MidiSynth>> m_doomed;
    bool m_workerStarted = false;
    bool m_fontFailed = false;
};

MidiSynthTicket::MidiSynthTicket(int rate) : m_rate(rate) {}

MidiSynthTicket::~MidiSynthTicket()
{
    if (m_synth)
        MidiSynthPool::Get().Return(std::move(m_synth));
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
    : m_song(std::move(song)), m_ticket(std::move(synth)), m_rate(static_cast<std::uint64_t>(m_ticket->Rate())),
      m_endFrame(FrameOf(m_song->lengthUs))
{}

std::uint64_t MidiSource::FrameOf(std::uint64_t us) const
{
    // Nearest frame; a song's length is capped at a day, so this stays in 64 bits.
    return (us * m_rate + 500000) / 1000000;
}

void MidiSource::Rewind()
{
    m_position = 0;
    m_next = 0;
    m_quietFrames = 0;
    m_primed = false;
    m_ended.store(false, std::memory_order_release);
}

void MidiSource::Prime()
{
    // The reset alone lets the voices ring out through their release; sounds-off
    // after it (not before: then they still ring) silences at once what a stop cut off.
    FluidSynth().fluid_synth_system_reset(m_synth->synth);
    FluidSynth().fluid_synth_all_sounds_off(m_synth->synth, -1);
    // Notes that began before a resume stay silent; everything that shapes the
    // sound of the notes to come is sent again.
    for (std::size_t i = 0; i < m_next; ++i) {
        const int kind = m_song->events[i].status & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xA0)
            Dispatch(m_song->events[i]);
    }
    m_primed = true;
}

void MidiSource::Dispatch(const MidiEvent& event)
{
    const FluidSynthCalls& fluid = FluidSynth();
    fluid_synth_t* const synth = m_synth->synth;
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80: fluid.fluid_synth_noteoff(synth, channel, event.data1); break;
    case 0x90:
        fluid.fluid_synth_noteon(synth, channel, event.data1, event.data2); // velocity 0 is a note-off
        break;
    case 0xA0: fluid.fluid_synth_key_pressure(synth, channel, event.data1, event.data2); break;
    case 0xB0: fluid.fluid_synth_cc(synth, channel, event.data1, event.data2); break;
    case 0xC0: fluid.fluid_synth_program_change(synth, channel, event.data1); break;
    case 0xD0: fluid.fluid_synth_channel_pressure(synth, channel, event.data1); break;
    case 0xE0: fluid.fluid_synth_pitch_bend(synth, channel, event.data1 | (event.data2 << 7)); break;
    }
}

std::size_t MidiSource::Render(float* out, std::size_t frames)
{
    if (m_ended.load(std::memory_order_relaxed))
        return 0;
    if (!m_synth) {
        switch (m_ticket->Poll()) {
        case MidiSynthTicket::State::Loading: std::fill_n(out, 2 * frames, 0.0f); return frames;
        case MidiSynthTicket::State::Failed: m_ended.store(true, std::memory_order_release); return 0;
        case MidiSynthTicket::State::Ready: m_synth = m_ticket->Synth(); break;
        }
    }
    if (!m_primed)
        Prime();

    const std::vector<MidiEvent>& events = m_song->events;
    const std::uint64_t tailEnd = m_endFrame + m_rate * TailSeconds;
    // The tail ends once no voice sounds and the reverb has been this quiet for 20 ms.
    const std::uint64_t quietEnough = m_rate / 50;
    constexpr float Quiet = 1e-4f;
    std::size_t done = 0;
    while (done < frames) {
        while (m_next < events.size() && FrameOf(events[m_next].timeUs) <= m_position)
            Dispatch(events[m_next++]);
        const bool tail = m_next == events.size() && m_position >= m_endFrame;
        if (tail && (m_position >= tailEnd || m_quietFrames >= quietEnough)) {
            m_ended.store(true, std::memory_order_release);
            break;
        }
        const std::uint64_t until = m_next < events.size() ? FrameOf(events[m_next].timeUs)
            : m_position < m_endFrame                      ? m_endFrame
                                                           : tailEnd;
        // FluidSynth takes an int count; a tenth of a second at most keeps the tail's checks frequent.
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>({until - m_position, frames - done, std::max<std::uint64_t>(m_rate / 10, 1)}));
        float* const at = out + 2 * done;
        FluidSynth().fluid_synth_write_float(m_synth->synth, static_cast<int>(chunk), at, 0, 2, at, 1, 2);
        if (tail) {
            const float peak = std::accumulate(at, at + 2 * chunk, 0.0f,
                [](float most, float sample) { return std::max(most, std::fabs(sample)); });
            const bool silent = peak < Quiet && FluidSynth().fluid_synth_get_active_voice_count(m_synth->synth) == 0;
            m_quietFrames = silent ? m_quietFrames + chunk : 0;
        }
        done += chunk;
        m_position += chunk;
    }
    return done;
}

} // namespace w16
