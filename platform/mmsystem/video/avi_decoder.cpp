// The AVI reader over FFmpeg.
//
// Sections: the byte source and its I/O callbacks; FFmpeg's global limits;
// opening (demuxer, streams, decoders); decoding step by step; conversion of
// pictures and sound.
#include "avi_decoder.h"

#include "ffmpeg_library.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace w16 {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long one step of FFmpeg's work may take before its interrupt callback ends it.
constexpr auto OpenTimeLimit = std::chrono::seconds{3};
constexpr auto StepTimeLimit = std::chrono::seconds{1};
// Packets one Next may read without anything coming out: a file made only of
// packets of other streams, or of packets that decode to nothing, ends there.
constexpr int PacketsPerStep = 256;
constexpr std::int64_t ProbeBytes = 1 << 20;
constexpr std::size_t IoBufferSize = 32 * 1024;
// Open clamps the reported length to this, 86,400,000,000 microseconds, and limits a frame count
// by it before multiplying.
constexpr std::int64_t MaxLengthUs = std::int64_t{24} * 3600 * 1000000;
// The furthest past the previous picture that Next lets a time stamp land.
constexpr std::int64_t MaxPictureGapUs = std::int64_t{10} * 1000000;
constexpr int MaxChannels = 32;
constexpr int MaxSampleRate = 768000;

} // namespace

// --- The byte source -------------------------------------------------------------------------

struct AviDecoder::State {
    // Where the bytes come from: a descriptor of our own, or memory.
    int fd = -1;
    // A view, not a copy, read only while fd is negative.
    std::span<const std::uint8_t> memory;
    std::int64_t size = 0;
    // Kept here rather than in the descriptor, since Read uses pread; a Seek therefore costs no
    // system call and works alike for a file and for memory.
    std::int64_t position = 0;

    // Set by Open and at the start of each Next, and read by InterruptCallback while FFmpeg is
    // working.
    SteadyClock::time_point deadline{};

    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    int videoIndex = -1;
    AVCodecContext* video = nullptr;
    SwsContext* scaler = nullptr;
    AVRational videoTimeBase{1, 1};
    // The video stream's first time stamp, in videoTimeBase units; Next subtracts it so that
    // pictures are timed from zero.
    std::int64_t videoStart = 0;
    // When the last delivered picture was due; -1 until there is one, which Next counts as 0 for
    // its lower bound.
    std::int64_t lastPictureUs = -1;
    // The video decoder may still hold pictures. Next sets this when a packet is accepted and
    // clears it once the decoder returns no frame.
    bool videoPending = false;

    // Stays -1 unless a sound decoder was opened, so that Next matches no packet to sound.
    int audioIndex = -1;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    int audioRate = 0;
    // The input format the present resampler was built for; ConvertSound compares each frame with
    // these three values. The layout can own memory, so it must be released with
    // av_channel_layout_uninit.
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;
    int resamplerRate = 0;
    bool audioPending = false;

    // The end comes in stages, each run once: input stops, the decoders are flushed, then the
    // resampler is drained. None of the three flags is ever reset.
    bool endOfInput = false;
    bool flushed = false;
    bool resamplerDrained = false;

    // Runs on every failed open too, so each member may still be null here; FFmpeg's free
    // functions accept that.
    ~State()
    {
        if (fd >= 0)
            close(fd);
        // Nothing of FFmpeg's was made before its libraries were loaded.
        if (!FfmpegLoaded())
            return;
        Ffmpeg().sws_freeContext(scaler);
        Ffmpeg().swr_free(&resampler);
        Ffmpeg().av_channel_layout_uninit(&resamplerLayout);
        Ffmpeg().avcodec_free_context(&video);
        Ffmpeg().avcodec_free_context(&audio);
        Ffmpeg().av_frame_free(&frame);
        Ffmpeg().av_packet_free(&packet);
        // Custom I/O leaves the AVIOContext to us, so it is freed after the format context that
        // points to it. Its buffer is taken from io->buffer because FFmpeg may have replaced the
        // one Open allocated.
        Ffmpeg().avformat_close_input(&format);
        if (io) {
            Ffmpeg().av_freep(&io->buffer);
            Ffmpeg().avio_context_free(&io);
        }
    }

