// The "waveaudio" driver: a wave file decoded when opened, resampled as it plays.
#include "mmsystem/audio.h"
#include "mmsystem/driver.h"
#include "mmsystem/wave_source.h"

#include <atomic>

namespace w16 {

namespace {

// Plays one decoded wave through the active audio output. Play starts a stream at m_frame, Stop
// saves the place reached there, and the stream's end comes back through the shared State, whose
// two flags are all of the device that the output's callback touches.
class WaveDevice final : public MciDevice {
public:
    explicit WaveDevice(std::shared_ptr<const Wave> wave) : m_wave(std::move(wave)) {}
    ~WaveDevice() override { Stop(); }
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    MCIERROR Play(std::function<void()> ended) override
    {
        if (m_state->playing)
            return 0;
        // A stream that ran to its end still has its number and source here, since the callback
        // only changes the flags.
        ForgetStream();
        AudioOutput& output = ActiveAudioOutput();
        if (!output.Open())
            return MCIERR_NO_SOUND_DEVICE;
        // A play after the end starts again; after a stop it goes on from there.
        if (m_state->atEnd || m_frame >= m_wave->Frames())
            m_frame = 0;
        m_state->atEnd = false;
        auto source = std::make_shared<WaveSource>(m_wave, output.Rate(), m_frame);
        // Set before Start, because the callback may run on the output's thread before Start
        // returns; a later store would overwrite its false and leave the device playing for good.
        m_state->playing = true;
        auto state = m_state;
        unsigned stream = output.Start(source, [state, ended = std::move(ended)] {
            // Stored before playing is cleared, so that a Play which finds the sound over also
            // finds atEnd and starts from frame 0.
            state->atEnd = true;
            state->playing = false;
            if (ended)
                ended();
        });
        if (!stream) {
            // Takes back the early mark; otherwise the next Play would return at its first check
            // without a sound.
            m_state->playing = false;
            return MCIERR_NO_SOUND_DEVICE;
        }
        m_output = &output;
        m_stream = stream;
        m_source = std::move(source);
        return 0;
    }

    MCIERROR Stop() override
    {
        if (m_stream) {
            m_output->Stop(m_stream);
            if (!m_state->atEnd)
                m_frame = m_source->Frame();
        }
        m_state->playing = false;
        ForgetStream();
        return 0;
    }

    DWORD Mode() const override { return m_state->playing ? MCI_MODE_PLAY : MCI_MODE_STOP; }
    DWORD LengthMs() const override { return m_wave->LengthMs(); }

private:
    void ForgetStream()
    {
        m_stream = 0;
        m_output = nullptr;
        m_source.reset();
    }

    // Shared with the output's `finished`, which runs on the output's thread.
    struct State {
        std::atomic<bool> playing{false};
        std::atomic<bool> atEnd{false};
    };

    std::shared_ptr<const Wave> m_wave;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Counted in the wave's own frames, as Play compares it with m_wave->Frames().
    std::uint64_t m_frame = 0;
    AudioOutput* m_output = nullptr;
    unsigned m_stream = 0;
    std::shared_ptr<WaveSource> m_source;
};

MCIERROR WaveErrorCode(WaveError error)
{
    switch (error) {
    case WaveError::None: return 0;
    case WaveError::NotWave: return MCIERR_INVALID_FILE;
    case WaveError::Unsupported: return MCIERR_WAVE_OUTPUTSUNSUITABLE;
    case WaveError::Unreadable: return MCIERR_FILE_READ;
    }
    return MCIERR_INTERNAL;
}

} // namespace

std::unique_ptr<MciDevice> OpenWaveDevice(const std::string& hostPath, MCIERROR& error)
{
    WaveError why = WaveError::None;
    auto wave = std::make_shared<Wave>(ReadWaveFile(hostPath, why));
    // The caller's error is written on success too, as 0.
    if ((error = WaveErrorCode(why)) != 0)
        return nullptr;
    return std::make_unique<WaveDevice>(std::move(wave));
}

} // namespace w16
