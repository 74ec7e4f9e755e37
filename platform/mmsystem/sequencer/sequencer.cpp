// The "sequencer" driver: a Standard MIDI file read when opened and played
// through a FluidSynth synthesizer lent by the process's pool.
#include "mmsystem/audio.h"
#include "mmsystem/driver.h"
#include "mmsystem/midi_file.h"
#include "mmsystem/midi_render.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace w16 {

namespace {

class SequencerDevice final : public MciDevice {
public:
    SequencerDevice(std::shared_ptr<const MidiSong> song, std::shared_ptr<MidiSynthTicket> synth)
        : m_song(std::move(song)), m_synth(std::move(synth))
    {}
    ~SequencerDevice() override { Stop(); }
    SequencerDevice(const SequencerDevice&) = delete;
    SequencerDevice& operator=(const SequencerDevice&) = delete;

    MCIERROR Play(std::function<void()> ended) override
    {
        if (m_state->playing)
            return 0;
        if (m_synth->Poll() == MidiSynthTicket::State::Failed)
            return MCIERR_SEQ_NOMIDIPRESENT;
        AudioOutput& output = ActiveAudioOutput();
        if (!output.Open())
            return MCIERR_NO_SOUND_DEVICE;
        // A test may put an output of another rate in force between plays.
        if (output.Rate() != m_synth->Rate()) {
            m_source.reset();
            m_synth = RequestMidiSynth(output.Rate());
        }
        // A play after the end starts again; after a stop it goes on from there.
        if (!m_source)
            m_source = std::make_shared<MidiSource>(m_song, m_synth);
        else if (m_source->Ended())
            m_source->Rewind();
        else
            m_source->Resume();
        m_state->playing = true;
        auto state = m_state;
        m_stream = output.Start(m_source, [state, ended = std::move(ended)] {
            state->playing = false;
            if (ended)
                ended();
        });
        if (!m_stream) {
            m_state->playing = false;
            return MCIERR_NO_SOUND_DEVICE;
        }
        m_output = &output;
        return 0;
    }

    MCIERROR Stop() override
    {
        if (m_stream)
            m_output->Stop(m_stream);
        m_stream = 0;
        m_output = nullptr;
        m_state->playing = false;
        return 0;
    }

    DWORD Mode() const override { return m_state->playing ? MCI_MODE_PLAY : MCI_MODE_STOP; }
    DWORD LengthMs() const override { return static_cast<DWORD>((m_song->lengthUs + 500) / 1000); }

private:
    // Shared with the output's `finished`, which runs on the output's thread.
    struct State {
        std::atomic<bool> playing{false};
    };

    std::shared_ptr<const MidiSong> m_song;
    std::shared_ptr<MidiSynthTicket> m_synth;
    std::shared_ptr<MidiSource> m_source;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    AudioOutput* m_output = nullptr;
    unsigned m_stream = 0;
};

// The whole file, from a regular file only: a pipe or a device would hold the
// loop's thread. A file beyond the reader's limit is no song.
MCIERROR ReadWholeFile(const std::string& hostPath, std::vector<BYTE>& bytes)
{
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? MCIERR_FILE_NOT_FOUND : MCIERR_FILE_READ;
    struct stat info {};
    MCIERROR error = 0;
    if (fstat(fd, &info) != 0)
        error = MCIERR_FILE_READ;
    else if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > MidiMaxFileSize)
        error = MCIERR_INVALID_FILE;
    if (!error) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank while it was read is taken as far as it went: the reader judges it.
        bytes.resize(got);
    }
    close(fd);
    return error;
}

} // namespace

std::unique_ptr<MciDevice> OpenSequencerDevice(const std::string& hostPath, MCIERROR& error)
{
    std::vector<BYTE> bytes;
    if ((error = ReadWholeFile(hostPath, bytes)) != 0)
        return nullptr;
    MidiReadResult read = ReadMidiFile(bytes);
    if (!read.Ok()) {
        error = MCIERR_INVALID_FILE;
        return nullptr;
    }
    if (GeneralMidiSoundFont().empty()) {
        error = MCIERR_SEQ_NOMIDIPRESENT;
        return nullptr;
    }
    AudioOutput& output = ActiveAudioOutput();
    if (!output.Open()) {
        error = MCIERR_NO_SOUND_DEVICE;
        return nullptr;
    }
    // The synthesizer is asked for now, so that the sound font's first load
    // runs on the pool's worker while the program goes on to play.
    std::shared_ptr<MidiSynthTicket> synth = RequestMidiSynth(output.Rate());
    if (synth->Poll() == MidiSynthTicket::State::Failed) {
        error = MCIERR_SEQ_NOMIDIPRESENT;
        return nullptr;
    }
    error = 0;
    return std::make_unique<SequencerDevice>(std::make_shared<const MidiSong>(std::move(read.song)), std::move(synth));
}

} // namespace w16