    // Serves both sources and reports the end as AVERROR_EOF, because FFmpeg does not take a
    // return of 0 as the end. A short read is a valid answer.
    int Read(std::uint8_t* buffer, int wanted)
    {
        if (position >= size)
            return AVERROR_EOF;
        // The smaller value is chosen in 64 bits before narrowing. With size 100000 and position
        // 98304, a request for 32768 bytes yields 1696.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(wanted, size - position));
        if (fd >= 0) {
            ssize_t got;
            do
                got = pread(fd, buffer, count, position);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                return AVERROR(EIO);
            // The file has become shorter than the size taken at opening.
            if (got == 0)
                return AVERROR_EOF;
            position += got;
            return static_cast<int>(got);
        }
        std::memcpy(buffer, memory.data() + position, count);
        position += static_cast<std::int64_t>(count);
        return static_cast<int>(count);
    }

    // Only moves the position. A target past the end is accepted, and the next Read then reports
    // the end of the file.
    std::int64_t Seek(std::int64_t offset, int whence)
    {
        std::int64_t target;
        // AVSEEK_FORCE is a hint that may be combined with the whence value, so it is masked off
        // first. AVSEEK_SIZE asks for the total size and must not move the position.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = position + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return AVERROR(EINVAL);
        }
        if (target < 0)
            return AVERROR(EINVAL);
        position = target;
        return target;
    }

    static int ReadCallback(void* opaque, std::uint8_t* buffer, int size)
    {
        return static_cast<State*>(opaque)->Read(buffer, size);
    }

    static std::int64_t SeekCallback(void* opaque, std::int64_t offset, int whence)
    {
        return static_cast<State*>(opaque)->Seek(offset, whence);
    }

    // FFmpeg polls this during its work; a nonzero answer makes it abandon the operation with an
    // error.
    static int InterruptCallback(void* opaque)
    {
        return SteadyClock::now() > static_cast<State*>(opaque)->deadline ? 1 : 0;
    }
};

// --- Opening ---------------------------------------------------------------------------------

AviDecoder::AviDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Defined here because unique_ptr needs the complete State to destroy it, and the header only
// declares that type.
AviDecoder::~AviDecoder() = default;

