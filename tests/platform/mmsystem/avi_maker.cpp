// Writes the test movies through libavformat's AVI muxer.
#include "avi_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace w16 {

// Packs the colour as 0xRRGGBB, each channel wrapped to 8 bits. Picture 3 gives 100, 170, 180,
// which is 0x64AAB4; for picture 5 the blue, 280, wraps to 24. Tests compare decoded pixels with
// this, so a change here changes what they expect.
std::uint32_t ColourOfPicture(int index)
{
    const auto r = static_cast<std::uint32_t>((40 + index * 20) & 0xFF);
    const auto g = static_cast<std::uint32_t>((200 - index * 10) & 0xFF);
    const auto b = static_cast<std::uint32_t>((index * 50 + 30) & 0xFF);
    return (r << 16) | (g << 8) | b;
}

namespace {

// Owns what MakeAvi allocates, so each early return there frees it. The two streams belong to the
// format context and go with it; the pointers are just for reach.
struct Writer {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;

    ~Writer()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The output is closed while the context that holds its pointer still exists. It is null
        // if MakeAvi failed before opening the file.
        if (out && out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }

    // Writes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF
    // that it has been flushed; both are a normal end.
    bool Drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // Encoder and stream may count time in different units, since the muxer may choose its
            // own for the stream when it writes the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0)
                return false;
        }
    }

    // A null frame tells the encoder that no more will come, and Drain then collects what it held
    // back. Because each call drains fully, the encoder has room for the next frame.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* f)
    {
        return avcodec_send_frame(codec, f) >= 0 && Drain(codec, stream);
    }
};

bool Fail(const char* what)
{
    std::fprintf(stderr, "MakeAvi: %s\n", what);
    return false;
}

} // namespace

