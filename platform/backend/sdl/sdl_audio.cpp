// The sound device through SDL's audio.
#include "backend/sdl/sdl_audio.h"

#include <algorithm>
#include <dlfcn.h>

namespace w16 {

namespace {

// A device idle this long is closed; long enough that a run of short sounds
// reuses it.
constexpr std::chrono::milliseconds KeepOpen{1500};
// Small buffers: the time from a play to its first sound is one or two of them.
constexpr Uint16 BufferFrames = 512;

extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports a machine without a sound card on standard error through its own
// error handler, before SDL sees the failure. SDL loads the library itself; the
// copy loaded here is the same one, so the handler set here is the one it meets.
void SilenceAlsa()
{
    static const bool done = [] {
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
            // Kept loaded: the handler must outlive every later use of the library.
            if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
                set(IgnoreAlsaError);
        }
        return true;
    }();
    (void)done;
}

std::int64_t Ticks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

bool InitQuietSdlAudio()
{
    SilenceAlsa();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlAudioOutput::SdlAudioOutput() = default;

SdlAudioOutput::~SdlAudioOutput()
{
    if (m_closer.joinable()) {
        m_closer.request_stop();
        m_closer.join();
    }
    std::lock_guard guard(m_lock);
    if (m_device)
        SDL_CloseAudioDevice(m_device);
    if (m_subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Open()
{
    std::lock_guard guard(m_lock);
    return OpenLocked();
}

bool SdlAudioOutput::OpenLocked()
{
    if (m_device)
        return true;
    if (m_failed)
        return false;
    if (!m_subsystem) {
        // No sound server and no sound card (a container, a virtual screen): no
        // sound, and no second try that would cost the same again.
        if (!InitQuietSdlAudio()) {
            m_failed = true;
            return false;
        }
        m_subsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = BufferFrames;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device's own rate is taken as it is; the sources resample to it.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!m_device) {
        m_failed = true;
        return false;
    }
    m_rate = have.freq;
    m_idleSince = Ticks();
    SDL_PauseAudioDevice(m_device, 0);
    if (!m_closer.joinable())
        m_closer = std::jthread([this](std::stop_token stop) { CloseWhenIdle(stop); });
    m_opened.notify_all();
    return true;
}

unsigned SdlAudioOutput::Start(std::shared_ptr<SampleSource> source, std::function<void()> finished)
{
    if (!source)
        return 0;
    std::lock_guard guard(m_lock);
    if (!OpenLocked())
        return 0;
    SDL_LockAudioDevice(m_device);
    unsigned id = m_nextId;
    m_nextId = m_nextId == ~0u ? 1 : m_nextId + 1;
    m_streams.push_back(Stream{id, std::move(source), std::move(finished), 0, false});
    m_idleSince = 0;
    SDL_UnlockAudioDevice(m_device);
    return id;
}

void SdlAudioOutput::Stop(unsigned stream)
{
    std::lock_guard guard(m_lock);
    if (!m_device)
        return;
    SDL_LockAudioDevice(m_device);
    std::erase_if(m_streams, [stream](const Stream& s) { return s.id == stream; });
    if (m_streams.empty() && m_idleSince == 0)
        m_idleSince = Ticks();
    SDL_UnlockAudioDevice(m_device);
}

std::uint64_t SdlAudioOutput::PlayedFrames(unsigned stream) const
{
    std::lock_guard guard(m_lock);
    if (!m_device)
        return 0;
    SDL_LockAudioDevice(m_device);
    std::uint64_t played = 0;
    for (const Stream& s : m_streams) {
        if (s.id == stream)
            played = s.played;
    }
    SDL_UnlockAudioDevice(m_device);
    return played;
}

void SdlAudioOutput::Callback(void* self, Uint8* bytes, int length)
{
    auto frames = static_cast<std::size_t>(length) / (2 * sizeof(float));
    static_cast<SdlAudioOutput*>(self)->Mix(reinterpret_cast<float*>(bytes), frames);
}

void SdlAudioOutput::Mix(float* out, std::size_t frames)
{
    std::fill(out, out + frames * 2, 0.0f);
    // A stream whose last frames went out in the previous buffer has been heard
    // by now: it is finished here, one buffer late rather than one buffer early.
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if (it->ended) {
            if (it->finished)
                it->finished();
            it = m_streams.erase(it);
        } else {
            ++it;
        }
    }
    if (m_scratch.size() < frames * 2)
        m_scratch.resize(frames * 2);
    for (Stream& s : m_streams) {
        std::size_t got = std::min(s.source->Render(m_scratch.data(), frames), frames);
        for (std::size_t i = 0; i < got * 2; ++i)
            out[i] += m_scratch[i];
        s.played += got;
        s.ended = got < frames;
    }
    for (std::size_t i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    if (m_streams.empty() && m_idleSince == 0)
        m_idleSince = Ticks();
}

void SdlAudioOutput::CloseWhenIdle(std::stop_token stop)
{
    std::unique_lock lock(m_lock);
    while (!stop.stop_requested()) {
        if (!m_device) {
            m_opened.wait(lock, stop, [this] { return m_device != 0; });
            continue;
        }
        std::int64_t idle = m_idleSince;
        auto keep = std::chrono::duration_cast<std::chrono::steady_clock::duration>(KeepOpen).count();
        if (idle != 0 && Ticks() - idle >= keep) {
            SDL_LockAudioDevice(m_device);
            bool quiet = m_streams.empty();
            SDL_UnlockAudioDevice(m_device);
            if (quiet) {
                SDL_CloseAudioDevice(m_device);
                m_device = 0;
                continue;
            }
        }
        // Looked at again a little after it may have become idle; no sooner.
        m_opened.wait_for(lock, stop, KeepOpen / 3, [] { return false; });
    }
}

namespace {

// What MakeSdlAudioOutput hands out: a handle on the shared device, so that
// MMSYSTEM owns its output while the beep plays through the same one.
class SharedDevice final : public AudioOutput {
public:
    bool Open() override { return SharedSdlAudioOutput().Open(); }
    int Rate() const override { return SharedSdlAudioOutput().Rate(); }
    unsigned Start(std::shared_ptr<SampleSource> source, std::function<void()> finished) override
    {
        return SharedSdlAudioOutput().Start(std::move(source), std::move(finished));
    }
    void Stop(unsigned stream) override { SharedSdlAudioOutput().Stop(stream); }
    std::uint64_t PlayedFrames(unsigned stream) const override { return SharedSdlAudioOutput().PlayedFrames(stream); }
};

} // namespace

SdlAudioOutput& SharedSdlAudioOutput()
{
    static auto* output = new SdlAudioOutput;
    return *output;
}

std::unique_ptr<AudioOutput> MakeSdlAudioOutput()
{
    return std::make_unique<SharedDevice>();
}

} // namespace w16