std::unique_ptr<AviDecoder> AviDecoder::OpenFile(const std::string& hostPath, int audioRate, MCIERROR& error)
{
    auto state = std::make_unique<State>();
    // O_NONBLOCK keeps the open itself from waiting on a pipe with no writer, before fstat can
    // turn it away. From here State owns the descriptor, so each early return closes it.
    state->fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (state->fd < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? MCIERR_FILE_NOT_FOUND : MCIERR_FILE_READ;
        return nullptr;
    }
    // A pipe or a device could make a read wait for ever; only a file is a movie.
    struct stat info {};
    if (fstat(state->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = MCIERR_INVALID_FILE;
        return nullptr;
    }
    state->size = info.st_size;
    return Open(std::move(state), audioRate, error);
}

std::unique_ptr<AviDecoder> AviDecoder::OpenMemory(std::span<const std::uint8_t> bytes, int audioRate, MCIERROR& error)
{
    auto state = std::make_unique<State>();
    // Only the view is stored; fd stays -1, which sends Read to memory.
    state->memory = bytes;
    state->size = static_cast<std::int64_t>(bytes.size());
    return Open(std::move(state), audioRate, error);
}

namespace {

// Returns an opened decoder that the caller owns, or nullptr. On failure avcodec_free_context also
// nulls the local pointer, so the one return at the end serves both outcomes.
AVCodecContext* OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = Ffmpeg().avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->thread_count = 1;
    // A picture's size can change inside the stream, after Open has checked the header, so the
    // decoder gets its own limit of 4096 * 4096 = 16,777,216 pixels.
    context->max_pixels = static_cast<std::int64_t>(AviMaxDimension) * AviMaxDimension;
    if (Ffmpeg().avcodec_parameters_to_context(context, stream->codecpar) < 0
        || Ffmpeg().avcodec_open2(context, codec, nullptr) < 0)
        Ffmpeg().avcodec_free_context(&context);
    return context;
}

// In a time base of 1/15, a value of 30 becomes 2,000,000. A time base that is not positive gives
// 0 instead of reaching the division.
std::int64_t ToMicroseconds(std::int64_t value, AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return 0;
    return Ffmpeg().av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

// a - b, held within what 64 bits hold: a header's times can be anything.
std::int64_t Difference(std::int64_t a, std::int64_t b)
{
    std::int64_t d = 0;
    // On overflow the operands have opposite signs, so comparing them tells which end of the range
    // to return.
    if (__builtin_sub_overflow(a, b, &d))
        return a < b ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return d;
}

} // namespace

// Takes over the State, builds the FFmpeg objects inside it and fills in the AviInfo. Any early
// return destroys the State and with it whatever was made so far.
std::unique_ptr<AviDecoder> AviDecoder::Open(std::unique_ptr<State> state, int audioRate, MCIERROR& error)
{
    if (!LoadFfmpeg()) {
        error = MCIERR_CANNOT_LOAD_DRIVER;
        return nullptr;
    }
    // Preset so that the later returns for a bad file need not set it; only the memory failures
    // and success overwrite it.
    error = MCIERR_INVALID_FILE;
    State& s = *state;
    if (s.size <= 0)
        return nullptr;

    auto* buffer = static_cast<std::uint8_t*>(Ffmpeg().av_malloc(IoBufferSize));
    if (!buffer) {
        error = MCIERR_OUT_OF_MEMORY;
        return nullptr;
    }
    // The callbacks keep the address of the State. That holds later on, because moving the
    // unique_ptr does not move the object. The 0 makes the context read-only.
    s.io = Ffmpeg().avio_alloc_context(buffer, static_cast<int>(IoBufferSize), 0, &s, State::ReadCallback, nullptr,
        State::SeekCallback);
    s.format = Ffmpeg().avformat_alloc_context();
    s.packet = Ffmpeg().av_packet_alloc();
    s.frame = Ffmpeg().av_frame_alloc();
    if (!s.io || !s.format || !s.packet || !s.frame) {
        // Without an AVIOContext nothing else owns the buffer; with one, the destructor frees it.
        if (!s.io)
            Ffmpeg().av_free(buffer);
        error = MCIERR_OUT_OF_MEMORY;
        return nullptr;
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->interrupt_callback = {State::InterruptCallback, &s};
    // These limit what probing may consume: 1 MiB of input, two seconds of stream time and 16
    // streams.
    s.format->probesize = ProbeBytes;
    s.format->max_analyze_duration = 2 * AV_TIME_BASE;
    s.format->max_streams = 16;

    // One three-second limit covers both opening the demuxer and finding the stream information.
    s.deadline = SteadyClock::now() + OpenTimeLimit;
    const AVInputFormat* avi = Ffmpeg().av_find_input_format("avi");
    if (!avi || Ffmpeg().avformat_open_input(&s.format, nullptr, avi, nullptr) < 0)
        return nullptr; // avformat_open_input freed the context on failure
    if (Ffmpeg().avformat_find_stream_info(s.format, nullptr) < 0)
        return nullptr;

    s.videoIndex = Ffmpeg().av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s.videoIndex < 0)
        return nullptr;
    const AVStream* videoStream = s.format->streams[s.videoIndex];
    const AVCodecParameters* vp = videoStream->codecpar;
    if (vp->width <= 0 || vp->height <= 0 || vp->width > AviMaxDimension || vp->height > AviMaxDimension)
        return nullptr;
    s.video = OpenDecoder(videoStream);
    if (!s.video)
        return nullptr;
    s.videoTimeBase = videoStream->time_base;
    s.videoStart = videoStream->start_time != AV_NOPTS_VALUE ? videoStream->start_time : 0;

    AviInfo info;
    info.width = vp->width;
    info.height = vp->height;
    // A rate outside 1 to 120 pictures a second is a header's lie; 15 was the era's usual rate.
    AVRational rate = Ffmpeg().av_guess_frame_rate(s.format, const_cast<AVStream*>(videoStream), nullptr);
    if (rate.num <= 0 || rate.den <= 0 || av_cmp_q(rate, AVRational{1, 1}) < 0
        || av_cmp_q(rate, AVRational{120, 1}) > 0)
        rate = AVRational{15, 1};
    // The check above keeps the rate between 1 and 120, so the period is between 8333 and
    // 1,000,000 and never zero, which the division below relies on. At 30000/1001 pictures a
    // second it is 33367.
    info.framePeriodUs = Ffmpeg().av_rescale(1000000, rate.den, rate.num);

    // The container's duration is already in microseconds. Failing that, the video stream's own
    // duration is used, then its frame count: 300 frames at 15 a second give 300 * 66667 =
    // 20,000,100.
    if (s.format->duration > 0)
        info.lengthUs = s.format->duration;
    else if (videoStream->duration > 0)
        info.lengthUs = ToMicroseconds(videoStream->duration, s.videoTimeBase);
    else if (videoStream->nb_frames > 0)
        info.lengthUs = std::min(videoStream->nb_frames, MaxLengthUs / info.framePeriodUs) * info.framePeriodUs;
    info.lengthUs = std::clamp<std::int64_t>(info.lengthUs, 0, MaxLengthUs);

    if (audioRate > 0) {
        // Passing the video index prefers a sound stream related to it. No failure in this block
        // fails the open; hasAudio just stays false.
        const int index = Ffmpeg().av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoIndex, nullptr, 0);
        if (index >= 0) {
            const AVCodecParameters* ap = s.format->streams[index]->codecpar;
            // A movie whose sound we cannot decode still shows its pictures.
            if (ap->ch_layout.nb_channels >= 1 && ap->ch_layout.nb_channels <= MaxChannels && ap->sample_rate > 0
                && ap->sample_rate <= MaxSampleRate) {
                s.audio = OpenDecoder(s.format->streams[index]);
                if (s.audio) {
                    s.audioIndex = index;
                    s.audioRate = audioRate;
                    info.hasAudio = true;
                }
            }
        }
    }

    // All checks have passed, so the preset error is cleared. The constructor is private, which
    // rules out make_unique here.
    error = 0;
    auto decoder = std::unique_ptr<AviDecoder>(new AviDecoder(std::move(state)));
    decoder->m_info = info;
    return decoder;
}

