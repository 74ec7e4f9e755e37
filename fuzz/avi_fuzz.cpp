// Fuzzes the AVI reader: any bytes, taken as a movie through in-memory I/O, open
// or are refused, and decode to their end within a bounded number of steps,
// with every picture of the size the movie declared, and their times never
// going back nor leaping ahead by more than ten seconds.
#include "avi_decoder.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace w16;

namespace {

fuzzreach::Reach Opened("a file opened");
fuzzreach::Reach Pictured("a picture decoded");
fuzzreach::Reach Sounded("a piece of sound decoded");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    MCIERROR error = 0;
    auto decoder = AviDecoder::OpenMemory(std::span<const std::uint8_t>(data, size), 22050, error);
    if (!decoder) {
        if (error == 0)
            std::abort();
        Refused.Hit();
        return 0;
    }
    const AviInfo& info = decoder->Info();
    if (info.width < 1 || info.height < 1 || info.width > AviMaxDimension || info.height > AviMaxDimension)
        std::abort();
    Opened.Hit();
    AviPicture picture;
    std::vector<float> sound;
    std::int64_t last = 0;
    for (int step = 0; step < 200; ++step) {
        const AviDecoder::Step got = decoder->Next(picture, sound);
        if (got == AviDecoder::Step::End)
            break;
        if (got == AviDecoder::Step::Picture
            && (picture.pixels->Width() != info.width || picture.pixels->Height() != info.height
                || picture.timeUs < last || picture.timeUs > last + 10000000))
            std::abort();
        if (got == AviDecoder::Step::Picture) {
            last = picture.timeUs;
            Pictured.Hit();
        }
        if (got == AviDecoder::Step::Sound && sound.size() % 2 != 0)
            std::abort();
        if (got == AviDecoder::Step::Sound)
            Sounded.Hit();
    }
    return 0;
}
