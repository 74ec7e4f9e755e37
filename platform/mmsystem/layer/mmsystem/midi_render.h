// The sequencer's sound: FluidSynth synthesizers holding the General MIDI sound
// font, kept by the process and lent to devices, and the sample source that
// plays a song on one of them.
//
// Loading the font costs a few hundred milliseconds (loading it again into a
// second synthesizer still costs three quarters of that: FluidSynth shares the
// samples but reads the rest anew), so it happens once per process, on a
// worker thread of the sequencer's own that starts with the first request;
// later devices borrow the synthesizer a closed device gave back. Another
// synthesizer is made only while two devices are open at once, or for an
// output of another rate.
#pragma once

#include "backend/audio_output.h"
#include "mmsystem/midi_file.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace w16 {

// The sound font: the W16_SOUNDFONT setting when set, else the General MIDI
// font that Debian's packages install; empty when no such file is readable.
std::string GeneralMidiSoundFont();

class MidiSynth;

// A synthesizer asked of the worker. It is ready once the worker has one at the
// rate asked for; failed when the sound font cannot be loaded. Gives the
// synthesizer back to the process when the last holder lets go.
class MidiSynthTicket {
public:
    enum class State { Loading, Ready, Failed };

    explicit MidiSynthTicket(int rate);
    ~MidiSynthTicket();
    MidiSynthTicket(const MidiSynthTicket&) = delete;
    MidiSynthTicket& operator=(const MidiSynthTicket&) = delete;

    int Rate() const { return m_rate; }
    // Never blocks: the audio thread asks.
    State Poll() const { return m_state.load(std::memory_order_acquire); }
    // Blocks until the worker is done with the request: for tests and benchmarks.
    State Wait() const;
    // The synthesizer, once Poll has said Ready; one holder plays on it at a time.
    MidiSynth* Synth() const { return Poll() == State::Ready ? m_synth.get() : nullptr; }

private:
    friend class MidiSynthPool;
    const int m_rate;
    std::atomic<State> m_state{State::Loading};
    std::unique_ptr<MidiSynth> m_synth;
};

// Asks for a synthesizer at `rate` frames a second; starts the worker and the
// sound font's load on first use. Never blocks for the load.
std::shared_ptr<MidiSynthTicket> RequestMidiSynth(int rate);

// Plays a song on a borrowed synthesizer at the output's rate: each event goes
// to the synthesizer at its own frame (the render is split there), and the
// source ends once the song's length has passed and the last notes have died
// away (at most a second later). While the synthesizer is still loading it
// gives silence and holds the song back.
class MidiSource final : public SampleSource {
public:
    MidiSource(std::shared_ptr<const MidiSong> song, std::shared_ptr<MidiSynthTicket> synth);
    std::size_t Render(float* out, std::size_t frames) override;

    // Between plays (never while the output pulls): where the song stands, in
    // frames from its beginning; whether it has played to its end; back to the start.
    std::uint64_t Position() const { return m_position; }
    bool Ended() const { return m_ended.load(std::memory_order_acquire); }
    void Rewind();
    // Called before a play that goes on from a stop: the synthesizer is reset
    // and the song's controllers and programs up to here are sent again.
    void Resume() { m_primed = false; }

    // The frame at which the song's silence tail begins and the longest tail.
    std::uint64_t EndFrame() const { return m_endFrame; }
    static constexpr int TailSeconds = 1;

private:
    std::uint64_t FrameOf(std::uint64_t us) const;
    void Prime();
    void Dispatch(const MidiEvent& event);

    std::shared_ptr<const MidiSong> m_song;
    std::shared_ptr<MidiSynthTicket> m_ticket;
    MidiSynth* m_synth = nullptr;
    const std::uint64_t m_rate;
    const std::uint64_t m_endFrame;
    std::uint64_t m_position = 0;
    std::size_t m_next = 0;
    std::uint64_t m_quietFrames = 0;
    bool m_primed = false;
    std::atomic<bool> m_ended{false};
};

} // namespace w16