// --- Decoding --------------------------------------------------------------------------------

namespace {

// Scales one decoded frame into a new Surface of the declared size. The picture is changed only on
// success, and its time is left for Next to set.
bool ConvertPicture(AVFrame* frame, SwsContext*& scaler, const AviInfo& info, AviPicture& picture)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > AviMaxDimension || frame->height > AviMaxDimension
        || frame->format < 0)
        return false;
    // A stream whose pictures change size mid-way is shown at the size it declared.
    scaler =
        Ffmpeg().sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            info.width, info.height, AV_PIX_FMT_0RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    // Each picture gets its own Surface, so a caller can keep an earlier one while decoding goes
    // on.
    auto pixels = std::make_shared<Surface>(info.width, info.height, 0);
    // The scaler writes the whole picture through the pointer to row 0 with a stride of width * 4,
    // so the Surface's rows must lie one after another without padding.
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(pixels->Row(0).data()), nullptr, nullptr, nullptr};
    const int strides[4] = {info.width * 4, 0, 0, 0};
    if (Ffmpeg().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != info.height)
        return false;
    // Some conversions fill the unused top byte; a Surface keeps it clear.
    for (int y = 0; y < info.height; ++y)
        for (Pixel& p : pixels->Row(y))
            p &= 0xFFFFFF;
    picture.pixels = std::move(pixels);
    return true;
}

} // namespace

