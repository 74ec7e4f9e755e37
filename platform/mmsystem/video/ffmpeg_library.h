// FFmpeg's libraries, loaded when the first movie opens rather than when a
// program starts: linked in, their hundred-odd dependencies would be loaded and
// relocated at every start of every program on MMSYSTEM (the viewer's among
// them), movie or not. The calls are FFmpeg's own, through a table.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace w16 {

// Each entry: the library it lives in, and the function.
#define W16_FFMPEG_CALLS(X)                                                                                            \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_max_alloc)                                                                                            \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_rescale)                                                                                              \
    X(avutil, av_rescale_q)                                                                                            \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_compare)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_freeContext)                                                                                        \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, av_find_input_format)                                                                                  \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_guess_frame_rate)                                                                                   \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)

struct FfmpegCalls {
    // A member's name cannot stand in parentheses.
#define W16_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    W16_FFMPEG_CALLS(W16_FFMPEG_MEMBER)
#undef W16_FFMPEG_MEMBER
};

// Loads the libraries of the major versions we were built against, once per
// process, and sets FFmpeg's process-wide limits; nullptr when any library or
// call is missing (the driver then cannot load). Thread-safe.
const FfmpegCalls* LoadFfmpeg();

// The table, once LoadFfmpeg has succeeded.
const FfmpegCalls& Ffmpeg();
// Whether LoadFfmpeg has succeeded, without trying to load.
bool FfmpegLoaded();

} // namespace w16
