// Loading FFmpeg's libraries by their versioned names.
#include "ffmpeg_library.h"

#include <atomic>
#include <cassert>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace w16 {

namespace {

#define W16_STRINGIZE_INNER(x) #x
#define W16_STRINGIZE(x) W16_STRINGIZE_INNER(x)

// The names the libraries are installed under: their major version is their
// interface, so we load what the headers we were built with describe.
struct Library {
    const char* soname;
    void* handle = nullptr;
};
Library Avutil{"libavutil.so." W16_STRINGIZE(LIBAVUTIL_VERSION_MAJOR)};
Library Swresample{"libswresample.so." W16_STRINGIZE(LIBSWRESAMPLE_VERSION_MAJOR)};
Library Swscale{"libswscale.so." W16_STRINGIZE(LIBSWSCALE_VERSION_MAJOR)};
Library Avcodec{"libavcodec.so." W16_STRINGIZE(LIBAVCODEC_VERSION_MAJOR)};
Library Avformat{"libavformat.so." W16_STRINGIZE(LIBAVFORMAT_VERSION_MAJOR)};

Library& LibraryOf(const char* name)
{
    const std::string n = name;
    if (n == "avutil")
        return Avutil;
    if (n == "swresample")
        return Swresample;
    if (n == "swscale")
        return Swscale;
    if (n == "avcodec")
        return Avcodec;
    return Avformat;
}

FfmpegCalls Calls;
std::atomic<bool> Loaded{false};

bool Load()
{
    // Each library's own dependencies come first, so that each loads on its own.
    for (Library* library : {&Avutil, &Swresample, &Swscale, &Avcodec, &Avformat}) {
        library->handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!library->handle)
            return false;
    }
    bool complete = true;
#define W16_FFMPEG_LOOKUP(library, name)                                                                               \
    Calls.name = reinterpret_cast<decltype(&::name)>(dlsym(LibraryOf(#library).handle, #name));                        \
    complete = complete && Calls.name != nullptr;
    W16_FFMPEG_CALLS(W16_FFMPEG_LOOKUP)
#undef W16_FFMPEG_LOOKUP
    if (!complete)
        return false;
    // FFmpeg writes its complaints about broken files on standard error, and an
    // allocation that a header's sizes ask for is capped, for the whole process.
    Calls.av_log_set_level(AV_LOG_QUIET);
    Calls.av_max_alloc(std::size_t{256} << 20);
    return true;
}

} // namespace

const FfmpegCalls* LoadFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { Loaded = Load(); });
    return Loaded ? &Calls : nullptr;
}

bool FfmpegLoaded()
{
    return Loaded;
}

const FfmpegCalls& Ffmpeg()
{
    assert(Loaded);
    return Calls;
}

} // namespace w16