// Each turn of the loop first takes what the decoders hold, pictures before sound, and reads a new
// packet only when both are empty. This keeps a decoder from refusing a packet because its output
// is waiting.
AviDecoder::Step AviDecoder::Next(AviPicture& picture, std::vector<float>& sound)
{
    State& s = *m_state;
    s.deadline = SteadyClock::now() + StepTimeLimit;
    int packets = 0;
    for (;;) {
        if (SteadyClock::now() > s.deadline)
            return Step::End;
        if (s.videoPending) {
            const int got = Ffmpeg().avcodec_receive_frame(s.video, s.frame);
            if (got == 0) {
                // A stamp of 45 with a start of 0 and a time base of 1/15 is due at 3,000,000. A
                // picture without a stamp is placed one frame period after the last one.
                std::int64_t pts = s.frame->best_effort_timestamp;
                std::int64_t timeUs = pts != AV_NOPTS_VALUE
                    ? ToMicroseconds(Difference(pts, s.videoStart), s.videoTimeBase)
                    : s.lastPictureUs + m_info.framePeriodUs;
                // Pictures never go back in time, and a gap longer than a still
                // scene's is a damaged time stamp: the window would wait for it.
                const std::int64_t earliest = std::max<std::int64_t>(s.lastPictureUs, 0);
                // With the last picture at 2,000,000, a stamp of 60,000,000 becomes 12,000,000 and
                // one of 1,500,000 becomes 2,000,000.
                timeUs = std::clamp<std::int64_t>(timeUs, earliest, earliest + MaxPictureGapUs);
                const bool converted = ConvertPicture(s.frame, s.scaler, m_info, picture);
                Ffmpeg().av_frame_unref(s.frame);
                if (converted) {
                    picture.timeUs = timeUs;
                    s.lastPictureUs = timeUs;
                    return Step::Picture;
                }
                // The picture could not be converted: it is dropped, lastPictureUs stays as it
                // was, and the decoder is asked for its next one.
                continue;
            }
            // Any other result, whether the decoder needs input, has ended or failed, stops the
            // asking until another packet is accepted.
            s.videoPending = false;
        }
        if (s.audioPending) {
            const int got = Ffmpeg().avcodec_receive_frame(s.audio, s.frame);
            if (got == 0) {
                const bool converted = ConvertSound(sound);
                Ffmpeg().av_frame_unref(s.frame);
                // The resampler can take in samples and give none back yet, so an empty result
                // carries on instead of being returned.
                if (converted && !sound.empty())
                    return Step::Sound;
                continue;
            }
            s.audioPending = false;
        }
        if (s.endOfInput) {
            if (!s.flushed) {
                // The decoders hand over the pictures and sound they still hold.
                s.flushed = true;
                // A null packet puts a decoder into draining mode. The pending flags then send the
                // loop back to collect what is left before the resampler is drained.
                Ffmpeg().avcodec_send_packet(s.video, nullptr);
                s.videoPending = true;
                if (s.audio) {
                    Ffmpeg().avcodec_send_packet(s.audio, nullptr);
                    s.audioPending = true;
                }
                continue;
            }
            // Comes last because frames from the sound decoder's flush still pass through the
            // resampler. Once this is done, every later call returns End.
            if (!s.resamplerDrained) {
                s.resamplerDrained = true;
                if (DrainResampler(sound) && !sound.empty())
                    return Step::Sound;
            }
            return Step::End;
        }
        // The end of the file, a read error, an interrupted read and a spent packet allowance all
        // finish the input for good; what the decoders still hold is delivered first.
        if (++packets > PacketsPerStep || Ffmpeg().av_read_frame(s.format, s.packet) < 0) {
            s.endOfInput = true;
            continue;
        }
        // A packet the decoder refuses is skipped; the next may decode again.
        if (s.packet->stream_index == s.videoIndex)
            s.videoPending = Ffmpeg().avcodec_send_packet(s.video, s.packet) == 0 || s.videoPending;
        else if (s.packet->stream_index == s.audioIndex)
            s.audioPending = Ffmpeg().avcodec_send_packet(s.audio, s.packet) == 0 || s.audioPending;
        // av_read_frame hands over a new reference each time, so it is released whether or not a
        // decoder took the packet, including packets of other streams.
        Ffmpeg().av_packet_unref(s.packet);
    }
}

