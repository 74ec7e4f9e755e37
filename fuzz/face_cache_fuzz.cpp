// Fuzzes the face cache's reader: any bytes in the cache file must read without a
// crash, and what it accepts must be written back as text that reads the same.
#include "face_cache.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

fuzzreach::Reach Read("a cache read");
fuzzreach::Reach Refused("a cache refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<w16::FaceCacheContents> contents = w16::ParseFaceCache(text);
    if (!contents) {
        Refused.Hit();
        return 0;
    }
    if (contents->faces.size() > w16::kFaceCacheLimit)
        std::abort();
    for (const w16::CachedFace& face : contents->faces) {
        if (face.choice.file.empty() || face.choice.file[0] != '/')
            std::abort();
    }
    std::string again = w16::FormatFaceCache(*contents);
    std::optional<w16::FaceCacheContents> back = w16::ParseFaceCache(again);
    if (!back || w16::FormatFaceCache(*back) != again)
        std::abort();
    Read.Hit();
    return 0;
}