// The order is fixed by the libraries: encoders are opened and streams described, then comes the
// header, then the packets, and after both encoders are flushed the trailer.
bool MakeAvi(const std::string& path, const MovieRecipe& recipe)
{
    Writer w;
    if (avformat_alloc_output_context2(&w.out, nullptr, "avi", path.c_str()) < 0)
        return Fail("no AVI muxer");
    // Motion JPEG wins if both flags are set. The pixel format below must be chosen in the same
    // order, or the encoder would get a format meant for another codec.
    const AVCodecID videoId = recipe.motionJpeg ? AV_CODEC_ID_MJPEG
        : recipe.mpeg4                          ? AV_CODEC_ID_MPEG4
                                                : AV_CODEC_ID_RAWVIDEO;
    const AVPixelFormat pixelFormat = recipe.motionJpeg ? AV_PIX_FMT_YUVJ420P
        : recipe.mpeg4                                  ? AV_PIX_FMT_YUV420P
                                                        : AV_PIX_FMT_BGR24;
    const AVCodec* videoCodec = avcodec_find_encoder(videoId);
    if (!videoCodec)
        return Fail("no video encoder");
    w.video = avcodec_alloc_context3(videoCodec);
    w.video->width = recipe.width;
    w.video->height = recipe.height;
    w.video->pix_fmt = pixelFormat;
    // One tick is one picture, so the picture's index serves as its timestamp.
    w.video->time_base = AVRational{1, recipe.fps};
    w.video->framerate = AVRational{recipe.fps, 1};
    w.video->bit_rate = 2000000;
    w.video->gop_size = 12;
    // Has to be set before the encoder is opened, because that is when it decides where its global
    // headers go.
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER)
        w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, videoCodec, nullptr) < 0)
        return Fail("video encoder refused its settings");
    w.videoStream = avformat_new_stream(w.out, nullptr);
    avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
    w.videoStream->time_base = w.video->time_base;

    // With a rate of 0 the audio encoder stays null, and the sound loop and the final flush test
    // for that.
    if (recipe.soundRate > 0) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        w.audio = avcodec_alloc_context3(audioCodec);
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        w.audio->sample_rate = recipe.soundRate;
        av_channel_layout_default(&w.audio->ch_layout, recipe.soundChannels);
        w.audio->time_base = AVRational{1, recipe.soundRate};
        if (avcodec_open2(w.audio, audioCodec, nullptr) < 0)
            return Fail("sound encoder refused its settings");
        w.audioStream = avformat_new_stream(w.out, nullptr);
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
        w.audioStream->time_base = w.audio->time_base;
    }

    if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return Fail("cannot write the file");
    if (avformat_write_header(w.out, nullptr) < 0)
        return Fail("header not written");

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(recipe.width) * static_cast<std::size_t>(recipe.height));
    std::int64_t samplesWritten = 0;
    for (int i = 0; i < recipe.pictures; ++i) {
        const std::uint32_t colour = ColourOfPicture(i);
        for (int y = 0; y < recipe.height; ++y)
            for (int x = 0; x < recipe.width; ++x) {
                const int square = recipe.height / 4;
                // The max keeps the divisor above zero when the picture is no wider than the
                // square. Otherwise the remainder is below width - square, so the square stays
                // wholly inside.
                const int left = (i * 7) % std::max(1, recipe.width - square);
                const bool inSquare = x >= left && x < left + square && y >= square && y < 2 * square;
                std::uint32_t pixel = inSquare ? 0xFFFFFFu : colour;
                // Replaces both the square and the plain colour. At x = 10, y = 6 in picture 1, u
                // is 13 and v is 8, which gives red 5, green 104 / 64 = 1 and blue 21.
                if (recipe.textured) {
                    const auto u = static_cast<std::uint32_t>(x + 3 * i);
                    const auto v = static_cast<std::uint32_t>(y + 2 * i);
                    pixel = ((u ^ v) & 0xFF) << 16 | ((u * v / 64) & 0xFF) << 8 | ((u + v) & 0xFF);
                }
                rgb[static_cast<std::size_t>(y * recipe.width + x)] = pixel;
            }
        // One frame object serves pictures and sound. Unref clears its fields and drops its
        // buffer, so format and size are set again and a new buffer is taken; the encoder may
        // still hold the old one.
        av_frame_unref(w.frame);
        w.frame->format = pixelFormat;
        w.frame->width = recipe.width;
        w.frame->height = recipe.height;
        if (av_frame_get_buffer(w.frame, 0) < 0)
            return Fail("no picture buffer");
        // The context is made for the first picture and reused while the settings stay the same.
        // Source and target have the same size, so this changes the pixel format and does not
        // scale.
        w.scaler = sws_getCachedContext(w.scaler, recipe.width, recipe.height, AV_PIX_FMT_0RGB32, recipe.width,
            recipe.height, pixelFormat, SWS_POINT, nullptr, nullptr, nullptr);
        const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(rgb.data())};
        const int strides[1] = {recipe.width * 4};
        sws_scale(w.scaler, planes, strides, 0, recipe.height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        if (!w.Encode(w.video, w.videoStream, w.frame))
            return Fail("video not encoded");

        // The sound up to the end of this picture, in blocks of at most 1024 frames.
        const std::int64_t until = std::int64_t{i + 1} * recipe.soundRate / recipe.fps;
        while (w.audio && samplesWritten < until) {
            // With 4410 samples to a picture this makes four blocks of 1024 and one of 314.
            const int count = static_cast<int>(std::min<std::int64_t>(1024, until - samplesWritten));
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = recipe.soundRate;
            av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
            w.frame->nb_samples = count;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return Fail("no sound buffer");
            auto* samples = reinterpret_cast<std::int16_t*>(w.frame->data[0]);
            for (int n = 0; n < count; ++n) {
                // Time comes from the running sample count, so the 440 Hz tone carries on smoothly
                // from one block to the next.
                const double t = static_cast<double>(samplesWritten + n) / recipe.soundRate;
                const auto value = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t));
                for (int c = 0; c < recipe.soundChannels; ++c)
                    samples[n * recipe.soundChannels + c] = value;
            }
            // The audio time base is one sample, so the timestamp is the number of samples before
            // this block and must be taken before the count moves on.
            w.frame->pts = samplesWritten;
            samplesWritten += count;
            if (!w.Encode(w.audio, w.audioStream, w.frame))
                return Fail("sound not encoded");
        }
    }
    // Both encoders may still hold packets, and these must be in the file before the trailer
    // closes it.
    if (!w.Encode(w.video, w.videoStream, nullptr) || (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)))
        return Fail("encoders not drained");
    if (av_write_trailer(w.out) < 0)
        return Fail("trailer not written");
    return true;
}

} // namespace w16