// --- Sound -----------------------------------------------------------------------------------

bool AviDecoder::ConvertSound(std::vector<float>& sound)
{
    State& s = *m_state;
    AVFrame* f = s.frame;
    sound.clear();
    // The frame is checked again because its format comes from the decoder and can differ from the
    // header values that Open examined.
    if (f->nb_samples <= 0 || f->sample_rate <= 0 || f->sample_rate > MaxSampleRate || f->ch_layout.nb_channels < 1
        || f->ch_layout.nb_channels > MaxChannels)
        return false;
    // A stream may give only a channel count without saying which speaker each channel is for; the
    // resampler then gets the default layout for that count.
    AVChannelLayout layout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        Ffmpeg().av_channel_layout_default(&layout, f->ch_layout.nb_channels);
    else if (Ffmpeg().av_channel_layout_copy(&layout, &f->ch_layout) < 0)
        return false;
    // The resampler is made again only when the stream's format changes under it.
    if (!s.resampler || Ffmpeg().av_channel_layout_compare(&layout, &s.resamplerLayout) != 0
        || f->format != s.resamplerFormat || f->sample_rate != s.resamplerRate) {
        Ffmpeg().swr_free(&s.resampler);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (Ffmpeg().swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_FLT, s.audioRate, &layout,
                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr)
                < 0
            || Ffmpeg().swr_init(s.resampler) < 0) {
            // Also nulls the pointer, so the next frame tries to build a resampler again.
            Ffmpeg().swr_free(&s.resampler);
            Ffmpeg().av_channel_layout_uninit(&layout);
            return false;
        }
        Ffmpeg().av_channel_layout_uninit(&s.resamplerLayout);
        // The struct copy hands any memory the layout owns to the State, so the local one is not
        // released on this path; the old one was released just before.
        s.resamplerLayout = layout;
        s.resamplerFormat = f->format;
        s.resamplerRate = f->sample_rate;
    } else {
        Ffmpeg().av_channel_layout_uninit(&layout);
    }
    // An upper bound on the output, counted in stereo frames and including samples the resampler
    // still holds from earlier calls.
    const int room = Ffmpeg().swr_get_out_samples(s.resampler, f->nb_samples);
    if (room <= 0)
        return false;
    // Two floats for each frame: room for 512 frames needs 1024 floats. The vector is cut to the
    // frames actually made afterwards.
    sound.resize(static_cast<std::size_t>(room) * 2);
    // Interleaved output uses a single plane, so one pointer is enough.
    auto* out = reinterpret_cast<std::uint8_t*>(sound.data());
    const int made = Ffmpeg().swr_convert(s.resampler, &out, room, const_cast<const std::uint8_t**>(f->extended_data),
        f->nb_samples);
    if (made < 0) {
        sound.clear();
        return false;
    }
    sound.resize(static_cast<std::size_t>(made) * 2);
    return true;
}

// Collects the tail that resampling holds back, by converting with no input. Without a resampler
// no sound was ever converted and there is nothing to collect.
bool AviDecoder::DrainResampler(std::vector<float>& sound)
{
    State& s = *m_state;
    sound.clear();
    if (!s.resampler)
        return false;
    const int room = Ffmpeg().swr_get_out_samples(s.resampler, 0);
    if (room <= 0)
        return false;
    sound.resize(static_cast<std::size_t>(room) * 2);
    auto* out = reinterpret_cast<std::uint8_t*>(sound.data());
    const int made = Ffmpeg().swr_convert(s.resampler, &out, room, nullptr, 0);
    // An error or an empty result leaves the vector empty, so no unfilled samples reach the
    // caller.
    sound.resize(made > 0 ? static_cast<std::size_t>(made) * 2 : 0);
    return made > 0;
}

} // namespace w16
