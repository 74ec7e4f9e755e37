// Fuzzes the wave reader: any bytes, taken as a whole file, decode without a
// crash or a read outside them; a wave that decodes has whole frames at a rate
// the reader accepts, and plays through the resampling source to its end.
#include "mmsystem/wave_file.h"
#include "mmsystem/wave_source.h"
#include "reach.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

using namespace w16;

namespace {

fuzzreach::Reach Read("a wave read with samples");
fuzzreach::Reach Refused("a file refused");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzreach::Input();
    WaveError error = WaveError::None;
    auto wave = std::make_shared<Wave>(ReadWave(std::span<const std::uint8_t>(data, size), error));
    if (error != WaveError::None) {
        if (!wave->samples.empty())
            std::abort();
        Refused.Hit();
        return 0;
    }
    if (wave->channels < 1 || wave->channels > 2 || wave->rate < 1000 || wave->rate > 192000
        || wave->samples.size() % static_cast<std::size_t>(wave->channels) != 0)
        std::abort();
    for (float s : wave->samples) {
        if (!(s >= -1.0f && s <= 1.0f))
            std::abort();
    }
    if (!wave->samples.empty())
        Read.Hit();
    // Played at an unrelated rate, a bounded piece at a time.
    WaveSource source(wave, 44100);
    float out[2 * 512];
    std::size_t total = 0;
    for (std::size_t got; (got = source.Render(out, 512)) > 0 && total < 1 << 20;) {
        total += got;
        for (std::size_t i = 0; i < got * 2; ++i) {
            if (!(out[i] >= -1.0f && out[i] <= 1.0f))
                std::abort();
        }
        if (got < 512)
            break;
    }
    return 0;
}
